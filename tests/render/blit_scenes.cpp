// Blits of the renderer's graphic, read back from the device and compared
// with the reference rasteriser: plain and flipped, the eleven blend factors,
// alpha from files and masks, turned, zoomed and free-form, spliced pictures
// (blended at alpha 0 too), a picture no texture can hold, the software
// cursor, a pixel shader.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/KQEL.h"
#include "render/KPixelShader.h"

#include "render/KInput.h"
#include "render/KInputPointer.h"
#include "tests/render/renderer_scene.h"
#include "tests/support/log_capture.h"

namespace {

using RendererBlit = DrawingScene;

// A destination factor for each source factor; saturation stays a source factor.
int32_t destinationOf(int32_t nSource) {
  int32_t nDestination = (nSource + 5) % 11;
  return nDestination == K_ALPHAOP_SRCALPHASATURATE ? K_ALPHAOP_INVSRCALPHA : nDestination;
}

// The reference of a plain blit of (sx1, sy1)-(sx2, sy2) at (dx, dy).
RefQuad blitQuadOf(KGraphic *lpGraphic, float sx1, float sy1, float sx2, float sy2, float dx, float dy,
                   bool bFlipX = false, bool bFlipY = false) {
  float tw = lpGraphic->getTextureWidth(), th = lpGraphic->getTextureHeight();
  RefQuad q;
  q.fLeft = dx - 0.5f, q.fRight = dx - 0.5f + (sx2 - sx1), q.fTop = dy - 0.5f, q.fBottom = dy - 0.5f + (sy2 - sy1);
  q.fU1 = sx1 / tw, q.fU2 = sx2 / tw, q.fV1 = sy1 / th, q.fV2 = sy2 / th;
  if (bFlipX) std::swap(q.fU1, q.fU2);
  if (bFlipY) std::swap(q.fV1, q.fV2);
  return q;
}

// Draws the reference quad with the graphic's texture size.
void refDraw(RefTarget &ref, const RefPicture &picture, KGraphic *lpGraphic, const RefQuad &quad) {
  ::refDraw(ref, picture, (int32_t)lpGraphic->getTextureWidth(), (int32_t)lpGraphic->getTextureHeight(), quad);
}

TEST_F(RendererBlit, BlitRectCoversExactlyItsPixelsWithTheSourceTexels) {
  RefPicture picture = patternPicture(64, 32);
  KGraphic *g = make(picture);
  struct Case {
    bool bFlipX, bFlipY;
  } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const Case &c : cases) {
    clear(0x0000ff);
    g->blitRect(0, 0, 32, 16, 10, 20, c.bFlipX, c.bFlipY);
    RefTarget ref(800, 600, 0xff0000ffu);
    refDraw(ref, picture, g, blitQuadOf(g, 0, 0, 32, 16, 10, 20, c.bFlipX, c.bFlipY));
    BackBuffer b = readBack();
    EXPECT_EQ(countDifferences(b, ref, 0, 0, 60, 50, 0), 0) << c.bFlipX << c.bFlipY;
    // The first pixel shows the source's corner on the flipped sides.
    EXPECT_EQ(b.at(10, 20), picture.argbAt(c.bFlipX ? 31 : 0, c.bFlipY ? 15 : 0) & 0xffffff);
    EXPECT_EQ(b.at(41, 35) != 0x0000ffu, true);
    EXPECT_EQ(b.at(42, 35), 0x0000ffu);
    EXPECT_EQ(b.at(41, 36), 0x0000ffu);
    EXPECT_EQ(b.at(9, 20), 0x0000ffu);
  }
}

