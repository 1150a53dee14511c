// Frame conversion: a decoded picture into 32-bit pixels, in RGB, packed for
// the YUV shader, or as a companion's alpha.
#include "media/KVideoConvert.h"

#include <stddef.h>

namespace {

// Converts decoded YUV pictures into 32-bit pixels. kVideoConvertPicture picks a per-pixel form,
// and walkPicture applies it over the shown rectangle, so the plane addressing is written once for
// all forms. Transparency takes three steps: a table is built from contrast and brightness, the
// companion's pixels are looked up in it, and the result is ORed into the colour frame. The OR
// gives the companion's exact alpha only if the colour frame was converted with alpha 0.
inline int32_t clampByte(int32_t n) { return n < 0 ? 0 : (n > 255 ? 255 : n); }

struct RgbForm {
  uint32_t nAlpha;
  uint32_t operator()(int32_t y, int32_t u, int32_t v) const { return kVideoRgbPixel(y, u, v, nAlpha); }
};
struct PackedForm {
  uint32_t nAlpha;
  uint32_t operator()(int32_t y, int32_t u, int32_t v) const { return kVideoPackedPixel(y, u, v, nAlpha); }
};
// Table entries carry alpha in the top byte and zeros below, so merging them leaves the colour
// bytes untouched.
struct AlphaForm {
  const uint32_t *lpTable;
  uint32_t operator()(int32_t y, int32_t u, int32_t v) const { return lpTable[kVideoAlphaValue(y, v)]; }
};

// Runs the form over the picture. Chroma is read at the stream's own
// subsampling; where two pixels share a chroma sample they share its fetch.
template <class Form> void walkPicture(const KVideoPicture &p, Form form, uint32_t *lpOut) {
  for (int32_t r = 0; r < p.nHeight; r++) {
    // Strides may be negative, so row offsets are computed in a signed, pointer-wide type.
    const unsigned char *lpY = p.lpY + (ptrdiff_t)(p.nOffsetY + r) * p.nYStride + p.nOffsetX;
    const ptrdiff_t nChromaRow = (ptrdiff_t)((p.nOffsetY + r) >> p.nShiftY) * p.nUVStride;
    const unsigned char *lpU = p.lpU + nChromaRow;
    const unsigned char *lpV = p.lpV + nChromaRow;
    uint32_t *lpRow = lpOut + (size_t)r * (size_t)p.nWidth;
    // Pixels can be taken in pairs only if the picture starts on an even luma column. With offset
    // 3, pixel 0 uses chroma 3 >> 1 = 1 and pixel 1 uses 4 >> 1 = 2, so they share nothing and the
    // general loop below handles them.
    if (p.nShiftX && !(p.nOffsetX & 1)) {
      lpU += p.nOffsetX >> 1;
      lpV += p.nOffsetX >> 1;
      int32_t x = 0;
      for (; x + 1 < p.nWidth; x += 2) {
        const int32_t u = lpU[x >> 1], v = lpV[x >> 1];
        lpRow[x] = form(lpY[x], u, v);
        lpRow[x + 1] = form(lpY[x + 1], u, v);
      }
      // An odd width leaves one pixel without a partner: at width 5, pixel 4 reads chroma sample
      // 2.
      if (x < p.nWidth) lpRow[x] = form(lpY[x], lpU[x >> 1], lpV[x >> 1]);
    } else {
      for (int32_t x = 0; x < p.nWidth; x++) {
        const int32_t c = (p.nOffsetX + x) >> p.nShiftX;
        lpRow[x] = form(lpY[x], lpU[c], lpV[c]);
      }
    }
  }
}

}  // namespace

uint32_t kVideoRgbPixel(int32_t y, int32_t u, int32_t v, uint32_t nAlpha) {
  // Luma 16..235 maps to 0..1, and chroma is centred on 128. With neutral chroma, y = 235 gives
  // 255 and y = 16 gives 0, while y = 255 gives about 278 and needs the clamp.
  const float fY = (float)(y - 16) / 219.0f;
  const float fCb = (float)(u - 128) / 224.0f;
  const float fCr = (float)(v - 128) / 224.0f;
  const int32_t r = clampByte((int32_t)((fY + 1.402f * fCr) * 255.0f));
  const int32_t g = clampByte((int32_t)((fY - 0.34413627f * fCb - 0.71413624f * fCr) * 255.0f));
  const int32_t b = clampByte((int32_t)((fY + 1.772f * fCb) * 255.0f));
  return (uint32_t)r | (uint32_t)g << 8 | (uint32_t)b << 16 | nAlpha << 24;
}

uint32_t kVideoPackedPixel(int32_t y, int32_t u, int32_t v, uint32_t nAlpha) {
  return (uint32_t)u | (uint32_t)v << 8 | (uint32_t)y << 16 | nAlpha << 24;
}

// Red does not depend on u, so the neutral 128 stands in for it. The clamp in the RGB form keeps
// the index within the table's 256 entries.
int32_t kVideoAlphaValue(int32_t y, int32_t v) { return (int32_t)(kVideoRgbPixel(y, 128, v, 0) & 0xff); }

void kVideoBuildAlphaTable(uint32_t *lpTable, float fContrast, float fOffset) {
  for (int32_t i = 0; i < 256; i++) {
    // Contrast pivots around 128. With contrast 2 and offset 10, entry 100 becomes -56 + 138 = 82
    // and entry 200 becomes 282, stored as 255. The negated test below also turns a NaN into 0.
    const float fValue = (float)(i - 128) * fContrast + 128.0f + fOffset;
    // Clamped before the conversion, so no value is out of an integer's range.
    const int32_t n = !(fValue > 0.0f) ? 0 : (fValue >= 255.0f ? 255 : (int32_t)fValue);
    lpTable[i] = (uint32_t)n << 24;
  }
}

void kVideoConvertPicture(const KVideoPicture &picture, KVideoPixelForm eForm, uint32_t nAlpha,
                          const uint32_t *lpAlphaTable, uint32_t *lpOut) {
  switch (eForm) {
  case K_VIDEO_FORM_RGB:
    walkPicture(picture, RgbForm{nAlpha}, lpOut);
    break;
  case K_VIDEO_FORM_PACKED:
    walkPicture(picture, PackedForm{nAlpha}, lpOut);
    break;
  case K_VIDEO_FORM_ALPHA:
    walkPicture(picture, AlphaForm{lpAlphaTable}, lpOut);
    break;
  }
}

void kVideoMergeAlpha(uint32_t *lpPixels, int32_t nWidth, int32_t nHeight, const uint32_t *lpAlpha,
                      int32_t nAlphaWidth, int32_t nAlphaHeight) {
  // Sizes may differ; pixels outside the shared top-left area keep the alpha they already have.
  const int32_t nRows = nHeight < nAlphaHeight ? nHeight : nAlphaHeight;
  const int32_t nColumns = nWidth < nAlphaWidth ? nWidth : nAlphaWidth;
  for (int32_t r = 0; r < nRows; r++) {
    uint32_t *lpRow = lpPixels + (size_t)r * (size_t)nWidth;
    const uint32_t *lpAlphaRow = lpAlpha + (size_t)r * (size_t)nAlphaWidth;
    for (int32_t x = 0; x < nColumns; x++) lpRow[x] |= lpAlphaRow[x];
  }
}
