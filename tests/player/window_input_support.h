// Input as a window gives it: each record handed to the window's
// dispatchEvent, so it takes the game's own path from the window's callback
// on; a pointer whose position, buttons and held keys the test sets; the
// input layer started on the window.
#ifndef WINDOW_INPUT_SUPPORT_H
#define WINDOW_INPUT_SUPPORT_H

#include <stdint.h>

#include "render/KEvent.h"
#include "tests/render/input_test_support.h"

class KWindow;

class WindowInput {
public:
  // Installs the pointer and starts the input layer on the window.
  void attach(KWindow *lpWindow);
  // Stops the input layer and puts the system pointer back.
  void detach();

  // The pointer at a window point, and button or touch records there.
  void pointAt(int32_t x, int32_t y);
  void mouse(int32_t nType, int32_t x, int32_t y);
  void touch(int32_t nTouchType, int32_t x, int32_t y);
  // A left button pressed and released at the point.
  void click(int32_t x, int32_t y);
  // A key pressed, by its engine key code.
  void keyDown(int32_t nQelKey);
  // A record of a type without position: activation, deactivation.
  void send(int32_t nType);
  // Holds a key down (by its virtual-key code) for the key-state queries.
  void hold(int32_t nVirtualKey, bool bDown);

  TestPointer pointer;

private:
  void dispatch(KEvent &event);

  KWindow *_lpWindow = nullptr;
};

#endif
