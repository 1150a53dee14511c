/*
 * Turns left-button mouse events into single-finger touches, and touches back into mouse events
 * for a handler. An event first goes through convertMouseToTouch, which rewrites it in place, and
 * then through sendTouchMouseEvents, which sends the matching mouse events. The button release is
 * held back until tick has counted down its delay or a new press forces it out. The touch, the
 * waiting release and the tap timing live in one shared object that KWindow's methods forward to.
 */
#include "render/KTouchSimulation.h"

#include "render/KInput.h"
#include "render/KWindow.h"

namespace {

const int32_t kDoubleTapMillis = 500;
const int32_t kReleaseDelayMillis = 20;
// Where the pointer goes after a release, so that nothing stays hovered.
const int32_t kAwayPosition = -1000;

// Clears the event's mouse position, so a caller must read it beforehand or pass it as arguments,
// which are taken by value.
void makeTouch(KEvent *lpEvent, int32_t nTouchType, int32_t x, int32_t y, int32_t nPrevX, int32_t nPrevY) {
  lpEvent->type = K_EVENT_TOUCH;
  lpEvent->touchType = nTouchType;
  lpEvent->touchCurrent = 1;
  lpEvent->touchIndex = 0;
  lpEvent->touchCount = 1;
  lpEvent->touchX = x;
  lpEvent->touchY = y;
  lpEvent->prevTouchX = nPrevX;
  lpEvent->prevTouchY = nPrevY;
  lpEvent->mouseX = 0;
  lpEvent->mouseY = 0;
}

}  // namespace

// A countdown of -1 means that no release is waiting.
KTouchSimulation::KTouchSimulation()
    : _bTouchDown(false),
      _nLastTouchX(-1),
      _nLastTouchY(-1),
      _nReleaseCountdown(-1),
      _nReleaseX(0),
      _nReleaseY(0),
      _bTapCounts(false),
      _nLastTapTime(0),
      _nPendingDoubleClicks(0) {}

KTouchSimulation &KTouchSimulation::getInstance() {
  static KTouchSimulation simulation;
  return simulation;
}

void KTouchSimulation::sendMouse(int32_t nType, int32_t nButton, int32_t x, int32_t y, qelNativeCallBak lpHandler) {
  if (!lpHandler) return;
  KEvent record;
  KInput::clearEvent(&record, nType);
  record.buttonIndex = nButton;
  record.mouseX = x;
  record.mouseY = y;
  lpHandler(&record);
}

void KTouchSimulation::flushRelease(qelNativeCallBak lpHandler) {
  // Cleared before the handler runs, so a handler that calls back in does not send the same
  // release twice.
  _nReleaseCountdown = -1;
  sendMouse(K_EVENT_MOUSEUP, K_LBUTTON, _nReleaseX, _nReleaseY, lpHandler);
  sendMouse(K_EVENT_MOUSEMOVE, K_LBUTTON, kAwayPosition, kAwayPosition, lpHandler);
}

void KTouchSimulation::convertMouseToTouch(KEvent *lpEvent, qelNativeCallBak lpHandler) {
  switch (lpEvent->type) {
  case K_EVENT_MOUSEDOWN:
  // A double click is treated as one more press; double taps are timed here instead.
  case K_EVENT_DBLCLICK: {
    if (lpEvent->buttonIndex != K_LBUTTON) {
      lpEvent->type = K_EVENT_NULL;
      return;
    }
    int32_t nNow = KInput::getMilliseconds();
    // The earlier touch's release goes out before the new touch begins, so the handler does not
    // get two presses without a release between them.
    if (_bTouchDown || _nReleaseCountdown >= 0) {
      // A finger still down is lifted where it last was.
      if (_bTouchDown) {
        _nReleaseX = _nLastTouchX;
        _nReleaseY = _nLastTouchY;
      }
      _bTouchDown = false;
      _nLastTouchX = _nLastTouchY = -1;
      flushRelease(lpHandler);
    }
    int32_t x = lpEvent->mouseX, y = lpEvent->mouseY;
    makeTouch(lpEvent, K_TOUCHBEGINS, x, y, -1, -1);
    _bTouchDown = true;
    _nLastTouchX = x;
    _nLastTouchY = y;

    // Subtracting as unsigned keeps the difference right when the counter wraps: from 0x7ffffff0
    // to 0x80000010 is 32 ms. A negative result, from a clock that went back, starts a new first
    // tap.
    int32_t nSinceTap = (int32_t)((uint32_t)nNow - (uint32_t)_nLastTapTime);
    if (_bTapCounts && nSinceTap >= 0 && nSinceTap < kDoubleTapMillis) {
      KEvent record;
      KInput::clearEvent(&record, K_EVENT_DBLTAP);
      record.touchX = x;
      record.touchY = y;
      if (lpHandler) lpHandler(&record);
      // The double tap is sent at once, but the double click is only counted: sendTouchMouseEvents
      // sends it after this touch's button press.
      _nPendingDoubleClicks++;
      _bTapCounts = false;  // a third tap starts afresh
    } else {
      _bTapCounts = true;
      _nLastTapTime = nNow;
    }
    break;
  }
  case K_EVENT_MOUSEMOVE:
    // Without a finger down there is no hovering, so the move is swallowed.
    if (!_bTouchDown) {
      lpEvent->type = K_EVENT_NULL;
      break;
    }
    makeTouch(lpEvent, K_TOUCHCONTINUES, lpEvent->mouseX, lpEvent->mouseY, _nLastTouchX, _nLastTouchY);
    _nLastTouchX = lpEvent->touchX;
    _nLastTouchY = lpEvent->touchY;
    break;
  case K_EVENT_MOUSEUP:
  case K_EVENT_DEACTIVATED:
    // Losing activation ends a touch without a button check; with no touch down, that event passes
    // through unchanged.
    if (_bTouchDown && (lpEvent->type == K_EVENT_DEACTIVATED || lpEvent->buttonIndex == K_LBUTTON)) {
      makeTouch(lpEvent, K_TOUCHENDS, lpEvent->mouseX, lpEvent->mouseY, _nLastTouchX, _nLastTouchY);
      _bTouchDown = false;
      _nLastTouchX = _nLastTouchY = -1;
    } else if (lpEvent->type == K_EVENT_MOUSEUP) {
      lpEvent->type = K_EVENT_NULL;
    }
    break;
  default:
    break;
  }
}

