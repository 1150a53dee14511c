// Geometry of an element: setters, the local and absolute matrices, bounding
// rectangles and the lazy tree update.
#include <string.h>

#include <algorithm>

#include "ui/KUIElement.h"

namespace {
const float kDegreesToRadians = 3.1415927f / 180;

bool hasArea(const KUIElement *lpElement) { return lpElement->_fWidth > 0 && lpElement->_fHeight > 0; }

// A move by (x, y, 0) followed by the matrix: the product with a translation
// matrix, summed in the same order, without the products by 0 and 1.
KMatrix translatedBy(float fX, float fY, const KMatrix &matrix) {
  KMatrix result = matrix;
  const float *m = matrix.m;
  for (int c = 0; c < 4; c++) result.m[12 + c] = fX * m[c] + fY * m[4 + c] + m[12 + c];
  return result;
}
// Whether a matrix works in the plane only: its z row and column and its
// last column are those of the identity, as for every element without a 3D
// user matrix.
inline bool isPlanar(const KMatrix &matrix) {
  const float *m = matrix.m;
  return m[2] == 0 && m[3] == 0 && m[6] == 0 && m[7] == 0 && m[8] == 0 && m[9] == 0 && m[10] == 1 && m[11] == 0 &&
         m[14] == 0 && m[15] == 1;
}

// The product of two planar matrices: the six entries that are not the
// identity's, summed in the order of the full product, without its terms
// that are products by 0 and its products by 1. Written out entry by entry:
// of a loop over the rows, the optimiser kept the row list in memory.
KMatrix multiplyPlanar(const KMatrix &a, const KMatrix &b) {
  KMatrix result;
  auto entry = [&](int r, int c) { return 0.0f + a.m[r * 4] * b.m[c] + a.m[r * 4 + 1] * b.m[4 + c]; };
  result.m[0] = entry(0, 0);
  result.m[1] = entry(0, 1);
  result.m[4] = entry(1, 0);
  result.m[5] = entry(1, 1);
  result.m[12] = entry(3, 0) + b.m[12];  // row 3 of a ends in 1
  result.m[13] = entry(3, 1) + b.m[13];
  return result;
}

KMatrix multiply(const KMatrix &a, const KMatrix &b) {
  return isPlanar(a) && isPlanar(b) ? multiplyPlanar(a, b) : a.multiply(b);
}

// Shared by every element whose user matrix is the identity; made on first
// use, so that elements made by static initialisers find it too.
const KMatrix &identityMatrix() {
  static const KMatrix identity;
  return identity;
}
}  // namespace

void KUIElement::markDirty() {
  _bSubtreeDirty = true;
  _bMatrixDirty = true;
  markUpdatePending();
}

// Ancestors of a pending element are pending, so the climb stops at the
// first one already marked.
void KUIElement::markUpdatePending() {
  _bUpdatePending = true;
  _bPointerWalkDue = true;
  for (KUIElement *lpAncestor = _lpParentElement; lpAncestor && !lpAncestor->_bUpdatePending;
       lpAncestor = lpAncestor->_lpParentElement)
    lpAncestor->_bUpdatePending = true;
}

void KUIElement::setPosition(float fX, float fY) {
  if (fX == _fPosX && fY == _fPosY) return;
  _fPosX = fX;
  _fPosY = fY;
  markDirty();
  markHoverDirty();
}

void KUIElement::setPositionOffset(float fX, float fY) {
  if (fX == _fPosOffsetX && fY == _fPosOffsetY) return;
  _fPosOffsetX = fX;
  _fPosOffsetY = fY;
  markDirty();
  markHoverDirty();
}

