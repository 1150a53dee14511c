// Input routing: which element an event reaches. Pointer events find the
// front-most element under the point (or the element holding the pointer),
// key events go to the focused element, user events to the first element
// that wants them. At the end of each frame the tracked elements are checked
// again and a still pointer is moved once more, so that hovering follows the
// elements that moved under it.
#include <cmath>

#include <vector>

#include "render/KEvent.h"
#include "render/KInput.h"
#include "render/KWindow.h"
#include "ui/KUIElement.h"

namespace {

bool isMouseEvent(int32_t nType) {
  return nType == K_EVENT_MOUSEMOVE || nType == K_EVENT_MOUSEUP || nType == K_EVENT_MOUSEDOWN ||
         nType == K_EVENT_DBLCLICK;
}

bool isKeyEvent(int32_t nType) {
  return nType == K_EVENT_CHAR || nType == K_EVENT_KEYDOWN || nType == K_EVENT_KEYUP || nType == K_EVENT_UNICHAR;
}

bool hasArea(const KUIElement *lpElement) { return lpElement->_fWidth > 0 && lpElement->_fHeight > 0; }

// Left and top inclusive, right and bottom exclusive; NaN is outside.
bool inside(const KRectangle &rect, float fX, float fY, float fMargin) {
  return fX >= rect.x1 - fMargin && fX < rect.x2 + fMargin && fY >= rect.y1 - fMargin && fY < rect.y2 + fMargin;
}

bool insideBox(const KUIElement *lpElement, float fX, float fY, float fMargin) {
  return fX >= -fMargin && fX < lpElement->_fWidth + fMargin && fY >= -fMargin && fY < lpElement->_fHeight + fMargin;
}

// Truncated toward zero; a local point beyond 32 bits is cut to the limit.
int32_t toEventCoordinate(float fValue) {
  if (!(fValue > -2147483648.0f)) return INT32_MIN;
  if (fValue >= 2147483648.0f) return INT32_MAX;
  return (int32_t)fValue;
}

bool isIdentity(const KMatrix &matrix) {
  KMatrix identity;
  for (int i = 0; i < 16; i++)
    if (matrix.m[i] != identity.m[i]) return false;
  return true;
}

// An input element not yet finished with: the walks below copy each child
// list first, since any handler may delete, move or add elements.
std::vector<KUIElement *> g_walk;

// The dispatch bracket for the length of a scope.
struct DispatchScope {
  DispatchScope() { KUIElement::beginDispatch(); }
  ~DispatchScope() { KUIElement::endDispatch(); }
};

}  // namespace

bool KUIElement::_bTouchActive = false;

// Visits the children front-most first (the input order, or the children
// list with the frozen ones left out) from a copy; true once a visit took
// the event.
template <class Visit> bool KUIElement::walkChildren(KUIElement *lpParent, bool bFromDispatchOrder, Visit visit) {
  size_t nBase = g_walk.size();
  if (bFromDispatchOrder) {
    // The input order is the frame order read backwards: an array, where its
    // list would be read one element after another. A leaf's array, on a
    // line of its own, is not looked at.
    if (lpParent->_lpDispatchHead) {
      const std::vector<KUIElement *> &order = lpParent->getFrameOrder();
      g_walk.insert(g_walk.end(), order.rbegin(), order.rend());
    }
  } else {
    for (KUIElement *lpChild = lpParent->getLastChildElement(); lpChild; lpChild = KList<KUIElement>::prev(lpChild))
      if (!lpChild->isFrozen()) g_walk.push_back(lpChild);
  }
  bool bTaken = false;
  for (size_t i = nBase; i < g_walk.size() && !bTaken; i++) {
    KUIElement *lpChild = g_walk[i];
    if (!isBeingDestroyed(lpChild)) bTaken = visit(lpChild);
  }
  g_walk.resize(nBase);
  return bTaken;
}

// The absolute matrix is brought up to date by the bracket or the caller. A
// singular matrix (an element scaled to 0) has no local point.
bool KUIElement::screenToLocal(float fX, float fY, float &fLocalX, float &fLocalY) {
  if (_bInverseDirty) {
    _invAbsMatrix = _absMatrix.inverse();
    _bInverseDirty = false;
  }
  if (isIdentity(_invAbsMatrix) && !isIdentity(_absMatrix)) return false;
  KUITransformPoint(_invAbsMatrix, fX, fY, fLocalX, fLocalY);
  return std::isfinite(fLocalX) && std::isfinite(fLocalY);
}

