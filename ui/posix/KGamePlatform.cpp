// The native build's platform for KGame: the sanitizer tests run it. No
// system box exists here, so boxes answer like a box that could not be shown.
#include "ui/KGamePlatform.h"

#include <sched.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "core/KMiscToolsPlatform.h"
#include "core/KQEL.h"

bool gameReadAppDataFolder(char *lpszOut, size_t nSize) {
  char szFolder[K_MAXPATH_UTF8];
  if (!miscReadUserFolder(true, szFolder, sizeof(szFolder)) || strlen(szFolder) >= nSize) return false;
  memcpy(lpszOut, szFolder, strlen(szFolder) + 1);
  return true;
}

void gameYield() { sched_yield(); }

int32_t gameAlertBox(const char *lpszCaption, const char *lpszText, const char *lpszButton1,
                     const char *lpszButton2) {
  fprintf(stderr, "%s\n%s\n", lpszCaption, lpszText);
  return lpszButton2 ? 1 : 0;
}

void gameOpenLink(const char *lpszLink) {}

void gameExit(uint32_t nCode) {
  fflush(nullptr);
  _exit((int)nCode);
}

// Fatal signals keep their default action: the sanitizers report them.
void gameSetCrashFilter(bool bInstall) {}
