#include "player/sprites/CTextFormat.h"

#include <string.h>

namespace {

// Appends within the output, keeping room for the zero byte.
struct Output {
  char *lpszOut;
  size_t nSize;
  size_t nLength;

  void put(char c, size_t nCount = 1) {
    while (nCount-- > 0 && nLength + 1 < nSize) lpszOut[nLength++] = c;
  }
  void put(const char *lpszText, size_t nLength) {
    for (size_t i = 0; i < nLength; i++) put(lpszText[i]);
  }
  bool full() const { return nLength + 1 >= nSize; }
};

// A decimal number, saturated: a width of a billion digits pads no further
// than the output goes.
size_t readNumber(const char *&p) {
  size_t n = 0;
  while (*p >= '0' && *p <= '9') {
    if (n < 1000000) n = n * 10 + (size_t)(*p - '0');
    p++;
  }
  return n;
}

}  // namespace

size_t formatWithTexts(char *lpszOut, size_t nSize, const char *lpszFormat, const char *const *lpArgs,
                       int32_t nArgs) {
  if (!lpszOut || nSize == 0) return 0;
  Output out = {lpszOut, nSize, 0};
  int32_t nNextArg = 0;
  for (const char *p = lpszFormat ? lpszFormat : ""; *p && !out.full();) {
    if (*p != '%') {
      out.put(*p++);
      continue;
    }
    const char *lpszStart = p++;
    if (*p == '%') {
      out.put('%');
      p++;
      continue;
    }
    bool bLeft = false;
    for (; *p && strchr("-+ #0", *p); p++) {
      if (*p == '-') bLeft = true;
    }
    size_t nWidth = readNumber(p);
    bool bPrecision = *p == '.';
    size_t nPrecision = 0;
    if (bPrecision) nPrecision = readNumber(++p);
    if (*p != 's') {
      // Not a text conversion: the sequence stays text, and the character
      // that ended it is read again as text.
      out.put(lpszStart, (size_t)(p - lpszStart));
      continue;
    }
    p++;
    const char *lpszArg = nNextArg < nArgs && lpArgs && lpArgs[nNextArg] ? lpArgs[nNextArg] : "";
    nNextArg++;
    size_t nLength = bPrecision ? strnlen(lpszArg, nPrecision) : strlen(lpszArg);
    size_t nPad = nWidth > nLength ? nWidth - nLength : 0;
    if (!bLeft) out.put(' ', nPad);
    out.put(lpszArg, nLength);
    if (bLeft) out.put(' ', nPad);
  }
  lpszOut[out.nLength] = 0;
  return out.nLength;
}
