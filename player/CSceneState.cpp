/*
 * Holds what the player remembers of a scene and its sprites, and what that costs in memory. A
 * sprite's state is made on the first lookup of its id and then sits in both a list, which is
 * walked to count and to free the states, and an index by id, which finds it. Snapshot blocks are
 * allocated only once someone asks for room to store in; until then readers get a shared empty
 * set. The action log is one array that grows by doubling.
 */
#include "player/CSceneState.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <new>

#include "core/KAsciiText.h"
#include "core/KStringUtil.h"
#include "player/CSceneBudget.h"
#include "player/CSpriteStatePool.h"
#include "player/sprites/CSprite.h"

namespace {

// What a state without snapshots reads as its blocks.
const CSavedDataBlock *noBlocks() {
  // One set serves every state without snapshots; it is const, so nothing stored for one sprite
  // can show up in another.
  static const CSavedDataBlock blocks[CSPRITESTATE_BLOCKS];
  return blocks;
}

// Atomic, so that states made on different threads still get different serials.
std::atomic<uint32_t> nextSpriteStateSerial{1};

}  // namespace

// Works on an empty block too, since free accepts null, so it may be called twice.
void CSavedDataBlock::clear() {
  free(data);
  data = nullptr;
  nSize = 0;
  szName[0] = 0;
  bFromFile = bHoldsCode = false;
}

int64_t CSavedDataBlock::keptBytes(const CSavedDataBlock *lpBlocks, int32_t nBlocks) {
  int64_t nBytes = 0;
  // The test is on the pointer, not the size: a named block without data costs nothing, while an
  // allocated one of size 0 is still priced.
  for (int32_t i = 0; i < nBlocks; i++) nBytes += lpBlocks[i].data ? keptHeapBytes(lpBlocks[i].nSize) : 0;
  return nBytes;
}

bool CSavedDataBlock::anyInUse(const CSavedDataBlock *lpBlocks, int32_t nBlocks) {
  for (int32_t i = 0; i < nBlocks; i++) {
    // A name alone is enough, even without data; data without a name counts only when its size is
    // above 0.
    if (lpBlocks[i].szName[0] || (lpBlocks[i].data && lpBlocks[i].nSize > 0)) return true;
  }
  return false;
}

CSpriteState::CSpriteState()
    : lpAnchorOffsets(nullptr), lpHandlerData(nullptr), lpSnapshots(nullptr), nSerial(nextSpriteStateSerial++) {
  // The owned pointers must be null by now, because initFromSprite frees them before it sets them
  // afresh.
  initFromSprite(nullptr);
}

CSpriteState::~CSpriteState() {
  free(lpAnchorOffsets);
  free(lpHandlerData);
  delete lpSnapshots;
}

void *CSpriteState::operator new(size_t nSize) {
  void *lpState = CSpriteStatePool::take(nSize);
  // An operator new that may throw must not return null: the constructor would run on it.
  if (!lpState) throw std::bad_alloc();
  return lpState;
}

void CSpriteState::operator delete(void *lpState) noexcept { CSpriteStatePool::give(lpState); }

const CSavedDataBlock *CSpriteState::brushScriptBlocks() const {
  return lpSnapshots ? lpSnapshots->brushScriptBlocks : noBlocks();
}

const CSavedDataBlock *CSpriteState::spriteScriptBlocks() const {
  return lpSnapshots ? lpSnapshots->spriteScriptBlocks : noBlocks();
}

CSpriteSnapshots *CSpriteState::snapshots() {
  // A failed allocation leaves the pointer null, so a later call tries again.
  if (!lpSnapshots) lpSnapshots = new (std::nothrow) CSpriteSnapshots();
  return lpSnapshots;
}

int64_t CSpriteState::snapshotBytes() const {
  int64_t nBytes = lpHandlerData ? keptHeapBytes(nHandlerDataSize) : 0;
  if (lpSnapshots)
    nBytes += CSCENE_SNAPSHOTBLOCKSBYTES +
              CSavedDataBlock::keptBytes(lpSnapshots->brushScriptBlocks, CSPRITESTATE_BLOCKS) +
              CSavedDataBlock::keptBytes(lpSnapshots->spriteScriptBlocks, CSPRITESTATE_BLOCKS);
  return nBytes;
}