void KUIElement::setSize(float fWidth, float fHeight) {
  if (fWidth == _fWidth && fHeight == _fHeight) return;
  _fWidth = fWidth;
  _fHeight = fHeight;
  markDirty();
  markHoverDirty();
  _defaultBounds._shape.setRectangle(0, 0, fWidth, fHeight);
  if (_bCenterNormalized) {
    _fCenterX = _fNormalizedCenterX * fWidth;
    _fCenterY = _fNormalizedCenterY * fHeight;
  }
  if (!_bAnchorSet) {
    _fAnchorX = fWidth / 2;
    _fAnchorY = fHeight / 2;
  } else if (_bAnchorNormalized) {
    _fAnchorX = _fNormalizedAnchorX * fWidth;
    _fAnchorY = _fNormalizedAnchorY * fHeight;
  }
  if (KUIElement *lpParent = _lpParentElement) callHandler([&] { lpParent->onChildrenChanged(); });
}

void KUIElement::setCenter(float fX, float fY) {
  if (fX == _fCenterX && fY == _fCenterY && !_bCenterNormalized) return;
  _bCenterNormalized = false;
  _fCenterX = fX;
  _fCenterY = fY;
  markDirty();
  markHoverDirty();
}

void KUIElement::setNormalizedCenter(float fX, float fY) {
  if (_bCenterNormalized && fX == _fNormalizedCenterX && fY == _fNormalizedCenterY) return;
  _bCenterNormalized = true;
  _fNormalizedCenterX = fX;
  _fNormalizedCenterY = fY;
  _fCenterX = fX * _fWidth;
  _fCenterY = fY * _fHeight;
  markDirty();
  markHoverDirty();
}

void KUIElement::setAnchor(float fX, float fY) {
  if (_bAnchorSet && !_bAnchorNormalized && fX == _fAnchorX && fY == _fAnchorY) return;
  _bAnchorSet = true;
  _bAnchorNormalized = false;
  _fAnchorX = fX;
  _fAnchorY = fY;
  markDirty();
  markHoverDirty();
}

void KUIElement::setNormalizedAnchor(float fX, float fY) {
  if (_bAnchorSet && _bAnchorNormalized && fX == _fNormalizedAnchorX && fY == _fNormalizedAnchorY) return;
  _bAnchorSet = true;
  _bAnchorNormalized = true;
  _fNormalizedAnchorX = fX;
  _fNormalizedAnchorY = fY;
  _fAnchorX = fX * _fWidth;
  _fAnchorY = fY * _fHeight;
  markDirty();
  markHoverDirty();
}

void KUIElement::setBlend(float fBlend) {
  if (!(fBlend > 0)) fBlend = 0;  // also NaN
  if (fBlend > 1) fBlend = 1;
  if (!(_fBlend > 0) && fBlend > 0) {
    // Matrices went stale while the element was not shown.
    markDirty();
    markHoverDirty();
  } else if (_fBlend > 0 && fBlend == 0) {
    markHoverDirty();
  }
  // The absolute blend of the whole subtree follows.
  if (fBlend != _fBlend) markUpdatePending();
  _fBlend = fBlend;
}

void KUIElement::setVisibility(bool bVisible) {
  if (bVisible == _bVisible) return;
  _bVisible = bVisible;
  markDirty();
  markHoverDirty();
}

void KUIElement::setDispatchInputIfInvisible(bool bDispatch) {
  if (bDispatch == _bDispatchInputIfInvisible) return;
  _bDispatchInputIfInvisible = bDispatch;
  markDirty();
  markHoverDirty();
}

void KUIElement::setScale(float fScale) { setScaleXY(fScale, fScale); }

void KUIElement::setScaleXY(float fScaleX, float fScaleY) {
  if (fScaleX == _fScaleX && fScaleY == _fScaleY) return;
  _fScaleX = fScaleX;
  _fScaleY = fScaleY;
  markDirty();
  markHoverDirty();
}

void KUIElement::setScaleToDimensions(float fWidth, float fHeight) {
  setScaleXY(_fWidth > 0 ? fWidth / _fWidth : 0, _fHeight > 0 ? fHeight / _fHeight : 0);
}

void KUIElement::setScaleToMaxDimension(float fSize) {
  setScale(hasArea(this) ? fSize / std::max(_fWidth, _fHeight) : 0);
}

