/*
 * Reads one whole zip entry into the caller's buffer in a single pass. zipReadCurrentEntry()
 * settles method and password first, opens the entry raw, and then pulls its bytes through a
 * RawSource, which stops at the compressed size and deciphers on the way. The cipher header must
 * pass through that same source before the data, since it advances the keys. The CRC of the output
 * is compared last.
 */
#include "resource/KZipEntryReader.h"

#include <string.h>
#include <zlib.h>

#include <memory>
#include <new>

#include "resource/KZipCipher.h"
#include "unzip.h"

namespace {

const uint32_t kPiece = 64 * 1024;  // raw bytes asked of the library at once

// The raw bytes of the open entry, deciphered when it is enciphered.
class RawSource {
public:
  RawSource(unzFile hZip, uint64_t nLength, KZipCipher *lpCipher)
      : _hZip(hZip), _nLeft(nLength), _lpCipher(lpCipher) {}

  // Up to nLength bytes into lpOut; 0 at the end, -1 when the library fails.
  int32_t read(unsigned char *lpOut, uint32_t nLength) {
    if (nLength > _nLeft) nLength = (uint32_t)_nLeft;
    if (!nLength) return 0;
    int nRead = unzReadCurrentFile(_hZip, lpOut, nLength);
    // Bytes are still owed at this point, so a 0 from the library is a failure too; that keeps 0
    // for the true end alone.
    if (nRead <= 0) return -1;
    if (_lpCipher) _lpCipher->decipher(lpOut, (uint32_t)nRead);
    _nLeft -= (uint32_t)nRead;
    return nRead;
  }
  uint64_t left() const { return _nLeft; }

private:
  unzFile _hZip;
  uint64_t _nLeft;
  KZipCipher *_lpCipher;
};

KZipReadResult readStored(RawSource &source, unsigned char *lpOut, uint32_t nSize, uLong *lpCrc) {
  // The cipher header has already been taken off left(): an enciphered entry of 100 stored bytes
  // has a compressed size of 112 and 100 left here.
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
  // Negative window bits select raw deflate data, which is what a zip entry holds, without the
  // zlib header and trailer.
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
    // A full buffer does not end the loop, as inflate may still have to consume the end of the
    // stream. It then gets the spare byte as room, which must stay unused; an entry of size 0
    // starts out this way.
    bool bFull = nDone == nSize;
    stream.next_out = bFull ? &spare : lpOut + nDone;
    stream.avail_out = bFull ? 1 : nSize - nDone;
    int nInflated = inflate(&stream, Z_NO_FLUSH);
    uint32_t nProduced = (uint32_t)(stream.next_out - (bFull ? &spare : lpOut + nDone));
    if (bFull && nProduced) break;  // more bytes than the directory says
    *lpCrc = crc32(*lpCrc, lpOut + nDone, nProduced);
    nDone += nProduced;
    if (nInflated == Z_STREAM_END) {
      // A stream that ends early, say after 90 of 100 bytes, stays damaged.
      if (nDone == nSize) eResult = K_ZIP_READ_OK;
      break;
    }
    // Z_BUF_ERROR only says that no progress was possible with this input; the next round fetches
    // more.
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

  // The source holds a bare pointer to the cipher, so the cipher is declared first and outlives
  // it.
  std::unique_ptr<KZipCipher> lpCipher(bEnciphered ? new KZipCipher(lpszPassword) : nullptr);
  RawSource source(hZip, facts.nCompressedSize, lpCipher.get());
  KZipReadResult eResult = K_ZIP_READ_OK;
  if (bEnciphered) {
    unsigned char header[K_ZIP_CIPHER_HEADER];
    if (source.read(header, K_ZIP_CIPHER_HEADER) != K_ZIP_CIPHER_HEADER)
      eResult = K_ZIP_READ_DAMAGED;
    else if (header[K_ZIP_CIPHER_HEADER - 1] != zipPasswordCheck(facts))
      eResult = K_ZIP_READ_WRONG_PASSWORD;
  }
  uLong nCrc = crc32(0, Z_NULL, 0);
  if (eResult == K_ZIP_READ_OK)
    eResult = facts.nMethod == 0 ? readStored(source, lpOut, facts.nSize, &nCrc)
                                 : readDeflated(source, lpOut, facts.nSize, &nCrc);
  // One check byte lets about one wrong password in 256 through; such a password ends here or in
  // the inflating, as damaged data.
  if (eResult == K_ZIP_READ_OK && nCrc != facts.nCrc) eResult = K_ZIP_READ_DAMAGED;
  unzCloseCurrentFile(hZip);
  return eResult;
}
