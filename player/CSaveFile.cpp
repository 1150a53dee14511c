#include "player/CSaveFile.h"

#include <stdlib.h>
#include <string.h>

#include <memory>
#include <new>

#include "core/KSizeCheck.h"
#include "player/CSceneState.h"

const CSaveScramble kSaveScramble = {0x5B, 0x8D};

void scrambleSaveBlock(uint8_t *lpBytes, size_t nSize) {
  uint8_t nKey = kSaveScramble.nSeed;
  for (size_t i = 0; i < nSize; i++) {
    lpBytes[i] ^= nKey;
    nKey = (uint8_t)(nKey * kSaveScramble.nMultiplier + (uint8_t)i);
  }
}

// ---- Writer ----

CSaveWriter::CSaveWriter() : _buffer(K_GROWBUFFER_EMPTY), _nBlockStart(0), _bFailed(false), _bTooLarge(false) {
  MD5Init(&_digest);
}

void CSaveWriter::endBlock(bool bDigest) {
  if (_bFailed) return;
  uint8_t *lpBlock = (uint8_t *)_buffer.lpData + _nBlockStart;
  size_t nSize = _buffer.nSize - _nBlockStart;
  if (bDigest) MD5Update(&_digest, lpBlock, nSize);
  scrambleSaveBlock(lpBlock, nSize);
  _nBlockStart = _buffer.nSize;
}

void CSaveWriter::putBytes(const void *lpBytes, size_t nCount) {
  if (!nCount || _bFailed) return;
  // The reader refuses a file past its limit: such a file is never made.
  if (nCount > CSAVE_MAX_FILE_SIZE - _buffer.nSize) {
    _bFailed = _bTooLarge = true;
    return;
  }
  if (!_buffer.append(lpBytes, nCount)) _bFailed = true;
}

void CSaveWriter::putUInt(uint32_t n) {
  uint8_t bytes[4] = {(uint8_t)n, (uint8_t)(n >> 8), (uint8_t)(n >> 16), (uint8_t)(n >> 24)};
  putBytes(bytes, 4);
}

void CSaveWriter::putFloat(float f) {
  uint32_t n;
  memcpy(&n, &f, 4);
  putUInt(n);
}

void CSaveWriter::putDouble(double f) {
  uint64_t n;
  memcpy(&n, &f, 8);
  putUInt((uint32_t)n);
  putUInt((uint32_t)(n >> 32));
}

void CSaveWriter::putZeros(size_t nCount) {
  static const uint8_t zeros[64] = {0};
  while (nCount) {
    size_t n = nCount < sizeof(zeros) ? nCount : sizeof(zeros);
    putBytes(zeros, n);
    nCount -= n;
  }
}

void CSaveWriter::putText(const char *lpszText, size_t nField) {
  size_t nLength = lpszText ? strnlen(lpszText, nField - 1) : 0;
  putBytes(lpszText, nLength);
  putZeros(nField - nLength);
}

void CSaveWriter::putBlockHeader(const CSavedDataBlock &block) {
  putText(block.szName, sizeof(block.szName));
  putZeros(4);
  putInt(block.data ? block.nSize : 0);
}

void CSaveWriter::finish() {
  uint8_t digest[CSAVE_DIGEST_SIZE];
  MD5Final(&_digest, digest);
  putBytes(digest, sizeof(digest));
}

// ---- Sprite-state records ----

