#include "ui/KGamePlatform.h"

#include "core/win32/KWideText.h"
#include <shlobj.h>
#include <string.h>

#include "core/KMiscTools.h"
#include "core/KQEL.h"

bool gameReadAppDataFolder(char *lpszOut, size_t nSize) {
  wchar_t szFolder[MAX_PATH];
  if (!SHGetSpecialFolderPathW(nullptr, szFolder, CSIDL_APPDATA, TRUE)) return false;
  // A folder that is cut would name another one: one that does not fit is none.
  char szUtf8[K_MAXPATH_UTF8];
  if (!wideToUtf8(szFolder, szUtf8, sizeof(szUtf8)) || strlen(szUtf8) >= nSize) return false;
  memcpy(lpszOut, szUtf8, strlen(szUtf8) + 1);
  return true;
}

void gameYield() { Sleep(0); }

int32_t gameAlertBox(const char *lpszCaption, const char *lpszText, const char *lpszButton1,
                     const char *lpszButton2) {
  return KMiscTools::alertBox(lpszCaption, lpszText, lpszButton1, lpszButton2);
}

void gameOpenLink(const char *lpszLink) { KMiscTools::launchURL(lpszLink, true); }

// After a crash nothing may run on the way out: no exit handlers, no
// library detaching, which could wait for locks the crash left held.
void gameExit(uint32_t nCode) {
  TerminateProcess(GetCurrentProcess(), nCode);
  ExitProcess(nCode);
}
