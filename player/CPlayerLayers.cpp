// Scenes in layers: inserting a finished scene with its container, sprites,
// sounds and saved state; taking it out again; the fade-out, swap and
// fade-in of a scene switch; and the update of an inserted scene.
#include <stdio.h>
#include <string.h>

#include <unordered_set>

#include "core/KAsciiText.h"
#include "core/KList.h"
#include "core/KQEL.h"
#include "core/KStringUtil.h"
#include "player/CPlayer.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/CSceneWalks.h"
#include "player/CScript.h"
#include "player/sprites/CBrush.h"
#include "player/sprites/CSprite.h"
#include "player/sprites/CSpriteHooks.h"
#include "player/sprites/CUIDisplayHandler.h"
#include "ui/KUIElement.h"
#include "ui/KUIMessage.h"

namespace {

// Action types whose parameter names something a scene holds while shown.
enum {
  kActionShowScene = 15,
  kActionPlaySound = 18,
  kActionLoopSound = 19,
  kActionPlayAmbient = 23,
};
const int32_t kActionLoopingSound = 10;  // log record of a looping sound

// Event slots of the scene flags and the sprite's event-flag word each reads.
enum { kSlotFlagsAppear = 12, kSlotFlagsGone = 13, kSlotFlagsGoing = 14 };

// The element under the pointer when it lies in the scene's container or in
// an element of one of its sprites, wherever a script put that; else null.
KUIElement *hoveredInScene(const CScene *lpScene) {
  KUIElement *lpOver = KUIElement::getMousedOverElement();
  return lpOver && liesWithScene(lpOver, lpScene) ? lpOver : nullptr;
}

// The text of a parameter up to (not including) its first or final mark.
void paramUpTo(const char *lpszParam, char cMark, bool bFinal, char *lpszOut, size_t nSize) {
  const char *lpszEnd = bFinal ? strrchr(lpszParam, cMark) : strchr(lpszParam, cMark);
  size_t nLen = lpszEnd ? (size_t)(lpszEnd - lpszParam) : strlen(lpszParam);
  if (nLen >= nSize) nLen = nSize - 1;
  memcpy(lpszOut, lpszParam, nLen);
  lpszOut[nLen] = 0;
}

// Calls the visitor with every action of the sprite's event slots and keys.
template <class Visit> void forEachAction(const CSprite *lpSprite, Visit visit) {
  for (const CSpriteEventAction &action : lpSprite->events) visit(action);
  for (int32_t i = 0; i < lpSprite->nKeys; i++) {
    for (const CSpriteEventAction &action : lpSprite->lpKeys[i].action) visit(action);
  }
}

void containerName(const CScene *lpScene, char *lpszOut, size_t nSize) {
  snprintf(lpszOut, nSize, "scenecontainer_%s", lpScene->szName);
}

}  // namespace

void CPlayer::runSceneFlagEvent(int32_t nSlot, uint32_t nBits) {
  if (!nBits) return;
  int32_t nFilter = nSlot - kSlotFlagsAppear;  // event flags 1, 2 or 3
  CInsertedSceneWalk scenes(_layers);
  while (CScene *lpScene = scenes.next()) {
    CSpriteIdWalk sprites(lpScene);
    while (CSprite *lpSprite = sprites.next()) {
      if (lpSprite->events[nSlot].nType != 0 && (lpSprite->nEventFlags[nFilter] & nBits))
        runSpriteEvent(lpSprite, nSlot);
    }
  }
}

void CPlayer::preloadSpriteActions(CSprite *lpSprite) {
  // Taken once, given back once, whichever path ends the sprite.
  if (lpSprite->bActionsHeld) return;
  lpSprite->bActionsHeld = 1;
  forEachAction(lpSprite, [this](const CSpriteEventAction &action) {
    if (!action.lpszParam || !action.lpszParam[0]) return;
    char szName[CPLAYER_PATHSIZE];
    switch (action.nType) {
      case kActionShowScene:
        paramUpTo(action.lpszParam, ':', false, szName, sizeof(szName));
        addSceneToLoadQueue(szName, CSCENE_LAYER_PRELOAD);
        break;
      case kActionPlaySound:
      case kActionLoopSound:
        paramUpTo(action.lpszParam, ',', true, szName, sizeof(szName));
        loadSound(szName, action.nType == kActionLoopSound);
        break;
      case kActionPlayAmbient:
        loadAmbientSound(action.lpszParam);
        break;
    }
  });
}

