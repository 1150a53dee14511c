#include "render/KShaderContainer.h"

#include <string.h>

#include "core/KMD5.h"
#include "core/KSizeCheck.h"
#include "render/KShaderBytecode.h"

namespace {

const size_t kHeaderSize = 32;       // tag, checksum, version, total size, chunk count
const size_t kChecksumEnd = 20;      // the checksum covers everything after it
const size_t kLevel9HeaderSize = 16;  // size, version, program size, program offset

uint32_t word(const unsigned char *lpBytes, size_t nAt) {
  uint32_t n;
  memcpy(&n, lpBytes + nAt, 4);
  return n;
}

void putWord(unsigned char *lpAt, uint32_t n) { memcpy(lpAt, &n, 4); }

bool fail(const char **lpszProblem, const char *lpszWhat) {
  if (lpszProblem) *lpszProblem = lpszWhat;
  return false;
}

bool checkLevel9Part(const unsigned char *lpChunk, size_t nSize, const char **lpszProblem) {
  if (nSize < kLevel9HeaderSize) return fail(lpszProblem, "a level-9 part without its header");
  uint32_t nVersion = word(lpChunk, 4);
  uint32_t nProgramAt = word(lpChunk, 12);
  if (nProgramAt < kLevel9HeaderSize || nProgramAt >= nSize || (nSize - nProgramAt) % 4 != 0)
    return fail(lpszProblem, "a level-9 program outside its part");
  if ((nVersion >> 16) != 0xffff) return true;  // a vertex program: the device reads its frame itself
  return kCheckPixelShaderBytecode(lpChunk + nProgramAt, nSize - nProgramAt, lpszProblem, 0x0200, 0x0203);
}

}  // namespace

bool kCheckShaderContainer(const void *lpData, size_t nSize, const char **lpszProblem) {
  const unsigned char *lpBytes = (const unsigned char *)lpData;
  if (!lpBytes || nSize < kHeaderSize) return fail(lpszProblem, "shorter than a container header");
  if (nSize >= K_MAX_SHADER_BYTES) return fail(lpszProblem, "too large");
  if (memcmp(lpBytes, "DXBC", 4) != 0 || word(lpBytes, 20) != 1) return fail(lpszProblem, "not a container");
  if (word(lpBytes, 24) != nSize) return fail(lpszProblem, "its size is not the size given");
  uint32_t nChunks = word(lpBytes, 28);
  if (!kCountFits(nChunks, 4, nSize - kHeaderSize)) return fail(lpszProblem, "the chunk table runs past the end");
  size_t nFirstChunk = kHeaderSize + 4 * (size_t)nChunks;
  bool bProgram = false;
  for (size_t i = 0; i < nChunks; i++) {
    uint32_t nAt = word(lpBytes, kHeaderSize + 4 * i);
    if (nAt < nFirstChunk || !kSpanFits(nAt, 8, nSize)) return fail(lpszProblem, "a chunk outside the container");
    uint32_t nChunkSize = word(lpBytes, (size_t)nAt + 4);
    if (!kSpanFits((size_t)nAt + 8, nChunkSize, nSize)) return fail(lpszProblem, "a chunk runs past the end");
    const unsigned char *lpTag = lpBytes + nAt;
    if (!memcmp(lpTag, "SHDR", 4) || !memcmp(lpTag, "SHEX", 4)) bProgram = true;
    if (!memcmp(lpTag, "Aon9", 4) && !checkLevel9Part(lpTag + 8, (size_t)nChunkSize, lpszProblem)) return false;
  }
  if (!bProgram) return fail(lpszProblem, "no shader model 4 program");
  return true;
}

// MD5 over the bytes after the checksum (its block function and starting
// state), except the last block: the bit count in its first word and
// (bits / 4) | 1 in its last, with the remaining bytes and the 0x80 marker
// between them (in a block of their own, MD5-padded, when they do not fit).
void kShaderContainerChecksum(const void *lpData, size_t nSize, uint8_t digest[16]) {
  const unsigned char *lpBytes = (const unsigned char *)lpData + kChecksumEnd;
  size_t nLength = nSize > kChecksumEnd ? nSize - kChecksumEnd : 0;
  uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  size_t nWhole = nLength - nLength % 64;
  for (size_t i = 0; i < nWhole; i += 64) MD5Transform(state, lpBytes + i);
  size_t nRest = nLength - nWhole;
  uint32_t nBits = (uint32_t)(nLength * 8);
  unsigned char block[64] = {};
  if (nRest >= 56) {
    memcpy(block, lpBytes + nWhole, nRest);
    block[nRest] = 0x80;
    MD5Transform(state, block);
    memset(block, 0, sizeof(block));
  } else {
    memcpy(block + 4, lpBytes + nWhole, nRest);
    block[4 + nRest] = 0x80;
  }
  putWord(block, nBits);
  putWord(block + 60, (nBits >> 2) | 1);
  MD5Transform(state, block);
  for (int i = 0; i < 4; i++) putWord(digest + 4 * i, state[i]);
}
