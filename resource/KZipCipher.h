/*
 * Deciphers traditional zip encryption in place. The constructor runs the password through the
 * keys; after that decipher() must get the entry's bytes once each and in order, cipher header
 * first, though in pieces of any size, because the keys carry over from call to call.
 */
#ifndef KZIPCIPHER_H
#define KZIPCIPHER_H

#include <stdint.h>
#include <zlib.h>

// The traditional zip cipher: three keys stirred by every plain byte.
class KZipCipher {
public:
  explicit KZipCipher(const char *lpszPassword) : _lpTable(get_crc_table()) {
    _nKeys[0] = 0x12345678u;
    _nKeys[1] = 0x23456789u;
    _nKeys[2] = 0x34567890u;
    for (const char *p = lpszPassword; *p; p++) update((uint8_t)*p);
  }

  void decipher(unsigned char *lpBytes, uint32_t nLength) {
    for (uint32_t i = 0; i < nLength; i++) {
      uint32_t nTemp = (_nKeys[2] | 2) & 0xffff;
      // nTemp is at most 65535, so the product still fits 32 bits.
      lpBytes[i] ^= (uint8_t)((nTemp * (nTemp ^ 1)) >> 8);
      update(lpBytes[i]);
    }
  }

private:
  uint32_t crcStep(uint32_t nCrc, uint8_t c) const { return (uint32_t)_lpTable[(nCrc ^ c) & 0xff] ^ (nCrc >> 8); }
  void update(uint8_t c) {
    _nKeys[0] = crcStep(_nKeys[0], c);
    _nKeys[1] = (_nKeys[1] + (_nKeys[0] & 0xff)) * 134775813u + 1;
    _nKeys[2] = crcStep(_nKeys[2], (uint8_t)(_nKeys[1] >> 24));
  }

  const z_crc_t *_lpTable;
  uint32_t _nKeys[3];
};

#endif
