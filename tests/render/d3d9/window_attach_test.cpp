#include <gtest/gtest.h>

#include "d3d9_harness.h"
#include "render/KInput.h"
#include "render/d3d9/KGraphicD3D9.h"
#include "tests/support/log_capture.h"

namespace {

// A host program's own window: its procedure keeps its object in the
// window's user data, as window procedures commonly do.
const UINT kHostQuery = WM_USER + 1;
const uint32_t kHostMagic = 0x486f7374;
struct HostData {
  uint32_t nMagic = kHostMagic;
  int nQueries = 0;
};

LRESULT CALLBACK hostProc(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam) {
  if (nMessage == kHostQuery) {
    HostData *lpData = (HostData *)GetWindowLongPtrW(hWnd, GWLP_USERDATA);
    if (!lpData || lpData->nMagic != kHostMagic) return -1;
    return 100 + ++lpData->nQueries;
  }
  return DefWindowProcW(hWnd, nMessage, wParam, lParam);
}

class D3D9Attached : public testing::Test {
protected:
  void SetUp() override {
    WNDCLASSEXW wc;
    memset(&wc, 0, sizeof(wc));
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = hostProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"D3D9TestHost";
    RegisterClassExW(&wc);
    RECT rc = {0, 0, 640, 480};
    AdjustWindowRect(&rc, WS_OVERLAPPEDWINDOW, FALSE);
    _hHost = CreateWindowExW(0, L"D3D9TestHost", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100,
                             rc.right - rc.left, rc.bottom - rc.top, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(_hHost, nullptr);
    SetWindowLongPtrW(_hHost, GWLP_USERDATA, (LONG_PTR)&_host);
    g_events = EventLog();
  }
  void TearDown() override {
    delete _lpWindow;
    DestroyWindow(_hHost);
    UnregisterClassW(L"D3D9TestHost", GetModuleHandleW(nullptr));
  }
  // The engine on the host's window; full screen is asked for, and refused.
  void attach(int32_t nWidth = 640, int32_t nHeight = 480) {
    if (!_lpWindow) {
      _lpWindow = new KWindowD3D9(false, false);
      _lpWindow->setQELCallBack(recordEvent);
      _lpWindow->useExistingWindow((K_WNDHANDLE)_hHost);
    }
    ASSERT_TRUE(_lpWindow->createGameWindow(nWidth, nHeight, 32, false));
    SetForegroundWindow(_hHost);
    pumpMessages(30);
  }
  HWND _hHost = nullptr;
  HostData _host;
  KWindowD3D9 *_lpWindow = nullptr;
};

TEST_F(D3D9Attached, HostProcedureKeptAndRestored) {
  attach();
  EXPECT_EQ(_lpWindow->getWindowHandle(), (K_WNDHANDLE)_hHost);
  EXPECT_FALSE(_lpWindow->_proc.bOwnWindow);
  EXPECT_FALSE(_lpWindow->_proc.bFullScreen);
  EXPECT_NE((WNDPROC)GetWindowLongPtrW(_hHost, GWLP_WNDPROC), hostProc);

  // What the engine does not handle reaches the host's own procedure, which
  // still finds its own data.
  EXPECT_EQ(SendMessageW(_hHost, kHostQuery, 0, 0), 101);
  // The engine's events come from the host's window.
  placePointer(_hHost, 20, 30);
  SendMessageW(_hHost, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 30));
  SendMessageW(_hHost, WM_LBUTTONUP, 0, MAKELPARAM(20, 30));
  EXPECT_EQ(g_events.count(K_EVENT_MOUSEDOWN), 1);
  // Only the engine's own window goes full screen.
  EXPECT_TRUE(_lpWindow->toggleFullScreen(true));
  EXPECT_FALSE(_lpWindow->_proc.bFullScreen);
  _lpWindow->flipBackBuffer(false, true);

  // Attaching again keeps the host's procedure underneath, once.
  attach();
  EXPECT_EQ(SendMessageW(_hHost, kHostQuery, 0, 0), 102);

