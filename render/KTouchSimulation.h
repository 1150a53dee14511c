#ifndef KTOUCHSIMULATION_H
#define KTOUCHSIMULATION_H

#include <stdint.h>

#include "render/KEvent.h"

// The mouse as one finger, for games written for touch screens. Left-button
// presses, drags and releases become touch records; moves without the button
// and the other buttons are dropped. Matching mouse records follow each touch
// so that code written for the mouse still works; the release reaches the
// handler 20 ms late, followed by a move far off screen that clears hover
// states; two taps within 500 ms make a double tap. Extra records go only to
// the handler, and only when one is set. KWindow's touch-simulation operations
// drive the one instance that all windows share; tests make their own. Main
// thread only.
class KTouchSimulation {
public:
  KTouchSimulation();

  // Rewrites one window record in place, before the recogniser and the handler.
  void convertMouseToTouch(KEvent *lpEvent, qelNativeCallBak lpHandler);
  // After the handler accepted the record: the mouse records that follow it.
  void sendTouchMouseEvents(const KEvent *lpEvent, qelNativeCallBak lpHandler);
  // Every frame flip, with the milliseconds since the previous one.
  void tick(int32_t nElapsed, qelNativeCallBak lpHandler);

  // The simulation of the game window.
  static KTouchSimulation &getInstance();

private:
  void sendMouse(int32_t nType, int32_t nButton, int32_t x, int32_t y, qelNativeCallBak lpHandler);
  // The pending release now: mouse-up where the finger left, then the move away.
  void flushRelease(qelNativeCallBak lpHandler);

  bool _bTouchDown;           // the finger is down
  int32_t _nLastTouchX;       // its previous position, -1 when up
  int32_t _nLastTouchY;
  int32_t _nReleaseCountdown; // milliseconds until the delayed mouse-up, -1 when none
  int32_t _nReleaseX;         // where the finger was lifted
  int32_t _nReleaseY;
  bool _bTapCounts;           // a tap that a second one may make a double tap
  int32_t _nLastTapTime;
  int32_t _nPendingDoubleClicks;
};

#endif