TEST_F(RendererBlit, BlendedAgainstOpaqueOverAKnownBackground) {
  RefPicture picture = patternPicture(16, 16, 0x80);
  KGraphic *g = make(picture, true);
  clear(0x204060);
  g->blitRect(0, 0, 16, 16, 100, 100, false, false);
  g->blitRectBlended(0, 0, 16, 16, 200, 100, false, false);
  g->setBlitColor(1.5f, -1, 0.5f, 2);
  float color[4];
  g->getBlitColor(color);
  EXPECT_EQ(std::vector<float>(color, color + 4), (std::vector<float>{1, 0, 0.5f, 1}));
  g->blitRectBlended(0, 0, 16, 16, 300, 100, false, false);
  // Every factor pair of the table, one square each.
  g->setBlitColor(1, 1, 1, 1);
  for (int32_t i = 0; i < 11; i++) {
    g->setAlphaOp((eVaxelAlphaOp)(i), (eVaxelAlphaOp)destinationOf(i), (eVaxelAlphaOp)-1, (eVaxelAlphaOp)-1);
    g->blitRectBlended(0, 0, 16, 16, (short)(20 * i + 10), 300, false, false);
  }
  RefTarget ref(800, 600, 0xff204060u);
  refDraw(ref, picture, g, blitQuadOf(g, 0, 0, 16, 16, 100, 100));
  RefQuad blended = blitQuadOf(g, 0, 0, 16, 16, 200, 100);
  blended.bBlend = true;
  refDraw(ref, picture, g, blended);
  blended = blitQuadOf(g, 0, 0, 16, 16, 300, 100);
  blended.bBlend = true;
  blended.nColor = 0xffff007f;
  refDraw(ref, picture, g, blended);
  for (int32_t i = 0; i < 11; i++) {
    RefQuad q = blitQuadOf(g, 0, 0, 16, 16, (float)(20 * i + 10), 300);
    q.bBlend = true;
    q.nSrcFactor = KGraphic::blendCodeOf(i);
    q.nDstFactor = KGraphic::blendCodeOf(destinationOf(i));
    refDraw(ref, picture, g, q);
  }
  BackBuffer b = readBack();
  EXPECT_EQ(countDifferences(b, ref, 90, 90, 330, 130, 2), 0);
  EXPECT_EQ(countDifferences(b, ref, 0, 290, 240, 330, 2), 0);
}

// ImageMagick's PNGs: alpha from an RGBA file, and from a grey mask beside an RGB one.
TEST_F(RendererBlit, PicturesFromFilesBlendByTheirAlphaOrMask) {
  auto withAlphaAcross = [](RefPicture picture) {  // alpha x * 17, as the RGBA file and the mask hold
    for (size_t i = 0; i < picture.rgba.size(); i++)
      picture.rgba[i] = (picture.rgba[i] & 0xffffff) | (uint32_t)(i % (size_t)picture.nWidth * 17) << 24;
    return picture;
  };
  RefPicture alpha = withAlphaAcross(patternPicture(16, 16)), masked = withAlphaAcross(patternPicture(16, 8));
  KGraphic *a = newGraphic(), *m = newGraphic();
  ASSERT_TRUE(a->loadPicture(pictureFile("alpha_16x16.png").c_str(), true, true, false, K_LOAD_DECODE_UPLOAD, nullptr));
  ASSERT_TRUE(m->loadPictureWithMask(pictureFile("colour_16x8.png").c_str(), pictureFile("mask_16x8.png").c_str(), true,
                                     false, K_LOAD_DECODE_UPLOAD, nullptr));
  // A larger mask lends its top-left corner, row for row.
  KGraphic *l = newGraphic();
  ASSERT_TRUE(l->loadPictureWithMask(pictureFile("colour_16x8.png").c_str(), pictureFile("mask_20x9.png").c_str(), true,
                                     false, K_LOAD_DECODE_UPLOAD, nullptr));
  clear(0x204060);
  a->blitRectBlended(0, 0, 16, 16, 100, 100, false, false);
  m->blitRectBlended(0, 0, 16, 8, 200, 100, false, false);
  l->blitRectBlended(0, 0, 16, 8, 300, 100, false, false);
  RefTarget ref(800, 600, 0xff204060u);
  RefQuad q = blitQuadOf(a, 0, 0, 16, 16, 100, 100);
  q.bBlend = true;
  refDraw(ref, alpha, a, q);
  q = blitQuadOf(m, 0, 0, 16, 8, 200, 100);
  q.bBlend = true;
  refDraw(ref, masked, m, q);
  q = blitQuadOf(l, 0, 0, 16, 8, 300, 100);
  q.bBlend = true;
  refDraw(ref, masked, l, q);
  BackBuffer b = readBack();
  EXPECT_EQ(countDifferences(b, ref, 90, 90, 330, 130, 2), 0);
}

