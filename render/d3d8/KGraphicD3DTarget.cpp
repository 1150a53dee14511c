// Render targets of the Direct3D 8 graphic and the back end's binding to the
// window's device: creation with a depth surface, the flush of file-backed
// textures when video memory runs out, the four-deep target stack and the
// window's view state around it, and a picture of the back buffer.
#include "core/KQEL.h"
#include "render/KTexels.h"
#include "render/KWindowCaps.h"
#include "render/d3d8/KGraphicD3D.h"
#include "render/d3d8/KD3D8.h"

// Zero forces no failure, so createTargetTexture goes straight to the device.
KGraphicD3DSeams KGraphicD3D::_seams = {0};
KWindowD3D *KGraphicD3D::_lpWindow = nullptr;
// Borrowed from the window: it is set and cleared here without AddRef or Release.
IDirect3DDevice8 *KGraphicD3D::_lpDevice = nullptr;
// This and the depth surface below are references of our own, and they must be released before the
// device can be reset.
IDirect3DSurface8 *KGraphicD3D::_lpBackBuffer = nullptr;
IDirect3DSurface8 *KGraphicD3D::_lpDepthStencil = nullptr;
// Targets being drawn into, newest at index 0; only the first _nTargetDepth entries, 0 to 4, are
// valid.
KGraphicD3D *KGraphicD3D::_lpTargets[4] = {};
int32_t KGraphicD3D::_nTargetDepth = 0;

namespace {

// Tried in order for a window with a stencil buffer, so each format here has stencil bits.
const D3DFORMAT kStencilDepthFormats[] = {D3DFMT_D15S1, D3DFMT_D24S8, D3DFMT_D24X4S4};
const D3DFORMAT kDepthFormats[] = {D3DFMT_D16, D3DFMT_D15S1, D3DFMT_D24X8, D3DFMT_D32, D3DFMT_D24S8, D3DFMT_D24X4S4};

void releaseOnWindowThread(void *lpObject) { ((IUnknown *)lpObject)->Release(); }

// Takes the pointer by reference and clears it, so a second call on the same variable does
// nothing.
template <class T> void releaseInterface(T *&lpInterface) {
  if (lpInterface) lpInterface->Release();
  lpInterface = nullptr;
}

// The batches' mapping of the window outside targets: its aspect correction.
void setWindowScreenMapping(const KWindowD3D *lpWindow) {
  const KPictureLayout &layout = lpWindow->_layout;
  KGraphicD3D::_screenMapping = {layout.bCorrected, layout.fScaleX, layout.fScaleY, (float)layout.nOffsetX,
                                  (float)layout.nOffsetY};
}

}  // namespace

// Both checks come before createRenderTarget, which begins by freeing the picture the graphic
// already has.
bool KGraphicD3D::makeRenderTarget(int32_t nWidth, int32_t nHeight, bool bTrueColor, bool bAlpha, bool bDepth) {
  if (!checkPictureSize("makeRenderTarget", nWidth, nHeight, true)) return false;
  if (!waitForDevice()) return false;
  return createRenderTarget(nWidth, nHeight, bTrueColor, bAlpha, bDepth);
}

