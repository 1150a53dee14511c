// The input layer on the real system pointer. These tests move the shared
// pointer and need the foreground: they hold the display lock.
#include <gtest/gtest.h>

#include <windows.h>

#include "render/KInput.h"
#include "render/KPlaceholders.h"

namespace {

// A plain system window that stands for the game window.
class PlainWindow : public KWindowPlaceholder {
public:
  // The fixture builds one window per test, so later registrations find the class already present.
  // Their failure is ignored, and the window is created from the existing class by name.
  PlainWindow() : KWindowPlaceholder(false, false, "Test: "), _hWnd(nullptr) {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"OrvaneInputTestWindow";
    RegisterClassW(&windowClass);
    _hWnd = CreateWindowExW(0, windowClass.lpszClassName, L"Input test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100,
                            80, 400, 300, nullptr, nullptr, windowClass.hInstance, nullptr);
    SetForegroundWindow(_hWnd);
    pumpMessages();
  }
  ~PlainWindow() override { DestroyWindow(_hWnd); }

  K_WNDHANDLE getWindowHandle() override { return (K_WNDHANDLE)_hWnd; }
  int32_t getWindowWidth() override { return 768; }
  int32_t getWindowHeight() override { return 1024; }

  // Handles what is queued and returns without waiting, so it cannot block a test.
  static void pumpMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }

  HWND _hWnd;
};

class PointerTest : public testing::Test {
protected:
  // No setPointer call is made here, so KInput works on the system pointer.
  void SetUp() override {
    ASSERT_NE(window._hWnd, nullptr);
    KInput::initialize(&window);
  }
  // Runs before the window member is destroyed, so KInput has dropped it by then.
  void TearDown() override { KInput::cleanup(); }

  PlainWindow window;
};

// The current display count, left as it was.
int displayCount() {
  // ShowCursor has no plain read: it returns the count after changing it, so the raise is
  // subtracted here and undone by the next call.
  int nCount = ShowCursor(TRUE) - 1;
  ShowCursor(FALSE);
  return nCount;
}

TEST_F(PointerTest, SetMousePositionRoundTripsThroughTheSystemPointer) {
  // With scale 0.5, game point 100, 60 belongs at client 2 * 100 + 10 = 210 and 2 * 60 + 20 = 140.
  KInput::setMouseTransform(10, 20, 0.5f, 0.5f);
  const POINT points[] = {{0, 0}, {100, 60}, {190, 130}};
  for (const POINT &game : points) {
    KInput::setMousePosition(game.x, game.y);
    PlainWindow::pumpMessages();
    POINT client;
    ASSERT_TRUE(GetCursorPos(&client));
    ScreenToClient(window._hWnd, &client);
    EXPECT_EQ(client.x, game.x * 2 + 10);
    EXPECT_EQ(client.y, game.y * 2 + 20);
    EXPECT_EQ(KInput::getMouseX(), game.x);
    EXPECT_EQ(KInput::getMouseY(), game.y);
    EXPECT_EQ(KInput::getCursorX(), game.x);  // the pixel centre is still within the game pixel
  }
}

TEST_F(PointerTest, HideAndShowSettleTheSystemDisplayCount) {
  // Raising the count first makes hiding take several steps instead of one.
  ShowCursor(TRUE);
  ShowCursor(TRUE);
  int nStart = displayCount();
  ASSERT_GE(nStart, 1);
  KInput::hidePointer();
  EXPECT_EQ(displayCount(), -1);
  EXPECT_TRUE(KInput::isPointerHidden());
  KInput::hidePointer();
  // Hiding twice must keep the pointer hidden, but the exact count is left open.
  EXPECT_LT(displayCount(), 0);
  KInput::showPointer();
  EXPECT_EQ(displayCount(), 0);
  EXPECT_FALSE(KInput::isPointerHidden());
}

TEST_F(PointerTest, LeftButtonReadsThePrimaryButton) {
  INPUT input = {};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  ASSERT_EQ(SendInput(1, &input, sizeof(input)), 1u);
  PlainWindow::pumpMessages();
  // Kept in a variable so that the button is released before anything is checked; a held button
  // would affect the whole desktop.
  bool bDown = KInput::getLeftButton();
  input.mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(1, &input, sizeof(input));
  PlainWindow::pumpMessages();
  EXPECT_TRUE(bDown);
  EXPECT_FALSE(KInput::getLeftButton());
}

}  // namespace
