#ifndef KWIDETEXT_H
#define KWIDETEXT_H

// UTF-8 inside the engine, UTF-16 at the system.
#include <windows.h>

#include <stddef.h>

#include <string>

// The one conversion of engine text for the system: into nUnits wide
// characters; false, with a log line, when the text does not fit, since a cut
// path would name another file.
bool utf8ToWide(const char *lpszText, wchar_t *lpszOut, int nUnits);
// The whole text, however long; empty for null or text that is not UTF-8.
std::wstring utf8ToWideString(const char *lpszText);
// Converts into nBytes bytes, cutting at a character boundary when the text
// does not fit; always terminated (nBytes must be at least 1). False when it
// had to cut.
bool wideToUtf8(const wchar_t *lpszText, char *lpszOut, int nBytes);

// The game folder's UTF-8 form from the executable's folder; false when the
// folder is too long for the system's paths or for the buffer.
bool miscGameFolderFromModule(const wchar_t *lpszFolder, char *lpszOut, size_t nSize);

#endif
