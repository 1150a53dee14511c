// Render targets of the Direct3D 11 graphic: a texture with a render-target
// view and, when asked for and the window has one, its own depth buffer; the
// four-deep target stack and the window's output around it.
#include <string.h>

#include "core/KQEL.h"
#include "render/KTexels.h"
#include "render/d3d11/KD3D11Objects.h"
#include "render/d3d11/KGraphicD3D11.h"
#include "render/d3d11/KWindowD3D11.h"

// beginRenderToTarget() pushes a graphic, endRenderToTarget() pops, and releaseTargetSurfaces()
// removes a graphic whose views are about to go.
KTargetStack<KGraphicD3D11> KGraphicD3D11::_targets;

namespace {

// releaseLater() takes a plain function and an untyped pointer. One function serves both kinds of
// view because each derives from IUnknown.
void releaseOnWindowThread(void *lpObject) { ((IUnknown *)lpObject)->Release(); }

// The batches' correction of transformed vertices: the window's outside
// targets, none inside.
void setTransformedCorrection(bool bWindow) {
  KWindowD3D11 *lpWindow = KGraphicD3D11::_lpWindow;
  const KPictureLayout &layout = lpWindow->_layout;
  bool bCorrect = bWindow && layout.bCorrected;
  KGraphicD3D11::_bCorrectTransformed = bCorrect;
  // A 640 pixel wide game shown at 1280 gets scale 2 on the window. Inside a target the scale is 1
  // and the offset 0, so vertices land on the target's own pixels.
  KGraphicD3D11::_fTransformedScaleX =
      bCorrect && layout.nGameWidth ? (float)layout.nActualWidth / (float)layout.nGameWidth : 1;
  KGraphicD3D11::_fTransformedScaleY =
      bCorrect && layout.nGameHeight ? (float)layout.nActualHeight / (float)layout.nGameHeight : 1;
  KGraphicD3D11::_fTransformedOffsetX = bCorrect ? (float)layout.nOffsetX : 0;
  KGraphicD3D11::_fTransformedOffsetY = bCorrect ? (float)layout.nOffsetY : 0;
}

}  // namespace

// Both checks come before createRenderTarget(), whose first act is to free the current picture.
bool KGraphicD3D11::makeRenderTarget(int32_t nWidth, int32_t nHeight, bool bTrueColor, bool bAlpha, bool bDepth) {
  if (!checkPictureSize("makeRenderTarget", nWidth, nHeight, true) || !waitForDevice()) return false;
  return createRenderTarget(nWidth, nHeight, bTrueColor, bAlpha, bDepth);
}

bool KGraphicD3D11::createRenderTarget(int32_t nWidth, int32_t nHeight, bool bTrueColor, bool bAlpha, bool bDepth) {
  freePicture();
  // The three wishes are kept so that remakeRenderTarget() can repeat the call with them.
  _bTrueColor = bTrueColor;
  _bAlpha = bAlpha;
  _bWantDepth = bDepth;
  KTextureSize size = getMinimumTextureSize(nWidth, nHeight, getTextureLimits().bNonSquare);
  if (!createTexture(0, size.nWidth, size.nHeight, true, false)) return false;
  _nTextureCount = 1;
  ID3D11Resource *lpTexture = nullptr;
  // GetResource adds a reference to the texture, which kRelease gives back below once the target
  // view has been made from it.
  getTextureView(0)->GetResource(&lpTexture);
  ID3D11RenderTargetView *lpView = nullptr;
  HRESULT hr = lpTexture ? _lpD3DDevice->CreateRenderTargetView(lpTexture, nullptr, &lpView) : E_FAIL;
  kRelease(&lpTexture);
  // Without its view the target still exists: drawing into it shows nothing.
  if (FAILED(hr)) {
    KQEL::logMessage("D3D11: CreateRenderTargetView failed with 0x%X while creating a render target, ERROR",
                     (unsigned)hr);
    lpView = nullptr;
  }
  _lpTargetSurface = lpView;
  // A depth buffer has to match the size of the target view it is bound with, so it takes the
  // texture's size and not the requested one.
  if (bDepth && _lpWindow && _lpWindow->_lpDepthStencilView && !createTargetDepth(size.nWidth, size.nHeight)) {
    return false;
  }
  // The graphic keeps the requested size and the texture entry the size really created.
  // beginRenderToTarget() passes both to the window.
  _fWidth = (float)nWidth;
  _fHeight = (float)nHeight;
  _textures[0].fWidth = (float)size.nWidth;
  _textures[0].fHeight = (float)size.nHeight;
  _nPieceCount = 0;
  _bIsRenderTarget = true;
  // A new texture has no defined contents, so the first beginRenderToTarget() clears it.
  _bClearOnBegin = true;
  return true;
}

