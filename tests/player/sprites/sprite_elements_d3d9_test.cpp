// Particle emitters and the native video drawn by the element tree on a real
// Direct3D 9 device under Wine, read back from the back buffer against
// colours worked out here from the tints, opacities and blending.
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <vector>

#include "core/KQEL.h"
#include "player/sprites/CEmitter.h"
#include "player/sprites/CUIEmitter.h"
#include "player/sprites/CUINativeVideo.h"
#include "tests/render/d3d9/d3d9_harness.h"
#include "ui/KUIImage.h"

namespace {

const int32_t kSide = 8;

// A flat picture of 0xAARRGGBB texels, through the batch or (spliced) drawing itself.
KGraphic *makeFlat(uint32_t nArgb, bool bSplice = false) {
  uint32_t nRgba = (nArgb & 0xff00ff00u) | (nArgb >> 16 & 0xff) | (nArgb & 0xff) << 16;
  std::vector<uint32_t> pixels(kSide * kSide, nRgba);
  KGraphic *lpGraphic = KQEL::createKGraphic();
  if (!lpGraphic->makePictureFromArray(pixels.data(), kSide, kSide, true, true, bSplice, nullptr)) {
    delete lpGraphic;
    return nullptr;
  }
  return lpGraphic;
}

// Over black: each channel of the tint weighted by its alpha, as 0xRRGGBB.
uint32_t blendedOverBlack(float fR, float fG, float fB, float fAlpha) {
  auto channel = [&](float f) { return (uint32_t)lroundf(255 * f * fAlpha); };
  return channel(fR) << 16 | channel(fG) << 8 | channel(fB);
}

// Still particles of full opacity keys, white, at scale 1.
CEmitterSettings stillSettings(float fOpacity) {
  CEmitterSettings s = {};
  for (float &f : s.fBlend) f = fOpacity;
  s.fScaleMin = s.fScaleMax = 1;
  for (int i = 0; i < 4; i++) s.fColorMin[i] = s.fColorMax[i] = 1;
  return s;
}

class D3D9SpriteElements : public testing::Test {
protected:
  void SetUp() override {
    _lpWindow = static_cast<KWindowD3D9 *>(KQEL::createKWindow(K_DIRECTX9, false, false));
    ASSERT_NE(_lpWindow, nullptr);
    ASSERT_TRUE(_lpWindow->createGameWindow(800, 600, 32, true, "sprite elements test"));
    pumpMessages(50);
    KUIElement::initialize(_lpWindow);
  }
  void TearDown() override {
    KUIElement::cleanup();
    for (KGraphic *lpGraphic : _graphics) delete lpGraphic;
    delete _lpWindow;
  }
  KGraphic *flat(uint32_t nArgb, bool bSplice = false) {
    KGraphic *lpGraphic = makeFlat(nArgb, bSplice);
    EXPECT_NE(lpGraphic, nullptr);
    EXPECT_EQ(lpGraphic && lpGraphic->isSpliced(), bSplice);
    _graphics.push_back(lpGraphic);
    return lpGraphic;
  }
  // A drawn emitter at the origin of the screen with one particle at (x, y).
  CUIEmitter *emitter(KGraphic *lpGraphic, float fX, float fY, float fR, float fG, float fB, float fOpacity,
                      float fScale = 1) {
    CUIEmitter *lpElement = new CUIEmitter(KUIElement::getRootElement());
    lpElement->setSize(800, 600);  // so that the tree draws it
    CEmitter *lpBurst = new CEmitter(1, lpGraphic, 0, 0, kSide, kSide, K_ALPHAOP_SRCALPHA, K_ALPHAOP_INVSRCALPHA,
                                     stillSettings(fOpacity), 0, 0);
    lpBurst->spawnInRectangle(1, 0, 0, 0, 0);
    CParticle &p = lpBurst->_lpParticles[0];
    p.fX = fX, p.fY = fY, p.fRed = fR, p.fGreen = fG, p.fBlue = fB, p.fScale = fScale;
    lpElement->addEmitter(lpBurst);
    return lpElement;
  }
  KUIImage *image(KGraphic *lpGraphic, float fX, float fY, float fSize) {
    KUIImage *lpImage = new KUIImage(KUIElement::getRootElement());
    lpImage->setPosition(fX, fY);
    lpImage->setSize(fSize, fSize);
    lpImage->setGraphic(lpGraphic, 0, 0, kSide, kSide);
    lpImage->setFrameStretching(0, true, 0, kSide, true, 0, kSide);
    return lpImage;
  }
  BackBuffer drawTree() {
    _lpWindow->setClearColor(0, 0, 0, 1);
    _lpWindow->setWorldView(0, 0, 0, 1, true);
    KUIElement::blitAll(0);
    return readBackBuffer(_lpWindow);
  }
  // Pixels of the square around (x, y) (half side n) that differ from the colour.
  static int wrongPixels(const BackBuffer &b, int32_t nX, int32_t nY, int32_t nHalf, uint32_t nColor) {
    int nWrong = 0;
    for (int32_t y = nY - nHalf; y <= nY + nHalf; y++)
      for (int32_t x = nX - nHalf; x <= nX + nHalf; x++)
        if (channelDistance(b.at(x, y), nColor) > 2 && nWrong++ < 3)
          ADD_FAILURE() << "pixel " << x << "," << y << std::hex << " is " << b.at(x, y) << " not " << nColor;
    return nWrong;
  }

