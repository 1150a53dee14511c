// UTF-8 and the system's UTF-16 for the Windows-only tests that call the
// system's wide functions directly.
#ifndef WIDE_TEXT_H
#define WIDE_TEXT_H

#ifdef _WIN32
#include <string>

std::wstring wide(const std::string &text);
std::string utf8(const wchar_t *lpszText);
#endif

#endif