void CPlayer::unloadSpriteActions(CSprite *lpSprite) {
  if (!lpSprite->bActionsHeld) return;
  lpSprite->bActionsHeld = 0;
  forEachAction(lpSprite, [this](const CSpriteEventAction &action) {
    if (!action.lpszParam || !action.lpszParam[0]) return;
    char szName[CPLAYER_PATHSIZE];
    switch (action.nType) {
      case kActionPlaySound:
      case kActionLoopSound:
        paramUpTo(action.lpszParam, ',', true, szName, sizeof(szName));
        unloadSound(szName, action.nType == kActionLoopSound);
        break;
      case kActionPlayAmbient:
        releaseAmbientSound(action.lpszParam);
        break;
    }
  });
}

void CPlayer::buildSceneSprites(CScene *lpScene, CSceneState *lpState) {
  // A sprite waits until its parent is built. Passes repeat while one builds
  // something: sprites that name each other as parent never would.
  std::unordered_set<const CSprite *> built;
  bool bWaited = true;
  bool bBuiltAny = true;
  while (bWaited && bBuiltAny) {
    bWaited = bBuiltAny = false;
    CSpriteIdWalk walk(lpScene);
    while (CSprite *lpSprite = walk.next()) {
      lpSprite->lpState = lpState->getSpriteState(lpSprite);
      lpSprite->lpScene = lpScene;
      lpSprite->lpSceneState = lpState;
      if (lpSprite->nBrushId == 1) lpScene->lpMainSprite = lpSprite;
      if (built.count(lpSprite)) continue;
      if (lpSprite->lpParent && !built.count(lpSprite->lpParent)) {
        bWaited = true;
        continue;
      }
      buildSpriteElements(lpScene, lpState, lpSprite, 0);
      registerSpriteListeners(lpSprite);
      preloadSpriteActions(lpSprite);
      built.insert(lpSprite);
      bBuiltAny = true;
    }
  }
  if (!bWaited) return;
  for (CSprite *lpSprite = lpScene->sprites.getHead(); lpSprite; lpSprite = KList<CSprite>::next(lpSprite)) {
    if (!built.count(lpSprite))
      KQEL::logMessage("Game: sprite %s of %s is not built: its parent %u never is", lpSprite->szName,
                       lpScene->szName, (unsigned)lpSprite->nParentId);
  }
}