void KUIElement::setZAngle(float fDegrees) {
  if (fDegrees == _fZAngle) return;
  _fZAngle = fDegrees;
  markDirty();
  markHoverDirty();
}

void KUIElement::setShear(float fX, float fY) {
  if (fX == _fShearX && fY == _fShearY) return;
  _fShearX = fX;
  _fShearY = fY;
  markDirty();
  markHoverDirty();
}

void KUIElement::setMatrix(KMatrix *lpMatrix) {
  if (!lpMatrix) return;
  bool bChanged = false;
  for (int i = 0; i < 16; i++)
    if (_matrix.m[i] != lpMatrix->m[i]) bChanged = true;
  _matrix = *lpMatrix;
  // Bit for bit: a -0 entry is not the identity's, as it may change sums.
  _bUserMatrixIdentity = memcmp(&_matrix, &identityMatrix(), sizeof(KMatrix)) == 0;
  if (bChanged) {
    markDirty();
    markHoverDirty();
  }
}

void KUIElement::applyRotationBeforeScale(bool bEnable) {
  if (bEnable == _bRotationBeforeScale) return;
  _bRotationBeforeScale = bEnable;
  _bMatrixDirty = true;
}

void KUIElement::copyFromTemplate(KUIElement *lpTemplate) {
  if (!lpTemplate) return;
  _bAnchorSet = false;
  _bAnchorNormalized = false;
  _bCenterNormalized = false;
  setSize(lpTemplate->_fWidth, lpTemplate->_fHeight);
  if (lpTemplate->_bCenterNormalized)
    setNormalizedCenter(lpTemplate->_fNormalizedCenterX, lpTemplate->_fNormalizedCenterY);
  else
    setCenter(lpTemplate->_fCenterX, lpTemplate->_fCenterY);
  setBlend(lpTemplate->_fBlend);
  setZAngle(lpTemplate->_fZAngle);
  setScaleXY(lpTemplate->_fScaleX, lpTemplate->_fScaleY);
  if (lpTemplate->_bAnchorSet) {
    if (lpTemplate->_bAnchorNormalized) {
      setNormalizedAnchor(lpTemplate->_fNormalizedAnchorX, lpTemplate->_fNormalizedAnchorY);
    } else {
      if (_fAnchorX != lpTemplate->_fAnchorX || _fAnchorY != lpTemplate->_fAnchorY) markDirty();
      _bAnchorSet = true;
      _fAnchorX = lpTemplate->_fAnchorX;
      _fAnchorY = lpTemplate->_fAnchorY;
    }
  }
  setShear(lpTemplate->_fShearX, lpTemplate->_fShearY);
  setTouchMargin(lpTemplate->_fTouchMargin);
  setButtonIndex(lpTemplate->_nButtonIndex);
}

// Matrices.

