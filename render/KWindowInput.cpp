// The input layer is not in this tree yet: these are the least the windows
// need meanwhile (no key map, no gestures, no touch simulation), each one the
// single place that will call the input layer.
#include "render/KWindowInput.h"

namespace {
bool g_bPointerHidden = false;
}  // namespace

bool kInputPointerHidden() { return g_bPointerHidden; }
EKeyboardLayout kInputTranslateVirtualKey(int32_t nKey) { return K_KEY_NONE; }
void kInputDrawSoftwareCursor() {}
void kInputSetSimulatedTouch(bool bSimulate) {}
void kInputSetSimulatedPointer(int32_t x, int32_t y) {}
void kInputSetSimulatedButton(bool bDown) {}
void kGestureProcessInputEvent(KEvent *lpEvent, qelNativeCallBak lpHandler, bool bRepairedUp) {}
void kGestureTick(qelNativeCallBak lpHandler) {}
void kGestureSetScreenSize() {}
void kTouchConvertMouseToTouch(KEvent *lpEvent, qelNativeCallBak lpHandler) {}
void kTouchSendMouseEvents(KEvent *lpEvent, qelNativeCallBak lpHandler) {}
void kTouchTick(int32_t nElapsed, qelNativeCallBak lpHandler) {}
