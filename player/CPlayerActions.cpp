// The action language as a table: one row an action kind, its parse of the
// parameter text and its run for the sprite that owns the action.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "core/KRandom.h"
#include "core/KStringUtil.h"
#include "media/KSound.h"
#include "media/KVideo.h"
#include "player/CLuaLiteral.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/CSpriteActions.h"
#include "player/sprites/CBrush.h"
#include "player/sprites/CSprite.h"
#include "player/sprites/CUIDisplayHandler.h"
#include "ui/KUIElement.h"

namespace {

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
  if (lpszEnd) *lpszEnd = lpszAfter && lpszAfter != lpszText ? lpszAfter : nullptr;
  return (int32_t)std::min(std::max(n, (long)INT32_MIN), (long)INT32_MAX);
}

// "A,B": two numbers joined by a comma.
bool readPair(const char *lpszParam, int32_t &a, int32_t &b) {
  const char *lpszEnd = nullptr;
  a = readNumber(lpszParam, &lpszEnd);
  if (!lpszEnd || *lpszEnd != ',') return false;
  b = readNumber(lpszEnd + 1, &lpszEnd);
  return lpszEnd != nullptr;
}

int32_t clampVolume(int32_t nVolume) { return std::min(std::max(nVolume, 0), 100); }

// The key k, 1-based, when the sprite has it.
bool hasKey(const CSprite *lpSprite, int32_t k) { return k >= 1 && k <= lpSprite->nKeys; }

// Parses: what each kind reads from its parameter text.

CSpriteActionArgs noArgs(const char *lpszParam) {
  CSpriteActionArgs args = {};
  args.lpszText = lpszParam;
  args.fFade = -1;
  return args;
}

// A text as it is (a script line, an event or sprite name, music).
CSpriteActionArgs readText(const char *lpszParam) { return noArgs(lpszParam); }

CSpriteActionArgs readOneNumber(const char *lpszParam) {
  CSpriteActionArgs args = noArgs(lpszParam);
  args.n[0] = readNumber(lpszParam);
  return args;
}

// "A,B", or else one number.
CSpriteActionArgs readKeys(const char *lpszParam) {
  CSpriteActionArgs args = noArgs(lpszParam);
  args.bPair = readPair(lpszParam, args.n[0], args.n[1]);
  if (!args.bPair) args.n[0] = readNumber(lpszParam), args.n[1] = 0;
  return args;
}

// "name,fade": the fade after the final comma, 500 ms by default or when
// negative, 0 made the shortest fade there is.
CSpriteActionArgs readSwitch(const char *lpszParam) {
  CSpriteActionArgs args = noArgs(lpszParam);
  const char *lpszFade = splitAt(lpszParam, ',', true, args.szName, CPLAYER_NAMESIZE);
  int32_t nFade = lpszFade ? readNumber(lpszFade) : kDefaultFade;
  args.fFade = nFade < 0 ? kDefaultFade : nFade == 0 ? 1 : nFade;
  return args;
}

// A name, cut to its field of nSize bytes.
template <size_t nSize> CSpriteActionArgs readName(const char *lpszParam) {
  CSpriteActionArgs args = noArgs(lpszParam);
  kCopyText(args.szName, nSize, lpszParam);
  return args;
}

// "name:layer", the layer -1 when none is given.
CSpriteActionArgs readSceneLayer(const char *lpszParam) {
  CSpriteActionArgs args = noArgs(lpszParam);
  const char *lpszLayer = splitAt(lpszParam, ':', false, args.szName, CPLAYER_NAMESIZE);
  args.n[0] = lpszLayer ? readNumber(lpszLayer) : -1;
  return args;
}

// A sound name and its volume ("name" or "name,volume", 100 by default).
CSpriteActionArgs readSound(const char *lpszParam) {
  CSpriteActionArgs args = noArgs(lpszParam);
  const char *lpszVolume = splitAt(lpszParam, ',', true, args.szName, kSoundNameSize);
  args.n[0] = lpszVolume ? clampVolume(readNumber(lpszVolume)) : 100;
  return args;
}

