// Render targets of the Direct3D 9 graphic and the back end's binding to the
// window's device: creation with a depth surface, the flush of file-backed
// textures when video memory runs out, the four-deep target stack and the
// window's view state around it.
#include "core/KQEL.h"
#include "render/KTexels.h"
#include "render/KWindowCaps.h"
#include "render/d3d9/KGraphicD3D9.h"
#include "render/d3d9/KWindowD3D9.h"

// A positive nOutOfMemoryTargets makes that many target creations report a lack of video memory,
// which exercises the flushing path.
KGraphicD3D9Seams KGraphicD3D9::_seams = {0};
// The window and device are shared by all graphics of this class and bound by
// createBackBufferSurfaces; no reference is taken on either there.
KWindowD3D9 *KGraphicD3D9::_lpWindow = nullptr;
IDirect3DDevice9 *KGraphicD3D9::_lpDevice = nullptr;
// These two surfaces do hold references. They are what endRenderToTarget puts back on the device,
// and either may be null when its fetch failed.
IDirect3DSurface9 *KGraphicD3D9::_lpBackBuffer = nullptr;
IDirect3DSurface9 *KGraphicD3D9::_lpDepthStencil = nullptr;
// Slot 0 is the target being drawn into and higher slots are the outer ones it interrupted. Only
// the first _nTargetDepth slots are valid.
KGraphicD3D9 *KGraphicD3D9::_lpTargets[4] = {};
int32_t KGraphicD3D9::_nTargetDepth = 0;

namespace {

// Both lists are tried from first to last. Every format here has stencil bits, while the depth
// list starts with plain 16-bit depth and takes stencil formats as fallbacks.
const D3DFORMAT kStencilDepthFormats[] = {D3DFMT_D15S1, D3DFMT_D24S8, D3DFMT_D24X4S4};
const D3DFORMAT kDepthFormats[] = {D3DFMT_D16, D3DFMT_D15S1, D3DFMT_D24X8, D3DFMT_D32, D3DFMT_D24S8, D3DFMT_D24X4S4};

// Takes a void pointer so that one callback serves both the depth and the colour surface in
// releaseLater.
void releaseOnWindowThread(void *lpObject) { ((IUnknown *)lpObject)->Release(); }

// The pointer is taken by reference and cleared, so a second call on the same variable does
// nothing.
template <class T> void releaseInterface(T *&lpInterface) {
  if (lpInterface) lpInterface->Release();
  lpInterface = nullptr;
}

// The batches' mapping of the window outside targets: its aspect correction.
void setWindowScreenMapping(const KWindowD3D9 *lpWindow) {
  const KPictureLayout &layout = lpWindow->_layout;
  KGraphicD3D9::_screenMapping = {layout.bCorrected, layout.fScaleX, layout.fScaleY, (float)layout.nOffsetX,
                                  (float)layout.nOffsetY};
}

}  // namespace

bool KGraphicD3D9::makeRenderTarget(int32_t nWidth, int32_t nHeight, bool bTrueColor, bool bAlpha, bool bDepth) {
  // The product is computed in 64 bits because 65536 x 65536 would overflow 32. The limit is
  // 67108864 texels: 8192 x 8192 just passes, 8193 x 8192 does not.
  bool bFits = nWidth > 0 && nHeight > 0 && (int64_t)nWidth * nHeight <= ((int64_t)1 << 26);
  // Device limits count only when both are above zero; otherwise the texel limit alone decides.
  if (bFits && _lpWindow && _lpWindow->_nMaxTextureWidth > 0 && _lpWindow->_nMaxTextureHeight > 0) {
    bFits = nWidth <= _lpWindow->_nMaxTextureWidth && nHeight <= _lpWindow->_nMaxTextureHeight;
  }
  if (!bFits) {
    KQEL::logMessage("D3D9: makeRenderTarget size %dx%d is out of range, ERROR", (int)nWidth, (int)nHeight);
    return false;
  }
  if (!waitForDevice()) return false;
  return createRenderTarget(nWidth, nHeight, bTrueColor, bAlpha, bDepth);
}

