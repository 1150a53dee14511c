/*
 * Turns glyph bitmaps into page pixels and lays glow and shadow around finished pages. The
 * gradient is worked out once as a table of colours, and painting a glyph looks each bitmap row up
 * in it; the coverage painter writes plain coverage into one channel instead. Both painters run
 * through the same clipped loop over the bitmap. The effects object owns one page-sized layer that
 * is cleared, stamped, blurred and composited again on each apply(), so a result has to be used
 * before the next page is applied.
 */
#include "text/KTrueTextEffects.h"

#include <string.h>

#include <new>

#include "text/KTrueText.h"

namespace {

unsigned char channelByte(float f) {
  if (!(f > 0)) return 0;
  if (f >= 1) return 255;
  return (unsigned char)(f * 255.0f);
}

// Coverage 0..255 of a bitmap pixel, gray or 1-bit.
int32_t coverageAt(const FT_Bitmap *lpBitmap, int32_t nX, int32_t nY) {
  // Rows lie pitch bytes apart, which can be more than the width needs. The pitch must not be
  // negative here, as the cast to size_t would make it huge; forCovered turns such bitmaps away
  // first.
  const unsigned char *lpRow = lpBitmap->buffer + (size_t)nY * (size_t)lpBitmap->pitch;
  // The leftmost pixel is the top bit of its byte: nX = 10 reads byte 1 with the mask 0x80 >> 2 =
  // 0x20.
  if (lpBitmap->pixel_mode == FT_PIXEL_MODE_MONO) return (lpRow[nX >> 3] & (0x80 >> (nX & 7))) ? 255 : 0;
  if (lpBitmap->pixel_mode == FT_PIXEL_MODE_GRAY) return lpRow[nX];
  return 0;
}

// Calls paint(pixel bytes, coverage) for the covered pixels of a bitmap at (x, y) inside the page.
template <class Paint>
void forCovered(uint32_t *lpPixels, int32_t nSize, int32_t nX, int32_t nY, const FT_Bitmap *lpBitmap, Paint paint) {
  // An empty glyph may have no buffer, and a negative pitch means rows stored bottom-up; neither
  // is painted.
  if (!lpBitmap->buffer || lpBitmap->pitch < 0) return;
  for (int32_t y = 0; y < (int32_t)lpBitmap->rows; y++) {
    int32_t nPY = nY + y;
    if (nPY < 0 || nPY >= nSize) continue;
    for (int32_t x = 0; x < (int32_t)lpBitmap->width; x++) {
      int32_t nPX = nX + x;
      if (nPX < 0 || nPX >= nSize) continue;
      int32_t nCoverage = coverageAt(lpBitmap, x, y);
      // The callback gets the bitmap row, not the page row, so a gradient stays tied to the glyph
      // wherever it was packed.
      if (nCoverage) paint((unsigned char *)&lpPixels[(size_t)nPY * nSize + nPX], nCoverage, y);
    }
  }
}

}  // namespace

