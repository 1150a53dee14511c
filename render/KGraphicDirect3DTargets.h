/*
 * Switches drawing between the window's back buffer and textures that pictures are drawn into,
 * keeping the device state and the window's view fields in step. The window, device, surfaces and
 * target stack are static, so the graphics of one back end share a single binding.
 * createBackBufferSurfaces has to set that binding before targets can be made or drawn into. Begin
 * and end calls nest: each end goes back to the window first, then lets an outer target begin
 * again. Around a device reset, releaseDeviceObjects drops what the device must not hold and
 * reloadRenderTargets rebuilds the targets.
 */
#ifndef KGRAPHICDIRECT3DTARGETS_H
#define KGRAPHICDIRECT3DTARGETS_H

// Render targets of the Direct3D 9 and Direct3D 8 graphic
// (render/KGraphicDirect3D.h) and the back end's binding to the window's
// device: creation with a depth surface, the flush of file-backed textures
// when video memory runs out, the four-deep target stack and the window's
// view state around it, and a picture of the back buffer. Included by a back
// end after its own Direct3D header, whose names it uses.
#include "core/KQEL.h"
#include "render/KGraphicDirect3D.h"
#include "render/KTexels.h"
#include "render/KWindowCaps.h"

// Zero makes no creation fail. With nOutOfMemoryTargets at 2, the next two attempts in
// createTargetTexture report D3DERR_OUTOFVIDEOMEMORY without reaching the device, which exercises
// the flush.
template <class Calls>
KDirect3DGraphicSeams KGraphicDirect3D<Calls>::_seams = {0};
template <class Calls>
typename Calls::Window *KGraphicDirect3D<Calls>::_lpWindow = nullptr;
template <class Calls>
typename Calls::Device *KGraphicDirect3D<Calls>::_lpDevice = nullptr;
// Holds a reference while set, as does _lpDepthStencil; endRenderToTarget needs both to bind the
// window's surfaces again.
template <class Calls>
typename Calls::Surface *KGraphicDirect3D<Calls>::_lpBackBuffer = nullptr;
template <class Calls>
typename Calls::Surface *KGraphicDirect3D<Calls>::_lpDepthStencil = nullptr;
template <class Calls>
KTargetStack<typename Calls::Graphic> KGraphicDirect3D<Calls>::_targets;

namespace kdirect3d {

// Tried from left to right, and the first format the device accepts wins. Each has stencil bits,
// so a window with a stencil buffer gets no target without one.
const D3DFORMAT kStencilDepthFormats[] = {D3DFMT_D15S1, D3DFMT_D24S8, D3DFMT_D24X4S4};
const D3DFORMAT kDepthFormats[] = {D3DFMT_D16, D3DFMT_D15S1, D3DFMT_D24X8, D3DFMT_D32, D3DFMT_D24S8, D3DFMT_D24X4S4};

inline void releaseOnWindowThread(void *lpObject) { ((IUnknown *)lpObject)->Release(); }

// Takes the pointer by reference and clears it, so a second call does nothing.
template <class T>
void releaseInterface(T *&lpInterface) {
  if (lpInterface) lpInterface->Release();
  lpInterface = nullptr;
}

// The batches' mapping of the window outside targets: its aspect correction.
template <class Calls>
void setWindowScreenMapping(const typename Calls::Window *lpWindow) {
  // The layout is copied at this moment; a later layout change reaches the batches after another
  // call.
  const KPictureLayout &layout = lpWindow->_layout;
  KGraphicDirect3D<Calls>::_screenMapping = {layout.bCorrected, layout.fScaleX, layout.fScaleY, (float)layout.nOffsetX,
                                             (float)layout.nOffsetY};
}

}  // namespace kdirect3d

template <class Calls>
bool KGraphicDirect3D<Calls>::makeRenderTarget(int32_t nWidth, int32_t nHeight, bool bTrueColor, bool bAlpha,
                                               bool bDepth) {
  if (!checkPictureSize("makeRenderTarget", nWidth, nHeight, true)) return false;
  if (!waitForDevice()) return false;
  return createRenderTarget(nWidth, nHeight, bTrueColor, bAlpha, bDepth);
}

