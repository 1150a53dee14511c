// The Direct3D 8 window on the screen: full screen and back, resizing an
// attached window and the back-buffer capture.
#include <string.h>

#include "core/KQEL.h"
#include "image/KImageCodec.h"
#include "render/KBackBufferPixels.h"
#include "render/KGestureArea.h"
#include "render/KInput.h"
#include "render/d3d8/KD3D8.h"

bool KWindowD3D::toggleFullScreen(bool bFullScreen) {
  if (!_proc.bOwnWindow) bFullScreen = false;
  if (bFullScreen == _proc.bFullScreen || !_lpDevice) return true;
  _proc.bFullScreen = bFullScreen;

  int32_t nWidth = _layout.nGameWidth, nHeight = _layout.nGameHeight;
  DWORD nStyle = bFullScreen ? WS_POPUP : (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE);
  _layout.reset(nWidth, nHeight);
  if (!bFullScreen) applyAspectCorrection(getDesktopWidth(), getDesktopHeight(), &nWidth, &nHeight);
  RECT rc = {0, 0, nWidth, nHeight};
  AdjustWindowRect(&rc, nStyle, FALSE);
  if (bFullScreen) {
    applyAspectCorrection(getDesktopWidth(), getDesktopHeight(), &nWidth, &nHeight);
    _nDisplayFrequency = getDesktopDisplayFrequency();
  }

  int32_t nPointerX = KInput::getMouseX(), nPointerY = KInput::getMouseY();
  ClipCursor(nullptr);

  g_d3d8PresentParams.BackBufferWidth = (UINT)nWidth;
  g_d3d8PresentParams.BackBufferHeight = (UINT)nHeight;
  g_d3d8PresentParams.Windowed = bFullScreen ? FALSE : TRUE;
  setPresentMode();
  g_d3d8PresentParams.BackBufferFormat = bFullScreen ? (D3DFORMAT)chooseFullscreenFormat() : g_d3d8DesktopFormat;
  if (_bDepthBuffer || _bStencilBuffer) {
    int32_t nDepthBits, nStencilBits;
    findDepthStencilFormat(&nDepthBits, &nStencilBits);
  }

  _bDeviceLost = true;
  if (_bSceneBegun) _lpDevice->EndScene();
  _bSceneBegun = false;
  releaseDeviceObjects(false);
  _nActualDepth = getFormatDepth(g_d3d8PresentParams.BackBufferFormat);
  KQEL::logMessage("D3D8: toggling display mode to %s, %dx%d, depth %d", bFullScreen ? "fullscreen" : "windowed",
                   (int)nWidth, (int)nHeight, (int)_nActualDepth);
  if (!waitAndReset("toggleFullScreen")) return false;

  if (bFullScreen) {
    KQEL::logMessage("D3D8: toggled to fullscreen mode, %dx%d, depth %d", (int)nWidth, (int)nHeight,
                     (int)_nActualDepth);
    SetWindowLongPtrW(_proc.hWnd, GWL_STYLE, WS_POPUP | WS_VISIBLE);
    SetWindowPos(_proc.hWnd, nullptr, 0, 0, nWidth, nHeight, SWP_NOZORDER | SWP_SHOWWINDOW | SWP_FRAMECHANGED);
  } else {
    SetWindowLongPtrW(_proc.hWnd, GWL_STYLE, nStyle);
    int32_t nWindowWidth = rc.right - rc.left, nWindowHeight = rc.bottom - rc.top;
    SetWindowPos(_proc.hWnd, HWND_NOTOPMOST, (getDesktopWidth() - nWindowWidth) / 2,
                 (getDesktopHeight() - nWindowHeight) / 2, nWindowWidth, nWindowHeight,
                 SWP_SHOWWINDOW | SWP_FRAMECHANGED);
    SetForegroundWindow(_proc.hWnd);
    ShowWindow(_proc.hWnd, SW_SHOWNORMAL);
    UpdateWindow(_proc.hWnd);
    SetFocus(_proc.hWnd);
  }

  _nViewWidth = _nTargetWidth = _layout.nGameWidth;
  _nViewHeight = _nTargetHeight = _layout.nGameHeight;
  _bRenderingToTarget = false;
  _bDeviceLost = false;
  clearAfterReset(0);
  restoreDeviceObjects();

  if (!(bFullScreen && _layout.bCorrected && !_bActualWindowedSize)) setPointerTransform(true);
  KInput::setMousePosition(nPointerX, nPointerY);
  KGestureArea::setScreenSize();
  if (_proc.bPointerOverFrame) {
    if (KInput::isPointerHidden()) {
      while (ShowCursor(FALSE) >= 0) {
      }
    }
    _proc.bPointerOverFrame = false;
  }
  if (_proc.lpPreviewImage && _proc.bOwnWindow) kSetIconicAttributes(&_proc, bFullScreen);

  resetFrameTime();
  processEvents();
  _lpDevice->BeginScene();
  _bSceneBegun = true;
  return true;
}