bool KGraphicD3D11::createTargetDepth(int32_t nWidth, int32_t nHeight) {
  D3D11_TEXTURE2D_DESC desc = kTextureDesc(nWidth, nHeight, DXGI_FORMAT_D24_UNORM_S8_UINT, D3D11_USAGE_DEFAULT,
                                           D3D11_BIND_DEPTH_STENCIL, 0);
  ID3D11Texture2D *lpTexture = nullptr;
  HRESULT hr = _lpD3DDevice->CreateTexture2D(&desc, nullptr, &lpTexture);
  if (FAILED(hr)) {
    KQEL::logMessage("D3D11: CreateTexture2D failed with 0x%X while creating a render target depth buffer, ERROR",
                     (unsigned)hr);
    return false;
  }
  D3D11_DEPTH_STENCIL_VIEW_DESC view = {};
  view.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
  view.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
  ID3D11DepthStencilView *lpDepthView = nullptr;
  hr = _lpD3DDevice->CreateDepthStencilView(lpTexture, &view, &lpDepthView);
  kRelease(&lpTexture);  // the view holds it
  if (FAILED(hr)) {
    KQEL::logMessage(
        "D3D11: CreateDepthStencilView failed with 0x%X while creating a render target depth buffer, ERROR",
        (unsigned)hr);
    return false;
  }
  // Stored only once both the texture and the view exist; a failure above leaves the field as it
  // was.
  _lpDepthSurface = lpDepthView;
  return true;
}

// The arguments are passed by value, so they outlive the freePicture() that createRenderTarget()
// starts with. The old pixels do not come back: the new target is cleared when next begun.
void KGraphicD3D11::remakeRenderTarget() {
  createRenderTarget((int32_t)_fWidth, (int32_t)_fHeight, _bTrueColor, _bAlpha, _bWantDepth);
}

void KGraphicD3D11::releaseTargetSurfaces() {
  KWindowD3D11 *lpWindow = KWindowD3D11::_lpCurrent;
  if (_lpTargetSurface && lpWindow && !lpWindow->isWindowThread()) {
    // Off the window's thread the window releases the views at its next
    // flip; a target is on the stack only while that thread draws into it.
    if (_lpDepthSurface) lpWindow->releaseLater(_lpDepthSurface, releaseOnWindowThread);
    lpWindow->releaseLater(_lpTargetSurface, releaseOnWindowThread);
    _lpDepthSurface = _lpTargetSurface = nullptr;
    _bContentsLost = true;
    return;
  }
  // Leaves the stack before its views are released, so that no later resume finds a target without
  // them.
  _targets.remove(this);
  if (!_lpTargetSurface && !_lpDepthSurface) return;
  ID3D11DepthStencilView *lpDepthView = (ID3D11DepthStencilView *)_lpDepthSurface;
  ID3D11RenderTargetView *lpView = (ID3D11RenderTargetView *)_lpTargetSurface;
  kRelease(&lpDepthView);
  kRelease(&lpView);
  _lpDepthSurface = _lpTargetSurface = nullptr;
  _bContentsLost = true;
}

// Redirects the window's output to this target. If the graphic is no target, has no target view or
// cannot draw, nothing is pushed and the output stays where it was.
void KGraphicD3D11::beginRenderToTarget() {
  if (!_bIsRenderTarget || !_lpTargetSurface || !canDraw()) return;
  _targets.push(this);

  setTransformedCorrection(false);
  _lpWindow->beginTargetOutput((ID3D11RenderTargetView *)_lpTargetSurface, (ID3D11DepthStencilView *)_lpDepthSurface,
                               (int32_t)_fWidth, (int32_t)_fHeight, (int32_t)_textures[0].fWidth,
                               (int32_t)_textures[0].fHeight);
  // A cleared target becomes transparent black.
  float fClearColor[4];
  // setWorldView() is given no clear colour of its own, so the window's is put aside, zeroed for
  // the call and restored after it.
  memcpy(fClearColor, _lpWindow->_fClearColor, sizeof(fClearColor));
  memset(_lpWindow->_fClearColor, 0, sizeof(fClearColor));
  _lpWindow->setWorldView(0, 0, 0, 1, _bClearOnBegin);
  memcpy(_lpWindow->_fClearColor, fClearColor, sizeof(fClearColor));
  // Later begins keep what was drawn, including the begin that resumes this target after an inner
  // one ends.
  _bClearOnBegin = false;
  // Comes last so that the identity matrix and the empty cache hold for the first draw into the
  // target.
  resetDrawState();
}

// Goes back to the window first and only then resumes an outer target. With B begun inside A,
// ending B restores the window's output and correction, then A's beginRenderToTarget() switches
// both to A again. The stack is not told which graphic ended, so begins and ends must nest.
void KGraphicD3D11::endRenderToTarget() {
  if (!_bIsRenderTarget || !_targets.depth() || !canDraw()) return;
  _lpWindow->endTargetOutput();
  resetDrawState();
  setTransformedCorrection(true);
  _lpWindow->setWorldView(0, 0, 0, 1, false);

  // An outer target becomes current again, uncleared.
  _targets.popAndResume([](KGraphicD3D11 *lpOuter) { lpOuter->beginRenderToTarget(); });
}

// Ends targets that were left open, logging a line for each one handed over. The draw state is
// reset even when none was open.
void KGraphicD3D11::checkMissingEndRenderToTarget() {
  _targets.endAll([](KGraphicD3D11 *lpOpen) {
    KQEL::logMessage("D3D11: missing endRenderToTarget");
    lpOpen->endRenderToTarget();
  });
  resetDrawState();
}
