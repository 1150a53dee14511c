// Rendering the character set into glyph pages: every glyph is rendered once,
// packed on shelves into square pages (packed again on larger pages when they
// would be too many), painted with the gradient, the effects or the shader
// outline coverage, and uploaded.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#include <freetype/ftglyph.h>
#include <freetype/ftstroke.h>

#include "text/KTrueText.h"
#include "text/KTrueTextEffects.h"

namespace {

// Rounds up to a power of two from 4: 300 gives 512 and 512 stays. The cap at 1 << 30 keeps the
// shift from overflowing.
int32_t powerOfTwoHolding(int32_t nValue) {
  int32_t n = 4;
  while (n < nValue && n < (1 << 30)) n <<= 1;
  return n;
}

// The glyphs of the character set, rendered once for every packing.
struct RenderedGlyph {
  int32_t nChar;
  FT_BitmapGlyph lpFill;
  FT_BitmapGlyph lpStroke;  // shader outlines only
  float fAdvance;
};

}  // namespace

// Builds the pages of one font in stages: render, pack, paint, upload. The bitmaps live as long as
// the builder, so packing again on larger pages needs no new rendering.
class KTrueTextPageBuilder {
public:
  explicit KTrueTextPageBuilder(KTrueText *lpFont) : _f(*lpFont), _lpRendered(nullptr), _nRendered(0) {}
  ~KTrueTextPageBuilder() {
    // _nRendered counts completed records only, so no unfilled entry is freed.
    for (int32_t i = 0; i < _nRendered; i++) {
      FT_Done_Glyph((FT_Glyph)_lpRendered[i].lpFill);
      if (_lpRendered[i].lpStroke) FT_Done_Glyph((FT_Glyph)_lpRendered[i].lpStroke);
    }
    delete[] _lpRendered;
  }

  bool build();

private:
  void renderGlyphs();
  bool pack(int32_t nPageSize, int32_t *lpWidest, int32_t *lpLastBottom, bool *lpRestart);
  void paintPage(int32_t nPage, uint32_t *lpPixels, int32_t nSize);

  KTrueText &_f;
  RenderedGlyph *_lpRendered;
  int32_t _nRendered;
  // The margin and the ascender, in whole pixels, are set by build() before pack() reads them.
  int32_t _nMargin;
  int32_t _nAscender;
  KTrueTextGradient _gradient;
  // Runs parallel to the font's glyph records. build() allocates and frees it, not the destructor.
  const RenderedGlyph **_lpPlaced;  // rendered glyph of each glyph record
};

void KTrueTextPageBuilder::renderGlyphs() {
  FT_Face lpFace = _f._lpFace;
  int32_t nSet = KTrueText::getCharacterSetCount();
  const int32_t *lpSet = KTrueText::getCharacterSet();
  _lpRendered = new (std::nothrow) RenderedGlyph[nSet > 0 ? nSet : 1];
  if (!_lpRendered) return;
  FT_Stroker lpStroker = nullptr;
  // The stroker radius is 26.6 fixed point: a thickness of 1.5 becomes 96. Without a stroker the
  // glyphs are still rendered, just with no stroke bitmap.
  if (_f._bShaderOutline && _f._fOutlineThickness > 0 && FT_Stroker_New(KTrueText::getLibrary(), &lpStroker) == 0)
    FT_Stroker_Set(lpStroker, (FT_Fixed)(_f._fOutlineThickness * 64), FT_STROKER_LINECAP_ROUND,
                   FT_STROKER_LINEJOIN_ROUND, 0);
  for (int32_t i = 0; i < nSet; i++) {
    // A character the font lacks gives index 0, so the font's missing-glyph shape is rendered for
    // it.
    FT_UInt nIndex = FT_Get_Char_Index(lpFace, (FT_ULong)lpSet[i]);
    FT_Glyph lpGlyph = nullptr, lpStroke = nullptr;
    // Embedded bitmaps are refused because only outlines can be stroked. A glyph that fails to
    // load is left out of the set.
    if (FT_Load_Glyph(lpFace, nIndex, FT_LOAD_NO_BITMAP) != 0 || FT_Get_Glyph(lpFace->glyph, &lpGlyph) != 0) continue;
    // The advance is cut to whole pixels and read now, since the next load overwrites the glyph
    // slot.
    float fAdvance = (float)(lpFace->glyph->advance.x / 64);
    // Outlines without points have nothing to stroke.
    bool bStroke = lpStroker && lpGlyph->format == FT_GLYPH_FORMAT_OUTLINE &&
                   ((FT_OutlineGlyph)lpGlyph)->outline.n_points > 0;
    // The stroke is made from a copy, and before the fill is rendered, because rendering replaces
    // the outline with a bitmap.
    if (bStroke && FT_Glyph_Copy(lpGlyph, &lpStroke) == 0) {
      // The final 1 lets each call destroy its input once it succeeds. After a failure lpStroke
      // still holds a glyph, which must be released here.
      if (FT_Glyph_Stroke(&lpStroke, lpStroker, 1) != 0 ||
          FT_Glyph_To_Bitmap(&lpStroke, FT_RENDER_MODE_NORMAL, nullptr, 1) != 0) {
        FT_Done_Glyph(lpStroke);
        lpStroke = nullptr;
      }
    }
    if (FT_Glyph_To_Bitmap(&lpGlyph, FT_RENDER_MODE_NORMAL, nullptr, 1) != 0) {
      FT_Done_Glyph(lpGlyph);
      if (lpStroke) FT_Done_Glyph(lpStroke);
      continue;
    }
    RenderedGlyph &r = _lpRendered[_nRendered++];
    r.nChar = lpSet[i];
    r.lpFill = (FT_BitmapGlyph)lpGlyph;
    r.lpStroke = (FT_BitmapGlyph)lpStroke;
    r.fAdvance = fAdvance;
  }
  if (lpStroker) FT_Stroker_Done(lpStroker);
}