// Frees the old picture first, so a failure after that leaves the graphic without one. The render
// target flag is set only once every surface exists.
bool KGraphicD3D9::createRenderTarget(int32_t nWidth, int32_t nHeight, bool bTrueColor, bool bAlpha, bool bDepth) {
  freePicture();
  _bTrueColor = bTrueColor;
  _bAlpha = bAlpha;
  _bWantDepth = bDepth;
  KTextureSize size = getMinimumTextureSize(nWidth, nHeight, _lpWindow && _lpWindow->_bNonSquareTextures);
  if (!createTexture(0, size.nWidth, size.nHeight, true, false)) return false;
  _nTextureCount = 1;
  IDirect3DSurface9 *lpSurface = nullptr;
  getDeviceTexture(0)->GetSurfaceLevel(0, &lpSurface);
  // GetSurfaceLevel adds a reference of its own, separate from the texture's, which
  // releaseTargetSurfaces gives back.
  _lpTargetSurface = lpSurface;
  // Depth is made only when it was asked for and the window itself has a depth or stencil buffer.
  // It takes the texture's size, since a depth surface may not be smaller than its render target.
  if (_bWantDepth && (_lpWindow->_bDepthBuffer || _lpWindow->_bStencilBuffer) &&
      !createDepthSurface(size.nWidth, size.nHeight)) {
    freePicture();
    return false;
  }
  // The graphic keeps the requested size and the texture entry the allocated one. If 640x480 was
  // placed in a 1024x512 texture, later drawing covers only the 640x480 part.
  _fWidth = (float)nWidth;
  _fHeight = (float)nHeight;
  _textures[0].fWidth = (float)size.nWidth;
  _textures[0].fHeight = (float)size.nHeight;
  _nPieceCount = 0;
  _bIsRenderTarget = true;
  _bClearOnBegin = true;
  return true;
}

bool KGraphicD3D9::createDepthSurface(int32_t nWidth, int32_t nHeight) {
  const D3DFORMAT *lpFormats = _lpWindow->_bStencilBuffer ? kStencilDepthFormats : kDepthFormats;
  size_t nFormats = _lpWindow->_bStencilBuffer ? sizeof(kStencilDepthFormats) / sizeof(kStencilDepthFormats[0])
                                               : sizeof(kDepthFormats) / sizeof(kDepthFormats[0]);
  // Holds the result of the last format tried, which is the one logged when none works.
  HRESULT hr = E_FAIL;
  for (size_t i = 0; i < nFormats; i++) {
    IDirect3DSurface9 *lpDepth = nullptr;
    // TRUE lets the device discard the depth contents once another depth surface is bound, so they
    // cannot be relied on when drawing returns to this target.
    hr = _lpWindow->getDevice()->CreateDepthStencilSurface((UINT)nWidth, (UINT)nHeight, lpFormats[i],
                                                           D3DMULTISAMPLE_NONE, 0, TRUE, &lpDepth, nullptr);
    if (SUCCEEDED(hr) && lpDepth) {
      _lpDepthSurface = lpDepth;
      return true;
    }
  }
  KQEL::logMessage("D3D9: CreateDepthStencilSurface returned 0x%X while creating render target depth buffer, ERROR",
                   (unsigned)hr);
  return false;
}

