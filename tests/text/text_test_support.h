// A device for the fonts without a renderer: the factories make graphics
// that keep the pixels and picture names they are given, and a batch that
// records every glyph quad. Also a bitmap font with fixed metrics.
#ifndef TEXT_TEST_SUPPORT_H
#define TEXT_TEST_SUPPORT_H

#include <stdint.h>

#include <string>
#include <vector>

#include "render/KPlaceholders.h"
#include "text/KText.h"

class RecordingGraphic : public KGraphicPlaceholder {
public:
  bool loadPictureFromPtr(const char *lpszPath, const unsigned char *lpData, size_t nSize, bool bTrueColor,
                          bool bAlpha, bool bSplice, int32_t nMode, const SplicePiece *lpPieces) override;
  bool makePictureFromArray(const uint32_t *lpPixels, int32_t nWidth, int32_t nHeight, bool bTrueColor, bool bAlpha,
                            bool bSplice, const SplicePiece *lpPieces) override;
  void blitRectTransformedBlended(float fX1, float fY1, float fX2, float fY2, short nDestX, short nDestY, float fAngle,
                                  float fZoom, float fAlpha, bool bFlipX, bool bFlipY, float fPivotX,
                                  float fPivotY) override;
  // The pixel's bytes R, G, B, A.
  const unsigned char *pixel(int32_t nX, int32_t nY) const {
    return (const unsigned char *)&pixels[(size_t)nY * nWidth + nX];
  }

  std::string path;
  std::vector<uint32_t> pixels;
  int32_t nWidth = 0, nHeight = 0;
  bool bTrueColorUpload = false;
};

// One glyph quad as the batch received it.
struct GlyphQuad {
  KGraphic *lpPage;
  float sx1, sy1, sx2, sy2;
  float dx, dy;
  float fZoom, fAlpha;
};

class RecordingBatch : public KBatchPlaceholder {
public:
  bool allocateBuffer(int32_t nVertices, int32_t nKind) override;
  void beginBatch(KGraphic *lpGraphic) override;
  void endBatch() override;
  void blitRectFx(float fSX1, float fSY1, float fSX2, float fSY2, float fDestX, float fDestY, float fAngle, float fZoom,
                  float fAlpha, bool bFlipX, bool bFlipY, float fCenterX, float fCenterY) override;
  void blitQuad(float fSX1, float fSY1, float fSX2, float fSY2, float fSX3, float fSY3, float fSX4, float fSY4,
                float fX1, float fY1, float fX2, float fY2, float fX3, float fY3, float fX4, float fY4,
                float fAlpha) override;

  KGraphic *lpBound = nullptr;
};

// What the device saw since the last reset.
struct TextDevice {
  std::vector<GlyphQuad> quads;
  std::vector<RecordingGraphic *> graphics;  // every graphic made, in order (deleted ones stay listed)
  std::vector<std::string> pictureLoads;
  int nBegins = 0, nEnds = 0;
  int nBatches = 0;
  bool bFailLoads = false;
  void reset() {
    quads.clear();
    pictureLoads.clear();
    nBegins = nEnds = 0;
  }
};
TextDevice &textDevice();

// A bitmap font of fixed metrics: every character of U+0020..U+007E, U+2014
// and U+4E00..U+4E05 is 8 x 16 pixels on page 0 with advance 10 (the
// ideographs 20), x offset 1, y offset 2, height column 20; the pair A, V kerns by -3.
class FixedFace {
public:
  FixedFace();
  KText font;
  std::vector<KTextCharacter> table;
  std::vector<KTextKerningPair> pairs;
};

// The code points as a UTF-32 string (terminated).
std::vector<int32_t> utf32(const std::u32string &text);
// DejaVu Sans on this machine, in the form the program's file calls take.
std::string dejaVuPath();

#endif
