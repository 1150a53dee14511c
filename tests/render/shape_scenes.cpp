// Points, lines, filled quads, stretched blits, re-read arrays and bilinear
// sampling of the renderer's graphic, read back from the device and compared
// with the reference rasteriser.
#include <utility>

#include "tests/render/renderer_scene.h"

namespace {

using RendererShape = DrawingScene;

// Untextured vertices lie on pixel centres: a point or a line end at (x, y) is pixel (x, y).
TEST_F(RendererShape, PointsAndLinesLightTheirPixels) {
  KGraphic *g = make(patternPicture(4, 4));
  clear(0x000000);
  g->drawPoint(10, 20, 1, 0, 0, 1);
  g->drawPoint(12, 20, 0, 1, 0, 1);
  g->drawLine(10, 30, 50, 30, 0, 0, 1, 1);
  g->drawLine(60, 10, 60, 40, 1, 1, 1, 1);
  BackBuffer b = readBack();
  EXPECT_EQ(b.at(10, 20), 0xff0000u);
  EXPECT_EQ(b.at(12, 20), 0x00ff00u);
  EXPECT_EQ(b.at(11, 20), 0u);
  EXPECT_EQ(b.at(10, 19), 0u);
  EXPECT_EQ(b.at(10, 21), 0u);
  for (int32_t x = 11; x < 49; x++) {
    EXPECT_EQ(b.at(x, 30), 0x0000ffu) << x;
    EXPECT_EQ(b.at(x, 29), 0u) << x;
    EXPECT_EQ(b.at(x, 31), 0u) << x;
  }
  EXPECT_EQ(b.at(52, 30), 0u);
  for (int32_t y = 11; y < 39; y++) {
    EXPECT_EQ(b.at(60, y), 0xffffffu) << y;
    EXPECT_EQ(b.at(59, y), 0u) << y;
    EXPECT_EQ(b.at(61, y), 0u) << y;
  }
  // A half-transparent point blends with the graphic's factors.
  clear(0xffffff);
  g->drawPoint(10, 20, 0, 0, 0, 0.5f);
  EXPECT_LE(colourDistance(readBack().at(10, 20), 0x808080u), 2);
}

TEST_F(RendererShape, FilledQuadsCoverTheirPixelsAndBlend) {
  KGraphic *g = make(patternPicture(4, 4));
  clear(0x204060);
  g->fillQuad(10, 10, 30, 10, 30, 20, 10, 20, 1, 0.5f, 0, 1);
  g->fillRect(40, 10, 60, 20, 0, 0, 1, 0.5f);
  // Channels outside 0..1 are cut to 8 bits in the packing, as every colour is.
  g->fillQuad(70, 10, 90, 10, 90, 20, 70, 20, 1.5f, -1, 0.5f, 2);
  RefTarget ref(800, 600, 0xff204060u);
  const uint32_t orange[4] = {0xffff7f00u, 0xffff7f00u, 0xffff7f00u, 0xffff7f00u};
  refFillShaded(ref, 10, 10, 30, 20, orange, false);
  const uint32_t blue[4] = {0x7f0000ffu, 0x7f0000ffu, 0x7f0000ffu, 0x7f0000ffu};
  refFillShaded(ref, 40, 10, 60, 20, blue, true);
  uint32_t nWrapped = (uint32_t)(int32_t)(2 * 255.0f) & 0xff;  // alpha 510 & 255 = 254
  uint32_t wrapped = nWrapped << 24 | ((uint32_t)(int32_t)(1.5f * 255.0f) & 0xff) << 16 |
                     ((uint32_t)(int32_t)(-255.0f) & 0xff) << 8 | 127u;
  const uint32_t odd[4] = {wrapped, wrapped, wrapped, wrapped};
  refFillShaded(ref, 70, 10, 90, 20, odd, true);
  BackBuffer b = readBack();
  EXPECT_EQ(countDifferences(b, ref, 0, 0, 100, 30, 2), 0);
}

TEST_F(RendererShape, ShadedQuadsInterpolateTheirCorners) {
  KGraphic *g = make(patternPicture(4, 4));
  clear(0x000000);
  // Left to right red to blue, and top to bottom black to green: each gradient
  // is linear, so the strip's two triangles agree with the reference.
  g->fillShadedQuad(10, 10, 74, 10, 74, 42, 10, 42, 1, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0, 0, 1);
  g->fillShadedQuad(100, 10, 140, 10, 140, 74, 100, 74, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1);
  RefTarget ref(800, 600, 0xff000000u);
  const uint32_t horizontal[4] = {0xffff0000u, 0xff0000ffu, 0xff0000ffu, 0xffff0000u};
  refFillShaded(ref, 10, 10, 74, 42, horizontal, false);
  const uint32_t vertical[4] = {0xff000000u, 0xff000000u, 0xff00ff00u, 0xff00ff00u};
  refFillShaded(ref, 100, 10, 140, 74, vertical, false);
  BackBuffer b = readBack();
  EXPECT_EQ(countDifferences(b, ref, 0, 0, 160, 90, 3), 0);
}

// A stretched blit's edges at (x - 0.5, y - 0.5): the reference quad.
RefQuad stretchQuadOf(KGraphic *lpGraphic, float sx1, float sy1, float sx2, float sy2, float dx1, float dy1,
                      float dx2, float dy2) {
  float tw = lpGraphic->getTextureWidth(), th = lpGraphic->getTextureHeight();
  RefQuad q;
  q.fLeft = dx1 - 0.5f, q.fRight = dx2 - 0.5f, q.fTop = dy1 - 0.5f, q.fBottom = dy2 - 0.5f;
  q.fU1 = sx1 / tw, q.fU2 = sx2 / tw, q.fV1 = sy1 / th, q.fV2 = sy2 / th;
  return q;
}

TEST_F(RendererShape, StretchedBlitsScaleFlipAndTurn) {
  RefPicture picture = patternPicture(16, 16);
  KGraphic *g = make(picture);
  int32_t tw = (int32_t)g->getTextureWidth(), th = (int32_t)g->getTextureHeight();
  clear(0x000000);
  // Twice as wide, four times as high; then flipped both ways; then half a turn.
  g->blitStretchTransformed(0, 0, 16, 16, 100, 100, 132, 164, 1, 0, false, false, 0, 0);
  g->blitStretchTransformed(0, 0, 16, 16, 200, 100, 232, 164, 1, 0, true, true, 0, 0);
  g->blitStretchTransformed(0, 0, 16, 16, 300, 100, 332, 164, 1, 180, false, false, 0, 0);
  RefTarget ref(800, 600, 0xff000000u);
  refDraw(ref, picture, tw, th, stretchQuadOf(g, 0, 0, 16, 16, 100, 100, 132, 164));
  RefQuad flipped = stretchQuadOf(g, 0, 0, 16, 16, 200, 100, 232, 164);
  std::swap(flipped.fU1, flipped.fU2);
  std::swap(flipped.fV1, flipped.fV2);
  refDraw(ref, picture, tw, th, flipped);
  flipped = stretchQuadOf(g, 0, 0, 16, 16, 300, 100, 332, 164);
  std::swap(flipped.fU1, flipped.fU2);
  std::swap(flipped.fV1, flipped.fV2);
  refDraw(ref, picture, tw, th, flipped);
  BackBuffer b = readBack();
  EXPECT_EQ(countDifferences(b, ref, 90, 90, 250, 180, 0), 0);
  EXPECT_EQ(countDifferences(b, ref, 301, 101, 331, 163, 0), 0);  // turned: one pixel inside the edges
  EXPECT_EQ(b.at(299, 130), 0u);
  EXPECT_EQ(b.at(333, 130), 0u);

  // Half alpha blends over the background.
  RefPicture half = patternPicture(16, 16, 0xff);
  KGraphic *h = make(half, true);
  clear(0xffffff);
  h->blitStretchTransformed(0, 0, 16, 16, 100, 100, 132, 132, 0.5f, 0, false, false, 0, 0);
  RefTarget blended(800, 600, 0xffffffffu);
  RefQuad q = stretchQuadOf(h, 0, 0, 16, 16, 100, 100, 132, 132);
  q.bBlend = true;
  q.nColor = 0x7fffffffu;
  refDraw(blended, half, tw, th, q);
  EXPECT_EQ(countDifferences(readBack(), blended, 90, 90, 140, 140, 2), 0);
}

TEST_F(RendererShape, BilinearSamplingBlendsNeighbouringTexels) {
  RefPicture picture = patternPicture(16, 16);
  KGraphic *g = make(picture);
  g->setTextureQuality(true);
  clear(0x000000);
  g->blitStretchTransformed(0, 0, 16, 16, 100, 100, 164, 164, 1, 0, false, false, 0, 0);
  RefTarget ref(800, 600, 0xff000000u);
  RefQuad q = stretchQuadOf(g, 0, 0, 16, 16, 100, 100, 164, 164);
  q.bBilinear = true;
  refDraw(ref, picture, (int32_t)g->getTextureWidth(), (int32_t)g->getTextureHeight(), q);
  BackBuffer b = readBack();
  EXPECT_EQ(countDifferences(b, ref, 90, 90, 174, 174, 3), 0);
  // Nearest again: the same blit shows whole texels.
  g->setTextureQuality(false);
  clear(0x000000);
  g->blitStretchTransformed(0, 0, 16, 16, 100, 100, 164, 164, 1, 0, false, false, 0, 0);
  EXPECT_EQ(readBack().at(101, 101), picture.argbAt(0, 0) & 0xffffff);
}

TEST_F(RendererShape, UpdatePictureFromArrayRereadsTheCallersPixels) {
  RefPicture picture = patternPicture(32, 16);
  std::vector<uint32_t> pixels = picture.rgba;
  KGraphic *g = newGraphic();
  ASSERT_TRUE(g->makePictureFromArray(pixels.data(), 32, 16, true, false, false, nullptr));
  // The caller changes its array: nothing shows until the update.
  for (uint32_t &p : pixels) p = ~p | 0xff000000u;
  RefPicture changed = picture;
  changed.rgba = pixels;
  clear(0x000000);
  g->blitRect(0, 0, 32, 16, 10, 10, false, false);
  RefTarget before(800, 600, 0xff000000u);
  int32_t tw = (int32_t)g->getTextureWidth(), th = (int32_t)g->getTextureHeight();
  refDraw(before, picture, tw, th, stretchQuadOf(g, 0, 0, 32, 16, 10, 10, 42, 26));
  EXPECT_EQ(countDifferences(readBack(), before, 0, 0, 60, 40, 0), 0);
  g->updatePictureFromArray();
  clear(0x000000);
  g->blitRect(0, 0, 32, 16, 10, 10, false, false);
  RefTarget after(800, 600, 0xff000000u);
  refDraw(after, changed, tw, th, stretchQuadOf(g, 0, 0, 32, 16, 10, 10, 42, 26));
  EXPECT_EQ(countDifferences(readBack(), after, 0, 0, 60, 40, 0), 0);
}

// The blit colour (1.5, -1, 0.5, 2) is held to (1, 0, 0.5, 1): a plain blit
// modulates by it, and an operation alpha above 1 draws as alpha 1.
TEST_F(RendererShape, BlitColourOutsideTheRangeIsClamped) {
  RefPicture picture = patternPicture(16, 16, 0x80);
  KGraphic *g = make(picture, true);
  g->setBlitColor(1.5f, -1, 0.5f, 2);
  clear(0x204060);
  g->blitRect(0, 0, 16, 16, 100, 100, false, false);
  g->blitRectTransformedBlended(0, 0, 16, 16, 200, 100, 0, 1, 1.5f, false, false, 0, 0);
  g->blitRectTransformedBlended(0, 0, 16, 16, 300, 100, 0, 1, 1, false, false, 0, 0);
  RefTarget ref(800, 600, 0xff204060u);
  int32_t tw = (int32_t)g->getTextureWidth(), th = (int32_t)g->getTextureHeight();
  RefQuad q = stretchQuadOf(g, 0, 0, 16, 16, 100, 100, 116, 116);
  q.nColor = 0xffff007fu;
  refDraw(ref, picture, tw, th, q);
  for (float x : {200.0f, 300.0f}) {
    q = stretchQuadOf(g, 0, 0, 16, 16, x, 100, x + 16, 116);
    q.nColor = 0xffff007fu;
    q.bBlend = true;
    refDraw(ref, picture, tw, th, q);
  }
  BackBuffer b = readBack();
  EXPECT_EQ(countDifferences(b, ref, 90, 90, 330, 130, 2), 0);
  for (int32_t y = 100; y < 116; y++)
    for (int32_t x = 0; x < 16; x++) EXPECT_EQ(b.at(200 + x, y), b.at(300 + x, y));
}

}  // namespace