namespace {

// The music and ambient sound the scene plays while shown, kept to be given
// back as it leaves; the ambient sound is loaded now.
void chooseSceneSounds(CPlayer *lpPlayer, CSceneState *lpState, int32_t nLayer) {
  kCopyText(lpState->szMusicToRestore, sizeof(lpState->szMusicToRestore),
            lpState->szMusic[0] ? lpState->szMusic : lpPlayer->sounds().currentMusic());
  const char *lpszAmbient =
      lpState->szAmbient[0] ? lpState->szAmbient : nLayer == 0 ? lpPlayer->sounds().currentAmbient() : "";
  kCopyText(lpState->szAmbientToRestore, sizeof(lpState->szAmbientToRestore), lpszAmbient);
  if (lpState->szAmbientToRestore[0]) lpPlayer->loadAmbientSound(lpState->szAmbientToRestore);
}

// The scene's element under the root, at its layer's place.
KUIElement *makeSceneContainer(CPlayer *lpPlayer, const CScene *lpScene, int32_t nLayer, const char *lpszName) {
  KUIElement *lpContainer = new KUIElement(KUIElement::getRootElement());
  lpContainer->moveToIndex(lpPlayer->layers().containerBaseIndex() + nLayer);
  lpContainer->setLayer(nLayer);
  lpContainer->setName(lpszName);
  lpContainer->setPosition(0, 0);
  lpContainer->setSize(lpScene->fWidth, lpScene->fHeight);
  lpContainer->setBlend(1.0f);
  lpContainer->setMessageFunction(new KUIMessageFunction<CPlayer>(lpPlayer, &CPlayer::onSceneMessage));
  lpContainer->setScaleXY(lpPlayer->layers().containerScaleX(), lpPlayer->layers().containerScaleY());
  // Under the root until the scene leaves: scripts may change it, never move or free it.
  lpContainer->holdInTree(true);
  return lpContainer;
}

// The scene's music and ambient sound, and the looping sounds of its log.
void startSceneSounds(CPlayer *lpPlayer, const CSceneState *lpState) {
  if (lpState->szMusic[0]) lpPlayer->playMusic(lpState->szMusic, 100);
  if (lpState->szAmbient[0]) lpPlayer->playAmbient(lpState->szAmbient);
  for (int32_t i = 0; i < lpState->nActions; i++) {
    const CSceneAction &action = lpState->lpActions[i];
    if (action.nKind != kActionLoopingSound) continue;
    char szSound[sizeof(action.szText1) + 1];
    kCopyText(szSound, sizeof(szSound), action.szText1);
    if (!lpPlayer->isSoundPlaying(szSound)) lpPlayer->playSound(szSound, true, action.nValue[0]);
  }
}

}  // namespace

void CPlayer::insertScene(CScene *lpScene, int32_t nLayer, bool bUpdate) {
  if (!lpScene || lpScene->nLoadState.load() != CSCENE_FINISHED) return;
  if (lpScene->isBeingReleased()) {
    logAction("Game: scene %s is being released, not shown", lpScene->szName);
    return;
  }
  CSceneState *lpState = getSceneState(lpScene->szName);
  if (!lpState) return;
  char szContainer[CPLAYER_NAMESIZE + 16];
  containerName(lpScene, szContainer, sizeof(szContainer));
  if (KUIElement::getElementByName(szContainer)) return;

  chooseSceneSounds(this, lpState, nLayer);
  KUIElement *lpContainer = makeSceneContainer(this, lpScene, nLayer, szContainer);
  lpScene->lpContainer = lpContainer;
  lpScene->nLayer = nLayer;
  lpScene->lpSceneState = lpState;
  lpScene->lpMainSprite = nullptr;
  buildSceneSprites(lpScene, lpState);
  startSceneSounds(this, lpState);
  restoreSavedState(lpScene);

  lpState->bEnterPending = 1;
  lpScene->nLoadState.store(CSCENE_INSERTED);
  _layers.addInserted(lpScene);
  for (CSprite *lpSprite = lpScene->sprites.getHead(); lpSprite; lpSprite = KList<CSprite>::next(lpSprite)) {
    if (lpSprite->lpState && lpSprite->lpScene && lpSprite->lpDisplayHandler) lpSprite->lpDisplayHandler->start();
  }
  resetFrameLoop();
  _layers.openGestureArea(nLayer, lpContainer, _fGameWidth, _fGameHeight);

  if (lpState->bReplayPending) {
    lpState->bReplayPending = 0;
    replayActionLog(lpState);
  }
  if (bUpdate) updateScene(lpScene, 0);
  // The update may have taken the scene out again; its state stays.
  while (CStoredEvent *lpEvent = lpState->storedEvents.getHead()) {
    lpState->storedEvents.remove(lpEvent);
    forwardStoredEvent(lpScene, lpEvent->szName);
    delete lpEvent;
  }
}

