/*
 * Converts single characters between code points and ANSI, UTF-8, UTF-16 or UTF-32 text. The
 * caller carries a position from call to call, and decodeChar and encodeChar move it by the code
 * units they use. No buffer length is passed: decoding relies on a zero code unit at the end of
 * the text, and encoding relies on the caller having left room. The global encoding is plain
 * shared state without locking.
 */
#include "text/KTextEncoding.h"

#include <string.h>

namespace {

int32_t g_nGlobalTextEncoding = K_ENCODING_ANSI;

// Code units are read and written through memcpy: texts need not be aligned.
uint32_t readUnit16(const void *lpText, int32_t nIndex, bool bSwapped) {
  uint16_t nUnit;
  memcpy(&nUnit, (const uint8_t *)lpText + (size_t)nIndex * 2, 2);
  // The cast drops the bits shifted above 16: 0x4100 becomes 0x410041 and then 0x0041.
  return bSwapped ? (uint32_t)(uint16_t)(nUnit << 8 | nUnit >> 8) : nUnit;
}

void writeUnit16(void *lpBuffer, int32_t nIndex, uint32_t nValue, bool bSwapped) {
  uint16_t nUnit = (uint16_t)nValue;
  if (bSwapped) nUnit = (uint16_t)(nUnit << 8 | nUnit >> 8);
  memcpy((uint8_t *)lpBuffer + (size_t)nIndex * 2, &nUnit, 2);
}

bool isHighSurrogate(uint32_t nUnit) { return nUnit >= 0xD800 && nUnit <= 0xDBFF; }
bool isLowSurrogate(uint32_t nUnit) { return nUnit >= 0xDC00 && nUnit <= 0xDFFF; }
bool isContinuation(uint8_t c) { return (c & 0xC0) == 0x80; }

int32_t combineSurrogates(uint32_t nHigh, uint32_t nLow) {
  // The pair D83D DE00 gives 0x3D << 10 | 0x200 = 0xF600, and adding 0x10000 makes 0x1F600.
  return (int32_t)(0x10000 + ((nHigh - 0xD800) << 10 | (nLow - 0xDC00)));
}

// Continuation bytes are taken as they come (their top bits are not checked),
// but a zero one ends the text: the result is 0 and the position stays on it,
// so a character cut by the end never reads past the terminator.
int32_t decodeUtf8Forward(const uint8_t *lpText, int32_t *lpPosition) {
  uint8_t c = lpText[*lpPosition];
  int32_t nMore;
  uint32_t nValue;
  if (c < 0x80) {
    nMore = 0;
    nValue = c;
  } else if ((c & 0xE0) == 0xC0) {
    nMore = 1;
    nValue = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    nMore = 2;
    nValue = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    nMore = 3;
    nValue = c & 0x07;
  } else {
    // A stray continuation byte or 0xF8..0xFF stands for itself.
    nMore = 0;
    nValue = c;
  }
  (*lpPosition)++;
  for (int32_t i = 0; i < nMore; i++) {
    uint8_t b = lpText[*lpPosition];
    if (b == 0) return 0;
    // Each further byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    nValue = nValue << 6 | (b & 0x3F);
    (*lpPosition)++;
  }
  return (int32_t)nValue;
}

}  // namespace

bool detectEncoding(const void *lpBytes, int32_t nLength, int32_t *lpEncoding) {
  // *lpEncoding is left untouched when there are no bytes.
  if (!lpBytes || nLength <= 0) return false;
  const uint8_t *p = (const uint8_t *)lpBytes;
  *lpEncoding = K_ENCODING_ANSI;
  if (nLength > 2) {
    // A little-endian UTF-32 mark starts with the same two bytes, so it is answered as UTF-16 too.
    if (p[0] == 0xFF && p[1] == 0xFE) {
      *lpEncoding = K_ENCODING_UTF16_LE;
      return true;
    }
    if (p[0] == 0xFE && p[1] == 0xFF) {
      *lpEncoding = K_ENCODING_UTF16_SWAP;
      return true;
    }
  }
  if (nLength > 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) *lpEncoding = K_ENCODING_UTF8;
  return true;
}