// "name,volume,index": volume 100 and index 0 by default.
CSpriteActionArgs readStream(const char *lpszParam) {
  CSpriteActionArgs args = noArgs(lpszParam);
  const char *lpszRest = splitAt(lpszParam, ',', false, args.szName, kSoundNameSize);
  args.n[0] = 100;
  if (lpszRest) {
    args.n[0] = clampVolume(readNumber(lpszRest));
    if (const char *lpszIndex = strchr(lpszRest, ',')) args.n[1] = std::max(readNumber(lpszIndex + 1), 0);
  }
  return args;
}

// Runs.

void goToKey(CSpriteActionCall &c, const CSpriteActionArgs &a) {
  CSprite *lpSprite = c.lpSprite;
  CSpriteState *lpState = c.lpState;
  if (a.bPair) {
    int32_t nStartKind = a.n[0] < 0 ? 1 : 0;
    int32_t nFrom = a.n[0] < 0 ? (int32_t)-(int64_t)a.n[0] : a.n[0], nTo = a.n[1];
    if (!lpState || !hasKey(lpSprite, nFrom) || nTo < 0 || nTo > lpSprite->nKeys) return;
    c.logAs("go from key %ld to key %ld", (long)nFrom, (long)nTo);
    int64_t nCurrent = (int64_t)lpState->nKeyOffset + nFrom - 1;
    lpState->nCurrentKey = (int32_t)std::min<int64_t>(std::max<int64_t>(nCurrent, INT32_MIN), INT32_MAX);
    c.lpPlayer->playKeyRange(lpSprite, nFrom - 1, nTo - 1, nStartKind);
  } else {
    int32_t n = a.n[0];
    if (!hasKey(lpSprite, n)) return;
    c.log((long)n);
    c.lpPlayer->playKeyRange(lpSprite, -1, n - 1, 0);
  }
  c.lpPlayer->refreshSprite(lpSprite);
}

void cutToKey(CSpriteActionCall &c, const CSpriteActionArgs &a) {
  int32_t n = a.n[0];
  if (!hasKey(c.lpSprite, n)) return;
  c.log((long)n);
  c.lpPlayer->playKeyRange(c.lpSprite, n - 1, n - 1, 0);
  c.lpPlayer->refreshSprite(c.lpSprite);
}

void switchScene(CSpriteActionCall &c, const CSpriteActionArgs &a) {
  if (!a.lpszText[0] || !c.lpScene || !c.lpSceneState) return;
  c.log(a.szName);
  c.lpPlayer->switchSceneInLayer(c.lpScene, c.lpSceneState, a.szName, 0, a.fFade);
}

// The next or previous key from the target, or from the clock when there is
// none or key actions are running.
void stepKey(CSpriteActionCall &c, int32_t nStep) {
  CSpriteState *lpState = c.lpState;
  if (!lpState) return;
  bool bFromClock = c.lpPlayer->keyActionsRunning() || lpState->fTargetTime < 0;
  int32_t k = c.lpSprite->getKeyAtTime(bFromClock ? lpState->fClock : lpState->fTargetTime);
  if (nStep > 0 ? k >= c.lpSprite->nKeys - 1 : k < 1) return;
  c.log((long)k + 1 + nStep);
  c.lpPlayer->playKeyRange(c.lpSprite, -1, k + nStep, 0);
  c.lpPlayer->refreshSprite(c.lpSprite);
}

// A cut to the next or previous key from the current one.
void cutStepKey(CSpriteActionCall &c, int32_t nStep) {
  int32_t k = CSprite::getCurrentKey(c.lpSprite);
  if (nStep > 0 ? k >= c.lpSprite->nKeys - 1 : k < 1) return;
  c.log((long)k + 1 + nStep);
  c.lpPlayer->playKeyRange(c.lpSprite, k + nStep, k + nStep, 0);
  c.lpPlayer->refreshSprite(c.lpSprite);
}

void broadcast(CSpriteActionCall &c, const CSpriteActionArgs &a) {
  c.log(a.lpszText);
  c.lpPlayer->broadcastFrom(c.lpSprite, a.lpszText);
}

