// The persistent game state: what outlives scenes, and its save file.
#include "player/CPersistentState.h"

#include <string.h>

#include "core/KAsciiText.h"
#include "core/KStringUtil.h"
#include "player/CPlayerSounds.h"
#include "player/CSaveFile.h"
#include "player/CSceneState.h"

namespace {

// Sizes are summed in 64 bits: a save whose blocks pass 2 GB is refused by
// the writer's limit before any of it is kept.
int64_t blockDataSize(const CSavedDataBlock *lpBlocks, int32_t nBlocks) {
  // A block without data counts nothing, whatever its nSize says. writeBlockData skips the same
  // blocks, so the size declared and the bytes written agree.
  int64_t nSize = 0;
  for (int32_t i = 0; i < nBlocks; i++) {
    if (lpBlocks[i].data) nSize += lpBlocks[i].nSize;
  }
  return nSize;
}

void writeBlockData(CSaveWriter &writer, const CSavedDataBlock *lpBlocks, int32_t nBlocks) {
  for (int32_t i = 0; i < nBlocks; i++) {
    if (lpBlocks[i].data) writer.putBytes(lpBlocks[i].data, (size_t)lpBlocks[i].nSize);
  }
}

// A null array counts as zero whatever the count field holds. Sizing, record and data all go
// through these two helpers, so they cannot disagree about a state.
int32_t anchorCount(const CSpriteState *lpState) { return lpState->lpAnchorOffsets ? lpState->nAnchorOffsets : 0; }
int32_t handlerSize(const CSpriteState *lpState) { return lpState->lpHandlerData ? lpState->nHandlerDataSize : 0; }

// The size of the block after a scene's action log.
int64_t sceneDataSize(const CSceneState *lpState) {
  // Has to add up exactly what the last block of writeSceneState holds, so a change to one needs
  // the same change in the other. Each anchor is two 4-byte floats: a sprite with 3 anchors, 10
  // handler bytes and no snapshots adds its record size plus 24 plus 10.
  int64_t nSize = CSCENESTATE_BLOCKS * CSAVE_BLOCK_HEADER_SIZE + blockDataSize(lpState->scriptBlocks, CSCENESTATE_BLOCKS);
  for (const CSpriteState *lpSprite = lpState->spriteStates.getHead(); lpSprite;
       lpSprite = KList<CSpriteState>::next(lpSprite)) {
    nSize += CSAVE_SPRITE_RECORD_SIZE + 8 * (int64_t)anchorCount(lpSprite) + handlerSize(lpSprite) +
             blockDataSize(lpSprite->brushScriptBlocks(), CSPRITESTATE_BLOCKS) +
             blockDataSize(lpSprite->spriteScriptBlocks(), CSPRITESTATE_BLOCKS);
  }
  return nSize;
}

void writeFloats(CSaveWriter &writer, const float *lpValues, int32_t nCount) {
  for (int32_t i = 0; i < nCount; i++) writer.putFloat(lpValues[i]);
}

// The 2536-byte record, then its anchors, handler bytes and snapshots.
void writeSpriteState(CSaveWriter &writer, const CSpriteState *lpState) {
  writer.putZeros(12);  // spare, zero
  writer.putUInt(lpState->_nHashKey);
  writer.putZeros(4);
  // The low six bits of the key, 0 to 63: key 200 gives 8.
  writer.putUInt(lpState->_nHashKey & 63);
  writeSpriteStateFields(writer, lpState);
  writer.putInt(handlerSize(lpState));
  writer.putInt(anchorCount(lpState));
  writer.putZeros(8);  // spare, zero
  // A state without snapshot blocks writes empty ones: the record's layout stays.
  for (const CSavedDataBlock *lpBlocks : {lpState->brushScriptBlocks(), lpState->spriteScriptBlocks()}) {
    for (int32_t i = 0; i < CSPRITESTATE_BLOCKS; i++) writer.putBlockHeader(lpBlocks[i]);
  }

  // The data follows in the order its counts and headers were written: anchors, handler bytes,
  // brush snapshots, sprite snapshots. With no anchors the count is 0 and the null pointer is
  // never read.
  writeFloats(writer, lpState->lpAnchorOffsets, 2 * anchorCount(lpState));
  if (handlerSize(lpState) > 0) writer.putBytes(lpState->lpHandlerData, (size_t)handlerSize(lpState));
  writeBlockData(writer, lpState->brushScriptBlocks(), CSPRITESTATE_BLOCKS);
  writeBlockData(writer, lpState->spriteScriptBlocks(), CSPRITESTATE_BLOCKS);
}

void writeSceneState(CSaveWriter &writer, const CSceneState *lpState) {
  // Without an array the count is written as 0, which matches the action block being left out
  // below.
  int32_t nActions = lpState->lpActions ? lpState->nActions : 0;
  writer.beginBlock();
  writer.putText(lpState->szName, sizeof(lpState->szName));
  writer.putInt(lpState->storedEvents.getCount());
  writer.putInt(lpState->scriptStrings.getCount());
  writer.putInt(nActions);
  for (int32_t n : lpState->nScriptValues) writer.putInt(n);
  writer.putText(lpState->szMusic, sizeof(lpState->szMusic));
  writer.putText(lpState->szAmbient, sizeof(lpState->szAmbient));
  // Declared ahead of the data it sizes, so it is worked out beforehand rather than counted while
  // writing.
  writer.putInt((int32_t)sceneDataSize(lpState));
  writer.endBlock();

  for (const CStoredEvent *lpEvent = lpState->storedEvents.getHead(); lpEvent; lpEvent = KList<CStoredEvent>::next(lpEvent)) {
    writer.beginBlock();
    writer.putText(lpEvent->szName, sizeof(lpEvent->szName));
    writer.endBlock();
  }
  // Each string takes two blocks, its value and then its text, so 3 strings give 6 blocks although
  // the count written above is 3.
  for (const CSceneScriptString *lpString = lpState->scriptStrings.getHead(); lpString;
       lpString = KList<CSceneScriptString>::next(lpString)) {
    writer.beginBlock();
    writer.putInt(lpString->nValue);
    writer.endBlock();
    writer.beginBlock();
    writer.putText(lpString->szText, sizeof(lpString->szText));
    writer.endBlock();
  }
  // The records share one block, and a scene without actions writes no block at all, not an empty
  // one.
  if (nActions > 0) {
    writer.beginBlock();
    for (int32_t i = 0; i < nActions; i++) {
      const CSceneAction &action = lpState->lpActions[i];
      writer.putInt(action.nKind);
      writer.putInt(action.nSpriteId);
      for (int32_t n : action.nValue) writer.putInt(n);
      // Raw: text 1 may hold two floats.
      writer.putBytes(action.szText1, sizeof(action.szText1) - 1);
      // Takes the place of text 1's last byte, left out above: the field keeps its full size and
      // ends in a zero even when its bytes are not text.
      writer.putZeros(1);
      writer.putText(action.szText2, sizeof(action.szText2));
      writer.putText(action.szText3, sizeof(action.szText3));
      writer.putText(action.szText4, sizeof(action.szText4));
    }
    writer.endBlock();
  }

  // Written for every scene, even one without snapshots or sprites, since the block headers are in
  // it. The order is headers, the scene's snapshot data, then the sprites in list order.
  writer.beginBlock();
  for (const CSavedDataBlock &block : lpState->scriptBlocks) writer.putBlockHeader(block);
  writeBlockData(writer, lpState->scriptBlocks, CSCENESTATE_BLOCKS);
  for (const CSpriteState *lpSprite = lpState->spriteStates.getHead(); lpSprite;
       lpSprite = KList<CSpriteState>::next(lpSprite)) {
    writeSpriteState(writer, lpSprite);
  }
  writer.endBlock();
}

}  // namespace