// Also resets a state already in use: it releases the handler bytes, anchor offsets and snapshots
// held so far, while the serial stays. A null sprite gives the playing mode and the values of a
// sprite without keys.
void CSpriteState::initFromSprite(const CSprite *lpSprite) {
  nPlayMode = lpSprite && lpSprite->bOptions[CSPRITE_OPT_NOAUTOPLAYKEYS] ? 0 : 1;
  bVisibilityOverride = bHidden = 0;
  fClock = 0;
  fTargetTime = -1;
  nKeyOffset = 0;
  nCurrentKey = -1;
  fScaleX = fScaleY = 1;
  fAngleOffset = 0;
  nBrushFrameOffset = 0;
  fReserved[0] = fReserved[1] = 0;
  fOffsetX = fOffsetY = 0;
  for (float &f : fRectAdjust) f = 0;
  fSavedOffsetX = fSavedOffsetY = 0;
  for (float &f : fColorMul) f = 1;
  fRate = 1;
  for (int32_t &n : nGameParams) n = 0;
  // A sprite without keys reads as one constant key: no flags, colour 1.
  const CSpriteKey *lpFirst = lpSprite && lpSprite->nKeys > 0 ? &lpSprite->lpKeys[0] : nullptr;
  nCurrentKeyFlags = lpFirst ? lpFirst->nFlags : 0;
  nNotifiedFlags = 0;
  fParticleExtraInterval = 0;
  fParticleCountdown = 0;
  fParticleAngleMin = 0;
  fParticleAngleMax = 360;
  bFireSettingEvents = 1;
  bReserved = 0;
  bFollowsPointer = bIsCursor = bIsSecondCursor = bDragged = bClickToDrop = 0;
  bReserved2[0] = bReserved2[1] = 0;
  bVideoPaused = bInputBlocked = bEnabledOnlyWhileDragging = 0;
  fDragStartX = fDragStartY = 0;
  szDropName[0] = 0;
  fCurrentColor[0] = lpFirst ? lpFirst->fRed : 1;
  fCurrentColor[1] = lpFirst ? lpFirst->fGreen : 1;
  fCurrentColor[2] = lpFirst ? lpFirst->fBlue : 1;
  fCurrentColor[3] = lpFirst ? lpFirst->fAlpha : 1;
  fCurrentColor[4] = lpFirst ? lpFirst->fLightness : 1;
  for (float &f : fFinalColor) f = 0;
  memset(bReserved3, 0, sizeof(bReserved3));
  free(lpHandlerData);
  lpHandlerData = nullptr;
  nHandlerDataSize = 0;
  free(lpAnchorOffsets);
  // Two zeroed floats are one x, y pair, hence a count of 1.
  lpAnchorOffsets = (float *)calloc(2, sizeof(float));
  nAnchorOffsets = 1;
  delete lpSnapshots;
  lpSnapshots = nullptr;
}

CStoredEvent::CStoredEvent(const char *lpszName) { kCopyText(szName, sizeof(szName), lpszName ? lpszName : ""); }

CSceneState::CSceneState(const char *lpszName)
    : fFadeTime(CSCENESTATE_FADE), bReplayPending(0), bCloseRequested(0), nActions(0), nActionCapacity(0),
      lpActions(nullptr), bEnterPending(0), bDiscardAfterRestore(0) {
  kCopyText(szName, sizeof(szName), lpszName ? lpszName : "");
  szPendingTarget[0] = 0;
  szMusic[0] = szAmbient[0] = szMusicToRestore[0] = szAmbientToRestore[0] = 0;
  szSaveFile[0] = 0;
  memset(nScriptValues, 0, sizeof(nScriptValues));
  // A state read from a save file is inserted as it comes: a fader left at
  // 0 would draw its scene black (and an overlay invisible) for good.
  putFaderAtRest();
}

CSceneState::~CSceneState() { freeContents(); }

void CSceneState::putFaderAtRest() {
  // Assigning a new counter drops whatever the old one was in the middle of.
  fader = KCounter();
  fader.fFrom = fader.fTo = fader.fCurrent = 1.0f;
  fader.bDone = false;
}

