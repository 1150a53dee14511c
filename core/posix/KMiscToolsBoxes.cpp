// The blocking boxes of the native test build, which has no desktop: each box
// is logged and answers as if its first button had been pressed.
#include "core/KMiscTools.h"

#include "core/KMiscToolsWindow.h"
#include "core/KQEL.h"

void KMiscTools::messageBox(const char *lpszCaption, const char *lpszText) {
  KBoxScreen screen;
  KQEL::logMessage("System: message box '%s': %s", lpszCaption ? lpszCaption : "", lpszText ? lpszText : "");
}

int32_t KMiscTools::alertBox(const char *lpszCaption, const char *lpszText, const char *, const char *) {
  KBoxScreen screen;
  KQEL::logMessage("System: alert box '%s': %s", lpszCaption ? lpszCaption : "", lpszText ? lpszText : "");
  return 0;
}

void KMiscTools::signalUser() {}

void KMiscTools::launchFile(const char *lpszPath, bool) {
  KQEL::logMessage("System: no default handler to open '%s'", lpszPath ? lpszPath : "");
}

void KMiscTools::launchURL(const char *lpszURL, bool bMaximized) { launchFile(lpszURL, bMaximized); }
