// The element tree behind a real Direct3D 9 window: the window procedure
// turns posted pointer messages into events (touches, with the touch screen
// simulated) and the game's handler routes them through the tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/KInput.h"
#include "tests/render/d3d9/d3d9_harness.h"
#include "tests/render/input_test_support.h"
#include "ui/KUIElement.h"

namespace {

typedef std::vector<std::string> Lines;

Lines g_handlers;

// Logs the handlers of its state changes.
class Target : public KUIElement {
public:
  explicit Target(KUIElement *lpParent) : KUIElement(lpParent) {}
  void onMouseOver() override { g_handlers.push_back("onMouseOver"); }
  void onMouseLeave() override { g_handlers.push_back("onMouseLeave"); }
  void onDown() override { g_handlers.push_back("onDown"); }
  void onUp() override { g_handlers.push_back("onUp"); }
  void onDownReleased() override { g_handlers.push_back("onDownReleased"); }
};

Lines takeHandlers() {
  Lines lines;
  lines.swap(g_handlers);
  return lines;
}

bool routeToTree(KEvent *lpEvent) { return KUIElement::dispatchEvent(lpEvent); }

// A target at (100, 100), 200 x 100, on a mouse system or a simulated touch
// screen. The pointer is the test's: its position and button are what the
// window procedure reads for the posted messages.
class D3D9Routing : public testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    KInput::setPointer(&pointer);
    _lpWindow = openWindow(800, 600);
    ASSERT_NE(_lpWindow, nullptr);
    _hWnd = (HWND)_lpWindow->getWindowHandle();
    _lpWindow->setCallBack(onlyPostedPointerMessages);
    _lpWindow->setQELCallBack(routeToTree);
    if (GetParam()) _lpWindow->simulateTouchscreen(true);
    ASSERT_EQ(_lpWindow->isTouchscreen(), GetParam());
    pumpMessages(30);
    KUIElement::initialize(_lpWindow);
    target = new Target(KUIElement::getRootElement());
    target->setPosition(100, 100);
    target->setSize(200, 100);
    target->enableElementInput(true);
    g_handlers.clear();
  }
  void TearDown() override {
    KUIElement::cleanup();
    if (_lpWindow) {
      post(WM_LBUTTONUP, 0, 700, 500);
      _lpWindow->simulateTouchscreen(false);
    }
    delete _lpWindow;
    KInput::setPointer(nullptr);
    KInput::showPointer();
  }
  // The pointer at client (x, y) with the button as the message says, then
  // the message.
  void post(UINT nMessage, WPARAM wParam, int32_t x, int32_t y) {
    pointer.nClientX = x;
    pointer.nClientY = y;
    pointer.bLeftDown = (wParam & MK_LBUTTON) != 0;
    PostMessageW(_hWnd, nMessage, wParam, kPostedMark);
    _lpWindow->processEvents();
  }
  bool touch() const { return GetParam(); }

  TestPointer pointer;
  KWindowD3D9 *_lpWindow = nullptr;
  HWND _hWnd = nullptr;
  Target *target = nullptr;
};

TEST_P(D3D9Routing, PressDragOffAndBackAndRelease) {
  post(WM_MOUSEMOVE, 0, 150, 150);
  // A finger that is not down does not hover.
  EXPECT_EQ(KUIElement::getMousedOverElement(), touch() ? nullptr : target);
  post(WM_LBUTTONDOWN, MK_LBUTTON, 150, 150);
  EXPECT_EQ(KUIElement::getDownElement(), target);
  EXPECT_EQ(target->getState(), K_UIELEMENT_DOWN);
  post(WM_MOUSEMOVE, MK_LBUTTON, 500, 400);
  EXPECT_EQ(target->getState(), K_UIELEMENT_ENABLED);
  EXPECT_EQ(KUIElement::getDownElement(), target);
  post(WM_MOUSEMOVE, MK_LBUTTON, 160, 160);
  EXPECT_EQ(target->getState(), K_UIELEMENT_DOWN);
  post(WM_LBUTTONUP, 0, 160, 160);
  EXPECT_EQ(KUIElement::getDownElement(), nullptr);
  Lines expected = {"onMouseOver", "onDown", "onUp", "onMouseLeave", "onDown", "onDownReleased", "onUp"};
  if (touch()) expected.push_back("onMouseLeave");
  EXPECT_EQ(takeHandlers(), expected);
  EXPECT_EQ(target->getState(), touch() ? K_UIELEMENT_ENABLED : K_UIELEMENT_MOUSEOVER);
}

TEST_P(D3D9Routing, AReleaseOutsideEndsThePressAndAPressOnNothingIsLatched) {
  post(WM_LBUTTONDOWN, MK_LBUTTON, 250, 150);
  post(WM_MOUSEMOVE, MK_LBUTTON, 600, 500);
  takeHandlers();
  post(WM_LBUTTONUP, 0, 600, 500);
  EXPECT_EQ(takeHandlers(), Lines{"onDownReleased"});
  EXPECT_EQ(KUIElement::getDownElement(), nullptr);
  EXPECT_EQ(target->getState(), K_UIELEMENT_ENABLED);
  EXPECT_FALSE(KUIElement::isLeftButtonClicked());

  Sleep(510);  // no double tap
  post(WM_LBUTTONDOWN, MK_LBUTTON, 700, 550);
  EXPECT_TRUE(KUIElement::isLeftButtonClicked());
  EXPECT_FALSE(KUIElement::isLeftButtonClicked());
  EXPECT_EQ(KUIElement::getDownElement(), KUIElement::getRootElement());
  post(WM_LBUTTONUP, 0, 700, 550);
  EXPECT_EQ(KUIElement::getDownElement(), nullptr);
}

TEST_P(D3D9Routing, ATweenedTargetLeavesTheStillPointer) {
  // On a touch screen the finger stays down on the target.
  post(touch() ? WM_LBUTTONDOWN : WM_MOUSEMOVE, touch() ? MK_LBUTTON : 0, 150, 150);
  ASSERT_EQ(KUIElement::getMousedOverElement(), target);
  target->setPosition(400, 300);
  KUIElement::moveAll();
  EXPECT_EQ(KUIElement::getMousedOverElement(), nullptr);
  EXPECT_EQ(target->getState(), K_UIELEMENT_ENABLED);
  target->setPosition(100, 100);
  KUIElement::moveAll();
  EXPECT_EQ(KUIElement::getMousedOverElement(), target);
  EXPECT_EQ(target->getState(), touch() ? K_UIELEMENT_DOWN : K_UIELEMENT_MOUSEOVER);
}

INSTANTIATE_TEST_SUITE_P(Systems, D3D9Routing, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) { return info.param ? "Touch" : "Mouse"; });

}  // namespace
