// The media control interface's command strings, in UTF-16 at the system.
#include <windows.h>
#include <mmsystem.h>

#include <string>

#include "core/KMiscToolsPlatform.h"
#include "core/win32/KWideText.h"

bool miscShortPath(const char *lpszPath, char *lpszOut, size_t nSize) {
  std::wstring path = utf8ToWideString(lpszPath);
  wchar_t szShort[MAX_PATH];
  // An empty conversion fails without asking the system. GetShortPathNameW returns 0 on failure
  // and the size it needs when the buffer is too small, so only 1 to MAX_PATH - 1 means szShort
  // holds a terminated path.
  DWORD nLength = path.empty() ? 0 : GetShortPathNameW(path.c_str(), szShort, MAX_PATH);
  if (nLength == 0 || nLength >= MAX_PATH) return false;
  return wideToUtf8(szShort, lpszOut, (int)nSize);
}

bool miscSendMusicCommand(const char *lpszCommand, char *lpszAnswer, size_t nAnswerSize, char *lpszError,
                          size_t nErrorSize) {
  wchar_t szAnswer[256] = L"";
  MCIERROR nError = mciSendStringW(utf8ToWideString(lpszCommand).c_str(), szAnswer, 256, nullptr);
  if (nError) {
    wchar_t szError[256] = L"";
    // An error code the system has no text for is reported by its number.
    if (!mciGetErrorStringW(nError, szError, 256)) swprintf(szError, 256, L"error %lu", (unsigned long)nError);
    if (lpszError && nErrorSize) wideToUtf8(szError, lpszError, (int)nErrorSize);
    return false;
  }
  // A zero size is skipped because wideToUtf8 needs room for the terminator.
  if (lpszAnswer && nAnswerSize) wideToUtf8(szAnswer, lpszAnswer, (int)nAnswerSize);
  return true;
}
