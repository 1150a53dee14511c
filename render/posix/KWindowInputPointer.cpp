// Without a native window the pointer stays at the origin.
#include "render/KWindowInput.h"

void kInputInitialize(KWindow *lpWindow) {}
void kInputCleanup() {}
int32_t kInputCursorX() { return 0; }
int32_t kInputCursorY() { return 0; }
int32_t kInputMouseX() { return 0; }
int32_t kInputMouseY() { return 0; }
void kInputSetMousePosition(int32_t x, int32_t y) {}
bool kInputSetMouseTransform(float fOffsetX, float fOffsetY, float fScaleX, float fScaleY) { return false; }
bool kInputSetMouseScale(float fScale) { return false; }
