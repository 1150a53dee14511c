#include "render/KInput.h"

#include <string.h>

#include "core/KMiscTools.h"
#include "core/KQEL.h"
#include "render/KGraphic.h"
#include "render/KInputPointer.h"
#include "render/KWindow.h"

// The built-in pointer picture: render/cursor/arrow.png, embedded at build time.
extern const unsigned char kArrowCursorPng[];
extern const size_t kArrowCursorPngSize;

namespace {

// The native virtual key of every engine key code, in code order. Code 102
// (no key) has none.
const uint8_t g_virtualKeys[] = {
    37, 38, 40, 39,                                                  // 0-3 left, up, down, right
    32,                                                              // 4 space
    16, 16,                                                          // 5-6 shift (both)
    13,                                                              // 7 return
    17, 17,                                                          // 8-9 control (both)
    112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123,     // 10-21 F1-F12
    8, 9, 27,                                                        // 22-24 backspace, tab, escape
    65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77,              // 25-37 A-M
    78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90,              // 38-50 N-Z
    48, 49, 50, 51, 52, 53, 54, 55, 56, 57,                          // 51-60 digits
    96, 97, 98, 99, 100, 101, 102, 103, 104, 105,                    // 61-70 pad digits
    106, 107, 109, 110, 111,                                         // 71-75 pad * + - . /
    12, 18,                                                          // 76-77 clear, alt
    91, 92,                                                          // 78-79 system keys
    144, 145,                                                        // 80-81 num lock, scroll lock
    186, 187, 188, 189, 190, 191, 192,                               // 82-88 ; = , - . / `
    219, 220, 221, 222,                                              // 89-92 [ \ ] '
    35, 36, 46, 45, 44,                                              // 93-97 end, home, delete, insert, print screen
    33, 34,                                                          // 98-99 page up, page down
    164, 165,                                                        // 100-101 left alt, right alt
};

static_assert(sizeof(g_virtualKeys) == K_KEY_NONE, "one virtual key per engine key code");

struct KeyMap {
  EKeyboardLayout codes[256];
  // Later codes overwrite earlier ones: shift gives 6 and control 9.
  KeyMap() {
    for (EKeyboardLayout &code : codes) code = K_KEY_NONE;
    for (int32_t nCode = 0; nCode < K_KEY_NONE; nCode++) codes[g_virtualKeys[nCode]] = (EKeyboardLayout)nCode;
  }
};
const KeyMap g_keyMap;

KWindow *g_lpWindow = nullptr;
int32_t g_nOffsetX = 0, g_nOffsetY = 0;
float g_fScaleX = 1.0f, g_fScaleY = 1.0f;
KGraphic *g_lpCursor = nullptr;
bool g_bPointerHidden = false;
bool g_bTouchSimulated = false;
short g_nTouchX = 0, g_nTouchY = 0;
bool g_bTouchDown = false;
int32_t (*g_lpClock)() = nullptr;
KInputPointer *g_lpPointer = nullptr;
// The last position read from the system, in client pixels, and whether it
// may still be used.
int32_t g_nSampleX = 0, g_nSampleY = 0;
bool g_bSampleFresh = false;

KInputPointer *pointer() { return g_lpPointer ? g_lpPointer : KInputPointer::getSystemPointer(); }

// Truncated toward zero; values beyond 32 bits (a wild scale) are cut.
int32_t truncate(float fValue) {
  if (fValue != fValue) return 0;
  if (fValue <= -2147483648.0f) return INT32_MIN;
  if (fValue >= 2147483648.0f) return INT32_MAX;
  return (int32_t)fValue;
}

// A game coordinate as the 16-bit value callers receive.
short toGamePixel(float fValue) { return (short)truncate(fValue); }

void readPointer() {
  g_nSampleX = g_nSampleY = 0;
  pointer()->getClientPosition(g_lpWindow, g_nSampleX, g_nSampleY);
  g_bSampleFresh = true;
}

short gameX(float fCentre) { return toGamePixel(((float)g_nSampleX + fCentre - (float)g_nOffsetX) * g_fScaleX); }
short gameY(float fCentre) { return toGamePixel(((float)g_nSampleY + fCentre - (float)g_nOffsetY) * g_fScaleY); }

// A fresh read each time: callers that ask outside the event flow expect
// the pointer of this instant.
short mouseCoordinate(bool bX, float fCentre) {
  if (!g_lpWindow) return 0;
  readPointer();
  return bX ? gameX(fCentre) : gameY(fCentre);
}

}  // namespace

void KInput::initialize(KWindow *lpWindow) {
  g_lpWindow = lpWindow;
  g_bSampleFresh = false;
  g_nOffsetX = g_nOffsetY = 0;
  g_fScaleX = g_fScaleY = 1.0f;

  delete g_lpCursor;
  g_lpCursor = KQEL::createKGraphic();
  if (g_lpCursor) {
    g_lpCursor->setTextureQuality(true);
    g_lpCursor->loadPictureFromPtr(".png", kArrowCursorPng, kArrowCursorPngSize, true, true, false, 0, nullptr);
  }
}

