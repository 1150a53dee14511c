/*
 * Serves resource requests from the system's own files through C stdio. Reading goes through
 * kOpenRegularFile and writing through KQEL::openFile; the FILE then belongs to a
 * KResourceFileDirect, whose destructor closes it, while loadFile closes its own before returning.
 * The exact read and write calls rest on the partial ones and compare the count.
 */
#include "resource/KResourceArchiveDirect.h"

#include "core/KWholeFile.h"

int32_t KResourceArchiveDirect::open(const char *, int32_t, const char *) { return K_RES_NOTOPEN; }

bool KResourceArchiveDirect::enumerate(const char *, enumProc, void *) { return true; }

bool KResourceArchiveDirect::getFileInfo(const char *lpszPath, KResourceFileInfo *lpInfo) {
  return resourceFileStatus(lpszPath, lpInfo);
}

// Only regular files are read: a folder, a pipe or a device has no length,
// and a pipe could block the reader for good.
KResourceFile *KResourceArchiveDirect::openFile(const char *lpszPath) {
  FILE *lpFile = kOpenRegularFile(lpszPath);
  return lpFile ? new KResourceFileDirect(lpFile) : nullptr;
}

KResourceFile *KResourceArchiveDirect::openFileForWriting(const char *lpszPath) {
  FILE *lpFile = KQEL::openFile(lpszPath, "wb");
  return lpFile ? new KResourceFileDirect(lpFile) : nullptr;
}

bool KResourceArchiveDirect::loadFile(const char *lpszPath, unsigned char **lpData, size_t *lpSize) {
  FILE *lpFile = kOpenRegularFile(lpszPath);
  if (!lpFile) return false;
  bool bRead = kReadWholeFile(lpFile, lpszPath, lpData, lpSize);
  fclose(lpFile);
  return bRead;
}

KResourceFileDirect::~KResourceFileDirect() {
  if (_lpFile) fclose(_lpFile);
}

int32_t KResourceFileDirect::seek(int32_t nWhence, int32_t nOffset) {
  static const int origins[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  // The check comes before the lookup, so the index stays within 0 to 2. Whence 2 with offset -4
  // lands four bytes before the end.
  if (!_lpFile || nWhence < 0 || nWhence > 2) return K_RES_IOERROR;
  return fseek(_lpFile, nOffset, origins[nWhence]) == 0 ? K_RES_OK : K_RES_IOERROR;
}

int32_t KResourceFileDirect::tell(int32_t *lpPosition) {
  if (!_lpFile) return K_RES_IOERROR;
  long nPosition = ftell(_lpFile);
  // ftell gives -1 on failure, and a long can exceed the 32-bit result where it has 64 bits.
  if (nPosition < 0 || nPosition > INT32_MAX) return K_RES_IOERROR;
  *lpPosition = (int32_t)nPosition;
  return K_RES_OK;
}

int32_t KResourceFileDirect::read(void *lpBuffer, int32_t nLength) {
  if (nLength <= 0) return nLength == 0 ? K_RES_OK : K_RES_IOERROR;
  return readPartial(lpBuffer, nLength) == nLength ? K_RES_OK : K_RES_IOERROR;
}

int32_t KResourceFileDirect::write(const void *lpBuffer, int32_t nLength) {
  if (nLength <= 0) return nLength == 0 ? K_RES_OK : K_RES_IOERROR;
  return writePartial(lpBuffer, nLength) == nLength ? K_RES_OK : K_RES_IOERROR;
}

int32_t KResourceFileDirect::readPartial(void *lpBuffer, int32_t nLength) {
  // A negative length would turn into a huge size_t.
  if (!_lpFile || nLength <= 0) return 0;
  return (int32_t)fread(lpBuffer, 1, (size_t)nLength, _lpFile);
}

int32_t KResourceFileDirect::writePartial(const void *lpBuffer, int32_t nLength) {
  // The count is what stdio took; bytes may stay in its buffer until the destructor's fclose.
  if (!_lpFile || nLength <= 0) return 0;
  return (int32_t)fwrite(lpBuffer, 1, (size_t)nLength, _lpFile);
}
