// Elements that draw pictures on the Direct3D 9 device, for the drawing tests
// and the benchmark under Wine.
#ifndef UI_DRAW_D3D9_SUPPORT_H
#define UI_DRAW_D3D9_SUPPORT_H

#include <gtest/gtest.h>

#include <vector>

#include "render/KGraphic.h"
#include "tests/render/d3d9/d3d9_harness.h"
#include "ui/KUIElement.h"

// A tree on a fresh 800 x 600 Direct3D 9 window made through the factory, so
// that the tree's box graphic and batch are Direct3D 9 ones; the pictures
// kept go with the window.
class D3D9Tree : public testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  KGraphic *keep(KGraphic *lpGraphic);
  // Draws layer 0 over black and reads the back buffer.
  BackBuffer draw();

  KWindowD3D9 *window = nullptr;
  KUIElement *root = nullptr;
  std::vector<KGraphic *> graphics;
};

// A w x h picture of one colour.
KGraphic *solid(uint32_t nColor, int32_t nWidth = 16, int32_t nHeight = 16);

// Draws its whole picture over its size at the absolute blend, in the world
// matrix the pass set for it. An opaque one hands its picture to the depth
// front pass and keeps nothing for the translucent part.
class PictureElement : public KUIElement {
public:
  PictureElement(KUIElement *lpParent, KGraphic *lpGraphic, float fX, float fY, float fWidth, float fHeight,
                 bool bOpaque = false);
  void blit(float fBlend, KMatrix *lpMatrix) override;
  bool isOpaque() override { return _bOpaque; }
  void blitOpaquePart(float fBlend, KMatrix *lpMatrix) override { blit(fBlend, lpMatrix); }
  void blitTranslucentPart(float fBlend, KMatrix *lpMatrix) override {}

  KGraphic *_lpGraphic;
  bool _bOpaque;
};

// Draws one quad of its picture through the shared batch, its corners moved
// to the screen by its own matrix, as the image elements draw.
class BatchedElement : public KUIElement {
public:
  BatchedElement(KUIElement *lpParent, KGraphic *lpGraphic, float fX, float fY, float fWidth, float fHeight);
  void blit(float fBlend, KMatrix *lpMatrix) override;

  KGraphic *_lpGraphic;
  float _fSourceWidth, _fSourceHeight;
};

// The screen corners of a w x h quad under an element matrix, clockwise from
// the top left, as x, y pairs.
void quadCorners(const KMatrix &matrix, float fWidth, float fHeight, float *lpCorners);

#endif
