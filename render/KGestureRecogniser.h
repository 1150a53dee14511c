#ifndef KGESTURERECOGNISER_H
#define KGESTURERECOGNISER_H

#include <stdint.h>

#include "render/KEvent.h"

// Turns the window's mouse, wheel and touch records into swipe, zoom and fling
// records. Each goes to the event handler; swipes and zooms also go to every
// gesture area. The window procedures and the frame flip drive the one
// instance through KGestureArea; tests make their own. Main thread only.
class KGestureRecogniser {
public:
  KGestureRecogniser();

  // The game window's size, from which the swipe threshold comes.
  void setScreenSize(int32_t nWidth, int32_t nHeight);
  // One window record; bRepairedUp marks a button-up made for a lost release.
  void processInputEvent(const KEvent *lpEvent, qelNativeCallBak lpHandler, bool bRepairedUp);
  // Once per frame: ends a wheel zoom 250 ms after its last notch and settles
  // every area.
  void tick(qelNativeCallBak lpHandler);

  // The recogniser of the game window.
  static KGestureRecogniser &getInstance();

  // Fling tracks at most this many touches of one set.
  static const int32_t kMaxFlingTouches = 8;

private:
  struct Point {
    int32_t x;
    int32_t y;
  };

  void startSwipe(Point position);
  void continueSwipe(Point position, bool bEnds, bool bRepairedUp, qelNativeCallBak lpHandler);
  void endRunningSwipe(qelNativeCallBak lpHandler);
  void sendSwipe(long nPhase, Point start, Point delta, qelNativeCallBak lpHandler);
  int32_t swipeThreshold() const;

  void wheelZoom(const KEvent *lpEvent, qelNativeCallBak lpHandler);
  void pinchZoom(const KEvent *lpEvent, qelNativeCallBak lpHandler);

  void flingMouse(const KEvent *lpEvent, qelNativeCallBak lpHandler);
  void flingTouch(const KEvent *lpEvent, qelNativeCallBak lpHandler);
  void startFling(int32_t nCount);
  void addFlingMovement(double dx, double dy, qelNativeCallBak lpHandler);
  void endFling(qelNativeCallBak lpHandler);

  // Swipe.
  bool _bSwipeCandidate;
  bool _bSwiping;
  Point _swipeStart;
  Point _swipeLast;

  // Pinch: the first two touches of the current and the previous set.
  bool _bPinchActive;
  Point _pinchCurrent[2];
  Point _pinchPrevious[2];

  // Wheel zoom.
  bool _bWheelActive;
  int32_t _nLastWheelTime;

  // Reusable records, so that a zoom or fling ends where it ran.
  KEvent _wheelRecord;
  KEvent _pinchRecord;
  KEvent _flingRecord;

  // Fling.
  int32_t _nFlingCount;  // touches tracked, -1 when idle
  Point _flingLast[kMaxFlingTouches];
  Point _flingCurrent[kMaxFlingTouches];
  double _fFlingX;       // accumulated movement
  double _fFlingY;
  bool _bFlingMoved;     // the start time is taken at the first movement
  int32_t _nFlingStart;
  bool _bFlingSent;

  bool _bTicked;
  int32_t _nLastTick;
  int32_t _nScreenWidth;
  int32_t _nScreenHeight;
};

#endif
