// The normal drawing pass: layer filter, culling, pixel shaders, stencil
// masks, clipping, the world matrix, children and debug bounds. A drawing
// hook may delete its element, its parent or a sibling: the pass then puts
// back the state it changed and draws nothing more of what went.
#include <string.h>

#include <algorithm>

#include "render/KBatch.h"
#include "render/KWindow.h"
#include "ui/KUIElement.h"

bool KUIElement::_bClipActive = false;
KRectangle KUIElement::_rcClip;
int32_t KUIElement::_nStencilDepth = 0;
KPixelShader *KUIElement::_lpCurrentPixelShader = nullptr;
float KUIElement::_fCurrentPixelShaderParams[4][4];

namespace {
bool overlapsStrictly(const KRectangle &a, const KRectangle &b) {
  return a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2;
}
}  // namespace

void KUIElement::blitAll(int32_t nLayer) {
  if (!_lpWindow || !_lpRootElement) return;
  KMatrix identity;
  _lpRootElement->drawPass(nLayer, identity);
  freeDeferredMemory();
}

void KUIElement::blitElements(int32_t nLayer, KMatrix *lpParentMatrix) {
  if (!_lpWindow || !lpParentMatrix) return;
  // Drawn under a borrowed matrix: the next tree update recomputes the
  // subtree from its real parent.
  markDirty();
  // Culling measures against the screen, which may not have been measured yet.
  if (_lpRootElement) _lpRootElement->updateAbsMatrix();
  drawPass(nLayer, *lpParentMatrix);
  if (!isBeingDestroyed(this)) markDirty();
  freeDeferredMemory();
}

// In depth mode this is the back pass, after the front pass drew the opaque parts.
void KUIElement::drawPass(int32_t nLayer, const KMatrix &parentMatrix) {
  _nDrawnElementsCount = 0;
  _nStencilDepth = 0;
  if (_bDepthMode) _lpWindow->begin3d(false, false, K_CULLING_NONE, false);
  blitNormal(1, nLayer, false, parentMatrix, 0);
  finishPass();
}

void KUIElement::finishPass() {
  KMatrix identity;
  _lpWindow->setWorldMatrix(&identity);
  flushBatch();
  if (_lpCurrentPixelShader) usePixelShader(nullptr, nullptr);
}

// Steps every pass shares: the layer and visibility filters and the matrix
// update; false skips the subtree.
bool KUIElement::prepareToDraw(float fParentBlend, int32_t nLayer, bool bForce, const KMatrix &parentMatrix,
                               bool bClearDirty, float &fAbsBlend, bool &bForceChildren) {
  if (this != _lpRootElement && _nLayer != nLayer) return false;
  fAbsBlend = _fBlend * fParentBlend;
  if (!(fAbsBlend > 0) || !_bVisible) return false;
  if (!(_fWidth > 0 && _fHeight > 0) && !_bContainer) return false;
  bForceChildren = false;
  if (_bSubtreeDirty || bForce) {
    if (_bMatrixDirty || bForce) computeMatrices(parentMatrix);
    if (bClearDirty) _bSubtreeDirty = false;
    bForceChildren = true;
  }
  return true;
}

// Off screen, and nothing of it reaches its children.
bool KUIElement::isCulled() {
  if (!_lpRootElement || overlapsStrictly(_rcAbsBoundingRect, _lpRootElement->_rcAbsBoundingRect)) return false;
  bool bSubtreeShader = _lpPixelShader && _bPixelShaderForSubtree;
  bool bClips = _bClipToBounds || _bElementSpaceClipping || _bScreenSpaceClipping;
  return !bSubtreeShader && !_bStencilMask && !bClips;
}

void KUIElement::usePixelShader(KPixelShader *lpShader, const float (*lpParams)[4]) {
  _lpCurrentPixelShader = lpShader;
  if (lpParams) memcpy(_fCurrentPixelShaderParams, lpParams, sizeof(_fCurrentPixelShaderParams));
  else memset(_fCurrentPixelShaderParams, 0, sizeof(_fCurrentPixelShaderParams));
  _lpWindow->setPixelShader(lpShader);
  if (!lpShader) return;
  for (int32_t i = 0; i < 4; i++) _lpWindow->setPixelShaderParam(i, _fCurrentPixelShaderParams[i]);
}

// The element's clip rectangle, within the one active; false when the element
// does not clip.
bool KUIElement::beginClipping(bool &bPrevActive, KRectangle &rcPrev) {
  KRectangle rc;
  if (!getClippingRect(rc)) return false;
  if (_bClipActive) {
    rc.x1 = std::max(rc.x1, _rcClip.x1);
    rc.y1 = std::max(rc.y1, _rcClip.y1);
    rc.x2 = std::min(rc.x2, _rcClip.x2);
    rc.y2 = std::min(rc.y2, _rcClip.y2);
  }
  // Disjoint rectangles leave nothing, not an inverted rectangle.
  rc.x2 = std::max(rc.x1, rc.x2);
  rc.y2 = std::max(rc.y1, rc.y2);
  bPrevActive = _bClipActive;
  rcPrev = _rcClip;
  flushBatch();
  _bClipActive = true;
  _rcClip = rc;
  _lpWindow->setClipRect(true, rc.x1, rc.y1, rc.x2, rc.y2);
  return true;
}