namespace {

// The fields of a sprite-state record between its hash key and its counts,
// in file order, as the writer puts them and the reader takes them.
enum {
  kFieldSpare,   // zeros, skipped
  kFieldBytes,   // bytes as they are
  kFieldWords,   // 32-bit words: int32_t, uint32_t or float
  kFieldDouble,  // 64-bit words
  kFieldText,    // a fixed text field
};

struct CSpriteStateField {
  int32_t nType;
  size_t nSize;  // bytes, the same in the state and in the file
  void *(*lpField)(CSpriteState *lpState);
};

#define STATE_FIELD(nType, member) \
  { nType, sizeof(CSpriteState::member), [](CSpriteState *s) -> void * { return &s->member; } }
#define STATE_SPARE(nSize) {kFieldSpare, nSize, nullptr}

constexpr CSpriteStateField kSpriteStateFields[] = {
    STATE_FIELD(kFieldWords, nPlayMode),
    STATE_FIELD(kFieldBytes, bVisibilityOverride),
    STATE_FIELD(kFieldBytes, bHidden),
    STATE_SPARE(2),
    STATE_FIELD(kFieldDouble, fClock),
    STATE_FIELD(kFieldDouble, fTargetTime),
    STATE_FIELD(kFieldWords, nKeyOffset),
    STATE_FIELD(kFieldWords, nCurrentKey),
    STATE_FIELD(kFieldWords, fScaleX),
    STATE_FIELD(kFieldWords, fScaleY),
    STATE_FIELD(kFieldWords, fAngleOffset),
    STATE_FIELD(kFieldWords, nBrushFrameOffset),
    STATE_FIELD(kFieldWords, fReserved),
    STATE_FIELD(kFieldWords, fOffsetX),
    STATE_FIELD(kFieldWords, fOffsetY),
    STATE_FIELD(kFieldWords, fRectAdjust),
    STATE_FIELD(kFieldWords, fSavedOffsetX),
    STATE_FIELD(kFieldWords, fSavedOffsetY),
    STATE_FIELD(kFieldWords, fColorMul),
    STATE_FIELD(kFieldWords, fRate),
    STATE_FIELD(kFieldWords, nGameParams),
    STATE_FIELD(kFieldWords, nCurrentKeyFlags),
    STATE_FIELD(kFieldWords, nNotifiedFlags),
    STATE_FIELD(kFieldDouble, fParticleExtraInterval),
    STATE_FIELD(kFieldDouble, fParticleCountdown),
    STATE_FIELD(kFieldWords, fParticleAngleMin),
    STATE_FIELD(kFieldWords, fParticleAngleMax),
    STATE_FIELD(kFieldBytes, bFireSettingEvents),
    STATE_FIELD(kFieldBytes, bReserved),
    STATE_FIELD(kFieldBytes, bFollowsPointer),
    STATE_FIELD(kFieldBytes, bIsCursor),
    STATE_FIELD(kFieldBytes, bIsSecondCursor),
    STATE_FIELD(kFieldBytes, bDragged),
    STATE_FIELD(kFieldBytes, bClickToDrop),
    STATE_FIELD(kFieldBytes, bReserved2),
    STATE_FIELD(kFieldBytes, bVideoPaused),
    STATE_FIELD(kFieldBytes, bInputBlocked),
    STATE_FIELD(kFieldBytes, bEnabledOnlyWhileDragging),
    STATE_FIELD(kFieldWords, fDragStartX),
    STATE_FIELD(kFieldWords, fDragStartY),
    STATE_FIELD(kFieldText, szDropName),
    STATE_FIELD(kFieldWords, fCurrentColor),
    STATE_FIELD(kFieldWords, fFinalColor),
    STATE_FIELD(kFieldBytes, bReserved3),
};

#undef STATE_FIELD
#undef STATE_SPARE

constexpr size_t spriteStateFieldBytes() {
  size_t nBytes = 0;
  for (const CSpriteStateField &field : kSpriteStateFields) nBytes += field.nSize;
  return nBytes;
}
// Spare bytes, hash key and bucket before the rows; handler size, anchor
// count, spare bytes and the snapshot headers after them.
static_assert(24 + spriteStateFieldBytes() + 16 + 2 * CSPRITESTATE_BLOCKS * CSAVE_BLOCK_HEADER_SIZE ==
                  CSAVE_SPRITE_RECORD_SIZE,
              "the sprite-state rows fill the record");

}  // namespace