TEST_F(RendererBlit, NoBlendInsideBegin3dAndOpaquePicturesSkipBlending) {
  RefPicture picture = patternPicture(8, 8, 0x40);
  KGraphic *g = make(picture, true);
  clear(0xffffff);
  _lpWindow->begin3d(false, false, K_CULLING_NONE, true);
  g->blitRectBlended(0, 0, 8, 8, 10, 10, false, false);
  _lpWindow->end3d();
  g->blitRectBlended(0, 0, 8, 8, 30, 10, false, false);
  BackBuffer b = readBack();
  EXPECT_EQ(b.at(12, 12), picture.argbAt(2, 2) & 0xffffff);  // drawn opaque
  EXPECT_NE(b.at(32, 12), picture.argbAt(2, 2) & 0xffffff);  // blended with white
}

TEST_F(RendererBlit, TransformedBlitsTurnAboutTheirCentre) {
  RefPicture picture = patternPicture(20, 10);
  KGraphic *g = make(picture);
  clear(0x000000);
  // A quarter turn of (0, 0)-(20, 10) at (100, 100): centre (110, 105), now 10 wide and 20 high.
  g->blitRectTransformed(0, 0, 20, 10, 100, 100, 90, 1, false, false, 0, 0);
  BackBuffer b = readBack();
  // Counter-clockwise: the picture's top-right corner comes to the top-left.
  EXPECT_EQ(b.at(106, 96), picture.argbAt(18, 1) & 0xffffff);
  EXPECT_EQ(b.at(113, 113), picture.argbAt(1, 8) & 0xffffff);
  EXPECT_EQ(b.at(104, 100), 0u);
  EXPECT_EQ(b.at(110, 94), 0u);
  // The next plain blit is not turned; zoom 0 and alpha 0 draw nothing.
  clear(0x000000);
  g->blitRectTransformedBlended(0, 0, 20, 10, 300, 300, 45, 0, 1, false, false, 0, 0);
  g->blitRectTransformedBlended(0, 0, 20, 10, 300, 300, 45, 1, 0, false, false, 0, 0);
  g->blitRect(0, 0, 20, 10, 200, 200, false, false);
  RefTarget ref(800, 600, 0xff000000u);
  refDraw(ref, picture, g, blitQuadOf(g, 0, 0, 20, 10, 200, 200));
  b = readBack();
  EXPECT_EQ(countDifferences(b, ref, 190, 190, 330, 330, 0), 0);
}

TEST_F(RendererBlit, FreeTransformCorners) {
  RefPicture picture = patternPicture(120, 80);
  KGraphic *g = make(picture);
  clear(0x000000);
  KMatrix identity;
  g->blitTransformed(10, 20, 110, 70, 300, 200, 400, 250, &identity, 90, 1, 1, 0, 0, 1, false, false, 0, 0);
  BackBuffer b = readBack();
  // The corners land on (325, 275), (325, 175), (375, 175), (375, 275).
  EXPECT_NE(b.at(327, 273), 0u);
  EXPECT_NE(b.at(373, 177), 0u);
  EXPECT_EQ(b.at(322, 225), 0u);
  EXPECT_EQ(b.at(378, 225), 0u);
  EXPECT_EQ(b.at(350, 172), 0u);
}

