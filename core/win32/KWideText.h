#ifndef KWIDETEXT_H
#define KWIDETEXT_H

// UTF-8 inside the engine, UTF-16 at the system.
#include <windows.h>

#include <stddef.h>

// Converts into nUnits wide characters; false when the text does not fit,
// since a cut path would name another file.
bool utf8ToWide(const char *lpszText, wchar_t *lpszOut, int nUnits);
// Converts into nBytes bytes, cutting at a character boundary when the text
// does not fit; always terminated (nBytes must be at least 1).
void wideToUtf8(const wchar_t *lpszText, char *lpszOut, int nBytes);

#endif