void kMakeGradient(KTrueTextGradient *lpGradient, FT_Face lpFace, int32_t nStops,
                   const KTrueTextGradientStop *lpStops) {
  // FreeType metrics are 26.6 fixed point, so dividing by 64 gives whole pixels. The face needs an
  // active size.
  int32_t nLine = (int32_t)(lpFace->size->metrics.height / 64);
  lpGradient->bFromLetterM = nLine < 1;
  if (nLine < 1) {
    nLine = FT_Load_Char(lpFace, 'M', FT_LOAD_DEFAULT) == 0 ? (int32_t)(lpFace->glyph->metrics.height / 64) : 32;
  }
  // n is the last row index and at least 1, which keeps two rows in the table: a line of 20 pixels
  // gives rows 0..19.
  int32_t n = nLine - 1 > 1 ? nLine - 1 : 1;
  delete[] lpGradient->lpRows;
  lpGradient->lpRows = new (std::nothrow) unsigned char[n + 1][4];
  lpGradient->nLast = n;
  if (!lpGradient->lpRows) return;
  if (nStops <= 0 || !lpStops) {
    memset(lpGradient->lpRows, 255, (size_t)(n + 1) * 4);
    return;
  }
  if (nStops > K_TRUETEXT_MAXSTOPS) nStops = K_TRUETEXT_MAXSTOPS;
  // The first stop blends from its own colour, so the rows down to its position are flat.
  const float *lpFrom = lpStops[0].fColor;
  int32_t nRow = 0;
  for (int32_t k = 0; k < nStops; k++) {
    float fReach = lpStops[k].fPosition * (float)n;
    int32_t nEnd = fReach < 0 ? 0 : fReach > (float)n ? n : (int32_t)fReach;
    const float *lpTo = lpStops[k].fColor;
    for (int32_t r = nRow; r <= nEnd; r++) {
      // With n = 19 and stops at 0 and 1, the first stop fills row 0 and the second rows 1..19
      // with t = (r - 1) / 18. A stop that covers a single row takes its colour outright.
      float t = nEnd > nRow ? (float)(r - nRow) / (float)(nEnd - nRow) : 1.0f;
      for (int c = 0; c < 4; c++) lpGradient->lpRows[r][c] = channelByte(lpFrom[c] + (lpTo[c] - lpFrom[c]) * t);
    }
    // nRow never moves back: a stop placed above rows already filled paints nothing, but its
    // colour still starts the next blend.
    if (nEnd + 1 > nRow) nRow = nEnd + 1;
    lpFrom = lpTo;
  }
  for (int32_t r = nRow; r <= n; r++)
    for (int c = 0; c < 4; c++) lpGradient->lpRows[r][c] = channelByte(lpFrom[c]);
}

void kPaintGradientGlyph(uint32_t *lpPixels, int32_t nSize, int32_t nX, int32_t nY, const FT_Bitmap *lpBitmap,
                         const KTrueTextGradient &gradient, int32_t nFirstRow) {
  if (!gradient.lpRows) return;
  forCovered(lpPixels, nSize, nX, nY, lpBitmap, [&](unsigned char *p, int32_t nCoverage, int32_t nRow) {
    int32_t r = nFirstRow + nRow;
    // Glyph parts above the first row or below the last one take the nearest row's colour.
    r = r < 0 ? 0 : r > gradient.nLast ? gradient.nLast : r;
    const unsigned char *c = gradient.lpRows[r];
    p[0] = c[0];
    p[1] = c[1];
    p[2] = c[2];
    // The colour bytes are stored unscaled and only alpha carries the coverage: coverage 128 with
    // gradient alpha 255 gives 128.
    p[3] = (unsigned char)(nCoverage * c[3] / 255);
  });
}

void kPaintCoverage(uint32_t *lpPixels, int32_t nSize, int32_t nX, int32_t nY, const FT_Bitmap *lpBitmap,
                    int32_t nChannel) {
  forCovered(lpPixels, nSize, nX, nY, lpBitmap, [&](unsigned char *p, int32_t nCoverage, int32_t) {
    p[nChannel] = (unsigned char)nCoverage;
    // Alpha follows the larger coverage, so the page also reads as a mask.
    if (p[3] < nCoverage) p[3] = (unsigned char)nCoverage;
  });
}

// A failed allocation leaves the layer null, which isReady() reports. The pixels hold no defined
// values until apply() clears them.
KTrueTextEffects::KTrueTextEffects(int32_t nSize)
    : _nSize(nSize), _lpLayer(new (std::nothrow) uint32_t[(size_t)nSize * nSize]) {}

