// The Direct3D 11 window between windowed and full screen: the device stays,
// the swap chain is switched and resized, and everything made on the device
// for its buffers is released and made again.
#include <string.h>

#include "core/KQEL.h"
#include "render/KGestureArea.h"
#include "render/KInput.h"
#include "render/d3d11/KBatchD3D11.h"
#include "render/d3d11/KGraphicD3D11.h"
#include "render/d3d11/KPixelShaderD3D11.h"
#include "render/d3d11/KWindowD3D11.h"

bool KWindowD3D11::toggleFullScreen(bool bFullScreen) {
  if (!_proc.bOwnWindow) bFullScreen = false;
  if (bFullScreen == _proc.bFullScreen || !_lpSwapChain) return true;
  int32_t nWidth = _layout.nGameWidth, nHeight = _layout.nGameHeight;
  _proc.bFullScreen = bFullScreen;
  _layout.reset(nWidth, nHeight);
  _nBackBufferWidth = nWidth;
  _nBackBufferHeight = nHeight;
  applyAspectCorrection(getDesktopWidth(), getDesktopHeight(), &_nBackBufferWidth, &_nBackBufferHeight);
  DWORD nStyle = bFullScreen ? WS_POPUP : (WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
  RECT rc = {0, 0, _nBackBufferWidth, _nBackBufferHeight};
  AdjustWindowRect(&rc, nStyle, FALSE);
  int32_t nPointerX = KInput::getMouseX(), nPointerY = KInput::getMouseY();
  ClipCursor(nullptr);

  _bResetting = true;
  _bFrameOpen = false;
  // Batches first: a mapped buffer is unmapped with the graphics' context.
  KBatchD3D11::releaseAll();
  KGraphicD3D11::releaseAll();
  KPixelShaderD3D11::releaseAll();
  releaseRenderingResources();
  // The user shader's program goes too: the built-in programs draw until the
  // game sets its shader again (its parameters are kept).
  _bCustomShader = false;

  memset(&_fullScreenMode, 0, sizeof(_fullScreenMode));
  _fullScreenMode.Width = (UINT)_nBackBufferWidth;
  _fullScreenMode.Height = (UINT)_nBackBufferHeight;
  _fullScreenMode.RefreshRate.Denominator = _bVSync ? 0 : 1;
  _fullScreenMode.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
  _lpSwapChain->ResizeTarget(&_fullScreenMode);
  _lpSwapChain->SetFullscreenState(bFullScreen, nullptr);
  _lpSwapChain->ResizeBuffers(0, (UINT)_nBackBufferWidth, (UINT)_nBackBufferHeight, DXGI_FORMAT_UNKNOWN, 0);

  if (bFullScreen) {
    KQEL::logMessage("D3D11: toggled to fullscreen mode, %dx%d", (int)_nBackBufferWidth, (int)_nBackBufferHeight);
    SetWindowLongPtrW(_proc.hWnd, GWL_STYLE, nStyle);
    SetWindowPos(_proc.hWnd, nullptr, 0, 0, _nBackBufferWidth, _nBackBufferHeight, SWP_SHOWWINDOW | SWP_FRAMECHANGED);
  } else {
    placeWindowed(rc, nStyle);
  }

  _nRenderWidth = _nOutputTextureWidth = nWidth;
  _nRenderHeight = _nOutputTextureHeight = nHeight;
  _bRenderingToTarget = false;
  bool bCreated = createRenderingResources();
  _bResetting = false;
  if (!bCreated) {
    // Without its views the window draws nothing; the next switch tries again.
    KQEL::logMessage("D3D11: rendering resources not made again after the switch, ERROR");
    return true;
  }
  resetPipelineState();
  setViewport(0, 0, _nBackBufferWidth, _nBackBufferHeight);
  showFirstFrames();
  setPictureViewport();
  setDefaultWorldView();

  bindBackEnd();
  KGraphicD3D11::_instances.forEach([](KGraphicD3D11 *lpGraphic) { lpGraphic->reloadGraphic(); });
  KBatchD3D11::restoreAll();
  KPixelShaderD3D11::_instances.forEach([](KPixelShaderD3D11 *lpShader) { lpShader->createProgram(); });

  bool bOnPicture = !(_proc.bFullScreen && _layout.bCorrected && !_bActualWindowedSize);
  if (bOnPicture) setPointerTransform(true);
  KInput::setMousePosition(nPointerX, nPointerY);
  KGestureArea::setScreenSize();
  finishModeChange();
  _bFrameOpen = true;
  return true;
}
