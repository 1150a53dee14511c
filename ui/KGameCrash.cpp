// The crash report of KGame: its text, the mail link and the box.
#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include "core/KMiscTools.h"
#include "core/KQEL.h"
#include "core/KStringUtil.h"
#include "core/Erenderer.h"
#include "render/KWindow.h"
#include "ui/KGame.h"
#include "ui/KGamePlatform.h"
#include "ui/KMailLink.h"

namespace {

const size_t kReportSize = 1024;
// Each formatted piece of the report is cut at this size before it is appended.
const size_t kLineSize = 256;

// Process-wide, so that a report after a stack overflow needs little stack.
char g_szReport[kReportSize];
char g_szLink[kReportSize];

// A value without a case still gives a text, so the %s of the report body has a string to print.
const char *rendererName(Erenderer eRenderer) {
  switch (eRenderer) {
    case K_DIRECTX9: return "DirectX9";
    case K_DIRECTX: return "DirectX8";
    case K_OPENGL: return "OpenGL";
    default: return "Unknown";
  }
}

// Formats the one value of a text such as "Exception data: 0x%08x" without
// handing it to printf: its first conversion, whatever its length modifier,
// becomes every hexadecimal digit of the value, at least as many as its
// width asks. So a 64-bit address is never cut, and a translated text with
// another conversion cannot misread the arguments.
void formatHexValue(char *lpszOut, size_t nSize, const char *lpszFormat, uint64_t nValue) {
  // put keeps one byte back for the terminator, so nAt stays below nSize whenever nSize is not 0;
  // text past that is dropped while the format is still read to its end.
  size_t nAt = 0;
  bool bDone = false;
  auto put = [&](char c) {
    if (nAt + 1 < nSize) lpszOut[nAt++] = c;
  };
  for (const char *p = lpszFormat; *p; p++) {
    if (*p != '%') {
      put(*p);
      continue;
    }
    if (p[1] == '%') {
      put('%');
      p++;
      continue;
    }
    // q steps over flags, width and length modifier to the conversion letter. With "0x%08llx" the
    // value 0x1234 becomes 0x00001234, and 0x7ff612345678 keeps its 12 digits.
    const char *q = p + 1;
    while (*q && strchr("-+ #0", *q)) q++;
    int nWidth = 0;
    while (*q >= '0' && *q <= '9') nWidth = nWidth * 10 + (*q++ - '0');
    while (*q && strchr("hlLqjzt", *q)) q++;
    // A text that ends inside a conversion loses that piece, percent sign included.
    if (!*q) break;
    // There is one value, so later conversions are skipped and print nothing.
    if (!bDone) {
      char szDigits[24];
      // 64 bits need at most 16 hexadecimal digits; holding the width to 16 makes the digits fit
      // szDigits whatever width the text asks for.
      snprintf(szDigits, sizeof(szDigits), *q == 'X' ? "%0*" PRIX64 : "%0*" PRIx64, nWidth > 16 ? 16 : nWidth,
               nValue);
      for (const char *d = szDigits; *d; d++) put(*d);
      bDone = true;
    }
    // p now stands on the conversion letter, and the loop's own step moves past it.
    p = q;
  }
  if (nSize) lpszOut[nAt] = 0;
}

}  // namespace

// The address is stored before the filter goes in, so a report that comes right after has it. A
// null address counts as empty.
void KGame::enableCrashReporter(bool bEnable, const char *lpszAddress) {
  if (bEnable) {
    kCopyText(_szReportAddress, sizeof(_szReportAddress), lpszAddress ? lpszAddress : "");
  } else {
    _szReportAddress[0] = 0;
  }
  gameSetCrashFilter(bEnable);
}

