#ifndef KUIWIDGETSUPPORT_H
#define KUIWIDGETSUPPORT_H

#include <stdint.h>

#include "ui/KUIElement.h"

// Per-state widget settings exist for the five element states only; a state
// number from a script may be anything.
inline bool isElementState(int32_t nState) { return nState >= 0 && nState < K_UIELEMENT_STATES; }

// Clamps a colour channel or a lightness to 0..1 (NaN gives 0).
inline float clampUnitValue(float fValue) {
  if (!(fValue > 0)) return 0;
  return fValue > 1 ? 1 : fValue;
}

// Stores an RGBA colour into four floats.
inline void storeColor(float *lpColor, float fR, float fG, float fB, float fA) {
  lpColor[0] = fR;
  lpColor[1] = fG;
  lpColor[2] = fB;
  lpColor[3] = fA;
}

// Runs a widget's script handler, then sends its message up the parent chain
// unless the handler deleted the widget; the reply, or 0.
template <class T> int32_t notifyAndSend(T *lpWidget, void (T::*lpHandler)(), int32_t nMessage) {
  KUIElement::callHandler([&] { (lpWidget->*lpHandler)(); });
  if (KUIElement::isBeingDestroyed(lpWidget)) return 0;
  return lpWidget->sendMessage(nMessage);
}

#endif