void CPlayer::removeScene(CScene *lpScene) {
  // The load state first: a scene still loading is written by its loader thread.
  if (!lpScene || lpScene->nLoadState.load() != CSCENE_INSERTED || !lpScene->lpSceneState) return;
  runSceneFlagEvent(kSlotFlagsGone, lpScene->nFlags & ~_layers.flagsBesides(lpScene));
  // The scripts above may have taken the scene out already.
  if (lpScene->nLoadState.load() != CSCENE_INSERTED) return;
  for (int32_t i = 0; i < CSCENE_SCRIPTS; i++) {
    if (CScript *lpScript = lpScene->lpScripts[i]) lpScript->callVar("onLeaveScene", 0, "", nullptr, 0, "", nullptr);
  }
  if (lpScene->nLoadState.load() != CSCENE_INSERTED) return;
  // The scene's leaving runs game code in the steps below, while the scene
  // is whole (stray copies' updates, the saved tables' persistence, the
  // pointer's leave, cursors and drops, other scenes' copies' deletions).
  // Any of it may take the scene out (and show it again) or free what a step
  // found, so no step holds what it found across it: the stray copies and
  // the drags are walked by id, each checked again (outside its home,
  // dragged in the cursor container); the saved tables are stored by the
  // state's name; the hover and the cursors are read from the pointer after
  // the code before; the borrowed copies are found by handle, each still in
  // the scene's elements. The load-state check after them guards the release.
  finishStrayCopies(lpScene);
  captureSavedState(lpScene);
  letGoOfScenePointer(lpScene);
  releaseBorrowedSprites(lpScene);
  if (lpScene->nLoadState.load() != CSCENE_INSERTED || !lpScene->lpSceneState) return;

  // From here on no game code runs: the scene is taken apart. What it asked
  // for lives only while it is in its layer.
  CSceneState *lpState = lpScene->lpSceneState;
  lpState->dropRequests();
  _layers.removeInserted(lpScene);
  _layers.closeGestureArea(lpScene->nLayer);

  // The scene's own container, whatever name a script gave it or another element.
  if (KUIElement *lpContainer = lpScene->lpContainer) {
    releaseSceneSprites(lpScene);
    for (CScript *lpScript : lpScene->lpScripts) {
      if (lpScript) lpContainer->removeScript(lpScript);
    }
    // Sprites of other scenes still inside (those of scene files, which are
    // never deleted, and copies that game code put here after the deletions
    // above) go home, or let go of elements freed with the container.
    carryOutSprites(lpContainer, lpScene, nullptr);
    delete lpContainer;
  }
  if (lpState->szAmbientToRestore[0]) releaseAmbientSound(lpState->szAmbientToRestore);
  lpScene->nLayer = -1;
  lpScene->lpSceneState = nullptr;
  lpScene->lpContainer = nullptr;
  lpScene->lpMainSprite = nullptr;
  lpScene->nLoadState.store(CSCENE_FINISHED);
}

void CPlayer::letGoOfScenePointer(CScene *lpScene) {
  // Whatever state a script gave the hovered element (selected too), its
  // leave runs here, while the scene is whole.
  KUIElement *lpOver = hoveredInScene(lpScene);
  KUIElementState nOverState = lpOver ? lpOver->getState() : K_UIELEMENT_ENABLED;
  if (nOverState != K_UIELEMENT_ENABLED && nOverState != K_UIELEMENT_DISABLED)
    KUIElement::callHandler([&] { lpOver->setState(K_UIELEMENT_ENABLED); });
  // The leave's code may have taken the scene out: the roles are read after
  // it, and a sprite that a release let go of has no scene. The first
  // cursor's refresh runs its keys; the drags are found again one by one
  // after it, each drop's code before the next.
  CSprite *lpSecond = _pointer.secondCursor();
  if (lpSecond && lpSecond->lpScene == lpScene) setSecondCursor(nullptr);
  CSprite *lpFirst = _pointer.cursor();
  if (lpFirst && lpFirst->lpScene == lpScene) setCursor(nullptr);
  releaseSceneDraggedSprites(lpScene);
}

