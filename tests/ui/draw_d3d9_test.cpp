// The element tree drawn on a real Direct3D 9 device under Wine, read back
// from the back buffer: turns, blending, clipping, stencil masks, the depth
// passes and debug bounds.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "core/KQEL.h"
#include "tests/render/d3d9/d3d9_harness.h"
#include "tests/render/d3d9/d3d9_textures.h"
#include "tests/support/build_paths.h"
#include "tests/ui/draw_d3d9_support.h"

namespace {

// Textures are written as 0xAARRGGBB; the checks below compare back buffer pixels without the
// alpha byte, so kRed reads back as 0xff0000.
const uint32_t kRed = 0xffff0000u, kBlue = 0xff0000ffu, kWhite = 0xffffffffu, kGreen = 0xff00ff00u;

// TEST_F takes its suite name from the class it is given, so the alias makes these tests report as
// D3D9Draw while D3D9Tree does the work.
typedef D3D9Tree D3D9Draw;

TEST_F(D3D9Draw, QuarterTurnMovesTheTopLeftQuadrantClockwise) {
  // Red top-left quadrant, blue elsewhere.
  std::vector<uint32_t> pixels(16 * 16, kBlue);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) pixels[y * 16 + x] = kRed;
  KGraphic *lpPicture = keep(makeGraphic(pixels, 16, 16));
  // The 16 texels stretch over 80 pixels, 5 each, so the red quadrant covers 200..240 on both axes
  // and each probe sits 20 pixels from the centre (240, 240).
  PictureElement *lpElement = new PictureElement(root, lpPicture, 200, 200, 80, 80);
  BackBuffer upright = draw();
  EXPECT_EQ(upright.at(220, 220), 0xff0000u);
  EXPECT_EQ(upright.at(260, 220), 0x0000ffu);

  lpElement->setZAngle(90);
  BackBuffer b = draw();
  // A clockwise quarter turn about (240, 240) carries the offset (-20, -20) to (20, -20), so red
  // moves from (220, 220) to (260, 220).
  EXPECT_EQ(b.at(260, 220), 0xff0000u);  // top right
  EXPECT_EQ(b.at(220, 220), 0x0000ffu);
  EXPECT_EQ(b.at(220, 260), 0x0000ffu);
  EXPECT_EQ(b.at(260, 260), 0x0000ffu);
  EXPECT_EQ(b.at(190, 240), 0u);  // turned about its centre: still 200..280
}

TEST_F(D3D9Draw, HalfBlendWhiteOverBlack) {
  PictureElement *lpElement = new PictureElement(root, keep(solid(kWhite)), 100, 100, 50, 50);
  lpElement->setBlend(0.5f);
  BackBuffer b = draw();
  uint32_t n = b.at(120, 120);
  for (int nShift : {0, 8, 16}) {
    // Half of 255 is 127.5, and the device may round either way, so both neighbours pass.
    uint32_t c = n >> nShift & 0xff;
    EXPECT_TRUE(c == 127 || c == 128) << c;
  }
  // The parent's blend multiplies.
  lpElement->setBlend(1);
  KUIElement *lpParent = new KUIElement(root);
  lpParent->setAsContainer(true);
  lpParent->setBlend(0.5f);
  // The element's own blend is back at 1, so the grey read here can come only from the parent's
  // 0.5.
  lpElement->setParentElement(lpParent);
  uint32_t c = draw().at(120, 120) & 0xff;
  EXPECT_TRUE(c == 127 || c == 128) << c;
}

TEST_F(D3D9Draw, ClippingCutsChildrenAtTheIntersection) {
  KGraphic *lpWhite = keep(solid(kWhite));
  KUIElement *lpOuter = new KUIElement(root);
  lpOuter->setAsContainer(true);
  // The four numbers are two screen corners, not a corner and a size. The far edge is outside:
  // pixel 199 is lit and 200 is dark.
  lpOuter->enableScreenSpaceClipping(true, 100, 100, 200, 200);
  new PictureElement(lpOuter, lpWhite, 50, 50, 200, 200);
  PictureElement *lpInner = new PictureElement(lpOuter, keep(solid(kRed)), 150, 150, 100, 100);
  lpInner->enableClipping(true);  // 150..250, within the outer 100..200
  // Relative to the inner element at 150 this covers 50..350, more than both clips, so the green
  // edges seen are made by the clipping and not by the picture. What remains is 150..200.
  new PictureElement(lpInner, keep(solid(kGreen)), -100, -100, 300, 300);
  new PictureElement(root, lpWhite, 300, 100, 20, 20);  // after the clipped ones: not clipped
  BackBuffer b = draw();
  EXPECT_EQ(b.at(99, 120), 0u);
  EXPECT_EQ(b.at(100, 120), 0xffffffu);
  EXPECT_EQ(b.at(149, 149), 0xffffffu);
  EXPECT_EQ(b.at(150, 150), 0x00ff00u);
  EXPECT_EQ(b.at(199, 199), 0x00ff00u);
  EXPECT_EQ(b.at(200, 199), 0u);
  EXPECT_EQ(b.at(199, 200), 0u);
  // This point is inside the inner rectangle, which reaches 250, but outside the outer one; it
  // would be green if the inner clip replaced the outer instead of being intersected with it.
  EXPECT_EQ(b.at(240, 240), 0u);
  EXPECT_EQ(b.at(310, 110), 0xffffffu);
}