CPersistentState::CPersistentState() : _nSavedValues{}, _bInputLock(false), _bModeBytes{}, _bRestoring(false) {
  memset(_szLayerScene, 0, sizeof(_szLayerScene));
}

// The restoring flag is not touched, so clearing the state in the middle of a restore does not end
// the restore.
void CPersistentState::clear() {
  memset(_szLayerScene, 0, sizeof(_szLayerScene));
  memset(_nSavedValues, 0, sizeof(_nSavedValues));
  _bInputLock = false;
  _bModeBytes[0] = _bModeBytes[1] = false;
}

// An empty start scene leaves layer 0 without a name too. The text is read at once, so it must not
// be null. The input lock and the mode bytes keep their values, unlike in clear().
void CPersistentState::resetToStart(const char *lpszStartScene) {
  for (int32_t nLayer = 0; nLayer < CPLAYER_LAYERS; nLayer++) _szLayerScene[nLayer][0] = 0;
  if (lpszStartScene[0]) kCopyText(_szLayerScene[0], CPLAYER_NAMESIZE, lpszStartScene);
  memset(_nSavedValues, 0, sizeof(_nSavedValues));
}

// The pointer leads into the array itself: the next change of that layer shows through it. A
// caller that needs the old name afterwards has to copy it first.
const char *CPersistentState::layerScene(int32_t nLayer) const {
  return nLayer >= 0 && nLayer < CPLAYER_LAYERS ? _szLayerScene[nLayer] : "";
}

