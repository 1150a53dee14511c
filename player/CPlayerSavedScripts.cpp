// What scripts and display handlers remember across a scene's absence and a
// save: each script's "_SavedState" table and each handler's bytes, kept in
// the scene's state as named blocks.
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "core/KStringUtil.h"
#include "player/CPlayer.h"
#include "player/CScene.h"
#include "player/CSceneBudget.h"
#include "player/CSceneState.h"
#include "player/CSceneWalks.h"
#include "player/CScript.h"
#include "player/sprites/CBrush.h"
#include "player/sprites/CSprite.h"
#include "player/sprites/CSpriteHandle.h"
#include "player/sprites/CUIDisplayHandler.h"

namespace {

const char *const kSavedState = "_SavedState";

// Handler bytes are kept in whole 32-bit words.
int32_t roundedHandlerSize(int32_t nBytes) { return nBytes > 0 ? (int32_t)(((uint32_t)nBytes + 3u) & ~3u) : 0; }

// The snapshots of one list of scripts before they are stored.
const int32_t kMostBlocks = CSCENESTATE_BLOCKS > CSPRITESTATE_BLOCKS ? CSCENESTATE_BLOCKS : CSPRITESTATE_BLOCKS;
struct Snapshots {
  CSavedDataBlock blocks[kMostBlocks];
  bool bTooLarge = false;  // a table passed what one state may keep: not taken
};

// What a part of a state whose table passed what one state may keep counts:
// more than any state may keep.
const int64_t kPastTheLimit = INT64_MAX / 4;

// Fills the blocks from the first on with the snapshots of the scripts that
// exist, each named after its slot's script name, while they keep no more
// than nRoom bytes together, as the budget counts them. The snapshot that
// would pass it stops there: it is never stored, so it is not taken whole,
// and no script after it is serialised.
void captureScripts(CScript *const *lpScripts, const char (*lpszNames)[CPLAYER_NAMESIZE], int32_t nSlots,
                    Snapshots &snapshots, int32_t nBlocks, int64_t nRoom) {
  int32_t nNext = 0;
  int64_t nKept = 0;
  for (int32_t i = 0; i < nSlots && nNext < nBlocks; i++) {
    if (!lpScripts[i]) continue;
    const int64_t nLeft = nRoom - nKept - CSCENE_HEAPBLOCKBYTES;
    if (nLeft <= 0) {
      snapshots.bTooLarge = true;
      return;
    }
    CSavedDataBlock &block = snapshots.blocks[nNext++];
    kCopyText(block.szName, sizeof(block.szName), lpszNames[i]);
    void *lpData = nullptr;
    size_t nSize = 0;
    if (!CScript::saveSetTable(lpScripts[i], kSavedState, lpData, nSize, &block.bHoldsCode,
                               (size_t)std::min<int64_t>(nLeft, INT32_MAX))) {
      snapshots.bTooLarge = true;
      return;
    }
    block.data = lpData;
    block.nSize = lpData ? (int32_t)nSize : 0;
    nKept += CSavedDataBlock::keptBytes(&block, 1);
  }
}

// What the first nBlocks snapshots keep once stored, as the budget counts it.
int64_t snapshotBytes(const Snapshots &snapshots, int32_t nBlocks) {
  return snapshots.bTooLarge ? kPastTheLimit : CSavedDataBlock::keptBytes(snapshots.blocks, nBlocks);
}

// Moves the snapshots into a state's blocks, replacing what they held.
void storeSnapshots(Snapshots &snapshots, CSavedDataBlock *lpBlocks, int32_t nBlocks) {
  for (int32_t i = 0; i < nBlocks; i++) {
    CSavedDataBlock &from = snapshots.blocks[i], &to = lpBlocks[i];
    to.clear();
    memcpy(to.szName, from.szName, sizeof(to.szName));
    to.data = from.data;
    to.nSize = from.nSize;
    to.bHoldsCode = from.bHoldsCode;
    from.data = nullptr;
    from.nSize = 0;
  }
}

// Rebuilds the table from a copy of the data: the rebuild may free the block
// the data came from. Data read from the save file lpszSaveFile (not null)
// is restored as data only.
void restoreFromCopy(CScript *lpScript, const void *lpData, size_t nSize, const char *lpszSaveFile) {
  void *lpCopy = malloc(nSize);
  if (!lpCopy) return;
  memcpy(lpCopy, lpData, nSize);
  if (lpszSaveFile)
    lpScript->restoreTableData(kSavedState, lpCopy, nSize, lpszSaveFile);
  else
    lpScript->restoreTable(kSavedState, lpCopy, nSize);
  free(lpCopy);
}

// Every script back to its first snapshot, then the blocks given to the
// scripts of the same name (exact case; two such scripts both get it). The
// blocks are asked for again before each restore (blocksNow; null: they are
// gone), since the rebuild functions the restore calls may run anything.
// Blocks read from the save file lpszSaveFile are restored as data only.
template <class BlocksNow>
void restoreScripts(CScript *const *lpScripts, const char (*lpszNames)[CPLAYER_NAMESIZE], int32_t nSlots,
                    BlocksNow blocksNow, int32_t nBlocks, const char *lpszSaveFile) {
  for (int32_t i = 0; i < nSlots; i++) {
    if (lpScripts[i] && lpScripts[i]->_lpBlob)
      restoreFromCopy(lpScripts[i], lpScripts[i]->_lpBlob, lpScripts[i]->_nBlobSize, nullptr);
  }
  for (int32_t b = 0; b < nBlocks; b++) {
    for (int32_t i = 0; i < nSlots; i++) {
      const CSavedDataBlock *lpBlocks = blocksNow();
      if (!lpBlocks) return;
      const CSavedDataBlock &block = lpBlocks[b];
      if (!block.data || block.nSize <= 0) break;
      if (lpScripts[i] && strcmp(lpszNames[i], block.szName) == 0)
        restoreFromCopy(lpScripts[i], block.data, (size_t)block.nSize, block.bFromFile ? lpszSaveFile : nullptr);
    }
  }
}

// The display handler's bytes, as its sprite's state keeps them; no script
// runs here.
struct HandlerBytes {
  HandlerBytes() : lpData(nullptr), nSize(0) {}
  ~HandlerBytes() { free(lpData); }
  HandlerBytes(const HandlerBytes &) = delete;
  HandlerBytes &operator=(const HandlerBytes &) = delete;
  void *lpData;
  int32_t nSize;
};

void captureHandlerBytes(const CSprite *lpSprite, HandlerBytes &bytes) {
  CUIDisplayHandler *lpHandler = lpSprite->lpDisplayHandler;
  if (!lpHandler) return;
  int32_t nBytes = lpHandler->savedStateSize();
  const void *lpBytes = lpHandler->savedStateData();
  int32_t nSize = roundedHandlerSize(nBytes);
  if (nSize <= 0 || !lpBytes) return;
  bytes.lpData = calloc(1, (size_t)nSize);
  if (!bytes.lpData) return;
  memcpy(bytes.lpData, lpBytes, (size_t)nBytes);
  bytes.nSize = nSize;
}

// Whether a sprite's state keeps snapshot blocks for the captures: only when
// a snapshot names a script.
bool needsBlocks(const Snapshots &brushSnapshots, const Snapshots &spriteSnapshots) {
  return CSavedDataBlock::anyInUse(brushSnapshots.blocks, CSPRITESTATE_BLOCKS) ||
         CSavedDataBlock::anyInUse(spriteSnapshots.blocks, CSPRITESTATE_BLOCKS);
}

// What a sprite's captures keep once stored, as the budget counts it.
int64_t spriteCaptureBytes(const Snapshots &brushSnapshots, const Snapshots &spriteSnapshots,
                           const HandlerBytes &handler) {
  if (brushSnapshots.bTooLarge || spriteSnapshots.bTooLarge) return kPastTheLimit;
  int64_t nBytes = handler.lpData ? keptHeapBytes(handler.nSize) : 0;
  if (needsBlocks(brushSnapshots, spriteSnapshots))
    nBytes += CSCENE_SNAPSHOTBLOCKSBYTES + snapshotBytes(brushSnapshots, CSPRITESTATE_BLOCKS) +
              snapshotBytes(spriteSnapshots, CSPRITESTATE_BLOCKS);
  return nBytes;
}

// Stores a sprite's captures in its state, replacing what it kept; a state
// whose snapshots are all empty lets its blocks go.
void storeSpriteCaptures(CSpriteState *lpState, Snapshots &brushSnapshots, Snapshots &spriteSnapshots,
                         HandlerBytes &handler) {
  free(lpState->lpHandlerData);
  lpState->lpHandlerData = handler.lpData;
  lpState->nHandlerDataSize = handler.nSize;
  handler.lpData = nullptr;
  handler.nSize = 0;
  CSpriteSnapshots *lpSnapshots = needsBlocks(brushSnapshots, spriteSnapshots) ? lpState->snapshots() : nullptr;
  if (!lpSnapshots) {
    // None to keep, or no memory for the blocks: the state keeps none.
    delete lpState->lpSnapshots;
    lpState->lpSnapshots = nullptr;
    return;
  }
  storeSnapshots(brushSnapshots, lpSnapshots->brushScriptBlocks, CSPRITESTATE_BLOCKS);
  storeSnapshots(spriteSnapshots, lpSnapshots->spriteScriptBlocks, CSPRITESTATE_BLOCKS);
}

// The display handler's bytes back from the sprite's state.
void restoreHandlerBytes(CSprite *lpSprite) {
  const CSpriteState *lpSpriteState = lpSprite->lpState;
  CUIDisplayHandler *lpHandler = lpSprite->lpDisplayHandler;
  if (!lpHandler || !lpSpriteState->lpHandlerData || lpSpriteState->nHandlerDataSize <= 0 ||
      lpSpriteState->nHandlerDataSize != roundedHandlerSize(lpHandler->savedStateSize()))
    return;
  // The handler's area holds the rounded size.
  if (void *lpArea = lpHandler->savedStateData()) {
    memcpy(lpArea, lpSpriteState->lpHandlerData, (size_t)lpSpriteState->nHandlerDataSize);
    lpHandler->afterRestore();
  }
}

}  // namespace