void KInput::cleanup() {
  delete g_lpCursor;
  g_lpCursor = nullptr;
  g_lpWindow = nullptr;
  g_bSampleFresh = false;
}

short KInput::getMouseX() {
  if (g_lpWindow && g_bTouchSimulated) return g_nTouchX;
  return mouseCoordinate(true, 0.0f);
}

short KInput::getMouseY() {
  if (g_lpWindow && g_bTouchSimulated) return g_nTouchY;
  return mouseCoordinate(false, 0.0f);
}

short KInput::getCursorX() { return mouseCoordinate(true, 0.5f); }

short KInput::getCursorY() { return mouseCoordinate(false, 0.5f); }

namespace {

// The pointer as getMousePosition (bReadNow) or getPointerSample give it.
void pointerPosition(bool bCursor, bool bReadNow, short &x, short &y) {
  if (g_lpWindow && g_bTouchSimulated && !bCursor) {
    x = g_nTouchX;
    y = g_nTouchY;
    return;
  }
  if (!g_lpWindow) {
    x = y = 0;
    return;
  }
  if (bReadNow || !g_bSampleFresh) readPointer();
  float fCentre = bCursor ? 0.5f : 0.0f;
  x = gameX(fCentre);
  y = gameY(fCentre);
}

}  // namespace

void KInput::getMousePosition(bool bCursor, short &x, short &y) { pointerPosition(bCursor, true, x, y); }

void KInput::getPointerSample(bool bCursor, short &x, short &y) { pointerPosition(bCursor, false, x, y); }

void KInput::markPointerStale() { g_bSampleFresh = false; }

bool KInput::getLeftButton() {
  if (g_bTouchSimulated) return g_bTouchDown;
  KInputPointer *lpPointer = pointer();
  return lpPointer->isButtonDown(lpPointer->areButtonsSwapped() ? K_RBUTTON : K_LBUTTON);
}

void KInput::showPointer() {
  g_bPointerHidden = false;
  while (pointer()->changeDisplayCount(true) < 0) {
  }
}

void KInput::hidePointer() {
  g_bPointerHidden = true;
  while (pointer()->changeDisplayCount(false) >= 0) {
  }
}

void KInput::setMousePosition(int32_t x, int32_t y) {
  // A zero scale has no inverse: the pointer stays where it is.
  if (!g_lpWindow || g_fScaleX == 0.0f || g_fScaleY == 0.0f) return;
  float fClientX = (float)x / g_fScaleX + (float)g_nOffsetX;
  float fClientY = (float)y / g_fScaleY + (float)g_nOffsetY;
  pointer()->setClientPosition(g_lpWindow, truncate(fClientX), truncate(fClientY));
  g_bSampleFresh = false;
}

bool KInput::setMouseTransform(int32_t nOffsetX, int32_t nOffsetY, float fScaleX, float fScaleY) {
  bool bChanged = nOffsetX != g_nOffsetX || nOffsetY != g_nOffsetY || fScaleX != g_fScaleX || fScaleY != g_fScaleY;
  g_nOffsetX = nOffsetX;
  g_nOffsetY = nOffsetY;
  g_fScaleX = fScaleX;
  g_fScaleY = fScaleY;
  return bChanged;
}

bool KInput::setMouseScale(float fScale) { return setMouseTransform(0, 0, fScale, fScale); }

EKeyboardLayout KInput::translateVirtualKey(int32_t nVirtualKey) {
  if (nVirtualKey < 0 || nVirtualKey > 255) return K_KEY_NONE;
  return g_keyMap.codes[nVirtualKey];
}

void KInput::drawSoftwareCursor() {
  if (!g_lpCursor || !g_lpWindow) return;
  g_lpWindow->setDefaultWorldView();
  short x, y;
  getMousePosition(true, x, y);
  g_lpCursor->blitRectBlended(0.0f, 0.0f, g_lpCursor->getWidth(), g_lpCursor->getHeight(), (short)(x - 1),
                              (short)(y - 1), false, false);
}

bool KInput::isPointerHidden() { return g_bPointerHidden; }

void KInput::setTouchSimulation(bool bSimulate) { g_bTouchSimulated = bSimulate; }

bool KInput::isTouchSimulated() { return g_bTouchSimulated; }

void KInput::setSimulatedTouch(short x, short y) {
  g_nTouchX = x;
  g_nTouchY = y;
}

void KInput::setSimulatedTouchDown(bool bDown) { g_bTouchDown = bDown; }

int32_t KInput::getMilliseconds() { return g_lpClock ? g_lpClock() : KMiscTools::getMilliseconds(); }

void KInput::setClock(int32_t (*lpClock)()) { g_lpClock = lpClock; }

bool KInput::isKeyDown(int32_t nVirtualKey) { return pointer()->isKeyDown(nVirtualKey); }

void KInput::setPointer(KInputPointer *lpPointer) {
  g_lpPointer = lpPointer;
  g_bSampleFresh = false;
}

void KInput::clearEvent(KEvent *lpEvent, int32_t nType) {
  memset(lpEvent, 0, sizeof(*lpEvent));
  lpEvent->type = nType;
  lpEvent->qelKey = K_KEY_NONE;
}