void CPersistentState::setLayerScene(int32_t nLayer, const char *lpszName) {
  if (nLayer >= 0 && nLayer < CPLAYER_LAYERS) kCopyText(_szLayerScene[nLayer], CPLAYER_NAMESIZE, lpszName);
}

// The output must have room for CPLAYER_LAYERS rows; the parameter is a bare pointer, so nothing
// here can check that.
void CPersistentState::copyLayerScenes(char (*lpszOut)[CPLAYER_NAMESIZE]) const {
  memcpy(lpszOut, _szLayerScene, sizeof(_szLayerScene));
}

int32_t CPersistentState::savedValue(int32_t nIndex) const {
  return nIndex >= 0 && nIndex < kSavedValues ? _nSavedValues[nIndex] : 0;
}

// Index 6 or -1 is dropped without a log line.
void CPersistentState::setSavedValue(int32_t nIndex, int32_t nValue) {
  if (nIndex >= 0 && nIndex < kSavedValues) _nSavedValues[nIndex] = nValue;
}

// The first match wins. addSceneState does not look for a state of the same name, so of two equal
// names the later one would never be found here.
CSceneState *CPersistentState::findSceneState(const char *lpszName) const {
  if (!lpszName) return nullptr;
  for (CSceneState *lpState = _sceneStates.getHead(); lpState; lpState = KList<CSceneState>::next(lpState)) {
    if (kAsciiEqualNoCase(lpState->szName, lpszName)) return lpState;
  }
  return nullptr;
}

// Compares addresses and never reads through lpState, so a pointer whose state may be gone can be
// asked about. A new state made at the same address would also answer true.
bool CPersistentState::hasSceneState(const CSceneState *lpState) const {
  bool bListed = false;
  for (CSceneState *lpListed = _sceneStates.getHead(); lpListed; lpListed = KList<CSceneState>::next(lpListed))
    bListed = bListed || lpListed == lpState;
  return bListed;
}

void CPersistentState::addSceneState(CSceneState *lpState) { _sceneStates.addToTail(lpState); }

void CPersistentState::removeSceneState(CSceneState *lpState) { _sceneStates.remove(lpState); }

// Each state is unlinked before it is deleted, so the list never holds a freed record, and the
// loop starts from the head again instead of stepping on from a deleted one.
void CPersistentState::deleteSceneStates() {
  while (CSceneState *lpState = _sceneStates.getHead()) {
    _sceneStates.remove(lpState);
    delete lpState;
  }
}

// The search comes before the limit, so a name already kept changes nothing even in a full list.
// Once CSCENESTATE_MAXSTOREDEVENTS names are held, a new one is dropped without a log line.
void CPersistentState::storeEvent(const char *lpszName) {
  for (CStoredEvent *lpEvent = _storedEvents.getHead(); lpEvent; lpEvent = KList<CStoredEvent>::next(lpEvent)) {
    if (kAsciiEqualNoCase(lpEvent->szName, lpszName)) return;
  }
  if (_storedEvents.getCount() >= CSCENESTATE_MAXSTOREDEVENTS) return;
  _storedEvents.addToTail(new CStoredEvent(lpszName));
}

// The new records belong to the target list. It is neither emptied nor searched first, so copying
// twice into one list gives each name twice.
void CPersistentState::copyStoredEvents(KList<CStoredEvent> &list) const {
  for (CStoredEvent *lpEvent = _storedEvents.getHead(); lpEvent; lpEvent = KList<CStoredEvent>::next(lpEvent))
    list.addToTail(new CStoredEvent(lpEvent->szName));
}

void CPersistentState::freeStoredEvents() {
  while (CStoredEvent *lpEvent = _storedEvents.getHead()) {
    _storedEvents.remove(lpEvent);
    delete lpEvent;
  }
}

// A variable found keeps its place in the list and the spelling of its first setting: "Gold" set
// to 1 and then "gold" set to 2 leaves one variable, "Gold", holding 2.
void CPersistentState::setGlobalVariable(const char *lpszName, const char *lpszValue) {
  if (!lpszName) return;
  for (CGlobalVariable *lpVariable = _globalVariables.getHead(); lpVariable;
       lpVariable = KList<CGlobalVariable>::next(lpVariable)) {
    if (kAsciiEqualNoCase(lpVariable->szName, lpszName)) {
      lpVariable->setValue(lpszValue);
      return;
    }
  }
  _globalVariables.addToTail(new CGlobalVariable(lpszName, lpszValue));
}

