/*
 * Turns test calls into event records for the attached window, updating the pointer state before a
 * positioned record goes out, so that code handling it can query the same position and left-button
 * state.
 */
#include "tests/player/window_input_support.h"

#include "render/KInput.h"
#include "render/KWindow.h"

void WindowInput::attach(KWindow *lpWindow) {
  _lpWindow = lpWindow;
  // KInput gets the address of this object's member, so call detach before the object is
  // destroyed.
  KInput::setPointer(&pointer);
  // A window that never opens does not start the input layer as a real one does.
  KInput::initialize(lpWindow);
}

void WindowInput::detach() {
  KInput::cleanup();
  KInput::setPointer(nullptr);
  _lpWindow = nullptr;
}

void WindowInput::pointAt(int32_t x, int32_t y) {
  pointer.nClientX = x;
  pointer.nClientY = y;
  KInput::setSimulatedTouch((short)x, (short)y);
}

void WindowInput::mouse(int32_t nType, int32_t x, int32_t y) {
  pointAt(x, y);
  if (nType == K_EVENT_MOUSEDOWN) pointer.bLeftDown = true;
  if (nType == K_EVENT_MOUSEUP) pointer.bLeftDown = false;
  // A move carries button 0 even in a drag, while bLeftDown stays true from the earlier press.
  KEvent event = mouseRecord(nType, x, y, nType == K_EVENT_MOUSEMOVE ? 0 : K_LBUTTON);
  dispatch(event);
}

void WindowInput::touch(int32_t nTouchType, int32_t x, int32_t y) {
  pointAt(x, y);
  KEvent event = touchRecord(nTouchType, x, y);
  dispatch(event);
}

void WindowInput::click(int32_t x, int32_t y) {
  mouse(K_EVENT_MOUSEDOWN, x, y);
  mouse(K_EVENT_MOUSEUP, x, y);
}

void WindowInput::keyDown(int32_t nQelKey) {
  KEvent event;
  // Only the record is sent; keysDown changes through hold alone.
  KInput::clearEvent(&event, K_EVENT_KEYDOWN);
  event.qelKey = (EKeyboardLayout)nQelKey;
  dispatch(event);
}

void WindowInput::send(int32_t nType) {
  KEvent event;
  KInput::clearEvent(&event, nType);
  dispatch(event);
}

void WindowInput::hold(int32_t nVirtualKey, bool bDown) {
  if (bDown) pointer.keysDown.insert(nVirtualKey);
  else pointer.keysDown.erase(nVirtualKey);
}

void WindowInput::dispatch(KEvent &event) {
  // Before attach or after detach the record is dropped, though pointer changes remain.
  if (_lpWindow) _lpWindow->dispatchEvent(&event);
}