void KUIElement::computeMatrices(const KMatrix &parentMatrix) {
  // The pivot (anchor plus centre) is moved to the origin, sheared, turned
  // and scaled there, then lands at position + pivot - offset.
  float fAX = _fAnchorX + _fCenterX, fAY = _fAnchorY + _fCenterY;
  const KMatrix &user = _bUserMatrixIdentity ? identityMatrix() : _matrix;
  KMatrix local = translatedBy(_fPosX + fAX - _fPosOffsetX, -(_fPosY + fAY - _fPosOffsetY), user);
  auto scale = [&]() {
    if (_fScaleX == 1 && _fScaleY == 1) return;
    for (int c = 0; c < 4; c++) {
      local.m[c] *= _fScaleX;
      local.m[4 + c] *= _fScaleY;
    }
  };
  // The y axis is flipped here, so the negative angle turns clockwise on screen.
  auto rotate = [&]() {
    if (_fZAngle != 0) local = KMatrix::rotate(local, -_fZAngle * kDegreesToRadians);
  };
  if (_bRotationBeforeScale) {
    rotate();
    scale();
  } else {
    scale();
    rotate();
  }
  if (_fShearX != 0 || _fShearY != 0) {
    for (int c = 0; c < 4; c++) {
      float fRow0 = local.m[c];
      local.m[c] = fRow0 + _fShearY * local.m[4 + c];
      local.m[4 + c] = local.m[4 + c] + _fShearX * fRow0;
    }
  }
  // Worked out on the stack and stored once: read back from the element
  // right after their stores, the matrices and the rectangle would wait for
  // the element's lines.
  const KMatrix localMatrix = translatedBy(-fAX, fAY, local);
  const KMatrix absMatrix = multiply(localMatrix, parentMatrix);
  _localMatrix = localMatrix;
  _absMatrix = absMatrix;
  _bMatrixDirty = false;
  _bInverseDirty = true;

  // The moved shapes wait for collisions to ask for them; the bounding
  // rectangle is that of the moved top shape, found without moving a
  // rectangle (what most bounds are).
  _lpPlacedBounds = nullptr;
  const KUIBounds *lpBounds = _lpBounds ? _lpBounds : &_defaultBounds;
  KRectangle rect;
  if (_lpBounds && _lpBounds->_shape.nKind == K_UIBOUNDS_EVERYTHING) {
    rect = _lpRootElement ? _lpRootElement->_rcAbsBoundingRect : KRectangle();
  } else if (!lpBounds->_shape.getMovedRectangleBounds(absMatrix, rect)) {
    rect = placedBounds()->getBoundingRect();
  }
  _rcAbsBoundingRect = rect;
  _rcAbsTreeBoundingRect = rect;
  // Ancestors' tree rectangles only grow until they are recomputed.
  for (KUIElement *lpAncestor = _lpParentElement; lpAncestor; lpAncestor = lpAncestor->_lpParentElement) {
    KRectangle &tree = lpAncestor->_rcAbsTreeBoundingRect;
    tree.x1 = std::min(tree.x1, rect.x1);
    tree.y1 = std::min(tree.y1, rect.y1);
    tree.x2 = std::max(tree.x2, rect.x2);
    tree.y2 = std::max(tree.y2, rect.y2);
  }
  if (_bElementSpaceClipping) {
    KUITransformPoint(_absMatrix, _rcElementClip.x1, _rcElementClip.y1, _rcScreenClip.x1, _rcScreenClip.y1);
    KUITransformPoint(_absMatrix, _rcElementClip.x2, _rcElementClip.y2, _rcScreenClip.x2, _rcScreenClip.y2);
  }
  placeInSpatialHash();
}

KUIBounds *KUIElement::placedBounds() {
  KUIBounds *lpBounds = _lpBounds ? _lpBounds : &_defaultBounds;
  if (_lpPlacedBounds == lpBounds && lpBounds->_lpPlacedBy == this) return lpBounds;
  lpBounds->transform(_absMatrix);
  lpBounds->_lpPlacedBy = this;
  _lpPlacedBounds = lpBounds;
  return lpBounds;
}

// Children are moved back by this element's position offset.
KMatrix KUIElement::childParentMatrix() const {
  if (_fPosOffsetX == 0 && _fPosOffsetY == 0) return _absMatrix;
  KMatrix offset;
  offset.setTranslation(_fPosOffsetX, -_fPosOffsetY, 0);
  return offset.multiply(_absMatrix);
}

void KUIElement::updateTree(float fParentBlend, const KMatrix &parentMatrix, bool bForce, bool bRebuildDispatch) {
  float fAbsBlend = _fBlend * fParentBlend;
  bool bBlendChanged = fAbsBlend != _fAbsBlend;
  _fAbsBlend = fAbsBlend;
  _bUpdatePending = false;
  bool bForceChildren = false;
  if (_bSubtreeDirty || bForce) {
    if (_fAbsBlend > 0 && (_bVisible || _bDispatchInputIfInvisible) && (hasArea(this) || _bContainer)) {
      if (_bMatrixDirty || bForce) computeMatrices(parentMatrix);
      _bSubtreeDirty = false;
      bForceChildren = true;
    }
  }
  if (bRebuildDispatch) {
    _lpDispatchHead = _lpDispatchTail = nullptr;
    _bFrameOrderStale = true;
  }
  if (!_children.getHead()) return;
  // Otherwise only the children holding pending work are visited: the rest
  // of the tree is as the last update left it.
  bool bVisitAll = bForceChildren || bBlendChanged || bRebuildDispatch;
  if (_fPosOffsetX == 0 && _fPosOffsetY == 0) {
    updateChildren(_absMatrix, bForceChildren, bVisitAll, bRebuildDispatch);
  } else {
    KMatrix shifted = childParentMatrix();
    updateChildren(shifted, bForceChildren, bVisitAll, bRebuildDispatch);
  }
}