// The persistence calls functions of the scripts (__persist, and the rebuild
// functions on the way back) that may run anything, a reset of the scene
// included: nothing held across a save or a restore of a table is used
// after it. Snapshots are taken into blocks of this call's own and stored in
// the states found again afterwards; the restores read copies of the blocks,
// and find the states again before each one.
//
// What the captures keep is counted in the state's share of the scenes'
// budget before it is stored: a capture that would pass what one state may
// keep, or find no room, is not stored, and the state keeps the snapshots
// it had. The player loses the least that way: the scene comes back as of
// its last capture that fit instead of as it first was, and its previous
// snapshots need no room more. Once the tables a capture took pass what
// one state may keep together, it stops: no more tables are serialised.
void CPlayer::captureSavedState(CScene *lpScene) {
  CSceneState *lpSceneState = lpScene ? getSceneState(lpScene->szName) : nullptr;
  if (!lpSceneState) return;
  // Counted as it stands first: copies deleted since took theirs with them.
  _playerScenes.countStateSnapshots(lpSceneState->szName, lpSceneState->snapshotBytes(), true);
  bool bRefused = false;
  const int64_t nMost = _playerScenes.stateSnapshotLimit();
  int64_t nTaken = 0;  // what the pieces captured so far keep, stored or not
  {
    Snapshots snapshots;
    captureScripts(lpScene->lpScripts, lpScene->szScripts, CSCENE_SCRIPTS, snapshots, CSCENESTATE_BLOCKS, nMost);
    const int64_t nNew = snapshotBytes(snapshots, CSCENESTATE_BLOCKS);
    CSceneState *lpState = findSceneState(lpScene->szName);
    if (lpState &&
        countCapture(lpScene, lpState->szName, CSavedDataBlock::keptBytes(lpState->scriptBlocks, CSCENESTATE_BLOCKS),
                     nNew, &bRefused)) {
      // Making room ran no script, yet the state is found again.
      if ((lpState = findSceneState(lpScene->szName)))
        storeSnapshots(snapshots, lpState->scriptBlocks, CSCENESTATE_BLOCKS);
    }
    if (snapshots.bTooLarge) return;
    nTaken = nNew;
  }
  CSpriteIdWalk walk(lpScene);
  while (CSprite *lpSprite = walk.next()) {
    if (!lpSprite->lpState) continue;
    HandlerBytes handler;
    captureHandlerBytes(lpSprite, handler);
    CSpriteHandle held(lpSprite);
    Snapshots brushSnapshots, spriteSnapshots;
    // The tables' room: what is left of the capture's, less the handler's
    // bytes and the blocks they would need.
    const int64_t nRoom =
        nMost - nTaken - (handler.lpData ? keptHeapBytes(handler.nSize) : 0) - CSCENE_SNAPSHOTBLOCKSBYTES;
    if (const CBrush *lpBrush = lpSprite->getBrush())
      captureScripts(lpSprite->lpBrushScripts, lpBrush->szScripts, CSPRITE_SCRIPTS, brushSnapshots, CSPRITESTATE_BLOCKS,
                     nRoom);
    if (!brushSnapshots.bTooLarge)
      captureScripts(lpSprite->lpSpriteScripts, lpSprite->szScripts, CSPRITE_SCRIPTS, spriteSnapshots,
                     CSPRITESTATE_BLOCKS, nRoom - snapshotBytes(brushSnapshots, CSPRITESTATE_BLOCKS));
    const int64_t nNew = spriteCaptureBytes(brushSnapshots, spriteSnapshots, handler);
    if (nNew > nMost - nTaken) {
      // Refused as a state past what it may keep would be, and the capture ends.
      countCapture(lpScene, lpScene->szName, 0, kPastTheLimit, &bRefused);
      return;
    }
    nTaken += nNew;
    lpSprite = held.get();
    if (!lpSprite || !lpSprite->lpState) continue;
    // The sprite's state lives in the scene state it was made in.
    const CSceneState *lpOwner = lpSprite->lpSceneState ? lpSprite->lpSceneState : findSceneState(lpScene->szName);
    if (!lpOwner) continue;
    char szOwner[sizeof(lpOwner->szName)];
    memcpy(szOwner, lpOwner->szName, sizeof(szOwner));
    if (!countCapture(lpScene, szOwner, lpSprite->lpState->snapshotBytes(), nNew, &bRefused)) continue;
    lpSprite = held.get();
    if (!lpSprite || !lpSprite->lpState) continue;
    storeSpriteCaptures(lpSprite->lpState, brushSnapshots, spriteSnapshots, handler);
  }
}

