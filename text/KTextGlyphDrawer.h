#ifndef KTEXTGLYPHDRAWER_H
#define KTEXTGLYPHDRAWER_H

#include <math.h>
#include <stdint.h>

class KBatch;
class KGraphic;
class KMatrix;

// Sends the glyph quads of one string through the shared batch: the batch is
// begun on a glyph's page, ended and begun again when the page changes, and
// ended when the string is done (or a cursor callback needs the device).
class KTextGlyphDrawer {
public:
  KTextGlyphDrawer(KGraphic **lpPages, float fAlpha, KMatrix *lpMatrix);
  ~KTextGlyphDrawer() { end(); }

  // The source rectangle (x2, y2 exclusive) of the page at (fX, fY), zoomed
  // by fZoom about its centre.
  void draw(int32_t nPage, float fSX1, float fSY1, float fSX2, float fSY2, float fX, float fY, float fZoom = 1.0f);
  // Ends the pending quads; the next draw begins again.
  void end();

private:
  KGraphic **_lpPages;
  float _fAlpha;
  KMatrix *_lpMatrix;
  KBatch *_lpBatch;
  KGraphic *_lpCurrent;
};

// A float position as an int, truncated; NaN gives 0 and positions beyond a
// billion pixels stop there, so sums of a few of them never overflow.
inline int32_t kPixelInt(float fValue) {
  if (!(fValue == fValue)) return 0;
  if (fValue >= 1073741824.0f) return 1073741824;
  if (fValue <= -1073741824.0f) return -1073741824;
  return (int32_t)fValue;
}

// Whole pixels of the int operations: floor, plus 1 at a remainder of 0.5 or more.
inline float kSnapPixel(float fValue) {
  float fFloor = floorf(fValue);
  return fValue - fFloor >= 0.5f ? fFloor + 1.0f : fFloor;
}

// Cuts a picture rectangle drawn at (*lpDX, *lpDY) to the box, source and
// destination together (x2, y2 exclusive); false when nothing is left.
inline bool kClipToBox(float *lpSX1, float *lpSY1, float *lpSX2, float *lpSY2, float *lpDX, float *lpDY, float fX1,
                       float fY1, float fX2, float fY2) {
  if (*lpDX < fX1) {
    *lpSX1 += fX1 - *lpDX;
    *lpDX = fX1;
  }
  if (*lpDY < fY1) {
    *lpSY1 += fY1 - *lpDY;
    *lpDY = fY1;
  }
  if (*lpDX + (*lpSX2 - *lpSX1) > fX2) *lpSX2 = *lpSX1 + (fX2 - *lpDX);
  if (*lpDY + (*lpSY2 - *lpSY1) > fY2) *lpSY2 = *lpSY1 + (fY2 - *lpDY);
  return *lpSX2 > *lpSX1 && *lpSY2 > *lpSY1;
}

#endif