bool KGraphicD3D9::createTargetTexture(int32_t nWidth, int32_t nHeight, int32_t nFormat,
                                       IDirect3DTexture9 **lpTexture) {
  IDirect3DDevice9 *lpDevice = _lpWindow->getDevice();
  // Shared by the first attempt and the retries, so both use the same parameters. Render targets
  // must be in the default pool, which does not survive a device reset.
  auto create = [&]() {
    if (_seams.nOutOfMemoryTargets > 0) {
      _seams.nOutOfMemoryTargets--;
      return D3DERR_OUTOFVIDEOMEMORY;
    }
    return lpDevice->CreateTexture((UINT)nWidth, (UINT)nHeight, 1, D3DUSAGE_RENDERTARGET, (D3DFORMAT)nFormat,
                                   D3DPOOL_DEFAULT, lpTexture, nullptr);
  };
  HRESULT hr = create();
  if (SUCCEEDED(hr)) return true;
  // Only a shortage of video memory is worth flushing for; any other error would come back
  // unchanged.
  if (hr != D3DERR_OUTOFVIDEOMEMORY) {
    KQEL::logMessage("D3D9: CreateSurface returned 0x%08X for a render target, size %dx%d, pixel format %d, ERROR",
                     (unsigned)hr, (int)nWidth, (int)nHeight, (int)nFormat);
    return false;
  }

  // Free file-backed pictures oldest first until the target fits, then let
  // them come back in the managed pool, which pages them in as needed.
  KQEL::logMessage("D3D9: out of VRAM for render target, size %dx%d, pixel format %d, flushing", (int)nWidth,
                   (int)nHeight, (int)nFormat);
  // The callback retries the creation and returns true while memory is still short. Success and
  // any other error both return false, so hr is checked afterwards to tell them apart.
  int32_t nFlushed = flushTexturesUntil([&]() {
    hr = create();
    return hr == D3DERR_OUTOFVIDEOMEMORY;
  });
  if (FAILED(hr)) {
    KQEL::logMessage("D3D9: CreateSurface (render target) returned 0x%X after flushing managed textures, size %dx%d, "
                     "pixel format %d, ERROR",
                     (unsigned)hr, (int)nWidth, (int)nHeight, (int)nFormat);
    return false;
  }
  KQEL::logMessage("D3D9: render target created after flushing %d texture%s", (int)nFlushed, nFlushed >= 2 ? "s" : "");
  return true;
}

void KGraphicD3D9::releaseTargetSurfaces() {
  if (_lpTargetSurface && _lpWindow && !_lpWindow->isWindowThread()) {
    // Off the window's thread the window releases the surfaces at its next
    // flip; a target is on the stack only while that thread draws into it.
    _lpWindow->releaseLater(_lpDepthSurface, releaseOnWindowThread);
    _lpWindow->releaseLater(_lpTargetSurface, releaseOnWindowThread);
    _lpDepthSurface = _lpTargetSurface = nullptr;
    _bContentsLost = true;
    return;
  }
  // Stepping i back rechecks the entry that moved into the slot. Removing A from A, B, A gives B,
  // A and then B, with the depth going from 3 to 1.
  for (int32_t i = 0; i < _nTargetDepth; i++) {
    if (_lpTargets[i] != this) continue;
    // A freed target cannot stay on the stack.
    for (int32_t j = i; j + 1 < _nTargetDepth; j++) _lpTargets[j] = _lpTargets[j + 1];
    _nTargetDepth--;
    i--;
  }
  if (!_lpTargetSurface) return;
  IDirect3DSurface9 *lpDepth = (IDirect3DSurface9 *)_lpDepthSurface;
  releaseInterface(lpDepth);
  _lpDepthSurface = nullptr;
  _bContentsLost = true;
  IDirect3DSurface9 *lpTarget = (IDirect3DSurface9 *)_lpTargetSurface;
  releaseInterface(lpTarget);
  _lpTargetSurface = nullptr;
}

