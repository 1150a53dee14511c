// Messages, and the switches an element stores for input and drawing.
#include <algorithm>

#include "ui/KUIElement.h"

namespace {
// Gives 1 for 1.5 and 0 for -0.2. NaN becomes 0 too, because std::max returns its first argument
// when the comparison fails.
float clampUnit(float f) { return std::min(1.0f, std::max(0.0f, f)); }
}  // namespace

// Climbs from this element to the nearest one with a receiver, and only that one hears the
// message. With a receiver on the parent and another on the grandparent, the parent's alone is
// called.
int32_t KUIElement::sendMessage(int32_t nMessage, float fParam1, float fParam2, int32_t nParam3, int32_t nDefaultReply,
                                const char *lpszParam4, void *lpParam5) {
  // Only the sender's own switch is asked; an ancestor's does not stop messages passing through
  // it.
  if (_bMessagesDisabled) return nDefaultReply;
  for (KUIElement *lpReceiver = this; lpReceiver; lpReceiver = lpReceiver->_lpParentElement) {
    if (!lpReceiver->_lpMessageCallBack && !lpReceiver->_lpMessageFunction) continue;
    // The record names this element as sender even when an ancestor receives it. Its reply starts
    // as the default, which stands unless the receiver changes it.
    KUIMessage message = {nMessage, this, fParam1, fParam2, nParam3, lpszParam4, lpParam5, nDefaultReply};
    // The receiver may delete any element, its own included: nothing is
    // touched after the call but the record.
    callHandler([&] {
      if (lpReceiver->_lpMessageCallBack)
        lpReceiver->_lpMessageCallBack(&message);
      else
        lpReceiver->_lpMessageFunction->call(&message);
    });
    return message.nReply;
  }
  return nDefaultReply;
}

// Callback and function object exclude each other, so setting one clears the other. Passing null
// leaves no receiver here, and messages go on to the parent.
void KUIElement::setMessageCallBack(vaxelUiMessageCallBack lpCallBack) {
  _lpMessageCallBack = lpCallBack;
  delete _lpMessageFunction;
  _lpMessageFunction = nullptr;
}

// The element takes over the object and deletes it when another receiver is set, so it must come
// from new and belong to one element only.
void KUIElement::setMessageFunction(KUIMessageFunctionBase *lpFunction) {
  _lpMessageCallBack = nullptr;
  // Setting the same object again must not free it, as it is stored again right after.
  if (_lpMessageFunction != lpFunction) delete _lpMessageFunction;
  _lpMessageFunction = lpFunction;
}

// Takes effect only once enableTouchMargin was called, and then only for touches. With a margin of
// 10, isPointerInside accepts x from -10 up to, but not including, 110 on an element 100 wide.
void KUIElement::setTouchMargin(float fMargin) { _fTouchMargin = fMargin; }
// handleEventDefault answers mouse presses and releases of this button only; touches ignore it.
void KUIElement::setButtonIndex(int32_t nButton) { _nButtonIndex = nButton; }

void KUIElement::enableDrawingBounds(bool bEnable, float fR, float fG, float fB, float fA) {
  _bDrawBounds = bEnable;
  _fBoundsColor[0] = clampUnit(fR);
  _fBoundsColor[1] = clampUnit(fG);
  _fBoundsColor[2] = clampUnit(fB);
  _fBoundsColor[3] = clampUnit(fA);
}

void KUIElement::enableCollisions(bool bEnable) { _bCollisionsEnabled = bEnable; }

// At most one kind of clipping is on.
void KUIElement::enableClipping(bool bEnable) {
  _bClipToBounds = bEnable;
  markPointerWalkDue();
  if (bEnable) _bElementSpaceClipping = _bScreenSpaceClipping = false;
}