void writeSpriteStateFields(CSaveWriter &writer, const CSpriteState *lpState) {
  // The rows only read through the state they are given here.
  CSpriteState *lpFields = const_cast<CSpriteState *>(lpState);
  for (const CSpriteStateField &field : kSpriteStateFields) {
    const uint8_t *lpIn = field.lpField ? (const uint8_t *)field.lpField(lpFields) : nullptr;
    if (!lpIn) {
      writer.putZeros(field.nSize);
    } else if (field.nType == kFieldText) {
      writer.putText((const char *)lpIn, field.nSize);
    } else if (field.nType == kFieldBytes) {
      writer.putBytes(lpIn, field.nSize);
    } else if (field.nType == kFieldDouble) {
      for (size_t i = 0; i < field.nSize; i += 8) {
        uint64_t n;
        memcpy(&n, lpIn + i, 8);
        writer.putUInt((uint32_t)n);
        writer.putUInt((uint32_t)(n >> 32));
      }
    } else {
      for (size_t i = 0; i < field.nSize; i += 4) {
        uint32_t n;
        memcpy(&n, lpIn + i, 4);
        writer.putUInt(n);
      }
    }
  }
}

// ---- Reader ----

CSaveImage::CSaveImage() : nMusicPercent(100) {
  memset(szLayerScene, 0, sizeof(szLayerScene));
  szMusic[0] = szAmbient[0] = 0;
  memset(nModeBytes, 0, sizeof(nModeBytes));
  memset(nSavedValues, 0, sizeof(nSavedValues));
}

CSaveImage::~CSaveImage() {
  while (CSceneState *lpState = sceneStates.getHead()) {
    sceneStates.remove(lpState);
    delete lpState;
  }
}

namespace {

// Fields of one block, read in order. Every read is bounded by the block: a
// read past it answers zeros and marks the cursor bad for good.
class CSaveCursor {
public:
  CSaveCursor(const uint8_t *lpBytes, size_t nSize) : _lpBytes(lpBytes), _nSize(nSize), _nAt(0), _bBad(!lpBytes && nSize) {}

  bool bad() const { return _bBad; }
  size_t left() const { return _nSize - _nAt; }
  const uint8_t *take(size_t nCount) {
    if (_bBad || nCount > left()) {
      _bBad = true;
      return nullptr;
    }
    const uint8_t *lpField = _lpBytes + _nAt;
    _nAt += nCount;
    return lpField;
  }
  void skip(size_t nCount) { take(nCount); }
  // nCount items of nSize bytes each; a count that the bytes left cannot
  // hold makes the cursor bad, whatever it would come to in a size_t.
  const uint8_t *items(int32_t nCount, size_t nSize) {
    if (!kCountFits(nCount, nSize, left())) {
      _bBad = true;
      return nullptr;
    }
    return take((size_t)nCount * nSize);
  }
  uint8_t byte() {
    const uint8_t *p = take(1);
    return p ? p[0] : 0;
  }
  uint32_t uint() {
    const uint8_t *p = take(4);
    return p ? (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24 : 0;
  }
  int32_t int32() { return (int32_t)uint(); }
  // A count or size: negative ones make the cursor bad.
  int32_t count() {
    int32_t n = int32();
    if (n < 0) _bBad = true;
    return _bBad ? 0 : n;
  }
  float real() {
    uint32_t n = uint();
    float f;
    memcpy(&f, &n, 4);
    return f;
  }
  double real64() {
    uint64_t n = uint();
    n |= (uint64_t)uint() << 32;
    double f;
    memcpy(&f, &n, 8);
    return f;
  }
  // A fixed text field. The writer always leaves its last byte zero, so
  // another byte there is damage: the cursor turns bad, and the text is
  // terminated anyway.
  void text(char *lpszOut, size_t nField) {
    const uint8_t *p = take(nField);
    if (p) memcpy(lpszOut, p, nField);
    else memset(lpszOut, 0, nField);
    if (lpszOut[nField - 1]) _bBad = true;
    lpszOut[nField - 1] = 0;
  }
  void floats(float *lpOut, size_t nCount) {
    for (size_t i = 0; i < nCount; i++) lpOut[i] = real();
  }

private:
  const uint8_t *_lpBytes;
  size_t _nSize;
  size_t _nAt;
  bool _bBad;
};

// Walks the blocks of a file. Decoding unscrambles each block in place and
// digests the plain bytes; encoding digests the plain bytes and writes the
// scrambled ones to an output of the same layout.
class CSaveWalk {
public:
  CSaveWalk(uint8_t *lpBytes, size_t nSize, uint8_t *lpEncoded)
      : _lpBytes(lpBytes), _nSize(nSize), _nAt(0), _lpEncoded(lpEncoded), _bBad(false) {
    MD5Init(&_digest);
  }

