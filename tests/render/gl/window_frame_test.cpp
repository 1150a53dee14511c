// The OpenGL window's frame under Wine: the swap interval of each frame
// rate, the gamma quad, and full screen with the bars beside the picture.
#include <gtest/gtest.h>

#include <vector>

#include "core/KQEL.h"
#include "gl_harness.h"
#include "tests/support/log_capture.h"

namespace {

std::vector<int> g_intervals;
int K_GLAPI recordInterval(int nInterval) {
  g_intervals.push_back(nInterval);
  return 1;
}

KWindowGL *openWindow(int32_t nWidth, int32_t nHeight, bool bWindowed, bool bFixedRatio = false) {
  KWindowGL *lpWindow = static_cast<KWindowGL *>(KQEL::createKWindow(K_OPENGL, false, false));
  lpWindow->setFixedAspectRatio(bFixedRatio);
  if (!lpWindow->createGameWindow(nWidth, nHeight, 32, bWindowed)) {
    delete lpWindow;
    return nullptr;
  }
  SetForegroundWindow((HWND)lpWindow->getWindowHandle());
  pumpMessages(30);
  return lpWindow;
}

TEST(GLFrame, FrameRateChoosesTheSwapInterval) {
  KWindowGL *lpWindow = openWindow(320, 240, true);
  ASSERT_NE(lpWindow, nullptr);
  KGLEntryPoints saved = g_glEntryPoints;
  bool bSwapControl = lpWindow->_caps.bSwapControl;
  // The driver's entry stands in for every driver's: with it, each rate sets its interval.
  g_glEntryPoints.wglSwapIntervalEXT = recordInterval;
  lpWindow->_caps.bSwapControl = true;
  g_intervals.clear();
  for (int32_t nFps : {-1, 0, 30}) lpWindow->setMaxFrameRate(nFps);
  EXPECT_EQ(g_intervals, (std::vector<int>{0, 1, 1}));
  // A driver without swap control is never asked.
  lpWindow->_caps.bSwapControl = false;
  lpWindow->setMaxFrameRate(60);
  EXPECT_EQ(g_intervals.size(), 3u);
  g_glEntryPoints = saved;
  lpWindow->_caps.bSwapControl = bSwapControl;
  lpWindow->setMaxFrameRate(0);
  delete lpWindow;
}

// The frame as the flip is about to show it.
BackBuffer g_finished;
void readBeforeSwap(KWindowGL *lpWindow) { g_finished = readGLBackBuffer(lpWindow); }

TEST(GLFrame, GammaDarkensTheShownFrame) {
  KWindowGL *lpWindow = openWindow(320, 240, true);
  ASSERT_NE(lpWindow, nullptr);
  KWindowGL::_seams.lpBeforeSwap = readBeforeSwap;
  lpWindow->setClearColor(1, 1, 1, 1);
  lpWindow->setGamma(0.5f);
  lpWindow->setWorldView(0, 0, 0, 1, true);
  lpWindow->flipBackBuffer(false, false);
  ASSERT_EQ(g_finished.nWidth, 320);
  // White under black of alpha 0.5, to the last column and row.
  for (uint32_t nPixel : {g_finished.at(160, 120), g_finished.at(319, 239), g_finished.at(0, 0)}) {
    for (int nShift : {0, 8, 16}) EXPECT_NEAR((int)((nPixel >> nShift) & 255), 128, 2) << std::hex << nPixel;
  }
  lpWindow->setGamma(1);
  lpWindow->setWorldView(0, 0, 0, 1, true);
  lpWindow->flipBackBuffer(false, false);
  EXPECT_EQ(g_finished.at(160, 120), 0xffffffu);
  KWindowGL::_seams.lpBeforeSwap = nullptr;
  delete lpWindow;
}

// Reads the frame while the game may draw into the bars: bars and picture
// are in place, nothing else is drawn after them without a gamma.
KWindowGL *g_lpWindow = nullptr;
BackBuffer g_decorated;
bool readAtDecorations(KEvent *lpEvent) {
  if (lpEvent->type == K_EVENT_DRAW_DECORATIONS && g_decorated.nWidth == 0) g_decorated = readGLBackBuffer(g_lpWindow);
  return recordEvent(lpEvent);
}

// The virtual display is 1280 x 1024: a 768 x 1024 game in full screen with a
// fixed ratio keeps the display's mode and shows bars beside the picture.
TEST(GLFullScreen, PillarboxAtTheDisplaysOwnSizeAndBack) {
  KWindowGL *lpWindow = static_cast<KWindowGL *>(KQEL::createKWindow(K_OPENGL, false, false));
  g_events = EventLog();
  lpWindow->setQELCallBack(readAtDecorations);
  g_lpWindow = lpWindow;
  g_decorated = BackBuffer();
  lpWindow->setFixedAspectRatio(true);
  ASSERT_EQ(lpWindow->getDesktopWidth(), 1280);
  ASSERT_EQ(lpWindow->getDesktopHeight(), 1024);
  LogCapture log;
  ASSERT_TRUE(lpWindow->createGameWindow(768, 1024, 32, false)) << log.text();
  EXPECT_EQ(log.count("OpenGL: desktop dimensions are 1280x1024: widescreen"), 1) << log.text();
  if (log.count("OpenGL: failed to switch to fullscreen, continuing in windowed mode")) {
    delete lpWindow;
    GTEST_SKIP() << "the display refused its own mode";
  }
  EXPECT_EQ(log.count("OpenGL: switched to fullscreen mode, 1280x1024x32"), 1) << log.text();
  EXPECT_EQ(lpWindow->getActualWindowWidth(), 768);
  EXPECT_EQ(lpWindow->_layout.nOffsetX, 256);
  EXPECT_TRUE(lpWindow->_layout.bCorrected);
  SetForegroundWindow((HWND)lpWindow->getWindowHandle());
  pumpMessages(30);

  lpWindow->setClearColor(1, 1, 1, 1);
  for (int nFrame = 0; nFrame < 3; nFrame++) {
    g_events.events.clear();
    lpWindow->setWorldView(0, 0, 0, 1, true);
    lpWindow->flipBackBuffer(false, false);
    EXPECT_EQ(g_events.count(K_EVENT_DRAW_DECORATIONS), 1) << nFrame;
    if (nFrame == 0) {
      // Black bars, the white picture between them.
      const BackBuffer &b = g_decorated;
      ASSERT_EQ(b.nWidth, 1280);
      EXPECT_EQ(b.at(10, 500), 0u);
      EXPECT_EQ(b.at(255, 500), 0u);
      EXPECT_EQ(b.at(256, 500), 0xffffffu);
      EXPECT_EQ(b.at(1023, 500), 0xffffffu);
      EXPECT_EQ(b.at(1024, 500), 0u);
      EXPECT_EQ(b.at(600, 1023), 0xffffffu);  // the strips seal outside the picture only
    }
  }

  // A clip reaching past the game stops at its edge, inside the picture.
  lpWindow->setClearColor(0, 0, 1, 1);
  lpWindow->setWorldView(0, 0, 0, 1, true);
  lpWindow->setClipRect(true, -50, -50, 100, 100);
  KGraphic *lpGraphic = KQEL::createKGraphic();
  lpGraphic->fillRect(-100, -100, 900, 1100, 1, 0, 0, 1);
  BackBuffer b = readGLBackBuffer(lpWindow);
  EXPECT_EQ(b.at(256, 0), 0xff0000u);
  EXPECT_EQ(b.at(355, 99), 0xff0000u);
  EXPECT_EQ(b.at(356, 50), 0x0000ffu);
  EXPECT_EQ(b.at(300, 100), 0x0000ffu);
  EXPECT_NE(b.at(255, 50), 0xff0000u);
  delete lpGraphic;
  lpWindow->flipBackBuffer(false, false);

  EXPECT_TRUE(lpWindow->toggleFullScreen(false));
  EXPECT_EQ(log.count("OpenGL: toggling to windowed mode"), 1);
  EXPECT_FALSE(lpWindow->_proc.bFullScreen);
  EXPECT_FALSE(lpWindow->_layout.bCorrected);
  g_events.events.clear();
  lpWindow->flipBackBuffer(false, false);
  EXPECT_EQ(g_events.count(K_EVENT_DRAW_DECORATIONS), 0);
  EXPECT_TRUE(lpWindow->toggleFullScreen(false));  // already windowed
  delete lpWindow;
  EXPECT_EQ(log.count("OpenGL: switched back to windowed mode"), 0);
}

}  // namespace