// Saves this target on the stack, points the device and the window's view state at it, and clears
// it if this is the first use since creation. Calls may nest: endRenderToTarget brings the outer
// target back.
void KGraphicD3D9::beginRenderToTarget() {
  if (!_bIsRenderTarget || !_lpTargetSurface || !_lpWindow || !_lpWindow->getDevice()) return;
  if (_lpWindow->refuseOffThread("D3D9: rendering to a target")) return;
  KWindowD3D9 *lpWindow = _lpWindow;
  IDirect3DDevice9 *lpDevice = lpWindow->getDevice();
  // Newest first; the oldest saved entry falls off a full stack.
  if (_nTargetDepth == 4) _nTargetDepth = 3;
  // Copies from the back so that no entry is overwritten before it has moved. With A, B, C, D
  // stacked, D is dropped and E goes in front: E, A, B, C.
  for (int32_t i = _nTargetDepth; i > 0; i--) _lpTargets[i] = _lpTargets[i - 1];
  _lpTargets[0] = this;
  _nTargetDepth++;

  lpDevice->EndScene();
  lpDevice->SetRenderTarget(0, (IDirect3DSurface9 *)_lpTargetSurface);
  if (_lpDepthSurface) lpDevice->SetDepthStencilSurface((IDirect3DSurface9 *)_lpDepthSurface);
  // Must follow SetRenderTarget, which resets the viewport to the full texture; this narrows it to
  // the picture's own size.
  D3DVIEWPORT9 viewport = {0, 0, (DWORD)_fWidth, (DWORD)_fHeight, 0.0f, 1.0f};
  lpDevice->SetViewport(&viewport);
  lpDevice->BeginScene();

  // Window scaling and offsets must not apply inside a target, so the mapping becomes the identity
  // until endRenderToTarget restores it.
  _screenMapping = {false, 1.0f, 1.0f, 0.0f, 0.0f};
  lpWindow->_nViewWidth = (int32_t)_fWidth;
  lpWindow->_nViewHeight = (int32_t)_fHeight;
  lpWindow->_nTargetWidth = (int32_t)_textures[0].fWidth;
  lpWindow->_nTargetHeight = (int32_t)_textures[0].fHeight;
  lpWindow->_bRenderingToTarget = true;
  // The window's clear colour is swapped for 0 during setWorldView, so a target starts out
  // transparent black, and is then put back for the window's own clears.
  uint32_t nClearColor = lpWindow->_nClearColor;
  lpWindow->_nClearColor = 0;
  lpWindow->setWorldView(0, 0, 0, 1, _bClearOnBegin);
  lpWindow->_nClearColor = nClearColor;
  // Later begins keep what was drawn, which is also what lets an outer target resume after a
  // nested one.
  _bClearOnBegin = false;
  resetDrawState();
}

// Returns the device to the window's back buffer first, even when an outer target is waiting, and
// then lets that target begin again on top of the restored state.
void KGraphicD3D9::endRenderToTarget() {
  if (!_bIsRenderTarget || !_nTargetDepth || !_lpWindow || !_lpWindow->getDevice()) return;
  if (_lpWindow->refuseOffThread("D3D9: rendering to a target")) return;
  KWindowD3D9 *lpWindow = _lpWindow;
  IDirect3DDevice9 *lpDevice = lpWindow->getDevice();
  lpDevice->EndScene();
  if (_lpBackBuffer) lpDevice->SetRenderTarget(0, _lpBackBuffer);
  if (_lpDepthStencil) lpDevice->SetDepthStencilSurface(_lpDepthStencil);
  const KPictureLayout &layout = lpWindow->_layout;
  // The window's viewport is the corrected picture area, offsets included, and is set after the
  // target change because that change resets it.
  D3DVIEWPORT9 viewport = {(DWORD)layout.nOffsetX, (DWORD)layout.nOffsetY, (DWORD)layout.nActualWidth,
                           (DWORD)layout.nActualHeight, 0.0f, 1.0f};
  lpDevice->SetViewport(&viewport);
  lpDevice->BeginScene();
  resetDrawState();

  setWindowScreenMapping(lpWindow);
  lpWindow->_nViewWidth = lpWindow->_nTargetWidth = layout.nGameWidth;
  lpWindow->_nViewHeight = lpWindow->_nTargetHeight = layout.nGameHeight;
  lpWindow->_bRenderingToTarget = false;
  // The last argument is false, so what the window already shows in its back buffer is kept.
  lpWindow->setWorldView(0, 0, 0, 1, false);

  // Pop the ended target; an outer one becomes current again, uncleared.
  for (int32_t i = 0; i + 1 < _nTargetDepth; i++) _lpTargets[i] = _lpTargets[i + 1];
  _nTargetDepth--;
  if (_nTargetDepth > 0) {
    KGraphicD3D9 *lpOuter = _lpTargets[0];
    // The outer target leaves the stack before it begins, because beginning pushes it again.
    // Ending A in A, B, C leaves B, C, then C, and B's begin makes it B, C.
    for (int32_t i = 0; i + 1 < _nTargetDepth; i++) _lpTargets[i] = _lpTargets[i + 1];
    _nTargetDepth--;
    lpOuter->beginRenderToTarget();
  }
}