void CPersistentState::freeGlobalVariables() {
  while (CGlobalVariable *lpVariable = _globalVariables.getHead()) {
    _globalVariables.remove(lpVariable);
    delete lpVariable;
  }
}

// The first block carries the counts of everything after it, and the lists follow in a fixed
// order: the global snapshot, stored events, global variables, scene states. lpGlobal is not read
// when nGlobalSize is 0.
void CPersistentState::writeSaveFile(CSaveWriter &writer, const CPlayerSounds &sounds, const void *lpGlobal,
                                     size_t nGlobalSize) const {
  writer.putUInt(CSAVE_MAGIC);
  writer.putUInt(CSAVE_VERSION);
  writer.beginBlock();
  writer.putInt(_sceneStates.getCount());
  writer.putZeros(8);
  for (const char *lpszName : _szLayerScene) writer.putText(lpszName, CPLAYER_NAMESIZE);
  writer.putText(sounds.currentMusic(), CPLAYER_PATHSIZE);
  writer.putText(sounds.currentAmbient(), CPLAYER_PATHSIZE);
  writer.putInt(sounds.musicPercent());
  // The lock and the two mode bytes, in the order takeSavedValues takes them back from nModeBytes.
  // The zero byte after them fills the group to four bytes.
  writer.putByte(_bInputLock ? 1 : 0);
  writer.putByte(_bModeBytes[0] ? 1 : 0);
  writer.putByte(_bModeBytes[1] ? 1 : 0);
  writer.putZeros(1);
  for (int32_t n : _nSavedValues) writer.putInt(n);
  writer.putInt(0);  // scene-handler data
  writer.putInt((int32_t)nGlobalSize);
  writer.putInt(_storedEvents.getCount());
  writer.putInt(_globalVariables.getCount());
  writer.endBlock(false);

  if (nGlobalSize > 0) {
    writer.beginBlock();
    writer.putBytes(lpGlobal, nGlobalSize);
    writer.endBlock();
  }
  for (const CStoredEvent *lpEvent = _storedEvents.getHead(); lpEvent; lpEvent = KList<CStoredEvent>::next(lpEvent)) {
    writer.beginBlock();
    writer.putText(lpEvent->szName, sizeof(lpEvent->szName));
    writer.endBlock();
  }
  // Two blocks for each variable, name and then value: 2 variables give 4 blocks.
  for (const CGlobalVariable *lpVariable = _globalVariables.getHead(); lpVariable;
       lpVariable = KList<CGlobalVariable>::next(lpVariable)) {
    writer.beginBlock();
    writer.putText(lpVariable->szName, sizeof(lpVariable->szName));
    writer.endBlock();
    writer.beginBlock();
    writer.putText(lpVariable->szValue, sizeof(lpVariable->szValue));
    writer.endBlock();
  }
  for (const CSceneState *lpState = _sceneStates.getHead(); lpState; lpState = KList<CSceneState>::next(lpState)) {
    writeSceneState(writer, lpState);
  }
  writer.finish();
}

// Replaces the values held instead of merging them. The copies take the size of the arrays here,
// so the image's arrays must have the same dimensions. A flag byte other than 0 counts as on.
void CPersistentState::takeSavedValues(const CSaveImage &image) {
  memcpy(_szLayerScene, image.szLayerScene, sizeof(_szLayerScene));
  _bInputLock = image.nModeBytes[0] != 0;
  _bModeBytes[0] = image.nModeBytes[1] != 0;
  _bModeBytes[1] = image.nModeBytes[2] != 0;
  memcpy(_nSavedValues, image.nSavedValues, sizeof(_nSavedValues));
}

// Adds to what the lists already hold, so a caller replacing the game's state empties them first.
// Events are appended without storeEvent's check for duplicates and its limit, while variables go
// through setGlobalVariable, where the later of two equal names sets the value.
void CPersistentState::takeSavedLists(CSaveImage &image) {
  for (const std::string &name : image.storedEvents) _storedEvents.addToTail(new CStoredEvent(name.c_str()));
  for (const CSavedVariable &variable : image.variables) setGlobalVariable(variable.szName, variable.szValue);
  // A state's list links are in the state itself, so it has to leave the image's list before it
  // joins this one. From then on this object holds it and the image does not.
  while (CSceneState *lpState = image.sceneStates.getHead()) {
    image.sceneStates.remove(lpState);
    _sceneStates.addToTail(lpState);
  }
}
