// The states the player keeps of scenes by name, for the whole game, and the
// log of run-time changes each state replays when its scene is built again.
#include <string.h>

#include <vector>

#include "core/KAsciiText.h"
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

namespace {

// Kind of the log records of looping sounds.
const int32_t kActionLoopingSound = 10;

// Removes the records the test picks, keeping the others in order: one pass
// over the log, however many go.
template <class Match> void removeActions(CSceneState *lpState, Match match) {
  int32_t nKept = 0;
  for (int32_t i = 0; i < lpState->nActions; i++) {
    if (match(lpState->lpActions[i])) continue;
    if (nKept != i) lpState->lpActions[nKept] = lpState->lpActions[i];
    nKept++;
  }
  lpState->nActions = nKept;
}

}  // namespace

CSceneState *CPlayer::findSceneState(const char *lpszName) {
  return _persistentState.findSceneState(lpszName);
}

CSceneState *CPlayer::getSceneState(const char *lpszName) {
  CSceneState *lpState = findSceneState(lpszName);
  if (lpState || !lpszName) return lpState;
  // Only a parsed scene whose loader is joined may be read here.
  CScene *lpScene = findScene(lpszName);
  if (!lpScene || lpScene->lpLoaderThread || lpScene->nLoadState.load() < CSCENE_PARSED) return nullptr;
  // Counted when the scene loaded; a state made otherwise is counted as it is.
  _playerScenes.reserveState(lpszName, sceneStateBytes(lpScene, 0, 0), true);
  lpState = new CSceneState(lpszName);
  resetScene(lpScene, lpState);
  _persistentState.copyStoredEvents(lpState->storedEvents);
  _persistentState.addSceneState(lpState);
  return lpState;
}

void CPlayer::resetScene(CScene *lpScene, CSceneState *lpState) {
  if (!lpScene || !lpState) return;
  lpState->fFadeTime = CSCENESTATE_FADE;
  lpState->dropRequests();
  lpState->bReplayPending = 0;
  lpState->bDiscardAfterRestore = _persistentState.isRestoring() ? 1 : 0;
  lpState->bEnterPending = 1;
  memset(lpState->nScriptValues, 0, sizeof(lpState->nScriptValues));
  kCopyText(lpState->szMusic, sizeof(lpState->szMusic), lpScene->szDefaultMusic);
  lpState->szAmbient[0] = lpState->szMusicToRestore[0] = lpState->szAmbientToRestore[0] = 0;

  restoreSceneSprites(lpScene, lpState);
  lpState->freeContents();
  _playerScenes.countStateLog(lpState->szName, 0, true);
  for (CSavedDataBlock &block : lpState->scriptBlocks) block.clear();
  _playerScenes.countStateSnapshots(lpState->szName, 0, true);
}

void CPlayer::restoreSceneSprites(CScene *lpScene, CSceneState *lpState) {
  // Removing a copy removes its children too, which may be any later sprite:
  // the walk finds each sprite again before it is looked at. The removals
  // share one look-up of children, and their log records go in one pass.
  CSpriteIdWalk walk(lpScene);
  CSpritesBelow below(lpScene);
  while (CSprite *lpSprite = walk.next()) {
    if (lpSprite->nKind != CSPRITE_KIND_DEFINITION) {
      removeSpriteTree(lpScene, lpState, lpSprite, &below);
      continue;
    }
    CSprite::freeKeys(lpSprite->lpKeys, lpSprite->nKeys);
    lpSprite->lpKeys = CSprite::copyKeys(lpSprite->lpLoadedKeys, lpSprite->nLoadedKeys);
    lpSprite->nKeys = lpSprite->lpKeys ? lpSprite->nLoadedKeys : 0;
    lpSprite->lpState = nullptr;
    bool bEmits = lpSprite->nBrushIndex >= 0 && lpScene->lpBrushes[lpSprite->nBrushIndex].nParticles > 0;
    if (bEmits && lpSprite->lpImage) clearSpriteParticles(lpSprite->lpImage);
  }
  removeSpriteActions(lpState, below);
  // The copies are gone, and the keys taken: so are their bytes.
  _playerScenes.recount(&lpScene->nCopyBytes, lpScene->copyBytes());
  _playerScenes.recount(&lpScene->nTakenKeyBytes, lpScene->takenKeyBytes());
}

