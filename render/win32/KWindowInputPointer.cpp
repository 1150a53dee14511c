// The pointer mapping the windows need until the input layer is in this tree.
#include <windows.h>

#include "render/KWindow.h"
#include "render/KWindowInput.h"

namespace {
KWindow *g_lpBound = nullptr;
// Game position = (client position - offset) * scale. With offset 10 and scale 0.5, client 330
// gives 160, and kInputSetMousePosition turns 160 back into 330.
float g_fOffsetX = 0, g_fOffsetY = 0, g_fScaleX = 1, g_fScaleY = 1;

// Fails without a bound window or a readable pointer; the four getters then return 0.
bool clientPointer(POINT *lpPoint) {
  if (!g_lpBound || !GetCursorPos(lpPoint)) return false;
  return ScreenToClient((HWND)g_lpBound->getWindowHandle(), lpPoint) != FALSE;
}
}  // namespace

void kInputInitialize(KWindow *lpWindow) {
  g_lpBound = lpWindow;
  g_fOffsetX = g_fOffsetY = 0;
  g_fScaleX = g_fScaleY = 1;
}

void kInputCleanup() { g_lpBound = nullptr; }

// Measures from the pixel's centre, unlike kInputMouseX: at offset 0 and scale 2, client 3 gives 7
// here and 6 there.
int32_t kInputCursorX() {
  POINT pt;
  return clientPointer(&pt) ? (int16_t)(((float)pt.x + 0.5f - g_fOffsetX) * g_fScaleX) : 0;
}

int32_t kInputCursorY() {
  POINT pt;
  return clientPointer(&pt) ? (int16_t)(((float)pt.y + 0.5f - g_fOffsetY) * g_fScaleY) : 0;
}

int32_t kInputMouseX() {
  POINT pt;
  return clientPointer(&pt) ? (int16_t)(((float)pt.x - g_fOffsetX) * g_fScaleX) : 0;
}

int32_t kInputMouseY() {
  POINT pt;
  return clientPointer(&pt) ? (int16_t)(((float)pt.y - g_fOffsetY) * g_fScaleY) : 0;
}

void kInputSetMousePosition(int32_t x, int32_t y) {
  // A zero scale has no inverse, and the division below would break.
  if (!g_lpBound || g_fScaleX == 0 || g_fScaleY == 0) return;
  POINT pt = {(LONG)((float)x / g_fScaleX + g_fOffsetX), (LONG)((float)y / g_fScaleY + g_fOffsetY)};
  ClientToScreen((HWND)g_lpBound->getWindowHandle(), &pt);
  SetCursorPos(pt.x, pt.y);
}

// The result tells whether one of the four values differed; they are stored either way.
bool kInputSetMouseTransform(float fOffsetX, float fOffsetY, float fScaleX, float fScaleY) {
  bool bChanged = fOffsetX != g_fOffsetX || fOffsetY != g_fOffsetY || fScaleX != g_fScaleX || fScaleY != g_fScaleY;
  g_fOffsetX = fOffsetX;
  g_fOffsetY = fOffsetY;
  g_fScaleX = fScaleX;
  g_fScaleY = fScaleY;
  return bChanged;
}

bool kInputSetMouseScale(float fScale) { return kInputSetMouseTransform(0, 0, fScale, fScale); }
