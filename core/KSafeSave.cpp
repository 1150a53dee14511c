/*
 * Replaces a file by way of a temporary one: name it, open, write, flush, close, then swap it in.
 * A step that fails goes through fail, which logs the reason and gives the false that
 * kSaveFileSafely returns.
 */
#include "core/KSafeSave.h"

#include <string.h>

#include <atomic>

#include "core/KMiscTools.h"
#include "core/KMiscToolsPlatform.h"
#include "core/KQEL.h"

namespace {

size_t writeWithRuntime(const void *lpData, size_t nSize, FILE *lpFile) { return fwrite(lpData, 1, nSize, lpFile); }

std::atomic<KSafeSaveWriter> g_lpWriter(writeWithRuntime);

// A null lpszTemporary means that no temporary file was created, so there is none to remove.
bool fail(const char *lpszPath, const char *lpszTemporary, const char *lpszWhy) {
  KQEL::logMessage("System: cannot save '%s': %s; the previous file is kept, ERROR", lpszPath, lpszWhy);
  if (lpszTemporary) KMiscTools::removeFile(lpszTemporary);
  return false;
}

}  // namespace

void kSetSafeSaveWriter(KSafeSaveWriter lpWriter) { g_lpWriter.store(lpWriter ? lpWriter : writeWithRuntime); }

bool kSaveFileSafely(const char *lpszPath, const void *lpData, size_t nSize) {
  if (!lpszPath || (!lpData && nSize)) return false;
  char szTemporary[K_MAXPATH_UTF8];
  // A cut name would point at some other file, so it is refused. The buffer holds 3 x 259 + 1 =
  // 778 bytes, which leaves 773 for the path before ".tmp".
  if ((size_t)snprintf(szTemporary, sizeof(szTemporary), "%s.tmp", lpszPath) >= sizeof(szTemporary))
    return fail(lpszPath, nullptr, "the path is too long");

  FILE *lpFile = KQEL::openFile(szTemporary, "wb");
  if (!lpFile) return fail(lpszPath, nullptr, "the temporary file cannot be created");
  // With nSize 0 the writer is skipped, and the saved file is empty.
  bool bWritten = !nSize || g_lpWriter.load()(lpData, nSize, lpFile) == nSize;
  bool bFlushed = bWritten && miscFlushToDisk(lpFile);
  // Closed even after a failed write, so that the handle is released before the file is removed or
  // swapped in.
  bool bClosed = fclose(lpFile) == 0;
  if (!bWritten || !bFlushed || !bClosed) return fail(lpszPath, szTemporary, "writing failed");
  if (!miscReplaceFile(szTemporary, lpszPath)) return fail(lpszPath, szTemporary, "the file cannot be replaced");
  return true;
}
