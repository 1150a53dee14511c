#include "resource/KZipEntryReader.h"

#include <string.h>
#include <zlib.h>

#include <memory>
#include <new>

#include "unzip.h"

namespace {

const uint32_t kPiece = 64 * 1024;  // raw bytes asked of the library at once
const int kCipherHeader = 12;

// The traditional zip cipher: three keys stirred by every plain byte.
class ZipCipher {
public:
  explicit ZipCipher(const char *lpszPassword) : _lpTable(get_crc_table()) {
    _nKeys[0] = 0x12345678u;
    _nKeys[1] = 0x23456789u;
    _nKeys[2] = 0x34567890u;
    for (const char *p = lpszPassword; *p; p++) update((uint8_t)*p);
  }

  void decipher(unsigned char *lpBytes, uint32_t nLength) {
    for (uint32_t i = 0; i < nLength; i++) {
      uint32_t nTemp = (_nKeys[2] | 2) & 0xffff;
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

// The raw bytes of the open entry, deciphered when it is enciphered.
class RawSource {
public:
  RawSource(unzFile hZip, uint64_t nLength, ZipCipher *lpCipher)
      : _hZip(hZip), _nLeft(nLength), _lpCipher(lpCipher) {}

  // Up to nLength bytes into lpOut; 0 at the end, -1 when the library fails.
  int32_t read(unsigned char *lpOut, uint32_t nLength) {
    if (nLength > _nLeft) nLength = (uint32_t)_nLeft;
    if (!nLength) return 0;
    int nRead = unzReadCurrentFile(_hZip, lpOut, nLength);
    if (nRead <= 0) return -1;
    if (_lpCipher) _lpCipher->decipher(lpOut, (uint32_t)nRead);
    _nLeft -= (uint32_t)nRead;
    return nRead;
  }
  uint64_t left() const { return _nLeft; }

private:
  unzFile _hZip;
  uint64_t _nLeft;
  ZipCipher *_lpCipher;
};

KZipReadResult readStored(RawSource &source, unsigned char *lpOut, uint32_t nSize, uLong *lpCrc) {
  if (source.left() != nSize) return K_ZIP_READ_DAMAGED;
  for (uint32_t nDone = 0; nDone < nSize;) {
    int32_t nRead = source.read(lpOut + nDone, nSize - nDone < kPiece ? nSize - nDone : kPiece);
    if (nRead <= 0) return K_ZIP_READ_DAMAGED;
    *lpCrc = crc32(*lpCrc, lpOut + nDone, (uInt)nRead);
    nDone += (uint32_t)nRead;
  }
  return K_ZIP_READ_OK;
}

KZipReadResult readDeflated(RawSource &source, unsigned char *lpOut, uint32_t nSize, uLong *lpCrc) {
  std::unique_ptr<unsigned char[]> lpPiece(new (std::nothrow) unsigned char[kPiece]);
  z_stream stream;
  memset(&stream, 0, sizeof(stream));
  if (!lpPiece || inflateInit2(&stream, -MAX_WBITS) != Z_OK) return K_ZIP_READ_DAMAGED;

  KZipReadResult eResult = K_ZIP_READ_DAMAGED;
  uint32_t nDone = 0;
  unsigned char spare;  // shows whether the stream would give more than nSize bytes
  for (;;) {
    if (!stream.avail_in) {
      int32_t nRead = source.read(lpPiece.get(), kPiece);
      if (nRead <= 0) break;  // the data ends before the stream does
      stream.next_in = lpPiece.get();
      stream.avail_in = (uInt)nRead;
    }
    bool bFull = nDone == nSize;
    stream.next_out = bFull ? &spare : lpOut + nDone;
    stream.avail_out = bFull ? 1 : nSize - nDone;
    int nInflated = inflate(&stream, Z_NO_FLUSH);
    uint32_t nProduced = (uint32_t)(stream.next_out - (bFull ? &spare : lpOut + nDone));
    if (bFull && nProduced) break;  // more bytes than the directory says
    *lpCrc = crc32(*lpCrc, lpOut + nDone, nProduced);
    nDone += nProduced;
    if (nInflated == Z_STREAM_END) {
      if (nDone == nSize) eResult = K_ZIP_READ_OK;
      break;
    }
    if (nInflated != Z_OK && nInflated != Z_BUF_ERROR) break;
  }
  inflateEnd(&stream);
  return eResult;
}

}  // namespace

KZipReadResult zipReadCurrentEntry(void *hZip, const KZipEntryFacts &facts, const char *lpszPassword,
                                   unsigned char *lpOut) {
  if (facts.nMethod != 0 && facts.nMethod != Z_DEFLATED) return K_ZIP_READ_UNKNOWN_METHOD;
  bool bEnciphered = (facts.nFlags & 1) != 0;
  if (bEnciphered && (!lpszPassword || !*lpszPassword)) return K_ZIP_READ_NO_PASSWORD;
  // Raw: the library hands over the stored bytes as they are.
  int nMethod = 0, nLevel = 0;
  if (unzOpenCurrentFile2(hZip, &nMethod, &nLevel, 1) != UNZ_OK) return K_ZIP_READ_NOT_OPENED;

  std::unique_ptr<ZipCipher> lpCipher(bEnciphered ? new ZipCipher(lpszPassword) : nullptr);
  RawSource source(hZip, facts.nCompressedSize, lpCipher.get());
  KZipReadResult eResult = K_ZIP_READ_OK;
  if (bEnciphered) {
    // The header's last byte checks the password: the CRC's top byte, or the
    // time's when the sizes follow the data.
    unsigned char header[kCipherHeader];
    uint8_t nCheck = (facts.nFlags & 8) ? (uint8_t)(facts.nDosDateTime >> 8) : (uint8_t)(facts.nCrc >> 24);
    if (source.read(header, kCipherHeader) != kCipherHeader)
      eResult = K_ZIP_READ_DAMAGED;
    else if (header[kCipherHeader - 1] != nCheck)
      eResult = K_ZIP_READ_WRONG_PASSWORD;
  }
  uLong nCrc = crc32(0, Z_NULL, 0);
  if (eResult == K_ZIP_READ_OK)
    eResult = facts.nMethod == 0 ? readStored(source, lpOut, facts.nSize, &nCrc)
                                 : readDeflated(source, lpOut, facts.nSize, &nCrc);
  if (eResult == K_ZIP_READ_OK && nCrc != facts.nCrc) eResult = K_ZIP_READ_DAMAGED;
  unzCloseCurrentFile(hZip);
  return eResult;
}
