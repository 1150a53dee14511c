/*
 * Builds and splits integers byte by byte with shifts, so p needs no alignment. The caller must
 * provide as many bytes as the function's width, and the 16-bit writer drops the value's upper
 * half.
 */
#ifndef KBYTEORDER_H
#define KBYTEORDER_H

#include <stdint.h>

// 16-, 32- and 64-bit values stored in a fixed byte order in files and
// digests, whatever the machine's own order.
inline uint32_t readLE16(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }

inline void writeLE16(uint8_t *p, uint32_t nValue) {
  p[0] = (uint8_t)nValue;
  p[1] = (uint8_t)(nValue >> 8);
}

inline uint32_t readLE32(const uint8_t *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

inline void writeLE32(uint8_t *p, uint32_t nValue) {
  p[0] = (uint8_t)nValue;
  p[1] = (uint8_t)(nValue >> 8);
  p[2] = (uint8_t)(nValue >> 16);
  p[3] = (uint8_t)(nValue >> 24);
}

inline uint32_t readBE16(const uint8_t *p) { return (uint32_t)p[0] << 8 | p[1]; }

inline uint32_t readBE32(const uint8_t *p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
inline uint64_t readBE64(const uint8_t *p) { return (uint64_t)readBE32(p) << 32 | readBE32(p + 4); }

#endif
