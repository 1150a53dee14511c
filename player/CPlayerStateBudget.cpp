// Scene states in the scenes' budget: they stay for the session (saves carry
// them), so what they take is counted before it is spent, from the load that
// makes a state, a copy that adds a sprite to it, the growth of its action
// log and the snapshots of scripts and display handlers it keeps, and given
// back only when the game lets the state go.
#include <algorithm>

#include "core/KQEL.h"
#include "player/CPlayer.h"
#include "player/CSaveFile.h"
#include "player/CScene.h"
#include "player/CSceneBudget.h"
#include "player/CSceneState.h"
#include "player/sprites/CSprite.h"

static_assert(CSCENE_MAXSTATESNAPSHOTBYTES == CSAVE_MAX_FILE_SIZE, "a state keeps no more than a save may hold");

namespace {

// The broadcasts a state keeps until its scene is shown: as many as it may
// keep, or those a save file gave it beyond that.
int64_t storedEventBytes(int32_t nStored) {
  return (int64_t)std::max(nStored, CSCENESTATE_MAXSTOREDEVENTS) * CSCENE_STOREDEVENTBYTES;
}

// What a state holds as it stands: a save file's may hold more sprites than
// its scene, and events and strings of its own. Its anchors are counted as
// a load counts its keys, one each.
int64_t heldStateRecords(const CSceneState *lpState) {
  int64_t nAnchors = 0;
  for (const CSpriteState *lpSprite = lpState->spriteStates.getHead(); lpSprite;
       lpSprite = KList<CSpriteState>::next(lpSprite))
    nAnchors += lpSprite->lpAnchorOffsets ? std::max(lpSprite->nAnchorOffsets, 0) : 0;
  return CSCENE_STATEBYTES + (int64_t)lpState->spriteStates.getCount() * CSCENE_SPRITESTATEBYTES +
         nAnchors * CSCENE_ANCHORBYTES + storedEventBytes(lpState->storedEvents.getCount()) +
         (int64_t)lpState->scriptStrings.getCount() * CSCENE_SCRIPTSTRINGBYTES;
}

int64_t actionLogBytes(int32_t nCapacity) { return (int64_t)std::max(nCapacity, 0) * (int64_t)sizeof(CSceneAction); }

}  // namespace

int64_t CPlayer::sceneStateBytes(const CScene *lpScene, int32_t nMoreSprites, int64_t nMoreKeys) {
  return CSCENE_STATEBYTES + (int64_t)(lpScene->sprites.getCount() + nMoreSprites) * CSCENE_SPRITESTATEBYTES +
         (lpScene->heldKeys() + nMoreKeys) * CSCENE_ANCHORBYTES + storedEventBytes(0);
}

bool CPlayer::countCopyState(CScene *lpScene, CSceneState *lpState, const CSprite *lpSource) {
  const int32_t nSprites = std::max(lpScene->sprites.getCount(), lpState->spriteStates.getCount());
  const int64_t nKeys = std::max(std::max(lpSource->nKeys, lpSource->nLoadedKeys), 0);
  const int64_t nBytes = sceneStateBytes(lpScene, nSprites + 1 - lpScene->sprites.getCount(), nKeys);
  const int64_t nGrowth = _playerScenes.stateGrowth(lpScene->szName, nBytes);
  if (unloadIdleScenesFor(lpScene, nGrowth) && _playerScenes.reserveState(lpScene->szName, nBytes, false)) return true;
  KQEL::logMessage("Game: sprite %08lx cannot be copied in scene %s: its state has no room in the %lld bytes scenes "
                   "may hold",
                   (unsigned long)lpSource->nId, lpScene->szName, (long long)_playerScenes.budget());
  return false;
}

bool CPlayer::countActionLogGrowth(CScene *lpScene, CSceneState *lpState) {
  if (lpState->nActions < lpState->nActionCapacity) return true;
  const int32_t nCapacity = CSceneState::grownActionCapacity(lpState->nActions);
  if (nCapacity == 0) return false;  // the log cannot grow, whatever the room
  const int64_t nBytes = actionLogBytes(nCapacity);
  const int64_t nGrowth = nBytes - actionLogBytes(lpState->nActionCapacity);
  if (unloadIdleScenesFor(lpScene, nGrowth) && _playerScenes.countStateLog(lpState->szName, nBytes, false)) return true;
  KQEL::logMessage("Game: a change of scene %s is not kept: its action log has no room in the %lld bytes scenes may "
                   "hold",
                   lpState->szName, (long long)_playerScenes.budget());
  return false;
}

bool CPlayer::countCapture(CScene *lpScene, const char *lpszState, int64_t nOld, int64_t nNew, bool *lpbRefused) {
  const int64_t nKept = std::max(_playerScenes.stateSnapshotBytes(lpszState), nOld) - nOld + nNew;
  if (nNew <= nOld) return _playerScenes.countStateSnapshots(lpszState, nKept, true);
  const int64_t nMost = _playerScenes.stateSnapshotLimit();
  const bool bTooMuch = nKept > nMost;
  if (!bTooMuch && unloadIdleScenesFor(lpScene, nNew - nOld) &&
      _playerScenes.countStateSnapshots(lpszState, nKept, false))
    return true;
  // Once a capture: the scene's sprites would each say it again.
  if (*lpbRefused) return false;
  *lpbRefused = true;
  if (bTooMuch)
    KQEL::logMessage(
        "Game: the saved state of scene %s is not captured: its snapshots would pass the %lld bytes one state may "
        "keep; the previous one is kept",
        lpszState, (long long)nMost);
  else
    KQEL::logMessage(
        "Game: the saved state of scene %s is not captured: its snapshots have no room in the %lld "
        "bytes scenes may hold; the previous one is kept",
        lpszState, (long long)_playerScenes.budget());
  return false;
}

void CPlayer::countRestoredStates() {
  // Held already: counted whatever the budget, so that the next load makes
  // room for them or is refused.
  for (CSceneState *lpState = _persistentState.firstSceneState(); lpState; lpState = KList<CSceneState>::next(lpState)) {
    _playerScenes.reserveState(lpState->szName, heldStateRecords(lpState), true);
    _playerScenes.countStateLog(lpState->szName, actionLogBytes(lpState->nActionCapacity), true);
    _playerScenes.countStateSnapshots(lpState->szName, lpState->snapshotBytes(), true);
  }
}

void CPlayer::forgetStateBytes(const char *lpszName) {
  if (findSceneState(lpszName)) return;
  // A scene still held makes its state again as it was counted.
  if (findScene(lpszName)) {
    _playerScenes.countStateLog(lpszName, 0, true);
    _playerScenes.countStateSnapshots(lpszName, 0, true);
  } else {
    _playerScenes.forgetState(lpszName);
  }
}
