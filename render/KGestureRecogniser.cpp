/*
 * Turns mouse, wheel and touch records into swipe, zoom and fling records, keeping a small state
 * for each gesture between calls. A mouse or touch record passes through the swipe state first,
 * then through the pinch state if it is a touch, and last through the fling state. The frame tick
 * supplies the one ending that no input record brings, that of a wheel zoom, and then settles the
 * areas. Swipes and zooms go to the handler and then to the areas, flings to the handler alone. A
 * starting pinch ends a running swipe, and no touch starts a new one while the pinch is active.
 */
#include "render/KGestureRecogniser.h"

#include <math.h>
#include <string.h>

#include "render/KGestureArea.h"
#include "render/KInput.h"

namespace {

const int32_t kWheelZoomEndMillis = 250;
const double kFlingDistanceSquared = 50.0 * 50.0;
const double kPi = 3.14159265358979323846;

// Record fields may hold any value: differences are taken in 64 bits and
// brought back into range.
int32_t difference(int32_t a, int32_t b) {
  // In 32 bits, 2000000000 - (-2000000000) would overflow; here it gives INT32_MAX, so a huge
  // movement keeps its direction.
  int64_t nValue = (int64_t)a - b;
  if (nValue > INT32_MAX) return INT32_MAX;
  if (nValue < INT32_MIN) return INT32_MIN;
  return (int32_t)nValue;
}

// Works in double because the square of a 32-bit difference can pass the 64-bit integer range.
// Callers that only compare keep their limit squared and need no root.
double distanceSquared(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  double dx = (double)x2 - x1, dy = (double)y2 - y1;
  return dx * dx + dy * dy;
}

bool isMouseRecord(long nType) {
  return nType == K_EVENT_MOUSEMOVE || nType == K_EVENT_MOUSEUP || nType == K_EVENT_MOUSEDOWN;
}

// A second finger in either count keeps the record away from the swipe.
bool isSingleTouch(const KEvent *lpEvent) {
  return lpEvent->touchCurrent <= 1 && lpEvent->touchCount <= 1 && lpEvent->touchIndex == 0;
}

// A cancelled touch counts as an end, since no further record would close the gesture.
bool touchEnds(const KEvent *lpEvent) {
  return lpEvent->touchType == K_TOUCHENDS || lpEvent->touchType == K_TOUCHCANCELLED;
}

// A record of the recogniser's own: the handler and the areas each get their
// own copy, so that neither changes what the other sees or what is sent next.
void sendGesture(const KEvent &record, qelNativeCallBak lpHandler, bool bToAreas) {
  // The handler runs inside this call, before the areas, and may be null; the areas are served
  // either way.
  if (lpHandler) {
    KEvent copy = record;
    lpHandler(&copy);
  }
  if (bToAreas) {
    KEvent copy = record;
    KGestureArea::dispatchGesture(&copy);
  }
}

}  // namespace

KGestureRecogniser::KGestureRecogniser()
    : _bSwipeCandidate(false),
      _bSwiping(false),
      _swipeStart(),
      _swipeLast(),
      _bPinchActive(false),
      _pinchCurrent(),
      _pinchPrevious(),
      _bWheelActive(false),
      _nLastWheelTime(0),
      _nFlingCount(-1),
      _flingLast(),
      _flingCurrent(),
      _fFlingX(0.0),
      _fFlingY(0.0),
      _bFlingMoved(false),
      _nFlingStart(0),
      _bFlingSent(false),
      _bTicked(false),
      _nLastTick(0),
      _nScreenWidth(0),
      _nScreenHeight(0) {
  // The types are set once. The gesture code later rewrites only phase and value fields, so an end
  // record still carries the last centre or angle.
  KInput::clearEvent(&_wheelRecord, K_EVENT_GESTURE_ZOOM);
  KInput::clearEvent(&_pinchRecord, K_EVENT_GESTURE_ZOOM);
  KInput::clearEvent(&_flingRecord, K_EVENT_GESTURE_FLING);
}

KGestureRecogniser &KGestureRecogniser::getInstance() {
  static KGestureRecogniser recogniser;
  return recogniser;
}

void KGestureRecogniser::setScreenSize(int32_t nWidth, int32_t nHeight) {
  _nScreenWidth = nWidth;
  _nScreenHeight = nHeight;
}

