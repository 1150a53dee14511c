// The native test build has no media control interface: every command fails.
#include <stdio.h>
#include <sys/stat.h>

#include "core/KMiscToolsPlatform.h"

bool miscShortPath(const char *lpszPath, char *lpszOut, size_t nSize) {
  struct stat status;
  if (stat(lpszPath, &status) != 0) return false;
  int nLength = snprintf(lpszOut, nSize, "%s", lpszPath);
  return nLength >= 0 && (size_t)nLength < nSize;
}

bool miscSendMusicCommand(const char *lpszCommand, char *lpszAnswer, size_t nAnswerSize, char *lpszError,
                          size_t nErrorSize) {
  if (lpszError && nErrorSize) snprintf(lpszError, nErrorSize, "no media control interface");
  return false;
}
