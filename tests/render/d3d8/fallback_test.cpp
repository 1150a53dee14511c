// The game's fall-back from Direct3D 9 to Direct3D 8 on the real devices.
// The Direct3D 9 window's header brings its device headers: this file uses
// none of Direct3D 8's.
#include <gtest/gtest.h>

#include <vector>

#include "core/KQEL.h"
#include "image/KImage.h"
#include "render/d3d8/KGraphicD3D.h"
#include "render/d3d8/KWindowD3D.h"
#include "render/d3d9/KWindowD3D9.h"
#include "tests/render/renderer_harness.h"
#include "tests/support/log_capture.h"

namespace {

// The game's fall-back: Direct3D 9 cannot make its device, so the window is
// made again on Direct3D 8, whose graphics the factory then gives out.
TEST(D3D8Fallback, AFailedDirect3D9WindowFallsBackToAWorkingDirect3D8One) {
  KImage::registerHandlers();
  LogCapture log;
  KWindow *lpWindow = KQEL::createKWindow(K_DIRECTX9, false, false);
  ASSERT_NE(lpWindow, nullptr);
  KWindowD3D9::_seams.nCreateDeviceFailures = 2;  // hardware, then the software retry
  EXPECT_FALSE(lpWindow->createGameWindow(320, 240, 32, true, "fall-back test"));
  KWindowD3D9::_seams.nCreateDeviceFailures = 0;
  delete lpWindow;

  lpWindow = KQEL::createKWindow(K_DIRECTX, false, false);
  ASSERT_NE(lpWindow, nullptr);
  ASSERT_TRUE(lpWindow->createGameWindow(320, 240, 32, true, "fall-back test")) << log.text();
  EXPECT_EQ(log.count("D3D8: game window successfully created"), 1);
  SetForegroundWindow((HWND)lpWindow->getWindowHandle());
  pumpMessages(50);
  KGraphic *lpGraphic = KQEL::createKGraphic();
  ASSERT_NE(dynamic_cast<KGraphicD3D *>(lpGraphic), nullptr);
  std::vector<uint32_t> pixels(16 * 16, 0xff00ff00u);
  ASSERT_TRUE(lpGraphic->makePictureFromArray(pixels.data(), 16, 16, true, false, false, nullptr));
  lpWindow->setClearColor(0, 0, 1, 1);
  lpWindow->setWorldView(0, 0, 0, 1, true);
  lpGraphic->blitRect(0, 0, 16, 16, 10, 20, false, false);
  KImage frame;
  ASSERT_TRUE(static_cast<KWindowD3D *>(lpWindow)->getBackBufferAsImage(320, 240, &frame));
  EXPECT_EQ(frame._lpPixels[20 * 320 + 10] & 0xffffff, 0x00ff00u);  // bytes R, G, B
  EXPECT_EQ(frame._lpPixels[20 * 320 + 26] & 0xffffff, 0xff0000u);
  delete lpGraphic;
  delete lpWindow;
}

}  // namespace
