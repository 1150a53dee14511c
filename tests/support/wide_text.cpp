/*
 * Converts between UTF-8 and UTF-16 through the Windows API, with one call for the length and a
 * second for the text.
 */
#include "tests/support/wide_text.h"

#ifdef _WIN32
#include <windows.h>

#include <vector>

std::wstring wide(const std::string &text) {
  int nLength = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  // The length includes the terminating zero, as -1 is passed; after a failure it is 0, and one
  // zeroed element gives an empty text.
  std::vector<wchar_t> buffer(nLength > 0 ? nLength : 1);
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, buffer.data(), (int)buffer.size());
  return buffer.data();
}

std::string utf8(const wchar_t *lpszText) {
  int nLength = WideCharToMultiByte(CP_UTF8, 0, lpszText, -1, nullptr, 0, nullptr, nullptr);
  std::vector<char> buffer(nLength > 0 ? nLength : 1);
  WideCharToMultiByte(CP_UTF8, 0, lpszText, -1, buffer.data(), (int)buffer.size(), nullptr, nullptr);
  return buffer.data();
}
#endif
