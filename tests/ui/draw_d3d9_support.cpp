/*
 * Gives the drawing tests a window with an element tree, and two kinds of element that draw a
 * picture. One draws in its own coordinates and leaves the placing to the world matrix; the other
 * works out its screen corners itself and adds a quad to the shared batch. Pictures passed to keep
 * are deleted by the fixture.
 */
#include "tests/ui/draw_d3d9_support.h"

#include "core/KQEL.h"
#include "render/KBatch.h"
#include "tests/render/d3d9/d3d9_textures.h"

void D3D9Tree::SetUp() {
  window = (KWindowD3D9 *)KQEL::createKWindow(K_DIRECTX9, true, true);
  // A fatal assertion leaves SetUp at once, and the test body is then skipped.
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->createGameWindow(800, 600, 32, true, "UI drawing test"));
  pumpMessages(50);
  window->setClearColor(0, 0, 0, 1);
  KUIElement::initialize(window);
  root = KUIElement::getRootElement();
}

void D3D9Tree::TearDown() {
  // The tree goes first, as its elements hold plain pointers to the pictures, and the window goes
  // last.
  KUIElement::cleanup();
  for (KGraphic *lpGraphic : graphics) delete lpGraphic;
  delete window;
}

KGraphic *D3D9Tree::keep(KGraphic *lpGraphic) {
  graphics.push_back(lpGraphic);
  return lpGraphic;
}

BackBuffer D3D9Tree::draw() {
  window->setWorldView(0, 0, 0, 1, true);
  KUIElement::blitAll(0);
  return readBackBuffer(window);
}

KGraphic *solid(uint32_t nColor, int32_t nWidth, int32_t nHeight) {
  // Widening before the multiplication keeps the pixel count from overflowing 32 bits where size_t
  // is wider.
  return makeGraphic(std::vector<uint32_t>((size_t)nWidth * nHeight, nColor), nWidth, nHeight);
}

PictureElement::PictureElement(KUIElement *lpParent, KGraphic *lpGraphic, float fX, float fY, float fWidth,
                               float fHeight, bool bOpaque)
    : KUIElement(lpParent), _lpGraphic(lpGraphic), _bOpaque(bOpaque) {
  setPosition(fX, fY);
  setSize(fWidth, fHeight);
}

void PictureElement::blit(float fBlend, KMatrix *lpMatrix) {
  float w = _lpGraphic->getWidth(), h = _lpGraphic->getHeight();
  float fW = getWidth(), fH = getHeight();
  // The source is the whole picture and the target runs from 0, 0 to the element's size, so the
  // picture is stretched to fit.
  _lpGraphic->blitQuad(0, 0, w, 0, w, h, 0, h, 0, 0, fW, 0, fW, fH, 0, fH, fBlend);
}

BatchedElement::BatchedElement(KUIElement *lpParent, KGraphic *lpGraphic, float fX, float fY, float fWidth,
                               float fHeight)
    : KUIElement(lpParent), _lpGraphic(lpGraphic), _fSourceWidth(lpGraphic->getWidth()),
      _fSourceHeight(lpGraphic->getHeight()) {
  setPosition(fX, fY);
  setSize(fWidth, fHeight);
  // The corners already include the element's matrix when they reach the batch.
  _bWorldMatrix = false;
  _lpDrawingHint = lpGraphic;
}

void BatchedElement::blit(float fBlend, KMatrix *lpMatrix) {
  // The batch is shared, so the texture is chosen before the quad is added.
  setBatchedTexture(_lpGraphic);
  float c[8];
  quadCorners(*lpMatrix, getWidth(), getHeight(), c);
  float w = _fSourceWidth, h = _fSourceHeight;
  getBatch()->blitQuad(0, 0, w, 0, w, h, 0, h, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], fBlend);
}

void quadCorners(const KMatrix &matrix, float fWidth, float fHeight, float *lpCorners) {
  // A 9 x 9 quad starts as 0,0, 9,0, 9,9 and 0,9. lpCorners needs room for eight floats.
  const float local[8] = {0, 0, fWidth, 0, fWidth, fHeight, 0, fHeight};
  for (int i = 0; i < 4; i++)
    KUITransformPoint(matrix, local[2 * i], local[2 * i + 1], lpCorners[2 * i], lpCorners[2 * i + 1]);
}
