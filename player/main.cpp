// Program entry of the game.
#include <windows.h>
#include <shlobj.h>

#include <stdio.h>

#include "core/KQEL.h"

// Fixed for the life of the game: two installed copies must find each other.
#define ORVANE_INSTANCE_ID "5b1d9c3e-8a47-4f02-b6e1-2c7d0f9a4e35"
#define ORVANE_TITLE "Orvane"
#define ORVANE_VERSION "1.0.0"

// The per-user state folder "<application data>/Tarnwell/Orvane", made level
// by level; false when it cannot be made.
static bool makeStatePath(char *lpszPath, size_t nSize) {
  wchar_t szAppData[MAX_PATH];
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, szAppData))) return false;
  wchar_t szPath[MAX_PATH];
  _snwprintf(szPath, MAX_PATH, L"%ls\\Tarnwell", szAppData);
  CreateDirectoryW(szPath, nullptr);
  _snwprintf(szPath, MAX_PATH, L"%ls\\Tarnwell\\Orvane", szAppData);
  CreateDirectoryW(szPath, nullptr);
  szPath[MAX_PATH - 1] = 0;
  if (!WideCharToMultiByte(CP_UTF8, 0, szPath, -1, lpszPath, (int)nSize, nullptr, nullptr)) return false;
  for (char *p = lpszPath; *p; p++)
    if (*p == '\\') *p = '/';
  return true;
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  if (KQEL::checkGameInstance(ORVANE_INSTANCE_ID)) return 100;

  char szStatePath[K_MAXPATH];
  if (makeStatePath(szStatePath, sizeof(szStatePath))) {
    KQEL::logMessage("Game: state path is %s", szStatePath);
    char szLog[K_MAXPATH];
    snprintf(szLog, sizeof(szLog), "%s/log.txt", szStatePath);
    KQEL::enableLog(szLog, ORVANE_TITLE, ORVANE_VERSION);
  }
  KQEL::closeLog();
  KQEL::cleanup();
  return 0;
}
