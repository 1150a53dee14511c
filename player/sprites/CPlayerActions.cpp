// The action language: the actions keys and event slots carry, one record
// (a type 1 to 34 and a parameter text) carried out for the sprite that owns
// it. Parameters come from scene files: every number is read leniently (the
// leading digits, 0 when none) and every name is cut to its field.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "core/KRandom.h"
#include "core/KStringUtil.h"
#include "media/KSound.h"
#include "media/KVideo.h"
#include "player/CBrush.h"
#include "player/CLuaLiteral.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/CSceneWalks.h"
#include "player/CSprite.h"
#include "player/CUIDisplayHandler.h"
#include "ui/KUIElement.h"

namespace {

// The values are the type numbers the action records carry, so their order is fixed: a name put in
// the middle would renumber those after it. Counting from kGoToKey as 1, kCopySprite is 10 and
// kToBack 34.
enum {
  kGoToKey = 1, kCutToKey, kSwitchScene, kNextKey, kBroadcast, kStop, kPrevKey, kScript, kKeyOffset, kCopySprite,
  kAcceptDrop, kCopyUnderPointer, kQueueScene, kCloseScene, kShowScene, kPlayMusic, kStopMusic, kPlaySound,
  kLoopSound, kStopSound, kStreamSound, kStopStreams, kPlayAmbient, kStopAmbient, kResetScene, kRandomKey,
  kRestartVideo, kPauseVideo, kCutNextKey, kCutPrevKey, kCutToScene, kDragSprite, kToFront, kToBack,
};

const int32_t kDefaultFade = 500;       // milliseconds of a scene switch
const size_t kSoundNameSize = 260;      // sound names keep 259 characters
const size_t kLoggedSoundSize = 100;    // the looping-sound record keeps 99
const int32_t kLoopingSoundRecord = 10;

// The text before the first (or final) mark, cut to the size; the rest after
// the mark, or null without one.
const char *splitAt(const char *lpszParam, char cMark, bool bFinal, char *lpszOut, size_t nSize) {
  // The choice of mark matters when a name may contain one: "a,b,50" gives "a,b" and "50" at the
  // final comma, but "a" and "b,50" at the first. The null return tells "name" from "name,".
  const char *lpszMark = bFinal ? strrchr(lpszParam, cMark) : strchr(lpszParam, cMark);
  size_t nLength = lpszMark ? (size_t)(lpszMark - lpszParam) : strlen(lpszParam);
  kCopyText(lpszOut, nSize, lpszParam, nLength);
  return lpszMark ? lpszMark + 1 : nullptr;
}

// A number as atol reads it (leading blanks and digits, 0 when none), held
// to 32 bits: parameters come from files, and atol's overflow is undefined.
int32_t readNumber(const char *lpszText, const char **lpszEnd = nullptr) {
  char *lpszAfter = nullptr;
  long n = lpszText ? strtol(lpszText, &lpszAfter, 10) : 0;
  // strtol leaves its end pointer at the start when it found no digits, and that is reported as
  // null. This is how readPair() tells a missing number from a real 0.
  if (lpszEnd) *lpszEnd = lpszAfter && lpszAfter != lpszText ? lpszAfter : nullptr;
  return (int32_t)std::min(std::max(n, (long)INT32_MIN), (long)INT32_MAX);
}

// "A,B": two numbers joined by a comma.
bool readPair(const char *lpszParam, int32_t &a, int32_t &b) {
  const char *lpszEnd = nullptr;
  // "3,7" is a pair; "3" fails at the missing comma and "3," for want of a second number. A
  // failure may already have written a and b, so they count only after a true result.
  a = readNumber(lpszParam, &lpszEnd);
  if (!lpszEnd || *lpszEnd != ',') return false;
  b = readNumber(lpszEnd + 1, &lpszEnd);
  return lpszEnd != nullptr;
}

int32_t clampVolume(int32_t nVolume) { return std::min(std::max(nVolume, 0), 100); }

// A sound name and its volume ("name" or "name,volume", 100 by default).
int32_t readSound(const char *lpszParam, char *lpszName, size_t nSize) {
  // The name ends at the last comma: "bang,150" plays "bang" at 100. A comma with no number after
  // it, as in "bang,", reads as volume 0, not as the default.
  const char *lpszVolume = splitAt(lpszParam, ',', true, lpszName, nSize);
  return lpszVolume ? clampVolume(readNumber(lpszVolume)) : 100;
}

// The key k, 1-based, when the sprite has it.
bool hasKey(const CSprite *lpSprite, int32_t k) { return k >= 1 && k <= lpSprite->nKeys; }

}  // namespace

