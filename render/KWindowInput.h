#ifndef KWINDOWINPUT_H
#define KWINDOWINPUT_H

// The input-layer services the windows call: pointer mapping and visibility,
// key translation, the gesture recogniser and the touch simulation. Every
// window back end reaches them through these functions only.

#include <stdint.h>

#include "render/KEvent.h"

class KWindow;

void kInputInitialize(KWindow *lpWindow);
void kInputCleanup();
// The pointer in game pixels for event records and clipping.
int32_t kInputCursorX();
int32_t kInputCursorY();
// The pointer in game pixels as the game reads it (touch simulation aware).
int32_t kInputMouseX();
int32_t kInputMouseY();
// Whether the game hid the system pointer.
bool kInputPointerHidden();
void kInputSetMousePosition(int32_t x, int32_t y);
// Both return whether the transform changed.
bool kInputSetMouseTransform(float fOffsetX, float fOffsetY, float fScaleX, float fScaleY);
bool kInputSetMouseScale(float fScale);
void kInputDrawSoftwareCursor();
EKeyboardLayout kInputTranslateVirtualKey(int32_t nKey);
void kInputSetSimulatedTouch(bool bSimulate);
// Where the simulated finger is and whether it is down.
void kInputSetSimulatedPointer(int32_t x, int32_t y);
void kInputSetSimulatedButton(bool bDown);

// The gesture recogniser.
void kGestureProcessInputEvent(KEvent *lpEvent, qelNativeCallBak lpHandler, bool bRepairedUp);
void kGestureTick(qelNativeCallBak lpHandler);
void kGestureSetScreenSize();

// The touch simulation.
void kTouchConvertMouseToTouch(KEvent *lpEvent, qelNativeCallBak lpHandler);
void kTouchSendMouseEvents(KEvent *lpEvent, qelNativeCallBak lpHandler);
void kTouchTick(int32_t nElapsed, qelNativeCallBak lpHandler);

#endif