// The rectangle is in the element's own space. Switching off leaves the other two kinds of
// clipping as they were.
void KUIElement::enableElementSpaceClipping(bool bEnable, float fX1, float fY1, float fX2, float fY2) {
  _bElementSpaceClipping = bEnable;
  _rcElementClip = KRectangle(fX1, fY1, fX2, fY2);
  markPointerWalkDue();
  if (!bEnable) return;
  _bClipToBounds = _bScreenSpaceClipping = false;
  // The matrix update moves the rectangle to the screen.
  _bMatrixDirty = true;
  // Run at once so that _rcScreenClip, which getClippingRect returns for this kind, already fits
  // the new rectangle.
  updateAbsMatrix();
}

void KUIElement::enableScreenSpaceClipping(bool bEnable, float fX1, float fY1, float fX2, float fY2) {
  _bScreenSpaceClipping = bEnable;
  _rcScreenClip = KRectangle(fX1, fY1, fX2, fY2);
  markPointerWalkDue();
  if (bEnable) _bClipToBounds = _bElementSpaceClipping = false;
}

// On false, rect is left untouched, so the caller must check the result before using it.
bool KUIElement::getClippingRect(KRectangle &rect) {
  if (_bElementSpaceClipping || _bScreenSpaceClipping) {
    rect = _rcScreenClip;
    return true;
  }
  if (_bClipToBounds) {
    rect = _rcAbsBoundingRect;
    return true;
  }
  return false;
}

void KUIElement::enableInputClipping(bool bEnable) {
  // Compared before the store, so that repeating the current setting causes no new hover work.
  if (bEnable != _bInputClipping) markHoverDirty();
  _bInputClipping = bEnable;
}

void KUIElement::enableDrawingSiblingsFirst(bool bEnable) { _bDrawSiblingsFirst = bEnable; }
void KUIElement::setAsContainer(bool bContainer) {
  // Decides whether a pending matrix update may run.
  if (bContainer != _bContainer) markUpdatePending();
  // Also changes input: handleEventDefault skips the check of the ancestors' tree input for a
  // container, and caught descendants are recorded in it.
  _bContainer = bContainer;
}

void KUIElement::setAsStencilMask(bool bEnable, float fThreshold, bool bInvert) {
  _bStencilMask = bEnable;
  markPointerWalkDue();
  _fStencilThreshold = fThreshold;
  _bStencilInvert = bInvert;
}

// Stores the pointer only, taking no reference and freeing no earlier shader.
void KUIElement::setPixelShader(KPixelShader *lpShader, bool bWholeSubtree) {
  _lpPixelShader = lpShader;
  _bPixelShaderForSubtree = bWholeSubtree;
}

void KUIElement::setPixelShaderParam(int32_t nIndex, float fX, float fY, float fZ, float fW) {
  // There are four parameters, 0 to 3; any other index is ignored without notice.
  if (nIndex < 0 || nIndex > 3) return;
  float *lpParam = _fPixelShaderParams[nIndex];
  lpParam[0] = fX;
  lpParam[1] = fY;
  lpParam[2] = fZ;
  lpParam[3] = fW;
}

// Hooks a derived element fills; input routing and drawing call them.
bool KUIElement::onSwipe(int32_t nPhase, float fDX, float fDY) { return false; }
bool KUIElement::handleEvent(KEvent *lpEvent) { return false; }
bool KUIElement::handleUserEvent(const char *lpszName, void *lpData) { return false; }
// releaseDownElement calls this once the down slot is empty but before the state changes.
void KUIElement::onDownReleased() {}
// False declines the focus, so an element that keeps this default never becomes the focused one,
// though the previous holder still loses it.
bool KUIElement::onFocusChange(bool bGained) { return false; }
void KUIElement::onChildrenChanged() {}
void KUIElement::move() {}
bool KUIElement::isOpaque() { return false; }
void KUIElement::blit(float fBlend, KMatrix *lpMatrix) {}
void KUIElement::blitOpaquePart(float fBlend, KMatrix *lpMatrix) {}
void KUIElement::blitTranslucentPart(float fBlend, KMatrix *lpMatrix) {}
void KUIElement::blitAfterChildren(float fBlend, KMatrix *lpMatrix) {}
