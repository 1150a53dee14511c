// The process-wide character set that every TrueType font renders.
#include <string.h>

#include <new>

#include "text/KTextEncoding.h"
#include "text/KTrueText.h"

int32_t KTrueText::_charSet[K_TRUETEXT_MAXCHARSET];
int32_t KTrueText::_nCharSetCount = -1;
int32_t KTrueText::_nCharSetEncoding = 0;

bool KTrueText::setCharacterSet(int32_t nCount, const char *const *lpTexts, int32_t nEncoding) {
  // One bit per code point up to U+10FFFF marks those already in the set.
  const size_t nMapBytes = (0x10FFFF + 1) / 8;
  unsigned char *lpSeen = new (std::nothrow) unsigned char[nMapBytes]();
  if (!lpSeen) return false;
  auto add = [&](int32_t c) {
    if (_nCharSetCount >= K_TRUETEXT_MAXCHARSET) return false;
    lpSeen[c >> 3] |= (unsigned char)(1 << (c & 7));
    _charSet[_nCharSetCount++] = c;
    return true;
  };
  _nCharSetCount = 0;
  add(0xFFFD);
  for (int32_t c = 0x20; c <= 0x7F; c++) add(c);
  bool bComplete = true;
  for (int32_t i = 0; i < nCount && lpTexts && bComplete; i++) {
    if (!lpTexts[i]) continue;
    int32_t nPos = 0, c;
    while ((c = decodeChar(nEncoding, lpTexts[i], &nPos, true)) != 0) {
      if (c < 0x20 || c > 0x10FFFF || c == 0xFEFF || c == 0xFFFD) continue;
      if (lpSeen[c >> 3] & (1 << (c & 7))) continue;
      if (!add(c)) {
        bComplete = false;
        break;
      }
    }
  }
  delete[] lpSeen;
  _nCharSetEncoding = nEncoding;
  sortCharacterSet();
  return bComplete;
}

void KTrueText::sortCharacterSet() {
  // An insertion sort: the set is short and mostly in order already.
  for (int32_t i = 1; i < _nCharSetCount; i++) {
    int32_t c = _charSet[i], j = i;
    for (; j > 0 && _charSet[j - 1] > c; j--) _charSet[j] = _charSet[j - 1];
    _charSet[j] = c;
  }
}
