#ifndef KTRUETEXTEFFECTS_H
#define KTRUETEXTEFFECTS_H

#include <stdint.h>

#include <ft2build.h>
#include <freetype/freetype.h>

struct KTrueTextGradientStop;

// Pixels are 32-bit words whose bytes in memory are R, G, B, A.

// One colour (bytes R, G, B, A) per glyph row of the line.
struct KTrueTextGradient {
  KTrueTextGradient() : lpRows(nullptr), nLast(0), bFromLetterM(false) {}
  ~KTrueTextGradient() { delete[] lpRows; }
  unsigned char (*lpRows)[4];
  int32_t nLast;      // rows 0..nLast
  bool bFromLetterM;  // the line height came from the letter M
};

// The rows for the face's line height: opaque white without stops, else the
// stops' colours, each reached at its position and blended linearly between.
void kMakeGradient(KTrueTextGradient *lpGradient, FT_Face lpFace, int32_t nStops, const KTrueTextGradientStop *lpStops);
// A glyph's coverage at (x, y) of a square page: each row takes its gradient
// colour (rows counted from nFirstRow), alpha = coverage x gradient alpha.
void kPaintGradientGlyph(uint32_t *lpPixels, int32_t nSize, int32_t nX, int32_t nY, const FT_Bitmap *lpBitmap,
                         const KTrueTextGradient &gradient, int32_t nFirstRow);
// A glyph's coverage into one channel (0 red, 1 green) of a square page.
void kPaintCoverage(uint32_t *lpPixels, int32_t nSize, int32_t nX, int32_t nY, const FT_Bitmap *lpBitmap,
                    int32_t nChannel);

// Glow and drop shadow: the page's alpha stamped around itself into a layer
// in the effect colours, blurred, with the page composited over it.
class KTrueTextEffects {
public:
  explicit KTrueTextEffects(int32_t nSize);
  ~KTrueTextEffects() { delete[] _lpLayer; }
  bool isReady() const { return _lpLayer != nullptr; }
  void apply(const uint32_t *lpPage, int32_t nSpread, int32_t nShadowX, int32_t nShadowY, const float *lpShadowColor,
             int32_t nGlow, const float *lpGlowColor);
  const uint32_t *getLayer() const { return _lpLayer; }

private:
  void stamp(const unsigned char *lpPage, int32_t nDX, int32_t nDY, const unsigned char *lpColor);
  void blurAlpha();

  int32_t _nSize;
  uint32_t *_lpLayer;
};

#endif
