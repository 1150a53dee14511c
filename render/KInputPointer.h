#ifndef KINPUTPOINTER_H
#define KINPUTPOINTER_H

#include <stdint.h>

#include "core/KObjectBase.h"

class KWindow;

// The system pointer and keyboard state as the input layer uses them: every
// system call KInput makes goes through here, so that tests can put a scripted pointer in place
// of the platform's. Main thread only.
class KInputPointer : public KObjectBase {
public:
  // The pointer's position in the window's client area, in window pixels.
  virtual void getClientPosition(KWindow *lpWindow, int32_t &x, int32_t &y) = 0;
  // Moves the pointer to a point of the window's client area.
  virtual void setClientPosition(KWindow *lpWindow, int32_t x, int32_t y) = 0;
  // Whether the physical button (K_LBUTTON or K_RBUTTON) is down now.
  virtual bool isButtonDown(int32_t nButton) = 0;
  // Whether the key (a Windows virtual-key code) is down now; a pointer
  // without a keyboard answers up.
  virtual bool isKeyDown(int32_t nVirtualKey) { return false; }
  // Whether the user swapped the primary and secondary buttons.
  virtual bool areButtonsSwapped() = 0;
  // Raises (true) or lowers the pointer's display count by one; the pointer
  // shows while the count is 0 or more. Returns the new count.
  virtual int32_t changeDisplayCount(bool bRaise) = 0;

  // The platform's own pointer.
  static KInputPointer *getSystemPointer();
};

#endif
