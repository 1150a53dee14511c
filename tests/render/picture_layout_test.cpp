/*
 * Checks the arithmetic that places a game's picture on a desktop or in a window. A layout is
 * reset to the game size, then either filled in by applyAspectCorrection or set by hand, and the
 * tests read from it the scale, the pointer clip, the bars and the edge strips. The log text is
 * checked as well, including its order.
 */
#include <gtest/gtest.h>

#include "render/KPictureLayout.h"
#include "tests/image/image_test_util.h"

namespace {

// Inputs come first, then the expected results. The table below fills the fields by position, so a
// new field in the middle shifts every row.
struct AspectCase {
  const char *lpszName;
  int32_t nDesktopWidth, nDesktopHeight, nGameWidth, nGameHeight;
  KAspectRequest request;
  // Expected layout and back-buffer size.
  int32_t nActualWidth, nActualHeight, nOffsetX, nOffsetY;
  bool bCorrected, bWidescreen;
  int32_t nBackBufferWidth, nBackBufferHeight;
  const char *lpszLog;
};

// In these requests the first flag separates full screen from windowed and the second fixed from
// free. The third accompanies an explicit picture size, given by the last two numbers.
const KAspectRequest kFullFixed = {true, true, false, 0, 0};
const KAspectRequest kFullFree = {true, false, false, 0, 0};
const KAspectRequest kWindowed = {false, false, false, 0, 0};
const KAspectRequest kWindowedActual = {false, false, true, 384, 512};

// Pillarbox: the picture takes the full height, 1080 * 768 / 1024 = 810 wide, and is centred at
// (1920 - 810) / 2 = 555. Narrow: it takes the full width, 1280 * 768 / 1024 = 960 high, centred
// at (1024 - 960) / 2 = 32. Where no correction applies, the back buffer keeps the game size. An
// equal ratio still counts as corrected, with scale 1.
const AspectCase kAspectCases[] = {
    {"pillarbox", 1920, 1080, 768, 1024, kFullFixed, 810, 1080, 555, 0, true, true, 1920, 1080,
     "desktop dimensions are 1920x1080: widescreen"},
    {"narrow", 1280, 1024, 1024, 768, kFullFixed, 1280, 960, 0, 32, true, false, 1280, 1024,
     "desktop dimensions are 1280x1024: narrow"},
    {"too wide", 2560, 1080, 768, 1024, kFullFixed, 768, 1024, 0, 0, false, false, 768, 1024,
     "desktop dimensions are 2560x1080: 4:3 screen"},
    {"same ratio", 1024, 768, 1024, 768, kFullFixed, 1024, 768, 0, 0, true, true, 1024, 768,
     "enabling 4:3 aspect correction, actual game window resized to 1024x768"},
    {"virtual display", 1280, 1024, 768, 1024, kFullFixed, 768, 1024, 256, 0, true, true, 1280, 1024,
     "desktop dimensions are 1280x1024: widescreen"},
    {"mode change", 1920, 1080, 768, 1024, kFullFree, 768, 1024, 0, 0, false, true, 768, 1024,
     "actual game window: 768 x 1024"},
    {"windowed", 1920, 1080, 768, 1024, kWindowed, 768, 1024, 0, 0, false, true, 768, 1024, ""},
    {"windowed actual size", 1920, 1080, 768, 1024, kWindowedActual, 384, 512, 0, 0, true, true, 384, 512,
     "actual game window: 384 x 512"},
    {"empty desktop", 0, 0, 768, 1024, kFullFixed, 768, 1024, 0, 0, false, false, 768, 1024,
     "desktop dimensions are 0x0: 4:3 screen"},
};

TEST(AspectCorrection, FitsTheGameIntoTheDesktop) {
  for (const AspectCase &c : kAspectCases) {
    SCOPED_TRACE(c.lpszName);
    // A fresh capture for each case, so that lines logged by one case cannot satisfy the next.
    LogCapture log;
    KPictureLayout layout;
    layout.reset(c.nGameWidth, c.nGameHeight);
    // No case expects 99, so the offset has to be written even when no correction is made.
    layout.nOffsetX = 99;  // left from an earlier mode
    // Passed in as the game size and changed in place to the back-buffer size.
    int32_t w = c.nGameWidth, h = c.nGameHeight;
    applyAspectCorrection("D3D9: ", &layout, c.request, c.nDesktopWidth, c.nDesktopHeight, &w, &h);
    EXPECT_EQ(layout.nActualWidth, c.nActualWidth);
    EXPECT_EQ(layout.nActualHeight, c.nActualHeight);
    EXPECT_EQ(layout.nOffsetX, c.nOffsetX);
    EXPECT_EQ(layout.nOffsetY, c.nOffsetY);
    EXPECT_EQ(layout.bCorrected, c.bCorrected);
    EXPECT_EQ(layout.bWidescreen, c.bWidescreen);
    EXPECT_EQ(w, c.nBackBufferWidth);
    EXPECT_EQ(h, c.nBackBufferHeight);
    EXPECT_EQ(layout.nGameWidth, c.nGameWidth);
    if (c.bCorrected) {
      // The scale runs from game to actual pixels: 810 / 768 = 1.0546875 for the pillarbox.
      EXPECT_FLOAT_EQ(layout.fScaleX, (float)c.nActualWidth / c.nGameWidth);
    } else {
      EXPECT_EQ(layout.fScaleX, 1.0f);
    }
    if (*c.lpszLog) {
      EXPECT_NE(log.text().find(std::string("D3D9: ") + c.lpszLog), std::string::npos) << log.text();
    } else {
      EXPECT_EQ(log.text(), "");
    }
  }
}

TEST(AspectCorrection, CorrectionLogsTheActualSizeAfterItsDecision) {
  LogCapture log;
  KPictureLayout layout;
  layout.reset(768, 1024);
  int32_t w = 768, h = 1024;
  applyAspectCorrection("GL: ", &layout, kFullFixed, 1920, 1080, &w, &h);
  std::string text = log.text();
  size_t nDecision = text.find("GL: desktop dimensions are 1920x1080: widescreen");
  size_t nResized = text.find("GL: enabling 4:3 aspect correction, actual game window resized to 810x1080");
  // Both texts must be found before their positions are compared: npos is the largest size_t, and
  // a missing second line would pass as coming later.
  ASSERT_NE(nDecision, std::string::npos);
  ASSERT_NE(nResized, std::string::npos);
  EXPECT_LT(nDecision, nResized);
}

// Clip edges are inclusive, so the right edge is 555 + 810 - 1 = 1364. A hidden pointer over the
// pillarbox, whose height of 1080 is not below the game's 1024, gets the game rectangle 0 to 767
// by 0 to 1023. The shrunk picture, 768 high, keeps the clip on the picture even when hidden.
TEST(PointerClip, KeepsThePointerOnThePictureUnlessHiddenOverAFullHeightPicture) {
  KPictureLayout pillarbox;
  pillarbox.reset(768, 1024);
  pillarbox.nActualWidth = 810;
  pillarbox.nActualHeight = 1080;
  pillarbox.nOffsetX = 555;
  pillarbox.bCorrected = true;
  // The copy keeps the game size and the corrected flag, so just the picture's size and offset
  // differ.
  KPictureLayout shrunk = pillarbox;
  shrunk.nActualWidth = 576;
  shrunk.nActualHeight = 768;
  shrunk.nOffsetX = 352;
  KPictureLayout plain;
  plain.reset(768, 1024);

  struct {
    const KPictureLayout *lpLayout;
    bool bHidden;
    bool bOnPicture;
    KPointerClip clip;
  } cases[] = {
      {&pillarbox, false, true, {555, 0, 1364, 1079}},
      {&pillarbox, true, false, {0, 0, 767, 1023}},
      {&shrunk, true, true, {352, 0, 927, 767}},
      {&shrunk, false, true, {352, 0, 927, 767}},
      {&plain, false, false, {0, 0, 767, 1023}},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(clipsPointerToPicture(*c.lpLayout, c.bHidden), c.bOnPicture);
    KPointerClip clip = getPointerClip(*c.lpLayout, c.bHidden);
    EXPECT_EQ(clip.nLeft, c.clip.nLeft);
    EXPECT_EQ(clip.nTop, c.clip.nTop);
    EXPECT_EQ(clip.nRight, c.clip.nRight);
    EXPECT_EQ(clip.nBottom, c.clip.nBottom);
  }
}

void expectRect(const KRectangle &r, float x1, float y1, float x2, float y2) {
  EXPECT_FLOAT_EQ(r.x1, x1);
  EXPECT_FLOAT_EQ(r.y1, y1);
  EXPECT_FLOAT_EQ(r.x2, x2);
  EXPECT_FLOAT_EQ(r.y2, y2);
}

TEST(Bars, CoverTheBackBufferBesideThePicture) {
  KPictureLayout layout;
  layout.reset(768, 1024);
  EXPECT_FALSE(hasBars(layout));
  layout.nActualWidth = 810;
  layout.nActualHeight = 1080;
  layout.nOffsetX = 555;
  layout.bCorrected = true;
  ASSERT_TRUE(hasBars(layout));
  KRectangle bars[2];
  getBars(layout, bars);
  // Bars reach one pixel past the back buffer on the outer sides and stop exactly at the picture.
  // The buffer is 810 + 2 * 555 = 1920 wide, giving 1921, and the right bar starts at 555 + 810 =
  // 1365.
  expectRect(bars[0], -1, -1, 555, 1081);
  expectRect(bars[1], 1365, -1, 1921, 1081);

  // The reset must also clear the old x offset of 555, or the bars below would not end at 1280 +
  // 1.
  layout.reset(1024, 768);
  layout.nActualWidth = 1280;
  layout.nActualHeight = 960;
  layout.nOffsetY = 32;
  layout.bCorrected = true;
  getBars(layout, bars);
  expectRect(bars[0], -1, -1, 1281, 32);
  expectRect(bars[1], -1, 992, 1281, 1025);

  KRectangle strips[2];
  getEdgeStrips(layout, strips);
  // Strips are in game units, not actual pixels: they start half a pixel inside the 1024 by 768
  // edge and end two pixels beyond it.
  expectRect(strips[0], 1023.5f, -1, 1026, 769);
  expectRect(strips[1], -1, 767.5f, 1025, 770);
  expectRect(getGammaQuad(800, 600), -1, -1, 801, 601);
}

}  // namespace