  bool bad() const { return _bBad; }
  size_t left() const { return _nSize - _nAt; }
  void fail() { _bBad = true; }
  // The plain fields of the first bytes, which are not scrambled.
  CSaveCursor plain(size_t nCount) { return next(nCount, false, false); }
  // The next block, plain.
  CSaveCursor block(size_t nCount, bool bDigest = true) { return next(nCount, true, bDigest); }
  void finishDigest(uint8_t digest[CSAVE_DIGEST_SIZE]) { MD5Final(&_digest, digest); }

private:
  CSaveCursor next(size_t nCount, bool bScrambled, bool bDigest) {
    if (_bBad || nCount > left()) {
      _bBad = true;
      return CSaveCursor(nullptr, 1);  // bad from the start
    }
    uint8_t *lpBlock = _lpBytes + _nAt;
    if (_lpEncoded) {
      uint8_t *lpOut = _lpEncoded + _nAt;
      if (bDigest) MD5Update(&_digest, lpBlock, nCount);
      memcpy(lpOut, lpBlock, nCount);
      if (bScrambled) scrambleSaveBlock(lpOut, nCount);
    } else {
      if (bScrambled) scrambleSaveBlock(lpBlock, nCount);
      if (bDigest) MD5Update(&_digest, lpBlock, nCount);
    }
    _nAt += nCount;
    return CSaveCursor(lpBlock, nCount);
  }

