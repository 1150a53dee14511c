// A Direct3D window on the screen: full screen and back, and resizing an
// attached window, each a device reset.
#include "core/KQEL.h"
#include "render/KGestureArea.h"
#include "render/KInput.h"
#include "render/win32/KWindowDirect3D.h"

// Returns true also when there is nothing to change, and false only when the reset does not
// succeed.
bool KWindowDirect3DBase::toggleFullScreen(bool bFullScreen) {
  // An attached window belongs to its host and cannot take the screen, so such a request is
  // treated as windowed.
  if (!_proc.bOwnWindow) bFullScreen = false;
  if (bFullScreen == _proc.bFullScreen || !hasDevice()) return true;
  _proc.bFullScreen = bFullScreen;

  int32_t nWidth = _layout.nGameWidth, nHeight = _layout.nGameHeight;
  DWORD nStyle = bFullScreen ? WS_POPUP : (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE);
  _layout.reset(nWidth, nHeight);
  // Windowed, the size is corrected before the frame rectangle is computed, since placeWindowed
  // uses that rectangle. Full screen does not use it and corrects the size afterwards.
  if (!bFullScreen) applyAspectCorrection(getDesktopWidth(), getDesktopHeight(), &nWidth, &nHeight);
  RECT rc = {0, 0, nWidth, nHeight};
  AdjustWindowRect(&rc, nStyle, FALSE);
  if (bFullScreen) {
    applyAspectCorrection(getDesktopWidth(), getDesktopHeight(), &nWidth, &nHeight);
    _nDisplayFrequency = getDesktopDisplayFrequency();
  }

  // The position is read under the old pointer mapping and put back once the new one is set, so
  // the pointer keeps its place in the game.
  int32_t nPointerX = KInput::getMouseX(), nPointerY = KInput::getMouseY();
  ClipCursor(nullptr);

  setBackBufferSize(nWidth, nHeight);
  setPresentMode(bFullScreen);
  // setPresentMode may have changed the back buffer format, and the depth format has to suit it.
  // The bit counts are not needed here.
  if (_bDepthBuffer || _bStencilBuffer) {
    int32_t nDepthBits, nStencilBits;
    findDepthStencilFormat(&nDepthBits, &nStencilBits);
  }

  _bDeviceLost = true;
  // The scene must be closed and the device objects released before the reset, or Direct3D rejects
  // it.
  if (_bSceneBegun) endScene();
  _bSceneBegun = false;
  releaseDeviceObjects(false);
  _nActualDepth = getFormatDepth(getBackBufferFormat());
  KQEL::logMessage("%stoggling display mode to %s, %dx%d, depth %d", _lpszPrefix,
                   bFullScreen ? "fullscreen" : "windowed", (int)nWidth, (int)nHeight, (int)_nActualDepth);
  if (!waitAndReset("toggleFullScreen")) return false;

  if (bFullScreen) {
    KQEL::logMessage("%stoggled to fullscreen mode, %dx%d, depth %d", _lpszPrefix, (int)nWidth, (int)nHeight,
                     (int)_nActualDepth);
  }
  if (bFullScreen) {
    SetWindowLongPtrW(_proc.hWnd, GWL_STYLE, WS_POPUP | WS_VISIBLE);
    SetWindowPos(_proc.hWnd, nullptr, 0, 0, nWidth, nHeight, SWP_NOZORDER | SWP_SHOWWINDOW | SWP_FRAMECHANGED);
  } else {
    placeWindowed(rc, nStyle);
  }

  _nViewWidth = _nTargetWidth = _layout.nGameWidth;
  _nViewHeight = _nTargetHeight = _layout.nGameHeight;
  _bRenderingToTarget = false;
  _bDeviceLost = false;
  clearAfterReset(0);
  // Objects can be made again only now that the device is back.
  restoreDeviceObjects();

  if (!(bFullScreen && _layout.bCorrected && !_bActualWindowedSize)) setPointerTransform(true);
  KInput::setMousePosition(nPointerX, nPointerY);
  KGestureArea::setScreenSize();
  finishModeChange();
  beginScene();
  _bSceneBegun = true;
  return true;
}

// For attached windows only; the engine's own windows change size through toggleFullScreen.
void KWindowDirect3DBase::resizeGameWindow(int32_t nWidth, int32_t nHeight) {
  if (_proc.bOwnWindow || !hasDevice()) return;
  if (_bRenderingToTarget) {
    KQEL::logMessage("%sresizeGameWindow called while rendering to target, ERROR", _lpszPrefix);
    return;
  }
  setBackBufferSize(nWidth, nHeight);
  _bDeviceLost = true;
  if (_bSceneBegun) endScene();
  _bSceneBegun = false;
  releaseDeviceObjects(false);
  if (!waitAndReset("resizeGameWindow")) return;

  // The layout and the view sizes follow the new size only after the reset has succeeded.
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
  beginScene();
  _bSceneBegun = true;
  setDefaultWorldView();
}
