/*
 * Turns one native window message into an engine event and carries it through its consumers in a
 * fixed order. kDeliverNativeMessage has kMapNativeMessage fill the record, optionally rewrites it
 * as a touch, shows a copy to the gesture recogniser and then offers the record itself to the
 * handler. Some messages yield an extra event, which is sent ahead of the main one. Two button
 * flags outlive the call, so that a release the window never received can be rebuilt from a later
 * move.
 */
#include "render/KWindowEvents.h"

#include <string.h>

#include "render/KGestureArea.h"
#include "render/KInput.h"
#include "render/KWindow.h"

namespace {

// The left button as the gesture copy and the touch simulation last saw it,
// shared by every window procedure: a release lost outside the window is
// repaired from the next pointer move.
bool g_bGestureButtonDown = false;
// Kept apart from the gesture flag because a repair clears the flag it used; with one flag, the
// first consumer would hide the lost release from the second.
bool g_bTouchButtonDown = false;

struct MessageEvent {
  uint32_t nMessage;
  int32_t nType;
  int32_t nButton;
};

// Messages absent from this table stay K_EVENT_NULL unless the switch in kMapNativeMessage gives
// them a type, as it does for activation.
const MessageEvent g_messageEvents[] = {
    {K_NATIVE_MOUSEMOVE, K_EVENT_MOUSEMOVE, 0},      {K_NATIVE_LBUTTONDOWN, K_EVENT_MOUSEDOWN, K_LBUTTON},
    {K_NATIVE_RBUTTONDOWN, K_EVENT_MOUSEDOWN, K_RBUTTON}, {K_NATIVE_MBUTTONDOWN, K_EVENT_MOUSEDOWN, K_MBUTTON},
    {K_NATIVE_LBUTTONUP, K_EVENT_MOUSEUP, K_LBUTTON},  {K_NATIVE_RBUTTONUP, K_EVENT_MOUSEUP, K_RBUTTON},
    {K_NATIVE_MBUTTONUP, K_EVENT_MOUSEUP, K_MBUTTON},  {K_NATIVE_LBUTTONDBLCLK, K_EVENT_DBLCLICK, K_LBUTTON},
    {K_NATIVE_RBUTTONDBLCLK, K_EVENT_DBLCLICK, K_RBUTTON}, {K_NATIVE_MBUTTONDBLCLK, K_EVENT_DBLCLICK, K_MBUTTON},
    {K_NATIVE_MOUSEWHEEL, K_EVENT_WHEEL, 0},          {K_NATIVE_KEYDOWN, K_EVENT_KEYDOWN, 0},
    {K_NATIVE_KEYUP, K_EVENT_KEYUP, 0},              {K_NATIVE_CHAR, K_EVENT_UNICHAR, 0},
    {K_NATIVE_CONTEXTMENU, K_EVENT_CONTEXTMENU, 0},
};

// The handler's answer is ignored here, so refusing an extra record does not hold back the main
// one.
void send(qelNativeCallBak lpHandler, KEvent *lpEvent) {
  if (lpHandler) lpHandler(lpEvent);
}

// Tracks the left button for one consumer; a pointer move without it after a
// press becomes the lost release. Returns whether the record was repaired.
bool repairLostRelease(bool *lpDown, const KNativeMessage &message, KEvent *lpEvent) {
  // Presses and releases are read from the native message, since the record may already have been
  // rewritten as a touch. For the same reason the repair below also demands that the record is
  // still a move. Example: a press sets the flag, the button is let go outside, and the next move
  // arrives without the held bit; it becomes a left mouse-up and clears the flag, so the move
  // after it stays a move.
  if (message.nMessage == K_NATIVE_LBUTTONDOWN) *lpDown = true;
  if (message.nMessage == K_NATIVE_LBUTTONUP) *lpDown = false;
  if (message.nMessage == K_NATIVE_MOUSEMOVE && lpEvent->type == K_EVENT_MOUSEMOVE &&
      !(message.wParam & K_NATIVE_LEFT_BUTTON_HELD) && *lpDown) {
    *lpDown = false;
    lpEvent->type = K_EVENT_MOUSEUP;
    lpEvent->buttonIndex = K_LBUTTON;
    return true;
  }
  return false;
}

}  // namespace

