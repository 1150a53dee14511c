// The hidden window of the OpenGL window's acceleration test, on Mesa's
// renderer under Wine (the pixel suite's window scenes open, fail and end
// the window).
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

TEST(GLCreate, AccelerationTestLogsOnlyTheDriverLinesAndLeavesDrawingWorking) {
  KWindowGL *lpWindow = newWindow();
  ASSERT_TRUE(madeGameWindow(lpWindow, 800, 600));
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

// A window the driver cannot give (textures larger than any it has) fails
// with the line the game's log carries, which the test's output then shows.
TEST(GLCreate, AWindowThatCannotBeMadeSaysWhy) {
  KWindowGL *lpWindow = newWindow();
  lpWindow->setRequirements(1 << 20, 0, 0);
  testing::AssertionResult made = madeGameWindow(lpWindow, 320, 240);
  EXPECT_FALSE(made);
  std::string message = made.message();
  EXPECT_NE(message.find("OpenGL: creating 320x240 game window (windowed mode)"), std::string::npos) << message;
  EXPECT_NE(message.find("OpenGL: minimum requirement of 1048576x1048576 textures not met, ERROR"), std::string::npos)
      << message;
  delete lpWindow;
}

}  // namespace
