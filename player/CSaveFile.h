#ifndef CSAVEFILE_H
#define CSAVEFILE_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "core/KGrowBuffer.h"
#include "core/KList.h"
#include "core/KMD5.h"
#include "player/CPlayer.h"

class CSceneState;
class CSpriteState;
class CSavedDataBlock;

// The save file: little-endian fixed records in blocks. The first 8 bytes
// (magic, version) are plain; every block after them is scrambled on its own
// by a key stream; an MD5 digest of the plain bytes of every block after the
// header closes the file. Nothing here touches a live game object: the writer
// builds the file in memory, the reader fills a CSaveImage.

#define CSAVE_MAGIC 0x6A656E66u    // "fnej"
#define CSAVE_VERSION 0x20140608u
#define CSAVE_HEADER_SIZE 1488
#define CSAVE_SCENE_RECORD_SIZE 796
#define CSAVE_BLOCK_HEADER_SIZE 108
#define CSAVE_SPRITE_RECORD_SIZE 2536
#define CSAVE_ACTION_SIZE 424
#define CSAVE_DIGEST_SIZE 16
// A save of a real game is a few hundred kilobytes; a file beyond this is
// refused before anything is allocated for it.
#define CSAVE_MAX_FILE_SIZE (64u * 1024u * 1024u)

// The key stream: it starts at the seed at each block's first byte, and after
// the byte of index i the key becomes key * multiplier + i (mod 256).
struct CSaveScramble {
  uint8_t nSeed;
  uint8_t nMultiplier;
};
extern const CSaveScramble kSaveScramble;
// XORs the key stream into the bytes (its own inverse).
void scrambleSaveBlock(uint8_t *lpBytes, size_t nSize);

// Builds a save file in memory, block by block.
class CSaveWriter {
public:
  CSaveWriter();
  ~CSaveWriter() { _buffer.release(); }
  CSaveWriter(const CSaveWriter &) = delete;
  CSaveWriter &operator=(const CSaveWriter &) = delete;

  // A block begins; endBlock scrambles it (bytes written since) and, unless it
  // is the header's, feeds its plain bytes to the digest first.
  void beginBlock() { _nBlockStart = _buffer.nSize; }
  void endBlock(bool bDigest = true);

  void putByte(uint8_t n) { putBytes(&n, 1); }
  void putInt(int32_t n) { putUInt((uint32_t)n); }
  void putUInt(uint32_t n);
  void putFloat(float f);
  void putDouble(double f);
  void putZeros(size_t nCount);
  void putBytes(const void *lpBytes, size_t nCount);
  // A fixed text field: the text up to its terminator (at most nField - 1
  // bytes), then zeros, so the field's last byte is always zero.
  void putText(const char *lpszText, size_t nField);
  // A snapshot header: name, 4 zero bytes, data size (0 without data).
  void putBlockHeader(const CSavedDataBlock &block);

  // Appends the digest; the bytes are the file's from then on.
  void finish();
  const uint8_t *data() const { return (const uint8_t *)_buffer.lpData; }
  size_t size() const { return _buffer.nSize; }
  // Memory ran out at some point, or the file grew past what the reader
  // takes: the file is incomplete.
  bool failed() const { return _bFailed; }
  // The file grew past CSAVE_MAX_FILE_SIZE, which the reader refuses.
  bool tooLarge() const { return _bTooLarge; }

private:
  KGrowBuffer _buffer;
  size_t _nBlockStart;
  MD5Context _digest;
  bool _bFailed;
  bool _bTooLarge;
};

// The fields of a sprite-state record from its play mode to its reserved
// bytes, in the order the reader takes them.
void writeSpriteStateFields(CSaveWriter &writer, const CSpriteState *lpState);

// One global variable as read from a file.
struct CSavedVariable {
  char szName[CPLAYER_NAMESIZE];
  char szValue[1024];
};

// Everything a save file holds, read and checked, not yet applied.
class CSaveImage {
public:
  CSaveImage();
  ~CSaveImage();
  CSaveImage(const CSaveImage &) = delete;
  CSaveImage &operator=(const CSaveImage &) = delete;

  char szLayerScene[CPLAYER_LAYERS][CPLAYER_NAMESIZE];
  char szMusic[CPLAYER_PATHSIZE];
  char szAmbient[CPLAYER_PATHSIZE];
  int32_t nMusicPercent;
  uint8_t nModeBytes[3];  // the input lock and the two mode bytes
  int32_t nSavedValues[6];
  std::vector<uint8_t> global;  // the "_Global" snapshot, empty when none
  std::vector<std::string> storedEvents;
  std::vector<CSavedVariable> variables;
  KList<CSceneState> sceneStates;  // owned until taken
  std::string file;                // the path it was read from
};

// Reads a save file's bytes into the image. False when anything is wrong:
// another magic or version, a negative count, scene-handler data, a count or
// size past the data, bytes left over, or a digest that does not match. The
// bytes are unscrambled in place.
bool readSaveFile(uint8_t *lpBytes, size_t nSize, CSaveImage &image);

// For tests and tools: the same bytes with every block unscrambled (digest
// kept), and back. rescrambleSaveFile walks the plain bytes as the reader
// would, so a changed count moves the later blocks with it, and writes a
// fresh digest; it stops scrambling where the walk fails.
bool unscrambleSaveFile(const uint8_t *lpBytes, size_t nSize, std::vector<uint8_t> &plain);
std::vector<uint8_t> rescrambleSaveFile(const std::vector<uint8_t> &plain);

#endif