// Ends targets that were begun but not ended, from the innermost outwards, until the window is the
// drawing target again.
void KGraphicD3D9::checkMissingEndRenderToTarget() {
  while (_nTargetDepth > 0) {
    KQEL::logMessage("D3D9: missing endRenderToTarget");
    // endRenderToTarget can return without popping, for instance when there is no device.
    // Comparing with this depth and forcing it down keeps the loop from running forever.
    int32_t nDepth = _nTargetDepth;
    _lpTargets[0]->endRenderToTarget();
    // An ended target brings back at most its outer one: the stack shrinks.
    if (_nTargetDepth >= nDepth) _nTargetDepth = nDepth - 1;
  }
  _nTargetDepth = 0;
  resetDrawState();
}

// Binds all graphics to the window and fetches the surfaces that endRenderToTarget restores. A
// null window or one without a device only drops the old surfaces and the stack.
void KGraphicD3D9::createBackBufferSurfaces(KWindowD3D9 *lpWindow) {
  _lpWindow = lpWindow;
  _lpDevice = lpWindow ? lpWindow->getDevice() : nullptr;
  _nTargetDepth = 0;
  // The old references go before the new ones are fetched into the same pointers, which would
  // otherwise leak them.
  releaseInterface(_lpBackBuffer);
  releaseInterface(_lpDepthStencil);
  if (!_lpDevice) return;
  setWindowScreenMapping(lpWindow);
  resetDrawState();
  HRESULT hr = _lpDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &_lpBackBuffer);
  if (FAILED(hr)) {
    KQEL::logMessage("D3D9: GetBackBuffer returned 0x%X, ERROR", (unsigned)hr);
    _lpBackBuffer = nullptr;
  }
  // Without a depth buffer the pointer stays null and endRenderToTarget leaves the depth binding
  // alone.
  if (lpWindow->_bDepthBuffer) {
    hr = _lpDevice->GetDepthStencilSurface(&_lpDepthStencil);
    if (FAILED(hr)) {
      KQEL::logMessage("D3D9: GetStencilDepthBuffer returned 0x%X, ERROR", (unsigned)hr);
      _lpDepthStencil = nullptr;
    }
  }
}

// With bAll false only the render targets and the window's surfaces go, as default-pool objects
// must before a device reset. With bAll true every graphic's picture is freed and the binding to
// the window ends.
void KGraphicD3D9::releaseDeviceObjects(bool bAll) {
  releaseInterface(_lpBackBuffer);
  releaseInterface(_lpDepthStencil);
  _nTargetDepth = 0;
  _instances.forEach([bAll](KGraphicD3D9 *lpGraphic) {
    if (bAll || lpGraphic->_bIsRenderTarget) lpGraphic->freePicture();
  });
  // Keeps the cache from holding a pointer to a texture that was just freed.
  _cache.lpTexture = nullptr;
  // The window goes with a full release; nothing may draw through it after.
  if (bAll) _lpWindow = nullptr, _lpDevice = nullptr;
}

// Rebuilds the targets that releaseDeviceObjects frees even without bAll. Other graphics are
// passed over, so this does not restore pictures after a full release.
void KGraphicD3D9::reloadRenderTargets() {
  _instances.forEach([](KGraphicD3D9 *lpGraphic) {
    if (lpGraphic->_bIsRenderTarget) lpGraphic->reloadGraphic();
  });
}
