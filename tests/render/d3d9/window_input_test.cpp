#include <gtest/gtest.h>

#include "d3d9_harness.h"
#include "tests/render/input_test_support.h"
#include "render/KGestureArea.h"
#include "render/KInput.h"

namespace {

typedef std::vector<std::string> Lines;

// A window whose pointer messages are posted by the test, with the real
// pointer placed first: events read the position from the system. The
// input's clock (taps, flings) is the test's, moved on by the test: a loaded
// machine may hold the test between two messages longer than a double tap
// lasts.
class D3D9Input : public testing::Test {
protected:
  // 1000 pixels wide: a swipe starts 30 pixels from the press.
  void open(int32_t nWidth = 1000, int32_t nHeight = 500) {
    TestClock::nNow = 1000;
    KInput::setClock(TestClock::read);
    _lpWindow = openWindow(nWidth, nHeight);
    ASSERT_NE(_lpWindow, nullptr);
    _hWnd = (HWND)_lpWindow->getWindowHandle();
    _lpWindow->setCallBack(onlyPostedPointerMessages);
    placePointer(_hWnd, 300, 300);
    pumpMessages(30);
    g_events.events.clear();
  }
  void TearDown() override {
    if (_lpWindow) {
      // The shared button states end with the button up, and a pending
      // simulated release goes out.
      pointer(WM_LBUTTONUP, 0, 300, 300);
      if (_lpWindow->isTouchscreen()) flushRelease();
      _lpWindow->simulateTouchscreen(false);
    }
    delete _lpWindow;
    KInput::showPointer();
    KInput::setClock(nullptr);
  }
  // Two flips 30 ms apart: the second has the time to send a pending release.
  void flushRelease() {
    _lpWindow->flipBackBuffer(false, true);
    Sleep(30);
    _lpWindow->flipBackBuffer(false, true);
  }
  // The pointer at client (x, y), then one posted pointer message.
  void pointer(UINT nMessage, WPARAM wParam, int32_t x, int32_t y) {
    placePointer(_hWnd, x, y);
    PostMessageW(_hWnd, nMessage, wParam, kPostedMark);
    _lpWindow->processEvents();
  }
  KWindowD3D9 *_lpWindow = nullptr;
  HWND _hWnd = nullptr;
};

TEST_F(D3D9Input, ThirtyPixelDragSwipesAndFlings) {
  open();
  KGestureArea area(2000, 1000, 0, 0, 1000, 500, 1, 0.1f, 2.5f, 20);
  pointer(WM_LBUTTONDOWN, MK_LBUTTON, 100, 100);
  pointer(WM_MOUSEMOVE, MK_LBUTTON, 129, 100);
  EXPECT_EQ(takeEvents(), (Lines{"down 100,100 button 1", "move 129,100 button 0"}));
  pointer(WM_MOUSEMOVE, MK_LBUTTON, 130, 100);
  EXPECT_EQ(takeEvents(), (Lines{"swipe begins from 100,100 by 30,0", "move 130,100 button 0"}));
  // 50 pixels of movement make a fling to the right.
  pointer(WM_MOUSEMOVE, MK_LBUTTON, 150, 100);
  EXPECT_EQ(takeEvents(), (Lines{"swipe continues from 100,100 by 20,0", "fling begins 1 touches angle 0 after 0 ms",
                                 "move 150,100 button 0"}));
  pointer(WM_LBUTTONUP, 0, 150, 100);
  EXPECT_EQ(takeEvents(), (Lines{"swipe ends from 100,100 by 0,0", "fling ends 1 touches angle 0 after 0 ms",
                                 "up 150,100 button 1"}));
  // The swipes reached the area: dragging right shows the content's left edge, elastically.
  EXPECT_LT(area._fScrollX, 0);
  EXPECT_GT(area._fScrollX, -50);
  EXPECT_FALSE(area._bSwiping);

  // A press and release without movement is no swipe.
  pointer(WM_LBUTTONDOWN, MK_LBUTTON, 200, 200);
  pointer(WM_LBUTTONUP, 0, 200, 200);
  EXPECT_EQ(takeEvents(), (Lines{"down 200,200 button 1", "up 200,200 button 1"}));
}

TEST_F(D3D9Input, LostReleaseIsRepairedOnlyForTheGestures) {
  open();
  // The release happened outside the window: the next move comes without the
  // button. The recogniser sees the release there, with no movement in it;
  // the handler still gets the move.
  pointer(WM_LBUTTONDOWN, MK_LBUTTON, 100, 100);
  pointer(WM_MOUSEMOVE, 0, 140, 100);
  EXPECT_EQ(takeEvents(), (Lines{"down 100,100 button 1", "swipe begins from 100,100 by 0,0",
                                 "swipe ends from 0,0 by 0,0", "move 140,100 button 0"}));
  // Repaired once: later moves are plain moves.
  pointer(WM_MOUSEMOVE, 0, 200, 100);
  EXPECT_EQ(takeEvents(), (Lines{"move 200,100 button 0"}));
}

TEST_F(D3D9Input, TouchSimulationThroughTheWindowProcedure) {
  open(800, 600);
  _lpWindow->simulateTouchscreen(true);
  EXPECT_TRUE(_lpWindow->isTouchscreen());
  EXPECT_TRUE(KInput::isTouchSimulated());

  // Moves without the finger and other buttons are dropped; the context menu
  // that the system makes of a right click passes.
  pointer(WM_MOUSEMOVE, 0, 90, 90);
  pointer(WM_RBUTTONDOWN, MK_RBUTTON, 90, 90);
  pointer(WM_RBUTTONUP, 0, 90, 90);
  ASSERT_EQ(g_events.types(), (std::vector<int32_t>{K_EVENT_CONTEXTMENU}));
  takeEvents();

  pointer(WM_LBUTTONDOWN, MK_LBUTTON, 100, 100);
  EXPECT_EQ(takeEvents(), (Lines{"touch begins 100,100 from -1,-1 (0 of 1, 1 down) mouse 0,0", "down 100,100 button 1",
                                 "move 100,100 button 0"}));
  EXPECT_TRUE(KInput::getLeftButton());
  pointer(WM_MOUSEMOVE, MK_LBUTTON, 110, 104);
  EXPECT_EQ(takeEvents(),
            (Lines{"touch continues 110,104 from 100,100 (0 of 1, 1 down) mouse 0,0", "move 110,104 button 0"}));
  // The game reads the finger, wherever the system pointer goes.
  placePointer(_hWnd, 400, 400);
  EXPECT_EQ(KInput::getMouseX(), 110);
  EXPECT_EQ(KInput::getMouseY(), 104);
  pointer(WM_LBUTTONUP, 0, 110, 104);
  EXPECT_EQ(takeEvents(), (Lines{"touch ends 110,104 from 110,104 (0 of 1, 1 down) mouse 0,0"}));
  EXPECT_FALSE(KInput::getLeftButton());

  // The mouse-up follows on a flip at least 20 ms on; the first flip after
  // creation has no elapsed time.
  _lpWindow->flipBackBuffer(false, true);
  EXPECT_EQ(takeEvents(), Lines());
  Sleep(30);
  _lpWindow->flipBackBuffer(false, true);
  EXPECT_EQ(takeEvents(), (Lines{"up 110,104 button 1", "move -1000,-1000 button 1"}));

  // Two quick taps (well after the first one): the second press flushes the pending release, then makes
  // a double tap, and a double click follows the touch.
  TestClock::nNow += 510;
  pointer(WM_LBUTTONDOWN, MK_LBUTTON, 50, 60);
  pointer(WM_LBUTTONUP, 0, 50, 60);
  takeEvents();
  pointer(WM_LBUTTONDOWN, MK_LBUTTON, 52, 60);
  EXPECT_EQ(takeEvents(), (Lines{"up 50,60 button 1", "move -1000,-1000 button 1", "dbltap 52,60",
                                 "touch begins 52,60 from -1,-1 (0 of 1, 1 down) mouse 0,0", "down 52,60 button 1",
                                 "move 52,60 button 0", "dblclick 52,60 button 1"}));

  // A release lost outside the window ends the touch at the next move.
  pointer(WM_MOUSEMOVE, 0, 70, 60);
  EXPECT_EQ(takeEvents(), (Lines{"touch ends 70,60 from 52,60 (0 of 1, 1 down) mouse 0,0"}));

  // Losing activation with the finger down ends the touch in its place.
  pointer(WM_LBUTTONDOWN, MK_LBUTTON, 80, 60);
  takeEvents();
  SendMessageW(_hWnd, WM_ACTIVATE, WA_INACTIVE, 0);
  EXPECT_EQ(takeEvents(), (Lines{"touch ends 80,60 from 80,60 (0 of 1, 1 down) mouse 0,0"}));
  SendMessageW(_hWnd, WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_EQ(takeEvents(), (Lines{"type 13"}));
  flushRelease();
  EXPECT_EQ(takeEvents(), (Lines{"up 80,60 button 1", "move -1000,-1000 button 1"}));

  // A touch the handler refuses is handled, with no mouse records after it.
  TestClock::nNow += 510;
  g_events.nRefuseType = K_EVENT_TOUCH;
  placePointer(_hWnd, 100, 100);
  EXPECT_EQ(SendMessageW(_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, kPostedMark), 0);
  EXPECT_EQ(takeEvents(), (Lines{"touch begins 100,100 from -1,-1 (0 of 1, 1 down) mouse 0,0"}));
  g_events.nRefuseType = -1;
}

TEST_F(D3D9Input, ActivationAndThePointerOverTheFrame) {
  open(800, 600);
  KInput::hidePointer();
  ASSERT_LT(pointerDisplayCount(), 0);
  RECT clip = {10, 10, 200, 200};
  ClipCursor(&clip);

  // Deactivation releases the clip, shows the hidden pointer and lets the
  // next flip skip the focus wait.
  _lpWindow->_proc.bSkipFocusWait = false;
  SendMessageW(_hWnd, WM_ACTIVATE, WA_INACTIVE, 0);
  EXPECT_EQ(takeEvents(), (Lines{"type 14"}));
  RECT now;
  GetClipCursor(&now);
  EXPECT_EQ(now.right - now.left, GetSystemMetrics(SM_CXVIRTUALSCREEN));
  EXPECT_GE(pointerDisplayCount(), 0);
  EXPECT_TRUE(_lpWindow->_proc.bSkipFocusWait);

  // Activation hides it again.
  SendMessageW(_hWnd, WM_ACTIVATE, WA_CLICKACTIVE, 0);
  EXPECT_EQ(takeEvents(), (Lines{"type 13"}));
  EXPECT_LT(pointerDisplayCount(), 0);

  // Over the frame the system pointer shows; back over the game it hides, and
  // the software pointer may be drawn again.
  SetForegroundWindow(_hWnd);
  pumpMessages(30);
  if (!_lpWindow->hasFocus()) GTEST_SKIP() << "the window manager kept the focus";
  EXPECT_TRUE(_lpWindow->canDisplayMouse());
  SendMessageW(_hWnd, WM_NCMOUSEMOVE, HTCAPTION, 0);
  EXPECT_TRUE(_lpWindow->_proc.bPointerOverFrame);
  EXPECT_GE(pointerDisplayCount(), 0);
  EXPECT_FALSE(_lpWindow->canDisplayMouse());
  SendMessageW(_hWnd, WM_MOUSEMOVE, 0, kPostedMark);
  EXPECT_FALSE(_lpWindow->_proc.bPointerOverFrame);
  EXPECT_LT(pointerDisplayCount(), 0);
  EXPECT_TRUE(_lpWindow->canDisplayMouse());
}

TEST_F(D3D9Input, FocusLostToAnotherWindowAndRegained) {
  open(800, 600);
  HWND hOther =
      CreateWindowExW(0, L"STATIC", L"front", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
  SetForegroundWindow(hOther);
  pumpMessages(50);
  if (GetForegroundWindow() != hOther) {
    DestroyWindow(hOther);
    GTEST_SKIP() << "the window manager kept the focus";
  }
  EXPECT_FALSE(_lpWindow->hasFocus());
  EXPECT_EQ(g_events.count(K_EVENT_DEACTIVATED), 1);
  // A windowed game that lost the focus runs one more frame without waiting.
  EXPECT_TRUE(_lpWindow->_proc.bSkipFocusWait);
  _lpWindow->flipBackBuffer(true, true);
  EXPECT_FALSE(_lpWindow->_proc.bSkipFocusWait);

  g_events.events.clear();
  SetForegroundWindow(_hWnd);
  pumpMessages(50);
  EXPECT_TRUE(_lpWindow->hasFocus());
  EXPECT_EQ(g_events.count(K_EVENT_ACTIVATED), 1);
  DestroyWindow(hOther);
}

}  // namespace
