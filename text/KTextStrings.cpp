/*
 * Measures zero-terminated texts in code units or code points and turns hexadecimal colour strings
 * into four floats. Both counting functions switch on the encoding and read wide units through
 * unit16 and unit32; countChars falls back to getStringLength for everything but UTF-8 and UTF-16.
 * Sequences are not validated, so malformed text is counted by the same byte and unit rules.
 */
#include "text/KTextStrings.h"

#include <string.h>

#include "text/KTextEncoding.h"

namespace {

// Units are copied out, so a text need not be aligned to its unit size.
uint16_t unit16(const void *lpText, int32_t nIndex) {
  uint16_t nUnit;
  memcpy(&nUnit, (const unsigned char *)lpText + (size_t)nIndex * 2, 2);
  return nUnit;
}

uint32_t unit32(const void *lpText, int32_t nIndex) {
  uint32_t nUnit;
  memcpy(&nUnit, (const unsigned char *)lpText + (size_t)nIndex * 4, 4);
  return nUnit;
}

uint16_t swapped(uint16_t nUnit) { return (uint16_t)((nUnit >> 8) | (nUnit << 8)); }

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

uint32_t hexValue(char c) {
  // Expects a character that passed isHexDigit. Setting bit 0x20 folds upper case to lower: 'B'
  // (0x42) becomes 'b' (0x62), giving 11.
  if (c <= '9') return (uint32_t)(c - '0');
  return (uint32_t)((c | 0x20) - 'a' + 10);
}

}  // namespace

int32_t getStringLength(int32_t nEncoding, const void *lpText) {
  if (!lpText) return 0;
  int32_t n = 0;
  switch (nEncoding) {
    case K_ENCODING_ANSI:
    case K_ENCODING_UTF8:
      return (int32_t)strlen((const char *)lpText);
    case K_ENCODING_UTF16:
    case K_ENCODING_UTF16_LE:
    // No byte swap is needed here, since a zero unit is zero in either byte order.
    case K_ENCODING_UTF16_SWAP:
      while (unit16(lpText, n)) n++;
      return n;
    case K_ENCODING_UTF32:
      while (unit32(lpText, n)) n++;
      return n;
    default:
      return 0;
  }
}

int32_t countChars(const void *lpText, int32_t nEncoding) {
  if (!lpText) return 0;
  int32_t nCount = 0;
  switch (nEncoding) {
    case K_ENCODING_UTF8:
      // Continuation bytes 0x80..0xBF are skipped, so the three bytes E2 82 AC count as one.
      for (const unsigned char *p = (const unsigned char *)lpText; *p; p++)
        if (*p < 0x80 || *p > 0xBF) nCount++;
      return nCount;
    case K_ENCODING_UTF16:
    case K_ENCODING_UTF16_LE:
    case K_ENCODING_UTF16_SWAP:
      for (int32_t i = 0;; i++) {
        uint16_t nUnit = unit16(lpText, i);
        if (!nUnit) return nCount;
        if (nEncoding == K_ENCODING_UTF16_SWAP) nUnit = swapped(nUnit);
        // A high surrogate is skipped and its low half counted, so a pair gives one.
        if (nUnit < 0xD800 || nUnit > 0xDBFF) nCount++;
      }
    default:
      return getStringLength(nEncoding, lpText);
  }
}

void parseColor(const char *lpszText, float *lpColor) {
  for (int i = 0; i < 4; i++) lpColor[i] = 1;
  if (!lpszText) return;
  while (*lpszText == ' ' || *lpszText == '\t') lpszText++;
  while (*lpszText == '#') lpszText++;
  // Longer runs keep their low 32 bits, as the value of the whole run would.
  uint32_t nValue = 0;
  int32_t nDigits = 0;
  for (; isHexDigit(*lpszText); lpszText++, nDigits++) nValue = (nValue << 4) | hexValue(*lpszText);
  uint32_t a, r, g, b;
  // F stays below full intensity in the short forms: "F80" gives 240, 128 and 0 out of 255.
  if (nDigits <= 3) {
    a = 0xFF;
    r = ((nValue >> 8) & 15) * 16;
    g = ((nValue >> 4) & 15) * 16;
    b = (nValue & 15) * 16;
  } else if (nDigits == 4) {
    a = ((nValue >> 12) & 15) * 16;
    r = ((nValue >> 8) & 15) * 16;
    g = ((nValue >> 4) & 15) * 16;
    b = (nValue & 15) * 16;
  } else if (nDigits <= 6) {
    // Five digits act as six with a leading zero: "12345" gives 0x01, 0x23, 0x45.
    a = 0xFF;
    r = (nValue >> 16) & 0xFF;
    g = (nValue >> 8) & 0xFF;
    b = nValue & 0xFF;
  } else {
    a = nValue >> 24;
    r = (nValue >> 16) & 0xFF;
    g = (nValue >> 8) & 0xFF;
    b = nValue & 0xFF;
  }
  lpColor[0] = (float)r / 255.0f;
  lpColor[1] = (float)g / 255.0f;
  lpColor[2] = (float)b / 255.0f;
  lpColor[3] = (float)a / 255.0f;
}