// The scene's receiver, then the element itself, may refuse a hit.
bool KUIElement::acceptsHit(float fLocalX, float fLocalY) {
  if (!sendMessage(K_UIELEMENT_MSGHIT, fLocalX, fLocalY, 0, 1)) return false;
  return !isBeingDestroyed(this) && callHandler([&] { return onHit(fLocalX, fLocalY); });
}

bool KUIElement::deliver(KEvent *lpEvent) {
  if (callHandler([&] { return handleEvent(lpEvent); })) return true;
  return !isBeingDestroyed(this) && callHandler([&] { return handleEventDefault(lpEvent); });
}

bool KUIElement::dispatchPointer(float fX, float fY, KEvent *lpEvent, KUIElement *lpCaptured, bool bTouch) {
  _lpCaughtElement = nullptr;
  if (!(_fBlend > 0) || !(_bVisible || _bDispatchInputIfInvisible) || !_bTreeInputEnabled) return false;
  if (_nAnimationFlags && !_bIgnoreAnimatingForMouseClicks) return false;
  if (_nState == K_UIELEMENT_DISABLED || (!hasArea(this) && !_bContainer)) return false;
  // A held pointer reaches its element wherever it is: the element and the
  // ancestors on the way to it skip the rectangle tests.
  bool bCaptured = lpCaptured == this;
  bool bOnCapturePath = lpCaptured && isAncestorOf(lpCaptured);
  float fMargin = bTouch && _bTouchMarginEnabled ? _fTouchMargin : 0;
  if (!bOnCapturePath && !inside(_rcAbsTreeBoundingRect, fX, fY, fMargin)) return false;

  bool bScreenClip = _bElementSpaceClipping || _bScreenSpaceClipping;
  const KRectangle &clip = bScreenClip ? _rcScreenClip : _rcAbsBoundingRect;
  if (_bInputClipping && !bOnCapturePath && !_bContainer && !inside(clip, fX, fY, fMargin)) return false;

  float fLocalX = 0, fLocalY = 0;
  if (_bStencilMask && !lpCaptured) {
    // Outside its mask nothing below is reached.
    float fMaskMargin = bTouch ? _fTouchMargin : 0;
    if (!screenToLocal(fX, fY, fLocalX, fLocalY) || !insideBox(this, fLocalX, fLocalY, fMaskMargin) ||
        !acceptsHit(fLocalX, fLocalY) || isBeingDestroyed(this))
      return false;
  }

  if (walkChildren(this, true, [&](KUIElement *lpChild) {
        return lpChild->dispatchPointer(fX, fY, lpEvent, lpCaptured, bTouch);
      }))
    return true;
  if (isBeingDestroyed(this)) return false;

  if (lpCaptured && !bCaptured) return false;
  if (!_bContainer && !bCaptured && !inside(clip, fX, fY, fMargin)) return false;
  if (!screenToLocal(fX, fY, fLocalX, fLocalY)) return false;

  if (!bScreenClip && !lpCaptured) {
    bool bHit = _bContainer ? acceptsHit(fLocalX, fLocalY)
                            : insideBox(this, fLocalX, fLocalY, fMargin) && acceptsHit(fLocalX, fLocalY);
    if (!bHit || isBeingDestroyed(this)) return false;
  }

  // Dragging the held pointer off the element and back.
  bool bDrag = bTouch ? lpEvent->type == K_EVENT_TOUCH && lpEvent->touchType == K_TOUCHCONTINUES
                      : lpEvent->type == K_EVENT_MOUSEMOVE;
  if (bCaptured && !_bIgnoreReentry && bDrag) {
    // Off the element it is not moused-over either.
    bool bInside = insideBox(this, fLocalX, fLocalY, fMargin);
    if (bInside && (_nState == K_UIELEMENT_ENABLED || _nState == K_UIELEMENT_MOUSEOVER)) {
      if (!_lpMousedOverElement) _lpMousedOverElement = this;
      setState(K_UIELEMENT_DOWN);
    } else if (!bInside && (_nState == K_UIELEMENT_MOUSEOVER || _nState == K_UIELEMENT_DOWN)) {
      if (_lpMousedOverElement == this) _lpMousedOverElement = nullptr;
      setState(K_UIELEMENT_ENABLED);
    }
    if (isBeingDestroyed(this)) return false;
  }

  if (!_bElementInputEnabled && hasArea(this)) recordCaughtInContainers();

  KEvent local = *lpEvent;
  if (bTouch) {
    local.touchX = toEventCoordinate(fLocalX);
    local.touchY = toEventCoordinate(fLocalY);
  } else {
    local.mouseX = toEventCoordinate(fLocalX);
    local.mouseY = toEventCoordinate(fLocalY);
  }
  if (!deliver(&local)) return false;

  // The first element to take a swipe holds the swipes that follow, and a
  // press under way is over.
  if (lpEvent->type == K_EVENT_GESTURE_SWIPE && !_lpSwipeElement && !isBeingDestroyed(this)) {
    _lpSwipeElement = this;
    releaseDownElement(false);
  }
  return true;
}