// Also the path by which remakeRenderTarget rebuilds a target, without the size check and device
// wait. Parameters are passed by value, so that call can hand in the graphic's own fields although
// freePicture runs first.
template <class Calls>
bool KGraphicDirect3D<Calls>::createRenderTarget(int32_t nWidth, int32_t nHeight, bool bTrueColor, bool bAlpha,
                                                 bool bDepth) {
  freePicture();
  // Stored before createTexture, which picks the texel format from these fields.
  _bTrueColor = bTrueColor;
  _bAlpha = bAlpha;
  _bWantDepth = bDepth;
  KTextureSize size = getMinimumTextureSize(nWidth, nHeight, _lpWindow && _lpWindow->_bNonSquareTextures);
  if (!createTexture(0, size.nWidth, size.nHeight, true, false)) return false;
  // Must precede getDeviceTexture, which returns null for an index not below the count.
  _nTextureCount = 1;
  Surface *lpSurface = nullptr;
  getDeviceTexture(0)->GetSurfaceLevel(0, &lpSurface);
  _lpTargetSurface = lpSurface;
  // Depth is made only if the window has a depth or stencil buffer itself. It takes the texture's
  // size, not the picture's, because Direct3D wants a depth surface at least as large as its
  // target.
  if (_bWantDepth && (_lpWindow->_bDepthBuffer || _lpWindow->_bStencilBuffer) &&
      !createDepthSurface(size.nWidth, size.nHeight)) {
    freePicture();
    return false;
  }
  // Picture and texture sizes are kept apart: if 300x200 needs a 512x256 texture, _fWidth is 300
  // and the entry's fWidth is 512.
  _fWidth = (float)nWidth;
  _fHeight = (float)nHeight;
  _textures[0].fWidth = (float)size.nWidth;
  _textures[0].fHeight = (float)size.nHeight;
  _nPieceCount = 0;
  _bIsRenderTarget = true;
  // A new target's texels are undefined, so the first begin clears them.
  _bClearOnBegin = true;
  return true;
}

template <class Calls>
bool KGraphicDirect3D<Calls>::createDepthSurface(int32_t nWidth, int32_t nHeight) {
  const D3DFORMAT *lpFormats = _lpWindow->_bStencilBuffer ? kdirect3d::kStencilDepthFormats : kdirect3d::kDepthFormats;
  size_t nFormats = _lpWindow->_bStencilBuffer
                        ? sizeof(kdirect3d::kStencilDepthFormats) / sizeof(kdirect3d::kStencilDepthFormats[0])
                        : sizeof(kdirect3d::kDepthFormats) / sizeof(kdirect3d::kDepthFormats[0]);
  HRESULT hr = E_FAIL;
  for (size_t i = 0; i < nFormats; i++) {
    Surface *lpDepth = nullptr;
    hr = Calls::createDepthSurface(device(), (UINT)nWidth, (UINT)nHeight, lpFormats[i], &lpDepth);
    if (SUCCEEDED(hr) && lpDepth) {
      _lpDepthSurface = lpDepth;
      return true;
    }
  }
  KQEL::logMessage("%sCreateDepthStencilSurface returned 0x%X while creating render target depth buffer, ERROR",
                   _lpszPrefix, (unsigned)hr);
  return false;
}

template <class Calls>
bool KGraphicDirect3D<Calls>::createTargetTexture(int32_t nWidth, int32_t nHeight, int32_t nFormat,
                                                  Texture **lpTexture) {
  Device *lpDevice = device();
  // Shared by the first attempt and the retries during the flush, so both go through the same
  // failure counter.
  auto create = [&]() -> HRESULT {
    if (_seams.nOutOfMemoryTargets > 0) {
      _seams.nOutOfMemoryTargets--;
      return D3DERR_OUTOFVIDEOMEMORY;
    }
    return (HRESULT)Calls::createTexture(lpDevice, (UINT)nWidth, (UINT)nHeight, 1, D3DUSAGE_RENDERTARGET, nFormat,
                                         D3DPOOL_DEFAULT, lpTexture);
  };
  HRESULT hr = create();
  if (SUCCEEDED(hr)) return true;
  // Flushing can cure a lack of memory only; other errors are reported at once.
  if (hr != D3DERR_OUTOFVIDEOMEMORY) {
    KQEL::logMessage("%sCreateSurface returned 0x%08X for a render target, size %dx%d, pixel format %d, ERROR",
                     _lpszPrefix, (unsigned)hr, (int)nWidth, (int)nHeight, (int)nFormat);
    return false;
  }

  // Free file-backed pictures oldest first until the target fits, then let
  // them come back in the managed pool, which pages them in as needed.
  KQEL::logMessage("%sout of VRAM for render target, size %dx%d, pixel format %d, flushing", _lpszPrefix, (int)nWidth,
                   (int)nHeight, (int)nFormat);
  // The callback retries the creation and returns true while memory is still short. Success or a
  // different error ends the flush, and hr keeps the last result for the check below.
  int32_t nFlushed = flushTexturesUntil([&]() {
    hr = create();
    return hr == D3DERR_OUTOFVIDEOMEMORY;
  });
  if (FAILED(hr)) {
    KQEL::logMessage(
        "%sCreateSurface (render target) returned 0x%X after flushing managed textures, size %dx%d, "
        "pixel format %d, ERROR",
        _lpszPrefix, (unsigned)hr, (int)nWidth, (int)nHeight, (int)nFormat);
    return false;
  }
  KQEL::logMessage("%srender target created after flushing %d texture%s", _lpszPrefix, (int)nFlushed,
                   nFlushed >= 2 ? "s" : "");
  return true;
}

