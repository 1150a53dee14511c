#ifndef CTEXTFORMAT_H
#define CTEXTFORMAT_H

#include <stddef.h>
#include <stdint.h>

// Texts of the string table, and identifiers read back from save files, are
// formats written by translators and players' files: never handed to printf.
// This prints such a format with text arguments only:
// - "%s", with flags ("-" left-aligns; the others are accepted and pad with
//   spaces), a decimal width and a precision, takes the next argument, or ""
//   once the arguments are used up;
// - "%%" gives "%";
// - every other sequence ("%*s", "%d", "%n", a lone "%" at the end) is copied
//   as it stands.
// A format whose only conversions are "%s" and "%%" prints as printf would.
// The output is cut to nSize - 1 characters and always ends with a zero byte
// (nothing is written when nSize is 0); the result is its length.
size_t formatWithTexts(char *lpszOut, size_t nSize, const char *lpszFormat, const char *const *lpArgs,
                       int32_t nArgs);

// The size of a text formatted for a sprite: 2047 characters and the zero.
#define CTEXTFORMAT_TEXTSIZE 2048

#endif
