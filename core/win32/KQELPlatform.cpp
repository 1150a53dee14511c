#include <stdio.h>
#include <sys/stat.h>
#include <windows.h>

#include "core/KQEL.h"
#include "core/KStringUtil.h"
#include "core/win32/KWideText.h"

namespace {
wchar_t g_szClassName[256];
bool g_bClassNameSet = false;
}  // namespace

// A console for the process, 25 lines high, with the standard error stream
// bound to it unbuffered.
void openConsoleEcho() {
  AllocConsole();
  HANDLE hOut = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (hOut != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(hOut, &info)) {
    COORD size = {info.dwSize.X, 25};
    SetConsoleScreenBufferSize(hOut, size);
  }
  if (freopen("CONOUT$", "w", stderr)) setvbuf(stderr, nullptr, _IONBF, 0);
}

FILE *KQEL::openFile(const char *lpszPath, const char *lpszMode) {
  wchar_t szPath[K_MAXPATH], szMode[256];
  // A name too long for the system's path limit is refused rather than cut,
  // which would open some other file.
  if (!lpszPath || !lpszMode || !utf8ToWide(lpszPath, szPath, K_MAXPATH) || !utf8ToWide(lpszMode, szMode, 256))
    return nullptr;
  return _wfopen(szPath, szMode);
}

FILE *KQEL::openRegularFile(const char *lpszPath, bool *lpbIrregular) {
  *lpbIrregular = false;
  FILE *lpFile = openFile(lpszPath, "rb");
  if (!lpFile) {
    // A folder cannot be opened as a file: tell it from a missing one.
    wchar_t szPath[K_MAXPATH];
    if (lpszPath && utf8ToWide(lpszPath, szPath, K_MAXPATH)) {
      const DWORD nAttributes = GetFileAttributesW(szPath);
      *lpbIrregular = nAttributes != INVALID_FILE_ATTRIBUTES && (nAttributes & FILE_ATTRIBUTE_DIRECTORY);
    }
    return nullptr;
  }
  // A device name (NUL, CON, COM1) or a pipe opens as a file of another kind.
  struct _stat64 status;
  if (_fstat64(_fileno(lpFile), &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
    *lpbIrregular = true;
    fclose(lpFile);
    return nullptr;
  }
  return lpFile;
}

bool KQEL::checkGameInstance(const char *lpszName) {
  // At most 255 bytes of the name, cut at a character boundary.
  if (!lpszName) lpszName = "";
  char szName[256];
  size_t n = kCopyText(szName, sizeof(szName), lpszName);
  while (n > 0 && ((unsigned char)lpszName[n] & 0xC0) == 0x80) n--;
  szName[n] = 0;
  wchar_t szWideName[256];
  if (!utf8ToWide(szName, szWideName, 256)) szWideName[0] = 0;
  _snwprintf(g_szClassName, 255, L"__vaxel_wclass_%ls__", szWideName);
  g_szClassName[255] = 0;
  g_bClassNameSet = true;

  HWND hWnd = FindWindowW(g_szClassName, nullptr);
  if (!hWnd) return false;

  HWND hPopup = GetLastActivePopup(hWnd);
  if (hPopup && IsWindow(hPopup)) hWnd = hPopup;
  SetForegroundWindow(hWnd);
  if (IsIconic(hWnd)) ShowWindow(hWnd, SW_RESTORE);
  return true;
}

const wchar_t *KQEL::getWindowClassName() {
  return g_bClassNameSet ? g_szClassName : L"__vaxel_default_wclass_";
}