  LogCapture log;
  delete _lpWindow;
  _lpWindow = nullptr;
  EXPECT_EQ(log.count("D3D9: cleaned up"), 1);
  ASSERT_TRUE(IsWindow(_hHost));
  EXPECT_EQ((WNDPROC)GetWindowLongPtrW(_hHost, GWLP_WNDPROC), hostProc);
  EXPECT_EQ((HostData *)GetWindowLongPtrW(_hHost, GWLP_USERDATA), &_host);
  EXPECT_EQ(SendMessageW(_hHost, kHostQuery, 0, 0), 103);
}

TEST_F(D3D9Attached, ResizeGivesTheNewSizeToEverything) {
  attach();
  _lpWindow->resizeGameWindow(400, 300);
  EXPECT_EQ(_lpWindow->getWindowWidth(), 400);
  EXPECT_EQ(_lpWindow->getWindowHeight(), 300);
  EXPECT_EQ(_lpWindow->getActualWindowWidth(), 400);
  EXPECT_EQ(KWindowD3D9::_presentParams.BackBufferWidth, 400u);
  EXPECT_EQ(KWindowD3D9::_presentParams.BackBufferHeight, 300u);
  D3DVIEWPORT9 viewport;
  ASSERT_EQ(_lpWindow->getDevice()->GetViewport(&viewport), D3D_OK);
  EXPECT_EQ(viewport.Width, 400u);
  EXPECT_EQ(viewport.Height, 300u);

  // The world view maps the new game size onto the whole back buffer.
  _lpWindow->setClearColor(0, 0, 1, 1);
  _lpWindow->setWorldView(0, 0, 0, 1, true);
  KGraphicD3D9::drawSolidQuad(390, 290, 400, 300, 1, 0, 0, 1);
  BackBuffer b = readBackBuffer(_lpWindow);
  ASSERT_EQ(b.nWidth, 400);
  ASSERT_EQ(b.nHeight, 300);
  EXPECT_EQ(b.at(395, 295), 0xff0000u);
  EXPECT_EQ(b.at(385, 295), 0x0000ffu);
  _lpWindow->flipBackBuffer(false, true);

  // Not while drawing into a render target.
  LogCapture log;
  _lpWindow->_bRenderingToTarget = true;
  _lpWindow->resizeGameWindow(200, 100);
  _lpWindow->_bRenderingToTarget = false;
  EXPECT_EQ(log.count("D3D9: resizeGameWindow called while rendering to target, ERROR"), 1);
  EXPECT_EQ(_lpWindow->getWindowWidth(), 400);
}

TEST_F(D3D9Attached, ResizeEndsTheScaledPointer) {
  // Shown scaled into 320 x 240 at first: the pointer is scaled by two.
  _lpWindow = new KWindowD3D9(false, false);
  _lpWindow->setQELCallBack(recordEvent);
  _lpWindow->useExistingWindow((K_WNDHANDLE)_hHost);
  _lpWindow->setActualWindowedSize(320, 240);
  attach();
  placePointer(_hHost, 100, 50);
  EXPECT_EQ(KInput::getMouseX(), 200);
  EXPECT_EQ(KInput::getMouseY(), 100);
  // After the resize the game and the back buffer are one size.
  _lpWindow->resizeGameWindow(320, 240);
  EXPECT_EQ(_lpWindow->getWindowWidth(), 320);
  EXPECT_EQ(KInput::getMouseX(), 100);
  EXPECT_EQ(KInput::getMouseY(), 50);
}

TEST(D3D9Resize, OwnWindowIsNotResized) {
  KWindowD3D9 *lpWindow = openWindow(800, 600);
  ASSERT_NE(lpWindow, nullptr);
  lpWindow->resizeGameWindow(400, 300);
  EXPECT_EQ(lpWindow->getWindowWidth(), 800);
  EXPECT_EQ(KWindowD3D9::_presentParams.BackBufferWidth, 800u);
  delete lpWindow;
}

}  // namespace