template <class Calls>
void KGraphicDirect3D<Calls>::releaseTargetSurfaces() {
  if (_lpTargetSurface && _lpWindow && !_lpWindow->isWindowThread()) {
    // Off the window's thread the window releases the surfaces at its next
    // flip; a target is on the stack only while that thread draws into it.
    _lpWindow->releaseLater(_lpDepthSurface, kdirect3d::releaseOnWindowThread);
    _lpWindow->releaseLater(_lpTargetSurface, kdirect3d::releaseOnWindowThread);
    _lpDepthSurface = _lpTargetSurface = nullptr;
    _bContentsLost = true;
    return;
  }
  // Leaves the stack before the surfaces go, so that ending an inner target cannot resume this one
  // without a surface.
  _targets.remove(static_cast<Graphic *>(this));
  if (!_lpTargetSurface) return;
  Surface *lpDepth = (Surface *)_lpDepthSurface;
  kdirect3d::releaseInterface(lpDepth);
  _lpDepthSurface = nullptr;
  _bContentsLost = true;
  Surface *lpTarget = (Surface *)_lpTargetSurface;
  kdirect3d::releaseInterface(lpTarget);
  _lpTargetSurface = nullptr;
}

template <class Calls>
void KGraphicDirect3D<Calls>::beginRenderToTarget() {
  if (!_bIsRenderTarget || !_lpTargetSurface || !device()) return;
  if (kRefuseOffThread(_lpWindow, _lpszPrefix, "rendering to a target")) return;
  Window *lpWindow = _lpWindow;
  Device *lpDevice = device();
  // Pushed after the refusals above, so a refused begin leaves the stack unchanged.
  _targets.push(static_cast<Graphic *>(this));

  // Expects an open scene: it is closed for the switch and a new one is opened on the target.
  lpDevice->EndScene();
  Calls::setRenderTarget(lpDevice, (Surface *)_lpTargetSurface, (Surface *)_lpDepthSurface);
  Calls::setViewport(lpDevice, 0, 0, (int32_t)_fWidth, (int32_t)_fHeight);
  lpDevice->BeginScene();

  // Inside a target, coordinates map one to one, without the window's aspect correction.
  _screenMapping = {false, 1.0f, 1.0f, 0.0f, 0.0f};
  lpWindow->_nViewWidth = (int32_t)_fWidth;
  lpWindow->_nViewHeight = (int32_t)_fHeight;
  lpWindow->_nTargetWidth = (int32_t)_textures[0].fWidth;
  lpWindow->_nTargetHeight = (int32_t)_textures[0].fHeight;
  lpWindow->_bRenderingToTarget = true;
  // The window's clear colour is swapped for 0 during setWorldView, so a first begin clears to
  // transparent black, and is then put back.
  uint32_t nClearColor = lpWindow->_nClearColor;
  lpWindow->_nClearColor = 0;
  lpWindow->setWorldView(0, 0, 0, 1, _bClearOnBegin);
  lpWindow->_nClearColor = nClearColor;
  // Later begins keep what was drawn, which resuming an outer target relies on.
  _bClearOnBegin = false;
  resetDrawState();
}

