// Elements that draw pictures on the Direct3D 9 device, for the drawing tests
// and the benchmark under Wine.
#ifndef UI_DRAW_D3D9_SUPPORT_H
#define UI_DRAW_D3D9_SUPPORT_H

#include "render/KGraphic.h"
#include "ui/KUIElement.h"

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
};

// The screen corners of a w x h quad under an element matrix, clockwise from
// the top left, as x, y pairs.
void quadCorners(const KMatrix &matrix, float fWidth, float fHeight, float *lpCorners);

#endif
