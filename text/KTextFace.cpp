/*
 * Measures and draws text for fonts that supply their glyphs through prepareGlyphs, lookupGlyph
 * and kerningOf. Widths come from measure; drawing goes through drawSingle from the left or
 * drawFromRight from the right, and both hand page rectangles to a KTextGlyphDrawer. These walks
 * decode a character, look up its glyph, and move by kerning, advance, spacing and the page's
 * extra advance. lpPrevChar carries the last character from one piece of a text to the next, so
 * kerning continues across the pieces. _bBitmapRules and the metrics mode select the differences
 * between kinds of font.
 */
#include "text/KTextFace.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "text/KTextEncoding.h"
#include "text/KTextStrings.h"
#include "text/KTextGlyphDrawer.h"

namespace {

// The digits of a number operation, drawn as single-byte text.
struct NumberText {
  explicit NumberText(int32_t nValue) { snprintf(szDigits, sizeof(szDigits), "%ld", (long)nValue); }
  // The longest value, -2147483648, takes 11 characters and a terminator, so it fits.
  char szDigits[16];
};

}  // namespace

// The line height starts at -1, which getLineHeight takes as not set. Pages start as null, which
// applyStateToPage skips.
KTextFace::KTextFace()
    : _fLineHeight(-1),
      _nClassNames(0),
      _fBlitAlpha(1),
      _nSrcAlphaOp(K_ALPHAOP_SRCALPHA),
      _nDstAlphaOp(K_ALPHAOP_INVSRCALPHA),
      _nMetricsMode(0),
      _fWordSpacing(0),
      _fLineSpacing(0),
      _fWrapStartWidth(0),
      _bBitmapRules(false) {
  memset(_szClassName, 0, sizeof(_szClassName));
  for (float &fChannel : _fColor) fChannel = 1;
  for (KGraphic *&lpPage : _lpPage) lpPage = nullptr;
}

// The page pointers are left alone here; a derived font deletes the pages it owns, as KText does.
KTextFace::~KTextFace() {}

// A name added to a full list is ignored, and one longer than its slot is cut, after which
// isOfClass no longer matches the full name.
void KTextFace::addClassName(const char *lpszName) {
  if (_nClassNames >= K_TEXTFACE_MAXCLASSNAMES) return;
  snprintf(_szClassName[_nClassNames++], sizeof(_szClassName[0]), "%s", lpszName);
}

bool KTextFace::isOfClass(const char *lpszName) const {
  for (int32_t i = 0; i < _nClassNames; i++)
    if (!strcmp(_szClassName[i], lpszName)) return true;
  return false;
}

int32_t KTextFace::getMetricsMode() { return _nMetricsMode; }
void KTextFace::setMetricsMode(int32_t nMode) { _nMetricsMode = nMode; }
// A height of 0 counts as set; setting a negative one goes back to the font's own height.
float KTextFace::getLineHeight() { return _fLineHeight >= 0 ? _fLineHeight : (float)getHeight(); }
void KTextFace::setLineHeight(float fHeight) { _fLineHeight = fHeight; }
float KTextFace::getLineSpacing() { return _fLineSpacing; }
void KTextFace::setLineSpacing(float fSpacing) { _fLineSpacing = fSpacing; }
void KTextFace::setWordSpacing(float fSpacing) { _fWordSpacing = fSpacing; }
float KTextFace::getWrapStartWidth() { return _fWrapStartWidth; }
void KTextFace::setWrapStartWidth(float fWidth) { _fWrapStartWidth = fWidth; }

void KTextFace::getColor(float *lpColor) {
  for (int i = 0; i < 4; i++) lpColor[i] = _fColor[i];
}

void KTextFace::applyStateToPage(KGraphic *lpPage) {
  if (!lpPage) return;
  lpPage->setBlitColor(_fColor[0], _fColor[1], _fColor[2], _fColor[3]);
  lpPage->setAlphaOp((eVaxelAlphaOp)_nSrcAlphaOp, (eVaxelAlphaOp)_nDstAlphaOp, (eVaxelAlphaOp)-1,
                     (eVaxelAlphaOp)-1);
}

// The color is stored as well as passed on, because pages loaded later take it from here through
// applyStateToPage.
void KTextFace::setColor(float fR, float fG, float fB, float fA) {
  _fColor[0] = fR;
  _fColor[1] = fG;
  _fColor[2] = fB;
  _fColor[3] = fA;
  for (KGraphic *lpPage : _lpPage) applyStateToPage(lpPage);
}

void KTextFace::setBlitColor(float fR, float fG, float fB, float fA) { setColor(fR, fG, fB, fA); }

// Not sent to the pages: each draw hands the current value to its glyph drawer, so a change shows
// from the next draw on.
void KTextFace::setBlitAlpha(float fAlpha) { _fBlitAlpha = fAlpha; }

