// The single-line operations that place characters against a box or a point:
// clipped drawing with its cursor callback, character extents and hits.
#include <math.h>

#include "text/KTextEncoding.h"
#include "text/KTextFace.h"
#include "text/KTextGlyphDrawer.h"

namespace {

// Walks one line of text character by character and places each against a box or a point. Drawing,
// extents and hit tests each run their own loop over the same pen rule: kerning is added to the
// pen first, then the glyph's advance, the spacing, the page's extra advance and, for a space, the
// word spacing. A change to that rule in one loop has to be made in the others, or cursors and
// hits drift away from the drawn glyphs. The public methods resolve the encoding, add the offset
// and choose whether positions are snapped.
float clampTo(float fValue, float fLow, float fHigh) { return fValue < fLow ? fLow : fValue > fHigh ? fHigh : fValue; }

}  // namespace

// Draws the glyphs cut to the box and calls back around the character at nCursor. The result is
// false unless the cursor was reached, and then it is the answer to phase 2. On null text or when
// no glyphs are ready it returns before writing lpPrevChar or lpEnd.
bool KTextFace::drawClipped(const char *lpszText, float fX1, float fY1, float fX2, float fY2, float fOffsetX,
                            float fOffsetY, float fSpacing, int32_t nCursor, KTextCursorCallback lpCallback,
                            void *lpUserData, int32_t nEncoding, bool bSnap, int32_t *lpPrevChar, int32_t *lpEnd,
                            KMatrix *lpMatrix) {
  if (!lpszText || !prepareGlyphs()) return false;
  // An inverted box collapses to zero size, because clampTo needs its low bound not above its high
  // one.
  if (fX2 < fX1) fX2 = fX1;
  if (fY2 < fY1) fY2 = fY1;
  float fPen = fX1 + fOffsetX, fTop = fY1 + fOffsetY;
  // The vertical part of the cursor cell is the same for the whole line. With a box from 10 to 30,
  // an offset of -5 and a height of 20, the text spans 5 to 25 and the cell 10 to 25.
  float fCellTop = clampTo(fTop, fY1, fY2), fCellBottom = clampTo(fTop + (float)getHeight(), fY1, fY2);
  float fBox[4] = {0, 0, 0, 0};
  bool bReached = false;
  KTextGlyphDrawer drawer(_lpPage, _fBlitAlpha, lpMatrix);
  int32_t nPos = 0, nIndex = 0, nChar, nPrev = lpPrevChar ? *lpPrevChar : -1;

  // The cell of a character at the cursor, clipped, and the callback's phases around its glyph.
  auto enterCursor = [&](float fLeft, float fAdvance) {
    fBox[0] = clampTo(fLeft, fX1, fX2);
    fBox[1] = fCellTop;
    fBox[2] = clampTo(fLeft + fAdvance, fX1, fX2);
    fBox[3] = fCellBottom;
    // The drawer is ended before calling out, so that a callback which draws text itself does not
    // start in the middle of a run of glyphs.
    drawer.end();
    lpCallback(this, lpUserData, 0, fBox[0], fBox[1], fBox[2], fBox[3]);
    bReached = true;
  };

  while ((nChar = decodeChar(nEncoding, lpszText, &nPos, true)) != 0) {
    Glyph glyph;
    // The index counts from 0, so the default cursor of -1 matches no character.
    bool bAtCursor = nIndex == nCursor && lpCallback;
    nIndex++;
    // A character without a glyph still counts as an index and still gets phases 0 and 1, with a
    // cell of zero width. The pen stays, but the character becomes the previous one for the next
    // kerning.
    if (!lookupGlyph(nChar, &glyph)) {
      if (bAtCursor) {
        enterCursor(fPen, 0);
        lpCallback(this, lpUserData, 1, fBox[0], fBox[1], fBox[2], fBox[3]);
      }
      nPrev = nChar;
      continue;
    }
    float fPlaced = fPen + kerningOf(nPrev, nChar);
    float fLeft;  // left edge of the glyph's picture
    float fStart;  // where the stop test looks
    if (_bBitmapRules) {
      if (!bSnap)
        fLeft = fPlaced + glyph.fXOffset;
      else if (_nMetricsMode >= 1)
        fLeft = kSnapPixel(fPlaced) + glyph.fXOffset;
      else {
        // The half-pixel test looks at the edge with the offset already added. A placed pen of
        // 10.6 gives 11 with offset 0, and 12 with offset 2.
        fLeft = floorf(fPlaced) + glyph.fXOffset;
        if (fPlaced - fLeft >= 0.5f) fLeft += 1;
      }
      fStart = fLeft;
    } else {
      fStart = bSnap ? kSnapPixel(fPlaced) : fPlaced;
      fLeft = fStart + glyph.fXOffset;
    }
    // Leaving here keeps nChar non-zero, which tells the code after the loop that the text did not
    // end. A cursor at or beyond this character is then not reached, and lpEnd gets the pen of
    // this point rather than the full width.
    if (fStart >= fX2) break;
    if (bAtCursor) enterCursor(_bBitmapRules ? fLeft : fStart, glyph.fAdvance);

    // The glyph cut to the clip rectangle, source and destination together.
    float fSX1 = glyph.fX1, fSY1 = glyph.fY1, fSX2 = glyph.fX2 + 1, fSY2 = glyph.fY2 + 1;
    float fDX = fLeft, fDY = fTop + glyph.fYOffset + glyph.fPageYOffset;
    if (kClipToBox(&fSX1, &fSY1, &fSX2, &fSY2, &fDX, &fDY, fX1, fY1, fX2, fY2))
      drawer.draw(glyph.nPage, fSX1, fSY1, fSX2, fSY2, fDX, fDY);

    if (bAtCursor) {
      drawer.end();
      lpCallback(this, lpUserData, 1, fBox[0], fBox[1], fBox[2], fBox[3]);
    }
    // Starting from fPlaced carries the kerning on to all later characters.
    fPen = fPlaced + glyph.fAdvance + fSpacing + glyph.fPageAdvance + (nChar == 0x20 ? _fWordSpacing : 0);
    nPrev = nChar;
  }
  drawer.end();

  // Just past the last character the cursor takes the cell of a space.
  if (!nChar && nIndex == nCursor && lpCallback) {
    // For "abc" this is cursor 3, and for an empty text cursor 0. Without a space glyph the cell
    // has zero width.
    Glyph space;
    float fAdvance = lookupGlyph(0x20, &space) ? space.fAdvance : 0;
    float fLeft = bSnap ? kSnapPixel(fPen) : fPen;
    enterCursor(fLeft, fAdvance);
    lpCallback(this, lpUserData, 1, fBox[0], fBox[1], fBox[2], fBox[3]);
  }
  // The end is measured from the box's left edge, so it includes the horizontal offset and the
  // spacing after the last character.
  if (lpEnd) *lpEnd = kPixelInt(fPen - fX1);
  if (lpPrevChar) *lpPrevChar = nPrev;
  if (!bReached) return false;
  return lpCallback(this, lpUserData, 2, fBox[0], fBox[1], fBox[2], fBox[3]);
}

