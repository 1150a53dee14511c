// Resampling and halving of KImage pixels. Both work byte-wise on R, G, B and A
// and round the average of four samples down.
#include <new>

#include "core/KQEL.h"
#include "image/KImage.h"

namespace {

// Takes the four channels one byte at a time, so no sum can carry into its neighbour: at most 4 *
// 255 = 1020, which divides back to 255. Samples 255, 255, 255 and 254 give 1019 / 4 = 254.
inline uint32_t average4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  uint32_t nResult = 0;
  for (int nShift = 0; nShift < 32; nShift += 8) {
    uint32_t nSum = ((a >> nShift) & 0xff) + ((b >> nShift) & 0xff) + ((c >> nShift) & 0xff) + ((d >> nShift) & 0xff);
    nResult |= (nSum / 4) << nShift;
  }
  return nResult;
}

uint32_t *allocResized(int64_t nWidth, int64_t nHeight) {
  uint32_t *lpPixels = new (std::nothrow) uint32_t[(size_t)(nWidth * nHeight)];
  if (!lpPixels) KQEL::logMessage("Image: out of memory for %lld x %lld pixels", (long long)nWidth, (long long)nHeight);
  return lpPixels;
}

}  // namespace

// Builds the new pixels beside the old ones. An invalid size, an unchanged size or a failed
// allocation leaves the image as it was.
void KImage::resample(int32_t nNewWidth, int32_t nNewHeight) {
  if (_nWidth <= 0 || _nHeight <= 0 || !_lpPixels || nNewWidth <= 0 || nNewHeight <= 0) return;
  if (nNewWidth == _nWidth && nNewHeight == _nHeight) return;
  // Keeps the byte count within size_t before allocResized multiplies the sides.
  if ((uint64_t)nNewWidth * (uint64_t)nNewHeight > SIZE_MAX / sizeof(uint32_t)) return;
  uint32_t *lpNew = allocResized(nNewWidth, nNewHeight);
  if (!lpNew) return;

  // Positions in 16.16 fixed point; the sample point starts half a pixel in.
  const int64_t nStepX = (int64_t)_nWidth * 65536 / nNewWidth;
  const int64_t nStepY = (int64_t)_nHeight * 65536 / nNewHeight;
  uint32_t *lpOut = lpNew;
  int64_t v = 0x8000;
  for (int32_t y = 0; y < nNewHeight; y++, v += nStepY) {
    int64_t y1 = v >> 16, y0 = y1 - 1, yNear = (v - 0x8000) >> 16;
    bool bRow0In = y0 >= 0 && y0 < _nHeight, bRow1In = y1 < _nHeight;
    int64_t u = 0x8000;
    for (int32_t x = 0; x < nNewWidth; x++, u += nStepX) {
      // Shrinking 4 columns to 2 gives a step of 2.0, so u is 0.5, then 2.5: the first pixel has
      // x1 = 0 and no left neighbour, the second averages columns 1 and 2.
      int64_t x1 = u >> 16, x0 = x1 - 1, xNear = (u - 0x8000) >> 16;
      bool bCol0In = x0 >= 0 && x0 < _nWidth, bCol1In = x1 < _nWidth;
      // Stands in for samples outside the image. It is itself in range, because the step is
      // rounded down and (nNewWidth - 1) * nStepX stays below _nWidth * 65536.
      uint32_t nNearest = _lpPixels[yNear * _nWidth + xNear];
      uint32_t a = (bCol0In && bRow0In) ? _lpPixels[y0 * _nWidth + x0] : nNearest;
      uint32_t b = (bCol1In && bRow0In) ? _lpPixels[y0 * _nWidth + x1] : nNearest;
      uint32_t c = (bCol0In && bRow1In) ? _lpPixels[y1 * _nWidth + x0] : nNearest;
      uint32_t d = (bCol1In && bRow1In) ? _lpPixels[y1 * _nWidth + x1] : nNearest;
      *lpOut++ = average4(a, b, c, d);
    }
  }
  // The old pixels are read until the last output pixel, so they are freed only here.
  delete[] _lpPixels;
  _lpPixels = lpNew;
  _nWidth = nNewWidth;
  _nHeight = nNewHeight;
}

void KImage::halve() {
  if (_nWidth <= 0 || _nHeight <= 0 || !_lpPixels) return;
  // Odd sides round up, so 5 becomes 3 and 1 stays 1; the 64-bit sum keeps the largest side from
  // overflowing.
  int32_t nNewWidth = (int32_t)(((int64_t)_nWidth + 1) / 2), nNewHeight = (int32_t)(((int64_t)_nHeight + 1) / 2);
  uint32_t *lpNew = allocResized(nNewWidth, nNewHeight);
  if (!lpNew) return;

  uint32_t *lpOut = lpNew;
  for (int32_t y = 0; y < nNewHeight; y++) {
    const uint32_t *lpRow0 = _lpPixels + (int64_t)(2 * y) * _nWidth;
    // With an odd height the last row pairs with itself: of 5 rows, y = 2 reads row 4 twice.
    const uint32_t *lpRow1 = _lpPixels + (int64_t)(2 * y + 1 < _nHeight ? 2 * y + 1 : _nHeight - 1) * _nWidth;
    for (int32_t x = 0; x < nNewWidth; x++) {
      int32_t x0 = 2 * x, x1 = 2 * x + 1 < _nWidth ? 2 * x + 1 : _nWidth - 1;
      *lpOut++ = average4(lpRow0[x0], lpRow0[x1], lpRow1[x0], lpRow1[x1]);
    }
  }
  delete[] _lpPixels;
  _lpPixels = lpNew;
  _nWidth = nNewWidth;
  _nHeight = nNewHeight;
}