void KTextFace::setAlphaOp(int32_t nSrcOp, int32_t nDstOp) {
  _nSrcAlphaOp = nSrcOp;
  _nDstAlphaOp = nDstOp;
  for (KGraphic *lpPage : _lpPage) applyStateToPage(lpPage);
}

void KTextFace::setBlendPreset(int32_t nPreset) {
  static const int32_t ops[6][2] = {{4, 1}, {4, 5}, {1, 5}, {0, 5}, {4, 1}, {0, 9}};
  // Each row holds a source and a destination op; a preset outside the table leaves the current
  // ops in place.
  if (nPreset < 0 || nPreset > 5) return;
  setAlphaOp(ops[nPreset][0], ops[nPreset][1]);
}

// Widths ---------------------------------------------------------------------

float KTextFace::measure(const char *lpszText, int32_t nEncoding, int32_t nMaxChars, float fSpacing,
                         int32_t *lpPrevChar, bool bOverhang) {
  if (!lpszText || !prepareGlyphs()) return 0;
  // -1 stands for no character before, which also marks the true start of a text below.
  int32_t nPos = 0, nCount = 0, nPrev = lpPrevChar ? *lpPrevChar : -1;
  bool bFirst = true, bHaveLast = false;
  Glyph last = {};
  float fWidth = 0;
  // A negative limit means up to the end of the text. Characters without a glyph count towards the
  // limit too.
  while (nMaxChars < 0 || nCount < nMaxChars) {
    int32_t nChar = decodeChar(nEncoding, lpszText, &nPos, true);
    if (!nChar) break;
    nCount++;
    Glyph glyph;
    if (lookupGlyph(nChar, &glyph)) {
      // With advance 8, spacing 1, no page advance and a kerning of -2 between them, two glyphs
      // add 9 and then 7, 16 in all.
      fWidth += kerningOf(nPrev, nChar) + glyph.fAdvance + fSpacing + glyph.fPageAdvance;
      // Only the glyph that opens a text adds its x offset; a piece continued through lpPrevChar
      // does not.
      if (_bBitmapRules && bFirst && nPrev == -1) fWidth += glyph.fXOffset;
      bFirst = false;
      last = glyph;
      bHaveLast = true;
    }
    // A character without a glyph adds no width but still becomes the left side of the next
    // kerning pair.
    nPrev = nChar;
  }
  if (bOverhang && bHaveLast && (_bBitmapRules || _nMetricsMode > 0)) {
    // Adds what the last glyph's rectangle has beyond its advance: fX1 10, fX2 19 and advance 7
    // give 2 more pixels.
    float fOverhang = last.fX2 - last.fX1 - last.fAdvance;
    if (fOverhang > 0) fWidth += fOverhang;
  }
  if (lpPrevChar) *lpPrevChar = nPrev;
  return fWidth;
}

float KTextFace::getStringWidth(const char *lpszText, float fSpacing, float fScale, int32_t nEncoding,
                                int32_t *lpPrevChar, bool bOverhang) {
  // Checked here as well as in measure, so that a font that is not ready answers 0 without the
  // extra width below.
  if (!lpszText || !prepareGlyphs()) return 0;
  float fWidth = measure(lpszText, resolveEncoding(nEncoding), -1, fSpacing, lpPrevChar, bOverhang);
  // A caller that passes lpPrevChar is adding up pieces, so the extra width is left out of each
  // piece.
  if (!lpPrevChar) fWidth += getUnpairedExtraWidth();
  return fWidth * fScale;
}

float KTextFace::getNCharWidth(const char *lpszText, int32_t nCount, float fSpacing, float fScale) {
  // Has to be caught here, because measure takes a negative count as the whole text.
  if (nCount <= 0) return 0;
  return measure(lpszText, getEncoding(), nCount, fSpacing, nullptr, false) * fScale;
}

float KTextFace::getCharAdvance(int32_t nChar, float fSpacing) {
  Glyph glyph;
  // Code point 0, a font that is not ready and a missing glyph all give 0. Kerning is not
  // included, as no neighbour is known.
  if (!nChar || !prepareGlyphs() || !lookupGlyph(nChar, &glyph)) return 0;
  return glyph.fAdvance + fSpacing + glyph.fPageAdvance;
}

float KTextFace::getCharXOffset(int32_t nChar) {
  Glyph glyph;
  if (!nChar || !prepareGlyphs() || !lookupGlyph(nChar, &glyph)) return 0;
  return glyph.fXOffset;
}

