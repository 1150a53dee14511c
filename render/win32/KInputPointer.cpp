/*
 * Answers pointer, button and key queries straight from Win32, converting between screen
 * coordinates and the client area of the window passed in. The one static object behind
 * getSystemPointer keeps no state of its own.
 */
#include "render/KInputPointer.h"

#include <windows.h>

#include "render/KEvent.h"
#include "render/KWindow.h"

namespace {

class KInputPointerWin32 : public KInputPointer {
public:
  void getClientPosition(KWindow *lpWindow, int32_t &x, int32_t &y) override {
    POINT point = {0, 0};
    GetCursorPos(&point);
    ScreenToClient((HWND)lpWindow->getWindowHandle(), &point);
    x = point.x;
    y = point.y;
  }

  void setClientPosition(KWindow *lpWindow, int32_t x, int32_t y) override {
    POINT point = {x, y};
    ClientToScreen((HWND)lpWindow->getWindowHandle(), &point);
    SetCursorPos(point.x, point.y);
  }

  // The key state of a button is that of the physical button, whatever the
  // user's swap setting.
  bool isButtonDown(int32_t nButton) override {
    // Any value other than K_RBUTTON is read as the left button.
    int nKey = nButton == K_RBUTTON ? VK_RBUTTON : VK_LBUTTON;
    // The top bit tells whether the key is down now; the low bit can be left over from an earlier
    // press, so it is masked off.
    return (GetAsyncKeyState(nKey) & 0x8000) != 0;
  }

  bool isKeyDown(int32_t nVirtualKey) override { return (GetAsyncKeyState(nVirtualKey) & 0x8000) != 0; }

  bool areButtonsSwapped() override { return GetSystemMetrics(SM_SWAPBUTTON) != 0; }

  // ShowCursor returns the new count, and the cursor shows while it is 0 or more, so each lowering
  // needs its own raise.
  int32_t changeDisplayCount(bool bRaise) override { return ShowCursor(bRaise ? TRUE : FALSE); }
};

}  // namespace

KInputPointer *KInputPointer::getSystemPointer() {
  static KInputPointerWin32 pointer;
  return &pointer;
}
