/*
 * Clamps file positions to 32 bits and tells from the names alone which archive entries are direct
 * children of a folder.
 */
#include "resource/KResourceHelpers.h"

#include <string.h>

#include "core/KAsciiText.h"
#include "core/KQEL.h"
#include "core/KStringUtil.h"

int32_t resourceClampPosition(int64_t nPosition) {
  if (nPosition > INT32_MAX) return INT32_MAX;
  if (nPosition < INT32_MIN) return INT32_MIN;
  return (int32_t)nPosition;
}

bool resourceReportChild(const char *lpszEntry, bool bIsFolder, const char *lpszFolder, enumProc lpCallback,
                         void *lpUser) {
  size_t nFolder = strlen(lpszFolder);
  // The length test comes first, so an entry shorter than the folder name is never taken for a
  // match.
  if (strnlen(lpszEntry, nFolder) < nFolder || !kAsciiEqualNoCaseN(lpszEntry, lpszFolder, nFolder)) return true;

  const char *lpszRest = lpszEntry + nFolder;
  while (*lpszRest == '/') lpszRest++;
  // The folder's own entry leaves nothing after the prefix and is not its own child.
  if (!*lpszRest) return true;

  // A direct child file, or a direct child folder whose one '/' ends it.
  const char *lpszSlash = strchr(lpszRest, '/');
  // With folder "a/", the entry "a/b/" is reported as "b", while "a/b/c.txt" is passed over.
  if (lpszSlash && lpszSlash[1]) return true;

  char szName[K_MAXPATH];
  kCopyText(szName, sizeof(szName), lpszRest);
  size_t nLen = strlen(szName);
  if (nLen && (szName[nLen - 1] == '/' || szName[nLen - 1] == '\\')) szName[nLen - 1] = 0;
  return lpCallback(szName, bIsFolder, lpUser);
}