void CPlayer::removeSpriteCopy(CScene *lpScene, CSceneState *lpState, CSprite *lpSprite) {
  if (!lpScene || !lpSprite) return;
  CSpritesBelow below(lpScene);
  removeSpriteTree(lpScene, lpState, lpSprite, &below);
  removeSpriteActions(lpState, below);
}

void CPlayer::removeSpriteTree(CScene *lpScene, CSceneState *lpState, CSprite *lpTree, CSpritesBelow *lpBelow) {
  if (!lpScene || !lpTree || !lpBelow) return;
  // Children first, depth first, with a stack of the sprites being taken
  // away (innermost last), each child the first sprite of the scene naming
  // its parent's id: one taken already (on the stack: a damaged file may make
  // a ring) is not entered again.
  std::vector<CSprite *> removing = {lpTree};
  lpBelow->take(lpTree);
  while (!removing.empty()) {
    CSprite *lpSprite = removing.back();
    if (CSprite *lpChild = lpBelow->next(lpSprite->nId)) {
      lpBelow->take(lpChild);
      removing.push_back(lpChild);
      continue;
    }
    removing.pop_back();
    // Its listeners, sounds, roles and borrowed elements go as with every
    // other way a sprite dies.
    retireSprite(lpSprite);
    // Its action-log records go when the walk is done: the state given, not
    // the one of the scene's name (a state being made resets its scene
    // before the player lists it).
    lpBelow->removedIds.insert((int32_t)lpSprite->nId);
    if (CSpriteState *lpSpriteState = lpSprite->lpState) {
      // The sprite's state lives in the scene state it was made in, and
      // leaves it with the sprite, which frees it.
      CSceneState *lpOwner = lpSprite->lpSceneState ? lpSprite->lpSceneState : lpState;
      if (lpOwner) {
        lpOwner->spriteStateHash.hashRemove(lpSpriteState);
        lpOwner->spriteStates.remove(lpSpriteState);
      }
    }
    if (lpSprite->lpParent) lpSprite->setParent(nullptr);
    // A sprite left below it (its parent in a ring of parents) must not keep
    // a link to it.
    while (CSprite *lpChild = lpSprite->lpFirstChild) lpChild->setParent(nullptr);
    lpScene->spriteHash.hashRemove(lpSprite);
    lpScene->sprites.remove(lpSprite);
    freeSpriteLater(lpSprite);
  }
}

void CPlayer::removeSpriteActions(CSceneState *lpState, const CSpritesBelow &below) {
  const std::unordered_set<int32_t> &ids = below.removedIds;
  if (!lpState || ids.empty()) return;
  removeActions(lpState, [&ids](const CSceneAction &action) { return ids.count(action.nSpriteId) != 0; });
}

void CPlayer::discardSceneState(CSceneState *lpState) {
  if (!lpState) return;
  CScene *lpScene = findScene(lpState->szName);
  if (lpScene && !lpScene->lpLoaderThread && lpScene->nLoadState.load() >= CSCENE_PARSED) {
    lpScene->lpSceneState = nullptr;
    restoreSceneSprites(lpScene, lpState);
    for (CSprite *lpSprite = lpScene->sprites.getHead(); lpSprite; lpSprite = KList<CSprite>::next(lpSprite)) {
      lpSprite->lpState = nullptr;
      lpSprite->lpSceneState = nullptr;  // about to be deleted
    }
  }
  lpState->freeContents();
  _persistentState.removeSceneState(lpState);
  char szName[sizeof(lpState->szName)];
  memcpy(szName, lpState->szName, sizeof(szName));
  delete lpState;
  forgetStateBytes(szName);
}

void CPlayer::resetGameState() {
  setCursor(nullptr);
  _pointer.markFlagsDirty();
  _persistentState.setInputLock(false);
  for (int32_t i = 0; i < CPersistentState::kSavedValues; i++) _persistentState.setSavedValue(i, 0);
  freeGlobalVariables();
  _persistentState.freeStoredEvents();
  if (_lpGlobalScript) {
    _lpGlobalScript->loadString("global", "_Global = {}");
    _lpGlobalScript->snapshotTable("_Global");
  }
  while (CSceneState *lpState = _persistentState.firstSceneState()) discardSceneState(lpState);
}