void KGestureRecogniser::processInputEvent(const KEvent *lpEvent, qelNativeCallBak lpHandler, bool bRepairedUp) {
  long nType = lpEvent->type;
  if (isMouseRecord(nType)) {
    Point position = {(int32_t)lpEvent->mouseX, (int32_t)lpEvent->mouseY};
    // Any mouse button starts a swipe here, while flingMouse starts only on the left one.
    if (nType == K_EVENT_MOUSEDOWN)
      startSwipe(position);
    else if (_bSwipeCandidate)
      continueSwipe(position, nType == K_EVENT_MOUSEUP, bRepairedUp && nType == K_EVENT_MOUSEUP, lpHandler);
    flingMouse(lpEvent, lpHandler);
  } else if (nType == K_EVENT_WHEEL) {
    wheelZoom(lpEvent, lpHandler);
  } else if (nType == K_EVENT_TOUCH) {
    Point position = {(int32_t)lpEvent->touchX, (int32_t)lpEvent->touchY};
    if (isSingleTouch(lpEvent)) {
      if (lpEvent->touchType == K_TOUCHBEGINS) {
        // pinchZoom runs further down and ends a pinch once fewer than two touches are left. A
        // touch that begins alone while the pinch still runs therefore closes the pinch and starts
        // no swipe.
        if (!_bPinchActive) startSwipe(position);
      } else if (_bSwipeCandidate) {
        continueSwipe(position, touchEnds(lpEvent), false, lpHandler);
      }
    }
    pinchZoom(lpEvent, lpHandler);
    flingTouch(lpEvent, lpHandler);
  }
}

void KGestureRecogniser::tick(qelNativeCallBak lpHandler) {
  int32_t nNow = KInput::getMilliseconds();
  // The first tick has no earlier time to subtract, so the areas get 0.
  int32_t nElapsed = _bTicked ? difference(nNow, _nLastTick) : 0;
  // With the last notch at 1000 ms, the first tick at 1250 ms or later sends the end. It goes out
  // before the areas settle, because settling is for areas at rest.
  if (_bWheelActive && difference(nNow, _nLastWheelTime) >= kWheelZoomEndMillis) {
    _wheelRecord.gestureType = K_GESTUREENDS;
    _wheelRecord.zoomFactor = 0.0f;
    _bWheelActive = false;
    sendGesture(_wheelRecord, lpHandler, true);
  }
  for (KGestureArea *lpArea = KGestureArea::_areaList.getHead(); lpArea; lpArea = KList<KGestureArea>::next(lpArea))
    lpArea->settle(nElapsed);
  _bTicked = true;
  _nLastTick = nNow;
}

// Swipe: a press (or a single touch) becomes a candidate, and a swipe once it
// has moved beyond a radius that grows with the screen.

int32_t KGestureRecogniser::swipeThreshold() const {
  // The result is a squared radius, to be compared with distanceSquared. A longer side of 1280
  // gives 1280 * 24 / 800 = 38 and so 1444; 1920 gives 57, capped to 45 * 45. Before a size is
  // set, the side is 0 and the lower bound applies.
  int32_t nSide = _nScreenWidth > _nScreenHeight ? _nScreenWidth : _nScreenHeight;
  int64_t nRadius = (int64_t)nSide * 24 / 800;
  int64_t nThreshold = nRadius * nRadius;
  if (nThreshold < 15 * 15) return 15 * 15;
  if (nThreshold > 45 * 45) return 45 * 45;
  return (int32_t)nThreshold;
}

// A press sends nothing by itself; continueSwipe sends the begin once the position leaves the
// radius.
void KGestureRecogniser::startSwipe(Point position) {
  _swipeStart = position;
  _bSwipeCandidate = true;
  _bSwiping = false;
}

void KGestureRecogniser::continueSwipe(Point position, bool bEnds, bool bRepairedUp, qelNativeCallBak lpHandler) {
  bool bBegins = !_bSwiping;
  if (bBegins) {
    // Inside the radius nothing is sent, and a release there drops the candidate, so a plain click
    // or tap makes no swipe.
    if (distanceSquared(_swipeStart.x, _swipeStart.y, position.x, position.y) < swipeThreshold()) {
      if (bEnds) _bSwipeCandidate = false;
      return;
    }
    _bSwiping = true;
    // Measuring from the press keeps the movement made inside the radius: on a screen 800 wide, a
    // press at x 100 followed by a move to 130 begins with a delta of 30.
    _swipeLast = _swipeStart;
  }

  Point delta = {0, 0};
  // The position of a made-up release is not counted as movement, so its delta stays 0.
  if (!bRepairedUp) delta = {difference(position.x, _swipeLast.x), difference(position.y, _swipeLast.y)};
  sendSwipe(bBegins ? K_GESTUREBEGINS : (bEnds ? K_GESTUREENDS : K_GESTURECONTINUES), _swipeStart, delta,
            lpHandler);
  _swipeLast = position;
  // A swipe that begins and ends in one record still ends, so that no area
  // is left swiping.
  if (bBegins && bEnds) sendSwipe(K_GESTUREENDS, Point(), Point(), lpHandler);
  if (bEnds) _bSwipeCandidate = _bSwiping = false;
}