bool KGraphicD3D::createRenderTarget(int32_t nWidth, int32_t nHeight, bool bTrueColor, bool bAlpha, bool bDepth) {
  freePicture();
  _bTrueColor = bTrueColor;
  _bAlpha = bAlpha;
  _bWantDepth = bDepth;
  // The texture may be larger than the picture asked for. Without a window, non-square textures
  // count as unsupported.
  KTextureSize size = getMinimumTextureSize(nWidth, nHeight, _lpWindow && _lpWindow->_bNonSquareTextures);
  if (!createTexture(0, size.nWidth, size.nHeight, true, false)) return false;
  _nTextureCount = 1;
  IDirect3DSurface8 *lpSurface = nullptr;
  // GetSurfaceLevel adds a reference of its own, which releaseTargetSurfaces gives back separately
  // from the texture's.
  getDeviceTexture(0)->GetSurfaceLevel(0, &lpSurface);
  _lpTargetSurface = lpSurface;
  // A wanted depth surface is made only if the window itself has a depth or stencil buffer;
  // otherwise the target succeeds without one. It takes the texture's size, because Direct3D does
  // not accept a depth surface smaller than its target.
  if (_bWantDepth && (_lpWindow->_bDepthBuffer || _lpWindow->_bStencilBuffer) &&
      !createDepthSurface(size.nWidth, size.nHeight)) {
    freePicture();
    return false;
  }
  // The graphic keeps the size asked for and the texture entry its real size: a 100 x 60 picture
  // in a 128 x 64 texture stores both pairs. beginRenderToTarget uses the first for the viewport
  // and the second for the window's target size.
  _fWidth = (float)nWidth;
  _fHeight = (float)nHeight;
  _textures[0].fWidth = (float)size.nWidth;
  _textures[0].fHeight = (float)size.nHeight;
  _nPieceCount = 0;
  _bIsRenderTarget = true;
  // A new texture's contents are undefined, so the first beginRenderToTarget clears it and later
  // ones keep what was drawn.
  _bClearOnBegin = true;
  return true;
}

// Takes the first format the device accepts: with a stencil buffer, if D15S1 is refused and D24S8
// works, the loop ends at its second entry. When all fail, the log shows the last format's error.
bool KGraphicD3D::createDepthSurface(int32_t nWidth, int32_t nHeight) {
  const D3DFORMAT *lpFormats = _lpWindow->_bStencilBuffer ? kStencilDepthFormats : kDepthFormats;
  size_t nFormats = _lpWindow->_bStencilBuffer ? sizeof(kStencilDepthFormats) / sizeof(kStencilDepthFormats[0])
                                               : sizeof(kDepthFormats) / sizeof(kDepthFormats[0]);
  HRESULT hr = E_FAIL;
  for (size_t i = 0; i < nFormats; i++) {
    IDirect3DSurface8 *lpDepth = nullptr;
    hr = _lpDevice->CreateDepthStencilSurface((UINT)nWidth, (UINT)nHeight, lpFormats[i], D3DMULTISAMPLE_NONE,
                                              &lpDepth);
    if (SUCCEEDED(hr) && lpDepth) {
      _lpDepthSurface = lpDepth;
      return true;
    }
  }
  KQEL::logMessage("D3D8: CreateDepthStencilSurface returned 0x%X while creating render target depth buffer, ERROR",
                   (unsigned)hr);
  return false;
}

bool KGraphicD3D::createTargetTexture(int32_t nWidth, int32_t nHeight, int32_t nFormat,
                                       IDirect3DTexture8 **lpTexture) {
  IDirect3DDevice8 *lpDevice = _lpDevice;
  // One attempt, shared by the first try and the retries after flushing. A seam count of 2 makes
  // the first try and the first retry report out of memory; a second retry would ask the device.
  auto create = [&]() {
    if (_seams.nOutOfMemoryTargets > 0) {
      _seams.nOutOfMemoryTargets--;
      return D3DERR_OUTOFVIDEOMEMORY;
    }
    // Direct3D allows render targets only in the default pool, which is not paged like the managed
    // one and does not survive a device reset. Hence the flush below and the reload after a reset.
    return lpDevice->CreateTexture((UINT)nWidth, (UINT)nHeight, 1, D3DUSAGE_RENDERTARGET, (D3DFORMAT)nFormat,
                                   D3DPOOL_DEFAULT, lpTexture);
  };
  HRESULT hr = create();
  if (SUCCEEDED(hr)) return true;
  // Only a lack of video memory can be cured by freeing textures; other errors end here.
  if (hr != D3DERR_OUTOFVIDEOMEMORY) {
    KQEL::logMessage("D3D8: CreateSurface returned 0x%08X for a render target, size %dx%d, pixel format %d, ERROR",
                     (unsigned)hr, (int)nWidth, (int)nHeight, (int)nFormat);
    return false;
  }

  // Free file-backed pictures oldest first until the target fits, then let
  // them come back in the managed pool, which pages them in as needed.
  KQEL::logMessage("D3D8: out of VRAM for render target, size %dx%d, pixel format %d, flushing", (int)nWidth,
                   (int)nHeight, (int)nFormat);
  // The callback retries the creation and returns true while memory is still short. Success or a
  // different error stops the flush, and hr keeps the last result for the test below.
  int32_t nFlushed = flushTexturesUntil([&]() {
    hr = create();
    return hr == D3DERR_OUTOFVIDEOMEMORY;
  });
  if (FAILED(hr)) {
    KQEL::logMessage("D3D8: CreateSurface (render target) returned 0x%X after flushing managed textures, size %dx%d, "
                     "pixel format %d, ERROR",
                     (unsigned)hr, (int)nWidth, (int)nHeight, (int)nFormat);
    return false;
  }
  KQEL::logMessage("D3D8: render target created after flushing %d texture%s", (int)nFlushed, nFlushed >= 2 ? "s" : "");
  return true;
}

