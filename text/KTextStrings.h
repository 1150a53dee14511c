#ifndef KTEXTSTRINGS_H
#define KTEXTSTRINGS_H

#include <stdint.h>

// Counting and colour strings, for texts in any of the encodings of
// KTextEncoding.h. Unknown encodings count nothing.

// Code points before the terminating zero unit.
int32_t countChars(const void *lpText, int32_t nEncoding);
// Code units before the terminating zero unit (bytes, 16-bit or 32-bit units).
int32_t getStringLength(int32_t nEncoding, const void *lpText);
// A colour written as RGB, ARGB, RRGGBB or AARRGGBB hexadecimal digits after
// optional blanks and '#' signs, into r, g, b, a (0..1). Single digits mean
// d x 16; no digits give opaque black and no text leaves white.
void parseColor(const char *lpszText, float *lpColor);

#endif