void KUIElement::updateChildren(const KMatrix &childMatrix, bool bForce, bool bVisitAll, bool bRebuildDispatch) {
  // Nothing here calls into element code: the children stay as they are.
  auto movesMatrices = [&](const KUIElement *lpChild) {
    return (bVisitAll || lpChild->_bUpdatePending) && (bForce || lpChild->_bMatrixDirty);
  };
  // A child's bounds lie outside it: they are asked for three children
  // early, when the child's own line that points at them is likely at hand.
  const std::vector<KUIElement *> &order = getDrawOrder();
  const size_t nBoundsAhead = 3;
  for (size_t i = 0; i < order.size(); i++) {
    KUIElement *lpChild = order[i];
    if (i + nBoundsAhead < order.size()) {
      const KUIElement *lpNear = order[i + nBoundsAhead];
      if (movesMatrices(lpNear)) {
        const KUIBounds *lpBounds = lpNear->_lpBounds ? lpNear->_lpBounds : &lpNear->_defaultBounds;
        __builtin_prefetch(&lpBounds->_shape.nKind);
        __builtin_prefetch(&lpBounds->_shape.fRectY2);
      }
    }
    if (bRebuildDispatch) {
      // Front-most first; frozen elements take no input and run no frame pass.
      lpChild->_lpDispatchPrev = nullptr;
      if (lpChild->_bFrozen) {
        lpChild->_lpDispatchParent = lpChild->_lpDispatchNext = nullptr;
      } else {
        lpChild->_lpDispatchParent = this;
        lpChild->_lpDispatchNext = _lpDispatchHead;
        if (_lpDispatchHead) _lpDispatchHead->_lpDispatchPrev = lpChild;
        else _lpDispatchTail = lpChild;
        _lpDispatchHead = lpChild;
      }
    }
    if (bVisitAll || lpChild->_bUpdatePending) lpChild->updateTree(_fAbsBlend, childMatrix, bForce, bRebuildDispatch);
  }
}

bool KUIElement::updateAbsMatrix() {
  bool bParentRecomputed = _lpParentElement && _lpParentElement->updateAbsMatrix();
  if (bParentRecomputed) _bMatrixDirty = true;
  if (!_bMatrixDirty) return false;
  computeMatrices(_lpParentElement ? _lpParentElement->childParentMatrix() : KMatrix());
  return true;
}

KMatrix KUIElement::getAbsMatrix() {
  updateAbsMatrix();
  return _absMatrix;
}

KMatrix KUIElement::getLocalMatrix() {
  updateAbsMatrix();
  return _localMatrix;
}

void KUIElement::getAbsPosition(float fX, float fY, float &fAbsX, float &fAbsY) {
  updateAbsMatrix();
  KUITransformPoint(_absMatrix, fX, fY, fAbsX, fAbsY);
}

KRectangle KUIElement::getAbsBoundingRect() {
  updateAbsMatrix();
  return _rcAbsBoundingRect;
}

KRectangle KUIElement::getAbsTreeBoundingRect() {
  updateAbsMatrix();
  return _rcAbsTreeBoundingRect;
}

// Animations: each arms its counters and sets its bit of the mask.

