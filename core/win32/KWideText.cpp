/*
 * Converts text with the Windows code page functions, passing -1 as the length so that the
 * terminator is converted and counted too. The two functions that build a string call the system
 * twice, first to measure and then to convert.
 */
#include "core/win32/KWideText.h"

#include <string.h>

#include <string>

#include "core/KQEL.h"

bool utf8ToWide(const char *lpszText, wchar_t *lpszOut, int nUnits) {
  if (MultiByteToWideChar(CP_UTF8, 0, lpszText, -1, lpszOut, nUnits)) return true;
  KQEL::logMessage("System: '%.300s' is too long for the system (%d units), ERROR", lpszText, nUnits - 1);
  return false;
}

std::wstring utf8ToWideString(const char *lpszText) {
  if (!lpszText) return std::wstring();
  int nUnits = MultiByteToWideChar(CP_UTF8, 0, lpszText, -1, nullptr, 0);
  if (nUnits <= 0) return std::wstring();
  std::wstring text((size_t)nUnits, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, lpszText, -1, &text[0], nUnits);
  // The count includes the terminator, which must not become part of the string: "abc" gives 4
  // units and a length of 3.
  text.resize((size_t)nUnits - 1);
  return text;
}

bool wideToUtf8(const wchar_t *lpszText, char *lpszOut, int nBytes) {
  int nNeeded = WideCharToMultiByte(CP_UTF8, 0, lpszText, -1, nullptr, 0, nullptr, nullptr);
  if (nNeeded <= 0) {
    lpszOut[0] = 0;
    return false;
  }
  std::string text((size_t)nNeeded, '\0');
  WideCharToMultiByte(CP_UTF8, 0, lpszText, -1, &text[0], nNeeded, nullptr, nullptr);
  size_t nLength = text.size() - 1;
  bool bWhole = nLength < (size_t)nBytes;
  if (!bWhole) {
    // For the bytes 61 C3 A9 62 and nBytes 3, nLength starts at 2, where A9 is a continuation
    // byte, and drops to 1, so only 61 is kept.
    nLength = (size_t)nBytes - 1;
    // Back off continuation bytes so that no character is cut in half.
    while (nLength > 0 && ((unsigned char)text[nLength] & 0xC0) == 0x80) nLength--;
  }
  memcpy(lpszOut, text.data(), nLength);
  lpszOut[nLength] = 0;
  return bWhole;
}
