/*
 * Serves a zip entry as a seekable stream without holding it whole. readPartial() takes what it
 * can from a ring of recently produced bytes and has produce() make the rest; a position ahead is
 * reached by producing and dropping bytes, one too far behind by restart(). Data comes from the
 * archive file through readStored(), which deciphers it, then through inflate when deflated, and
 * keep() records the output in the ring. _nGiven, the count of bytes produced since the last
 * restart, ties these steps together. Only restart() seeks the archive file, so nothing else may
 * move its position between reads.
 */
#include "resource/KZipEntryStream.h"

#include <string.h>

#include "core/KStringUtil.h"
#include "resource/KResourceHelpers.h"

KResourceFileZipStream::KResourceFileZipStream(KResource *lpArchiveFile, int64_t nDataOffset,
                                               const KZipEntryFacts &facts, const char *lpszPassword)
    : KResourceEntryFile(facts.nSize), _lpArchive(lpArchiveFile), _nDataOffset(nDataOffset), _facts(facts),
      _bStarted(false), _bInflating(false), _bEnded(true), _nStoredLeft(0), _nGiven(0) {
  // The password is kept because each restart has to build the cipher's keys anew.
  kCopyText(_szPassword, sizeof(_szPassword), lpszPassword ? lpszPassword : "");
  memset(&_stream, 0, sizeof(_stream));
  _bStarted = restart();
}

KResourceFileZipStream::~KResourceFileZipStream() {
  if (_bInflating) inflateEnd(&_stream);
}

bool KResourceFileZipStream::restart() {
  if (_bInflating) inflateEnd(&_stream);
  _bInflating = false;
  // This stays true until all steps below succeed, so after a failed restart produce() gives
  // nothing; with _nGiven at 0 the ring gives nothing either.
  _bEnded = true;
  _nGiven = 0;
  _nStoredLeft = _facts.nCompressedSize;
  _lpCipher.reset();
  if (_nDataOffset < 0 || _nDataOffset > INT32_MAX || _lpArchive->seek(0, (int32_t)_nDataOffset) != K_RES_OK)
    return false;
  if (_facts.nFlags & 1) {
    if (!_szPassword[0]) return false;
    _lpCipher.reset(new KZipCipher(_szPassword));
    unsigned char header[K_ZIP_CIPHER_HEADER];
    // The header is read through the new cipher, which brings the keys to the state the data needs
    // and takes 12 bytes off _nStoredLeft.
    if (readStored(header, K_ZIP_CIPHER_HEADER) != K_ZIP_CIPHER_HEADER ||
        header[K_ZIP_CIPHER_HEADER - 1] != zipPasswordCheck(_facts))
      return false;
  }
  if (_facts.nMethod == Z_DEFLATED) {
    // Clearing the stream also drops input left over from the previous run.
    memset(&_stream, 0, sizeof(_stream));
    if (inflateInit2(&_stream, -MAX_WBITS) != Z_OK) return false;
    _bInflating = true;
  } else if (_facts.nMethod != 0) {
    return false;
  }
  _bEnded = false;
  return true;
}

int32_t KResourceFileZipStream::readStored(unsigned char *lpOut, int32_t nLength) {
  if ((uint64_t)nLength > _nStoredLeft) nLength = (int32_t)_nStoredLeft;
  if (nLength <= 0) return 0;
  int32_t nRead = _lpArchive->_lpFile ? _lpArchive->_lpFile->readPartial(lpOut, nLength) : 0;
  if (nRead <= 0 || nRead > nLength) return 0;
  if (_lpCipher) _lpCipher->decipher(lpOut, (uint32_t)nRead);
  _nStoredLeft -= (uint32_t)nRead;
  return nRead;
}

