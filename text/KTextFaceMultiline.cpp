// The fonts' multi-line operations: one run of the font through the layout engine.
#include "text/KTextFace.h"
#include "text/KTextGlyphDrawer.h"
#include "text/KTextFaceSpan.h"

// Turns each multi-line request into one call of the layout engine with the font as its single
// run. The public methods first check the text and have the glyphs prepared, then pick a mode and
// pass only the inputs and outputs which that mode uses, leaving the rest null. Encoding, line
// spacing and wrap start width come from the font itself, so setting these changes measuring,
// drawing and hits together. A negative height means the font's own, while zero is passed on as
// given.
float KTextFace::layoutOne(const char *lpszText, float fX1, float fY1, float fX2, float fY2, int32_t nFlow,
                           int32_t nOffsetX, int32_t nOffsetY, float fSpacing, float fHeight, int32_t nMode,
                           int32_t *lpInOut, KTextCursorCallback lpCallback, void *lpUserData, float *lpOut,
                           bool *lpFound, int32_t *lpLineCount, int32_t nArraySize, float *lpWidths) {
  if (fHeight < 0) fHeight = (float)getHeight();
  return layoutString(this, getEncoding(), fX1, lpszText, fY1, fX2, fY2, nFlow, nOffsetX, nOffsetY, fSpacing, fHeight,
                      _fLineSpacing, nMode, lpInOut, lpCallback, lpUserData, lpOut, lpFound, _fWrapStartWidth,
                      lpLineCount, nArraySize, lpWidths);
}

// The box is given nY as both top and bottom, since this mode draws without clipping. Null text or
// a font without glyphs draws nothing.
void KTextFace::drawMultiline(const char *lpszText, int32_t nX1, int32_t nX2, int32_t nY, int32_t nFlow,
                              float fSpacing, float fHeight) {
  if (!lpszText || !prepareGlyphs()) return;
  layoutOne(lpszText, (float)nX1, (float)nY, (float)nX2, (float)nY, nFlow, 0, 0, fSpacing, fHeight,
            K_TEXTLAYOUT_DRAW, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
}

// In width mode the engine's return value is the widest line, which is turned into whole pixels
// here.
int32_t KTextFace::getMultilineWidth(const char *lpszText, int32_t nX1, int32_t nX2, int32_t nY, int32_t nFlow,
                                     float fSpacing, float fHeight) {
  if (!lpszText || !prepareGlyphs()) return 0;
  return kPixelInt(layoutOne(lpszText, (float)nX1, (float)nY, (float)nX2, (float)nY, nFlow, 0, 0, fSpacing, fHeight,
                            K_TEXTLAYOUT_WIDTH, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr));
}

int32_t KTextFace::getMultilineWidthArray(const char *lpszText, int32_t nX1, int32_t nX2, int32_t nY, int32_t nFlow,
                                          int32_t nArraySize, float *lpWidths, float fSpacing, float fHeight) {
  if (!lpszText || !prepareGlyphs()) return 0;
  int32_t nLines = 0;
  // The engine's return value is dropped here; the results are the line count and the widths, of
  // which nArraySize tells the engine how many entries the caller's array has.
  layoutOne(lpszText, (float)nX1, (float)nY, (float)nX2, (float)nY, K_TEXTFLOW_LEFT, 0, 0, fSpacing, fHeight,
            K_TEXTLAYOUT_WIDTH, nullptr, nullptr, nullptr, nullptr, nullptr, &nLines, nArraySize, lpWidths);
  return nLines;
}

int32_t KTextFace::getMultilineHeight(const char *lpszText, int32_t nX1, int32_t nX2, int32_t nY, int32_t nFlow,
                                      float fSpacing, float fHeight) {
  if (!lpszText || !prepareGlyphs()) return 0;
  float fEnd = layoutOne(lpszText, (float)nX1, (float)nY, (float)nX2, (float)nY, nFlow, 0, 0, fSpacing, fHeight,
                         K_TEXTLAYOUT_HEIGHT, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
  // In height mode the engine gives the y where the last line ends, not a height. With nY at 100
  // and an end at 148 the result is 48.
  return kPixelInt(fEnd - (float)nY);
}

void KTextFace::drawMultilineClipped(const char *lpszText, int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2,
                                     int32_t nFlow, int32_t nOffsetX, int32_t nOffsetY, float fSpacing,
                                     int32_t nCursor, KTextCursorCallback lpCallback, void *lpUserData,
                                     float fHeight) {
  if (!lpszText || !prepareGlyphs()) return;
  // The engine takes the cursor by pointer, and it gets the address of this method's own
  // parameter, so the caller's value cannot change. The callback's answer is not passed back,
  // unlike in drawStringClipped.
  layoutOne(lpszText, (float)nX1, (float)nY1, (float)nX2, (float)nY2, nFlow, nOffsetX, nOffsetY, fSpacing, fHeight,
            K_TEXTLAYOUT_DRAW_CLIPPED, &nCursor, lpCallback, lpUserData, nullptr, nullptr, nullptr, 0, nullptr);
}

// Asks the engine for the rectangle of the character at nIndex. The caller's outputs are written
// only when it is found, and each of them may be null.
bool KTextFace::getMultilineCharRect(const char *lpszText, int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2,
                                     int32_t nFlow, int32_t nOffsetX, int32_t nOffsetY, float fSpacing,
                                     int32_t nIndex, int32_t *lpX1, int32_t *lpY1, int32_t *lpX2, int32_t *lpY2,
                                     float fHeight) {
  if (!lpszText || !prepareGlyphs()) return false;
  float rect[4] = {0, 0, 0, 0};
  bool bFound = false;
  layoutOne(lpszText, (float)nX1, (float)nY1, (float)nX2, (float)nY2, nFlow, nOffsetX, nOffsetY, fSpacing, fHeight,
            K_TEXTLAYOUT_CHAR_RECT, &nIndex, nullptr, nullptr, rect, &bFound, nullptr, 0, nullptr);
  // Leaving before the writes keeps the caller's old values, where getCharExtent would overwrite
  // them with a fallback.
  if (!bFound) return false;
  if (lpX1) *lpX1 = kPixelInt(rect[0]);
  if (lpY1) *lpY1 = kPixelInt(rect[1]);
  if (lpX2) *lpX2 = kPixelInt(rect[2]);
  if (lpY2) *lpY2 = kPixelInt(rect[3]);
  return true;
}

int32_t KTextFace::getMultilineCharIndexAt(const char *lpszText, int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2,
                                           int32_t nFlow, int32_t nOffsetX, int32_t nOffsetY, float fSpacing,
                                           int32_t nHitX, int32_t nHitY, float fHeight) {
  if (!lpszText || !prepareGlyphs()) return -1;
  // The array serves as input in this mode: the first two floats are the point, and the box and
  // offsets are those of the clipped drawing, so the same arguments should be passed to both.
  float hit[4] = {(float)nHitX, (float)nHitY, 0, 0};
  int32_t nIndex = -1;
  bool bFound = false;
  layoutOne(lpszText, (float)nX1, (float)nY1, (float)nX2, (float)nY2, nFlow, nOffsetX, nOffsetY, fSpacing, fHeight,
            K_TEXTLAYOUT_HIT, &nIndex, nullptr, nullptr, hit, &bFound, nullptr, 0, nullptr);
  // The found flag decides, not the index, so the result is -1 whenever the engine reports no hit.
  return bFound ? nIndex : -1;
}