TEST_F(D3D9Draw, StencilMaskCutsChildrenAtTheCircle) {
  KGraphic *lpCircle = keep(KQEL::createKGraphic());
  ASSERT_TRUE(lpCircle->loadPicture((std::string(UI_FIXTURES) + "/circle_64.png").c_str(), true, true, false, K_LOAD_DECODE_UPLOAD, nullptr));
  PictureElement *lpMask = new PictureElement(root, lpCircle, 100, 100, 64, 64);
  lpMask->setAsStencilMask(true, 0.5f);
  // The child covers 50..250 on screen, well past the 64 pixel mask on every side, so the shape
  // that appears is the mask's alone.
  new PictureElement(lpMask, keep(solid(kWhite)), -50, -50, 200, 200);
  new PictureElement(root, keep(solid(kRed)), 300, 100, 20, 20);  // after the mask: drawn whole
  BackBuffer b = draw();
  // The circle: centre (132, 132), radius 24.
  EXPECT_EQ(b.at(132, 132), 0xffffffu);
  // Probes at 21 and 27 pixels stay 3 away from the radius of 24, so the soft edge of the picture
  // cannot decide the result.
  EXPECT_EQ(b.at(132 + 21, 132), 0xffffffu);
  EXPECT_EQ(b.at(132, 132 - 21), 0xffffffu);
  EXPECT_EQ(b.at(132 + 27, 132), 0u);
  EXPECT_EQ(b.at(132 + 20, 132 + 20), 0u);  // the corner of the picture, outside the circle
  EXPECT_EQ(b.at(60, 60), 0u);
  EXPECT_EQ(b.at(310, 110), 0xff0000u);
  int nLit = 0;
  for (int y = 80; y < 200; y++)
    for (int x = 80; x < 200; x++) nLit += b.at(x, y) == 0xffffffu;
  // The expected area is about 1810 pixels. An error of one pixel in the radius would change it by
  // about 151, so 120 allows less than that.
  EXPECT_NEAR(nLit, 3.14159 * 24 * 24, 120);

  // Inverted, the children draw outside the circle.
  lpMask->setAsStencilMask(true, 0.5f, true);
  b = draw();
  // The centre is black although the mask element covers it: the mask's own picture leaves no
  // colour in the frame.
  EXPECT_EQ(b.at(132, 132), 0u);
  EXPECT_EQ(b.at(132 + 27, 132), 0xffffffu);
  EXPECT_EQ(b.at(60, 60), 0xffffffu);
}

