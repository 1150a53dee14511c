#ifndef KINPUT_H
#define KINPUT_H

#include <stdint.h>

#include "core/KObjectBase.h"
#include "render/KEvent.h"

class KGraphic;
class KInputPointer;
class KWindow;

// The pointer and keyboard service of the one game window. It maps the system
// pointer into game pixels (the game picture may be scaled and offset inside
// the window), reads the primary button, shows, hides and moves the pointer,
// translates virtual keys into engine key codes and draws the engine's own
// pointer picture. It also keeps the clock that the gesture recogniser and the
// touch simulation read. All static; main thread only, nothing is locked.
class KInput : public KObjectBase {
public:
  // Binds the window (offsets 0, scales 1) and makes the pointer picture with
  // the current renderer.
  static void initialize(KWindow *lpWindow);
  // Deletes the pointer picture and forgets the window.
  static void cleanup();

  // The pointer in game pixels, truncated; the simulated touch while touch is
  // simulated; 0 without a window.
  static short getMouseX();
  static short getMouseY();
  // The pointer's pixel centre in game pixels, truncated; touch simulation is
  // ignored. Event coordinates and pointer clipping use it.
  static short getCursorX();
  static short getCursorY();
  // getMouseX and getMouseY, or getCursorX and getCursorY (bCursor), from
  // one read of the pointer: each of those functions asks the system again.
  static void getMousePosition(bool bCursor, short &x, short &y);
  // The pointer as last sampled, for readers that run every frame or every
  // message: the system is asked only when the sample is stale, that is
  // after a window message (markPointerStale), a move of the pointer or a
  // change of pointer source. The mouse point as getMouseX/getMouseY give it
  // (bCursor false) or the pixel centre as getCursorX/getCursorY (true).
  static void getPointerSample(bool bCursor, short &x, short &y);
  // The pointer may have moved: the window procedure calls it for every
  // message it receives.
  static void markPointerStale();
  // The simulated touch while touch is simulated; else the primary button
  // (the right one when the user swapped them).
  static bool getLeftButton();
  // Whether the key (a Windows virtual-key code) is down now.
  static bool isKeyDown(int32_t nVirtualKey);
  // Shows or hides the system pointer, however often it was hidden or shown.
  static void showPointer();
  static void hidePointer();
  // Moves the system pointer to a game point; nothing without a window.
  static void setMousePosition(int32_t x, int32_t y);
  // Window to game pixels: offset of the game picture in the client area and
  // game pixels per window pixel. Both return whether anything changed.
  static bool setMouseTransform(int32_t nOffsetX, int32_t nOffsetY, float fScaleX, float fScaleY);
  static bool setMouseScale(float fScale);
  // The engine key code of a native virtual key; K_KEY_NONE when it has none.
  static EKeyboardLayout translateVirtualKey(int32_t nVirtualKey);
  // Draws the pointer picture at the pointer (the frame flip calls it).
  static void drawSoftwareCursor();

  // State the windows set and the game reads.
  static bool isPointerHidden();
  // The window's touch simulation flag, set together with it.
  static void setTouchSimulation(bool bSimulate);
  static bool isTouchSimulated();
  // Where the simulated finger is (game pixels), and whether it is down.
  static void setSimulatedTouch(short x, short y);
  static void setSimulatedTouchDown(bool bDown);

  // Milliseconds since start: the one clock of the gesture recogniser and the
  // touch simulation. Tests replace it (null restores the system clock).
  static int32_t getMilliseconds();
  static void setClock(int32_t (*lpClock)());
  // Replaces the system pointer (tests); null restores the system's.
  static void setPointer(KInputPointer *lpPointer);

  // A record as every producer starts one: zeroed, with the type and no key.
  static void clearEvent(KEvent *lpEvent, int32_t nType);
};

#endif
