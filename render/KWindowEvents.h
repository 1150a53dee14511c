#ifndef KWINDOWEVENTS_H
#define KWINDOWEVENTS_H

// What every window procedure does with a native message once the native
// hook let it through: the event record, the touch simulation, the gesture
// recogniser's copy, the event handler and the touch follow-ups.

#include <stdint.h>

#include "render/KEvent.h"

// The native messages that make events, numbered as the system numbers them.
enum {
  K_NATIVE_ACTIVATE = 0x0006,
  K_NATIVE_CONTEXTMENU = 0x007B,
  K_NATIVE_KEYDOWN = 0x0100,
  K_NATIVE_KEYUP = 0x0101,
  K_NATIVE_CHAR = 0x0102,
  K_NATIVE_MOUSEMOVE = 0x0200,
  K_NATIVE_LBUTTONDOWN = 0x0201,
  K_NATIVE_LBUTTONUP = 0x0202,
  K_NATIVE_LBUTTONDBLCLK = 0x0203,
  K_NATIVE_RBUTTONDOWN = 0x0204,
  K_NATIVE_RBUTTONUP = 0x0205,
  K_NATIVE_RBUTTONDBLCLK = 0x0206,
  K_NATIVE_MBUTTONDOWN = 0x0207,
  K_NATIVE_MBUTTONUP = 0x0208,
  K_NATIVE_MBUTTONDBLCLK = 0x0209,
  K_NATIVE_MOUSEWHEEL = 0x020A,
};
// The left-button bit of a pointer move's first parameter.
const uintptr_t K_NATIVE_LEFT_BUTTON_HELD = 0x0001;
// Activation states in the low word of K_NATIVE_ACTIVATE's first parameter.
enum { K_NATIVE_INACTIVE = 0, K_NATIVE_ACTIVE = 1, K_NATIVE_CLICKACTIVE = 2 };

struct KNativeMessage {
  uint32_t nMessage;
  uintptr_t wParam;
  intptr_t lParam;
};

// Whether the message is a deactivation.
bool kIsDeactivation(const KNativeMessage &message);

// Fills a zeroed record (qelKey K_KEY_NONE) from the message: type, button,
// wheel, keys and character. A character below 256 first goes to the handler
// as K_EVENT_CHAR. Type 0 when the message makes no event.
void kMapNativeMessage(const KNativeMessage &message, qelNativeCallBak lpHandler, KEvent *lpEvent);

// The whole event pass for one message, the pointer at (x, y) in game
// pixels. Returns false when the handler refused the record: the window
// procedure then reports the message as handled without default processing.
bool kDeliverNativeMessage(const KNativeMessage &message, int32_t nCursorX, int32_t nCursorY, bool bTouchSimulation,
                           qelNativeCallBak lpHandler);

#endif