void KUIElement::animatePosition(float fFromX, float fFromY, float fToX, float fToY, double dDelay, double dDuration,
                                 KCounterFunction nFunction) {
  _counters[K_UIELEMENT_COUNTER_POSX].start(fFromX, fToX, dDelay, dDuration, nFunction);
  _counters[K_UIELEMENT_COUNTER_POSY].start(fFromY, fToY, dDelay, dDuration, nFunction);
  _nAnimationFlags |= K_UIELEMENT_ANIM_POSITION;
  markPointerWalkDue();  // an animating element takes no pointer
}

void KUIElement::animatePositionTo(float fToX, float fToY, double dDelay, double dDuration, KCounterFunction nFunction) {
  animatePosition(_fPosX, _fPosY, fToX, fToY, dDelay, dDuration, nFunction);
}

void KUIElement::animateBlend(float fFrom, float fTo, double dDelay, double dDuration, KCounterFunction nFunction) {
  _counters[K_UIELEMENT_COUNTER_BLEND].start(fFrom, fTo, dDelay, dDuration, nFunction);
  _nAnimationFlags |= K_UIELEMENT_ANIM_BLEND;
  markPointerWalkDue();  // an animating element takes no pointer
}

void KUIElement::animateBlendTo(float fTo, double dDelay, double dDuration, KCounterFunction nFunction) {
  animateBlend(_fBlend, fTo, dDelay, dDuration, nFunction);
}

void KUIElement::animateScale(float fFrom, float fTo, double dDelay, double dDuration, KCounterFunction nFunction) {
  animateScaleXY(fFrom, fFrom, fTo, fTo, dDelay, dDuration, nFunction);
}

void KUIElement::animateScaleTo(float fTo, double dDelay, double dDuration, KCounterFunction nFunction) {
  animateScaleXY(_fScaleX, _fScaleY, fTo, fTo, dDelay, dDuration, nFunction);
}

void KUIElement::animateScaleXY(float fFromX, float fFromY, float fToX, float fToY, double dDelay, double dDuration,
                                KCounterFunction nFunction) {
  _counters[K_UIELEMENT_COUNTER_SCALEX].start(fFromX, fToX, dDelay, dDuration, nFunction);
  _counters[K_UIELEMENT_COUNTER_SCALEY].start(fFromY, fToY, dDelay, dDuration, nFunction);
  _nAnimationFlags |= K_UIELEMENT_ANIM_SCALE;
  markPointerWalkDue();  // an animating element takes no pointer
}

void KUIElement::animateScaleXYTo(float fToX, float fToY, double dDelay, double dDuration, KCounterFunction nFunction) {
  animateScaleXY(_fScaleX, _fScaleY, fToX, fToY, dDelay, dDuration, nFunction);
}

void KUIElement::animateZAngle(float fFrom, float fTo, double dDelay, double dDuration, KCounterFunction nFunction) {
  _counters[K_UIELEMENT_COUNTER_ZANGLE].start(fFrom, fTo, dDelay, dDuration, nFunction);
  _nAnimationFlags |= K_UIELEMENT_ANIM_ZANGLE;
  markPointerWalkDue();  // an animating element takes no pointer
}

void KUIElement::animateZAngleTo(float fTo, double dDelay, double dDuration, KCounterFunction nFunction) {
  animateZAngle(_fZAngle, fTo, dDelay, dDuration, nFunction);
}

void KUIElement::animateShear(float fFromX, float fFromY, float fToX, float fToY, double dDelay, double dDuration,
                              KCounterFunction nFunction) {
  _counters[K_UIELEMENT_COUNTER_SHEARX].start(fFromX, fToX, dDelay, dDuration, nFunction);
  _counters[K_UIELEMENT_COUNTER_SHEARY].start(fFromY, fToY, dDelay, dDuration, nFunction);
  _nAnimationFlags |= K_UIELEMENT_ANIM_SHEAR;
  markPointerWalkDue();  // an animating element takes no pointer
}

void KUIElement::animateShearTo(float fToX, float fToY, double dDelay, double dDuration, KCounterFunction nFunction) {
  animateShear(_fShearX, _fShearY, fToX, fToY, dDelay, dDuration, nFunction);
}
