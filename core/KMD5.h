#ifndef KMD5_H
#define KMD5_H

#include <stddef.h>
#include <stdint.h>

// MD5 digest (RFC 1321); the game checks its save files with it.
struct MD5Context {
  uint8_t in[64];    // the block being filled
  uint32_t buf[4];   // chaining words
  uint32_t bits[2];  // message length in bits: low, high
};

// The standard starting state, length 0.
inline void MD5Init(MD5Context *lpContext) {
  lpContext->buf[0] = 0x67452301;
  lpContext->buf[1] = 0xefcdab89;
  lpContext->buf[2] = 0x98badcfe;
  lpContext->buf[3] = 0x10325476;
  lpContext->bits[0] = 0;
  lpContext->bits[1] = 0;
}

// Adds bytes to the message.
void MD5Update(MD5Context *lpContext, const void *lpData, size_t nLength);
// Pads the message and gives its 16-byte digest, then clears the chaining words
// and the length (the block keeps its bytes).
void MD5Final(MD5Context *lpContext, uint8_t digest[16]);
// Runs one 64-byte block through the chaining words.
void MD5Transform(uint32_t buf[4], const uint8_t block[64]);

#endif
