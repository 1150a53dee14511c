/*
 * Records what an image draws instead of drawing it, so that tests can compare the corners. Quads
 * drawn directly and quads sent through the shared batch end up in one list, in the order of the
 * calls, told apart by a flag; masked blits have their own list. Both lists are global and are
 * emptied when a test is set up.
 */
#include "tests/ui/image_test_support.h"

std::vector<DrawnQuad> g_quads;
std::vector<MaskedBlit> g_maskedBlits;

namespace {
// Copies eight floats from each pointer, and reads the colour and blend operations at once, as the
// graphic may be changed before the test looks. Without a graphic they stay 0.
DrawnQuad quadOf(bool bBatched, KGraphic *lpGraphic, const float *lpSrc, const float *lpDst, float fAlpha) {
  DrawnQuad quad = {bBatched, lpGraphic, {}, {}, fAlpha, {}, {}};
  std::copy(lpSrc, lpSrc + 8, quad.src);
  std::copy(lpDst, lpDst + 8, quad.dst);
  if (lpGraphic) {
    lpGraphic->getBlitColor(quad.color);
    quad.ops[0] = lpGraphic->getSrcAlphaOp();
    quad.ops[1] = lpGraphic->getDstAlphaOp();
    quad.ops[2] = lpGraphic->getAlphaSrcAlphaOp();
    quad.ops[3] = lpGraphic->getAlphaDstAlphaOp();
  }
  return quad;
}
}  // namespace

void QuadGraphic::blitQuad(float fSX1, float fSY1, float fSX2, float fSY2, float fSX3, float fSY3, float fSX4,
                           float fSY4, float fDX1, float fDY1, float fDX2, float fDY2, float fDX3, float fDY3,
                           float fDX4, float fDY4, float fAlpha) {
  const float src[8] = {fSX1, fSY1, fSX2, fSY2, fSX3, fSY3, fSX4, fSY4};
  const float dst[8] = {fDX1, fDY1, fDX2, fDY2, fDX3, fDY3, fDX4, fDY4};
  g_quads.push_back(quadOf(false, this, src, dst, fAlpha));
}

void QuadGraphic::blitRectMasked(float fX1, float fY1, float fX2, float fY2, KGraphic *lpMask, float fMaskX1,
                                 float fMaskY1, float fMaskX2, float fMaskY2, float fDestX1, float fDestY1,
                                 float fDestX2, float fDestY2, bool bFlipX, bool bFlipY) {
  MaskedBlit blit = {KRectangle(fX1, fY1, fX2, fY2), KRectangle(fMaskX1, fMaskY1, fMaskX2, fMaskY2),
                     KRectangle(fDestX1, fDestY1, fDestX2, fDestY2), lpMask, bFlipX, bFlipY, {}};
  getBlitColor(blit.color);
  g_maskedBlits.push_back(blit);
}

void QuadBatch::blitQuad(float fSX1, float fSY1, float fSX2, float fSY2, float fSX3, float fSY3, float fSX4,
                         float fSY4, float fX1, float fY1, float fX2, float fY2, float fX3, float fY3, float fX4,
                         float fY4, float fAlpha) {
  const float src[8] = {fSX1, fSY1, fSX2, fSY2, fSX3, fSY3, fSX4, fSY4};
  const float dst[8] = {fX1, fY1, fX2, fY2, fX3, fY3, fX4, fY4};
  // A batched call does not name its graphic, so the one from the latest beginBatch() is recorded.
  g_quads.push_back(quadOf(true, lpBound, src, dst, fAlpha));
}

void ImageTree::SetUp() {
  UITree::SetUp();
  // The base SetUp() must run first, or it could not be its batch that is replaced here.
  delete KUIElement::_lpBatch;
  KUIElement::_lpBatch = new QuadBatch;
  g_quads.clear();
  g_maskedBlits.clear();
}

void ImageTree::TearDown() {
  // Ends any open batch while the recording batch still exists, before the tree is taken down.
  KUIElement::setBatchedTextureExt(nullptr);
  UITree::TearDown();
}

void ImageTree::draw(KUIImage *lpImage, float fBlend) {
  lpImage->blit(fBlend, nullptr);
  KUIElement::setBatchedTextureExt(nullptr);
}
