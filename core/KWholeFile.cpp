/*
 * Loads whole files into new[] buffers through a replaceable loader. kLoadFile calls the current
 * one; the default opens the path with kOpenRegularFile, hands it to kReadWholeFile and closes it.
 * kReadWholeFile leaves the file open for its caller and sets the outputs only on success.
 */
#include "core/KWholeFile.h"

#include <atomic>
#include <new>

#include "core/KQEL.h"

namespace {

bool loadFromFileSystem(const char *lpszPath, unsigned char **lpData, size_t *lpSize) {
  FILE *lpFile = kOpenRegularFile(lpszPath);
  if (!lpFile) return false;
  bool bRead = kReadWholeFile(lpFile, lpszPath, lpData, lpSize);
  fclose(lpFile);
  return bRead;
}

std::atomic<KFileLoaderProc> g_lpLoader(loadFromFileSystem);

}  // namespace

FILE *kOpenRegularFile(const char *lpszPath) {
  bool bIrregular = false;
  // For a null path the flag stays false, so no log line is written with a null name.
  FILE *lpFile = lpszPath ? KQEL::openRegularFile(lpszPath, &bIrregular) : nullptr;
  if (bIrregular) KQEL::logMessage("System: '%s' is a folder, a pipe or a device, not a file, ERROR", lpszPath);
  return lpFile;
}

bool kRefuseOversizedFile(int64_t nSize, const char *lpszName) {
  // The limit itself passes: 536870912 bytes are accepted, one more is refused.
  if (nSize <= K_WHOLE_FILE_MAX_BYTES) return false;
  KQEL::logMessage("System: '%s' holds %lld bytes, more than the %lld a file may have, ERROR", lpszName,
                   (long long)nSize, (long long)K_WHOLE_FILE_MAX_BYTES);
  return true;
}

void kSetFileLoader(KFileLoaderProc lpLoader) { g_lpLoader.store(lpLoader ? lpLoader : loadFromFileSystem); }

bool kLoadFile(const char *lpszPath, unsigned char **lpData, size_t *lpSize) {
  return lpszPath && g_lpLoader.load()(lpszPath, lpData, lpSize);
}

bool kReadWholeFile(FILE *lpFile, const char *lpszName, unsigned char **lpData, size_t *lpSize) {
  long nLength = -1;
  if (fseek(lpFile, 0, SEEK_END) == 0) nLength = ftell(lpFile);
  // A folder opened as a file, or a file too large to address, has no usable length.
  if (nLength < 0 || fseek(lpFile, 0, SEEK_SET) != 0) {
    KQEL::logMessage("System: the length of '%s' is unknown, ERROR", lpszName);
    return false;
  }
  if (kRefuseOversizedFile(nLength, lpszName)) return false;
  // An empty file gets a one-byte buffer and a reported size of 0, and is freed like the others.
  // With nothrow, a lack of memory gives null, which is logged and returned as false instead of
  // thrown.
  unsigned char *lpBuffer = new (std::nothrow) unsigned char[nLength ? (size_t)nLength : 1];
  if (!lpBuffer) {
    KQEL::logMessage("System: no memory for the %ld bytes of '%s', ERROR", nLength, lpszName);
    return false;
  }
  // After a short read the buffer is freed here, and the caller has nothing to delete.
  if (nLength && fread(lpBuffer, 1, (size_t)nLength, lpFile) != (size_t)nLength) {
    delete[] lpBuffer;
    return false;
  }
  *lpData = lpBuffer;
  *lpSize = (size_t)nLength;
  return true;
}