void CPlayer::refreshSprite(CSprite *lpSprite) {
  if (updateSprite(lpSprite, 0, false, false)) applySpriteColors(lpSprite);
}

// The state, scene and scene state may each be null, so a case tests the ones it dereferences.
// Keys are 1-based in parameters and log messages but 0-based in playKeyRange(), hence the "- 1"
// in the calls below.
void CPlayer::runSpriteAction(CSprite *lpSprite, const CSpriteEventAction *lpAction) {
  if (!lpSprite || !lpAction) return;
  const char *p = lpAction->lpszParam ? lpAction->lpszParam : "";
  const char *lpszSprite = lpSprite->szName;
  CSpriteState *lpState = lpSprite->lpState;
  CScene *lpScene = lpSprite->lpScene;
  CSceneState *lpSceneState = lpScene ? lpScene->lpSceneState : nullptr;
  char szName[CPLAYER_PATHSIZE];

  switch (lpAction->nType) {
    case kGoToKey: {
      int32_t a = 0, b = 0;
      if (readPair(p, a, b)) {
        // The sign of the first number selects the start kind: "-3,7" starts from key 3 with kind
        // 1, "3,7" with kind 0. The negation runs in 64 bits because the opposite of INT32_MIN
        // does not fit in 32.
        int32_t nStartKind = a < 0 ? 1 : 0;
        int32_t nFrom = a < 0 ? (int32_t)-(int64_t)a : a, nTo = b;
        // An end of 0 is let through and reaches playKeyRange() as -1, while the start has to be a
        // key the sprite has.
        if (!lpState || !hasKey(lpSprite, nFrom) || nTo < 0 || nTo > lpSprite->nKeys) return;
        logAction("Game: %s: go from key %ld to key %ld", lpszSprite, (long)nFrom, (long)nTo);
        // With a key offset of 10, starting from key 3 gives 10 + 3 - 1 = 12. The offset can be
        // any 32-bit number, so the sum is made in 64 bits and then held to the field's range.
        int64_t nCurrent = (int64_t)lpState->nKeyOffset + nFrom - 1;
        lpState->nCurrentKey = (int32_t)std::min<int64_t>(std::max<int64_t>(nCurrent, INT32_MIN), INT32_MAX);
        playKeyRange(lpSprite, nFrom - 1, nTo - 1, nStartKind);
      } else {
        // A single number gives no start key: "5" passes -1 and index 4, where kCutToKey passes
        // index 4 as both start and end.
        int32_t n = readNumber(p);
        if (!hasKey(lpSprite, n)) return;
        logAction("Game: %s: go to key %ld", lpszSprite, (long)n);
        playKeyRange(lpSprite, -1, n - 1, 0);
      }
      refreshSprite(lpSprite);
      return;
    }
    case kCutToKey: {
      int32_t n = readNumber(p);
      if (!hasKey(lpSprite, n)) return;
      logAction("Game: %s: cut to key %ld", lpszSprite, (long)n);
      playKeyRange(lpSprite, n - 1, n - 1, 0);
      refreshSprite(lpSprite);
      return;
    }
    case kSwitchScene:
    case kCutToScene: {
      if (!p[0] || !lpScene || !lpSceneState) return;
      double fFade = -1;
      if (lpAction->nType == kSwitchScene) {
        // "garden,250" fades for 250 ms, "garden,0" for 1 ms, and both "garden" and "garden,-5"
        // use the default 500. A cut passes -1 instead and takes the whole parameter, commas
        // included, as the name.
        const char *lpszFade = splitAt(p, ',', true, szName, CPLAYER_NAMESIZE);
        int32_t nFade = lpszFade ? readNumber(lpszFade) : kDefaultFade;
        fFade = nFade < 0 ? kDefaultFade : nFade == 0 ? 1 : nFade;
        logAction("Game: %s: switch to scene '%s'", lpszSprite, szName);
      } else {
        kCopyText(szName, CPLAYER_NAMESIZE, p);
        logAction("Game: %s: cut to scene '%s'", lpszSprite, szName);
      }
      switchSceneInLayer(lpScene, lpSceneState, szName, 0, fFade);
      return;
    }
    case kNextKey:
    case kPrevKey: {
      if (!lpState) return;
      // While the sprite is on its way to a target time the step counts from that target, so a
      // second "next" during the move from key 1 to key 2 goes on to key 3. Without a target
      // (negative), or while key actions run, the clock counts.
      double fReference = _bKeyActionsRunning || lpState->fTargetTime < 0 ? lpState->fClock : lpState->fTargetTime;
      int32_t k = lpSprite->getKeyAtTime(fReference);
      if (lpAction->nType == kNextKey) {
        if (k >= lpSprite->nKeys - 1) return;
        // k is a 0-based index, so at k = 1, which is key 2, the next key is index 2 and is logged
        // as key 3. The previous key's 1-based number is k itself.
        logAction("Game: %s: go to next key (%ld)", lpszSprite, (long)k + 2);
        playKeyRange(lpSprite, -1, k + 1, 0);
      } else {
        if (k < 1) return;
        logAction("Game: %s: go to prev key (%ld)", lpszSprite, (long)k);
        playKeyRange(lpSprite, -1, k - 1, 0);
      }
      refreshSprite(lpSprite);
      return;
    }
    case kBroadcast: {
      logAction("Game: %s: broadcast event '%s'", lpszSprite, p);
      // The outer source is found again: a listener may have deleted it.
      CSpriteHandle outer = _eventSourceSprite;
      // Broadcasts nest when a listener broadcasts in turn; putting the outer source back lets the
      // enclosing one carry on with its own sprite.
      _eventSourceSprite = CSpriteHandle(lpSprite);
      broadcastUserEvent(p);
      _eventSourceSprite = outer;
      return;
    }
    case kStop:
      if (!lpState) return;
      logAction("Game: %s: stop", lpszSprite);
      // Target and clock now agree, so a later next or previous key counts from where the sprite
      // stopped.
      lpState->fTargetTime = lpState->fClock;
      lpState->nPlayMode = 2;
      refreshSprite(lpSprite);
      return;
    case kScript:
      logAction("Game: %s: execute script: %s", lpszSprite, p);
      lpSprite->executeScript(p);
      return;
    case kKeyOffset:
      if (!lpState) return;
      logAction("Game: %s: set key offset to %ld", lpszSprite, (long)readNumber(p));
      lpState->nKeyOffset = readNumber(p);
      return;
    case kCopySprite:
    case kCopyUnderPointer: {
      CSprite *lpSource = CScene::findSpriteByName(lpScene, p);
      if (!lpSource || !lpSource->lpState) return;
      CSprite *lpCopy;
      if (lpAction->nType == kCopySprite) {
        logAction("Game: %s: copy sprite '%s'", lpszSprite, p);
        lpCopy = copyAtSprite(lpSource, lpSprite, CSprite::getCurrentKey(lpSprite));
      } else {
        logAction("Game: %s: copy sprite '%s' under pointer", lpszSprite, p);
        lpCopy = copyAt(lpSource, true, false, nullptr, _fPointerX, _fPointerY);
      }
      if (!lpCopy) return;
      // The handle is taken before the copy starts playing and asked again afterwards, because the
      // copy may be gone by the time it is to be kept on screen.
      CSpriteHandle held(lpCopy);
      playKeyRange(lpCopy, -1, -1, 0);
      refreshSprite(lpCopy);
      if (lpAction->nType == kCopyUnderPointer && (lpCopy = held.get())) keepSpriteOnScreen(lpCopy);
      return;
    }
    case kAcceptDrop:
      acceptDrop(lpSprite);
      return;
    case kQueueScene:
    case kShowScene: {
      if (!p[0]) return;
      const char *lpszLayer = splitAt(p, ':', false, szName, CPLAYER_NAMESIZE);
      // "hud:2" names layer 2 and "hud:" layer 0, since an empty number reads as 0; without a
      // colon the layer is -1.
      int32_t nLayer = lpszLayer ? readNumber(lpszLayer) : -1;
      if (lpAction->nType == kQueueScene) {
        // Only the layers there are, or "load only".
        addSceneToLoadQueue(szName, nLayer >= 0 && nLayer < CPLAYER_LAYERS ? nLayer : CSCENE_LAYER_ANY);
        return;
      }
      // With no layer given the scene goes one above the sprite's own, from layer 1 to layer 2 for
      // example. From the top layer this steps past the end, which the next check catches.
      if (nLayer < 0) nLayer = lpScene ? lpScene->nLayer + 1 : 0;
      if (nLayer >= CPLAYER_LAYERS) {
        KQEL::logMessage("Game: %s: no layer %ld to show scene '%s' in", lpszSprite, (long)nLayer, szName);
        return;
      }
      CScene *lpShown = requestScene(szName);
      if (!lpShown) return;
      finishSceneLoad(lpShown);
      insertScene(lpShown, nLayer, false);
      return;
    }
    case kCloseScene: {
      if (!p[0]) return;
      CScene *lpClosed = findScene(p);
      // Closing is only requested here, as this action may be running for a sprite of the very
      // scene being closed. A scene with a negative layer is left alone.
      if (lpClosed && lpClosed->nLayer >= 0 && lpClosed->lpSceneState) lpClosed->lpSceneState->bCloseRequested = 1;
      return;
    }
    case kPlayMusic:
      if (!p[0]) return;
      logAction("Game: %s: play music %s", lpszSprite, p);
      if (lpSceneState) kCopyText(lpSceneState->szMusic, sizeof(lpSceneState->szMusic), p);
      playMusic(p, 100);
      return;
    case kStopMusic:
      logAction("Game: %s: stop music", lpszSprite);
      if (lpSceneState) lpSceneState->szMusic[0] = 0;
      stopMusic();
      return;
    case kPlaySound:
    case kLoopSound: {
      if (!p[0]) return;
      int32_t nVolume = readSound(p, szName, kSoundNameSize);
      bool bLoop = lpAction->nType == kLoopSound;
      logAction("Game: %s: play sound %s (%s), volume %ld", lpszSprite, szName, bLoop ? "loop" : "once", (long)nVolume);
      // The looping-sound record keeps 99 characters: its removal compares
      // those, so a longer name is not recorded again and again.
      char szRecorded[kLoggedSoundSize];
      kCopyText(szRecorded, sizeof(szRecorded), szName);
      // The old record goes first in both cases: a sound played once no longer counts as looping,
      // and a loop started again is recorded once, with its newest volume.
      removeSoundActions(lpScene, szRecorded);
      if (!bLoop) {
        playSound(szName, false, nVolume);
        return;
      }
      logSceneAction(lpScene, kLoopingSoundRecord, 0, nVolume, 0, 0, 0, szRecorded, 0, 0);
      if (!isSoundPlaying(szName)) playSound(szName, true, nVolume);
      return;
    }
    case kStopSound: {
      if (!p[0]) return;
      kCopyText(szName, kSoundNameSize, p);
      logAction("Game: %s: stop sound %s", lpszSprite, szName);
      char szRecorded[kLoggedSoundSize];
      kCopyText(szRecorded, sizeof(szRecorded), szName);
      removeSoundActions(lpScene, szRecorded);
      stopSound(szName);
      return;
    }
    case kStreamSound: {
      if (!p[0]) return;
      // The first comma ends the name here, since two numbers may follow: "rain,60,2" is volume 60
      // at index 2, "rain" alone volume 100 at index 0, and "rain,,3" volume 0 at index 3.
      const char *lpszRest = splitAt(p, ',', false, szName, kSoundNameSize);
      int32_t nVolume = 100, nIndex = 0;
      if (lpszRest) {
        nVolume = clampVolume(readNumber(lpszRest));
        if (const char *lpszIndex = strchr(lpszRest, ',')) nIndex = std::max(readNumber(lpszIndex + 1), 0);
      }
      logAction("Game: %s: stream sound %s, volume %ld, index %ld", lpszSprite, szName, (long)nVolume, (long)nIndex);
      streamSound(szName, nVolume, nIndex, 0);
      return;
    }
    case kStopStreams:
      if (!p[0]) {
        stopStreamedSounds(0);
        return;
      }
      logAction("Game: %s: stop streamed sounds for index %ld", lpszSprite, (long)readNumber(p));
      stopStreamedSounds(readNumber(p));
      return;
    case kPlayAmbient:
      if (!p[0]) return;
      logAction("Game: %s: play ambient %s", lpszSprite, p);
      if (lpSceneState) kCopyText(lpSceneState->szAmbient, sizeof(lpSceneState->szAmbient), p);
      playAmbient(p);
      return;
    case kStopAmbient:
      logAction("Game: %s: stop ambient", lpszSprite);
      if (lpSceneState) lpSceneState->szAmbient[0] = 0;
      stopAmbient();
      return;
    case kResetScene:
      if (!lpScene || !lpSceneState) return;
      resetScene(lpScene, lpSceneState);
      logAction("Game: reset scene %s", lpScene->szName);
      reapplySceneStates();
      return;
    case kRandomKey: {
      int32_t a = 0, b = 0;
      if (!readPair(p, a, b) || !hasKey(lpSprite, a) || !hasKey(lpSprite, b)) return;
      // The ends may come in either order: "5,2" gives lo 2 and hi 5, four keys, and a random
      // value of 10 leaves 10 % 4 = 2, so key 4. Equal ends skip the draw.
      int32_t lo = std::min(a, b), hi = std::max(a, b);
      int32_t nSelected = lo == hi ? lo : lo + (int32_t)(KRandom::nextU32() % (uint32_t)(hi - lo + 1));
      logAction("Game: %s: cut to random key %ld..%ld, selected key %ld", lpszSprite, (long)lo, (long)hi,
                (long)nSelected);
      playKeyRange(lpSprite, nSelected - 1, nSelected - 1, 0);
      refreshSprite(lpSprite);
      return;
    }
    case kRestartVideo: {
      const CBrush *lpBrush = lpSprite->getBrush();
      if (!lpBrush || !lpBrush->bVideo || !lpBrush->lpVideo) return;
      if (KSound *lpSound = lpBrush->lpVideo->getKSound()) {
        lpSound->_nVolume = getVolumeSetting(CPLAYER_SETTING_SFXVOLUME);
        if (lpSound->_bLoaded) lpSound->applyVolume();
      }
      // Cleared so that kPauseVideo, which ignores a sprite already marked as paused, works again.
      if (lpState) lpState->bVideoPaused = 0;
      lpBrush->lpVideo->rewind();
      lpBrush->lpVideo->resume();
      return;
    }
    case kPauseVideo: {
      const CBrush *lpBrush = lpSprite->getBrush();
      if (!lpBrush || !lpBrush->bVideo || !lpState || lpState->bVideoPaused) return;
      // Without a KVideo object there is nothing to pause here; the flag alone is set, and only
      // while the sprite has an element.
      if (lpBrush->lpVideo) {
        lpState->bVideoPaused = 1;
        lpBrush->lpVideo->pause();
      } else if (lpSprite->lpContainer) {
        lpState->bVideoPaused = 1;
      }
      return;
    }
    case kCutNextKey:
    case kCutPrevKey: {
      // Cutting counts from the current key, not from a pending target as kNextKey does, and
      // passes the same index as start and end.
      int32_t k = CSprite::getCurrentKey(lpSprite);
      if (lpAction->nType == kCutNextKey) {
        if (k >= lpSprite->nKeys - 1) return;
        logAction("Game: %s: cut to next key (%ld)", lpszSprite, (long)k + 2);
        playKeyRange(lpSprite, k + 1, k + 1, 0);
      } else {
        if (k < 1) return;
        logAction("Game: %s: cut to prev key (%ld)", lpszSprite, (long)k);
        playKeyRange(lpSprite, k - 1, k - 1, 0);
      }
      refreshSprite(lpSprite);
      return;
    }
    case kDragSprite:
      if (lpState && !lpState->bDragged) dragSprite(lpSprite, lpSprite->szName);
      return;
    case kToFront:
      if (lpState) moveToFront(lpSprite, true);
      return;
    case kToBack:
      if (lpState) moveToBack(lpSprite, true);
      return;
    default:
      return;
  }
}

