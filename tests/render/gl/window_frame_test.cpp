// The OpenGL window's frame under Wine: the swap interval of each frame rate
// (the gamma quad and full screen are the pixel suite's).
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
  testing::AssertionResult made = madeGameWindow(lpWindow, nWidth, nHeight, bWindowed);
  if (!made) {
    ADD_FAILURE() << made.message();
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

}  // namespace