  uint8_t *_lpBytes;
  size_t _nSize;
  size_t _nAt;
  uint8_t *_lpEncoded;
  bool _bBad;
  MD5Context _digest;
};

// A snapshot header's name and size; the data comes later.
bool readBlockHeader(CSaveCursor &cursor, CSavedDataBlock &block) {
  cursor.text(block.szName, sizeof(block.szName));
  cursor.skip(4);
  block.nSize = cursor.count();
  block.data = nullptr;
  return !cursor.bad();
}

// The data of every block with a size, in order, each its own copy.
bool readBlockData(CSaveCursor &cursor, CSavedDataBlock *lpBlocks, int32_t nBlocks) {
  for (int32_t i = 0; i < nBlocks; i++) {
    CSavedDataBlock &block = lpBlocks[i];
    if (block.nSize <= 0) continue;
    const uint8_t *p = cursor.take((size_t)block.nSize);
    if (!p) return false;
    block.data = malloc((size_t)block.nSize);
    if (!block.data) return false;
    memcpy(block.data, p, (size_t)block.nSize);
    block.bFromFile = true;
  }
  return true;
}

// Words are copied as bits, so that any float, NaNs included, reads back as written.
void readSpriteStateField(CSaveCursor &cursor, const CSpriteStateField &field, CSpriteState *lpState) {
  uint8_t *lpOut = field.lpField ? (uint8_t *)field.lpField(lpState) : nullptr;
  if (!lpOut) {
    cursor.skip(field.nSize);
  } else if (field.nType == kFieldText) {
    cursor.text((char *)lpOut, field.nSize);
  } else if (field.nType == kFieldBytes) {
    for (size_t i = 0; i < field.nSize; i++) lpOut[i] = cursor.byte();
  } else if (field.nType == kFieldDouble) {
    for (size_t i = 0; i < field.nSize; i += 8) {
      uint64_t n = cursor.uint();
      n |= (uint64_t)cursor.uint() << 32;
      memcpy(lpOut + i, &n, 8);
    }
  } else {
    for (size_t i = 0; i < field.nSize; i += 4) {
      uint32_t n = cursor.uint();
      memcpy(lpOut + i, &n, 4);
    }
  }
}

// The anchor offsets that follow a record: two floats each; past this point
// the count fits in the file.
bool readAnchorOffsets(CSaveCursor &cursor, CSpriteState *lpState, int32_t nAnchors) {
  if (nAnchors <= 0) return true;
  const uint8_t *p = cursor.items(nAnchors, 8);
  lpState->lpAnchorOffsets = p ? (float *)malloc((size_t)nAnchors * 8) : nullptr;
  if (!lpState->lpAnchorOffsets) return false;
  CSaveCursor anchors(p, (size_t)nAnchors * 8);
  anchors.floats(lpState->lpAnchorOffsets, (size_t)nAnchors * 2);
  lpState->nAnchorOffsets = nAnchors;
  return true;
}

// The display handler's bytes that follow the anchors.
bool readHandlerData(CSaveCursor &cursor, CSpriteState *lpState, int32_t nHandlerSize) {
  if (nHandlerSize <= 0) return true;
  const uint8_t *p = cursor.take((size_t)nHandlerSize);
  lpState->lpHandlerData = p ? malloc((size_t)nHandlerSize) : nullptr;
  if (!lpState->lpHandlerData) return false;
  memcpy(lpState->lpHandlerData, p, (size_t)nHandlerSize);
  lpState->nHandlerDataSize = nHandlerSize;
  return true;
}

// The snapshot headers of a sprite-state record: the state makes its blocks
// only when one of them names a script or holds data.
bool readSnapshotHeaders(CSaveCursor &cursor, CSpriteState *lpState) {
  std::unique_ptr<CSpriteSnapshots> read(new (std::nothrow) CSpriteSnapshots());
  if (!read) return false;
  bool bAny = false;
  auto readHeader = [&](CSavedDataBlock &block) {
    readBlockHeader(cursor, block);
    bAny = bAny || block.szName[0] || block.nSize > 0;  // a size whose data comes later
  };
  for (CSavedDataBlock &block : read->brushScriptBlocks) readHeader(block);
  for (CSavedDataBlock &block : read->spriteScriptBlocks) readHeader(block);
  if (bAny) lpState->lpSnapshots = read.release();
  return !cursor.bad();
}

bool readSnapshotData(CSaveCursor &cursor, CSpriteState *lpState) {
  CSpriteSnapshots *lpSnapshots = lpState->lpSnapshots;
  return !lpSnapshots || (readBlockData(cursor, lpSnapshots->brushScriptBlocks, CSPRITESTATE_BLOCKS) &&
                          readBlockData(cursor, lpSnapshots->spriteScriptBlocks, CSPRITESTATE_BLOCKS));
}

// One sprite-state record and the bytes that follow it.
CSpriteState *readSpriteState(CSaveCursor &cursor) {
  CSpriteState *lpState = new CSpriteState();
  free(lpState->lpAnchorOffsets);
  lpState->lpAnchorOffsets = nullptr;
  lpState->nAnchorOffsets = 0;
  cursor.skip(12);  // spare, zero
  lpState->setHashKey(cursor.uint());
  cursor.skip(8);  // zero, hash bucket
  for (const CSpriteStateField &field : kSpriteStateFields) readSpriteStateField(cursor, field, lpState);
  int32_t nHandlerSize = cursor.count();
  int32_t nAnchors = cursor.count();
  cursor.skip(8);  // spare, zero
  bool bGood = !cursor.bad() && readSnapshotHeaders(cursor, lpState) && readAnchorOffsets(cursor, lpState, nAnchors) &&
               readHandlerData(cursor, lpState, nHandlerSize) && readSnapshotData(cursor, lpState);
  if (!bGood) {
    delete lpState;
    return nullptr;
  }
  return lpState;
}

bool readActions(CSaveWalk &walk, CSceneState *lpState, int32_t nActions) {
  if (nActions == 0) return true;
  if (!kCountFits(nActions, CSAVE_ACTION_SIZE, walk.left())) return false;
  CSaveCursor cursor = walk.block((size_t)nActions * CSAVE_ACTION_SIZE);
  lpState->lpActions = (CSceneAction *)calloc((size_t)nActions, sizeof(CSceneAction));
  if (!lpState->lpActions || cursor.bad()) return false;
  lpState->nActions = lpState->nActionCapacity = nActions;
  for (int32_t i = 0; i < nActions; i++) {
    CSceneAction &action = lpState->lpActions[i];
    action.nKind = cursor.int32();
    action.nSpriteId = cursor.int32();
    for (int32_t &n : action.nValue) n = cursor.int32();
    // Text 1 may hold two floats in its first bytes: the bytes are kept as
    // they are, only the last one is forced to end the text.
    cursor.text(action.szText1, sizeof(action.szText1));
    cursor.text(action.szText2, sizeof(action.szText2));
    cursor.text(action.szText3, sizeof(action.szText3));
    cursor.text(action.szText4, sizeof(action.szText4));
  }
  return !cursor.bad();
}

// The snapshot headers and data of the scene's scripts, then its sprite states.
bool readSceneData(CSaveWalk &walk, CSceneState *lpState, int32_t nSize) {
  CSaveCursor cursor = walk.block((size_t)nSize);
  for (CSavedDataBlock &block : lpState->scriptBlocks) {
    if (!readBlockHeader(cursor, block)) return false;
  }
  if (!readBlockData(cursor, lpState->scriptBlocks, CSCENESTATE_BLOCKS)) return false;
  while (!cursor.bad() && cursor.left() > 0) {
    CSpriteState *lpSprite = readSpriteState(cursor);
    if (!lpSprite) return false;
    lpState->spriteStates.addToTail(lpSprite);
    lpState->spriteStateHash.hashInsert(lpSprite);
  }
  return !cursor.bad();
}

CSceneState *readSceneState(CSaveWalk &walk) {
  CSaveCursor record = walk.block(CSAVE_SCENE_RECORD_SIZE);
  char szName[CPLAYER_NAMESIZE];
  record.text(szName, sizeof(szName));
  CSceneState *lpState = new CSceneState(szName);
  int32_t nEvents = record.count();
  int32_t nStrings = record.count();
  int32_t nActions = record.count();
  for (int32_t &n : lpState->nScriptValues) n = record.int32();
  record.text(lpState->szMusic, sizeof(lpState->szMusic));
  record.text(lpState->szAmbient, sizeof(lpState->szAmbient));
  int32_t nDataSize = record.count();
  bool bGood = !record.bad();
  for (int32_t i = 0; bGood && i < nEvents; i++) {
    CSaveCursor event = walk.block(CPLAYER_NAMESIZE);
    char szEvent[CPLAYER_NAMESIZE];
    event.text(szEvent, sizeof(szEvent));
    bGood = !event.bad();
    if (bGood) lpState->storedEvents.addToTail(new CStoredEvent(szEvent));
  }
  for (int32_t i = 0; bGood && i < nStrings; i++) {
    CSaveCursor value = walk.block(4);
    CSaveCursor text = walk.block(1024);
    CSceneScriptString *lpString = new CSceneScriptString();
    lpString->nValue = value.int32();
    text.text(lpString->szText, sizeof(lpString->szText));
    lpState->scriptStrings.addToTail(lpString);
    bGood = !value.bad() && !text.bad();
  }
  bGood = bGood && readActions(walk, lpState, nActions) && readSceneData(walk, lpState, nDataSize);
  if (!bGood) {
    delete lpState;
    return nullptr;
  }
  return lpState;
}

bool walkSaveFile(CSaveWalk &walk, CSaveImage &image, uint8_t digest[CSAVE_DIGEST_SIZE]) {
  CSaveCursor start = walk.plain(8);
  uint32_t nMagic = start.uint(), nVersion = start.uint();
  if (start.bad() || nMagic != CSAVE_MAGIC || nVersion != CSAVE_VERSION) return false;

  CSaveCursor header = walk.block(CSAVE_HEADER_SIZE - 8, false);
  int32_t nStates = header.count();
  header.skip(8);
  for (char *lpszName : image.szLayerScene) header.text(lpszName, CPLAYER_NAMESIZE);
  header.text(image.szMusic, sizeof(image.szMusic));
  header.text(image.szAmbient, sizeof(image.szAmbient));
  image.nMusicPercent = header.int32();
  for (uint8_t &n : image.nModeBytes) n = header.byte();
  header.skip(1);
  for (int32_t &n : image.nSavedValues) n = header.int32();
  int32_t nHandlerData = header.int32();
  int32_t nGlobalSize = header.count();
  int32_t nEvents = header.count();
  int32_t nVariables = header.count();
  if (header.bad() || nHandlerData != 0) return false;

  if (nGlobalSize > 0) {
    CSaveCursor global = walk.block((size_t)nGlobalSize);
    const uint8_t *p = global.take((size_t)nGlobalSize);
    if (!p) return false;
    image.global.assign(p, p + nGlobalSize);
  }
  for (int32_t i = 0; i < nEvents; i++) {
    CSaveCursor event = walk.block(CPLAYER_NAMESIZE);
    char szEvent[CPLAYER_NAMESIZE];
    event.text(szEvent, sizeof(szEvent));
    if (event.bad()) return false;
    image.storedEvents.push_back(szEvent);
  }
  for (int32_t i = 0; i < nVariables; i++) {
    CSavedVariable variable;
    CSaveCursor name = walk.block(sizeof(variable.szName));
    name.text(variable.szName, sizeof(variable.szName));
    CSaveCursor value = walk.block(sizeof(variable.szValue));
    value.text(variable.szValue, sizeof(variable.szValue));
    if (name.bad() || value.bad()) return false;
    image.variables.push_back(variable);
  }
  for (int32_t i = 0; i < nStates; i++) {
    CSceneState *lpState = readSceneState(walk);
    if (!lpState) return false;
    image.sceneStates.addToTail(lpState);
  }
  if (walk.bad() || walk.left() != CSAVE_DIGEST_SIZE) return false;
  walk.finishDigest(digest);
  return true;
}

}  // namespace

bool readSaveFile(uint8_t *lpBytes, size_t nSize, CSaveImage &image) {
  if (!lpBytes || nSize < CSAVE_HEADER_SIZE + CSAVE_DIGEST_SIZE || nSize > CSAVE_MAX_FILE_SIZE) return false;
  CSaveWalk walk(lpBytes, nSize, nullptr);
  uint8_t digest[CSAVE_DIGEST_SIZE];
  if (!walkSaveFile(walk, image, digest)) return false;
  return memcmp(digest, lpBytes + nSize - CSAVE_DIGEST_SIZE, CSAVE_DIGEST_SIZE) == 0;
}

bool unscrambleSaveFile(const uint8_t *lpBytes, size_t nSize, std::vector<uint8_t> &plain) {
  plain.assign(lpBytes, lpBytes + nSize);
  CSaveImage image;
  return readSaveFile(plain.data(), plain.size(), image);
}

std::vector<uint8_t> rescrambleSaveFile(const std::vector<uint8_t> &plain) {
  std::vector<uint8_t> source(plain), encoded(plain);
  if (source.empty()) return encoded;
  CSaveWalk walk(source.data(), source.size(), encoded.data());
  CSaveImage image;
  uint8_t digest[CSAVE_DIGEST_SIZE];
  if (walkSaveFile(walk, image, digest)) memcpy(encoded.data() + encoded.size() - CSAVE_DIGEST_SIZE, digest, CSAVE_DIGEST_SIZE);
  return encoded;
}