TEST_F(RendererBlit, SplicedPicturesDrawWithoutSeams) {
  const int32_t sizes[][2] = {{800, 600}, {640, 480}};
  for (int nSource = 0; nSource < 2; nSource++) {
    for (const auto &size : sizes) {
      // From the caller's pixels, then from ImageMagick's PNG of the same pattern.
      RefPicture picture = patternPicture(size[0], size[1]);
      KGraphic *g = make(picture, false, true);
      if (nSource == 1) {
        std::string name = "pattern_" + std::to_string(size[0]) + "x" + std::to_string(size[1]) + ".png";
        ASSERT_TRUE(g->loadPicture(pictureFile(name).c_str(), true, false, true, K_LOAD_DECODE_UPLOAD, nullptr));
      }
      ASSERT_TRUE(g->isSpliced());
      for (int32_t i = 0; i < g->_nTextureCount; i++) EXPECT_GE(g->_textures[i].fWidth, 64);
      for (int pass = 0; pass < 2; pass++) {
        clear(0x000000);
        if (pass == 0) {
          g->blitRect(0, 0, (float)size[0], (float)size[1], 0, 0, false, false);
        } else {
          float w = (float)size[0], h = (float)size[1];
          g->blitQuad(0, 0, w, 0, w, h, 0, h, 0, 0, w, 0, w, h, 0, h, 1);
        }
        BackBuffer b = readBack();
        int nWrong = 0;
        for (int32_t y = 0; y < size[1]; y++)
          for (int32_t x = 0; x < size[0]; x++)
            if (b.at(x, y) != (picture.argbAt(x, y) & 0xffffff) && nWrong++ < 5)
              ADD_FAILURE() << size[0] << " source " << nSource << " pass " << pass << " pixel " << x << "," << y << std::hex << " " << b.at(x, y);
        EXPECT_EQ(nWrong, 0) << size[0] << " source " << nSource << " pass " << pass;
      }
    }
  }
}

// The spliced blended forms do not test their alpha, unlike the transformed
// blended form: at alpha 0, factors that ignore the source's alpha (here a
// multiply) still show the picture, piece by piece.
TEST_F(RendererBlit, SplicedBlendedFormsDrawAtAlphaZeroUnderAMultiply) {
  RefPicture picture = patternPicture(48, 24);
  const SplicePiece pieces[] = {{0, 0, 24, 24, 0, 0, 0}, {24, 0, 48, 24, 1, 0, 0}, {0, 0, 0, 0, 0, 0, 0}};
  KGraphic *g = newGraphic();
  ASSERT_TRUE(g->makePictureFromArray(picture.rgba.data(), 48, 24, true, false, true, pieces));
  ASSERT_EQ(g->_nTextureCount, 2);
  g->setAlphaOp(K_ALPHAOP_ZERO, K_ALPHAOP_SRCCOLOR, (eVaxelAlphaOp)-1, (eVaxelAlphaOp)-1);
  clear(0xc08040);
  g->blitSplicedTransformedBlendedF(0, 0, 48, 24, 100, 100, 0, 1, 0, false, false, 0, 0);
  g->blitSplicedTransformedBlended(0, 0, 48, 24, 200, 100, 0, 1, 0, true, false, 0, 0);
  g->blitRectTransformedBlendedF(0, 0, 48, 24, 300, 100, 0, 1, 0, false, false, 0, 0);
  RefTarget ref(800, 600, 0xffc08040u);
  for (float x : {100.0f, 200.0f}) {
    RefQuad q;
    q.fLeft = x - 0.5f, q.fRight = x + 47.5f, q.fTop = 99.5f, q.fBottom = 123.5f;
    q.fU1 = 0, q.fU2 = 1, q.fV1 = 0, q.fV2 = 1;
    if (x == 200.0f) std::swap(q.fU1, q.fU2);
    q.nColor = 0x00ffffffu;
    q.bBlend = true;
    q.nSrcFactor = KGraphic::blendCodeOf(K_ALPHAOP_ZERO);
    q.nDstFactor = KGraphic::blendCodeOf(K_ALPHAOP_SRCCOLOR);
    ::refDraw(ref, picture, 48, 24, q);
  }
  BackBuffer b = readBack();
  EXPECT_EQ(countDifferences(b, ref, 90, 90, 360, 134, 2), 0);
  EXPECT_NE(b.at(110, 110), 0xc08040u);
}