void KUIElement::endClipping(bool bPrevActive, const KRectangle &rcPrev) {
  flushBatch();
  _bClipActive = bPrevActive;
  _rcClip = rcPrev;
  _lpWindow->setClipRect(bPrevActive, rcPrev.x1, rcPrev.y1, rcPrev.x2, rcPrev.y2);
}

void KUIElement::blitNormal(float fParentBlend, int32_t nLayer, bool bForce, const KMatrix &parentMatrix,
                            int32_t nKind) {
  float fAbsBlend;
  bool bForceChildren;
  if (!prepareToDraw(fParentBlend, nLayer, bForce, parentMatrix, nKind != 1, fAbsBlend, bForceChildren)) return;
  if (isCulled()) {
    // Its children may still be on screen.
    if (nKind != 1) blitChildren(fAbsBlend, nLayer, bForceChildren);
    return;
  }
  _nDrawnElementsCount++;
  if (_bDepthMode) _lpWindow->setBlitDepth(_fDepth);
  // Decided before the mask below raises the stencil depth.
  bool bTranslucentOnly = _bDepthMode && drawsInFrontPass(fAbsBlend);

  // What the element's settings make this pass change, kept for putting it
  // back should a hook delete the element.
  const bool bStencil = _bStencilMask, bOwnShader = _lpPixelShader != nullptr;
  const bool bSubtreeShader = bOwnShader && _bPixelShaderForSubtree;
  KPixelShader *lpSavedShader = _lpCurrentPixelShader;
  float fSavedParams[4][4];
  if (_lpPixelShader) {
    flushBatch();
    memcpy(fSavedParams, _fCurrentPixelShaderParams, sizeof(fSavedParams));
    usePixelShader(_lpPixelShader, _fPixelShaderParams);
  }
  if (_bStencilMask) {
    flushBatch();
    _lpWindow->beginStencil(_nStencilDepth == 0, true, _fStencilThreshold, false);
    _nStencilDepth++;
  }
  bool bPrevClipActive = false;
  KRectangle rcPrevClip;
  bool bClips = beginClipping(bPrevClipActive, rcPrevClip);
  if (_bWorldMatrix) {
    flushBatch();
    _lpWindow->setWorldMatrix(&_absMatrix);
  }

  if (nKind != 2) {
    callHandler([&] {
      if (bTranslucentOnly) blitTranslucentPart(fAbsBlend, &_absMatrix);
      else blit(fAbsBlend, &_absMatrix);
    });
  }
  bool bGone = isBeingDestroyed(this);
  if (bStencil && !bGone) {
    // The mask is written; what follows is tested against it.
    flushBatch();
    _lpWindow->beginStencil(false, false, 0, _bStencilInvert);
  }
  if (bOwnShader && !bSubtreeShader) {
    flushBatch();
    usePixelShader(lpSavedShader, fSavedParams);
  }
  if (nKind != 1 && !bGone) {
    blitChildren(fAbsBlend, nLayer, bForceChildren);
    bGone = isBeingDestroyed(this);
    if (!bGone && _bWorldMatrix) {
      flushBatch();
      _lpWindow->setWorldMatrix(&_absMatrix);
    }
    if (!bGone) callHandler([&] { blitAfterChildren(fAbsBlend, &_absMatrix); });
    bGone = isBeingDestroyed(this);
  }

  if (bClips) endClipping(bPrevClipActive, rcPrevClip);
  if (bStencil && --_nStencilDepth == 0) {
    flushBatch();
    _lpWindow->endStencil();
  }
  if (bSubtreeShader) {
    flushBatch();
    usePixelShader(lpSavedShader, fSavedParams);
  }
  if (!bGone && _bDrawBounds) drawBounds();
}

void KUIElement::blitChildren(float fAbsBlend, int32_t nLayer, bool bForce) {
  if (!_children.getHead()) return;
  KMatrix childMatrix = childParentMatrix();
  auto each = [&](int32_t nKind) {
    return forEachChildToDraw(false, [&](KUIElement *lpChild) {
      if (lpChild->_nLayer == nLayer) lpChild->blitNormal(fAbsBlend, nLayer, bForce, childMatrix, nKind);
    });
  };
  if (!_bDrawSiblingsFirst) {
    each(0);
    return;
  }
  // Every child itself first, then everything above the children.
  if (!each(1)) return;
  if (!_bWorldMatrix) {
    flushBatch();
    _lpWindow->setWorldMatrix(&_absMatrix);
  }
  each(2);
}

void KUIElement::drawBounds() {
  flushBatch();
  // The batch draws only with a texture, and debug circles go through it:
  // the box graphic gets one white texel when it first draws.
  if (_lpBoxGraphic && !(_lpBoxGraphic->getTextureWidth() > 0)) {
    static const uint32_t nWhite = 0xffffffffu;
    _lpBoxGraphic->makePictureFromArray(&nWhite, 1, 1, true, true, false, nullptr);
  }
  if (!_bWorldMatrix) _lpWindow->setWorldMatrix(&_absMatrix);
  const KUIBounds *lpBounds = _lpBounds ? _lpBounds : &_defaultBounds;
  lpBounds->draw(_lpBoxGraphic, _lpBatch, _fBoundsColor[0], _fBoundsColor[1], _fBoundsColor[2], _fBoundsColor[3]);
}
