// The device-loss order of the Direct3D 8 back end, in one place: release
// shaders, batch buffers and graphics; reset; re-create render targets,
// buffers and shaders; fetch the back-buffer surfaces; rebind. Mode changes,
// the frame-rate switch and a game sent to the background go the same way.
#include "core/KQEL.h"
#include "render/d3d8/KBatchD3D.h"
#include "render/d3d8/KGraphicD3D.h"
#include "render/d3d8/KPixelShaderD3D.h"
#include "render/d3d8/KD3D8.h"
#include "render/win32/KDeviceWait.h"

HRESULT KWindowD3D::testCooperativeLevel() {
  if (_seams.lpCooperativeLevel) {
    HRESULT hr = _seams.lpCooperativeLevel(this);
    if (hr != D3D_OK) return hr;
  }
  return _lpDevice->TestCooperativeLevel();
}

HRESULT KWindowD3D::resetDevice() {
  _nDeviceResets++;
  return _lpDevice->Reset(&g_d3d8PresentParams);
}

void KWindowD3D::releaseDeviceObjects(bool bFull) {
  KPixelShaderD3D::releaseAllShaders();
  KBatchD3D::releaseAllBuffers();
  KGraphicD3D::releaseDeviceObjects(bFull);
}

void KWindowD3D::restoreDeviceObjects() {
  KGraphicD3D::reloadRenderTargets();
  KBatchD3D::createAllBuffers();
  KPixelShaderD3D::recreateAllShaders();
  KGraphicD3D::createBackBufferSurfaces(this);
  KBatchD3D::bindWindow(this);
  _lpCurrent = this;
}

void KWindowD3D::clearAfterReset(uint32_t nColor) {
  resetRenderStates();
  setViewport(0, 0, (int32_t)g_d3d8PresentParams.BackBufferWidth, (int32_t)g_d3d8PresentParams.BackBufferHeight);
  for (int i = 0; i < 2; i++) {
    _lpDevice->BeginScene();
    _lpDevice->Clear(0, nullptr, D3DCLEAR_TARGET, nColor, 1.0f, 0);
    _lpDevice->EndScene();
    _lpDevice->Present(nullptr, nullptr, nullptr, nullptr);
  }
  setPictureViewport();
  setDefaultWorldView();
}

bool KWindowD3D::waitAndReset(const char *lpszCaller) {
  // A full-screen device stays lost while the window lacks the focus: wait
  // unless the game is quitting. The device then stays marked lost and the
  // next flip finishes the reset.
  if (!kWaitForDevice(this, "D3D8: ", lpszCaller, "TestCooperativeLevel", [this]() -> long {
        HRESULT hr = testCooperativeLevel();
        return hr == D3DERR_DEVICENOTRESET ? D3D_OK : hr;
      })) {
    return false;
  }
  return kWaitForDevice(this, "D3D8: ", lpszCaller, "Reset", [this]() -> long { return resetDevice(); });
}

void KWindowD3D::setMaxFrameRate(int32_t nFps) {
  int32_t nOld = _nMaxFrameRate;
  _nMaxFrameRate = nFps;
  if ((nOld < 0) == (nFps < 0) || !_lpDevice) return;
  setPresentMode();
  _bDeviceLost = true;
  if (_bSceneBegun) _lpDevice->EndScene();
  _bSceneBegun = false;
  releaseDeviceObjects(false);
  HRESULT hr = resetDevice();
  if (FAILED(hr)) KQEL::logMessage("D3D8: Reset returned 0x%X for setMaxFrameRate, ERROR", (unsigned)hr);
  clearAfterReset(D3DCOLOR_ARGB(255, 0, 0, 0));
  restoreDeviceObjects();
  _bDeviceLost = false;
  _bSceneBegun = true;
  _lpDevice->BeginScene();
}

void KWindowD3D::releaseInBackground() {
  _bDeviceLost = true;
  if (_proc.bQuit) return;
  releaseDeviceObjects(false);
  resetDevice();
  typedef BOOL(WINAPI * FlashWindowExFunction)(PFLASHWINFO);
  HMODULE hUser = GetModuleHandleW(L"user32.dll");
  FlashWindowExFunction lpFlash = hUser ? (FlashWindowExFunction)(void *)GetProcAddress(hUser, "FlashWindowEx") : nullptr;
  if (lpFlash) {
    FLASHWINFO info = {sizeof(FLASHWINFO), _proc.hWnd, FLASHW_STOP, 0, 0};
    lpFlash(&info);
  }
  ShowWindow(_proc.hWnd, SW_MINIMIZE);
}