// A picture whose pieces fit no texture of the device gets none: one line,
// the load fails as a refused texture's does, and nothing of it is drawn.
TEST_F(RendererBlit, APictureTheTexturesCannotHoldFailsItsLoad) {
  const int32_t nWidth = 1 << 20;
  std::vector<uint32_t> pixels((size_t)nWidth, 0xff00ff00u);
  KGraphic *g = newGraphic();
  LogCapture log;
  EXPECT_FALSE(g->makePictureFromArray(pixels.data(), nWidth, 1, true, false, true, nullptr));
  EXPECT_EQ(log.count(line("cannot place a 1048576x1 picture in textures, nothing drawn, WARNING")), 1) << log.text();
  EXPECT_EQ(g->getWidth(), nWidth);
  clear(0x000000);
  g->blitRect(0, 0, 800, 1, 0, 0, false, false);
  g->blitSplicedTransformedF(0, 0, 800, 1, 0, 10, 0, 1, false, false, 0, 0);
  EXPECT_EQ(readBack().countOther(0, 0, 800, 20, 0x000000), 0);
}

// A pointer that stays where the test puts it.
class ScriptedPointer : public KInputPointer {
public:
  void getClientPosition(KWindow *lpWindow, int32_t &x, int32_t &y) override { x = nX, y = nY; }
  void setClientPosition(KWindow *lpWindow, int32_t x, int32_t y) override { nX = x, nY = y; }
  bool isButtonDown(int32_t nButton) override { return false; }
  bool areButtonsSwapped() override { return false; }
  int32_t changeDisplayCount(bool bRaise) override { return 0; }
  int32_t nX = 0, nY = 0;
};

TEST_F(RendererBlit, SoftwareCursorTipIsOnePixelUpAndLeft) {
  ScriptedPointer pointer;
  pointer.nX = 100, pointer.nY = 80;
  KInput::setPointer(&pointer);
  clear(0xffffff);
  KInput::drawSoftwareCursor();
  KInput::setPointer(nullptr);
  BackBuffer b = readBack();
  // The arrow's tip texel is opaque black, the one right of it clear.
  EXPECT_EQ(b.at(99, 79), 0x000000u);
  EXPECT_EQ(b.at(100, 79), 0xffffffu);
  EXPECT_EQ(b.at(98, 79), 0xffffffu);
  EXPECT_EQ(b.at(99, 78), 0xffffffu);
  EXPECT_EQ(b.at(100, 80), 0x000000u);
}

TEST_F(RendererBlit, MaskedBlitTakesItsAlphaFromTheMask) {
  RefPicture picture = patternPicture(16, 16);
  KGraphic *g = make(picture);
  RefPicture mask = patternPicture(16, 16);
  for (int32_t y = 0; y < 16; y++)
    for (int32_t x = 0; x < 16; x++) mask.rgba[(size_t)y * 16 + x] = (uint32_t)(x * 17) << 24 | 0xffffffu;
  KGraphic *m = make(mask, true);
  clear(0x000000);
  g->blitRectMasked(0, 0, 16, 16, m, 0, 0, 16, 16, 100, 100, 116, 116, false, false);
  BackBuffer b = readBack();
  int nWrong = 0;
  for (int32_t y = 0; y < 16; y++)
    for (int32_t x = 0; x < 16; x++) {
      uint32_t c = picture.argbAt(x, y);
      uint32_t nExpected = 0;
      for (int nShift = 0; nShift < 24; nShift += 8) nExpected |= (((c >> nShift) & 255) * (uint32_t)(x * 17) / 255) << nShift;
      nWrong += colourDistance(b.at(100 + x, 100 + y), nExpected) > 2;
    }
  EXPECT_EQ(nWrong, 0);
  EXPECT_EQ(b.at(116, 108), 0u);
  // No mask graphic: nothing.
  g->blitRectMasked(0, 0, 16, 16, nullptr, 0, 0, 16, 16, 200, 100, 216, 116, false, false);
  EXPECT_EQ(readBack().at(208, 108), 0u);
}

