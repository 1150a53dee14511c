// Element states and the tracked elements: the state machine with its
// handlers and messages, the default input handler, input switches, focus
// and the clicked latches. Every handler may delete any element, this one
// included: handlers run through callHandler, which keeps the memory of what
// they delete, and each step asks whether its element went before touching
// it again.
#include "render/KEvent.h"
#include "ui/KUIElement.h"

namespace {

bool isPointedAt(KUIElementState nState) { return nState == K_UIELEMENT_MOUSEOVER || nState == K_UIELEMENT_DOWN; }

bool isTouch(const KEvent *lpEvent, int32_t nTouchType) {
  return lpEvent->type == K_EVENT_TOUCH && lpEvent->touchType == nTouchType;
}

bool readAndClear(bool &bLatch) {
  bool bValue = bLatch;
  bLatch = false;
  return bValue;
}

}  // namespace

// The element leaves the slot before its handlers run, so that a handler
// that dispatches again never sees it released twice. A selected element
// stays selected: only the pointer's own states go back to enabled.
void KUIElement::releaseDownElement(bool bToMousedOver) {
  KUIElement *lpDown = _lpDownElement;
  if (!lpDown) return;
  _lpDownElement = nullptr;
  callHandler([&] { lpDown->onDownReleased(); });
  if (isBeingDestroyed(lpDown) || !isPointedAt(lpDown->_nState)) return;
  lpDown->setState(bToMousedOver && lpDown == _lpMousedOverElement ? K_UIELEMENT_MOUSEOVER : K_UIELEMENT_ENABLED);
}

void KUIElement::endSwipe() {
  KUIElement *lpSwipe = _lpSwipeElement;
  if (!lpSwipe) return;
  _lpSwipeElement = nullptr;
  lpSwipe->sendMessage(K_UIELEMENT_MSGSWIPE, 0, 0, K_GESTUREENDS);
  if (!isBeingDestroyed(lpSwipe)) callHandler([&] { return lpSwipe->onSwipe(K_GESTUREENDS, 0, 0); });
}

void KUIElement::releaseMousedOverElement() {
  KUIElement *lpOver = _lpMousedOverElement;
  if (!lpOver) return;
  _lpMousedOverElement = nullptr;
  if (isPointedAt(lpOver->_nState)) lpOver->setState(K_UIELEMENT_ENABLED);
}

void KUIElement::letGoOfHoverQuietly() {
  if (_lpMousedOverElement == this) _lpMousedOverElement = nullptr;
  if (_nState == K_UIELEMENT_ENABLED || _nState == K_UIELEMENT_DISABLED) return;
  _nState = K_UIELEMENT_ENABLED;
  if (!_bInPointerWalk) markPointerWalkDue();
}

// The element's handler and message, then each ancestor's from the parent up.
void KUIElement::notifyState(void (KUIElement::*lpHandler)(), int32_t nMessage, void (KUIElement::*lpAncestorHandler)(),
                             int32_t nAncestorMessage) {
  callHandler([&] { (this->*lpHandler)(); });
  if (isBeingDestroyed(this)) return;
  sendMessage(nMessage);
  if (!lpAncestorHandler) return;
  for (KUIElement *lpAncestor = _lpParentElement; lpAncestor && !isBeingDestroyed(this);
       lpAncestor = lpAncestor->_lpParentElement) {
    callHandler([&] { (lpAncestor->*lpAncestorHandler)(); });
    if (isBeingDestroyed(lpAncestor)) return;
    lpAncestor->sendMessage(nAncestorMessage);
    if (isBeingDestroyed(lpAncestor)) return;
  }
}