float KTextFace::getStringHeight(const char *lpszText, int32_t nEncoding) {
  if (!prepareGlyphs()) return 0;
  float fHeight = (float)getHeight();
  if (_nMetricsMode == 0 || !lpszText) return fHeight;
  // Starting from 0 makes the result the tallest glyph of the text alone; otherwise the font's
  // height is the least it can be.
  if (!_bBitmapRules && _nMetricsMode == 2) fHeight = 0;
  nEncoding = resolveEncoding(nEncoding);
  // Text handed over as code points (the layout engine's) counts the bottom row.
  float fBottomRow = nEncoding == K_ENCODING_UTF32 ? 1.0f : 0.0f;
  int32_t nPos = 0, nChar;
  while ((nChar = decodeChar(nEncoding, lpszText, &nPos, true)) != 0) {
    Glyph glyph;
    if (!lookupGlyph(nChar, &glyph)) continue;
    // With fY1 20, fY2 35 and offset 4 the extent is 19, or 20 for UTF-32 text.
    float fExtent = glyph.fY2 + fBottomRow - glyph.fY1 + glyph.fYOffset;
    if (fExtent > fHeight) fHeight = fExtent;
  }
  return fHeight;
}

// Drawing --------------------------------------------------------------------

void KTextFace::drawSingle(const char *lpszText, float fX, float fY, float fSpacing, float fScale, int32_t nEncoding,
                           bool bSnap, int32_t *lpPrevChar, float *lpEndX, KMatrix *lpMatrix) {
  float fPen = fX;
  if (lpszText && prepareGlyphs()) {
    KTextGlyphDrawer drawer(_lpPage, _fBlitAlpha, lpMatrix);
    int32_t nPos = 0, nChar, nPrev = lpPrevChar ? *lpPrevChar : -1;
    while ((nChar = decodeChar(nEncoding, lpszText, &nPos, true)) != 0) {
      Glyph glyph;
      if (!lookupGlyph(nChar, &glyph)) {
        // The pen stays where it is, but the character still takes part in the next kerning
        // lookup.
        nPrev = nChar;
        continue;
      }
      float fPlaced = fPen + kerningOf(nPrev, nChar);
      // Only the drawn position is snapped. The pen keeps its fraction, so rounding does not add
      // up along the text.
      float fLeft = bSnap ? kSnapPixel(fPlaced) : fPlaced;
      // Word spacing widens the step after a space (0x20) only.
      float fStep = glyph.fAdvance + fSpacing + glyph.fPageAdvance + (nChar == 0x20 ? _fWordSpacing : 0);
      // Only fonts with bitmap rules have their glyphs and offsets scaled here; for others fScale
      // changes just the step between glyphs.
      if (_bBitmapRules && fScale != 1.0f) {
        // fX2 and fY2 are inclusive, so 1 is added to get the far edge: 10 to 19 becomes 10 to 20,
        // ten columns.
        drawer.draw(glyph.nPage, glyph.fX1, glyph.fY1, glyph.fX2 + 1, glyph.fY2 + 1, fLeft + glyph.fXOffset * fScale,
                    fY + (glyph.fYOffset + glyph.fPageYOffset) * fScale, fScale);
      } else {
        drawer.draw(glyph.nPage, glyph.fX1, glyph.fY1, glyph.fX2 + 1, glyph.fY2 + 1, fLeft + glyph.fXOffset,
                    fY + glyph.fYOffset + glyph.fPageYOffset);
      }
      fPen = fPlaced + fStep * fScale;
      nPrev = nChar;
    }
    if (lpPrevChar) *lpPrevChar = nPrev;
  }
  // Written even when nothing was drawn, and then equal to fX; drawString relies on this for its
  // uninitialized fEnd.
  if (lpEndX) *lpEndX = fPen;
}

void KTextFace::drawString(const char *lpszText, int32_t nX, int32_t nY, float fSpacing, int32_t nEncoding,
                           int32_t *lpPrevChar, int32_t *lpEndX, KMatrix *lpMatrix) {
  float fEnd;
  drawSingle(lpszText, (float)nX, (float)nY, fSpacing, 1, resolveEncoding(nEncoding), true, lpPrevChar, &fEnd,
             lpMatrix);
  if (lpEndX) *lpEndX = kPixelInt(fEnd);
}

void KTextFace::drawStringF(const char *lpszText, float fX, float fY, float fSpacing, float fScale,
                            int32_t nEncoding) {
  drawSingle(lpszText, fX, fY, fSpacing, fScale, resolveEncoding(nEncoding), false, nullptr, nullptr, nullptr);
}

