// Program entry of the game.
#include <windows.h>

#include <stdio.h>

#include "core/KMiscTools.h"
#include "core/KQEL.h"
#include "core/KStringUtil.h"

// Fixed for the life of the game: two installed copies must find each other.
#define ORVANE_INSTANCE_ID "5b1d9c3e-8a47-4f02-b6e1-2c7d0f9a4e35"
#define ORVANE_TITLE "Orvane"
#define ORVANE_VERSION "1.0.0"

// The per-user state folder "<application data>/Tarnwell/Orvane", made level
// by level (a level that exists already is fine).
static void makeStatePath(char *lpszPath, size_t nSize) {
  snprintf(lpszPath, nSize, "%s/Tarnwell", KMiscTools::getPreferencesFolder());
  KMiscTools::cleanPath(lpszPath);
  KMiscTools::createDirectory(lpszPath);
  strlcat(lpszPath, "\\Orvane", nSize);
  KMiscTools::createDirectory(lpszPath);
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  if (KQEL::checkGameInstance(ORVANE_INSTANCE_ID)) return 100;

  KMiscTools::initMiscTools();
  char szStatePath[K_MAXPATH];
  makeStatePath(szStatePath, sizeof(szStatePath));
  KQEL::logMessage("Game: state path is %s", szStatePath);
  char szLog[K_MAXPATH];
  snprintf(szLog, sizeof(szLog), "%s/log.txt", szStatePath);
  KQEL::enableLog(szLog, ORVANE_TITLE, ORVANE_VERSION);
  KQEL::closeLog();
  KQEL::cleanup();
  return 0;
}
