// The window procedure on the renderer's window: messages and their events,
// refusals by the hook and the handler, the focus wait ended by quitting, and
// the system commands, logged with the back end's prefix.
#include "render/win32/KWindowWin32.h"
#include "tests/render/renderer_scene.h"
#include "tests/support/log_capture.h"

namespace {

class RendererProc : public RendererScene {
protected:
  void SetUp() override {
    RendererScene::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Every Windows back end keeps its native window state in the Win32 base.
    _lpWin32 = dynamic_cast<KWindowWin32 *>(_lpWindow);
    ASSERT_NE(_lpWin32, nullptr);
    _hWnd = (HWND)_lpWindow->getWindowHandle();
    // The pointer over client point (120, 80) first: events carry its position.
    POINT pt = {120, 80};
    ClientToScreen(_hWnd, &pt);
    SetCursorPos(pt.x, pt.y);
    pumpMessages(30);
    g_events.events.clear();
  }
  // Posts one message and lets the window handle it.
  void post(UINT nMessage, WPARAM wParam, LPARAM lParam) {
    g_events.events.clear();
    PostMessageW(_hWnd, nMessage, wParam, lParam);
    _lpWindow->processEvents();
  }
  KWindowWin32 *_lpWin32 = nullptr;
  HWND _hWnd = nullptr;
};

TEST_F(RendererProc, MessagesBecomeTheirEvents) {
  struct {
    UINT nMessage;
    WPARAM wParam;
    int32_t nType;
    int32_t nButton;
  } cases[] = {
      {WM_MOUSEMOVE, 0, K_EVENT_MOUSEMOVE, 0},
      {WM_LBUTTONDOWN, MK_LBUTTON, K_EVENT_MOUSEDOWN, K_LBUTTON},
      {WM_LBUTTONUP, 0, K_EVENT_MOUSEUP, K_LBUTTON},
      {WM_RBUTTONDOWN, MK_RBUTTON, K_EVENT_MOUSEDOWN, K_RBUTTON},
      {WM_RBUTTONUP, 0, K_EVENT_MOUSEUP, K_RBUTTON},
      {WM_MBUTTONDOWN, MK_MBUTTON, K_EVENT_MOUSEDOWN, K_MBUTTON},
      {WM_MBUTTONUP, 0, K_EVENT_MOUSEUP, K_MBUTTON},
      {WM_RBUTTONDBLCLK, 0, K_EVENT_DBLCLICK, K_RBUTTON},
      {WM_MOUSEWHEEL, (WPARAM)0xff100000u, K_EVENT_WHEEL, 0},
      {WM_CONTEXTMENU, 0, K_EVENT_CONTEXTMENU, 0},
  };
  for (const auto &c : cases) {
    // The real pointer may add moves of its own: find ours by its parameter.
    post(c.nMessage, c.wParam, MAKELPARAM(7, 9));
    const KEvent *lpFound = nullptr;
    for (const KEvent &e : g_events.events)
      if (e.nativeData == (int32_t)MAKELPARAM(7, 9)) lpFound = &e;
    ASSERT_NE(lpFound, nullptr) << std::hex << c.nMessage;
    const KEvent &e = *lpFound;
    EXPECT_EQ(e.type, c.nType) << std::hex << c.nMessage;
    EXPECT_EQ(e.buttonIndex, c.nButton) << std::hex << c.nMessage;
    EXPECT_EQ(e.nativeMessage, (int32_t)c.nMessage);
    EXPECT_EQ(e.mouseX, 120);
    EXPECT_EQ(e.mouseY, 80);
    EXPECT_EQ(e.qelKey, K_KEY_NONE);
    if (c.nMessage == WM_MOUSEWHEEL) {
      EXPECT_EQ(e.wheel, -240);
    }
  }
  // A double click: the handler sees a press first, both with the button.
  post(WM_LBUTTONDBLCLK, MK_LBUTTON, 0);
  ASSERT_EQ(g_events.types(), (std::vector<int32_t>{K_EVENT_MOUSEDOWN, K_EVENT_DBLCLICK}));
  EXPECT_EQ(g_events.events[0].buttonIndex, K_LBUTTON);
  EXPECT_EQ(g_events.events[1].buttonIndex, K_LBUTTON);
}

TEST_F(RendererProc, CharactersAndKeys) {
  post(WM_CHAR, 65, 0);
  ASSERT_EQ(g_events.types(), (std::vector<int32_t>{K_EVENT_CHAR, K_EVENT_UNICHAR}));
  EXPECT_EQ(g_events.events[0].character, 65);
  EXPECT_EQ(g_events.events[0].nativeMessage, 0);  // taken before the message fields
  EXPECT_EQ(g_events.events[1].unicodeChar, 65u);
  post(WM_CHAR, 0x263A, 0);
  ASSERT_EQ(g_events.types(), (std::vector<int32_t>{K_EVENT_UNICHAR}));
  EXPECT_EQ(g_events.events[0].unicodeChar, 0x263Au);

  // The pump translates the key into its character too.
  post(WM_KEYDOWN, 'A', (LPARAM)(0x1e << 16) | 1);
  ASSERT_FALSE(g_events.events.empty());
  EXPECT_EQ(g_events.events[0].type, K_EVENT_KEYDOWN);
  EXPECT_EQ(g_events.events[0].virtualKey, 'A');
  EXPECT_EQ(g_events.events[0].character, 0x1e);  // the scan code
  EXPECT_EQ(g_events.events[0].qelKey, 25);        // the engine's code of A
  post(WM_KEYUP, 0x141, (LPARAM)(0xc01e0001u));
  ASSERT_FALSE(g_events.events.empty());
  EXPECT_EQ(g_events.events[0].type, K_EVENT_KEYUP);
  EXPECT_EQ(g_events.events[0].character, 0x41);  // the virtual key's low byte
}

// Native hook answers per message.
UINT g_nRefusedMessage = 0;
bool nativeHook(K_WNDHANDLE hWnd, unsigned int nMessage, uintptr_t wParam, intptr_t lParam) {
  return nMessage != g_nRefusedMessage;
}

TEST_F(RendererProc, HookAndHandlerRefusals) {
  _lpWindow->setCallBack(nativeHook);
  g_nRefusedMessage = WM_KEYDOWN;
  post(WM_KEYDOWN, VK_F1, 0);
  EXPECT_TRUE(g_events.events.empty());  // no event, the default processing still runs
  EXPECT_EQ(SendMessageW(_hWnd, WM_KEYDOWN, VK_F1, 0), 0);

  // A handler refusing a click: the message counts as handled.
  g_nRefusedMessage = 0;
  g_events.nRefuseType = K_EVENT_MOUSEDOWN;
  g_events.events.clear();
  EXPECT_EQ(SendMessageW(_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, 0), 0);
  EXPECT_EQ(g_events.types(), (std::vector<int32_t>{K_EVENT_MOUSEDOWN}));
  g_events.nRefuseType = -1;

  // A close refused by the hook still quits, and never reaches the handler.
  g_nRefusedMessage = WM_CLOSE;
  g_events.events.clear();
  EXPECT_EQ(SendMessageW(_hWnd, WM_CLOSE, 0, 0), 1);
  EXPECT_TRUE(_lpWindow->isQuit());
  EXPECT_TRUE(g_events.events.empty());
  _lpWindow->setCallBack(nullptr);
}

TEST_F(RendererProc, QuitEndsTheFocusWait) {
  // Another window in front: the flip waits for the focus until the game quits.
  HWND hOther = CreateWindowExW(0, L"STATIC", L"front", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                                nullptr, nullptr);
  SetForegroundWindow(hOther);
  pumpMessages(30);
  if (GetForegroundWindow() != hOther) GTEST_SKIP() << "the window manager kept the focus";
  _lpWin32->_proc.bSkipFocusWait = false;
  PostMessageW(_hWnd, WM_CLOSE, 0, 0);
  _lpWindow->flipBackBuffer(true, false);
  EXPECT_TRUE(_lpWindow->isQuit());
  DestroyWindow(hOther);
}

TEST_F(RendererProc, SystemCommandsOfAWindowedGame) {
  // The keyboard menu never opens on the engine's own window; the screensaver
  // and monitor power-off are let through, and logged.
  EXPECT_EQ(SendMessageW(_hWnd, WM_SYSCOMMAND, SC_KEYMENU, 0), 0);
  LogCapture log;
  SendMessageW(_hWnd, WM_SYSCOMMAND, SC_SCREENSAVE, 0);
  SendMessageW(_hWnd, WM_SYSCOMMAND, SC_MONITORPOWER, 2);
  EXPECT_EQ(log.count(line("allowing screensaver")), 1) << log.text();
  EXPECT_EQ(log.count(line("allowing monitor power-off")), 1) << log.text();
}

TEST_F(RendererProc, ThumbnailSizeBeyondThePixelCapIsRefused) {
  _lpWin32->_proc.hDwmapi = LoadLibraryW(L"dwmapi.dll");
  if (!_lpWin32->_proc.hDwmapi) GTEST_SKIP() << "no desktop composition library";
  EXPECT_EQ(SendMessageW(_hWnd, WM_DWMSENDICONICTHUMBNAIL, 0, MAKELPARAM(0xffff, 0xffff)), 0);
  EXPECT_EQ(SendMessageW(_hWnd, WM_DWMSENDICONICTHUMBNAIL, 0, MAKELPARAM(64, 32)), 0);
}

}  // namespace