void KUIElement::setState(KUIElementState nState) {
  if (nState == _nState) return;
  if (nState == K_UIELEMENT_DISABLED) {
    // A disabled subtree keeps no pointer.
    if (_lpDownElement && isAncestorOf(_lpDownElement)) releaseDownElement(false);
    if (_lpSwipeElement && isAncestorOf(_lpSwipeElement)) endSwipe();
    if (_lpMousedOverElement && isAncestorOf(_lpMousedOverElement)) releaseMousedOverElement();
    if (isBeingDestroyed(this) || nState == _nState) return;
  }
  KUIElementState nOld = _nState;
  _nState = nState;
  if (nOld == K_UIELEMENT_DISABLED || nState == K_UIELEMENT_DISABLED) markHoverDirty();
  if (!_bInPointerWalk) markPointerWalkDue();

  bool bToLower = nState == K_UIELEMENT_DISABLED || nState == K_UIELEMENT_ENABLED || nState == K_UIELEMENT_MOUSEOVER;
  // The groups in this order; one change may fire several.
  if (nOld == K_UIELEMENT_ENABLED && nState == K_UIELEMENT_MOUSEOVER)
    notifyState(&KUIElement::onMouseOver, K_UIELEMENT_MSGMOUSEOVER, &KUIElement::onRollOver, K_UIELEMENT_MSGROLLOVER);
  if (isBeingDestroyed(this)) return;
  if (nOld != K_UIELEMENT_SELECTED && nOld != K_UIELEMENT_DOWN && nState == K_UIELEMENT_DOWN)
    notifyState(&KUIElement::onDown, K_UIELEMENT_MSGDOWN, &KUIElement::onChildDown, K_UIELEMENT_MSGCHILDDOWN);
  if (isBeingDestroyed(this)) return;
  if (nOld != K_UIELEMENT_SELECTED && nState == K_UIELEMENT_SELECTED)
    notifyState(&KUIElement::onSelected, K_UIELEMENT_MSGSELECTED, nullptr, 0);
  if (isBeingDestroyed(this)) return;
  if (nOld == K_UIELEMENT_DOWN && bToLower)
    notifyState(&KUIElement::onUp, K_UIELEMENT_MSGUP, &KUIElement::onChildUp, K_UIELEMENT_MSGCHILDUP);
  if (isBeingDestroyed(this)) return;
  if (nOld == K_UIELEMENT_SELECTED && nState != K_UIELEMENT_SELECTED)
    notifyState(&KUIElement::onDeselected, K_UIELEMENT_MSGDESELECTED, nullptr, 0);
  if (isBeingDestroyed(this)) return;
  if ((nOld == K_UIELEMENT_MOUSEOVER || nOld == K_UIELEMENT_DOWN || nOld == K_UIELEMENT_SELECTED) &&
      (nState == K_UIELEMENT_ENABLED || nState == K_UIELEMENT_DISABLED))
    notifyState(&KUIElement::onMouseLeave, K_UIELEMENT_MSGMOUSELEAVE, &KUIElement::onRollOut, K_UIELEMENT_MSGROLLOUT);
}

// Switching input off lets go of the pointer this element holds.
void KUIElement::enableElementInput(bool bEnable) {
  if (bEnable == _bElementInputEnabled) return;
  _bElementInputEnabled = bEnable;
  markPointerWalkDue();
  if (!bEnable) letGoOfPointer();
}

void KUIElement::enableTreeInput(bool bEnable) {
  if (bEnable == _bTreeInputEnabled) return;
  _bTreeInputEnabled = bEnable;
  markPointerWalkDue();
  if (!bEnable) letGoOfPointer();
}

void KUIElement::letGoOfPointer() {
  if (_lpDownElement == this) releaseDownElement(false);
  if (_lpSwipeElement == this && !isBeingDestroyed(this)) endSwipe();
  if (_lpMousedOverElement == this && !isBeingDestroyed(this)) releaseMousedOverElement();
}

void KUIElement::setFocus() {
  if (_lpFocusedElement == this) return;
  if (KUIElement *lpPrevious = _lpFocusedElement) {
    _lpFocusedElement = nullptr;
    callHandler([&] { return lpPrevious->onFocusChange(false); });
  }
  if (!isBeingDestroyed(this) && callHandler([&] { return onFocusChange(true); }) && !isBeingDestroyed(this))
    _lpFocusedElement = this;
}

// A press offers the focus before the previous holder hears of its loss.
void KUIElement::offerFocusOnPress() {
  if (_lpFocusedElement == this) return;
  bool bAccepted = callHandler([&] { return onFocusChange(true); });
  KUIElement *lpPrevious = _lpFocusedElement;
  _lpFocusedElement = nullptr;
  if (lpPrevious && lpPrevious != this && !isBeingDestroyed(lpPrevious))
    callHandler([&] { return lpPrevious->onFocusChange(false); });
  if (bAccepted && !isBeingDestroyed(this)) _lpFocusedElement = this;
}

// The previous moused-over element goes back to enabled; this one takes its
// place and the moused-over state (from down only when asked: a press keeps
// an element that is still down as it is).
void KUIElement::becomeMousedOver(bool bFromDown) {
  if (_lpMousedOverElement != this) releaseMousedOverElement();
  if (isBeingDestroyed(this)) return;
  _lpMousedOverElement = this;
  if (_nState == K_UIELEMENT_ENABLED || _nState == K_UIELEMENT_MOUSEOVER || (bFromDown && _nState == K_UIELEMENT_DOWN))
    setState(K_UIELEMENT_MOUSEOVER);
}

