#ifndef KZIPENTRYREADER_H
#define KZIPENTRYREADER_H

#include <stdint.h>

// How reading one zip entry ended.
enum KZipReadResult {
  K_ZIP_READ_OK = 0,
  K_ZIP_READ_UNKNOWN_METHOD,   // neither stored nor deflated
  K_ZIP_READ_NO_PASSWORD,      // enciphered, and no password was given
  K_ZIP_READ_WRONG_PASSWORD,   // the password's check byte does not match
  K_ZIP_READ_NOT_OPENED,       // the zip library cannot reach the entry's data
  K_ZIP_READ_DAMAGED,          // the data is short, does not inflate to its size, or fails its CRC
};

// What the directory says about the entry being read.
struct KZipEntryFacts {
  uint16_t nFlags;           // general purpose flags: bit 0 enciphered, bit 3 sizes after the data
  uint16_t nMethod;          // 0 stored, 8 deflated
  uint32_t nCrc;
  uint32_t nDosDateTime;
  uint64_t nCompressedSize;  // stored bytes, the cipher's 12-byte header included
  uint32_t nSize;            // uncompressed bytes
};

// The bytes the traditional cipher puts before an entry's data, and the
// last one's value, which checks the password: the CRC's top byte, or the
// time's when the sizes follow the data.
const int K_ZIP_CIPHER_HEADER = 12;
inline uint8_t zipPasswordCheck(const KZipEntryFacts &facts) {
  return (facts.nFlags & 8) ? (uint8_t)(facts.nDosDateTime >> 8) : (uint8_t)(facts.nCrc >> 24);
}

// Reads the zip library's current entry whole into lpOut (nSize bytes): its
// raw bytes come from the library, are deciphered when the entry is
// enciphered (the traditional zip cipher), and are inflated straight into
// lpOut, whose CRC is computed as the bytes come out. Opens and closes the
// entry in the library.
KZipReadResult zipReadCurrentEntry(void *hZip, const KZipEntryFacts &facts, const char *lpszPassword,
                                   unsigned char *lpOut);

#endif