bool kIsDeactivation(const KNativeMessage &message) {
  // Only the low word holds the activation state; in Windows the high word tells whether the
  // window is minimized, so it is masked off.
  return message.nMessage == K_NATIVE_ACTIVATE && (message.wParam & 0xffff) == K_NATIVE_INACTIVE;
}

void kMapNativeMessage(const KNativeMessage &message, qelNativeCallBak lpHandler, KEvent *lpEvent) {
  lpEvent->type = K_EVENT_NULL;
  for (const MessageEvent &entry : g_messageEvents) {
    if (entry.nMessage == message.nMessage) {
      lpEvent->type = entry.nType;
      lpEvent->buttonIndex = entry.nButton;
    }
  }
  switch (message.nMessage) {
    case K_NATIVE_MOUSEWHEEL:
      // The wheel delta is the signed high word: 0xFF880000 gives 0xFF88, which the int16_t cast
      // reads as -120.
      lpEvent->wheel = (int16_t)((message.wParam >> 16) & 0xffff);
      break;
    case K_NATIVE_KEYDOWN:
    case K_NATIVE_KEYUP:
      lpEvent->virtualKey = (int32_t)message.wParam;
      lpEvent->qelKey = KInput::translateVirtualKey((int32_t)message.wParam);
      // The field differs by direction: bits 16 to 23 of lParam, the scan code, on key down, but
      // the low byte of the virtual key on key up.
      lpEvent->character = message.nMessage == K_NATIVE_KEYDOWN ? (char)((message.lParam >> 16) & 0xff)
                                                                 : (char)(message.wParam & 0xff);
      break;
    case K_NATIVE_CHAR:
      // A code below 256 produces two events, first K_EVENT_CHAR from this copy and then
      // K_EVENT_UNICHAR from the main record. 65 gives both; 0x20AC gives only the second.
      if (message.wParam < 256) {
        KEvent copy = *lpEvent;
        copy.type = K_EVENT_CHAR;
        copy.character = (char)message.wParam;
        send(lpHandler, &copy);
      }
      lpEvent->unicodeChar = (uint32_t)message.wParam;
      break;
    case K_NATIVE_ACTIVATE:
      lpEvent->type = kIsDeactivation(message) ? K_EVENT_DEACTIVATED : K_EVENT_ACTIVATED;
      break;
  }
}

bool kDeliverNativeMessage(const KNativeMessage &message, int32_t nCursorX, int32_t nCursorY, bool bTouchSimulation,
                           qelNativeCallBak lpHandler) {
  KEvent event;
  memset(&event, 0, sizeof(event));
  event.qelKey = K_KEY_NONE;
  kMapNativeMessage(message, lpHandler, &event);
  event.nativeMessage = (int32_t)message.nMessage;
  event.mouseX = nCursorX;
  event.mouseY = nCursorY;
  event.nativeData = (int32_t)message.lParam;

  bool bTouch = false;
  if (bTouchSimulation) {
    // The repair must come before the conversion, so that a lost release is converted as a
    // mouse-up and not as a move without the button.
    repairLostRelease(&g_bTouchButtonDown, message, &event);
    KWindow::convertMouseToTouch(&event, lpHandler);
    bTouch = event.type == K_EVENT_TOUCH;  // the conversion made it the input layer's pointer
  }
  if (!bTouch) {
    // Windows sends the double-click message in place of the second press, so a mouse-down goes
    // out first for handlers that count presses.
    if (event.type == K_EVENT_DBLCLICK) {
      KEvent down = event;
      down.type = K_EVENT_MOUSEDOWN;
      send(lpHandler, &down);
    }
    if (event.type == K_EVENT_NULL) return true;
  }

  // The repair works on a copy: the recogniser sees the rebuilt mouse-up, while the handler still
  // receives the record as it stood.
  KEvent gesture = event;
  bool bRepaired = repairLostRelease(&g_bGestureButtonDown, message, &gesture);
  KGestureArea::processInputEvent(&gesture, lpHandler, bRepaired);

  // A refusal ends delivery and is returned to the caller, and no mouse records follow the touch.
  // Having no handler counts as acceptance.
  if (lpHandler && !lpHandler(&event)) return false;
  if (bTouchSimulation) KWindow::sendTouchMouseEvents(&event, lpHandler);
  return true;
}