// Shelf packing on pages of the size; false with *lpRestart when the pages
// must be larger.
bool KTrueTextPageBuilder::pack(int32_t s, int32_t *lpWidest, int32_t *lpLastBottom, bool *lpRestart) {
  const int32_t p = _nMargin;
  // Each glyph takes its width plus 2p + 2. With a margin of 3 the first glyph sits at (5, 5), and
  // a width of 10 moves x to 23.
  int32_t x = p + 2, y = p + 2, nRow = 0, nPage = 0, nWidest = 0;
  // A restarted packing begins from nothing, so the results of the smaller page size are dropped.
  _f._nGlyphs = 0;
  _f._nRise = 0;
  *lpRestart = false;
  for (int32_t i = 0; i < _nRendered; i++) {
    const FT_BitmapGlyph g = _lpRendered[i].lpFill;
    int32_t w = (int32_t)g->bitmap.width, h = (int32_t)g->bitmap.rows;
    if (x + w + 2 * p + 2 > s) {
      // x already includes the spacing after the last glyph, so nWidest is the width that the
      // fullest row needs.
      if (x > nWidest) nWidest = x;
      x = p + 2;
      y += nRow + 2 * p + 2;
    }
    if (h + 2 > nRow) nRow = h + 2;
    if (y + nRow > s) {
      if (x > nWidest) nWidest = x;
      // The eighth page is full. Below the largest page size the packing starts over; at that size
      // the glyphs placed so far are kept and the rest are left out.
      if (nPage + 1 == 8) {
        if (s < K_TRUETEXT_MAXPAGESIZE) {
          *lpRestart = true;
          return false;
        }
        KQEL::logMessage("KTrueText: %s: maximum graphics per font reached, some characters will be missing, WARNING.",
                         _f._szFileName);
        break;
      }
      // Small pages give up earlier, once a sixth one would be needed.
      if (nPage + 1 == 5 && s <= 256) {
        *lpRestart = true;
        return false;
      }
      nPage++;
      x = y = p + 2;
      // The new row holds this glyph: a row is never lower than its glyphs.
      nRow = h + 2;
    }
    KTrueTextGlyph &r = _f._lpGlyphs[_f._nGlyphs];
    _lpPlaced[_f._nGlyphs++] = &_lpRendered[i];
    r.nChar = _lpRendered[i].nChar;
    r.fX1 = (float)x;
    r.fY1 = (float)y;
    r.fX2 = (float)(x + w);
    r.fY2 = (float)(y + h);
    r.fAdvance = _lpRendered[i].fAdvance;
    r.nPage = nPage;
    r.fXOffset = (float)g->left;
    // Distance from the top of the line down to the bitmap: ascender 20 and top 15 give 5. It is
    // negative for a glyph that rises above the ascender.
    r.fYOffset = (float)(_nAscender - g->top);
    // _nRise keeps the largest such overshoot for build() to correct.
    if (g->top - _nAscender > _f._nRise) _f._nRise = g->top - _nAscender;
    x += w + 2 * p + 2;
  }
  // The last row never wrapped, so its width is still to be counted.
  if (x > nWidest) nWidest = x;
  _f._nPageCount = _f._nGlyphs ? nPage + 1 : 0;
  *lpWidest = nWidest;
  *lpLastBottom = y + nRow;
  return true;
}

