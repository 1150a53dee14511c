#include <gtest/gtest.h>

#include "tests/support/log_capture.h"
#include "tests/support/test_files.h"
#include "d3d9_harness.h"
#include "image/KImage.h"
#include "render/d3d9/KGraphicD3D9.h"
#include "tests/resource/resource_test_support.h"

namespace {

BackBuffer g_presented;
void readBeforePresent(KWindowD3D9 *lpWindow) { g_presented = readBackBuffer(lpWindow); }

class D3D9Frame : public testing::Test {
protected:
  void SetUp() override {
    _lpWindow = openWindow(800, 600, true);
    ASSERT_NE(_lpWindow, nullptr);
  }
  void TearDown() override { delete _lpWindow; }
  // A red 10 x 10 quad at game (x, y) in the current view.
  void redSquare(float x, float y) { KGraphicD3D9::drawSolidQuad(x, y, x + 10, y + 10, 1, 0, 0, 1); }
  KWindowD3D9 *_lpWindow = nullptr;
};

TEST_F(D3D9Frame, ClearColourWorldViewAndClipReadBack) {
  _lpWindow->setClearColor(0, 0, 1, 1);
  _lpWindow->setWorldView(0, 0, 0, 1, true);
  redSquare(100, 50);
  BackBuffer b = readBackBuffer(_lpWindow);
  ASSERT_EQ(b.nWidth, 800);
  EXPECT_EQ(b.at(0, 0), 0x0000ffu);
  EXPECT_EQ(b.at(105, 55), 0xff0000u);
  EXPECT_EQ(b.at(99, 55), 0x0000ffu);
  EXPECT_EQ(b.at(110, 55), 0x0000ffu);

  struct {
    float tx, ty, angle, zoom;
    int32_t x, y;  // a pixel inside the square drawn at game (100, 50)
  } views[] = {
      {30, -20, 0, 1, 135, 75},   // translation (device y is negated)
      {0, 0, 0, 2, -1, -1},       // zoom 2 about the centre: (100, 50) lands at (-200, -200), off screen
      {0, 0, 90, 1, 155, 595},    // a quarter turn about the centre, counter-clockwise
  };
  for (const auto &v : views) {
    _lpWindow->setWorldView(v.tx, v.ty, v.angle, v.zoom, true);
    redSquare(100, 50);
    if (v.zoom == 2) redSquare(350, 275);  // lands at (300, 250), 20 pixels wide
    b = readBackBuffer(_lpWindow);
    if (v.x >= 0) {
      EXPECT_EQ(b.at(v.x, v.y), 0xff0000u) << v.angle << " " << v.tx;
    } else {
      EXPECT_EQ(b.at(318, 268), 0xff0000u);
      EXPECT_EQ(b.at(321, 268), 0x0000ffu);
    }
  }

  _lpWindow->setWorldView(0, 0, 0, 1, true);
  _lpWindow->setClipRect(true, 100, 50, 20, 10);
  KGraphicD3D9::drawSolidQuad(0, 0, 800, 600, 0, 1, 0, 1);
  b = readBackBuffer(_lpWindow);
  EXPECT_EQ(b.at(20, 10), 0x00ff00u);
  EXPECT_EQ(b.at(99, 49), 0x00ff00u);
  EXPECT_EQ(b.at(100, 49), 0x0000ffu);
  EXPECT_EQ(b.at(19, 10), 0x0000ffu);
  // A new world view ends the clip.
  _lpWindow->setWorldView(0, 0, 0, 1, false);
  KGraphicD3D9::drawSolidQuad(0, 0, 800, 600, 0, 1, 0, 1);
  EXPECT_EQ(readBackBuffer(_lpWindow).at(500, 500), 0x00ff00u);
}

TEST_F(D3D9Frame, StencilLimitsDrawingToMarkedPixels) {
  _lpWindow->setClearColor(0, 0, 0, 1);
  _lpWindow->setWorldView(0, 0, 0, 1, true);
  _lpWindow->beginStencil(true, true, 0.5f, false);
  KGraphicD3D9::drawSolidQuad(0, 0, 100, 100, 1, 1, 1, 1);
  KGraphicD3D9::drawSolidQuad(200, 0, 300, 100, 1, 1, 1, 0.25f);  // below the threshold: no mark
  _lpWindow->beginStencil(false, false, 0, false);
  KGraphicD3D9::drawSolidQuad(0, 0, 800, 600, 0, 1, 0, 1);
  BackBuffer b = readBackBuffer(_lpWindow);
  EXPECT_EQ(b.at(50, 50), 0x00ff00u);
  EXPECT_EQ(b.at(250, 50), 0u);
  EXPECT_EQ(b.at(150, 50), 0u);
  _lpWindow->beginStencil(false, false, 0, true);
  KGraphicD3D9::drawSolidQuad(0, 0, 800, 600, 1, 0, 0, 1);
  _lpWindow->endStencil();
  b = readBackBuffer(_lpWindow);
  EXPECT_EQ(b.at(50, 50), 0x00ff00u);
  EXPECT_EQ(b.at(250, 50), 0xff0000u);
}

TEST_F(D3D9Frame, GammaDarkensTheFrame) {
  _lpWindow->setClearColor(1, 1, 1, 1);
  _lpWindow->setWorldView(0, 0, 0, 1, true);
  _lpWindow->setGamma(0.5f);
  // The gamma quad is the flip's last drawing: read the frame it presents.
  KWindowD3D9::_seams.lpBeforePresent = readBeforePresent;
  _lpWindow->flipBackBuffer(false, false);
  KWindowD3D9::_seams.lpBeforePresent = nullptr;
  ASSERT_EQ(g_presented.nWidth, 800);
  uint32_t p = g_presented.at(400, 300);
  EXPECT_NEAR((int)(p & 0xff), 128, 2) << std::hex << p;
}

TEST_F(D3D9Frame, FrameRateSwitchResetsOnlyWhenPresentationChanges) {
  int32_t nResets = _lpWindow->_nDeviceResets;
  _lpWindow->setMaxFrameRate(30);
  EXPECT_EQ(_lpWindow->_nDeviceResets, nResets);
  _lpWindow->setMaxFrameRate(-1);
  EXPECT_EQ(_lpWindow->_nDeviceResets, nResets + 1);
  EXPECT_EQ(KWindowD3D9::_presentParams.PresentationInterval, (UINT)D3DPRESENT_INTERVAL_IMMEDIATE);
  _lpWindow->setMaxFrameRate(-5);
  EXPECT_EQ(_lpWindow->_nDeviceResets, nResets + 1);
  // The device works after the reset.
  _lpWindow->setClearColor(0, 1, 0, 1);
  _lpWindow->setWorldView(0, 0, 0, 1, true);
  EXPECT_EQ(readBackBuffer(_lpWindow).at(1, 1), 0x00ff00u);
  _lpWindow->flipBackBuffer(false, true);
  EXPECT_EQ(_lpWindow->getFrameTime(), 16.666666666666668);  // the first frame counts 0
}

TEST_F(D3D9Frame, SaveBackBufferWritesThePictureAsPng) {
  _lpWindow->setClearColor(0, 0, 1, 1);
  _lpWindow->setWorldView(0, 0, 0, 1, true);
  KGraphicD3D9::drawSolidQuad(0, 0, 400, 300, 1, 0, 0, 1);
  std::string path = scratchFile("back.png");
  ASSERT_TRUE(_lpWindow->saveBackBuffer(path.c_str(), K_IMAGE_PNG, 0, 0));
  std::string bytes = readFile(path);
  KImage image;
  ASSERT_TRUE(image.decode(K_IMAGE_PNG, (const unsigned char *)bytes.data(), bytes.size()));
  EXPECT_EQ(image._nWidth, 800);
  EXPECT_EQ(image._nHeight, 600);
  EXPECT_EQ(image._lpPixels[10 * 800 + 10] & 0xffffff, 0x0000ffu);           // R, G, B in memory order
  EXPECT_EQ(image._lpPixels[500 * 800 + 700] & 0xffffff, 0xff0000u);

  LogCapture log;
  EXPECT_FALSE(_lpWindow->saveBackBuffer(scratchFile("no/such/folder/back.png").c_str(), K_IMAGE_PNG));
  EXPECT_EQ(log.count("D3D9: couldn't write '"), 1) << log.text();
  EXPECT_FALSE(_lpWindow->saveBackBuffer(path.c_str(), K_IMAGE_PNG, 100000, 100000));
  EXPECT_EQ(log.count("D3D9: picture size 100000x100000 refused for saveBackBuffer, ERROR"), 1);
}

}  // namespace