bool KTextFace::drawStringClipped(const char *lpszText, int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2,
                                  int32_t nOffsetX, int32_t nOffsetY, float fSpacing, int32_t nCursor,
                                  KTextCursorCallback lpCallback, void *lpUserData, int32_t nEncoding,
                                  int32_t *lpPrevChar, int32_t *lpEnd, KMatrix *lpMatrix) {
  return drawClipped(lpszText, (float)nX1, (float)nY1, (float)nX2, (float)nY2, (float)nOffsetX, (float)nOffsetY,
                     fSpacing, nCursor, lpCallback, lpUserData, resolveEncoding(nEncoding), true, lpPrevChar, lpEnd,
                     lpMatrix);
}

bool KTextFace::drawStringClippedF(const char *lpszText, float fX1, float fY1, float fX2, float fY2, float fOffsetX,
                                   float fOffsetY, float fSpacing, int32_t nCursor, KTextCursorCallback lpCallback,
                                   void *lpUserData, int32_t nEncoding) {
  return drawClipped(lpszText, fX1, fY1, fX2, fY2, fOffsetX, fOffsetY, fSpacing, nCursor, lpCallback, lpUserData,
                     resolveEncoding(nEncoding), false, nullptr, nullptr, nullptr);
}

// Finds the left and right edges of the character at nIndex by advancing the pen up to it. The
// outputs are set to fX first, so they hold a value on each failing path too.
bool KTextFace::charExtent(const char *lpszText, float fX, int32_t nIndex, float fSpacing, int32_t nEncoding,
                           bool bAllowEnd, bool bSnap, float *lpLeft, float *lpRight) {
  *lpLeft = *lpRight = fX;
  if (!lpszText || !prepareGlyphs()) return false;
  float fPen = fX;
  int32_t nPos = 0, nAt = 0, nChar, nPrev = -1;
  Glyph glyph;
  auto report = [&](float fPlaced, const Glyph &cell) {
    if (!bSnap) {
      *lpLeft = fPlaced + cell.fXOffset;
      *lpRight = fPlaced + cell.fAdvance + cell.fXOffset;
      return;
    }
    float fLeft;
    if (_bBitmapRules) {
      fLeft = floorf(fPlaced) + cell.fXOffset;
      if (fPlaced - fLeft >= 0.5f) fLeft += 1;
    } else {
      fLeft = kSnapPixel(fPlaced);
    }
    *lpLeft = fLeft;
    *lpRight = (float)kPixelInt(fLeft + cell.fAdvance);
  };
  while ((nChar = decodeChar(nEncoding, lpszText, &nPos, true)) != 0) {
    bool bHas = lookupGlyph(nChar, &glyph);
    float fPlaced = fPen + (bHas ? kerningOf(nPrev, nChar) : 0);
    if (nAt == nIndex) {
      // The failed lookup need not have left usable values, so a zeroed glyph gives an extent of
      // zero width at the pen.
      if (!bHas) glyph = Glyph();
      report(fPlaced, glyph);
      return true;
    }
    nAt++;
    if (bHas) fPen = fPlaced + glyph.fAdvance + fSpacing + glyph.fPageAdvance + (nChar == 0x20 ? _fWordSpacing : 0);
    nPrev = nChar;
  }
  // An index equal to the character count is accepted only with bAllowEnd, and takes the cell of a
  // space.
  if (nAt == nIndex && bAllowEnd) {
    if (!lookupGlyph(0x20, &glyph)) glyph = Glyph();
    report(fPen, glyph);
    return true;
  }
  return false;
}

