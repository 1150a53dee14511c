// The bitmap font's table file: a "%ktext " header line (version, pages,
// characters, line height, kerning pairs), one line of ten numbers per
// character and one of three per kerning pair.
#include <stdlib.h>
#include <string.h>

#include <new>

#include "core/KQEL.h"
#include "text/KText.h"

namespace {

const char kMagic[] = "%ktext ";
const size_t kMagicSize = 7;
const size_t kMaxLineRead = 255;  // characters of a record line that are read

// The lines of a terminated text, one at a time.
class LineReader {
public:
  explicit LineReader(const char *lpszText) : _p(lpszText) {}

  // The next line, cut to nMax characters, into lpszLine (nMax + 1 bytes);
  // false at the end of the text.
  bool next(char *lpszLine, size_t nMax) {
    if (!*_p) return false;
    size_t n = strcspn(_p, "\r\n");
    size_t nKept = n < nMax ? n : nMax;
    memcpy(lpszLine, _p, nKept);
    lpszLine[nKept] = 0;
    _p += n;
    _p += strspn(_p, "\r\n");
    return true;
  }
  // Lines left, counting a last line without a line end.
  int32_t countLeft() const {
    int32_t nLines = 0;
    for (const char *p = _p; *p;) {
      p += strcspn(p, "\r\n");
      p += strspn(p, "\r\n");
      nLines++;
    }
    return nLines;
  }

private:
  const char *_p;
};

// Up to nMax whitespace-separated integers from the start of the line, as
// "%ld" reads them, clamped to 32 bits; the number read.
int32_t readNumbers(const char *lpszLine, int32_t *lpValues, int32_t nMax) {
  int32_t n = 0;
  const char *p = lpszLine;
  while (n < nMax) {
    char *lpEnd;
    long long v = strtoll(p, &lpEnd, 10);
    if (lpEnd == p) break;
    lpValues[n++] = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
    p = lpEnd;
  }
  return n;
}

bool validChar(int32_t nChar) { return nChar >= 0 && nChar <= 0x10FFFF; }

// The header line after the magic: version 1 to 3, pages, characters, and
// from version 2 the line height, from version 3 the kerning pairs. The
// counts of characters and pairs wanted come back in nChars and nPairs.
// Without a name, nothing is logged.
bool readHeader(LineReader &lines, const char *lpszName, KTextTableFile *lpTable, int32_t &nChars, int32_t &nPairs) {
  char szLine[kMaxLineRead + 1];
  int32_t header[5] = {0, 0, 0, 0, 0};
  int32_t nHeader = lines.next(szLine, kMaxLineRead) ? readNumbers(szLine, header, 5) : 0;
  if (nHeader < 3 || header[0] < 1 || header[0] > 3) {
    if (lpszName) KQEL::logMessage("KText: '%s' has no font table header of version 1 to 3, ERROR", lpszName);
    return false;
  }
  lpTable->nVersion = header[0];
  lpTable->nPages = header[1] < 0 ? 0 : header[1];
  if (lpTable->nPages > K_TEXTFACE_MAXPAGES) {
    if (lpszName)
      KQEL::logMessage("KText: '%s' names %d pages, the first %d are loaded", lpszName, (int)lpTable->nPages,
                       K_TEXTFACE_MAXPAGES);
    lpTable->nPages = K_TEXTFACE_MAXPAGES;
  }
  lpTable->nLineHeight = header[0] >= 2 ? (nHeader >= 4 && header[3] > 0 ? header[3] : 0) : -1;
  nPairs = header[0] == 3 && nHeader >= 5 && header[4] > 0 ? header[4] : 0;
  nChars = header[2] > 0 ? header[2] : 0;
  return true;
}

// Up to nWanted character lines; damaged ones are counted in nDropped. The
// list ends with a character 0.
void readCharacters(LineReader &lines, int32_t nWanted, KTextTableFile *lpTable, int32_t &nDropped) {
  char szLine[kMaxLineRead + 1];
  int32_t nChars = 0;
  for (int32_t i = 0; i < nWanted && lines.next(szLine, kMaxLineRead); i++) {
    int32_t v[10];
    if (readNumbers(szLine, v, 10) < 10 || !validChar(v[0]) || v[7] < 0 || v[7] >= K_TEXTFACE_MAXPAGES) {
      nDropped++;
      continue;
    }
    KTextCharacter &c = lpTable->lpChars[nChars++];
    c.nChar = v[0];
    c.fX1 = (float)v[1];
    c.fY1 = (float)v[2];
    c.fX2 = (float)v[3];
    c.fY2 = (float)v[4];
    c.fAdvance = (float)v[5];
    c.fHeight = (float)v[6];
    c.nPage = v[7];
    c.fXOffset = (float)v[8];
    c.fYOffset = (float)v[9];
  }
  lpTable->lpChars[nChars].nChar = 0;
  lpTable->nChars = nChars;
}

// Up to nWanted kerning pair lines, the list ended by a first character 0.
void readPairs(LineReader &lines, int32_t nWanted, KTextTableFile *lpTable, int32_t &nDropped) {
  char szLine[kMaxLineRead + 1];
  int32_t nPairs = 0;
  for (int32_t i = 0; i < nWanted && lines.next(szLine, kMaxLineRead); i++) {
    int32_t v[3];
    if (readNumbers(szLine, v, 3) < 3 || !validChar(v[0]) || !validChar(v[1])) {
      nDropped++;
      continue;
    }
    lpTable->lpPairs[nPairs].nFirst = v[0];
    lpTable->lpPairs[nPairs].nSecond = v[1];
    lpTable->lpPairs[nPairs].fAmount = (float)v[2];
    nPairs++;
  }
  lpTable->lpPairs[nPairs].nFirst = 0;
}

// The table from the text after the magic.
bool parseTable(const char *lpszText, const char *lpszName, KTextTableFile *lpTable) {
  // A zero byte ends the text as it would end the file for a line reader.
  LineReader lines(lpszText);
  int32_t nCharsWanted = 0, nPairsWanted = 0;
  if (!readHeader(lines, lpszName, lpTable, nCharsWanted, nPairsWanted)) return false;

  // Counts are capped by the lines the file holds.
  int32_t nLinesLeft = lines.countLeft();
  if (nCharsWanted > nLinesLeft) nCharsWanted = nLinesLeft;
  if (nPairsWanted > nLinesLeft - nCharsWanted) nPairsWanted = nLinesLeft - nCharsWanted;
  lpTable->lpChars = new (std::nothrow) KTextCharacter[nCharsWanted + 1]();
  lpTable->lpPairs = new (std::nothrow) KTextKerningPair[nPairsWanted + 1]();
  if (!lpTable->lpChars || !lpTable->lpPairs) {
    delete[] lpTable->lpChars;
    delete[] lpTable->lpPairs;
    memset(lpTable, 0, sizeof(*lpTable));
    return false;
  }

  int32_t nDropped = 0;
  readCharacters(lines, nCharsWanted, lpTable, nDropped);
  readPairs(lines, nPairsWanted, lpTable, nDropped);
  if (nDropped)
    KQEL::logMessage("KText: '%s': %d damaged lines left out (code point, page or numbers), WARNING", lpszName,
                     (int)nDropped);
  return true;
}

// Whether the bytes start as a font table does.
bool hasMagic(const unsigned char *lpData, size_t nSize) {
  return lpData && nSize >= 8 && memcmp(lpData, kMagic, kMagicSize) == 0;
}

}  // namespace