void KWindowD3D::resizeGameWindow(int32_t nWidth, int32_t nHeight) {
  if (_proc.bOwnWindow || !_lpDevice) return;
  if (_bRenderingToTarget) {
    KQEL::logMessage("D3D8: resizeGameWindow called while rendering to target, ERROR");
    return;
  }
  g_d3d8PresentParams.BackBufferWidth = (UINT)nWidth;
  g_d3d8PresentParams.BackBufferHeight = (UINT)nHeight;
  _bDeviceLost = true;
  if (_bSceneBegun) _lpDevice->EndScene();
  _bSceneBegun = false;
  releaseDeviceObjects(false);
  if (!waitAndReset("resizeGameWindow")) return;

  _layout.reset(nWidth, nHeight);
  _nViewWidth = _nTargetWidth = nWidth;
  _nViewHeight = _nTargetHeight = nHeight;
  _bDeviceLost = false;
  resetRenderStates();
  restoreDeviceObjects();
  // The game now fills the back buffer: a scaled pointer would point elsewhere.
  setPointerTransform(false);
  KGestureArea::setScreenSize();
  setPictureViewport();
  _lpDevice->BeginScene();
  _bSceneBegun = true;
  setDefaultWorldView();
}

bool KWindowD3D::getBackBufferAsImage(int32_t nWidth, int32_t nHeight, KImage *lpImage) {
  if (!_lpDevice || !lpImage) return false;
  IDirect3DSurface8 *lpBackBuffer = nullptr;
  HRESULT hr = _lpDevice->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &lpBackBuffer);
  if (FAILED(hr)) {
    KQEL::logMessage("D3D8: GetBackBuffer returned 0x%X for getBackBufferAsImage, ERROR", (unsigned)hr);
    return false;
  }
  uint32_t *lpPixels = nullptr;
  bool bDone = false;
  D3DSURFACE_DESC desc;
  D3DLOCKED_RECT locked;
  int32_t x0 = _layout.nOffsetX, y0 = _layout.nOffsetY, w = _layout.nActualWidth, h = _layout.nActualHeight;
  // The back buffer is lockable: read in place.
  if (FAILED(hr = lpBackBuffer->GetDesc(&desc))) {
    KQEL::logMessage("D3D8: GetDesc returned 0x%X for getBackBufferAsImage, ERROR", (unsigned)hr);
  } else if (FAILED(hr = lpBackBuffer->LockRect(&locked, nullptr, D3DLOCK_NO_DIRTY_UPDATE | D3DLOCK_READONLY))) {
    KQEL::logMessage("D3D8: LockRect returned 0x%X for getBackBufferAsImage, ERROR", (unsigned)hr);
  } else {
    int32_t nBytes = getBackBufferPixelBytes((int32_t)desc.Format);
    if (nBytes == 4 && desc.Format != D3DFMT_X8R8G8B8 && desc.Format != D3DFMT_A8R8G8B8) {
      KQEL::logMessage("D3D8: unsupported backbuffer format 0x%X in getBackBufferAsImage, ERROR",
                       (unsigned)desc.Format);
    } else {
      // The picture never reaches past the surface, whatever the layout says.
      if (x0 < 0 || y0 < 0 || w <= 0 || h <= 0 || x0 + w > (int32_t)desc.Width || y0 + h > (int32_t)desc.Height) {
        x0 = y0 = 0;
        w = (int32_t)desc.Width;
        h = (int32_t)desc.Height;
      }
      // Each pixel comes from nBytes bytes of the surface.
      lpPixels = allocImagePixels("D3D8", w, h, (uint64_t)w * h * nBytes, 1);
      if (lpPixels) {
        for (int32_t y = 0; y < h; y++) {
          const uint8_t *lpRow =
              (const uint8_t *)locked.pBits + (size_t)(y0 + y) * locked.Pitch + (size_t)x0 * nBytes;
          convertBackBufferRow((int32_t)desc.Format, lpRow, w, lpPixels + (size_t)y * w);
        }
        bDone = true;
      }
    }
    lpBackBuffer->UnlockRect();
  }
  lpBackBuffer->Release();
  if (!bDone) return false;
  storeDecodedImage(lpImage, w, h, lpPixels, false, false);
  lpImage->resample(nWidth, nHeight);
  return true;
}