  KWindowD3D9 *_lpWindow = nullptr;
  std::vector<KGraphic *> _graphics;
};

TEST_F(D3D9SpriteElements, ParticlesAreTintedAndFadedOnBothPaths) {
  KGraphic *lpWhite = flat(0xffffffffu), *lpSplicedWhite = flat(0xffffffffu, true);
  emitter(lpWhite, 100, 100, 1, 0.5f, 0.25f, 0.5f);
  emitter(lpSplicedWhite, 200, 100, 0.25f, 1, 0.5f, 0.75f);
  CUIEmitter *lpTinted = emitter(lpWhite, 300, 100, 1, 1, 1, 1, 2);
  lpTinted->setColor(0.5f, 1, 1, 1);
  lpTinted->setLightness(0.5f);  // red 0.25, green and blue 0.5
  BackBuffer b = drawTree();

  EXPECT_EQ(wrongPixels(b, 100, 100, 2, blendedOverBlack(1, 0.5f, 0.25f, 0.5f)), 0);
  EXPECT_EQ(wrongPixels(b, 200, 100, 2, blendedOverBlack(0.25f, 1, 0.5f, 0.75f)), 0);
  // Scale 2: 16 pixels across; black just beyond.
  EXPECT_EQ(wrongPixels(b, 300, 100, 6, blendedOverBlack(0.25f, 0.5f, 0.5f, 1)), 0);
  EXPECT_EQ(b.at(300 + 10, 100), 0u);
  EXPECT_EQ(b.at(100 + 6, 100), 0u);  // scale 1: 8 pixels across
  EXPECT_EQ(b.at(200, 100 + 6), 0u);
}

TEST_F(D3D9SpriteElements, ASplicedParticleComesAfterWhatTheBatchHeld) {
  // A red image waits in the batch; the spliced particle drawn next must cover it.
  image(flat(0xffff0000u), 300, 100, 32);
  emitter(flat(0xffffffffu, true), 316, 116, 0, 1, 0, 1);
  // And a batched particle after it starts a new batch over it.
  emitter(flat(0xffffffffu), 306, 126, 0, 0, 1, 1);
  BackBuffer b = drawTree();
  EXPECT_EQ(wrongPixels(b, 316, 116, 2, 0x00ff00u), 0);
  EXPECT_EQ(wrongPixels(b, 306, 126, 2, 0x0000ffu), 0);
  EXPECT_EQ(wrongPixels(b, 303, 103, 2, 0xff0000u), 0);
}

TEST_F(D3D9SpriteElements, ANativeVideoOverRedLeavesRed) {
  image(flat(0xffff0000u), 100, 100, 64);
  CUINativeVideo *lpVideo = new CUINativeVideo(KUIElement::getRootElement());
  lpVideo->setPosition(100, 100);
  lpVideo->setSize(64, 64);
  lpVideo->setGraphic(flat(0xff00ff00u), 0, 0, kSide, kSide);
  // A batched image after it still draws.
  image(flat(0xff0000ffu), 200, 100, 16);
  BackBuffer b = drawTree();
  EXPECT_EQ(wrongPixels(b, 132, 132, 30, 0xff0000u), 0);
  EXPECT_EQ(wrongPixels(b, 208, 108, 6, 0x0000ffu), 0);
}

}  // namespace
