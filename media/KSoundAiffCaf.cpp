// AIFF and CAF files. Both store big-endian samples; the readers hand the
// device 16-bit little-endian samples made of each sample's two high bytes, or
// 8-bit ones made unsigned.
#include <math.h>

#include "core/KQEL.h"
#include "media/KSound.h"
#include "media/KSoundReaders.h"

namespace {

// Converts nBytes of whole big- or little-endian signed samples of nSampleBytes
// each (1 to 4) as described above and appends them.
bool appendConverted(const unsigned char *lpIn, uint64_t nBytes, uint32_t nSampleBytes, bool bLittleEndian,
                     KSoundPcmBuffer *lpPcm) {
  // One-byte samples stay one byte and wider ones give two, so 9 bytes of 24-bit input are 3
  // samples and 6 output bytes.
  const uint32_t nOutBytes = nSampleBytes == 1 ? 1 : 2;
  // High bytes of a sample, low one first.
  const uint32_t nLow = bLittleEndian ? nSampleBytes - 2 : 1, nHigh = bLittleEndian ? nSampleBytes - 1 : 0;
  uint64_t nSamples = nBytes / nSampleBytes;
  // Asks for the whole output before converting, so a refusal here leaves nothing of this call
  // appended.
  if (!lpPcm->reserve(nSamples * nOutBytes)) return false;
  unsigned char block[8192];
  while (nSamples > 0) {
    // Counts samples, not bytes: 4096 samples of two output bytes just fill the block, and
    // one-byte samples fill half of it.
    const uint64_t nNow = nSamples < sizeof(block) / 2 ? nSamples : sizeof(block) / 2;
    unsigned char *lpOut = block;
    for (uint64_t i = 0; i < nNow; i++, lpIn += nSampleBytes) {
      // The one-byte case must stay apart: with little-endian input nLow would be 1 - 2, which
      // wraps.
      if (nOutBytes == 1) {
        *lpOut++ = lpIn[0] ^ 0x80;
      } else {
        *lpOut++ = lpIn[nLow];
        *lpOut++ = lpIn[nHigh];
      }
    }
    // lpOut ends where this round stopped writing, so a short last round appends only its own
    // bytes. A failure leaves the earlier rounds in the buffer.
    if (!lpPcm->append(block, lpOut)) return false;
    nSamples -= nNow;
  }
  return true;
}

// ---- AIFF

struct AiffComm {
  int32_t nChannels, nBits;
  uint32_t nSampleBytes;  // container size: bits rounded up to whole bytes
  double fRate;
};

// Reads channels at byte 0, bits at 6 and the rate at 8. The frame count between them is not used,
// as readSsnd takes the amount from the chunk sizes.
bool readComm(const unsigned char *lpData, uint32_t nSize, const KSoundChunk &chunk, AiffComm *lpComm) {
  const uint64_t kCommSize = 18;
  // The chunk's claimed size and the real file size are tested separately, since a header may
  // claim more than the file holds.
  if (chunk.nSize < kCommSize || chunk.nBodyAt + kCommSize > nSize) {
    KQEL::logMessage("AIFF: comm chunk is too short, sound data cannot be read, WARNING");
    return false;
  }
  const unsigned char *lpBody = lpData + chunk.nBodyAt;
  lpComm->nChannels = (int16_t)readBE16(lpBody);
  lpComm->nBits = (int16_t)readBE16(lpBody + 6);
  lpComm->fRate = KSound::readExtended80(lpBody + 8);
  // Only warns: 8-bit or 12-bit files go on, and the container size below decides about refusal.
  if (lpComm->nBits != 16 && lpComm->nBits != 24 && lpComm->nBits != 32)
    KQEL::logMessage("AIFF: warning, unsupported %ld bits/sample", (long)lpComm->nBits);
  // 12 bits take 2 bytes and 20 bits take 3. Zero or negative bits give 0, which is refused below.
  lpComm->nSampleBytes = lpComm->nBits > 0 ? (uint32_t)(lpComm->nBits + 7) / 8 : 0;
  const int32_t nOutBits = lpComm->nSampleBytes == 1 ? 8 : 16;
  if (lpComm->nSampleBytes < 1 || lpComm->nSampleBytes > 4) {
    KQEL::logMessage("AIFF: unsupported format (%ld bits/sample), sound data cannot be read, WARNING",
                     (long)lpComm->nBits);
    return false;
  }
  // The rate check must come first: readExtended80 can return infinity, and casting that or any
  // other value out of range to an integer is undefined.
  return checkSoundRate("AIFF", lpComm->fRate) &&
         checkSoundFormat("AIFF", lpComm->nChannels, (int64_t)lpComm->fRate, nOutBits);
}

// Appends the samples of an "SSND" chunk; a chunk whose samples lie outside it
// or the file is logged and skipped. False when the samples cannot be kept.
bool readSsnd(const unsigned char *lpData, uint32_t nSize, const KSoundChunk &chunk, const AiffComm &comm,
              uint64_t *lpAppended, KSoundPcmBuffer *lpPcm) {
  // The body opens with a 4-byte offset and a 4-byte block size, hence the 8 below. If the offset
  // lies past the file's end it reads as 0, and nStart then fails the bounds test.
  const uint32_t nOffset = chunk.nBodyAt + 4 <= nSize ? readBE32(lpData + chunk.nBodyAt) : 0;
  const uint64_t nStart = chunk.nBodyAt + 8 + nOffset;
  // The size is tested against 9 first so that nSize - 8 cannot wrap. A chunk of 9 bytes with
  // offset 0 still holds one byte of sound.
  if (chunk.nSize < 9 || nStart >= nSize || chunk.nSize - 8 <= nOffset) {
    KQEL::logMessage("AIFF: ssnd chunk out of bounds, comment size is 0x%lx", (unsigned long)nOffset);
    // True lets parseAiff go on to later chunks; it fails by itself if none of them adds anything.
    return true;
  }
  uint64_t nBytes = chunk.nSize - 8 - nOffset;
  // A truncated file yields the samples it still has.
  if (nBytes > nSize - nStart) nBytes = nSize - nStart;
  // Cuts a partial last sample: 100 bytes of 24-bit sound become 99.
  nBytes -= nBytes % comm.nSampleBytes;
  *lpAppended += nBytes;
  return appendConverted(lpData + nStart, nBytes, comm.nSampleBytes, false, lpPcm);
}

// Walks the chunks twice, first for COMM and then for SSND, because readSsnd needs the sample
// size. The caller has checked that the 12-byte header is there.
bool parseAiff(const unsigned char *lpData, uint32_t nSize, KSoundSampleFormat *lpFormat, KSoundPcmBuffer *lpPcm) {
  // The size field leaves out its own 4 bytes and the 4 before it. The sum is 64-bit, so a field
  // of 0xFFFFFFFF does not wrap before it is cut to the file size.
  uint64_t nLength = (uint64_t)readBE32(lpData + 4) + 8;
  if (nLength > nSize) nLength = nSize;
  // The samples' layout is in COMM, which may come after them.
  AiffComm comm = {};
  bool bComm = false;
  KSoundChunk chunk;
  // 12 skips "FORM", the size and "AIFF". The walk stops at the first COMM chunk, so later ones
  // are ignored.
  for (uint64_t nPos = 12; !bComm && nextIffChunk(lpData, nLength, true, &nPos, &chunk);) {
    if (!isChunk(chunk, "COMM")) continue;
    if (!readComm(lpData, nSize, chunk, &comm)) return false;
    bComm = true;
  }
  if (!bComm) {
    KQEL::logMessage("AIFF: no comm chunk, sound data cannot be read, WARNING");
    return false;
  }
  uint64_t nAppended = 0;
  // Starts again from the first chunk, so sound stored ahead of COMM is found too. Several SSND
  // chunks are joined in file order.
  for (uint64_t nPos = 12; nextIffChunk(lpData, nLength, true, &nPos, &chunk);)
    if (isChunk(chunk, "SSND") && !readSsnd(lpData, nSize, chunk, comm, &nAppended, lpPcm)) return false;
  // Skipped chunks and those shorter than one sample add nothing to this count.
  if (nAppended == 0) {
    KQEL::logMessage("AIFF: no sound data, sound data cannot be read, WARNING");
    return false;
  }
  lpFormat->nChannels = comm.nChannels;
  lpFormat->nRate = (int32_t)comm.fRate;
  // Describes what appendConverted wrote, not the file: 24-bit sound is reported as 16-bit.
  lpFormat->nBits = comm.nSampleBytes == 1 ? 8 : 16;
  return true;
}

// ---- CAF

struct CafDesc {
  double fRate;
  uint32_t nFormatId, nFormatFlags, nBytesPerPacket, nFramesPerPacket, nChannels, nBits;
};

const uint32_t kFormatLpcm = 0x6C70636D, kFormatIma4 = 0x696D6134;  // "lpcm", "ima4"
const uint32_t kFlagFloat = 1, kFlagLittleEndian = 2;

// Fills lpDesc from the 32-byte body, an 8-byte rate and six 4-byte fields, and checks that the
// resulting output format is playable.
bool readDesc(const unsigned char *lpBody, uint64_t nBody, CafDesc *lpDesc) {
  if (nBody < 32) {
    KQEL::logMessage("CAF: desc chunk is too short, sound data cannot be read, WARNING");
    return false;
  }
  const unsigned char *p = lpBody;
  // Each read moves p on, so these calls must keep the order of the fields in the file.
  lpDesc->fRate = KSound::readF64BE(&p);
  lpDesc->nFormatId = KSound::readU32BE(&p);
  lpDesc->nFormatFlags = KSound::readU32BE(&p);
  lpDesc->nBytesPerPacket = KSound::readU32BE(&p);
  lpDesc->nFramesPerPacket = KSound::readU32BE(&p);
  lpDesc->nChannels = KSound::readU32BE(&p);
  lpDesc->nBits = KSound::readU32BE(&p);
  // Compressed formats may leave the bit count at zero; 16 is the width the ima4 decoder produces.
  if (lpDesc->nBits == 0) lpDesc->nBits = 16;
  // Checks the output width, so 24-bit and 32-bit samples count as 16. The rate is checked before
  // its cast, as in readComm.
  return checkSoundRate("CAF", lpDesc->fRate) &&
         checkSoundFormat("CAF", lpDesc->nChannels, (int64_t)lpDesc->fRate,
                          lpDesc->nFormatId == kFormatLpcm && lpDesc->nBits == 8 ? 8 : 16);
}

// Appends the audio of a "data" chunk whose body (edit count and audio) is
// nBody bytes; false after a log line.
bool readData(const unsigned char *lpBody, uint64_t nBody, const CafDesc *lpDesc, KSoundPcmBuffer *lpPcm) {
  // Samples are converted as soon as they are met, so unlike in AIFF the description has to come
  // first.
  if (!lpDesc) {
    KQEL::logMessage("CAF: data chunk appears before desc chunk, sound data cannot be read, WARNING");
    return false;
  }
  if (nBody < 4) {
    KQEL::logMessage("CAF: data chunk is shorter than its edit count, sound data cannot be read, WARNING");
    return false;
  }
  // The edit count is skipped and not used.
  const unsigned char *lpAudio = lpBody + 4;
  const uint64_t nAudio = nBody - 4;
  switch (lpDesc->nFormatId) {
    case kFormatLpcm:
      if (lpDesc->nFormatFlags & kFlagFloat) {
        KQEL::logMessage("CAF: unsupported floating point samples, sound data cannot be read, WARNING");
        return false;
      }
      // Only whole-byte widths pass, so the divisions by 8 below give 1 to 4, the range
      // appendConverted takes.
      if (lpDesc->nBits != 8 && lpDesc->nBits != 16 && lpDesc->nBits != 24 && lpDesc->nBits != 32) {
        KQEL::logMessage("CAF: unsupported number of bits per channel (%ld), sound data cannot be read, WARNING",
                         (long)lpDesc->nBits);
        return false;
      }
      // Drops a partial last sample: 101 bytes of 16-bit sound become 100.
      return appendConverted(lpAudio, nAudio - nAudio % (lpDesc->nBits / 8), lpDesc->nBits / 8,
                             (lpDesc->nFormatFlags & kFlagLittleEndian) != 0, lpPcm);
    case kFormatIma4:
      return decodeCafIma4(lpAudio, nAudio, lpDesc->nChannels, lpDesc->nFramesPerPacket, lpPcm);
    default:
      KQEL::logMessage("CAF: unknown sound format 0x%08lx, sound data cannot be read, WARNING",
                       (unsigned long)lpDesc->nFormatId);
      return false;
  }
}

bool parseCaf(const unsigned char *lpData, uint32_t nSize, KSoundSampleFormat *lpFormat, KSoundPcmBuffer *lpPcm) {
  // The size test comes first and covers the reads after it. The 8-byte header is the type,
  // version 1 and two bytes of flags, which are not looked at.
  if (nSize < 8 || memcmp(lpData, "caff", 4) != 0 || readBE16(lpData + 4) != 1) {
    KQEL::logMessage("CAF: not a CAF file, sound data cannot be read, WARNING");
    return false;
  }
  CafDesc desc = {};
  bool bDesc = false;
  // Lets the test for silence below see only what this call added.
  const uint32_t nUsedBefore = lpPcm->_nUsed;
  // Chunks: 4-byte type, signed 64-bit size, body; no padding.
  for (uint64_t nPos = 8; nSize - nPos >= 12;) {
    const unsigned char *lpChunk = lpData + nPos;
    const int64_t nClaimed = (int64_t)readBE64(lpChunk + 4);
    const uint64_t nBodyAt = nPos + 12, nThere = nSize - nBodyAt;
    const bool bData = memcmp(lpChunk, "data", 4) == 0;
    // Only the data chunk may leave its size open (-1): it then runs to the end.
    if (nClaimed < 0 && !(bData && nClaimed == -1)) {
      KQEL::logMessage("CAF: chunk size out of bounds, sound data cannot be read, WARNING");
      return false;
    }
    // A claim past the end is cut: 1000 bytes claimed with 600 there gives 600.
    const uint64_t nBody = nClaimed < 0 || (uint64_t)nClaimed > nThere ? nThere : (uint64_t)nClaimed;
    if (memcmp(lpChunk, "desc", 4) == 0) {
      if (!readDesc(lpData + nBodyAt, nBody, &desc)) return false;
      bDesc = true;
    } else if (bData && !readData(lpData + nBodyAt, nBody, bDesc ? &desc : nullptr, lpPcm)) {
      return false;
    }
    if (nBody == nThere) break;
    nPos = nBodyAt + nBody;
  }
  // Reached only when there was no data chunk either, since readData refuses one that has no
  // description before it.
  if (!bDesc) {
    KQEL::logMessage("CAF: no desc chunk, sound data cannot be read, WARNING");
    return false;
  }
  // Must agree with the width readDesc checked and readData produced.
  const int32_t nBits = desc.nFormatId == kFormatLpcm && desc.nBits == 8 ? 8 : 16;
  if (lpPcm->_nUsed == nUsedBefore) {
    // A voice needs at least one block: four bytes of silence.
    const unsigned char silence[4] = {0, 0, 0, 0}, silence8[4] = {0x80, 0x80, 0x80, 0x80};
    // Unsigned 8-bit samples rest at 0x80, not at 0, so silence depends on the width.
    if (!lpPcm->append(nBits == 8 ? silence8 : silence, (nBits == 8 ? silence8 : silence) + 4)) return false;
  }
  lpFormat->nChannels = (int32_t)desc.nChannels;
  lpFormat->nRate = (int32_t)desc.fRate;
  lpFormat->nBits = nBits;
  return true;
}

}  // namespace

