/*
 * Reads a file's status on Windows, widening the UTF-8 path for _wstat64; a path that cannot be
 * widened or found gives false and leaves the result untouched.
 */
#include <sys/stat.h>
#include <windows.h>

#include "core/win32/KWideText.h"
#include "resource/KResourceArchiveDirect.h"

bool resourceFileStatus(const char *lpszPath, KResourceFileInfo *lpInfo) {
  wchar_t szPath[K_MAXPATH];
  if (!utf8ToWide(lpszPath, szPath, K_MAXPATH)) return false;
  struct _stat64 status;
  if (_wstat64(szPath, &status) != 0) return false;
  lpInfo->bIsFolder = (status.st_mode & _S_IFDIR) != 0;
  lpInfo->bInArchive = false;
  lpInfo->nModTime = (int64_t)status.st_mtime;
  lpInfo->nSize = status.st_size > INT32_MAX ? INT32_MAX : (int32_t)status.st_size;
  return true;
}