void KTextFace::drawFromRight(const char *lpszText, float fX, float fY, float fSpacing, int32_t nEncoding,
                              bool bSnap) {
  if (!lpszText || !prepareGlyphs()) return;
  // nEnd is a position in code units that decodeChar moves back to 0. The encoding must already be
  // a real one, since it is not resolved here.
  int32_t nEnd = getStringLength(nEncoding, lpszText);
  KTextGlyphDrawer drawer(_lpPage, _fBlitAlpha, nullptr);
  float fPen = fX;
  int32_t nNext = -1;
  while (nEnd > 0) {
    int32_t nChar = decodeChar(nEncoding, lpszText, &nEnd, false);
    Glyph glyph;
    if (nChar && lookupGlyph(nChar, &glyph)) {
      // The pen moves before drawing, because it marks the glyph's right side: from 100, advance 8
      // and spacing 1 put the glyph at 91. The kerning pair is given in reading order, with nNext
      // the character already drawn.
      fPen -= kerningOf(nChar, nNext) + glyph.fAdvance + fSpacing + glyph.fPageAdvance;
      float fLeft = bSnap ? floorf(fPen) : fPen;
      drawer.draw(glyph.nPage, glyph.fX1, glyph.fY1, glyph.fX2 + 1, glyph.fY2 + 1, fLeft + glyph.fXOffset,
                  fY + glyph.fYOffset + glyph.fPageYOffset);
    }
    nNext = nChar;
  }
}

void KTextFace::drawStringFromRight(const char *lpszText, int32_t nX, int32_t nY, float fSpacing) {
  drawFromRight(lpszText, (float)nX, (float)nY, fSpacing, getEncoding(), true);
}

void KTextFace::drawStringFromRightF(const char *lpszText, float fX, float fY, float fSpacing) {
  // Fonts with bitmap rules keep fractional positions here; others are still snapped down to whole
  // pixels.
  drawFromRight(lpszText, fX, fY, fSpacing, getEncoding(), !_bBitmapRules);
}

void KTextFace::drawStringCentered(const char *lpszText, int32_t nX1, int32_t nX2, int32_t nY, float fSpacing) {
  int32_t nWidth = kPixelInt(getStringWidth(lpszText, fSpacing, 1, -1, nullptr, true));
  // Between 100 and 200 a width of 40 starts at 130. A text wider than the space sticks out on
  // both sides: a width of 140 starts at 80.
  drawString(lpszText, nX1 + (nX2 - nWidth - nX1) / 2, nY, fSpacing);
}

void KTextFace::drawStringCenteredF(const char *lpszText, float fX1, float fX2, float fY, float fSpacing) {
  float fWidth = getStringWidth(lpszText, fSpacing, 1, -1, nullptr, true);
  // The float form keeps half pixels: a width of 41 between 100 and 200 starts at 129.5.
  drawStringF(lpszText, (fX2 - fX1 - fWidth) * 0.5f + fX1, fY, fSpacing, 1);
}

void KTextFace::drawNumber(int32_t nValue, int32_t nX, int32_t nY, float fSpacing) {
  // The digits are single bytes whatever the font's encoding, so ANSI is named explicitly. The
  // temporary lives until the call returns.
  drawString(NumberText(nValue).szDigits, nX, nY, fSpacing, K_ENCODING_ANSI);
}

void KTextFace::drawNumberF(int32_t nValue, float fX, float fY, float fSpacing, float fScale) {
  drawStringF(NumberText(nValue).szDigits, fX, fY, fSpacing, fScale, K_ENCODING_ANSI);
}

void KTextFace::drawNumberFromRight(int32_t nValue, int32_t nX, int32_t nY, float fSpacing) {
  drawFromRight(NumberText(nValue).szDigits, (float)nX, (float)nY, fSpacing, K_ENCODING_ANSI, true);
}

void KTextFace::drawNumberFromRightF(int32_t nValue, float fX, float fY, float fSpacing) {
  drawFromRight(NumberText(nValue).szDigits, fX, fY, fSpacing, K_ENCODING_ANSI, !_bBitmapRules);
}

void KTextFace::drawNumberCentered(int32_t nValue, int32_t nX1, int32_t nX2, int32_t nY, float fSpacing) {
  // Kept in a variable because the same digits are first measured and then drawn.
  NumberText number(nValue);
  int32_t nWidth = kPixelInt(getStringWidth(number.szDigits, fSpacing, 1, K_ENCODING_ANSI, nullptr, true));
  drawString(number.szDigits, nX1 + (nX2 - nWidth - nX1) / 2, nY, fSpacing, K_ENCODING_ANSI);
}

void KTextFace::drawNumberCenteredF(int32_t nValue, float fX1, float fX2, float fY, float fSpacing) {
  NumberText number(nValue);
  // Measured as ANSI like the drawing below, so that the width belongs to the same characters.
  float fWidth = getStringWidth(number.szDigits, fSpacing, 1, K_ENCODING_ANSI, nullptr, true);
  drawStringF(number.szDigits, (fX2 - fX1 - fWidth) * 0.5f + fX1, fY, fSpacing, 1, K_ENCODING_ANSI);
}