// Lets go of the depth and target surfaces and marks the contents lost. Called off the window's
// thread, it hands them to the window's queue; on that thread it first takes the graphic off the
// target stack, so that endRenderToTarget cannot return to a freed target.
void KGraphicD3D::releaseTargetSurfaces() {
  if (_lpTargetSurface && _lpWindow && !_lpWindow->isWindowThread()) {
    // Off the window's thread the window releases the surfaces at its next
    // flip; a target is on the stack only while that thread draws into it.
    _lpWindow->releaseLater(_lpDepthSurface, releaseOnWindowThread);
    _lpWindow->releaseLater(_lpTargetSurface, releaseOnWindowThread);
    _lpDepthSurface = _lpTargetSurface = nullptr;
    _bContentsLost = true;
    return;
  }
  for (int32_t i = 0; i < _nTargetDepth; i++) {
    if (_lpTargets[i] != this) continue;
    // A freed target cannot stay on the stack.
    for (int32_t j = i; j + 1 < _nTargetDepth; j++) _lpTargets[j] = _lpTargets[j + 1];
    _nTargetDepth--;
    // The next entry has moved into this slot and must be tested too. With B, A, B on the stack,
    // freeing B removes index 0, steps over A at 0 and then removes the B now at 1, leaving A.
    i--;
  }
  // A graphic without a target surface stops here, and its contents are not marked lost.
  if (!_lpTargetSurface) return;
  IDirect3DSurface8 *lpDepth = (IDirect3DSurface8 *)_lpDepthSurface;
  releaseInterface(lpDepth);
  _lpDepthSurface = nullptr;
  _bContentsLost = true;
  IDirect3DSurface8 *lpTarget = (IDirect3DSurface8 *)_lpTargetSurface;
  releaseInterface(lpTarget);
  _lpTargetSurface = nullptr;
}