// Closes the swipe for a pinch that takes over. The end is sent only if a begin was; a mere
// candidate is dropped silently.
void KGestureRecogniser::endRunningSwipe(qelNativeCallBak lpHandler) {
  if (_bSwiping) sendSwipe(K_GESTUREENDS, Point(), Point(), lpHandler);
  _bSwipeCandidate = _bSwiping = false;
}

void KGestureRecogniser::sendSwipe(long nPhase, Point start, Point delta, qelNativeCallBak lpHandler) {
  KEvent record;
  KInput::clearEvent(&record, K_EVENT_GESTURE_SWIPE);
  record.gestureType = nPhase;
  record.swipeStartX = start.x;
  record.swipeStartY = start.y;
  record.swipeDeltaX = delta.x;
  record.swipeDeltaY = delta.y;
  sendGesture(record, lpHandler, true);
}

// Zoom: wheel notches of 0.1 each, or the spread of two touches.

void KGestureRecogniser::wheelZoom(const KEvent *lpEvent, qelNativeCallBak lpHandler) {
  _wheelRecord.gestureType = _bWheelActive ? K_GESTURECONTINUES : K_GESTUREBEGINS;
  // A wheel value of 120 gives 0.1 and -240 gives -0.2.
  _wheelRecord.zoomFactor = (float)lpEvent->wheel * 0.1f / 120.0f;
  _wheelRecord.zoomCenterX = lpEvent->mouseX;
  _wheelRecord.zoomCenterY = lpEvent->mouseY;
  _bWheelActive = true;
  // Each notch restarts the wait in tick, so quick notches form one zoom with a single begin and
  // end.
  _nLastWheelTime = KInput::getMilliseconds();
  sendGesture(_wheelRecord, lpHandler, true);
}

void KGestureRecogniser::pinchZoom(const KEvent *lpEvent, qelNativeCallBak lpHandler) {
  if (lpEvent->touchIndex == 0 || lpEvent->touchIndex == 1)
    _pinchCurrent[lpEvent->touchIndex] = {(int32_t)lpEvent->touchX, (int32_t)lpEvent->touchY};

  // Touches come one per record, so the spread is taken only at the last of a set. With three
  // touches, index 2 triggers it, but the first two are measured.
  bool bLastOfSet = (int64_t)lpEvent->touchIndex == (int64_t)lpEvent->touchCount - 1;
  if (lpEvent->touchCurrent > 1 && lpEvent->touchCount > 1 && bLastOfSet) {
    if (!_bPinchActive) {
      // The swipe's end must go out before the pinch's begin.
      endRunningSwipe(lpHandler);
      _pinchRecord.gestureType = K_GESTUREBEGINS;
      _pinchRecord.zoomFactor = 0.0f;
    } else {
      double fDistance = sqrt(distanceSquared(_pinchCurrent[0].x, _pinchCurrent[0].y, _pinchCurrent[1].x,
                                              _pinchCurrent[1].y));
      double fPrevious = sqrt(distanceSquared(_pinchPrevious[0].x, _pinchPrevious[0].y, _pinchPrevious[1].x,
                                              _pinchPrevious[1].y));
      _pinchRecord.gestureType = K_GESTURECONTINUES;
      // The factor is the change since the previous set, not since the begin: a spread going from
      // 100 to 110 gives 0.1, then back to 99 gives -0.1. Two touches on one point leave a
      // previous spread of 0, which must not be divided by.
      _pinchRecord.zoomFactor = fPrevious > 0.0 ? (float)(fDistance / fPrevious - 1.0) : 0.0f;
    }
    _pinchRecord.zoomCenterX = (int32_t)(((int64_t)_pinchCurrent[0].x + _pinchCurrent[1].x) / 2);
    _pinchRecord.zoomCenterY = (int32_t)(((int64_t)_pinchCurrent[0].y + _pinchCurrent[1].y) / 2);
    _pinchPrevious[0] = _pinchCurrent[0];
    _pinchPrevious[1] = _pinchCurrent[1];
    _bPinchActive = true;
    sendGesture(_pinchRecord, lpHandler, true);
  }

  // Comes after the step above, so a last touch that ends can send its final step and then the end
  // in one call.
  if (_bPinchActive && (lpEvent->touchCurrent < 2 || touchEnds(lpEvent))) {
    _pinchRecord.gestureType = K_GESTUREENDS;
    _pinchRecord.zoomFactor = 0.0f;
    _bPinchActive = false;
    sendGesture(_pinchRecord, lpHandler, true);
  }
}