void stop(CSpriteActionCall &c, const CSpriteActionArgs &) {
  if (!c.lpState) return;
  c.log();
  c.lpState->fTargetTime = c.lpState->fClock;
  c.lpState->nPlayMode = 2;
  c.lpPlayer->refreshSprite(c.lpSprite);
}

void script(CSpriteActionCall &c, const CSpriteActionArgs &a) {
  c.log(a.lpszText);
  c.lpSprite->executeScript(a.lpszText);
}

void keyOffset(CSpriteActionCall &c, const CSpriteActionArgs &a) {
  if (!c.lpState) return;
  c.log((long)a.n[0]);
  c.lpState->nKeyOffset = a.n[0];
}

// A copy of the named sprite on the acting sprite's current key, or under the
// pointer.
void copySprite(CSpriteActionCall &c, const CSpriteActionArgs &a, bool bUnderPointer) {
  CPlayer *lpPlayer = c.lpPlayer;
  CSprite *lpSource = CScene::findSpriteByName(c.lpScene, a.lpszText);
  if (!lpSource || !lpSource->lpState) return;
  CSprite *lpCopy;
  c.log(a.lpszText);
  if (!bUnderPointer)
    lpCopy = lpPlayer->copyAtSprite(lpSource, c.lpSprite, CSprite::getCurrentKey(c.lpSprite));
  else
    lpCopy = lpPlayer->copyAt(lpSource, true, false, nullptr, lpPlayer->pointer().x(), lpPlayer->pointer().y());
  if (!lpCopy) return;
  CSpriteHandle held(lpCopy);
  lpPlayer->playKeyRange(lpCopy, -1, -1, 0);
  lpPlayer->refreshSprite(lpCopy);
  if (bUnderPointer && (lpCopy = held.get())) lpPlayer->keepSpriteOnScreen(lpCopy);
}

void queueScene(CSpriteActionCall &c, const CSpriteActionArgs &a) {
  if (!a.lpszText[0]) return;
  // Only the layers there are, or "load only".
  int32_t nLayer = a.n[0];
  c.lpPlayer->addSceneToLoadQueue(a.szName, nLayer >= 0 && nLayer < CPLAYER_LAYERS ? nLayer : CSCENE_LAYER_ANY);
}

// In the layer given, or the one above the acting scene's.
void showScene(CSpriteActionCall &c, const CSpriteActionArgs &a) {
  if (!a.lpszText[0]) return;
  int32_t nLayer = a.n[0];
  if (nLayer < 0) nLayer = c.lpScene ? c.lpScene->nLayer + 1 : 0;
  if (nLayer >= CPLAYER_LAYERS) {
    KQEL::logMessage("Game: %s: no layer %ld to show scene '%s' in", c.lpszSprite, (long)nLayer, a.szName);
    return;
  }
  CScene *lpShown = c.lpPlayer->requestScene(a.szName);
  if (!lpShown) return;
  c.lpPlayer->finishSceneLoad(lpShown);
  c.lpPlayer->insertScene(lpShown, nLayer, false);
}

void closeScene(CSpriteActionCall &c, const CSpriteActionArgs &a) {
  if (!a.lpszText[0]) return;
  CScene *lpClosed = c.lpPlayer->findScene(a.lpszText);
  // The load state first: the loader thread writes a scene that still loads.
  if (lpClosed && lpClosed->nLoadState.load() == CSCENE_INSERTED && lpClosed->nLayer >= 0 && lpClosed->lpSceneState)
    lpClosed->lpSceneState->bCloseRequested = 1;
}

void playMusic(CSpriteActionCall &c, const CSpriteActionArgs &a) {
  if (!a.lpszText[0]) return;
  c.log(a.lpszText);
  if (c.lpSceneState) kCopyText(c.lpSceneState->szMusic, sizeof(c.lpSceneState->szMusic), a.lpszText);
  c.lpPlayer->playMusic(a.lpszText, 100);
}