void CPlayer::reapplySceneStates(bool bEnter) {
  CInsertedSceneWalk walk(_layers);
  while (CScene *lpScene = walk.next()) {
    CSceneState *lpState = getSceneState(lpScene->szName);
    if (lpState && !bEnter) lpState->bEnterPending = 0;
    lpScene->lpSceneState = lpState;
    if (lpState) {
      for (CSprite *lpSprite = lpScene->sprites.getHead(); lpSprite; lpSprite = KList<CSprite>::next(lpSprite)) {
        lpSprite->lpState = lpState->getSpriteState(lpSprite);
        lpSprite->lpState->bFireSettingEvents = 1;
        lpSprite->lpScene = lpScene;
        lpSprite->lpSceneState = lpState;
      }
    }
    restoreSavedState(lpScene);
    updateScene(lpScene, 0);
  }
  _pointer.markFlagsDirty();
}

void CPlayer::logSceneAction(CScene *lpScene, int32_t nKind, int32_t nSpriteId, int32_t nValue1, int32_t nValue2,
                             int32_t nValue3, int32_t nValue4, const char *lpszText1, float fX, float fY,
                             const char *lpszText2, const char *lpszText3) {
  CSceneState *lpState = lpScene ? getSceneState(lpScene->szName) : nullptr;
  if (!lpState || !countActionLogGrowth(lpScene, lpState)) return;
  CSceneAction *lpAction = lpState->appendAction();
  if (!lpAction) return;
  lpAction->nKind = nKind;
  lpAction->nSpriteId = nSpriteId;
  lpAction->nValue[0] = nValue1;
  lpAction->nValue[1] = nValue2;
  lpAction->nValue[2] = nValue3;
  lpAction->nValue[3] = nValue4;
  if (lpszText1) {
    kCopyText(lpAction->szText1, sizeof(lpAction->szText1), lpszText1);
  } else {
    memcpy(lpAction->szText1, &fX, sizeof(float));
    memcpy(lpAction->szText1 + sizeof(float), &fY, sizeof(float));
  }
  if (lpszText2) kCopyText(lpAction->szText2, sizeof(lpAction->szText2), lpszText2);
  if (lpszText3) kCopyText(lpAction->szText3, sizeof(lpAction->szText3), lpszText3);
}

void CPlayer::removeSpriteActions(CScene *lpScene, int32_t nSpriteId) {
  CSceneState *lpState = lpScene ? getSceneState(lpScene->szName) : nullptr;
  if (!lpState) return;
  removeActions(lpState, [nSpriteId](const CSceneAction &action) { return action.nSpriteId == nSpriteId; });
}

void CPlayer::removeSoundActions(CScene *lpScene, const char *lpszSoundName) {
  CSceneState *lpState = lpScene ? getSceneState(lpScene->szName) : nullptr;
  if (!lpState || !lpszSoundName) return;
  removeActions(lpState, [lpszSoundName](const CSceneAction &action) {
    return action.nKind == kActionLoopingSound && kAsciiEqualNoCaseN(action.szText1, lpszSoundName, sizeof(action.szText1)) &&
           strnlen(action.szText1, sizeof(action.szText1)) == strlen(lpszSoundName);
  });
}

void CPlayer::storeBroadcastEvent(const char *lpszName) {
  if (!lpszName) return;
  for (CSceneState *lpState = _persistentState.firstSceneState(); lpState; lpState = KList<CSceneState>::next(lpState)) {
    CScene *lpScene = findScene(lpState->szName);
    if (lpScene && lpScene->nLoadState.load() >= CSCENE_INSERTED) continue;
    int32_t nStored = lpState->storedEvents.getCount();
    if (nStored >= CSCENESTATE_MAXSTOREDEVENTS) continue;
    lpState->storedEvents.addToTail(new CStoredEvent(lpszName));
    // Once, as the list fills: later broadcasts would say it every frame.
    if (nStored + 1 == CSCENESTATE_MAXSTOREDEVENTS)
      KQEL::logMessage("Game: %s keeps %d broadcasts until it is shown, later ones are not kept", lpState->szName,
                       CSCENESTATE_MAXSTOREDEVENTS);
  }
  _persistentState.storeEvent(lpszName);
}
