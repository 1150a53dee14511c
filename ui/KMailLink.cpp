/*
 * Appends text to a bounded link buffer, escaping as it goes, so a link is built by repeated calls
 * on the same buffer.
 */
#include "ui/KMailLink.h"

#include <string.h>

void appendMailLinkPart(char *lpszLink, size_t nSize, const char *lpszPart, bool bField) {
  static const char kHex[] = "0123456789abcdef";
  if (nSize == 0) return;
  size_t nAt = strnlen(lpszLink, nSize - 1);
  for (const unsigned char *p = (const unsigned char *)lpszPart; *p; p++) {
    bool bEscape = *p < 32 || *p > 127 || (bField && (*p == '&' || *p == '%' || *p == '#'));
    size_t nNeed = bEscape ? 3 : 1;
    // With nSize 8 and 5 characters held, an escape needs 5 + 3 = 8 > 7 and ends the loop.
    if (nAt + nNeed > nSize - 1) break;
    if (bEscape) {
      lpszLink[nAt++] = '%';
      lpszLink[nAt++] = kHex[*p >> 4];
      lpszLink[nAt++] = kHex[*p & 15];
    } else {
      lpszLink[nAt++] = (char)*p;
    }
  }
  lpszLink[nAt] = 0;
}