template <class Calls>
void KGraphicDirect3D<Calls>::endRenderToTarget() {
  // Checks that some target is open, not that it is this one, so calls must close the innermost
  // target first.
  if (!_bIsRenderTarget || !_targets.depth() || !device()) return;
  if (kRefuseOffThread(_lpWindow, _lpszPrefix, "rendering to a target")) return;
  Window *lpWindow = _lpWindow;
  Device *lpDevice = device();
  lpDevice->EndScene();
  if (_lpBackBuffer) Calls::setRenderTarget(lpDevice, _lpBackBuffer, _lpDepthStencil);
  const KPictureLayout &layout = lpWindow->_layout;
  Calls::setViewport(lpDevice, layout.nOffsetX, layout.nOffsetY, layout.nActualWidth, layout.nActualHeight);
  lpDevice->BeginScene();
  resetDrawState();

  // The window's view is restored even when an outer target follows. With A open and B begun
  // inside it, ending B sets the window's values here, then A's begin below replaces them with its
  // own.
  kdirect3d::setWindowScreenMapping<Calls>(lpWindow);
  lpWindow->_nViewWidth = lpWindow->_nTargetWidth = layout.nGameWidth;
  lpWindow->_nViewHeight = lpWindow->_nTargetHeight = layout.nGameHeight;
  lpWindow->_bRenderingToTarget = false;
  lpWindow->setWorldView(0, 0, 0, 1, false);

  // An outer target becomes current again, uncleared.
  _targets.popAndResume([](Graphic *lpOuter) { lpOuter->beginRenderToTarget(); });
}

template <class Calls>
void KGraphicDirect3D<Calls>::checkMissingEndRenderToTarget() {
  // Ends the targets a game left open, logging each, so that drawing returns to the window.
  _targets.endAll([](Graphic *lpOpen) {
    KQEL::logMessage("%smissing endRenderToTarget", _lpWindow->_lpszPrefix);
    lpOpen->endRenderToTarget();
  });
  resetDrawState();
}

template <class Calls>
void KGraphicDirect3D<Calls>::createBackBufferSurfaces(Window *lpWindow) {
  _lpWindow = lpWindow;
  _lpDevice = lpWindow ? lpWindow->getDevice() : nullptr;
  // Old targets and surfaces are dropped before the device check, so a null window or one without
  // a device leaves nothing bound.
  _targets.clear();
  kdirect3d::releaseInterface(_lpBackBuffer);
  kdirect3d::releaseInterface(_lpDepthStencil);
  if (!_lpDevice) return;
  kdirect3d::setWindowScreenMapping<Calls>(lpWindow);
  resetDrawState();
  HRESULT hr = Calls::getBackBuffer(_lpDevice, &_lpBackBuffer);
  if (FAILED(hr)) {
    KQEL::logMessage("%sGetBackBuffer returned 0x%X, ERROR", lpWindow->_lpszPrefix, (unsigned)hr);
    _lpBackBuffer = nullptr;
  }
  // Fetched only when the window has a depth buffer; otherwise null is what endRenderToTarget
  // binds.
  if (lpWindow->_bDepthBuffer) {
    hr = _lpDevice->GetDepthStencilSurface(&_lpDepthStencil);
    if (FAILED(hr)) {
      KQEL::logMessage("%sGetStencilDepthBuffer returned 0x%X, ERROR", lpWindow->_lpszPrefix, (unsigned)hr);
      _lpDepthStencil = nullptr;
    }
  }
}

// With bAll false, only render targets are freed: they live in the default pool, which must be
// empty for a device reset, while managed textures survive it. The back buffer references must go
// for the same reason.
template <class Calls>
void KGraphicDirect3D<Calls>::releaseDeviceObjects(bool bAll) {
  kdirect3d::releaseInterface(_lpBackBuffer);
  kdirect3d::releaseInterface(_lpDepthStencil);
  _targets.clear();
  // Runs while _lpWindow is still set, since releasing a texture asks the window about its thread
  // and device.
  _instances.forEach([bAll](Graphic *lpGraphic) {
    if (bAll || lpGraphic->_bIsRenderTarget) lpGraphic->freePicture();
  });
  _cache.lpTexture = nullptr;
  // The window goes with a full release; nothing may draw through it after.
  if (bAll) _lpWindow = nullptr, _lpDevice = nullptr;
}

template <class Calls>
void KGraphicDirect3D<Calls>::reloadRenderTargets() {
  // Selects by the same flag as the partial release, so the targets freed there are the ones
  // rebuilt.
  _instances.forEach([](Graphic *lpGraphic) {
    if (lpGraphic->_bIsRenderTarget) lpGraphic->reloadGraphic();
  });
}

template <class Calls>
bool KGraphicDirect3D<Calls>::makePictureFromBackBuffer(bool bSplice, const SplicePiece *lpPieces) {
  Window *lpWindow = _lpWindow;
  if (!lpWindow) return false;
  // The picture gets the game's size, not the size it covers in the window.
  int32_t w = lpWindow->_layout.nGameWidth, h = lpWindow->_layout.nGameHeight;
  KImage image;
  if (!lpWindow->getBackBufferAsImage(w, h, &image) || !image._lpPixels) return false;
  takeBackBufferPicture(&image, w, h, bSplice, lpPieces);
  return true;
}

#endif
