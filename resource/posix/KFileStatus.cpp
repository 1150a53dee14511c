// File status for the native test build.
#include <sys/stat.h>

#include "resource/KResourceArchiveDirect.h"

// Fills lpInfo only once stat has succeeded. Sizes above INT32_MAX are capped: a 3 GB file reports
// 2147483647.
bool resourceFileStatus(const char *lpszPath, KResourceFileInfo *lpInfo) {
  struct stat status;
  if (stat(lpszPath, &status) != 0) return false;
  lpInfo->bIsFolder = S_ISDIR(status.st_mode);
  lpInfo->bInArchive = false;
  lpInfo->nModTime = (int64_t)status.st_mtime;
  lpInfo->nSize = status.st_size > INT32_MAX ? INT32_MAX : (int32_t)status.st_size;
  return true;
}
