// Opening and closing the OpenGL window on Mesa's renderer under Wine, its
// requirements, and the hidden window of the acceleration test.
#include <gtest/gtest.h>

#include "core/KQEL.h"
#include "gl_harness.h"
#include "render/gl/KGraphicGL.h"
#include "tests/support/log_capture.h"

namespace {

KWindowGL *newWindow() { return static_cast<KWindowGL *>(KQEL::createKWindow(K_OPENGL, false, false)); }

// The lines' positions must rise: each is found after the one before.
void expectInOrder(const std::string &text, const std::vector<std::string> &lines) {
  size_t nFrom = 0;
  for (const std::string &line : lines) {
    size_t nAt = text.find(line, nFrom);
    ASSERT_NE(nAt, std::string::npos) << line << "\n" << text;
    nFrom = nAt + line.size();
  }
}

TEST(GLCreate, OpensWithItsLinesInOrderAndCleansUp) {
  LogCapture log;
  KWindowGL *lpWindow = newWindow();
  ASSERT_TRUE(lpWindow->createGameWindow(800, 600, 32, true, "OpenGL test")) << log.text();
  expectInOrder(log.text(), {
                                "OpenGL: creating 800x600 game window (windowed mode)",
                                "OpenGL: system supports version ",
                                "OpenGL: display adapter is '",
                                "OpenGL: display adapter supports ",
                                "OpenGL: game window successfully created, actual size is 800x600",
                                "OpenGL: non-square textures are ",
                                "OpenGL: wait for vertical blank is ",
                                "OpenGL: multitexturing is supported",
                                "OpenGL: clamp to edge is supported",
                                "OpenGL: render targets are ",
                                "OpenGL: VBOs are supported",
                                "OpenGL: pixel shaders are ",
                            });
  // Mesa renders in software, yet not through the system's generic driver.
  EXPECT_EQ(log.count("OpenGL: driver seems to do software rendering"), 0) << log.text();
  char szName[256];
  lpWindow->getAdapterName(szName, sizeof(szName));
  EXPECT_GT(strlen(szName), 0u);
  int32_t nMaxWidth = 0, nMaxHeight = 0;
  EXPECT_TRUE(lpWindow->getMaxTextureSize(nMaxWidth, nMaxHeight));
  EXPECT_GE(nMaxWidth, 2048);
  EXPECT_EQ(nMaxWidth, nMaxHeight);
  EXPECT_EQ(KWindow::getCurrentWindow(), lpWindow);
  EXPECT_EQ(KWindowGL::_lpCurrent, lpWindow);
  EXPECT_NE(g_glEntryPoints.glBlendFuncSeparate, nullptr);
  EXPECT_EQ(lpWindow->getVidMem(), -1);

  HWND hWnd = (HWND)lpWindow->getWindowHandle();
  delete lpWindow;
  EXPECT_FALSE(IsWindow(hWnd));
  EXPECT_EQ(log.count("OpenGL: cleaned up"), 1) << log.text();
  EXPECT_EQ(KWindow::getCurrentWindow(), nullptr);
  EXPECT_EQ(KWindowGL::_lpCurrent, nullptr);
}

TEST(GLCreate, UnmetTextureSizeClosesTheWindowAndKeepsTheQuitFlag) {
  KWindowGL *lpWindow = newWindow();
  lpWindow->setRequirements(32768, 0, 0);
  lpWindow->setQuit(true);
  LogCapture log;
  EXPECT_FALSE(lpWindow->createGameWindow(800, 600, 32, true));
  EXPECT_EQ(log.count("OpenGL: minimum requirement of 32768x32768 textures not met, ERROR"), 1) << log.text();
  EXPECT_EQ(log.count("OpenGL: cleaned up"), 1) << log.text();
  EXPECT_EQ(lpWindow->getWindowHandle(), nullptr);
  EXPECT_EQ(lpWindow->_hGLRC, nullptr);
  EXPECT_TRUE(lpWindow->isQuit());
  // The quit flag came back; a later creation with a reachable size works.
  lpWindow->setQuit(false);
  lpWindow->setRequirements(1024, 0, 0);
  EXPECT_TRUE(lpWindow->createGameWindow(640, 480, -1, true)) << log.text();
  EXPECT_FALSE(lpWindow->isQuit());
  EXPECT_GT(lpWindow->getWindowDepth(), 8);  // the desktop's depth
  delete lpWindow;
}

TEST(GLCreate, AccelerationTestLogsOnlyTheDriverLinesAndLeavesDrawingWorking) {
  KWindowGL *lpWindow = newWindow();
  ASSERT_TRUE(lpWindow->createGameWindow(800, 600, 32, true));
  LogCapture log;
  EXPECT_TRUE(lpWindow->getAccelerationCap());
  std::string text = log.text();
  expectInOrder(text, {"OpenGL: system supports version ", "OpenGL: display adapter is '",
                       "OpenGL: display adapter supports "});
  EXPECT_EQ(log.count("OpenGL: "), 3) << text;
  EXPECT_EQ(KWindow::getCurrentWindow(), lpWindow);
  EXPECT_FALSE(FindWindowW(L"__vaxel_opengl_acceltest_class_", nullptr));

  // The game's context is current again: a quad drawn now reads back.
  lpWindow->setClearColor(0, 0, 1, 1);
  lpWindow->setWorldView(0, 0, 0, 1, true);
  KGraphic *lpGraphic = KQEL::createKGraphic();
  lpGraphic->fillRect(100, 100, 200, 150, 1, 0, 0, 1);
  BackBuffer b = readGLBackBuffer(lpWindow);
  EXPECT_EQ(b.at(150, 120), 0xff0000u);
  EXPECT_EQ(b.at(50, 50), 0x0000ffu);
  lpWindow->flipBackBuffer(false, false);

  // Checked once: the answer is kept.
  LogCapture again;
  EXPECT_TRUE(lpWindow->getAccelerationCap());
  EXPECT_EQ(again.count("OpenGL: "), 0) << again.text();
  delete lpGraphic;
  delete lpWindow;
}

}  // namespace