bool kParseFontTable(const unsigned char *lpData, size_t nSize, const char *lpszName, KTextTableFile *lpTable) {
  memset(lpTable, 0, sizeof(*lpTable));
  if (!hasMagic(lpData, nSize)) {
    KQEL::logMessage("KText: '%s' is not a font table, ERROR", lpszName);
    return false;
  }
  // Parsing reads a terminated copy: the file need not end its last line.
  char *lpszText = new (std::nothrow) char[nSize + 1];
  if (!lpszText) return false;
  memcpy(lpszText, lpData, nSize);
  lpszText[nSize] = 0;
  bool bParsed = parseTable(lpszText + kMagicSize, lpszName, lpTable);
  delete[] lpszText;
  return bParsed;
}

bool kReadFontTableHeader(const unsigned char *lpStart, size_t nSize, KTextTableHeader *lpHeader) {
  if (!hasMagic(lpStart, nSize)) return false;
  // The header line is read as the whole file's reader reads it: a zero
  // byte ends it, and no more than its first characters count.
  char szText[K_FONTTABLE_HEADERBYTES + 1];
  size_t nText = nSize < K_FONTTABLE_HEADERBYTES ? nSize : K_FONTTABLE_HEADERBYTES;
  memcpy(szText, lpStart, nText);
  szText[nText] = 0;
  LineReader lines(szText + kMagicSize);
  KTextTableFile table;
  memset(&table, 0, sizeof(table));
  if (!readHeader(lines, nullptr, &table, lpHeader->nChars, lpHeader->nPairs)) return false;
  lpHeader->nPages = table.nPages;
  return true;
}