// A coloured mask: Direct3D 11's masked program multiplies the whole sample
// by the mask's, the fixed stages of the others take only its alpha.
TEST_F(RendererBlit, MaskedBlitWithAColouredMask) {
  RefPicture picture = patternPicture(16, 16);
  KGraphic *g = make(picture);
  RefPicture mask = patternPicture(16, 16);
  const uint32_t nTint = 0x4080c0;  // R 0xc0, G 0x80, B 0x40 in memory order
  for (int32_t y = 0; y < 16; y++)
    for (int32_t x = 0; x < 16; x++) mask.rgba[(size_t)y * 16 + x] = (uint32_t)(255 - x * 8) << 24 | nTint;
  KGraphic *m = make(mask, true);
  clear(0x000000);
  g->blitRectMasked(0, 0, 16, 16, m, 0, 0, 16, 16, 100, 100, 116, 116, false, false);
  bool bTinted = suiteRenderer().eRenderer == K_DIRECTX11;
  const uint32_t tint[3] = {0x40, 0x80, 0xc0};  // blue, green, red: the ARGB word's bytes from the low end
  BackBuffer b = readBack();
  int nWrong = 0;
  for (int32_t y = 0; y < 16; y++)
    for (int32_t x = 0; x < 16; x++) {
      uint32_t c = picture.argbAt(x, y), nAlpha = (uint32_t)(255 - x * 8);
      uint32_t nExpected = 0;
      for (int i = 0; i < 3; i++) {
        uint32_t nChannel = (c >> (8 * i)) & 255;
        if (bTinted) nChannel = nChannel * tint[i] / 255;
        nExpected |= (nChannel * nAlpha / 255) << (8 * i);
      }
      nWrong += colourDistance(b.at(100 + x, 100 + y), nExpected) > 3;
    }
  EXPECT_EQ(nWrong, 0);
}

// The renderer's own shader draws each texel times its constant; the same
// constant as a vertex colour gives the reference. Without the shader the
// texels come back as they are.
TEST_F(RendererBlit, APixelShaderScalesEveryTexelAndStopsWhenUnset) {
  const SuiteRenderer &renderer = suiteRenderer();
  if (!renderer.scaleShader.lpData) GTEST_SKIP() << renderer.lpszName << " brings no pixel shader";
  std::unique_ptr<KPixelShader> shader(KQEL::createKPixelShader());
  ASSERT_NE(shader, nullptr);
  ASSERT_TRUE(shader->loadShaderFromPtr(renderer.scaleShader.lpData, renderer.scaleShader.nSize));
  RefPicture picture = patternPicture(64, 32);
  KGraphic *g = make(picture);
  clear(0x0000ff);
  _lpWindow->setPixelShader(shader.get());
  g->blitRect(0, 0, 64, 32, 10, 20, false, false);
  _lpWindow->setPixelShader(nullptr);
  g->blitRect(0, 0, 64, 32, 100, 20, false, false);
  RefTarget ref(800, 600, 0xff0000ffu);
  RefQuad scaled = blitQuadOf(g, 0, 0, 64, 32, 10, 20);
  scaled.nColor = 0xffff8040u;
  refDraw(ref, picture, g, scaled);
  refDraw(ref, picture, g, blitQuadOf(g, 0, 0, 64, 32, 100, 20));
  EXPECT_EQ(countDifferences(readBack(), ref, 0, 0, 200, 70), 0);
}

}  // namespace