bool KUIElement::dispatchTree(KEvent *lpEvent, bool bInContainer) {
  if (!(_fBlend > 0) || !(_bVisible || _bDispatchInputIfInvisible) || (!_bTreeInputEnabled && !bInContainer)) return false;
  if (_nAnimationFlags || _nState == K_UIELEMENT_DISABLED || (!hasArea(this) && !_bContainer)) return false;
  bool bChildrenInContainer = bInContainer || _bContainer;
  if (walkChildren(this, true,
                   [&](KUIElement *lpChild) { return lpChild->dispatchTree(lpEvent, bChildrenInContainer); }))
    return true;
  if (isBeingDestroyed(this)) return false;
  int32_t nType = lpEvent->type;
  bool bFocusOnly = nType == K_EVENT_CHAR || nType == K_EVENT_KEYDOWN || nType == K_EVENT_UNICHAR;
  if (bFocusOnly && _lpFocusedElement != this) return false;
  return deliver(lpEvent);
}

bool KUIElement::dispatchUser(const char *lpszName, void *lpData) {
  if (!(_fBlend > 0) || _nState == K_UIELEMENT_DISABLED || (!hasArea(this) && !_bContainer)) return false;
  if (walkChildren(this, true, [&](KUIElement *lpChild) { return lpChild->dispatchUser(lpszName, lpData); }))
    return true;
  return !isBeingDestroyed(this) && callHandler([&] { return handleUserEvent(lpszName, lpData); });
}

bool KUIElement::dispatchUserEvent(const char *lpszName, void *lpData) {
  if (!_lpWindow || !_lpRootElement) return false;
  DispatchScope bracket;
  KUIElement *lpRoot = _lpRootElement;
  return lpRoot && lpRoot->dispatchUser(lpszName ? lpszName : "", lpData);
}

// Touch bookkeeping: whether a touch is under way. A touch that begins while
// one is under way closes the one whose end went missing first. bWasActive
// tells whether a touch was under way before this event; false when the
// tree went meanwhile.
bool KUIElement::trackTouch(KEvent *lpEvent, bool &bWasActive) {
  bWasActive = _bTouchActive;
  if (lpEvent->type != K_EVENT_TOUCH) return true;
  if (lpEvent->touchType == K_TOUCHENDS) {
    _bTouchActive = false;
  } else if (lpEvent->touchType == K_TOUCHBEGINS) {
    if (_bTouchActive && lpEvent->touchCount <= 1 && lpEvent->touchCurrent <= 1) {
      KEvent end = *lpEvent;
      end.touchType = K_TOUCHENDS;
      dispatchEvent(&end);
      bWasActive = false;
      if (!_lpRootElement) return false;
    }
    _bTouchActive = true;
  }
  return true;
}

// A pointer event while an element holds the pointer: the element that took
// the press holds it until the release, the element that took a swipe the
// swipes that follow. False when nothing holds it; bHandled then untouched.
bool KUIElement::routeHeldPointer(KUIElement *lpRoot, KEvent *lpEvent, bool bTouchscreen, bool bTouchWasActive,
                                  bool &bHandled) {
  int32_t nType = lpEvent->type;
  bool bTouchEvent = nType == K_EVENT_TOUCH || nType == K_EVENT_DBLTAP;
  if (isMouseEvent(nType) || bTouchEvent) {
    if (_lpSwipeElement) return bHandled = true;
    if (!_lpDownElement || !(bTouchEvent ? bTouchWasActive : KInput::getLeftButton())) return false;
    float fX = (float)(bTouchEvent ? lpEvent->touchX : lpEvent->mouseX);
    float fY = (float)(bTouchEvent ? lpEvent->touchY : lpEvent->mouseY);
    bHandled = lpRoot->dispatchPointer(fX, fY, lpEvent, _lpDownElement, bTouchEvent);
    bool bRelease =
        bTouchEvent ? nType == K_EVENT_TOUCH && lpEvent->touchType == K_TOUCHENDS : nType == K_EVENT_MOUSEUP;
    if (!bHandled && bRelease) releaseDownElement(false);
    return true;
  }
  if (nType != K_EVENT_GESTURE_SWIPE || !_lpSwipeElement) return false;
  if (!(bTouchscreen ? _bTouchActive : KInput::getLeftButton())) return false;
  bool bSwipeEnds = lpEvent->gestureType == K_GESTUREENDS;
  bHandled = lpRoot->dispatchPointer((float)lpEvent->swipeStartX, (float)lpEvent->swipeStartY, lpEvent,
                                     _lpSwipeElement, bTouchscreen);
  if (bSwipeEnds) _lpSwipeElement = nullptr;
  return true;
}