void stopMusic(CSpriteActionCall &c, const CSpriteActionArgs &) {
  c.log();
  if (c.lpSceneState) c.lpSceneState->szMusic[0] = 0;
  c.lpPlayer->stopMusic();
}

// The looping-sound record keeps 99 characters: its removal compares those,
// so a longer name is not recorded again and again.
void cutToRecord(char (&szRecorded)[kLoggedSoundSize], const char *lpszName) {
  kCopyText(szRecorded, sizeof(szRecorded), lpszName);
}

void playSound(CSpriteActionCall &c, const CSpriteActionArgs &a, bool bLoop) {
  if (!a.lpszText[0]) return;
  int32_t nVolume = a.n[0];
  c.log(a.szName, bLoop ? "loop" : "once", (long)nVolume);
  char szRecorded[kLoggedSoundSize];
  cutToRecord(szRecorded, a.szName);
  c.lpPlayer->removeSoundActions(c.lpScene, szRecorded);
  if (!bLoop) {
    c.lpPlayer->playSound(a.szName, false, nVolume);
    return;
  }
  c.lpPlayer->logSceneAction(c.lpScene, kLoopingSoundRecord, 0, nVolume, 0, 0, 0, szRecorded, 0, 0);
  if (!c.lpPlayer->isSoundPlaying(a.szName)) c.lpPlayer->playSound(a.szName, true, nVolume);
}

void stopSound(CSpriteActionCall &c, const CSpriteActionArgs &a) {
  if (!a.lpszText[0]) return;
  c.log(a.szName);
  char szRecorded[kLoggedSoundSize];
  cutToRecord(szRecorded, a.szName);
  c.lpPlayer->removeSoundActions(c.lpScene, szRecorded);
  c.lpPlayer->stopSound(a.szName);
}

void streamSound(CSpriteActionCall &c, const CSpriteActionArgs &a) {
  if (!a.lpszText[0]) return;
  c.log(a.szName, (long)a.n[0], (long)a.n[1]);
  c.lpPlayer->streamSound(a.szName, a.n[0], a.n[1], 0);
}

// Every stream without a parameter, those of the index with one.
void stopStreams(CSpriteActionCall &c, const CSpriteActionArgs &a) {
  if (!a.lpszText[0]) {
    c.lpPlayer->stopStreamedSounds(0);
    return;
  }
  c.log((long)a.n[0]);
  c.lpPlayer->stopStreamedSounds(a.n[0]);
}

void playAmbient(CSpriteActionCall &c, const CSpriteActionArgs &a) {
  if (!a.lpszText[0]) return;
  c.log(a.lpszText);
  if (c.lpSceneState) kCopyText(c.lpSceneState->szAmbient, sizeof(c.lpSceneState->szAmbient), a.lpszText);
  c.lpPlayer->playAmbient(a.lpszText);
}

void stopAmbient(CSpriteActionCall &c, const CSpriteActionArgs &) {
  c.log();
  if (c.lpSceneState) c.lpSceneState->szAmbient[0] = 0;
  c.lpPlayer->stopAmbient();
}

void resetScene(CSpriteActionCall &c, const CSpriteActionArgs &) {
  if (!c.lpScene || !c.lpSceneState) return;
  c.lpPlayer->resetScene(c.lpScene, c.lpSceneState);
  c.logPlain(c.lpScene->szName);
  c.lpPlayer->reapplySceneStates();
}

void randomKey(CSpriteActionCall &c, const CSpriteActionArgs &a) {
  if (!a.bPair || !hasKey(c.lpSprite, a.n[0]) || !hasKey(c.lpSprite, a.n[1])) return;
  int32_t lo = std::min(a.n[0], a.n[1]), hi = std::max(a.n[0], a.n[1]);
  int32_t nSelected = lo == hi ? lo : lo + (int32_t)(KRandom::nextU32() % (uint32_t)(hi - lo + 1));
  c.log((long)lo, (long)hi, (long)nSelected);
  c.lpPlayer->playKeyRange(c.lpSprite, nSelected - 1, nSelected - 1, 0);
  c.lpPlayer->refreshSprite(c.lpSprite);
}

