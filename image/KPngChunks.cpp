/*
 * Walks PNG chunks in memory without inflating anything. One walk adds up the IDAT payload
 * present, the other copies a file that starts with CgBI into a new vector, merging its first run
 * of IDAT chunks on the way. The rewrite tests that a chunk fits before it uses the chunk's length
 * or CRC to move on. No state is kept between calls.
 */
#include "image/KPngChunks.h"

#include <string.h>
#include <zlib.h>

#include "core/KQEL.h"

namespace {

const unsigned char kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
const size_t kChunkOverhead = 12;  // length, type, CRC

uint32_t readBe32(const unsigned char *p) {
  return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | (uint32_t)p[3];
}

void appendBe32(std::vector<unsigned char> *lpOut, uint32_t v) {
  unsigned char bytes[4] = {(unsigned char)(v >> 24), (unsigned char)(v >> 16), (unsigned char)(v >> 8),
                            (unsigned char)v};
  lpOut->insert(lpOut->end(), bytes, bytes + 4);
}

bool isType(const unsigned char *lpChunk, const char *lpszType) { return memcmp(lpChunk + 4, lpszType, 4) == 0; }

// True when the whole chunk at lpChunk lies within the data.
bool chunkFits(const unsigned char *lpChunk, const unsigned char *lpEnd) {
  // The first test makes the length field readable; the second subtracts instead of adding to the
  // pointer, so a huge length cannot overflow.
  return lpEnd - lpChunk >= (ptrdiff_t)kChunkOverhead &&
         (uint64_t)(lpEnd - lpChunk) - kChunkOverhead >= readBe32(lpChunk);
}

// Call only after chunkFits, as it reads to the chunk's end. The CRC covers type and data but not
// the length field.
bool crcMatches(const unsigned char *lpChunk) {
  uint32_t nLength = readBe32(lpChunk);
  uLong nCrc = crc32(0, lpChunk + 4, 4 + nLength);
  return nCrc == readBe32(lpChunk + 8 + nLength);
}

}  // namespace

// Checks neither the signature's bytes nor any CRC.
uint64_t countPngIdatBytes(const unsigned char *lpData, size_t nSize) {
  uint64_t nBytes = 0;
  if (nSize < sizeof(kSignature)) return 0;
  const unsigned char *p = lpData + sizeof(kSignature), *lpEnd = lpData + nSize;
  while (lpEnd - p >= 8) {
    uint64_t nLength = readBe32(p), nThere = (uint64_t)(lpEnd - p) - 8;
    // An IDAT that claims 1000 bytes with 300 left counts as 300.
    if (isType(p, "IDAT")) nBytes += nLength < nThere ? nLength : nThere;
    if (nThere < nLength + 4) break;
    p += 8 + nLength + 4;
  }
  return nBytes;
}

KPngCgbiResult rewriteCgbiPng(const unsigned char *lpData, size_t nSize, std::vector<unsigned char> *lpOut,
                              bool *lpIsCgbi) {
  *lpIsCgbi = false;
  const unsigned char *lpEnd = lpData + nSize, *p = lpData + sizeof(kSignature);
  // The size test comes first, so the signature and the first chunk's type can be read.
  if (nSize < sizeof(kSignature) + kChunkOverhead || memcmp(lpData, kSignature, sizeof(kSignature)) != 0 ||
      !isType(p, "CgBI"))
    return K_PNG_STANDARD;
  if (!chunkFits(p, lpEnd)) {
    KQEL::logMessage("PNG: file is too short");
    return K_PNG_DAMAGED;
  }
  // Earlier contents of the vector are replaced. A later K_PNG_DAMAGED can leave it partly
  // written.
  lpOut->assign(kSignature, kSignature + sizeof(kSignature));
  if (readBe32(p) != 4) {
    KQEL::logMessage("PNG: library warning: Incorrect CgBI chunk length");
    // Drops the chunk without checking its CRC and copies the rest byte for byte.
    p += kChunkOverhead + readBe32(p);
    lpOut->insert(lpOut->end(), p, lpEnd);
    return K_PNG_REWRITTEN;
  }
  if (!crcMatches(p)) {
    KQEL::logMessage("PNG: library error: CgBI: CRC error");
    return K_PNG_DAMAGED;
  }
  *lpIsCgbi = true;
  p += kChunkOverhead + 4;

  bool bIdatDone = false;
  while (p < lpEnd) {
    if (!chunkFits(p, lpEnd)) {  // the library reports what follows
      lpOut->insert(lpOut->end(), p, lpEnd);
      break;
    }
    const uint32_t nLength = readBe32(p);
    // Only the first run of IDAT chunks is merged; any later ones are copied unchanged, like other
    // chunks.
    if (!isType(p, "IDAT") || bIdatDone) {
      lpOut->insert(lpOut->end(), p, p + kChunkOverhead + nLength);
      p += kChunkOverhead + nLength;
      continue;
    }
    // The run of IDAT chunks becomes one chunk: zlib header, raw deflate data,
    // and a trailer in place of the Adler-32 that only a full inflate could give.
    std::vector<unsigned char> idat = {'I', 'D', 'A', 'T', 0x78, 0xda};
    while (p < lpEnd && chunkFits(p, lpEnd) && isType(p, "IDAT")) {
      // Merging discards the old CRCs and computes a new one, which would hide damaged data if
      // each chunk were not checked here.
      if (!crcMatches(p)) {
        KQEL::logMessage("PNG: library error: IDAT: CRC error");
        return K_PNG_DAMAGED;
      }
      idat.insert(idat.end(), p + 8, p + 8 + readBe32(p));
      p += kChunkOverhead + readBe32(p);
    }
    idat.insert(idat.end(), 4, 0);
    // A PNG chunk length may not exceed 2^31 - 1. The limit also keeps the casts below from
    // truncating.
    if (idat.size() - 4 > 0x7fffffffu) {
      KQEL::logMessage("PNG: image data too large");
      return K_PNG_DAMAGED;
    }
    // The length leaves out the 4 type bytes, while the CRC below includes them. Payloads of 100
    // and 50 bytes give 2 + 150 + 4 = 156 here and a CRC over 160.
    appendBe32(lpOut, (uint32_t)(idat.size() - 4));
    lpOut->insert(lpOut->end(), idat.begin(), idat.end());
    appendBe32(lpOut, (uint32_t)crc32(0, idat.data(), (uInt)idat.size()));
    bIdatDone = true;
  }
  return K_PNG_REWRITTEN;
}
