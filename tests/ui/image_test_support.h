// The image element's tests: a graphic and a shared batch that record every
// quad they are asked to draw, with the blend operations and blit colour in
// force at that moment, and a tree whose shared batch is the recording one.
#ifndef IMAGE_TEST_SUPPORT_H
#define IMAGE_TEST_SUPPORT_H

#include <vector>

#include "tests/ui/ui_test_support.h"
#include "ui/KUIImage.h"

struct DrawnQuad {
  bool bBatched;        // through the shared batch, else the graphic itself
  KGraphic *lpGraphic;
  float src[8];         // four source corners
  float dst[8];         // four screen corners
  float fAlpha;         // the blit's own alpha
  float color[4];       // the graphic's blit colour
  int32_t ops[4];       // the graphic's blend operations
  // The corners' bounding rectangles, for axis-aligned pieces; a source given
  // reversed (a mirrored piece) keeps its order: x1 > x2.
  KRectangle srcRect() const { return KRectangle(src[0], src[1], src[4], src[5]); }
  KRectangle dstRect() const { return KRectangle(dst[0], dst[1], dst[4], dst[5]); }
};
extern std::vector<DrawnQuad> g_quads;

struct MaskedBlit {
  KRectangle src, mask, dst;
  KGraphic *lpMask;
  bool bFlipX, bFlipY;
  float color[4];
};
extern std::vector<MaskedBlit> g_maskedBlits;

class QuadGraphic : public KGraphicPlaceholder {
public:
  QuadGraphic(float fWidth, float fHeight, bool bSpliced = false) : bSpliced(bSpliced) {
    _fWidth = fWidth;
    _fHeight = fHeight;
  }
  bool isSpliced() override { return bSpliced; }
  void blitQuad(float fSX1, float fSY1, float fSX2, float fSY2, float fSX3, float fSY3, float fSX4, float fSY4,
                float fDX1, float fDY1, float fDX2, float fDY2, float fDX3, float fDY3, float fDX4, float fDY4,
                float fAlpha) override;
  void blitRectMasked(float fX1, float fY1, float fX2, float fY2, KGraphic *lpMask, float fMaskX1, float fMaskY1,
                      float fMaskX2, float fMaskY2, float fDestX1, float fDestY1, float fDestX2, float fDestY2,
                      bool bFlipX, bool bFlipY) override;
  bool bSpliced;
};

class QuadBatch : public RecordingBatch {
public:
  void blitQuad(float fSX1, float fSY1, float fSX2, float fSY2, float fSX3, float fSY3, float fSX4, float fSY4,
                float fX1, float fY1, float fX2, float fY2, float fX3, float fY3, float fX4, float fY4,
                float fAlpha) override;
  void beginBatch(KGraphic *lpGraphic) override {
    RecordingBatch::beginBatch(lpGraphic);
    lpBound = lpGraphic;
  }
  KGraphic *lpBound = nullptr;
};

// A tree whose shared batch records quads.
class ImageTree : public UITree {
protected:
  void SetUp() override;
  void TearDown() override;
  // Draws the image's blit with full blend and flushes the batch.
  static void draw(KUIImage *lpImage, float fBlend = 1);
};

#endif