// Tells both sides of a drop in a fixed order: the target's script, the dropped sprite's script,
// then the display handler around the dropped sprite. Nothing happens unless the dropped sprite
// still exists and has a scene and a brush.
void CPlayer::acceptDrop(CSprite *lpSprite) {
  CSprite *lpDropped = _droppedSprite.get();
  const CBrush *lpBrush = lpDropped ? lpDropped->getBrush() : nullptr;
  if (!lpDropped || !lpDropped->lpScene || !lpBrush) return;
  logAction("Game: %s: accept drop of '%s'", lpSprite->szName, lpBrush->szName);
  // Each step runs scripts, which may delete either sprite: both are found
  // again before the next.
  CSpriteHandle target(lpSprite), dropped(lpDropped);
  char szDropName[CPLAYER_NAMESIZE];
  // Copied because the last step still needs the name after scripts may have deleted the sprite
  // and its state.
  kCopyText(szDropName, sizeof(szDropName), lpDropped->lpState ? lpDropped->lpState->szDropName : "");
  if (lpSprite->lpContainer) lpSprite->lpContainer->callScriptStr("onDropTargetAccepted", szDropName);
  if (!(lpDropped = dropped.get())) return;
  // The brush name arrives as a Lua string literal: quotes in it stay text.
  std::string line = "onDropSourceAccepted(" + luaStringLiteral(lpBrush->szName) + ")";
  lpDropped->executeScript(line.c_str());
  if (!(lpDropped = dropped.get()) || !(lpSprite = target.get())) return;
  if (CUIDisplayHandler *lpHandler = CUIDisplayHandler::findEnclosing(lpDropped->lpContainer))
    lpHandler->onDropAccepted(szDropName, lpSprite);
}