// Makes this graphic the device's target and switches the window's view to its size, until
// endRenderToTarget. Without a target surface, window or device it does nothing, and the stack
// stays as it was.
void KGraphicD3D::beginRenderToTarget() {
  if (!_bIsRenderTarget || !_lpTargetSurface || !_lpWindow || !_lpDevice) return;
  if (_lpWindow->refuseOffThread("D3D8: rendering to a target")) return;
  KWindowD3D *lpWindow = _lpWindow;
  IDirect3DDevice8 *lpDevice = _lpDevice;
  // Newest first; the oldest saved entry falls off a full stack.
  if (_nTargetDepth == 4) _nTargetDepth = 3;
  for (int32_t i = _nTargetDepth; i > 0; i--) _lpTargets[i] = _lpTargets[i - 1];
  _lpTargets[0] = this;
  _nTargetDepth++;

  // The target is changed between scenes: the running one is ended first, and a new one is begun
  // on the new target.
  lpDevice->EndScene();
  lpDevice->SetRenderTarget((IDirect3DSurface8 *)_lpTargetSurface, (IDirect3DSurface8 *)_lpDepthSurface);
  // Covers the picture, not the whole texture, so any padding at the right and bottom stays
  // outside it.
  D3DVIEWPORT8 viewport = {0, 0, (DWORD)_fWidth, (DWORD)_fHeight, 0.0f, 1.0f};
  lpDevice->SetViewport(&viewport);
  lpDevice->BeginScene();

  // No aspect correction inside a target: scale 1 and offset 0.
  _screenMapping = {false, 1.0f, 1.0f, 0.0f, 0.0f};
  // The view takes the picture's size and the target the texture's. setClipRect reads the target
  // size and the flag when a clip ends, to restore the target's viewport instead of the window's.
  lpWindow->_nViewWidth = (int32_t)_fWidth;
  lpWindow->_nViewHeight = (int32_t)_fHeight;
  lpWindow->_nTargetWidth = (int32_t)_textures[0].fWidth;
  lpWindow->_nTargetHeight = (int32_t)_textures[0].fHeight;
  lpWindow->_bRenderingToTarget = true;
  uint32_t nClearColor = lpWindow->_nClearColor;
  // A target is cleared to transparent black, not to the window's colour, which is put back right
  // after the call.
  lpWindow->_nClearColor = 0;
  lpWindow->setWorldView(0, 0, 0, 1, _bClearOnBegin);
  lpWindow->_nClearColor = nClearColor;
  _bClearOnBegin = false;
  resetDrawState();
}

// Returns drawing to the back buffer, then to the outer target if there is one. It pops the top of
// the stack without comparing it with this graphic, so call it on the target begun last.
void KGraphicD3D::endRenderToTarget() {
  if (!_bIsRenderTarget || !_nTargetDepth || !_lpWindow || !_lpDevice) return;
  if (_lpWindow->refuseOffThread("D3D8: rendering to a target")) return;
  KWindowD3D *lpWindow = _lpWindow;
  IDirect3DDevice8 *lpDevice = _lpDevice;
  lpDevice->EndScene();
  // A null depth surface is passed on as it is and leaves the device without a depth buffer.
  if (_lpBackBuffer) lpDevice->SetRenderTarget(_lpBackBuffer, _lpDepthStencil);
  const KPictureLayout &layout = lpWindow->_layout;
  // The picture may sit inside the window with borders, so its offset and actual size are used,
  // not the window's full area.
  D3DVIEWPORT8 viewport = {(DWORD)layout.nOffsetX, (DWORD)layout.nOffsetY, (DWORD)layout.nActualWidth,
                           (DWORD)layout.nActualHeight, 0.0f, 1.0f};
  lpDevice->SetViewport(&viewport);
  lpDevice->BeginScene();
  resetDrawState();

  setWindowScreenMapping(lpWindow);
  // Outside targets there is no padding, so view and target sizes are both the game's.
  lpWindow->_nViewWidth = lpWindow->_nTargetWidth = layout.nGameWidth;
  lpWindow->_nViewHeight = lpWindow->_nTargetHeight = layout.nGameHeight;
  lpWindow->_bRenderingToTarget = false;
  lpWindow->setWorldView(0, 0, 0, 1, false);

  // Pop the ended target; an outer one becomes current again, uncleared.
  for (int32_t i = 0; i + 1 < _nTargetDepth; i++) _lpTargets[i] = _lpTargets[i + 1];
  _nTargetDepth--;
  if (_nTargetDepth > 0) {
    KGraphicD3D *lpOuter = _lpTargets[0];
    // The outer target is taken off because beginRenderToTarget pushes it again. With B over A,
    // ending B leaves A at depth 1, this makes it 0 and the call brings it back to 1. Its clear
    // flag was used up by its first begin, so its drawing is kept.
    for (int32_t i = 0; i + 1 < _nTargetDepth; i++) _lpTargets[i] = _lpTargets[i + 1];
    _nTargetDepth--;
    lpOuter->beginRenderToTarget();
  }
}