void KTrueTextPageBuilder::paintPage(int32_t nPage, uint32_t *lpPixels, int32_t nSize) {
  for (int32_t i = 0; i < _f._nGlyphs; i++) {
    const KTrueTextGlyph &r = _f._lpGlyphs[i];
    if (r.nPage != nPage) continue;
    const FT_BitmapGlyph g = _lpPlaced[i]->lpFill;
    int32_t nX = (int32_t)r.fX1, nY = (int32_t)r.fY1;
    if (_f._bShaderOutline) {
      kPaintCoverage(lpPixels, nSize, nX, nY, &g->bitmap, 0);
      const FT_BitmapGlyph s = _lpPlaced[i]->lpStroke;
      // Both bitmaps are placed relative to the same glyph origin, with top counted upwards. A
      // fill at left 1, top 10 and a stroke at left -1, top 12 put the stroke 2 pixels further
      // left and 2 higher.
      if (s) kPaintCoverage(lpPixels, nSize, nX + (s->left - g->left), nY + (g->top - s->top), &s->bitmap, 1);
    } else {
      // With a real line height, rows count from the ascender, so the whole line shares one
      // gradient. A gradient sized by the letter M starts at each glyph's own top.
      int32_t nFirstRow = _gradient.bFromLetterM ? 0 : _nAscender - g->top;
      kPaintGradientGlyph(lpPixels, nSize, nX, nY, &g->bitmap, _gradient, nFirstRow);
    }
  }
}

bool KTrueTextPageBuilder::build() {
  FT_Face lpFace = _f._lpFace;
  if (!lpFace) return false;
  // Without a chosen size the face is set to 768 / 64 = 12 points at 96 dpi, which is 16 pixels.
  // This has to come before any metrics are read.
  if (_f._nSize == 0) FT_Set_Char_Size(lpFace, 0, 768, 96, 96);
  _nAscender = (int32_t)(lpFace->size->metrics.ascender / 64);

  // Margin around every glyph: room for the outline, or for the effects.
  if (_f._bShaderOutline) {
    // Rounds up to whole pixels: 1.5 gives 2, and 2.0 stays 2.
    _nMargin = (int32_t)floorf(_f._fOutlineThickness + 0.99999f);
  } else {
    _nMargin = (int32_t)_f._fGlyphMargin;
    if (_f.hasEffects()) {
      int32_t nShift = abs(_f._nShadowX) > abs(_f._nShadowY) ? abs(_f._nShadowX) : abs(_f._nShadowY);
      // The effects reach as far as the glow or the shifted shadow, whichever is larger. Spread 2,
      // shift 3 and glow 4 give a reach of 5, which adds 4 to the margin.
      int32_t nReach = _f._nGlowRadius > _f._nShadowSpread + nShift ? _f._nGlowRadius : _f._nShadowSpread + nShift;
      if (nReach - 1 > 0) _nMargin += nReach - 1;
    }
  }
  if (_nMargin < 0) _nMargin = 0;
  kMakeGradient(&_gradient, lpFace, _f._bShaderOutline ? 0 : _f._nGradientStops, _f._gradient);

  renderGlyphs();
  if (!_lpRendered) return false;
  // The extra record closes the list, and the parentheses zero all of them.
  _f._lpGlyphs = new (std::nothrow) KTrueTextGlyph[_nRendered + 1]();
  _lpPlaced = new (std::nothrow) const RenderedGlyph *[_nRendered + 1];
  if (!_f._lpGlyphs || !_lpPlaced) {
    delete[] _lpPlaced;
    return false;
  }

  int32_t s = _f.sizedHeight() > 19 ? 512 : 256, nWidest = 0, nLastBottom = 0;
  // pack() doubles as the loop test: false with bRestart set means try again with the side
  // doubled.
  bool bRestart = true;
  while (!pack(s, &nWidest, &nLastBottom, &bRestart) && bRestart) s *= 2;
  _f._lpGlyphs[_f._nGlyphs].nChar = 0;

  // Glyphs rising above the ascender move down, all of them by the same amount.
  if (_f._nRise > 0) {
    for (int32_t i = 0; i < _f._nGlyphs; i++) {
      _f._lpGlyphs[i].fY1 += (float)_f._nRise;
      _f._lpGlyphs[i].fY2 += (float)_f._nRise;
      // The offset moves with the page position unless offsets are to be kept. In that case _nRise
      // is zeroed below, but only after this loop has used it.
      if (!_f._bKeepOffsets) _f._lpGlyphs[i].fYOffset += (float)_f._nRise;
    }
    if (_f._bKeepOffsets) _f._nRise = 0;
  }

  // One square size for all pages, holding every row and every glyph; each
  // page's graphic is only as tall as its glyphs and their margin.
  int32_t nBottom[K_TEXTFACE_MAXPAGES] = {0};
  // The bottoms are measured after the shift above, which may have pushed glyphs below the row end
  // that pack() reported.
  int32_t nLowest = nLastBottom;
  for (int32_t i = 0; i < _f._nGlyphs; i++) {
    const KTrueTextGlyph &r = _f._lpGlyphs[i];
    int32_t nEnd = (int32_t)r.fY2 + _nMargin + 2;
    if (nEnd > nBottom[r.nPage]) nBottom[r.nPage] = nEnd;
    if ((int32_t)r.fY2 > nLowest) nLowest = (int32_t)r.fY2;
  }
  const int32_t nSize = powerOfTwoHolding(nWidest > nLowest ? nWidest : nLowest);
  _f._nPageSize = nSize;

  bool bOk = true;
  uint32_t *lpPixels = new (std::nothrow) uint32_t[(size_t)nSize * nSize];
  KTrueTextEffects effects(nSize);
  bOk = lpPixels != nullptr;
  for (int32_t nPage = 0; bOk && nPage < _f._nPageCount; nPage++) {
    // All pages share one buffer, so the previous page has to be wiped first.
    memset(lpPixels, 0, (size_t)nSize * nSize * sizeof(uint32_t));
    paintPage(nPage, lpPixels, nSize);
    const uint32_t *lpUpload = lpPixels;
    // If the effects layer could not be allocated, the plain page is uploaded instead.
    if (_f.hasEffects() && effects.isReady()) {
      effects.apply(lpPixels, _f._nShadowSpread, _f._nShadowX, _f._nShadowY, _f._fShadowColor, _f._nGlowRadius,
                    _f._fGlowColor);
      lpUpload = effects.getLayer();
    }
    KGraphic *lpGraphic = KQEL::createKGraphic();
    if (!lpGraphic) continue;
    lpGraphic->setTextureQuality(true);
    if (_f._bMipmaps) lpGraphic->setMipmaps(true);
    // Rows are stored from the top at the full width, so a smaller height just ends the picture
    // earlier: a bottom of 70 uploads 128 rows.
    int32_t nHeight = powerOfTwoHolding(nBottom[nPage]);
    if (nHeight > nSize) nHeight = nSize;
    lpGraphic->makePictureFromArray(lpUpload, nSize, nHeight, _f._bHighQuality, true, false, nullptr);
    _f.applyStateToPage(lpGraphic);
    _f._lpPage[nPage] = lpGraphic;
  }
  delete[] lpPixels;
  delete[] _lpPlaced;
  return bOk;
}