void restartVideo(CSpriteActionCall &c, const CSpriteActionArgs &) {
  const CBrush *lpBrush = c.lpSprite->getBrush();
  if (!lpBrush || !lpBrush->bVideo || !lpBrush->lpVideo) return;
  if (KSound *lpSound = lpBrush->lpVideo->getKSound()) {
    lpSound->_nVolume = c.lpPlayer->settings().getVolumeSetting(CPLAYER_SETTING_SFXVOLUME);
    if (lpSound->_bLoaded) lpSound->applyVolume();
  }
  if (c.lpState) c.lpState->bVideoPaused = 0;
  lpBrush->lpVideo->rewind();
  lpBrush->lpVideo->resume();
}

void pauseVideo(CSpriteActionCall &c, const CSpriteActionArgs &) {
  const CBrush *lpBrush = c.lpSprite->getBrush();
  CSpriteState *lpState = c.lpState;
  if (!lpBrush || !lpBrush->bVideo || !lpState || lpState->bVideoPaused) return;
  if (lpBrush->lpVideo) {
    lpState->bVideoPaused = 1;
    lpBrush->lpVideo->pause();
  } else if (c.lpSprite->lpContainer) {
    lpState->bVideoPaused = 1;
  }
}

void dragSprite(CSpriteActionCall &c, const CSpriteActionArgs &) {
  if (c.lpState && !c.lpState->bDragged) c.lpPlayer->dragSprite(c.lpSprite, c.lpSprite->szName);
}

// The name is the log line after "Game: <sprite>: ", with slots for what the
// run gives it; actions that log nothing here have a plain name.
const CSpriteActionRow kActions[] = {
    {kGoToKey, "go to key %ld", readKeys, goToKey},
    {kCutToKey, "cut to key %ld", readOneNumber, cutToKey},
    {kSwitchScene, "switch to scene '%s'", readSwitch, switchScene},
    {kNextKey, "go to next key (%ld)", noArgs, [](CSpriteActionCall &c, const CSpriteActionArgs &) { stepKey(c, 1); }},
    {kBroadcast, "broadcast event '%s'", readText, broadcast},
    {kStop, "stop", noArgs, stop},
    {kPrevKey, "go to prev key (%ld)", noArgs, [](CSpriteActionCall &c, const CSpriteActionArgs &) { stepKey(c, -1); }},
    {kScript, "execute script: %s", readText, script},
    {kKeyOffset, "set key offset to %ld", readOneNumber, keyOffset},
    {kCopySprite, "copy sprite '%s'", readText,
     [](CSpriteActionCall &c, const CSpriteActionArgs &a) { copySprite(c, a, false); }},
    {kAcceptDrop, "accept drop", noArgs, [](CSpriteActionCall &c, const CSpriteActionArgs &) { c.acceptDrop(); }},
    {kCopyUnderPointer, "copy sprite '%s' under pointer", readText,
     [](CSpriteActionCall &c, const CSpriteActionArgs &a) { copySprite(c, a, true); }},
    {kQueueScene, "queue scene", readSceneLayer, queueScene},
    {kCloseScene, "close scene", readText, closeScene},
    {kShowScene, "show scene", readSceneLayer, showScene},
    {kPlayMusic, "play music %s", readText, playMusic},
    {kStopMusic, "stop music", noArgs, stopMusic},
    {kPlaySound, "play sound %s (%s), volume %ld", readSound,
     [](CSpriteActionCall &c, const CSpriteActionArgs &a) { playSound(c, a, false); }},
    {kLoopSound, "play sound %s (%s), volume %ld", readSound,
     [](CSpriteActionCall &c, const CSpriteActionArgs &a) { playSound(c, a, true); }},
    {kStopSound, "stop sound %s", readName<kSoundNameSize>, stopSound},
    {kStreamSound, "stream sound %s, volume %ld, index %ld", readStream, streamSound},
    {kStopStreams, "stop streamed sounds for index %ld", readOneNumber, stopStreams},
    {kPlayAmbient, "play ambient %s", readText, playAmbient},
    {kStopAmbient, "stop ambient", noArgs, stopAmbient},
    {kResetScene, "reset scene %s", noArgs, resetScene},  // "Game: reset scene <scene>", after the reset
    {kRandomKey, "cut to random key %ld..%ld, selected key %ld", readKeys, randomKey},
    {kRestartVideo, "restart video", noArgs, restartVideo},
    {kPauseVideo, "pause video", noArgs, pauseVideo},
    {kCutNextKey, "cut to next key (%ld)", noArgs,
     [](CSpriteActionCall &c, const CSpriteActionArgs &) { cutStepKey(c, 1); }},
    {kCutPrevKey, "cut to prev key (%ld)", noArgs,
     [](CSpriteActionCall &c, const CSpriteActionArgs &) { cutStepKey(c, -1); }},
    {kCutToScene, "cut to scene '%s'", readName<CPLAYER_NAMESIZE>, switchScene},
    {kDragSprite, "drag sprite", noArgs, dragSprite},
    {kToFront, "to front", noArgs,
     [](CSpriteActionCall &c, const CSpriteActionArgs &) {
       if (c.lpState) c.lpPlayer->moveToFront(c.lpSprite, true);
     }},
    {kToBack, "to back", noArgs,
     [](CSpriteActionCall &c, const CSpriteActionArgs &) {
       if (c.lpState) c.lpPlayer->moveToBack(c.lpSprite, true);
     }},
};

}  // namespace

