/*
 * Turns the bytes of a string table into identifier and text pairs. The constructor makes a
 * private copy in a single byte order with zero padding, and walk parses it from the start on
 * every call. Both count and fill run that same walk, with and without an Output, so the sizes
 * from the first pass match what the second writes. A caller therefore counts, allocates, then
 * fills.
 */
#include "ui/KStringTableReader.h"

#include <string.h>

#include "core/KNewArray.h"
#include "text/KTextEncoding.h"

namespace {

const int32_t kPadding = 4;

bool isBlank(int32_t c) { return c == ' ' || c == '\t'; }
bool isLineBreak(int32_t c) { return c == '\r' || c == '\n'; }

}  // namespace

// Where the second pass writes; the first pass has none and only counts.
struct KStringTableReader::Output {
  int32_t nMaxEntries;
  char **lpIds;
  char **lpTexts;
  char *lpIdBuffer;
  size_t nIdSize;
  char *lpTextBuffer;
  size_t nTextSize;
};

KStringTableReader::KStringTableReader(const uint8_t *lpData, size_t nSize)
    : _lpText(nullptr), _nEncoding(K_ENCODING_ANSI), _nUnitSize(1), _nPosition(0) {
  int32_t nDetected = K_ENCODING_ANSI;
  // Tables beyond 2 GB are not tables: what follows counts positions in 32 bits.
  if (nSize > 0x7FFFFFF0) nSize = 0;
  detectEncoding(lpData, (int32_t)nSize, &nDetected);
  size_t nSkip = 0;
  if (nDetected == K_ENCODING_UTF8) {
    _nEncoding = K_ENCODING_UTF8;
    nSkip = 3;
  } else if (nDetected == K_ENCODING_UTF16_LE || nDetected == K_ENCODING_UTF16_SWAP) {
    _nEncoding = K_ENCODING_UTF16_LE;
    _nUnitSize = 2;
    nSkip = 2;
  }
  size_t nContent = nSize - nSkip;
  if (_nUnitSize == 2) nContent &= ~(size_t)1;  // an odd final byte is ignored
  _lpText = kNewArray<uint8_t>(nContent + kPadding, "a string table");
  // With no copy, peek and next answer 0 at once, so walk finds no entries.
  if (!_lpText) return;  // read as an empty table
  if (nContent) memcpy(_lpText, lpData + nSkip, nContent);
  memset(_lpText + nContent, 0, kPadding);
  if (nDetected == K_ENCODING_UTF16_SWAP) {
    for (size_t i = 0; i < nContent; i += 2) {
      uint8_t nFirst = _lpText[i];
      _lpText[i] = _lpText[i + 1];
      _lpText[i + 1] = nFirst;
    }
  }
}

KStringTableReader::~KStringTableReader() { delete[] _lpText; }

void KStringTableReader::count(int32_t *lpEntries, size_t *lpIdBytes, size_t *lpTextBytes) {
  *lpEntries = walk(nullptr, lpIdBytes, lpTextBytes);
}

int32_t KStringTableReader::fill(int32_t nMaxEntries, char **lpIds, char **lpTexts, char *lpIdBuffer,
                                 size_t *lpIdBytes, char *lpTextBuffer, size_t *lpTextBytes) {
  // The two sizes are read as capacities before walk overwrites them with the bytes needed.
  Output out = {nMaxEntries, lpIds, lpTexts, lpIdBuffer, *lpIdBytes, lpTextBuffer, *lpTextBytes};
  return walk(&out, lpIdBytes, lpTextBytes);
}

int32_t KStringTableReader::peek() const {
  int32_t nAt = _nPosition;
  return _lpText ? decodeChar(_nEncoding, _lpText, &nAt, true) : 0;
}

// A zero ends the content: the position never moves past the padding.
int32_t KStringTableReader::next() {
  int32_t nAt = _nPosition;
  int32_t c = _lpText ? decodeChar(_nEncoding, _lpText, &nAt, true) : 0;
  if (c) _nPosition = nAt;
  return c;
}

// Each round of the main loop skips one blank, line break or comment, or reads one entry. Offsets
// grow even when a buffer is full, so the totals returned are the sizes needed, not the bytes
// written.
int32_t KStringTableReader::walk(Output *lpOut, size_t *lpIdBytes, size_t *lpTextBytes) {
  int32_t nEntries = 0;
  size_t nId = 0, nText = 0;
  _nPosition = 0;
  // Writes one identifier byte, or only counts it; never beyond the buffer.
  auto putId = [&](uint8_t c) {
    if (lpOut && nId < lpOut->nIdSize) lpOut->lpIdBuffer[nId] = (char)c;
    nId++;
  };
  auto putText = [&](int32_t c) {
    uint8_t units[8];
    int32_t nLength = 0;
    encodeChar(units, &nLength, c, _nEncoding);
    // encodeChar answers a length in code units, so a UTF-16 character of one unit takes 2 bytes.
    // A character is written whole or not at all.
    size_t nBytes = (size_t)nLength * (size_t)_nUnitSize;
    if (lpOut && nText + nBytes <= lpOut->nTextSize) memcpy(lpOut->lpTextBuffer + nText, units, nBytes);
    nText += nBytes;
  };
  auto endText = [&]() {
    for (int32_t i = 0; i < _nUnitSize; i++) {
      if (lpOut && nText < lpOut->nTextSize) lpOut->lpTextBuffer[nText] = 0;
      nText++;
    }
  };

  for (int32_t c; (c = peek()) != 0;) {
    if (isLineBreak(c) || isBlank(c)) {
      next();
      continue;
    }
    if (c == '#') {
      while ((c = peek()) != 0 && !isLineBreak(c)) next();
      continue;
    }

    size_t nIdStart = nId, nTextStart = nText;
    while ((c = peek()) != 0 && !isBlank(c) && !isLineBreak(c)) {
      next();
      putId(c < 256 ? (uint8_t)c : '?');
    }
    putId(0);
    // The character that ends the identifier goes with it: after a lone CR or
    // LF the text is on the next line.
    int32_t nEnd = next();
    if (isBlank(nEnd)) {
      while (isBlank(peek())) next();
    }
    // The quote may stand on the next line if a lone CR or LF ended the identifier. After CR LF
    // only the CR is consumed, so the LF is seen here and the text comes out empty.
    if (nEnd && peek() == '"') {
      next();
      while ((c = next()) != 0) {
        if (c == '"') {
          // A quote followed by another yields one quote: "a""b" gives a"b. A single one closes
          // the text, and whatever follows on that line is read by the main loop as the start of a
          // new entry. Without a closing quote the text runs to the end of the content.
          if (peek() != '"') break;
          next();
        } else if (c == '\r') {
          continue;
        }
        putText(c);
      }
    } else if (nEnd) {
      while ((c = peek()) != 0 && !isLineBreak(c)) putText(next());
    }
    endText();

    if (lpOut && nEntries < lpOut->nMaxEntries) {
      // An entry gets both pointers or neither; the test uses the offsets after both terminators,
      // so a text cut short is not handed out.
      bool bFits = nId <= lpOut->nIdSize && nText <= lpOut->nTextSize;
      lpOut->lpIds[nEntries] = bFits ? lpOut->lpIdBuffer + nIdStart : nullptr;
      lpOut->lpTexts[nEntries] = bFits ? lpOut->lpTextBuffer + nTextStart : nullptr;
    }
    nEntries++;
  }
  *lpIdBytes = nId;
  *lpTextBytes = nText;
  return nEntries;
}
