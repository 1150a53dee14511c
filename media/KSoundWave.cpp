// RIFF WAVE files of integer PCM; the samples are passed on as they are stored
// (8-bit unsigned, wider signed little-endian), as the device takes them.
#include "core/KQEL.h"
#include "media/KSound.h"
#include "media/KSoundReaders.h"

namespace {

// Turns a RIFF WAVE file held in memory into a sound format and raw sample bytes. parseWave checks
// the container header, then walks the chunks until it has both a format and a data chunk, in
// whichever order they come. readFmt decodes the first kind, and the bytes of the second go
// straight into the caller's buffer. The format is handed to the caller only after
// checkSoundFormat has accepted it, so a failed parse may already have appended samples.
const uint32_t kTagPcm = 1, kTagExtensible = 0xFFFE;
const uint64_t kFmtSize = 16, kExtensibleFmtSize = 40;
// The sub-format of extensible integer PCM (a GUID as it is stored).
const unsigned char kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                         0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

struct WaveFmt {
  uint32_t nChannels, nRate, nBits;
};

// Reads a "fmt " chunk that describes integer PCM; false after a log line.
bool readFmt(const unsigned char *lpData, uint32_t nSize, const KSoundChunk &chunk, WaveFmt *lpFmt) {
  // The declared size is not enough: a chunk cut off by the end of the file can still claim 16
  // bytes, so the fixed fields must also lie inside nSize before they are read.
  if (chunk.nSize < kFmtSize || chunk.nBodyAt + kFmtSize > nSize) {
    KQEL::logMessage("WAV: fmt chunk is too short, sound data cannot be read, WARNING");
    return false;
  }
  const unsigned char *lpBody = lpData + chunk.nBodyAt;
  const uint32_t nTag = readLE16(lpBody);
  // The extensible tag defers to a GUID at offset 24 of the body. 24 + 16 = 40, so the two size
  // tests, made first, cover the compare.
  const bool bExtensiblePcm = nTag == kTagExtensible && chunk.nSize >= kExtensibleFmtSize &&
                              chunk.nBodyAt + kExtensibleFmtSize <= nSize &&
                              memcmp(lpBody + 24, kPcmSubFormat, sizeof(kPcmSubFormat)) == 0;
  if (nTag != kTagPcm && !bExtensiblePcm) {
    KQEL::logMessage("WAV: unsupported format tag 0x%04x, sound data cannot be read, WARNING", (unsigned)nTag);
    return false;
  }
  lpFmt->nChannels = readLE16(lpBody + 2);
  lpFmt->nRate = readLE32(lpBody + 4);
  lpFmt->nBits = readLE16(lpBody + 14);
  return true;
}

}  // namespace

bool KSound::parseWave(const unsigned char *lpData, uint32_t nSize, KSoundPcmFormat *lpFormat,
                       KSoundPcmBuffer *lpPcm) {
  if (nSize < 12 || memcmp(lpData, "RIFF", 4) != 0 || memcmp(lpData + 8, "WAVE", 4) != 0) {
    KQEL::logMessage("WAV: not a RIFF WAVE file, sound data cannot be read, WARNING");
    return false;
  }
  // The stored size leaves out the 8 bytes of its own tag and size field. The 64-bit sum keeps
  // 0xFFFFFFFF + 8 from wrapping to 7, and the clamp then holds the walk inside the file.
  uint64_t nLimit = (uint64_t)readLE32(lpData + 4) + 8;
  if (nLimit > nSize) nLimit = nSize;

  WaveFmt fmt = {0, 0, 0};
  bool bFmt = false, bData = false;
  KSoundChunk chunk;
  for (uint64_t nPos = 12; !(bFmt && bData) && nextIffChunk(lpData, nLimit, false, &nPos, &chunk);) {
    if (isChunk(chunk, "fmt ")) {
      if (!readFmt(lpData, nSize, chunk, &fmt)) return false;
      bFmt = true;
    } else if (isChunk(chunk, "data")) {
      // A data chunk that claims 1000 bytes when 600 are left yields those 600, so a file cut
      // short still plays what it has.
      const uint64_t nThere = nSize - chunk.nBodyAt;
      const unsigned char *lpBody = lpData + chunk.nBodyAt;
      if (!lpPcm->append(lpBody, lpBody + (chunk.nSize < nThere ? chunk.nSize : nThere))) return false;
      bData = true;
    }
  }
  if (!bFmt) {
    KQEL::logMessage("WAV: no fmt chunk, sound data cannot be read, WARNING");
    return false;
  }
  if (!checkSoundFormat("WAV", fmt.nChannels, fmt.nRate, fmt.nBits)) return false;
  setPcmFormat(lpFormat, (int32_t)fmt.nChannels, (int32_t)fmt.nRate, (int32_t)fmt.nBits);
  return true;
}