void KTouchSimulation::sendTouchMouseEvents(const KEvent *lpEvent, qelNativeCallBak lpHandler) {
  if (lpEvent->type != K_EVENT_TOUCH) return;
  int32_t x = lpEvent->touchX, y = lpEvent->touchY;
  if (lpEvent->touchType == K_TOUCHBEGINS) sendMouse(K_EVENT_MOUSEDOWN, K_LBUTTON, x, y, lpHandler);
  if (lpEvent->touchType == K_TOUCHBEGINS || lpEvent->touchType == K_TOUCHCONTINUES)
    sendMouse(K_EVENT_MOUSEMOVE, 0, x, y, lpHandler);
  // No button release is sent yet; the position is kept for flushRelease.
  if (lpEvent->touchType == K_TOUCHENDS) {
    _nReleaseX = x;
    _nReleaseY = y;
    _nReleaseCountdown = kReleaseDelayMillis;
  }
  // Taken first: the handler may start another touch meanwhile.
  int32_t nDoubleClicks = _nPendingDoubleClicks;
  _nPendingDoubleClicks = 0;
  for (int32_t i = 0; i < nDoubleClicks; i++) sendMouse(K_EVENT_DBLCLICK, K_LBUTTON, x, y, lpHandler);
}

// nElapsed is the milliseconds since the previous tick. With 20 waiting, a tick of 16 leaves 4 and
// the next tick of 16 sends the release.
void KTouchSimulation::tick(int32_t nElapsed, qelNativeCallBak lpHandler) {
  if (_nReleaseCountdown < 0) return;
  if (nElapsed < 0) nElapsed = 0;  // a clock that went back gives no time
  if (nElapsed < _nReleaseCountdown)
    _nReleaseCountdown -= nElapsed;
  else
    flushRelease(lpHandler);
}

// The window's operations drive the one shared simulation. A converted touch
// also becomes the input layer's simulated pointer and button.

void KWindow::convertMouseToTouch(KEvent *lpEvent, qelNativeCallBak lpHandler) {
  KTouchSimulation::getInstance().convertMouseToTouch(lpEvent, lpHandler);
  // Swallowed and unrelated events must not move the simulated pointer.
  if (lpEvent->type != K_EVENT_TOUCH) return;
  // The casts keep 16 bits, so touch positions must fit a short.
  KInput::setSimulatedTouch((short)lpEvent->touchX, (short)lpEvent->touchY);
  if (lpEvent->touchType == K_TOUCHBEGINS) KInput::setSimulatedTouchDown(true);
  if (lpEvent->touchType == K_TOUCHENDS) KInput::setSimulatedTouchDown(false);
}

void KWindow::sendTouchMouseEvents(KEvent *lpEvent, qelNativeCallBak lpHandler) {
  KTouchSimulation::getInstance().sendTouchMouseEvents(lpEvent, lpHandler);
}

void KWindow::tickTouchSimulation(int32_t nElapsed, qelNativeCallBak lpHandler) {
  KTouchSimulation::getInstance().tick(nElapsed, lpHandler);
}