void CSceneState::dropRequests() {
  putFaderAtRest();
  szPendingTarget[0] = 0;
  bCloseRequested = 0;
}

int64_t CSceneState::snapshotBytes() const {
  int64_t nBytes = CSavedDataBlock::keptBytes(scriptBlocks, CSCENESTATE_BLOCKS);
  // Stored events, script strings and the action log are not part of this sum.
  for (const CSpriteState *lpSprite = spriteStates.getHead(); lpSprite; lpSprite = KList<CSpriteState>::next(lpSprite))
    nBytes += lpSprite->snapshotBytes();
  return nBytes;
}

CSpriteState *CSceneState::getSpriteState(const CSprite *lpSprite) {
  CSpriteState *lpState = static_cast<CSpriteState *>(spriteStateHash.hashFind(lpSprite->nId));
  if (lpState) return lpState;
  lpState = new CSpriteState();
  lpState->initFromSprite(lpSprite);
  // The key has to be set before hashInsert, which files the state under it.
  lpState->setHashKey(lpSprite->nId);
  spriteStates.addToTail(lpState);
  spriteStateHash.hashInsert(lpState);
  return lpState;
}

void CSceneState::freeContents() {
  while (CSpriteState *lpState = spriteStates.getHead()) {
    // Out of the index and the list before the delete, so neither is left pointing at freed
    // memory.
    spriteStateHash.hashRemove(lpState);
    spriteStates.remove(lpState);
    delete lpState;
  }
  while (CStoredEvent *lpEvent = storedEvents.getHead()) {
    storedEvents.remove(lpEvent);
    delete lpEvent;
  }
  while (CSceneScriptString *lpString = scriptStrings.getHead()) {
    scriptStrings.remove(lpString);
    delete lpString;
  }
  free(lpActions);
  lpActions = nullptr;
  // With the capacity back at 0, the next append starts a new array, so the state can be used
  // again.
  nActions = nActionCapacity = 0;
}

int32_t CSceneState::grownActionCapacity(int32_t nActions) {
  // Doubling: a long session's appends cost linear time, not quadratic.
  if (nActions < 0 || nActions >= INT32_MAX / 2) return 0;
  const int32_t nCapacity = nActions ? nActions * 2 : 1;
  // Matters where size_t has 32 bits: at 424 bytes a record, 8388608 records still fit, but
  // 16777216 do not and give 0. Small logs go 0, 1, 2, 4, 8.
  return (size_t)nCapacity > SIZE_MAX / sizeof(CSceneAction) ? 0 : nCapacity;
}

// The pointer returned holds only until the next append, which may move the array.
CSceneAction *CSceneState::appendAction() {
  if (nActions >= nActionCapacity) {
    const int32_t nCapacity = grownActionCapacity(nActions);
    if (nCapacity == 0) return nullptr;
    // Kept apart from lpActions, so that a failed realloc leaves the old log whole and still
    // owned.
    CSceneAction *lpGrown = (CSceneAction *)realloc(lpActions, sizeof(CSceneAction) * (size_t)nCapacity);
    if (!lpGrown) return nullptr;
    lpActions = lpGrown;
    nActionCapacity = nCapacity;
  }
  CSceneAction *lpAction = &lpActions[nActions++];
  // realloc does not clear the room it adds.
  memset(lpAction, 0, sizeof(*lpAction));
  return lpAction;
}

CGlobalVariable::CGlobalVariable(const char *lpszName, const char *lpszValue) {
  kCopyText(szName, sizeof(szName), lpszName);
  setValue(lpszValue);
}

void CGlobalVariable::setValue(const char *lpszValue) {
  // Clears the whole buffer, so no tail of a longer earlier value stays behind a shorter one.
  memset(szValue, 0, sizeof(szValue));
  kCopyText(szValue, sizeof(szValue), lpszValue ? lpszValue : "");
}

void CPlayer::setGlobalVariable(const char *lpszName, const char *lpszValue) {
  _persistentState.setGlobalVariable(lpszName, lpszValue);
}

void CPlayer::freeGlobalVariables() { _persistentState.freeGlobalVariables(); }