void KTrueTextEffects::stamp(const unsigned char *lpPage, int32_t nDX, int32_t nDY, const unsigned char *lpColor) {
  unsigned char *lpLayer = (unsigned char *)_lpLayer;
  for (int32_t y = 0; y < _nSize; y++) {
    int32_t nTY = y + nDY;
    if (nTY < 0 || nTY >= _nSize) continue;
    for (int32_t x = 0; x < _nSize; x++) {
      int32_t nTX = x + nDX;
      if (nTX < 0 || nTX >= _nSize) continue;
      int32_t nAlpha = lpPage[((size_t)y * _nSize + x) * 4 + 3];
      if (!nAlpha) continue;
      unsigned char *t = lpLayer + ((size_t)nTY * _nSize + nTX) * 4;
      // Dividing by 256 keeps the weight just under full: 255 * 255 / 256 = 254.
      int32_t h = lpColor[3] * nAlpha / 256;
      for (int c = 0; c < 3; c++) t[c] = (unsigned char)(t[c] + (lpColor[c] - t[c]) * h / 256);
      // Alpha keeps the strongest stamp instead of adding up, while the colour moves nearer to
      // lpColor with each overlapping stamp.
      if (h > t[3]) t[3] = (unsigned char)h;
    }
  }
}

void KTrueTextEffects::blurAlpha() {
  unsigned char *p = (unsigned char *)_lpLayer;
  const int32_t n = _nSize;
  auto alpha = [&](int32_t x, int32_t y) -> unsigned char & { return p[((size_t)y * n + x) * 4 + 3]; };
  for (int32_t y = 0; y < n; y++)
    for (int32_t x = 0; x < n; x++) {
      // Clearing the border also keeps the 3x3 window of the other pixels inside the page.
      if (x == 0 || y == 0 || x == n - 1 || y == n - 1) {
        alpha(x, y) = 0;
        continue;
      }
      int32_t nSum = 0;
      for (int32_t j = -1; j <= 1; j++)
        for (int32_t i = -1; i <= 1; i++) nSum += alpha(x + i, y + j);
      // The average is written in place, so the row above and the pixel to the left are already
      // averaged when read. Colour bytes are left as stamped.
      alpha(x, y) = (unsigned char)(nSum / 9);
    }
}

void KTrueTextEffects::apply(const uint32_t *lpPage, int32_t nSpread, int32_t nShadowX, int32_t nShadowY,
                             const float *lpShadowColor, int32_t nGlow, const float *lpGlowColor) {
  memset(_lpLayer, 0, (size_t)_nSize * _nSize * sizeof(uint32_t));
  const unsigned char *lpSource = (const unsigned char *)lpPage;
  unsigned char shadow[4], glow[4];
  for (int c = 0; c < 4; c++) {
    shadow[c] = channelByte(lpShadowColor[c]);
    glow[c] = channelByte(lpGlowColor[c]);
  }
  // The unshifted stamp is left out, so a spread of 0 gives no shadow and a spread of 1 gives
  // eight stamps. The glow comes second and blends over the shadow.
  for (int32_t j = -nSpread; j <= nSpread; j++)
    for (int32_t i = -nSpread; i <= nSpread; i++)
      if (i || j) stamp(lpSource, i + nShadowX, j + nShadowY, shadow);
  for (int32_t j = -nGlow; j <= nGlow; j++)
    for (int32_t i = -nGlow; i <= nGlow; i++)
      if (i || j) stamp(lpSource, i, j, glow);
  // Blurring before the page is composited keeps the glyphs themselves sharp.
  blurAlpha();
  unsigned char *lpLayer = (unsigned char *)_lpLayer;
  for (size_t k = 0; k < (size_t)_nSize * _nSize; k++) {
    const unsigned char *s = lpSource + k * 4;
    unsigned char *t = lpLayer + k * 4;
    int32_t f = s[3];
    if (!f) continue;
    for (int c = 0; c < 3; c++) t[c] = (unsigned char)(t[c] + (s[c] - t[c]) * f / 255);
    if (f > t[3]) t[3] = (unsigned char)f;
  }
}
