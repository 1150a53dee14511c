// The clip rectangle of a device without a scissor test: viewport, projection
// and view, and the clips that leave nothing.
#include <gtest/gtest.h>
#include <math.h>

#include "render/d3d8/KClipViewport.h"

namespace {

struct ClipCase {
  const char *lpszName;
  bool bTarget;                  // rendering to a target: no mapping onto the picture
  int32_t nActualWidth, nActualHeight, nOffsetX, nOffsetY;
  float x1, y1, x2, y2;
  int32_t nX, nY, nWidth, nHeight;  // the viewport
  float fScaleX, fScaleY;           // projection elements 0 and 5
  float fViewX, fViewY;             // view translation, elements 12 and 13
};

TEST(ClipViewport, ShrinksViewportProjectionAndViewTogether) {
  // An 800 x 600 game; the world view of setWorldView(0, 0, 0, 1) is T(-400, 300).
  const ClipCase cases[] = {
      {"uncorrected", false, 800, 600, 0, 0, 100, 50, 300, 250, 100, 50, 200, 200, 0.01f, 0.01f, -200, 150},
      {"reversed corners", false, 800, 600, 0, 0, 300, 250, 100, 50, 100, 50, 200, 200, 0.01f, 0.01f, -200, 150},
      {"clamped to the game", false, 800, 600, 0, 0, -50, -50, 100, 100, 0, 0, 100, 100, 0.02f, 0.02f, -50, 50},
      {"on a corrected picture", false, 400, 300, 100, 50, 100, 100, 300, 200, 150, 100, 100, 50, 0.01f, 0.02f, -200,
       150},
      {"in a render target", true, 400, 300, 100, 50, 100, 100, 300, 200, 100, 100, 200, 100, 0.01f, 0.02f, -200,
       150},
      // The viewport truncates every edge; the projection keeps the fractions.
      {"fractional", false, 800, 600, 0, 0, 10.5f, 10.5f, 20.5f, 20.5f, 10, 10, 10, 10, 0.2f, 0.2f, -15.5f, 15.5f},
  };
  for (const ClipCase &c : cases) {
    SCOPED_TRACE(c.lpszName);
    KViewSizes sizes = {800, 600, 800, 600};
    KPictureLayout picture;
    picture.reset(800, 600);
    picture.nActualWidth = c.nActualWidth;
    picture.nActualHeight = c.nActualHeight;
    picture.nOffsetX = c.nOffsetX;
    picture.nOffsetY = c.nOffsetY;
    KMatrix worldView = makeWorldView(sizes, 0, 0, 0, 1).worldView;
    KClipViewport clip = makeClipViewport(sizes, picture, c.bTarget, worldView, c.x1, c.y1, c.x2, c.y2);
    ASSERT_FALSE(clip.bEmpty);
    EXPECT_EQ(clip.nX, c.nX);
    EXPECT_EQ(clip.nY, c.nY);
    EXPECT_EQ(clip.nWidth, c.nWidth);
    EXPECT_EQ(clip.nHeight, c.nHeight);
    EXPECT_FLOAT_EQ(clip.projection.m[0], c.fScaleX);
    EXPECT_FLOAT_EQ(clip.projection.m[5], c.fScaleY);
    EXPECT_FLOAT_EQ(clip.projection.m[10], 1.0f);
    EXPECT_FLOAT_EQ(clip.view.m[12], c.fViewX);
    EXPECT_FLOAT_EQ(clip.view.m[13], c.fViewY);
  }
}

TEST(ClipViewport, ClipsThatLeaveNothingAreEmpty) {
  const float kNaN = nanf("");
  const float cases[][4] = {
      {60, 10, 60, 200},    // zero width
      {10, 30, 200, 30},    // zero height
      {10, 700, 200, 800},  // below the game: clamped to zero height
      {-90, 10, -10, 200},  // left of it
      {kNaN, 10, 100, 200},
      {10, 10, 100, kNaN},
  };
  KViewSizes sizes = {800, 600, 800, 600};
  KPictureLayout picture;
  picture.reset(800, 600);
  KMatrix worldView;
  for (const auto &r : cases) {
    KClipViewport clip = makeClipViewport(sizes, picture, false, worldView, r[0], r[1], r[2], r[3]);
    EXPECT_TRUE(clip.bEmpty) << r[0] << ", " << r[1] << ", " << r[2] << ", " << r[3];
    EXPECT_TRUE(isfinite(clip.projection.m[0]));
  }
}

}  // namespace