// Fling: 50 pixels of accumulated movement, by the mouse with the left button
// held or by a steady set of touches, reported to the handler only.

void KGestureRecogniser::flingMouse(const KEvent *lpEvent, qelNativeCallBak lpHandler) {
  bool bLeft = lpEvent->buttonIndex == K_LBUTTON;
  Point position = {(int32_t)lpEvent->mouseX, (int32_t)lpEvent->mouseY};
  if (lpEvent->type == K_EVENT_MOUSEDOWN) {
    if (!bLeft) return;
    // A fling still tracked is closed first, so that its end precedes any new begin.
    endFling(lpHandler);
    startFling(1);
    _flingLast[0] = position;
    return;
  }
  // Negative means that nothing is tracked, so plain hovering adds no movement.
  if (_nFlingCount < 0) return;
  addFlingMovement((double)position.x - _flingLast[0].x, (double)position.y - _flingLast[0].y, lpHandler);
  _flingLast[0] = position;
  // The release's own movement is added first and may still complete the distance, giving begin
  // and end together.
  if (lpEvent->type == K_EVENT_MOUSEUP && bLeft) endFling(lpHandler);
}

void KGestureRecogniser::flingTouch(const KEvent *lpEvent, qelNativeCallBak lpHandler) {
  long nIndex = lpEvent->touchIndex, nCount = lpEvent->touchCount;
  // Only sets of up to eight touches are tracked; anything else is ignored.
  if (nIndex < 0 || nIndex >= kMaxFlingTouches || nCount < 1 || nCount > kMaxFlingTouches) return;
  _flingCurrent[nIndex] = {(int32_t)lpEvent->touchX, (int32_t)lpEvent->touchY};

  if (lpEvent->touchCurrent == nCount && nIndex == nCount - 1) {
    // Old and new positions pair up by index, which works only for an equal number of touches;
    // another number starts a new fling.
    if (_nFlingCount == nCount) {
      double dx = 0.0, dy = 0.0;
      for (int32_t i = 0; i < nCount; i++) {
        dx += (double)_flingCurrent[i].x - _flingLast[i].x;
        dy += (double)_flingCurrent[i].y - _flingLast[i].y;
      }
      // The mean counts: two touches moving 30 and 10 pixels right add 20.
      addFlingMovement(dx / nCount, dy / nCount, lpHandler);
    } else {
      endFling(lpHandler);
      startFling((int32_t)nCount);
    }
    memcpy(_flingLast, _flingCurrent, sizeof(_flingLast));
  }
  if (touchEnds(lpEvent)) endFling(lpHandler);
}

void KGestureRecogniser::startFling(int32_t nCount) {
  _nFlingCount = nCount;
  _fFlingX = _fFlingY = 0.0;
  _bFlingMoved = false;
  _bFlingSent = false;
}

void KGestureRecogniser::addFlingMovement(double dx, double dy, qelNativeCallBak lpHandler) {
  int32_t nNow = KInput::getMilliseconds();
  if (!_bFlingMoved) {
    _bFlingMoved = true;
    _nFlingStart = nNow;
  }
  _fFlingX += dx;
  _fFlingY += dy;
  // The sum is a vector, so 40 right and 40 left cancel out, while 30 right and 40 down reach the
  // 50 pixels at about 53 degrees. Once sent, a fling does not begin again before endFling.
  if (_bFlingSent || _fFlingX * _fFlingX + _fFlingY * _fFlingY < kFlingDistanceSquared) return;

  // 0 points right and 90 down, as screen y grows downward.
  float fAngle = (float)fmod(atan2(_fFlingY, _fFlingX) * 180.0 / kPi + 360.0, 360.0);
  // Rounding to float can lift a value just below 360 to 360 itself.
  if (fAngle >= 360.0f) fAngle = 0.0f;
  _flingRecord.gestureType = K_GESTUREBEGINS;
  _flingRecord.flingTouchCurrent = _nFlingCount;
  _flingRecord.flingAngle = fAngle;
  _flingRecord.flingMillis = difference(nNow, _nFlingStart);
  _bFlingSent = true;
  sendGesture(_flingRecord, lpHandler, false);
}

// Sends an end only if a begin went out, repeating its angle, touch count and duration, then
// returns to idle.
void KGestureRecogniser::endFling(qelNativeCallBak lpHandler) {
  if (_bFlingSent) {
    _flingRecord.gestureType = K_GESTUREENDS;
    sendGesture(_flingRecord, lpHandler, false);
  }
  _nFlingCount = -1;
  _fFlingX = _fFlingY = 0.0;
  _bFlingMoved = false;
  _bFlingSent = false;
}
