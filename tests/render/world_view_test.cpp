#include <gtest/gtest.h>

#include <math.h>

#include "render/KWorldView.h"

namespace {

const KViewSizes k800x600 = {800, 600, 800, 600};

// Where a game point lands in normalised device coordinates: the geometry
// arrives with y negated, then goes through view and projection.
void project(const KWorldViewTransforms &t, float x, float y, float *lpX, float *lpY) {
  KVector3 p = t.view.multiply(t.projection).transformPoint({x, -y, 0});
  *lpX = p.x;
  *lpY = p.y;
}

// The game's top-left corner and the far corner of a w x h target land on
// the corners of normalised device space.
void expectCorners(const KWorldViewTransforms &t, float w, float h) {
  float x, y;
  project(t, 0, 0, &x, &y);
  EXPECT_FLOAT_EQ(x, -1);
  EXPECT_FLOAT_EQ(y, 1);
  project(t, w, h, &x, &y);
  EXPECT_FLOAT_EQ(x, 1);
  EXPECT_FLOAT_EQ(y, -1);
}

TEST(WorldView, DefaultViewPutsTheGameOnTheTarget) {
  KWorldViewTransforms t = makeWorldView(k800x600, 0, 0, 0, 1);
  EXPECT_EQ(t.view.m[12], -400.0f);
  EXPECT_EQ(t.view.m[13], 300.0f);
  EXPECT_EQ(t.projection.m[0], 2.0f / 800);
  EXPECT_EQ(t.projection.m[5], 2.0f / 600);
  EXPECT_EQ(t.projection.m[14], 0.0f);
  EXPECT_TRUE(signbit(t.projection.m[14]));  // a negative zero, as the devices' own helpers give
  expectCorners(t, 800, 600);
}

TEST(WorldView, TurnAndZoomAboutTheGameCentreThenTranslate) {
  struct {
    float tx, ty, angle, zoom;
    float px, py;    // game point
    float ex, ey;    // where it lands, in game pixels of the target
  } cases[] = {
      {10, 20, 0, 1, 0, 0, 10, -20},  // device y is negated: +ty moves up
      {0, 0, 0, 2, 100, 50, -200, -200},
      {0, 0, 0, 2, 400, 300, 400, 300},
      {0, 0, 90, 1, 100, 0, 100, 600},  // counter-clockwise on screen
      {10, 0, 90, 2, 400, 250, 310, 300},
  };
  for (const auto &c : cases) {
    KWorldViewTransforms t = makeWorldView(k800x600, c.tx, c.ty, c.angle, c.zoom);
    float x, y;
    project(t, c.px, c.py, &x, &y);
    EXPECT_NEAR((x + 1) * 400, c.ex, 1e-3) << c.angle << " " << c.zoom;
    EXPECT_NEAR((1 - y) * 300, c.ey, 1e-3) << c.angle << " " << c.zoom;
  }
}

TEST(WorldView, SmallerTargetKeepsTheTopLeftCorner) {
  KViewSizes sizes = {800, 600, 256, 128};  // a render target
  expectCorners(makeWorldView(sizes, 0, 0, 0, 1), 256, 128);
}

TEST(WorldView, CallerMatricesAndProjections) {
  KMatrix scale;
  scale.setScale(2, 2, 1);
  KWorldViewTransforms t = makeWorldViewFromMatrix(k800x600, scale);
  EXPECT_EQ(t.worldView.m[0], 2.0f);
  EXPECT_EQ(t.worldView.m[12], -400.0f);
  EXPECT_EQ(t.view.m[13], 300.0f);

  KMatrix caller = makeCallerProjection(KMatrix());
  EXPECT_EQ(caller.m[12], 1.0f);
  EXPECT_EQ(caller.m[13], 1.0f);
  EXPECT_EQ(caller.m[14], 0.0f);

  KMatrix projection = make3dProjection(scale);
  EXPECT_EQ(projection.m[12], -1.0f);  // the half-pixel shift, then the matrix
  EXPECT_EQ(projection.m[13], 1.0f);

  KMatrix pixelProjection, pixelView;
  makeBackBufferPixelView(1281, 1024, &pixelProjection, &pixelView);
  EXPECT_EQ(pixelProjection.m[0], 2.0f / 1281);
  EXPECT_EQ(pixelView.m[12], -640.0f);
  EXPECT_EQ(pixelView.m[13], 512.0f);
}

TEST(ClipRect, SortsCornersAndMapsThemOntoThePicture) {
  KPictureLayout plain;
  plain.reset(800, 600);
  KPictureLayout pillarbox;
  pillarbox.reset(768, 1024);
  pillarbox.nActualWidth = 810;
  pillarbox.nActualHeight = 1080;
  pillarbox.nOffsetX = 555;
  // Direct3D 9 and 11 round the far edges after the mapping; OpenGL and
  // Direct3D 8 truncate every coordinate, then map in whole numbers.
  const KClipRounding kRound = K_CLIP_ROUND_FAR_EDGES, kTruncate = K_CLIP_TRUNCATE;
  struct {
    KClipRounding eRounding;
    const KPictureLayout *lpLayout;
    KViewSizes sizes;
    bool bTarget;
    float x1, y1, x2, y2;
    KScissorRect expected;
  } cases[] = {
      {kRound, &plain, k800x600, false, 100, 50, 20, 10, {20, 10, 100, 50}},
      {kRound, &plain, k800x600, false, 20.4f, 10.6f, 99.6f, 49.4f, {20, 10, 100, 49}},
      {kRound, &pillarbox, {768, 1024, 768, 1024}, false, 0, 0, 768, 1024, {555, 0, 1365, 1080}},
      {kRound, &pillarbox, {768, 1024, 768, 1024}, true, 0, 0, 64, 32, {0, 0, 64, 32}},
      {kTruncate, &plain, k800x600, false, 100, 50, 20, 10, {20, 10, 100, 50}},
      {kTruncate, &plain, k800x600, false, 20.4f, 10.6f, 99.6f, 49.4f, {20, 10, 99, 49}},
      {kTruncate, &pillarbox, {768, 1024, 768, 1024}, false, 0, 0, 768, 1024, {555, 0, 1365, 1080}},
      // 10 x 810 / 768 = 10.5 and 3 x 1080 / 1024 = 3.2, in whole numbers.
      {kTruncate, &pillarbox, {768, 1024, 768, 1024}, false, 10.9f, 1.5f, 100.5f, 3.9f, {565, 1, 660, 3}},
      {kTruncate, &pillarbox, {768, 1024, 768, 1024}, true, 0.5f, 0, 64.7f, 32.2f, {0, 0, 64, 32}},
      {kTruncate, &plain, k800x600, false, NAN, 0, 10, 10, {0, 0, 10, 10}},
  };
  for (const auto &c : cases) {
    KScissorRect r = mapClipRect(c.sizes, *c.lpLayout, c.bTarget, c.x1, c.y1, c.x2, c.y2, c.eRounding);
    EXPECT_EQ(r.nLeft, c.expected.nLeft) << c.x1;
    EXPECT_EQ(r.nTop, c.expected.nTop) << c.y1;
    EXPECT_EQ(r.nRight, c.expected.nRight) << c.x2;
    EXPECT_EQ(r.nBottom, c.expected.nBottom) << c.y2;
  }
}

}  // namespace