// An event nothing holds: pointer events to the front-most element under
// the point, the others down the tree.
bool KUIElement::routeToTree(KUIElement *lpRoot, KEvent *lpEvent, bool bTouchscreen) {
  int32_t nType = lpEvent->type;
  if (isMouseEvent(nType))
    return lpRoot->dispatchPointer((float)lpEvent->mouseX, (float)lpEvent->mouseY, lpEvent, nullptr, false);
  if (nType == K_EVENT_GESTURE_SWIPE)
    return lpRoot->dispatchPointer((float)lpEvent->swipeStartX, (float)lpEvent->swipeStartY, lpEvent, nullptr,
                                   bTouchscreen);
  if (nType == K_EVENT_TOUCH || nType == K_EVENT_DBLTAP)
    return lpRoot->dispatchPointer((float)lpEvent->touchX, (float)lpEvent->touchY, lpEvent, nullptr, true);
  return lpRoot->dispatchTree(lpEvent, false);
}

// An event of the type no element handled: a move, a deactivation, a touch
// or a left button lets go of what the pointer held; a press that reached
// nothing sets the latch, and the background holds the pointer, so that
// dragging onto an element does not press it.
void KUIElement::noteUnhandled(int32_t nType, KEvent *lpEvent) {
  bool bButton1 = (nType == K_EVENT_MOUSEUP || nType == K_EVENT_MOUSEDOWN) && lpEvent->buttonIndex == K_LBUTTON;
  if (nType == K_EVENT_MOUSEMOVE || nType == K_EVENT_DEACTIVATED || nType == K_EVENT_TOUCH || bButton1) {
    releaseDownElement(false);
    endSwipe();
    releaseMousedOverElement();
  }
  if (nType == K_EVENT_MOUSEDOWN) {
    if (lpEvent->buttonIndex == K_LBUTTON) _bLeftButtonClicked = true;
    if (lpEvent->buttonIndex == K_RBUTTON) _bRightButtonClicked = true;
    if (lpEvent->buttonIndex == K_MBUTTON) _bMiddleButtonClicked = true;
    if (!_lpDownElement) _lpDownElement = _lpRootElement;
  } else if (nType == K_EVENT_TOUCH && lpEvent->touchType == K_TOUCHBEGINS) {
    _bLeftButtonClicked = true;
    _lpDownElement = _lpRootElement;
  }
}

bool KUIElement::dispatchEvent(KEvent *lpEvent) {
  if (!lpEvent || !_lpWindow || !_lpRootElement) return false;
  // An event from outside may change what the pointer holds, and the
  // pointer may have moved with it.
  if (!_bInPointerWalk) {
    markPointerWalkDue();
    KInput::markPointerStale();
  }
  bool bTouchscreen = _lpWindow->isTouchscreen();
  if (bTouchscreen && isMouseEvent(lpEvent->type)) return false;
  bool bTouchWasActive;
  if (!trackTouch(lpEvent, bTouchWasActive)) return false;

  DispatchScope bracket;
  KUIElement *lpRoot = _lpRootElement;
  if (!lpRoot) return false;
  // Handlers may write the event: what decides the steps after it is read first.
  int32_t nType = lpEvent->type;
  bool bSwipeEnds = nType == K_EVENT_GESTURE_SWIPE && lpEvent->gestureType == K_GESTUREENDS;
  if (isKeyEvent(nType) && _lpFocusedElement) return _lpFocusedElement->deliver(lpEvent);
  bool bHandled = false;
  if (routeHeldPointer(lpRoot, lpEvent, bTouchscreen, bTouchWasActive, bHandled)) return bHandled;
  bHandled = routeToTree(lpRoot, lpEvent, bTouchscreen);
  if (!bHandled) noteUnhandled(nType, lpEvent);
  if (bSwipeEnds) _lpSwipeElement = nullptr;
  return bHandled;
}

// Picking.

