#ifndef KTEXT_H
#define KTEXT_H

#include <stdint.h>

#include "core/KObjectBase.h"
#include "core/KQEL.h"
#include "text/KTextFace.h"

// One character of a bitmap font's table: its rectangle on a page (x2 and y2
// inclusive), advance, height and offsets. A code point of 0 ends a table.
struct KTextCharacter {
  int32_t nChar;
  float fX1, fY1, fX2, fY2;
  float fAdvance;
  float fHeight;
  int32_t nPage;
  float fXOffset;
  float fYOffset;
};

// A kerning pair handed to setFontTable; a first code point of 0 ends the list.
struct KTextKerningPair {
  int32_t nFirst;
  int32_t nSecond;
  float fAmount;  // pixels
};

// One kerning entry of a font's hash of 4096 buckets.
class KTextKerningEntry : public KObjectListable {
public:
  int32_t nFirst;
  int32_t nSecond;
  float fAmount;
  KTextKerningEntry *lpNextInBucket;
  int32_t nBucket;
};

#define K_TEXT_BLOCKCHARS 2048   // code points per lookup block
#define K_TEXT_KERNBUCKETS 4096

// The kerning hash shared by both fonts: 4096 buckets keyed by the low six
// bits of both code points, newest entry first.
class KTextKerningHash {
public:
  KTextKerningHash() : _lpHeads(nullptr), _lpEntries(nullptr), _nEntries(0) {}
  ~KTextKerningHash() { clear(); }
  // Room for the entries, all buckets empty; false without memory.
  bool allocate(int32_t nEntries);
  void add(int32_t nFirst, int32_t nSecond, float fAmount);
  float find(int32_t nPrevious, int32_t nCurrent) const;
  void clear();
  int32_t getCount() const { return _nEntries; }

private:
  static int32_t bucketOf(int32_t nFirst, int32_t nSecond) { return ((nSecond << 6) & 0xFC0) | (nFirst & 63); }
  KTextKerningEntry **_lpHeads;
  KTextKerningEntry *_lpEntries;
  int32_t _nEntries;
};

// Code point -> index + 1 in 2048-code-point blocks, shared by both fonts.
class KTextCharLookup {
public:
  KTextCharLookup() : _nBlocks(0), _lpBlockNumbers(nullptr), _lpTables(nullptr) {}
  ~KTextCharLookup() { clear(); }
  // Blocks for the code points of the table (nCount records); the first of equal code points wins.
  bool build(const int32_t *lpChars, int32_t nCount);
  int32_t find(int32_t nChar) const;  // index, or -1
  void clear();

private:
  int32_t _nBlocks;
  int32_t *_lpBlockNumbers;
  int32_t **_lpTables;
};

// The bitmap font: glyph pictures drawn in advance on up to eight pages,
// described by a font table ("%ktext " file) of characters and kerning pairs.
class KText : public KTextFace {
public:
  KText();
  ~KText() override;

  int32_t getEncoding() override;  // the global text encoding
  int32_t getHeight() override;
  bool hasCharacter(int32_t nChar) override;
  // The table file and its pages; the first page's name counts up for the others.
  virtual bool loadFontTableAndBitmap(const char *lpszTableFile, const char *lpszFirstPage, bool bQuality,
                                      bool bMipmaps);
  // The pages of the loaded table alone, named as above: how many loaded
  // before one failed (nPages when all did), so a caller can name the file
  // at fault.
  int32_t loadPages(const char *lpszFirstPage, int32_t nPages, bool bQuality, bool bMipmaps);

  bool loadFontTable(const char *lpszFile, int32_t *lpPageCount, int32_t *lpCharCount);
  // Installs a caller's table (kept alive by the caller) and its kerning pairs.
  void setFontTable(KTextCharacter *lpTable, KTextKerningPair *lpPairs, int32_t nTableLineHeight);
  bool loadPage(int32_t nPage, bool bQuality, bool bMipmaps);
  int32_t findCharacter(int32_t nChar);
  float getKerning(int32_t nPrevious, int32_t nCurrent);

  // The page name being loaded: its number before the extension goes up by one.
  static void incrementPageName();
  static char _szPageName[K_MAXPATH];

  float _fPageYOffset[K_TEXTFACE_MAXPAGES];  // added to every glyph's y on the page
  float _fPageAdvance[K_TEXTFACE_MAXPAGES];  // added to every glyph's advance on the page

protected:
  bool prepareGlyphs() override { return _lpTable != nullptr; }
  bool lookupGlyph(int32_t nChar, Glyph *lpGlyph) override;
  float kerningOf(int32_t nPrevious, int32_t nCurrent) override { return getKerning(nPrevious, nCurrent); }

private:
  void releaseTable();

  KTextCharacter *_lpTable;
  bool _bOwnsTable;
  int32_t _nTableLineHeight;
  KTextCharLookup _lookup;
  KTextKerningHash _kerning;
  bool _bOwnsPage[K_TEXTFACE_MAXPAGES];
};

// Reading a font table: the characters (ending with a record of code point 0)
// and the kerning pairs (ending with a first code point of 0), both new[]'d.
// Damaged records are dropped with a log line; false for a damaged file.
struct KTextTableFile {
  int32_t nVersion;
  int32_t nPages;
  int32_t nChars;
  int32_t nLineHeight;  // -1 when the file has none (version 1)
  KTextCharacter *lpChars;
  KTextKerningPair *lpPairs;
};
bool kParseFontTable(const unsigned char *lpData, size_t nSize, const char *lpszName, KTextTableFile *lpTable);

// The bytes of a table's start that decide its header: the magic and the
// header line as far as it is read.
#define K_FONTTABLE_HEADERBYTES 262
// What a table's header names: its pages (at most K_TEXTFACE_MAXPAGES), and
// the characters and kerning pairs it asks room for (the lines its file
// holds bound those).
struct KTextTableHeader {
  int32_t nPages;
  int32_t nChars;
  int32_t nPairs;
};
// The header of the table whose first bytes these are, as kParseFontTable
// reads it, without a line; false when it cannot be read.
bool kReadFontTableHeader(const unsigned char *lpStart, size_t nSize, KTextTableHeader *lpHeader);

#endif
