#include "resource/KResourceHelpers.h"

#include <string.h>

#include "core/KQEL.h"

int32_t resourceClampPosition(int64_t nPosition) {
  if (nPosition > INT32_MAX) return INT32_MAX;
  if (nPosition < INT32_MIN) return INT32_MIN;
  return (int32_t)nPosition;
}

bool resourceNamesEqual(const char *a, const char *b) {
  while (*a && resourceLower(*a) == resourceLower(*b)) {
    a++;
    b++;
  }
  return resourceLower(*a) == resourceLower(*b);
}

bool resourceNamesEqualN(const char *a, const char *b, size_t n) {
  for (size_t i = 0; i < n; i++) {
    if (resourceLower(a[i]) != resourceLower(b[i])) return false;
    if (!a[i]) return true;
  }
  return true;
}

void resourceCopyName(char *lpszDest, const char *lpszSrc, size_t nSize) {
  size_t n = strnlen(lpszSrc, nSize - 1);
  memcpy(lpszDest, lpszSrc, n);
  lpszDest[n] = 0;
}

bool resourceReportChild(const char *lpszEntry, bool bIsFolder, const char *lpszFolder, enumProc lpCallback,
                         void *lpUser) {
  size_t nFolder = strlen(lpszFolder);
  if (strnlen(lpszEntry, nFolder) < nFolder || !resourceNamesEqualN(lpszEntry, lpszFolder, nFolder)) return true;

  const char *lpszRest = lpszEntry + nFolder;
  while (*lpszRest == '/') lpszRest++;
  if (!*lpszRest) return true;

  // A direct child file, or a direct child folder whose one '/' ends it.
  const char *lpszSlash = strchr(lpszRest, '/');
  if (lpszSlash && lpszSlash[1]) return true;

  char szName[K_MAXPATH];
  resourceCopyName(szName, lpszRest, sizeof(szName));
  size_t nLen = strlen(szName);
  if (nLen && (szName[nLen - 1] == '/' || szName[nLen - 1] == '\\')) szName[nLen - 1] = 0;
  return lpCallback(szName, bIsFolder, lpUser);
}