void CPlayer::finishStrayCopies(CScene *lpScene) {
  // Copies whose element was carried out of its home parent (as a dragged
  // sprite is) finish at once. An update may ask for another pass.
  bool bAgain = true;
  while (bAgain) {
    bAgain = false;
    CSpriteIdWalk walk(lpScene);
    while (CSprite *lpSprite = walk.next()) {
      if (lpSprite->nKind == CSPRITE_KIND_DEFINITION || !lpSprite->lpContainer || !lpSprite->lpState) continue;
      KUIElement *lpHome = lpSprite->lpParent ? lpSprite->lpParent->lpContainer : lpScene->lpContainer;
      if (lpSprite->lpContainer->getParentElement() == lpHome) continue;
      lpSprite->nKind = CSPRITE_KIND_TRANSIENT;
      lpSprite->lpState->nPlayMode = 2;
      bool bEmits = lpSprite->nBrushIndex >= 0 && lpScene->lpBrushes[lpSprite->nBrushIndex].nParticles > 0;
      if (bEmits && lpSprite->lpImage) clearSpriteParticles(lpSprite->lpImage);
      CSpriteIdWalk children(lpScene, lpSprite);
      while (CSprite *lpChild = children.next()) {
        if (lpChild->nKind != CSPRITE_KIND_DEFINITION) deleteSprite(lpChild);
      }
      if (!updateSprite(lpSprite, 0, true, true)) bAgain = true;
    }
  }
}

void CPlayer::releaseSceneDraggedSprites(CScene *lpScene) {
  KUIElement *lpCursors = _layers.cursorContainer();
  if (!lpCursors) return;
  CSpriteIdWalk walk(lpScene);
  while (CSprite *lpSprite = walk.next()) {
    bool bDragged = lpSprite->lpState && lpSprite->lpState->bDragged && lpSprite->lpContainer &&
                    lpSprite->lpContainer->getParentElement() == lpCursors;
    if (bDragged) releaseDraggedSprites(true, true, lpSprite);
  }
}

void CPlayer::onFlagsGoing(CScene *lpScene) {
  if (!lpScene || lpScene->nLoadState.load() != CSCENE_INSERTED) return;
  if (lpScene->lpContainer) lpScene->lpContainer->enableTreeInput(false);
  runSceneFlagEvent(kSlotFlagsGoing, lpScene->nFlags & ~_layers.flagsBesides(lpScene));
}

CScene *CPlayer::shownLayerScene(int32_t nLayer) {
  const char *lpszName = _persistentState.layerScene(nLayer);
  CScene *lpScene = lpszName[0] ? findScene(lpszName) : nullptr;
  return lpScene && lpScene->nLoadState.load() == CSCENE_INSERTED ? lpScene : nullptr;
}

void CPlayer::switchSceneInLayer(CScene *lpScene, CSceneState *lpState, const char *lpszTarget, double fDelay,
                                 double fFade) {
  if (!lpScene || !lpState || !lpszTarget) return;
  if (!lpState->fader.bDone && kAsciiEqualNoCase(lpState->szPendingTarget, lpszTarget)) return;
  logAction("Game: switch scene in layer %ld from %s to %s", (long)lpScene->nLayer, lpScene->szName, lpszTarget);
  addSceneToLoadQueue(lpszTarget, CSCENE_LAYER_ANY);
  onFlagsGoing(lpScene);
  kCopyText(lpState->szPendingTarget, sizeof(lpState->szPendingTarget), lpszTarget);
  lpState->fFadeTime = fFade;
  lpState->fader.start(1.0f, 0.0f, fDelay, fFade >= 0 ? fFade : 0, K_COUNTER_LINEAR);
}