int32_t KResourceFileZipStream::produce(unsigned char *lpOut, int32_t nLength) {
  // Never past the size the directory gives, which every reader keeps to.
  if ((int64_t)nLength > (int64_t)_nSize - _nGiven) nLength = (int32_t)((int64_t)_nSize - _nGiven);
  if (_bEnded || nLength <= 0) return 0;
  int32_t nProduced = 0;
  if (!_bInflating) {
    nProduced = readStored(lpOut, nLength);
  } else {
    _stream.next_out = lpOut;
    _stream.avail_out = (uInt)nLength;
    bool bDataEnded = false;
    // The loop ends as soon as any byte has come out, so a call may give less than asked;
    // readPartial() calls again for the rest.
    while (_stream.avail_out == (uInt)nLength) {
      if (!_stream.avail_in) {
        int32_t nRead = readStored(_piece, (int32_t)sizeof(_piece));
        bDataEnded = nRead <= 0;
        _stream.next_in = _piece;
        _stream.avail_in = nRead > 0 ? (uInt)nRead : 0;
      }
      // Inflated bytes the last pieces left behind still come out once the
      // data has ended.
      int nInflated = inflate(&_stream, Z_NO_FLUSH);
      if (nInflated == Z_STREAM_END || (nInflated != Z_OK && nInflated != Z_BUF_ERROR)) {
        _bEnded = true;
        break;
      }
      if (nInflated == Z_BUF_ERROR && bDataEnded) break;  // the data ends before the stream does
    }
    nProduced = nLength - (int32_t)_stream.avail_out;
  }
  // No output for a request of at least one byte means that the entry is over, until a restart.
  if (nProduced == 0) _bEnded = true;
  keep(lpOut, nProduced);
  _nGiven += nProduced;
  return nProduced;
}

void KResourceFileZipStream::keep(const unsigned char *lpBytes, int32_t nLength) {
  int64_t nFrom = _nGiven;
  // Only the last kKeptBytes of a longer run can survive, so the earlier ones are skipped and
  // nFrom moves along with them.
  if (nLength > kKeptBytes) {
    nFrom += nLength - kKeptBytes;
    lpBytes += nLength - kKeptBytes;
    nLength = kKeptBytes;
  }
  // A byte's slot is its position in the entry modulo the ring size. Were the ring 100 bytes, 30
  // bytes from position 90 would fill slots 90 to 99 and then 0 to 19.
  const int32_t nAt = (int32_t)(nFrom % kKeptBytes);
  const int32_t nFirst = nLength < kKeptBytes - nAt ? nLength : kKeptBytes - nAt;
  memcpy(_kept + nAt, lpBytes, (size_t)nFirst);
  memcpy(_kept, lpBytes + nFirst, (size_t)(nLength - nFirst));
}

int32_t KResourceFileZipStream::takeKept(int64_t nPosition, unsigned char *lpOut, int32_t nLength) const {
  // The ring covers the last kKeptBytes before _nGiven; older slots have been overwritten.
  if (nPosition >= _nGiven || nPosition < _nGiven - kKeptBytes) return 0;
  if ((int64_t)nLength > _nGiven - nPosition) nLength = (int32_t)(_nGiven - nPosition);
  const int32_t nAt = (int32_t)(nPosition % kKeptBytes);
  const int32_t nFirst = nLength < kKeptBytes - nAt ? nLength : kKeptBytes - nAt;
  memcpy(lpOut, _kept + nAt, (size_t)nFirst);
  memcpy(lpOut + nFirst, _kept, (size_t)(nLength - nFirst));
  return nLength;
}

int32_t KResourceFileZipStream::readPartial(void *lpBuffer, int32_t nLength) {
  if (nLength <= 0 || _nPosition < 0) return 0;
  // Going back costs a restart only when the position has left the ring.
  if (_nPosition < _nGiven - kKeptBytes && !restart()) return 0;
  unsigned char *lpOut = static_cast<unsigned char *>(lpBuffer);
  // Fewer bytes than asked means the ring was used up to _nGiven, just where produce() goes on.
  // With _nGiven at 500, a read of 50 at 480 takes 20 bytes here and 30 below.
  int32_t nDone = takeKept(_nPosition, lpOut, nLength);
  // The bytes before the position are inflated and let go.
  unsigned char skipped[1024];
  while (_nGiven < _nPosition) {
    int64_t nSkip = (int64_t)_nPosition - _nGiven;
    // The entry ended before the position was reached: nothing is read and the position stays.
    if (produce(skipped, nSkip < (int64_t)sizeof(skipped) ? (int32_t)nSkip : (int32_t)sizeof(skipped)) == 0)
      return 0;
  }
  while (nDone < nLength) {
    int32_t nProduced = produce(lpOut + nDone, nLength - nDone);
    if (nProduced == 0) break;
    nDone += nProduced;
  }
  _nPosition = resourceClampPosition((int64_t)_nPosition + nDone);
  return nDone;
}

int32_t KResourceFileZipStream::read(void *lpBuffer, int32_t nLength) {
  if (nLength < 0) return K_RES_IOERROR;
  // A short read fails, yet the bytes it got are in the buffer and the position has moved past
  // them.
  return readPartial(lpBuffer, nLength) == nLength ? K_RES_OK : K_RES_IOERROR;
}