// Chooses by content, not by file name. Whatever is not FORM/AIFF goes to parseCaf, which logs and
// refuses it unless it starts as a CAF file.
bool KSound::parseAiffCaf(const unsigned char *lpData, uint32_t nSize, KSoundSampleFormat *lpFormat,
                          KSoundPcmBuffer *lpPcm) {
  if (nSize > 11 && memcmp(lpData, "FORM", 4) == 0 && memcmp(lpData + 8, "AIFF", 4) == 0)
    return parseAiff(lpData, nSize, lpFormat, lpPcm);
  return parseCaf(lpData, nSize, lpFormat, lpPcm);
}

// Moves the cursor past the value without a bounds check; the caller makes sure that 4 bytes are
// there.
uint32_t KSound::readU32BE(const unsigned char **lpCursor) {
  const uint32_t nValue = readBE32(*lpCursor);
  *lpCursor += 4;
  return nValue;
}

double KSound::readF64BE(const unsigned char **lpCursor) {
  const uint64_t nBits = readBE64(*lpCursor);
  *lpCursor += 8;
  double fValue;
  // Copies the bit pattern; a cast would convert the integer's value instead.
  memcpy(&fValue, &nBits, sizeof(fValue));
  return fValue;
}

// Sign and 15-bit exponent, then a 64-bit mantissa with its leading 1 stored. For 44100 the
// exponent is 0x400E and nHigh is 0xAC440000: 16398 - 16383 - 31 is -16, and nHigh shifted down by
// 16 bits is 0xAC44, or 44100.
double KSound::readExtended80(const unsigned char *lpBytes) {
  const int32_t nExponent = (int32_t)(readBE16(lpBytes) & 0x7FFF);
  const uint32_t nHigh = readBE32(lpBytes + 2), nLow = readBE32(lpBytes + 6);
  if (nExponent == 0 && nHigh == 0 && nLow == 0) return 0.0;
  // Infinities and NaNs of either sign all become positive infinity, which checkSoundRate refuses.
  if (nExponent == 0x7FFF) return HUGE_VAL;
  const double fValue = ldexp((double)nHigh, nExponent - 16383 - 31) + ldexp((double)nLow, nExponent - 16383 - 63);
  return (lpBytes[0] & 0x80) ? -fValue : fValue;
}