TEST_F(D3D9Draw, DepthPassesGiveTheNormalPassPixels) {
  std::vector<uint32_t> halfAlpha(16 * 16, 0x80ffff00u);
  // The last argument is true just for the pictures whose texture has full alpha; the
  // half-transparent yellow one below leaves it out.
  new PictureElement(root, keep(solid(kRed)), 100, 100, 200, 200, true);
  PictureElement *lpGreen = new PictureElement(root, keep(solid(kGreen)), 150, 150, 200, 200, true);
  lpGreen->setBlend(0.5f);  // opaque picture, translucent element
  new PictureElement(root, keep(makeGraphic(halfAlpha, 16, 16)), 120, 250, 200, 100);
  KUIElement *lpGroup = new KUIElement(root);
  lpGroup->setAsContainer(true);
  new PictureElement(lpGroup, keep(solid(kBlue)), 250, 200, 100, 100, true);
  new PictureElement(lpGroup, keep(solid(kWhite)), 280, 230, 30, 30, true);
  PictureElement *lpTurned = new PictureElement(root, keep(solid(kWhite)), 200, 120, 60, 60, true);
  lpTurned->setZAngle(30);
  BackBuffer normal = draw();

  window->setWorldView(0, 0, 0, 1, true);
  // The order matters: the mode must be on before either pass, the front pass lays down the opaque
  // parts with their depth, and blitAll then draws the rest against it.
  KUIElement::beginDepthBufferBlit();
  KUIElement::blitAllFront(0);
  KUIElement::blitAll(0);
  KUIElement::endDepthBufferBlit();
  BackBuffer depth = readBackBuffer(window);
  // The loop indexes both images by the size of the first, so a mismatch has to stop the test
  // here.
  ASSERT_EQ(depth.pixels.size(), normal.pixels.size());
  int nDiffering = 0;
  for (size_t i = 0; i < normal.pixels.size(); i++) {
    uint32_t a = normal.pixels[i], b = depth.pixels[i];
    // Counts colour channels that differ by more than 1, which leaves room for rounding when
    // blending takes another path. The top byte is not compared.
    for (int nShift : {0, 8, 16}) nDiffering += abs((int)(a >> nShift & 0xff) - (int)(b >> nShift & 0xff)) > 1;
  }
  EXPECT_EQ(nDiffering, 0);
  // White at 280..310 lies over its blue sibling, so this pixel shows that depth kept their order,
  // and that the two equal frames are not both empty.
  EXPECT_EQ(depth.at(290, 240), 0xffffffu);
  // Drawn again without depth, the same.
  EXPECT_TRUE(draw().pixels == normal.pixels);
}

// Lit pixels within a pixel of a point.
bool litNear(const BackBuffer &b, float fX, float fY) {
  // A line through fractional coordinates may light the neighbouring pixel, so the 3 by 3 block
  // around the rounded point is searched.
  for (int dy = -1; dy <= 1; dy++)
    for (int dx = -1; dx <= 1; dx++)
      if (b.at((int)lroundf(fX) + dx, (int)lroundf(fY) + dy) != 0) return true;
  return false;
}

TEST_F(D3D9Draw, DebugBoundsOfATurnedRectangleAndACircle) {
  KUIElement *lpRect = new KUIElement(root);
  lpRect->setPosition(200, 200);
  lpRect->setSize(100, 60);
  lpRect->setZAngle(30);
  lpRect->enableDrawingBounds(true);
  KUIElement *lpCircle = new KUIElement(root);
  lpCircle->setPosition(500, 300);
  lpCircle->setSize(80, 80);
  KUIBounds *lpBounds = new KUIBounds();
  // Centre and radius are in the element's own coordinates: with the element at (500, 300) the
  // circle is centred on (540, 340).
  lpBounds->_shape.setCircle(40, 40, 40);
  lpCircle->setBounds(lpBounds);
  lpCircle->enableDrawingBounds(true, 0, 1, 0, 1);
  BackBuffer b = draw();

  // Midpoints of the four sides, where the element's matrix puts them.
  KMatrix m = lpRect->getAbsMatrix();
  // These are in the untransformed 100 by 60 rectangle; the absolute matrix then applies both the
  // position and the 30 degree turn.
  const float sides[4][2] = {{50, 0}, {100, 30}, {50, 60}, {0, 30}};
  for (const auto &side : sides) {
    float x, y;
    KUITransformPoint(m, side[0], side[1], x, y);
    EXPECT_TRUE(litNear(b, x, y)) << x << ", " << y;
  }
  float cx, cy;
  KUITransformPoint(m, 50, 30, cx, cy);
  EXPECT_EQ(b.at((int)cx, (int)cy), 0u);
  EXPECT_EQ(b.at(250, 180), 0u);  // the upright rectangle's top side is not drawn

  // The outline is drawn in 10 degree chords. The odd multiples of 45 fall midway along a chord,
  // where it lies 40 * (1 - cos 5°), about 0.15 pixels, inside the true circle, well within what
  // litNear accepts.
  for (int nDegrees = 0; nDegrees < 360; nDegrees += 45) {
    float fAngle = (float)nDegrees * 3.1415927f / 180;
    EXPECT_TRUE(litNear(b, 540 + 40 * cosf(fAngle), 340 + 40 * sinf(fAngle))) << nDegrees;
  }
  EXPECT_EQ(b.at(540, 340), 0u);
  EXPECT_EQ(b.at(580, 300), 0u);  // the corner of the element, outside the circle
  EXPECT_EQ(b.at(540, 300) & 0xff00ffu, 0u);  // green only
}

}  // namespace