const CSpriteActionRow *findSpriteAction(int32_t nKind) { return findActionRow(kActions, nKind); }

bool CPlayer::actionReachesOutside(int32_t nType, const char *lpszParam) {
  switch (nType) {
    case kScript:
      return true;
    case kSwitchScene: case kQueueScene: case kShowScene: case kCutToScene: case kPlayMusic: case kPlaySound:
    case kLoopSound: case kStreamSound: case kPlayAmbient:
      // The name as the action reads it too: a fade, layer or volume may follow it.
      return CScene::nameReachesOutside(lpszParam) ||
             CScene::nameReachesOutside(findSpriteAction(nType)->parse(lpszParam).szName);
    default:
      return false;
  }
}

void CPlayer::refreshSprite(CSprite *lpSprite) {
  if (updateSprite(lpSprite, 0, false, false)) applySpriteColors(lpSprite);
}

int32_t CPlayer::broadcastFrom(CSprite *lpSource, const char *lpszName) {
  // The outer source is found again: a listener may have deleted it.
  CSpriteHandle outer = _eventSourceSprite;
  _eventSourceSprite = CSpriteHandle(lpSource);
  int32_t nReactions = broadcastUserEvent(lpszName);
  _eventSourceSprite = outer;
  return nReactions;
}

void CPlayer::runSpriteAction(CSprite *lpSprite, const CSpriteEventAction *lpAction) {
  if (!lpSprite || !lpAction) return;
  const CSpriteActionRow *lpRow = findSpriteAction(lpAction->nType);
  if (!lpRow) return;
  CScene *lpScene = lpSprite->lpScene;
  CSpriteActionCall call = {this, lpRow, lpSprite, lpSprite->szName, lpSprite->lpState, lpScene,
                            lpScene ? lpScene->lpSceneState : nullptr};
  lpRow->run(call, lpRow->parse(lpAction->lpszParam ? lpAction->lpszParam : ""));
}

void CPlayer::acceptDrop(CSprite *lpSprite) {
  CSprite *lpDropped = _pointer.droppedSprite();
  const CBrush *lpBrush = lpDropped ? lpDropped->getBrush() : nullptr;
  if (!lpDropped || !lpDropped->lpScene || !lpBrush) return;
  logAction("Game: %s: accept drop of '%s'", lpSprite->szName, lpBrush->szName);
  // Each step runs scripts, which may delete either sprite: both are found
  // again before the next.
  CSpriteHandle target(lpSprite), dropped(lpDropped);
  char szDropName[CPLAYER_NAMESIZE];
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
