#include <gtest/gtest.h>

#include "tests/support/log_capture.h"
#include "d3d9_harness.h"
#include "image/KImage.h"
#include "render/KInput.h"
#include "tests/resource/resource_test_support.h"
#include "tests/support/test_files.h"

namespace {

RECT clipRect() {
  RECT rc;
  GetClipCursor(&rc);
  return rc;
}

void expectClip(int32_t nLeft, int32_t nTop, int32_t nRight, int32_t nBottom) {
  RECT rc = clipRect();
  EXPECT_EQ(rc.left, nLeft);
  EXPECT_EQ(rc.top, nTop);
  EXPECT_EQ(rc.right, nRight);
  EXPECT_EQ(rc.bottom, nBottom);
}

// The pointer over the picture, the clip around it, the task-bar preview,
// and a message box's trip to a window and back.
TEST(D3D9FullScreen, PointerClipPreviewAndForcedWindowed) {
  KWindowD3D9 *lpWindow = new KWindowD3D9(false, false);
  g_events = EventLog();
  lpWindow->setQELCallBack(recordEvent);
  lpWindow->setFixedAspectRatio(true);
  ASSERT_TRUE(lpWindow->createGameWindow(768, 1024, 32, false));
  HWND hWnd = (HWND)lpWindow->getWindowHandle();

  // The pointer stays on the picture and reads in game pixels there.
  expectClip(256, 0, 1024, 1024);
  SetCursorPos(256 + 100, 50);
  EXPECT_EQ(KInput::getMouseX(), 100);
  EXPECT_EQ(KInput::getMouseY(), 50);

  // Losing activation frees the pointer; the next frame clips it again.
  SendMessageW(hWnd, WM_ACTIVATE, WA_INACTIVE, 0);
  EXPECT_EQ(clipRect().right, GetSystemMetrics(SM_CXVIRTUALSCREEN));
  lpWindow->flipBackBuffer(false, false);
  expectClip(256, 0, 1024, 1024);

  // A hidden pointer over a picture of the full height is clipped to the
  // game size and reads unscaled, unshifted.
  KInput::hidePointer();
  lpWindow->flipBackBuffer(false, false);
  expectClip(0, 0, 768, 1024);
  SetCursorPos(100, 50);
  EXPECT_EQ(KInput::getMouseX(), 100);
  KInput::showPointer();
  lpWindow->flipBackBuffer(false, false);
  expectClip(256, 0, 1024, 1024);

  // The preview replaces the task bar's own pictures in full screen only.
  recordComposition(lpWindow);
  KImage image;
  image._nWidth = image._nHeight = 1;
  image._lpPixels = new uint32_t[1]{0xff0000ffu};
  lpWindow->setPreviewImage(&image);
  typedef std::vector<std::pair<uint32_t, BOOL>> Attributes;
  EXPECT_EQ(g_composition.attributes, (Attributes{{7, TRUE}, {10, TRUE}}));

  // A message box takes the game to a window; the next flip brings it back.
  g_composition.attributes.clear();
  lpWindow->forceWindowed();
  EXPECT_FALSE(lpWindow->_proc.bFullScreen);
  EXPECT_EQ(KWindowD3D9::_presentParams.BackBufferWidth, 768u);
  EXPECT_EQ(clipRect().right, GetSystemMetrics(SM_CXVIRTUALSCREEN));
  EXPECT_EQ(g_composition.attributes, (Attributes{{7, FALSE}, {10, FALSE}}));
  g_composition.attributes.clear();
  lpWindow->flipBackBuffer(false, false);
  EXPECT_TRUE(lpWindow->_proc.bFullScreen);
  EXPECT_EQ(KWindowD3D9::_presentParams.BackBufferWidth, 1280u);
  EXPECT_EQ(g_composition.attributes, (Attributes{{7, TRUE}, {10, TRUE}}));
  g_events.events.clear();
  lpWindow->flipBackBuffer(false, false);
  EXPECT_EQ(g_events.count(K_EVENT_DRAW_DECORATIONS), 1);
  expectClip(256, 0, 1024, 1024);

  // Full screen refuses the screensaver and the monitor power-off, silently.
  LogCapture log;
  EXPECT_EQ(SendMessageW(hWnd, WM_SYSCOMMAND, SC_SCREENSAVE, 0), 0);
  EXPECT_EQ(SendMessageW(hWnd, WM_SYSCOMMAND, SC_MONITORPOWER, 2), 0);
  EXPECT_EQ(log.entries().size(), 0u) << log.text();

  // Windowed already: nothing to restore later.
  ASSERT_TRUE(lpWindow->toggleFullScreen(false));
  lpWindow->forceWindowed();
  lpWindow->flipBackBuffer(false, false);
  EXPECT_FALSE(lpWindow->_proc.bFullScreen);
  endCompositionRecording(lpWindow);
  delete lpWindow;
}

}  // namespace
