#ifndef KTRUETEXT_H
#define KTRUETEXT_H

#include <stdint.h>

#include <ft2build.h>
#include <freetype/freetype.h>

#include "core/KQEL.h"
#include "text/KText.h"
#include "text/KTextFace.h"

class KResource;

#define K_TRUETEXT_MAXCHARSET 2048
#define K_TRUETEXT_MAXSTOPS 16
#define K_TRUETEXT_MAXPAGESIZE 1024

// One glyph rendered on a page (x2 = x1 + bitmap width, y2 = y1 + rows).
struct KTrueTextGlyph {
  int32_t nChar;
  float fX1, fY1, fX2, fY2;
  float fAdvance;  // whole pixels
  int32_t nPage;
  float fXOffset;  // bitmap left
  float fYOffset;  // ascender - bitmap top
};

typedef KTextKerningEntry KTrueTextKerningEntry;

// A kerning pair of the 'kern' table: glyph indices and the value in font units.
struct KTrueTextKernPair {
  uint16_t nLeft;
  uint16_t nRight;
  int32_t nValue;
};

// A colour stop of the glyph gradient, top (0) to bottom (1) of the line.
struct KTrueTextGradientStop {
  float fPosition;
  float fColor[4];
};

// The TrueType font: a FreeType face read through the resource layer,
// rendered once per size into up to eight square glyph pages for the game's
// character set, optionally with a gradient, glow, shadow or shader outline.
class KTrueText : public KTextFace {
public:
  KTrueText();
  ~KTrueText() override;

  int32_t getEncoding() override;  // the character set's
  int32_t getHeight() override;
  float getCharXOffset(int32_t nChar) override { return 0; }
  bool hasCharacter(int32_t nChar) override { return nChar != 0xFEFF; }
  float getStringHeight(const char *lpszText, int32_t nEncoding) override;

  bool loadFontFile(const char *lpszPath);
  void setPixelHeight(int32_t nPixels);
  void setPointHeight(int32_t nPoints);  // at 96 dpi
  bool buildGlyphPages();
  // The pages are made again before the next use (after the options changed).
  void markPagesForRebuild() { _bRebuild = true; }
  int32_t findGlyph(int32_t nChar);  // glyph index; -1 for U+FEFF or without glyphs
  float getKerning(int32_t nPrevious, int32_t nCurrent);

  // The process-wide character set: U+FFFD, U+0020..U+007F and the distinct
  // code points of the texts; false when some did not fit.
  static bool setCharacterSet(int32_t nCount, const char *const *lpTexts, int32_t nEncoding);
  static void sortCharacterSet();
  static int32_t getCharacterSetCount() { return _nCharSetCount; }
  static const int32_t *getCharacterSet() { return _charSet; }
  // Ends the process-wide state: the FreeType library and the text shaders.
  static void cleanup();
  static FT_Library getLibrary() { return _lpLibrary; }

  // Kerning pairs of the face's 'kern' table (null: only counted).
  static int32_t readKernSubtables(FT_Face lpFace, KTrueTextKernPair *lpPairs);
  // The pairs, scaled to pixels of the face's size in 26.6 (new[]'d); a FreeType error.
  static int32_t loadKerningPairs(FT_Face lpFace, int32_t *lpCount, KTrueTextKernPair **lpPairs);

  // FreeType's stream over the resource file.
  static unsigned long streamRead(FT_Stream lpStream, unsigned long nOffset, unsigned char *lpBuffer,
                                  unsigned long nCount);
  static void streamClose(FT_Stream lpStream);

  // Page options (read when the pages are built).
  bool _bKerning;          // kerning wanted
  bool _bKeepOffsets;      // glyphs rising above the ascender keep their offsets
  bool _bHighQuality;      // page textures
  bool _bMipmaps;
  bool _bShaderOutline;    // fill coverage in red, outline coverage in green
  float _fOutlineThickness;
  float _fGlyphMargin;
  int32_t _nGradientStops;
  KTrueTextGradientStop _gradient[K_TRUETEXT_MAXSTOPS];
  int32_t _nGlowRadius;
  float _fGlowColor[4];
  int32_t _nShadowSpread;
  int32_t _nShadowX;
  int32_t _nShadowY;
  float _fShadowColor[4];

  // What the last build made (for tests and tools).
  int32_t getPageCount() const { return _nPageCount; }
  int32_t getPageSize() const { return _nPageSize; }
  int32_t getGlyphCount() const { return _nGlyphs; }
  const KTrueTextGlyph *getGlyphs() const { return _lpGlyphs; }
  KGraphic *getPage(int32_t nPage) { return nPage >= 0 && nPage < K_TEXTFACE_MAXPAGES ? _lpPage[nPage] : nullptr; }
  FT_Face getFace() { return _lpFace; }

protected:
  bool prepareGlyphs() override;
  bool lookupGlyph(int32_t nChar, Glyph *lpGlyph) override;
  float kerningOf(int32_t nPrevious, int32_t nCurrent) override { return getKerning(nPrevious, nCurrent); }
  float getUnpairedExtraWidth() override;

private:
  friend class KTrueTextPageBuilder;
  void closeFace();
  void freePages();
  bool hasEffects() const { return !_bShaderOutline && (_nGlowRadius > 0 || _nShadowSpread > 0 || _nShadowX || _nShadowY); }
  int32_t effectMarginX() const;
  int32_t effectMarginY() const;
  int32_t sizedHeight() const;  // the face's line height and the rise, as built
  void setSize(int32_t nSize, int32_t nOldHeight);
  void finishGlyphTable();
  void installKerning(const KTrueTextKernPair *lpPairs, int32_t nPairs);

  FT_Face _lpFace;
  FT_StreamRec *_lpStream;
  KResource *_lpFile;
  bool _bFileError;
  char _szFileName[K_MAXPATH];
  int32_t _nSize;  // > 0 pixels, < 0 points, 0 not set
  bool _bRebuild;
  KTrueTextGlyph *_lpGlyphs;
  int32_t _nGlyphs;
  KTextCharLookup _lookup;
  int32_t _nReplacement;  // glyph index of U+FFFD, -1 when none
  int32_t _nPageCount;
  int32_t _nPageSize;
  int32_t _nRise;         // largest rise of a glyph above the ascender
  KTextKerningHash _kerning;

  static FT_Library _lpLibrary;
  static int32_t _charSet[K_TRUETEXT_MAXCHARSET];
  static int32_t _nCharSetCount;
  static int32_t _nCharSetEncoding;
};

#endif
