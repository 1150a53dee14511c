/*
 * Computes an MD5 digest from data fed in pieces of any length. Updates gather bytes in the
 * context's 64-byte buffer and run the transform on each full block, which folds it into the four
 * state words. Finishing pads the message through the same update path and writes the state out in
 * little-endian order. The state words and bit count must hold their starting values before the
 * first update.
 */
#include "core/KMD5.h"

#include <string.h>

#include "core/KByteOrder.h"

namespace {

// The count must be 1 to 31, since a shift by 32 is undefined; kShift stays within 4 to 23.
inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Per step: the shift and the message word; the additive constants follow.
const uint8_t kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

const uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

}  // namespace

void MD5Transform(uint32_t buf[4], const uint8_t block[64]) {
  uint32_t x[16];
  for (int i = 0; i < 16; i++) x[i] = readLE32(block + 4 * i);

  uint32_t a = buf[0], b = buf[1], c = buf[2], d = buf[3];
  for (int i = 0; i < 64; i++) {
    uint32_t f;
    int g;
    switch (i >> 4) {
      case 0: f = d ^ (b & (c ^ d)); g = i; break;
      // From here on the message words are taken out of order: step 17 gives 5 * 17 + 1 = 86, and
      // 86 & 15 picks word 6.
      case 1: f = c ^ (d & (b ^ c)); g = (5 * i + 1) & 15; break;
      case 2: f = b ^ c ^ d; g = (3 * i + 5) & 15; break;
      default: f = c ^ (b | ~d); g = (7 * i) & 15; break;
    }
    uint32_t t = d;
    d = c;
    c = b;
    b = b + rotl(a + f + kSine[i] + x[g], kShift[i]);
    a = t;
  }
  buf[0] += a;
  buf[1] += b;
  buf[2] += c;
  buf[3] += d;
}

void MD5Update(MD5Context *lpContext, const void *lpData, size_t nLength) {
  const uint8_t *lpBytes = (const uint8_t *)lpData;
  // Bytes already waiting in the buffer, read before the count below moves on.
  uint32_t nUsed = (lpContext->bits[0] >> 3) & 63;

  // The bit count is 64 bits wide in two words; lengths wrap as the standard says.
  uint64_t nBits = ((uint64_t)lpContext->bits[1] << 32 | lpContext->bits[0]) + ((uint64_t)nLength << 3);
  lpContext->bits[0] = (uint32_t)nBits;
  lpContext->bits[1] = (uint32_t)(nBits >> 32);

  if (nUsed) {
    size_t nRoom = 64 - nUsed;
    if (nLength < nRoom) {
      memcpy(lpContext->in + nUsed, lpBytes, nLength);
      return;
    }
    memcpy(lpContext->in + nUsed, lpBytes, nRoom);
    MD5Transform(lpContext->buf, lpContext->in);
    lpBytes += nRoom;
    nLength -= nRoom;
  }
  for (; nLength >= 64; lpBytes += 64, nLength -= 64) MD5Transform(lpContext->buf, lpBytes);
  // Fewer than 64 bytes remain; they wait at the buffer's start for the next call.
  memcpy(lpContext->in, lpBytes, nLength);
}

void MD5Final(MD5Context *lpContext, uint8_t digest[16]) {
  uint8_t length[8];
  // The length is saved first because the padding update also adds to the bit count.
  writeLE32(length, lpContext->bits[0]);
  writeLE32(length + 4, lpContext->bits[1]);

  // A 0x80 byte, zeros up to 56 bytes into a block, then the bit length.
  static const uint8_t kPadding[64] = {0x80};
  uint32_t nUsed = (lpContext->bits[0] >> 3) & 63;
  // With 3 bytes used this adds 53, reaching 56; with 60 used it adds 60, reaching 56 in the next
  // block. The 8 length bytes then complete a block, so the last transform runs.
  MD5Update(lpContext, kPadding, nUsed < 56 ? 56 - nUsed : 120 - nUsed);
  MD5Update(lpContext, length, 8);

  for (int i = 0; i < 4; i++) writeLE32(digest + 4 * i, lpContext->buf[i]);
  memset(lpContext->buf, 0, sizeof(lpContext->buf));
  memset(lpContext->bits, 0, sizeof(lpContext->bits));
}