void KGraphicD3D::checkMissingEndRenderToTarget() {
  while (_nTargetDepth > 0) {
    KQEL::logMessage("D3D8: missing endRenderToTarget");
    int32_t nDepth = _nTargetDepth;
    // Ends the newest target each time, which makes the next outer one current, until the back
    // buffer is the target again.
    _lpTargets[0]->endRenderToTarget();
    // An ended target brings back at most its outer one: the stack shrinks.
    if (_nTargetDepth >= nDepth) _nTargetDepth = nDepth - 1;
  }
  _nTargetDepth = 0;
  resetDrawState();
}

// Binds the graphics to the window's device, both when it opens and after a reset. Old surface
// references are released before new ones are fetched, since each Get call adds one. A null window
// or device leaves everything unbound.
void KGraphicD3D::createBackBufferSurfaces(KWindowD3D *lpWindow) {
  _lpWindow = lpWindow;
  _lpDevice = lpWindow ? lpWindow->getDevice() : nullptr;
  _nTargetDepth = 0;
  releaseInterface(_lpBackBuffer);
  releaseInterface(_lpDepthStencil);
  if (!_lpDevice) return;
  setWindowScreenMapping(lpWindow);
  resetDrawState();
  HRESULT hr = _lpDevice->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &_lpBackBuffer);
  if (FAILED(hr)) {
    KQEL::logMessage("D3D8: GetBackBuffer returned 0x%X, ERROR", (unsigned)hr);
    _lpBackBuffer = nullptr;
  }
  if (lpWindow->_bDepthBuffer) {
    hr = _lpDevice->GetDepthStencilSurface(&_lpDepthStencil);
    if (FAILED(hr)) {
      KQEL::logMessage("D3D8: GetStencilDepthBuffer returned 0x%X, ERROR", (unsigned)hr);
      _lpDepthStencil = nullptr;
    }
  }
}

// Direct3D 8 refuses to reset a device while default-pool resources or back buffer references
// remain. A partial release therefore frees the render targets and both surfaces and keeps other
// pictures; a full one frees every graphic and unbinds the window.
void KGraphicD3D::releaseDeviceObjects(bool bAll) {
  releaseInterface(_lpBackBuffer);
  releaseInterface(_lpDepthStencil);
  _nTargetDepth = 0;
  _instances.forEach([bAll](KGraphicD3D *lpGraphic) {
    if (bAll || lpGraphic->_bIsRenderTarget) lpGraphic->freePicture();
  });
  // The cached texture may be one just freed, so its pointer must not be compared or used again.
  _cache.lpTexture = nullptr;
  // The window goes with a full release; nothing may draw through it after.
  if (bAll) _lpWindow = nullptr, _lpDevice = nullptr;
}

// The counterpart of a partial releaseDeviceObjects: the same flag picks the graphics, now that
// the device works again.
void KGraphicD3D::reloadRenderTargets() {
  _instances.forEach([](KGraphicD3D *lpGraphic) {
    if (lpGraphic->_bIsRenderTarget) lpGraphic->reloadGraphic();
  });
}

bool KGraphicD3D::makePictureFromBackBuffer(bool bSplice, const SplicePiece *lpPieces) {
  KWindowD3D *lpWindow = _lpWindow;
  if (!lpWindow) return false;
  // The picture has the game's size, whatever size the window shows it at.
  int32_t w = lpWindow->_layout.nGameWidth, h = lpWindow->_layout.nGameHeight;
  KImage image;
  if (!lpWindow->getBackBufferAsImage(w, h, &image) || !image._lpPixels) return false;
  takeBackBufferPicture(&image, w, h, bSplice, lpPieces);
  return true;
}