bool CPlayer::updateScene(CScene *lpScene, double fElapsed) {
  if (!lpScene || lpScene->nLoadState.load() != CSCENE_INSERTED || !lpScene->lpSceneState) return false;
  runPostedCalls(lpScene);
  // Any script below may take the scene out of its layer.
  if (!isStillInserted(lpScene)) return false;
  CSceneState *lpState = lpScene->lpSceneState;
  if (lpState->bEnterPending) {
    lpState->bEnterPending = 0;
    _pointer.markFlagsDirty();
    for (int32_t i = 0; i < CSCENE_SCRIPTS; i++) {
      if (CScript *lpScript = lpScene->lpScripts[i])
        lpScript->callVar("onEnterScene", 0, "", nullptr, 0, "", nullptr);
    }
    if (!isStillInserted(lpScene)) return false;
    runSceneFlagEvent(kSlotFlagsAppear, lpScene->nFlags & ~_layers.flagsBesides(lpScene));
    if (!isStillInserted(lpScene)) return false;
  }

  // Sprites added by an update wait for the next one; deleted ones are skipped.
  {
    CSpriteIdWalk walk(lpScene);
    while (CSprite *lpSprite = walk.next()) updateSprite(lpSprite, fElapsed, true, false);
  }
  if (!isStillInserted(lpScene)) return false;
  {
    CSpriteIdWalk walk(lpScene);
    while (CSprite *lpSprite = walk.next()) applySpriteColors(lpSprite);
  }
  if (!isStillInserted(lpScene)) return false;
  lpState = lpScene->lpSceneState;

  bool bWasDone = lpState->fader.bDone;
  lpState->fader.advance(fElapsed);
  // A switch or a close releases the scene: while one of its scripts runs up
  // the stack (an update asked for by a reset from a script), both wait for
  // the next frame's update.
  if ((lpState->szPendingTarget[0] || lpState->bCloseRequested) && lpScene->runsScript()) return true;
  bool bResult = true;
  // The tick's walk updates a scene a switch brings in at once; its own
  // switch waits for the next tick, or two scenes that switch to each other
  // as they come in would swap for ever within one frame.
  if (bWasDone && lpState->szPendingTarget[0] && lpScene->nSwitchedInTick != _nTicks) {
    lpScene = swapScene(lpScene, lpState);
    bResult = false;
    if (!lpScene) return false;
    lpState = lpScene->lpSceneState;
    if (!lpState) return false;
  }
  if (lpState->bCloseRequested) {
    lpState->bCloseRequested = 0;
    onFlagsGoing(lpScene);
    removeScene(lpScene);
    if (lpScene->nTargetLayer != CSCENE_LAYER_PRELOAD) releaseScene(lpScene);
    return false;
  }
  return bResult;
}

bool CPlayer::isStillInserted(CScene *lpScene) {
  return lpScene->nLoadState.load() == CSCENE_INSERTED && lpScene->lpSceneState && _layers.isInserted(lpScene);
}

CScene *CPlayer::swapScene(CScene *lpScene, CSceneState *lpState) {
  int32_t nLayer = lpScene->nLayer;
  if (nLayer == 0) {
    // The faded-out frame is shown while the next scene loads. Drawing and
    // the frame's events may run any script: the scene is checked again.
    draw();
    endFrame(true);
    beginFrame();
    // A function key of that frame (a restore, a reset) may have freed the
    // state: it is compared, and read only when it is still the scene's.
    bool bStateListed = _persistentState.hasSceneState(lpState);
    if (!isStillInserted(lpScene) || lpScene->lpSceneState != lpState || !bStateListed || !lpState->szPendingTarget[0])
      return nullptr;
  }
  char szTarget[CPLAYER_NAMESIZE];
  kCopyText(szTarget, sizeof(szTarget), lpState->szPendingTarget);
  bool bCut = lpState->fFadeTime < 0;
  lpState->dropRequests();

  removeScene(lpScene);
  releaseScene(lpScene);
  CScene *lpTarget = requestScene(szTarget);
  if (!lpTarget) return nullptr;
  finishSceneLoad(lpTarget);
  CSceneState *lpTargetState = getSceneState(lpTarget->szName);
  if (!lpTargetState) return nullptr;
  lpTargetState->szPendingTarget[0] = 0;
  if (bCut)
    lpTargetState->fader.start(1.0f, 1.0f, 0, 0, K_COUNTER_LINEAR);
  else
    lpTargetState->fader.start(0.0f, 1.0f, 0, lpTargetState->fFadeTime, K_COUNTER_LINEAR);
  resetFrameLoop();
  lpTarget->nSwitchedInTick = _nTicks;
  insertScene(lpTarget, nLayer, true);
  if (nLayer >= 0 && nLayer < CPLAYER_LAYERS) _persistentState.setLayerScene(nLayer, lpTarget->szName);
  purgeSounds(false);
  purgeAmbientSounds(false);
  _layers.sortContainers();
  return lpTarget;
}