int32_t decodeChar(int32_t nEncoding, const void *lpText, int32_t *lpPosition, bool bForward) {
  // K_ENCODING_FONT is -1 and is refused here, so callers must replace it with a real encoding
  // first.
  if (nEncoding < K_ENCODING_ANSI || nEncoding > K_ENCODING_UTF32) return 0;
  if (!bForward && *lpPosition <= 0) return 0;
  const uint8_t *lpBytes = (const uint8_t *)lpText;
  switch (nEncoding) {
    case K_ENCODING_ANSI:
      // The position also moves past a zero byte, so a caller has to stop at the first 0 and not
      // decode on.
      if (bForward) return lpBytes[(*lpPosition)++];
      return lpBytes[--*lpPosition];

    case K_ENCODING_UTF8: {
      if (bForward) return decodeUtf8Forward(lpBytes, lpPosition);
      // Steps back over continuation bytes to the lead byte, then decodes forward on a copy of the
      // position, so that *lpPosition ends at the character's start. With 61 E2 82 AC and position
      // 4 it stops at 1 and returns 0x20AC.
      int32_t nStart = *lpPosition - 1;
      while (nStart > 0 && isContinuation(lpBytes[nStart])) nStart--;
      int32_t nAt = nStart;
      int32_t nCodePoint = decodeUtf8Forward(lpBytes, &nAt);
      *lpPosition = nStart;
      return nCodePoint;
    }

    case K_ENCODING_UTF32: {
      int32_t nIndex = bForward ? (*lpPosition)++ : --*lpPosition;
      uint32_t nUnit;
      memcpy(&nUnit, lpBytes + (size_t)nIndex * 4, 4);
      return (int32_t)nUnit;
    }

    // Only the three 16-bit encodings arrive here, as the range check above turned away the rest.
    default: {
      bool bSwapped = nEncoding == K_ENCODING_UTF16_SWAP;
      if (bForward) {
        uint32_t nUnit = readUnit16(lpText, (*lpPosition)++, bSwapped);
        if (isHighSurrogate(nUnit)) {
          // Reading one unit ahead stays inside the text: the unit before was not zero, so this is
          // at worst the terminator.
          uint32_t nNext = readUnit16(lpText, *lpPosition, bSwapped);
          if (isLowSurrogate(nNext)) {
            (*lpPosition)++;
            return combineSurrogates(nUnit, nNext);
          }
        }
        // A high surrogate without its partner is returned as it stands, and the unit after it is
        // left for the next call.
        return (int32_t)nUnit;
      }
      uint32_t nUnit = readUnit16(lpText, --*lpPosition, bSwapped);
      if (isLowSurrogate(nUnit) && *lpPosition > 0) {
        uint32_t nPrevious = readUnit16(lpText, *lpPosition - 1, bSwapped);
        if (isHighSurrogate(nPrevious)) {
          --*lpPosition;
          return combineSurrogates(nPrevious, nUnit);
        }
      }
      return (int32_t)nUnit;
    }
  }
}

void encodeChar(void *lpBuffer, int32_t *lpPosition, int32_t nCodePoint, int32_t nEncoding) {
  uint8_t *lpBytes = (uint8_t *)lpBuffer;
  // As unsigned, a negative code point exceeds the limits below and becomes '?', except in UTF-32,
  // which stores the bits as given.
  uint32_t nValue = (uint32_t)nCodePoint;
  switch (nEncoding) {
    case K_ENCODING_ANSI:
      lpBytes[(*lpPosition)++] = nValue < 256 ? (uint8_t)nValue : '?';
      break;

    case K_ENCODING_UTF8:
      if (nValue < 0x80) {
        lpBytes[(*lpPosition)++] = (uint8_t)nValue;
      } else if (nValue < 0x800) {
        lpBytes[(*lpPosition)++] = (uint8_t)(0xC0 | nValue >> 6);
        lpBytes[(*lpPosition)++] = (uint8_t)(0x80 | (nValue & 0x3F));
      } else if (nValue < 0x10000) {
        lpBytes[(*lpPosition)++] = (uint8_t)(0xE0 | nValue >> 12);
        lpBytes[(*lpPosition)++] = (uint8_t)(0x80 | (nValue >> 6 & 0x3F));
        lpBytes[(*lpPosition)++] = (uint8_t)(0x80 | (nValue & 0x3F));
      } else if (nValue < 0x110000) {
        lpBytes[(*lpPosition)++] = (uint8_t)(0xF0 | nValue >> 18);
        lpBytes[(*lpPosition)++] = (uint8_t)(0x80 | (nValue >> 12 & 0x3F));
        lpBytes[(*lpPosition)++] = (uint8_t)(0x80 | (nValue >> 6 & 0x3F));
        lpBytes[(*lpPosition)++] = (uint8_t)(0x80 | (nValue & 0x3F));
      } else {
        lpBytes[(*lpPosition)++] = '?';
      }
      break;

    case K_ENCODING_UTF16:
    case K_ENCODING_UTF16_LE:
    case K_ENCODING_UTF16_SWAP: {
      bool bSwapped = nEncoding == K_ENCODING_UTF16_SWAP;
      if (nValue < 0x10000) {
        writeUnit16(lpBuffer, (*lpPosition)++, nValue, bSwapped);
      } else if (nValue < 0x110000) {
        writeUnit16(lpBuffer, (*lpPosition)++, 0xD800 + ((nValue - 0x10000) >> 10), bSwapped);
        // 0x10000 has no low ten bits, so they are taken without subtracting it: 0x1F600 gives
        // D83D and DE00.
        writeUnit16(lpBuffer, (*lpPosition)++, 0xDC00 + (nValue & 0x3FF), bSwapped);
      } else {
        writeUnit16(lpBuffer, (*lpPosition)++, '?', bSwapped);
      }
      break;
    }

    case K_ENCODING_UTF32:
      memcpy(lpBytes + (size_t)(*lpPosition)++ * 4, &nValue, 4);
      break;

    default:
      break;
  }
}

int32_t getGlobalTextEncoding() { return g_nGlobalTextEncoding; }

void setGlobalTextEncoding(int32_t nEncoding) { g_nGlobalTextEncoding = nEncoding; }