// The pieces are appended in order of importance: what happened, the exception data, the system,
// then the stack. When the buffer fills, strlcat cuts the end, so the outermost frames are lost
// first and the head line stays.
void KGame::formatCrashReport(char *lpszOut, size_t nSize, bool bAssertion, uint32_t nCode, const char *lpszName,
                              bool bHasParam, uint64_t nParam, const char *lpszFile, int32_t nLine,
                              int32_t nFrames, const uint64_t *lpFrames, const char *const *lpszModules) {
  char szLine[kLineSize];
  if (!nSize) return;
  lpszOut[0] = 0;
  if (bAssertion) {
    // A game's own text must keep the conversions in this order, a string and then an int; the
    // crash text below takes an unsigned int and then a string.
    snprintf(szLine, sizeof(szLine), builtin("BUILTIN_ASSERTION"), lpszFile ? lpszFile : "", (int)nLine);
  } else {
    snprintf(szLine, sizeof(szLine), builtin("BUILTIN_CRASH"), (unsigned int)nCode, lpszName ? lpszName : "");
  }
  strlcat(lpszOut, szLine, nSize);
  strlcat(lpszOut, "\n", nSize);
  if (!bAssertion && bHasParam) {
    formatHexValue(szLine, sizeof(szLine), builtin("BUILTIN_CRASH_PARAM"), nParam);
    strlcat(lpszOut, szLine, nSize);
    strlcat(lpszOut, "\n", nSize);
  }
  snprintf(szLine, sizeof(szLine), builtin("BUILTIN_REPORT_BODY"), KMiscTools::getOSVersion(),
           rendererName(KQEL::_renderer));
  strlcat(lpszOut, szLine, nSize);
  strlcat(lpszOut, "\n", nSize);
  for (int32_t i = 0; i < nFrames; i++) {
    // Eight digits are the least, not the most: 0x401000 prints as 0x00401000, while a longer
    // address prints whole. A frame with no module name shows question marks.
    snprintf(szLine, sizeof(szLine), "%d: 0x%08" PRIx64 " (%s)\n", (int)i, lpFrames[i],
             lpszModules[i] ? lpszModules[i] : "????");
    strlcat(lpszOut, szLine, nSize);
  }
}

void KGame::formatCrashLink(char *lpszOut, size_t nSize, const char *lpszReport) {
  char szSubject[kLineSize];
  snprintf(szSubject, sizeof(szSubject), builtin("BUILTIN_REPORT_EMAIL_SUBJECT"), getGameName());
  if (!nSize) return;
  lpszOut[0] = 0;
  // The link's own syntax and the address are passed with false, the free text of subject and
  // report with true, since a raw ampersand or line break there would break up the link.
  appendMailLinkPart(lpszOut, nSize, "mailto:", false);
  appendMailLinkPart(lpszOut, nSize, _szReportAddress, false);
  appendMailLinkPart(lpszOut, nSize, "?subject=", false);
  appendMailLinkPart(lpszOut, nSize, szSubject, true);
  appendMailLinkPart(lpszOut, nSize, "&body=", false);
  appendMailLinkPart(lpszOut, nSize, lpszReport, true);
}

void KGame::reportCrash(bool bAssertion, uint32_t nCode, const char *lpszName, bool bHasParam, uint64_t nParam,
                        const char *lpszFile, int32_t nLine, int32_t nFrames, const uint64_t *lpFrames,
                        const char *const *lpszModules) {
  KGame *lpGame = getGame();
  // gameExit does not return, so lpGame is set from here on.
  if (!lpGame) gameExit(nCode);
  // No event may reach the game while the report is up.
  if (lpGame->_lpKWindow) {
    lpGame->_lpKWindow->setCallBack(nullptr);
    lpGame->_lpKWindow->setQELCallBack(nullptr);
  }
  lpGame->formatCrashReport(g_szReport, sizeof(g_szReport), bAssertion, nCode, lpszName, bHasParam, nParam,
                            lpszFile, nLine, nFrames, lpFrames, lpszModules);
  // The log line comes before the box, so the report is kept even if the box never gets an answer.
  KQEL::logMessage("Game: crash\n\n%s", g_szReport);
  int32_t nAnswer = gameAlertBox(lpGame->builtin("BUILTIN_REPORT_CAPTION"), g_szReport,
                                 lpGame->builtin("BUILTIN_REPORT_SEND"), lpGame->builtin("BUILTIN_REPORT_QUIT"));
  // Only the first button's answer builds the link, from the same text that was shown; a closed
  // box gives that answer as well. Either way the process ends with the exception's code.
  if (nAnswer == 0) {
    lpGame->formatCrashLink(g_szLink, sizeof(g_szLink), g_szReport);
    gameOpenLink(g_szLink);
  }
  gameExit(nCode);
}