bool KTextFace::getCharExtent(const char *lpszText, int32_t nX, int32_t nY, int32_t nOffsetX, float fSpacing,
                              int32_t nIndex, int32_t *lpLeft, int32_t *lpRight, int32_t nEncoding, bool bAllowEnd) {
  float fLeft, fRight;
  bool bFound = charExtent(lpszText, (float)(nX + nOffsetX), nIndex, fSpacing, resolveEncoding(nEncoding), bAllowEnd,
                           true, &fLeft, &fRight);
  // When nothing is found both edges fall back to nX without the offset.
  if (!bFound) fLeft = fRight = (float)nX;
  if (lpLeft) *lpLeft = kPixelInt(fLeft);
  if (lpRight) *lpRight = kPixelInt(fRight);
  return bFound;
}

bool KTextFace::getCharExtentF(const char *lpszText, float fX, float fY, float fOffsetX, float fSpacing, int32_t nIndex,
                               float *lpLeft, float *lpRight, int32_t nEncoding, bool bAllowEnd) {
  float fLeft, fRight;
  bool bFound = charExtent(lpszText, fX + fOffsetX, nIndex, fSpacing, resolveEncoding(nEncoding), bAllowEnd, false,
                           &fLeft, &fRight);
  if (!bFound) fLeft = fRight = fX;
  if (lpLeft) *lpLeft = fLeft;
  if (lpRight) *lpRight = fRight;
  return bFound;
}

// Returns the index of the first character whose box holds fHitX. With bAllowEnd a hit before the
// start gives 0 and one that no box holds gives the character count; without it these give -1.
int32_t KTextFace::charIndexAt(const char *lpszText, float fX, float fSpacing, float fHitX, bool bAllowEnd,
                               int32_t nEncoding) {
  if (!lpszText || !prepareGlyphs()) return -1;
  if (bAllowEnd && fHitX < fX) return 0;
  float fPen = fX;
  int32_t nPos = 0, nAt = 0, nChar, nPrev = -1;
  Glyph glyph;
  // The box of a character from its placed pen.
  auto holds = [&](float fPlaced, const Glyph &cell, int32_t nCode) {
    float fLeft, fRight;
    // Positive spacing belongs to the character before it only under the TrueType rules. With an
    // advance of 8, a spacing of 2 and no offset, a character at 0 holds 0 to 10 there and 0 to 8
    // under the bitmap rules.
    if (_bBitmapRules) {
      fLeft = fPlaced + cell.fXOffset;
      fRight = fLeft + cell.fAdvance;
    } else {
      fLeft = fPlaced;
      fRight = fPlaced + cell.fAdvance + (fSpacing > 0 ? fSpacing : 0) +
               (nCode == 0x20 && _fWordSpacing > 0 ? _fWordSpacing : 0);
    }
    // The right edge is exclusive, so a point on the border of two touching boxes belongs to the
    // second.
    return fHitX >= fLeft && fHitX < fRight;
  };
  while ((nChar = decodeChar(nEncoding, lpszText, &nPos, true)) != 0) {
    if (lookupGlyph(nChar, &glyph)) {
      float fPlaced = fPen + kerningOf(nPrev, nChar);
      if (holds(fPlaced, glyph, nChar)) return nAt;
      fPen = fPlaced + glyph.fAdvance + fSpacing + glyph.fPageAdvance + (nChar == 0x20 ? _fWordSpacing : 0);
    }
    // Characters without a glyph cannot be hit but are counted, which keeps the index in step with
    // charExtent and drawClipped.
    nAt++;
    nPrev = nChar;
  }
  // A hit in the space-wide cell after the text gives the character count even without bAllowEnd.
  if (lookupGlyph(0x20, &glyph) && holds(fPen, glyph, 0x20)) return nAt;
  return bAllowEnd ? nAt : -1;
}

int32_t KTextFace::getCharIndexAt(const char *lpszText, int32_t nX, int32_t nY, int32_t nOffsetX, float fSpacing,
                                  int32_t nHitX, bool bAllowEnd, int32_t nEncoding) {
  return charIndexAt(lpszText, (float)(nX + nOffsetX), fSpacing, (float)nHitX, bAllowEnd, resolveEncoding(nEncoding));
}

int32_t KTextFace::getCharIndexAtF(const char *lpszText, float fX, float fY, float fOffsetX, float fSpacing,
                                   float fHitX, bool bAllowEnd, int32_t nEncoding) {
  return charIndexAt(lpszText, fX + fOffsetX, fSpacing, fHitX, bAllowEnd, resolveEncoding(nEncoding));
}
