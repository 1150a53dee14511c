/*
 * Lets the zip library read an archive through KResource. zipStreamFunctions fills the library's
 * callback table and hands it the archive object as the opaque pointer. streamOpen makes a
 * KResource, records the file's length in that archive object and returns the resource as the
 * stream handle; the read, tell and seek callbacks cast the handle back, and streamClose deletes
 * it.
 */
#include "resource/KZipStream.h"

#include "resource/KResourceArchiveZip.h"

namespace {

voidpf ZCALLBACK streamOpen(voidpf lpOpaque, const char *lpszPath, int nMode) {
  bool bReading = (nMode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) == ZLIB_FILEFUNC_MODE_READ;
  // A mode that neither only reads nor asks for an existing file would create one, so it is
  // refused.
  if (!bReading && !(nMode & ZLIB_FILEFUNC_MODE_EXISTING)) return nullptr;
  KResource *lpResource = new KResource();
  if (lpResource->open(lpszPath) != K_RES_OK) {
    delete lpResource;
    return nullptr;
  }
  // The archive's length bounds what its entries may claim.
  int32_t nSize = -1;
  // Origin 2 is the end, where the position equals the length. If a step fails the length is
  // recorded as -1, yet the open still succeeds.
  if (lpResource->seek(2, 0) != K_RES_OK || lpResource->tell(&nSize) != K_RES_OK || lpResource->seek(0, 0) != K_RES_OK)
    nSize = -1;
  static_cast<KResourceArchiveZip *>(lpOpaque)->setArchiveSize(nSize);
  return lpResource;
}

uLong ZCALLBACK streamRead(voidpf, voidpf lpStream, void *lpBuffer, uLong nLength) {
  if (nLength > (uLong)INT32_MAX) return 0;
  // A status other than K_RES_OK counts as 0 bytes, so a partly filled buffer is not taken for
  // data.
  return static_cast<KResource *>(lpStream)->read(lpBuffer, (int32_t)nLength) == K_RES_OK ? nLength : 0;
}

uLong ZCALLBACK streamWrite(voidpf, voidpf, const void *, uLong) { return 0; }

long ZCALLBACK streamTell(voidpf, voidpf lpStream) {
  int32_t nPosition = 0;
  return static_cast<KResource *>(lpStream)->tell(&nPosition) == K_RES_OK ? nPosition : 0;
}

long ZCALLBACK streamSeek(voidpf, voidpf lpStream, uLong nOffset, int nOrigin) {
  if (nOrigin < ZLIB_FILEFUNC_SEEK_SET || nOrigin > ZLIB_FILEFUNC_SEEK_END) return -1;
  // Archives are below 2 GB: a larger offset is out of any entry's reach.
  if (nOffset > (uLong)INT32_MAX) return -1;
  // A failed seek only marks the resource; the next read then fails.
  static_cast<KResource *>(lpStream)->seek(nOrigin, (int32_t)nOffset);
  return 0;
}

int ZCALLBACK streamClose(voidpf, voidpf lpStream) {
  delete static_cast<KResource *>(lpStream);
  return 0;
}

int ZCALLBACK streamError(voidpf, voidpf) { return 0; }

}  // namespace

void zipStreamFunctions(zlib_filefunc_def *lpFunctions, KResourceArchiveZip *lpArchive) {
  lpFunctions->zopen_file = streamOpen;
  lpFunctions->zread_file = streamRead;
  lpFunctions->zwrite_file = streamWrite;
  lpFunctions->ztell_file = streamTell;
  lpFunctions->zseek_file = streamSeek;
  lpFunctions->zclose_file = streamClose;
  lpFunctions->zerror_file = streamError;
  lpFunctions->opaque = lpArchive;
}