KUIElement *KUIElement::pickBelow(KUIElement *lpElement, float fScreenX, float fScreenY, bool bAll, float &fX,
                                  float &fY) {
  if (!(lpElement->_fAbsBlend > 0) || !(lpElement->_bVisible || lpElement->_bDispatchInputIfInvisible)) return nullptr;
  if ((!lpElement->_bTreeInputEnabled && !bAll) || lpElement->_nAnimationFlags) return nullptr;
  if (lpElement->_nState == K_UIELEMENT_DISABLED || (!hasArea(lpElement) && !lpElement->_bContainer)) return nullptr;
  float fMargin = _bTouchMarginEnabled && _lpWindow && _lpWindow->isTouchscreen() ? lpElement->_fTouchMargin : 0;
  if (!inside(lpElement->_rcAbsTreeBoundingRect, fScreenX, fScreenY, fMargin)) return nullptr;

  KUIElement *lpFound = nullptr;
  walkChildren(lpElement, false, [&](KUIElement *lpChild) {
    lpFound = pickBelow(lpChild, fScreenX, fScreenY, bAll, fX, fY);
    return lpFound != nullptr;
  });
  if (lpFound) return lpFound;
  if (isBeingDestroyed(lpElement) || (!lpElement->_bElementInputEnabled && !bAll)) return nullptr;
  float fLocalX, fLocalY;
  if (!lpElement->screenToLocal(fScreenX, fScreenY, fLocalX, fLocalY) ||
      !insideBox(lpElement, fLocalX, fLocalY, fMargin) || !lpElement->acceptsHit(fLocalX, fLocalY) ||
      isBeingDestroyed(lpElement))
    return nullptr;
  fX = fLocalX;
  fY = fLocalY;
  return lpElement;
}

KUIElement *KUIElement::pickElement(KUIElement *lpFrom, float &fX, float &fY, bool bAll) {
  if (!lpFrom || isBeingDestroyed(lpFrom)) return nullptr;
  DispatchScope bracket;
  lpFrom->updateAbsMatrix();
  float fScreenX, fScreenY;
  KUITransformPoint(lpFrom->_absMatrix, fX, fY, fScreenX, fScreenY);
  return pickBelow(lpFrom, fScreenX, fScreenY, bAll, fX, fY);
}

// Hover re-validation.

// Whether the element and every ancestor up to the root can still hold the
// pointer.
bool KUIElement::canHoldPointer() const {
  const KUIElement *lpElement = this;
  for (; lpElement; lpElement = lpElement->_lpParentElement) {
    if (!(lpElement->_fBlend > 0) || !(lpElement->_bVisible || lpElement->_bDispatchInputIfInvisible)) return false;
    if (!lpElement->_bTreeInputEnabled || lpElement->_nState == K_UIELEMENT_DISABLED) return false;
    if (!hasArea(lpElement) && !lpElement->_bContainer) return false;
    if (lpElement == _lpRootElement) return true;
  }
  return false;
}

void KUIElement::revalidateHover() {
  if (!_bHoverDirty || !_lpWindow || !_lpRootElement) return;
  bool bTouchscreen = _lpWindow->isTouchscreen();
  if (bTouchscreen && !_bTouchActive) return;
  if (_lpDownElement && !_lpDownElement->canHoldPointer()) releaseDownElement(false);
  if (_lpSwipeElement && !_lpSwipeElement->canHoldPointer()) endSwipe();
  if (_lpMousedOverElement && !_lpMousedOverElement->canHoldPointer()) releaseMousedOverElement();

  // The same point over an unchanged tree finds what the last walk found.
  static struct {
    bool bDone, bTouch;
    short x, y;
  } last = {false, false, 0, 0};
  short x, y;
  KInput::getPointerSample(false, x, y);
  if (!_bPointerWalkDue && last.bDone && last.bTouch == bTouchscreen && last.x == x && last.y == y) return;
  last = {true, bTouchscreen, x, y};
  _bPointerWalkDue = false;

  // The pointer did not move, but what lies under it may have.
  KEvent event;
  if (bTouchscreen) {
    KInput::clearEvent(&event, K_EVENT_TOUCH);
    event.touchType = K_TOUCHCONTINUES;
    event.touchCount = 1;
    event.touchCurrent = 1;
    event.touchIndex = 0;
    event.touchX = x;
    event.touchY = y;
  } else {
    KInput::clearEvent(&event, K_EVENT_MOUSEMOVE);
    event.mouseX = x;
    event.mouseY = y;
  }
  _bInPointerWalk = true;
  dispatchEvent(&event);
  _bInPointerWalk = false;
}