bool KTrueText::buildGlyphPages() {
  freePages();
  _bRebuild = false;
  if (!_lpFace) return false;
  bool bOk;
  {
    // The inner block ends the builder's life here, which releases the rendered bitmaps before the
    // tables are made.
    KTrueTextPageBuilder builder(this);
    bOk = builder.build();
  }
  if (!bOk) {
    freePages();
    return false;
  }
  finishGlyphTable();
  // Kerning comes after finishGlyphTable() because installKerning() looks characters up in the
  // finished set. A failed load leaves the list null, which delete[] accepts.
  if (_bKerning) {
    int32_t nPairs = 0;
    KTrueTextKernPair *lpPairs = nullptr;
    if (loadKerningPairs(_lpFace, &nPairs, &lpPairs) == 0) installKerning(lpPairs, nPairs);
    delete[] lpPairs;
  }
  return true;
}

void KTrueText::finishGlyphTable() {
  int32_t *lpChars = new (std::nothrow) int32_t[_nGlyphs + 1];
  if (lpChars) {
    for (int32_t i = 0; i < _nGlyphs; i++) lpChars[i] = _lpGlyphs[i].nChar;
    // The characters are passed in record order, so positions in this array match positions in
    // _lpGlyphs.
    _lookup.build(lpChars, _nGlyphs);
    delete[] lpChars;
  }
  // U+FFFD is the Unicode replacement character.
  _nReplacement = _lookup.find(0xFFFD);
  if (!hasEffects()) return;
  float fMX = (float)effectMarginX(), fMY = (float)effectMarginY();
  for (int32_t i = 0; i < _nGlyphs; i++) {
    KTrueTextGlyph &g = _lpGlyphs[i];
    // The rectangles grow only now, after painting, because paintPage() takes fX1 and fY1 as the
    // bitmap's own corner.
    g.fX1 -= fMX;
    g.fX2 += fMX;
    g.fY1 -= fMY;
    g.fY2 += fMY;
    // Moving the offsets back by the same margin keeps the glyph itself in place while its
    // rectangle takes in the effects.
    if (_nMetricsMode < 1) {
      g.fXOffset -= fMX;
      g.fYOffset -= fMY;
    }
  }
}
