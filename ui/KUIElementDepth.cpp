// Drawing with the depth buffer: the opaque parts of the elements first,
// front-most first, so that the normal pass that follows draws only what
// they leave visible and the translucent parts.
#include <string.h>

#include "render/KWindow.h"
#include "ui/KUIElement.h"

bool KUIElement::_bDepthMode = false;
float KUIElement::_fDepthCursor = 0;
float KUIElement::_fDepthStep = 0;

void KUIElement::beginDepthBufferBlit() {
  if (_bDepthMode || !_lpWindow) return;
  _bDepthMode = true;
  _fDepthStep = _nTotalElementsCount < 1 ? 0 : -0.99f / (float)_nTotalElementsCount;
  if (_lpRootElement) {
    _lpRootElement->_fDepth = 1.0f;
    _fDepthCursor = 1.0f + _fDepthStep;
    for (KUIElement *lpChild = _lpRootElement->_children.getHead(); lpChild; lpChild = KList<KUIElement>::next(lpChild))
      lpChild->numberForDepth();
  }
  _lpWindow->setBlitDepth(0);
  _lpWindow->begin3d(true, true, K_CULLING_NONE, true);
}

// Tree order: parent before children, children head to tail, so that later
// elements lie nearer.
void KUIElement::numberForDepth() {
  if (_bBeingDestroyed) return;
  _fDepth = _fDepthCursor;
  _fDepthCursor += _fDepthStep;
  for (KUIElement *lpChild = _children.getHead(); lpChild; lpChild = KList<KUIElement>::next(lpChild))
    lpChild->numberForDepth();
}

void KUIElement::endDepthBufferBlit() {
  if (!_bDepthMode) return;
  _bDepthMode = false;
  if (!_lpWindow) return;
  _lpWindow->end3d();
  _lpWindow->setBlitDepth(0);
}

void KUIElement::blitAllFront(int32_t nLayer) {
  if (!_bDepthMode || !_lpWindow || !_lpRootElement) return;
  KMatrix identity;
  _lpRootElement->blitFront(1, nLayer, false, identity, nullptr);
  finishPass();
  freeDeferredMemory();
}

// Drawn opaque in the front pass, so only its translucent part is left for
// the back pass. Inside a stencil mask the front pass draws nothing: it
// would draw outside the mask.
bool KUIElement::drawsInFrontPass(float fAbsBlend) {
  return fAbsBlend >= 1 && !_bStencilMask && _nStencilDepth == 0 && isOpaque();
}

void KUIElement::blitFront(float fParentBlend, int32_t nLayer, bool bForce, const KMatrix &parentMatrix,
                           KUIElement *lpShaderOwner) {
  float fAbsBlend;
  bool bForceChildren;
  if (!prepareToDraw(fParentBlend, nLayer, bForce, parentMatrix, false, fAbsBlend, bForceChildren)) return;
  if (_bStencilMask) return;
  // The shaders the normal pass would use: the element's own, else the
  // nearest one an ancestor sets for its whole subtree.
  KUIElement *lpOwnShader = _lpPixelShader ? this : lpShaderOwner;
  if (_lpPixelShader && _bPixelShaderForSubtree) lpShaderOwner = this;
  bool bCulled = isCulled();
  bool bPrevClipActive = false;
  KRectangle rcPrevClip;
  bool bClips = beginClipping(bPrevClipActive, rcPrevClip);

  KMatrix childMatrix = childParentMatrix();
  // A hook below may delete this element: its clip is put back, and nothing more of it drawn.
  bool bHere = forEachChildToDraw(true, [&](KUIElement *lpChild) {
    if (lpChild->_nLayer == nLayer) lpChild->blitFront(fAbsBlend, nLayer, bForceChildren, childMatrix, lpShaderOwner);
  });

  if (bHere && !bCulled && drawsInFrontPass(fAbsBlend)) {
    KPixelShader *lpShader = lpOwnShader ? lpOwnShader->_lpPixelShader : nullptr;
    const float(*lpParams)[4] = lpOwnShader ? lpOwnShader->_fPixelShaderParams : nullptr;
    bool bSameShader = lpShader == _lpCurrentPixelShader &&
                       (!lpShader || memcmp(lpParams, _fCurrentPixelShaderParams, sizeof(_fCurrentPixelShaderParams)) == 0);
    if (!bSameShader) {
      flushBatch();
      usePixelShader(lpShader, lpParams);
    }
    if (_bWorldMatrix) {
      flushBatch();
      _lpWindow->setWorldMatrix(&_absMatrix);
    }
    _lpWindow->setBlitDepth(_fDepth);
    callHandler([&] { blitOpaquePart(fAbsBlend, &_absMatrix); });
  }
  if (bClips) endClipping(bPrevClipActive, rcPrevClip);
}