// The event's point is local to this element.
bool KUIElement::isPointerInside(const KEvent *lpEvent) const {
  bool bTouch = lpEvent->type == K_EVENT_TOUCH || lpEvent->type == K_EVENT_DBLTAP;
  float fX = (float)(bTouch ? lpEvent->touchX : lpEvent->mouseX), fY = (float)(bTouch ? lpEvent->touchY : lpEvent->mouseY);
  float fMargin = bTouch && _bTouchMarginEnabled ? _fTouchMargin : 0;
  return fX >= -fMargin && fX < _fWidth + fMargin && fY >= -fMargin && fY < _fHeight + fMargin;
}

void KUIElement::recordCaughtInContainers() {
  for (KUIElement *lpAncestor = _lpParentElement; lpAncestor; lpAncestor = lpAncestor->_lpParentElement)
    if (lpAncestor->_bContainer) lpAncestor->_lpCaughtElement = this;
}

bool KUIElement::handleEventDefault(KEvent *lpEvent) {
  if (!lpEvent) return false;
  int32_t nType = lpEvent->type;
  bool bPress = nType == K_EVENT_MOUSEDOWN && lpEvent->buttonIndex == _nButtonIndex;
  bool bRelease = nType == K_EVENT_MOUSEUP && lpEvent->buttonIndex == _nButtonIndex;
  if (!_lpParentElement) {
    // A press on the background takes the focus away.
    if ((nType == K_EVENT_MOUSEDOWN && lpEvent->buttonIndex == K_LBUTTON) || isTouch(lpEvent, K_TOUCHBEGINS)) {
      if (KUIElement *lpFocused = _lpFocusedElement) {
        _lpFocusedElement = nullptr;
        callHandler([&] { return lpFocused->onFocusChange(false); });
      }
    }
    return false;
  }
  bool bHasArea = _fWidth > 0 && _fHeight > 0;
  if (!_bTreeInputEnabled || (!bHasArea && !_lpCaughtElement)) return false;
  if (!_bElementInputEnabled) {
    if (bHasArea) recordCaughtInContainers();
    return false;
  }
  if (!_bContainer) {
    for (KUIElement *lpAncestor = _lpParentElement; lpAncestor; lpAncestor = lpAncestor->_lpParentElement)
      if (!lpAncestor->_bTreeInputEnabled) return false;
  }

  // The element holding the pointer also hears of it outside its box: it is
  // not moused-over there.
  bool bHeldOutside = _lpDownElement == this && !isPointerInside(lpEvent);
  if (nType == K_EVENT_MOUSEMOVE || isTouch(lpEvent, K_TOUCHCONTINUES)) {
    if (_lpDownElement && _lpDownElement != this) releaseDownElement(false);
    if (isBeingDestroyed(this) || isPointedAt(_nState) || bHeldOutside) return true;
    becomeMousedOver(false);
    return true;
  }
  if (bPress || isTouch(lpEvent, K_TOUCHBEGINS)) {
    becomeMousedOver(false);
    if (isBeingDestroyed(this) || _lpDownElement == this) return true;
    releaseDownElement(false);
    if (isBeingDestroyed(this)) return true;
    if (_nState == K_UIELEMENT_ENABLED || isPointedAt(_nState)) setState(K_UIELEMENT_DOWN);
    if (isBeingDestroyed(this)) return true;
    offerFocusOnPress();
    if (!isBeingDestroyed(this)) _lpDownElement = this;
    return true;
  }
  if (bRelease) {
    if (bHeldOutside && _lpMousedOverElement == this) _lpMousedOverElement = nullptr;
    releaseDownElement(true);
    if (!isBeingDestroyed(this) && !bHeldOutside) becomeMousedOver(true);
    return true;
  }
  if (isTouch(lpEvent, K_TOUCHENDS)) {
    releaseDownElement(true);
    releaseMousedOverElement();
    if (!isBeingDestroyed(this) && isPointedAt(_nState)) setState(K_UIELEMENT_ENABLED);
    return true;
  }
  if (nType == K_EVENT_GESTURE_SWIPE) {
    float fDX = (float)lpEvent->swipeDeltaX, fDY = (float)lpEvent->swipeDeltaY;
    if (sendMessage(K_UIELEMENT_MSGSWIPE, fDX, fDY, lpEvent->gestureType)) return true;
    return !isBeingDestroyed(this) && callHandler([&] { return onSwipe(lpEvent->gestureType, fDX, fDY); });
  }
  return false;
}

void KUIElement::enableTouchMargin() { _bTouchMarginEnabled = true; }
bool KUIElement::isLeftButtonClicked() { return readAndClear(_bLeftButtonClicked); }
bool KUIElement::isRightButtonClicked() { return readAndClear(_bRightButtonClicked); }
bool KUIElement::isMiddleButtonClicked() { return readAndClear(_bMiddleButtonClicked); }