void CPlayer::restoreSavedState(CScene *lpScene) {
  CSceneState *lpState = lpScene ? getSceneState(lpScene->szName) : nullptr;
  if (!lpState) return;
  // A copy: the restores below may free the state.
  const std::string saveFile = lpState->szSaveFile;
  restoreScripts(lpScene->lpScripts, lpScene->szScripts, CSCENE_SCRIPTS, [&]() -> const CSavedDataBlock * {
    CSceneState *lpState = findSceneState(lpScene->szName);
    return lpState ? lpState->scriptBlocks : nullptr;
  }, CSCENESTATE_BLOCKS, saveFile.c_str());

  CSpriteIdWalk walk(lpScene);
  while (CSprite *lpSprite = walk.next()) {
    if (!lpSprite->lpState) continue;
    CSpriteHandle held(lpSprite);
    restoreHandlerBytes(lpSprite);
    auto liveState = [&]() -> CSpriteState * {
      CSprite *lpLive = held.get();
      return lpLive ? lpLive->lpState : nullptr;
    };
    if (!liveState()) continue;
    if (const CBrush *lpBrush = lpSprite->getBrush()) {
      restoreScripts(lpSprite->lpBrushScripts, lpBrush->szScripts, CSPRITE_SCRIPTS, [&]() -> const CSavedDataBlock * {
        CSpriteState *lpState = liveState();
        return lpState && lpState->lpSnapshots ? lpState->lpSnapshots->brushScriptBlocks : nullptr;
      }, CSPRITESTATE_BLOCKS, saveFile.c_str());
    }
    if (!liveState()) continue;
    restoreScripts(lpSprite->lpSpriteScripts, lpSprite->szScripts, CSPRITE_SCRIPTS, [&]() -> const CSavedDataBlock * {
      CSpriteState *lpState = liveState();
      return lpState && lpState->lpSnapshots ? lpState->lpSnapshots->spriteScriptBlocks : nullptr;
    }, CSPRITESTATE_BLOCKS, saveFile.c_str());
  }
}
