// The Direct3D 8 frame on the real device: clear colour, solid quads, the
// clip through the viewport, captures, the frame-rate switch and the
// device-loss recovery (gamma is the pixel suite's).
#include <gtest/gtest.h>

#include "d3d8_harness.h"
#include "render/d3d8/KGraphicD3D.h"
#include "render/d3d8/KPixelShaderD3D.h"
#include "tests/support/log_capture.h"

namespace {

const uint32_t kWhite = 0xffffff;
const uint32_t kRed = 0xff0000;

class D3D8Frame : public ::testing::Test {
protected:
  // A failed assertion here skips the test body, but TearDown still runs, and deleting the null
  // window is harmless.
  void SetUp() override {
    lpWindow = openD3D8Window(320, 240);
    ASSERT_NE(lpWindow, nullptr);
  }
  void TearDown() override { delete lpWindow; }
  // A new frame cleared to white.
  void clearWhite() {
    lpWindow->setClearColor(1, 1, 1, 1);
    lpWindow->setWorldView(0, 0, 0, 1, true);
  }
  KWindowD3D *lpWindow = nullptr;
};

TEST_F(D3D8Frame, ClearAndASolidQuadCoverExactlyTheirPixels) {
  clearWhite();
  KGraphicD3D::drawSolidQuad(10, 20, 42, 52, 1, 0, 0, 1);
  BackBuffer frame = flipAndRead(lpWindow);
  // A failed read gives a frame of another size, so stop before any pixel is counted.
  ASSERT_EQ(frame.nWidth, 320);
  // Right and bottom edges are exclusive: the quad covers columns 10 to 41 and rows 20 to 51. The
  // four areas checked below make up the rest of the picture, so a quad one pixel too large fails
  // as well.
  EXPECT_EQ(frame.countOther(10, 20, 42, 52, kRed), 0);
  EXPECT_EQ(frame.countOther(0, 0, 320, 20, kWhite), 0);
  EXPECT_EQ(frame.countOther(0, 52, 320, 240, kWhite), 0);
  EXPECT_EQ(frame.countOther(0, 20, 10, 52, kWhite), 0);
  EXPECT_EQ(frame.countOther(42, 20, 320, 52, kWhite), 0);
}

TEST_F(D3D8Frame, ClipRectKeepsDrawingInsideAndAnEmptyClipDrawsNothing) {
  struct Case {
    const char *lpszName;
    float x1, y1, x2, y2;
    int32_t nLeft, nTop, nRight, nBottom;  // what turns red; empty when left == right
  };
  // The clip is given in game coordinates and cut to the 320 x 240 picture: "past the edges" keeps
  // 30 x 240, which is 7200 red pixels. The last case starts below the picture, so nothing of it
  // remains.
  const Case cases[] = {
      {"ordered", 100, 50, 200, 150, 100, 50, 200, 150},
      {"reversed corners", 200, 150, 100, 50, 100, 50, 200, 150},
      {"past the edges", -40, -40, 30, 500, 0, 0, 30, 240},
      {"zero width", 60, 10, 60, 200, 0, 0, 0, 0},
      {"clamped to zero height", 10, 300, 200, 400, 0, 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    clearWhite();
    lpWindow->setClipRect(true, c.x1, c.y1, c.x2, c.y2);
    // The quad overshoots the picture on every side, so only the clip can limit what turns red.
    KGraphicD3D::drawSolidQuad(-10, -10, 400, 300, 1, 0, 0, 1);
    lpWindow->setClipRect(false, 0, 0, 0, 0);
    BackBuffer frame = flipAndRead(lpWindow);
    ASSERT_EQ(frame.nWidth, 320);
    int32_t nRed = 0;
    for (uint32_t p : frame.pixels) nRed += (p & 0xffffff) == kRed;
    // Counting red over the whole frame catches pixels outside the clip; the check below then
    // proves that those inside are all red.
    EXPECT_EQ(nRed, (c.nRight - c.nLeft) * (c.nBottom - c.nTop));
    if (c.nRight > c.nLeft) {
      EXPECT_EQ(frame.countOther(c.nLeft, c.nTop, c.nRight, c.nBottom, kRed), 0);
    }
  }
  // After the clip the whole picture is drawn again.
  clearWhite();
  KGraphicD3D::drawSolidQuad(0, 0, 320, 240, 1, 0, 0, 1);
  EXPECT_EQ(flipAndRead(lpWindow).countOther(0, 0, 320, 240, kRed), 0);
}

TEST_F(D3D8Frame, CapturesTheGamePicture) {
  clearWhite();
  KGraphicD3D::drawSolidQuad(0, 0, 160, 240, 0, 0, 1, 1);
  KImage image;
  ASSERT_TRUE(lpWindow->getBackBufferAsImage(320, 240, &image));
  ASSERT_EQ(image._nWidth, 320);
  ASSERT_EQ(image._nHeight, 240);
  EXPECT_EQ(image._lpPixels[100 * 320 + 10], 0xffff0000u);   // opaque blue as R, G, B, A bytes
  EXPECT_EQ(image._lpPixels[100 * 320 + 300], 0xffffffffu);  // white
}

TEST_F(D3D8Frame, OnlyASignChangeOfTheFrameRateResetsTheDevice) {
  struct Step {
    int32_t nFps;
    int32_t nResets;
  };
  // Resets are counted from the start of the test, not per step. Going from 0 to -1 crosses the
  // sign and gives the first, -5 stays negative, and 30 crosses back for the second.
  const Step steps[] = {{60, 0}, {0, 0}, {-1, 1}, {-5, 1}, {30, 2}};
  int32_t nStart = lpWindow->_nDeviceResets;
  for (const Step &s : steps) {
    lpWindow->setMaxFrameRate(s.nFps);
    EXPECT_EQ(lpWindow->_nDeviceResets - nStart, s.nResets) << s.nFps;
  }
  // The device draws after the resets.
  clearWhite();
  KGraphicD3D::drawSolidQuad(10, 20, 42, 52, 1, 0, 0, 1);
  EXPECT_EQ(flipAndRead(lpWindow).countOther(10, 20, 42, 52, kRed), 0);
}

TEST_F(D3D8Frame, ALostDeviceIsResetAndShadersComeBack) {
  // ps.1.1: mov r0, v0.
  const uint32_t kShader[] = {0xffff0101, 0x00000001, 0x800f0000, 0x90e40000, 0x0000ffff};
  KPixelShaderD3D shader;
  LogCapture log;
  ASSERT_TRUE(shader.loadShaderFromPtr(kShader, sizeof(kShader)));
  ASSERT_NE(shader._nHandle, 0u) << log.text();
  int32_t nResets = lpWindow->_nDeviceResets;

  // One answer of "not reset" is used up, after which the seam reports D3D_OK, so exactly one
  // reset is expected.
  g_nNotResetAnswers = 1;
  KWindowD3D::_seams.lpCooperativeLevel = answerNotReset;
  clearWhite();
  lpWindow->flipBackBuffer(false, true);
  KWindowD3D::_seams.lpCooperativeLevel = nullptr;
  EXPECT_EQ(log.count("D3D8: device lost, resetting"), 1) << log.text();
  EXPECT_EQ(lpWindow->_nDeviceResets, nResets + 1);
  EXPECT_NE(shader._nHandle, 0u);
  EXPECT_EQ(log.count(", ERROR"), 0) << log.text();

  // Setting the restored shader and then clearing it must leave the device able to draw the plain
  // quad below.
  lpWindow->setPixelShader(&shader);
  lpWindow->setPixelShader(nullptr);
  clearWhite();
  KGraphicD3D::drawSolidQuad(10, 20, 42, 52, 1, 0, 0, 1);
  EXPECT_EQ(flipAndRead(lpWindow).countOther(10, 20, 42, 52, kRed), 0);
}

// Unlike answerNotReset this never runs out, so a wait for the device can end only by quitting.
HRESULT alwaysLost(KWindowD3D *) { return D3DERR_DEVICELOST; }

TEST_F(D3D8Frame, AModeChangeWaitEndsOnQuitAndTheDeviceComesBack) {
  LogCapture log;
  KWindowD3D::_seams.lpCooperativeLevel = alwaysLost;
  // Quit is set before the call because the wait would otherwise not end.
  lpWindow->setQuit(true);
  EXPECT_FALSE(lpWindow->toggleFullScreen(true));
  // The seam and the quit flag must both be undone before the switch back to windowed, which needs
  // the device to answer again.
  KWindowD3D::_seams.lpCooperativeLevel = nullptr;
  lpWindow->setQuit(false);
  // 0x88760868 is D3DERR_DEVICELOST, the answer of alwaysLost.
  EXPECT_EQ(log.count("D3D8: waiting for device in toggleFullScreen, TestCooperativeLevel returned 0x88760868"), 1)
      << log.text();
  EXPECT_EQ(log.count("D3D8: quitting while waiting for device in toggleFullScreen"), 1);
  EXPECT_TRUE(lpWindow->_bDeviceLost);

  // Back to windowed, the device is reset and draws again.
  EXPECT_TRUE(lpWindow->toggleFullScreen(false));
  EXPECT_FALSE(lpWindow->_bDeviceLost);
  clearWhite();
  KGraphicD3D::drawSolidQuad(10, 20, 42, 52, 1, 0, 0, 1);
  EXPECT_EQ(flipAndRead(lpWindow).countOther(10, 20, 42, 52, kRed), 0);
}

TEST_F(D3D8Frame, ShadersOfOtherModelsOrDamagedNeverReachTheDevice) {
  struct Case {
    const char *lpszName;
    std::vector<uint32_t> tokens;
  };
  const Case cases[] = {
      {"model 2.0", {0xffff0200, 0x0000ffff}},
      {"no end token", {0xffff0101, 0x00000001, 0x800f0000, 0x90e40000}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    KPixelShaderD3D shader;
    LogCapture log;
    // Loading still returns true for a shader that is turned down; the zero handle, the null
    // bytecode and the log line show the refusal. Only the null pointer below makes the call
    // itself return false.
    EXPECT_TRUE(shader.loadShaderFromPtr(c.tokens.data(), (int32_t)(c.tokens.size() * 4)));
    EXPECT_EQ(shader._nHandle, 0u);
    EXPECT_EQ(shader._lpBytecode, nullptr);
    EXPECT_EQ(log.count("D3D8: pixel shader of "), 1) << log.text();
  }
  KPixelShaderD3D shader;
  EXPECT_FALSE(shader.loadShaderFromPtr(nullptr, 10));
  EXPECT_EQ(shader._lpBytecode, nullptr);
}

}  // namespace
