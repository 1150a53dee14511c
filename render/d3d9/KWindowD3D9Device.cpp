// The device-loss order of the Direct3D 9 back end, in one place: release
// shaders, batch buffers and graphics; reset; re-create render targets,
// buffers and shaders; fetch the back-buffer surfaces; rebind. Mode changes
// and the frame-rate switch go the same way.
#include "core/KQEL.h"
#include "render/d3d9/KBatchD3D9.h"
#include "render/d3d9/KGraphicD3D9.h"
#include "render/d3d9/KPixelShaderD3D9.h"
#include "render/d3d9/KWindowD3D9.h"
#include "render/win32/KDeviceWait.h"

HRESULT KWindowD3D9::resetDevice() {
  _nDeviceResets++;
  return _lpDevice->Reset(&_presentParams);
}

void KWindowD3D9::releaseDeviceObjects(bool bFull) {
  KPixelShaderD3D9::releaseAllShaders();
  KBatchD3D9::releaseAllBuffers();
  KGraphicD3D9::releaseDeviceObjects(bFull);
}

void KWindowD3D9::restoreDeviceObjects() {
  KGraphicD3D9::reloadRenderTargets();
  KBatchD3D9::createAllBuffers();
  KPixelShaderD3D9::recreateAllShaders();
  KGraphicD3D9::createBackBufferSurfaces(this);
  KBatchD3D9::bindWindow(this);
  _lpCurrent = this;
}

void KWindowD3D9::clearAfterReset(D3DCOLOR color) {
  resetRenderStates();
  setViewport(0, 0, (int32_t)_presentParams.BackBufferWidth, (int32_t)_presentParams.BackBufferHeight);
  for (int i = 0; i < 2; i++) {
    _lpDevice->BeginScene();
    _lpDevice->Clear(0, nullptr, D3DCLEAR_TARGET, color, 1.0f, 0);
    _lpDevice->EndScene();
    _lpDevice->Present(nullptr, nullptr, nullptr, nullptr);
  }
  setPictureViewport();
  setDefaultWorldView();
}

bool KWindowD3D9::waitAndReset(const char *lpszCaller) {
  // A full-screen device stays lost while the window lacks the focus: wait
  // unless the game is quitting. The device then stays marked lost and the
  // next flip finishes the reset.
  if (!kWaitForDevice(this, "D3D9: ", lpszCaller, "TestCooperativeLevel", [this]() -> long {
        HRESULT hr = _lpDevice->TestCooperativeLevel();
        return hr == D3DERR_DEVICENOTRESET ? D3D_OK : hr;
      })) {
    return false;
  }
  return kWaitForDevice(this, "D3D9: ", lpszCaller, "Reset", [this]() -> long { return resetDevice(); });
}

void KWindowD3D9::setMaxFrameRate(int32_t nFps) {
  int32_t nOld = _nMaxFrameRate;
  _nMaxFrameRate = nFps;
  if ((nOld < 0) == (nFps < 0) || !_lpDevice) return;
  setPresentInterval();
  _bDeviceLost = true;
  if (_bSceneBegun) _lpDevice->EndScene();
  _bSceneBegun = false;
  releaseDeviceObjects(false);
  HRESULT hr = resetDevice();
  if (FAILED(hr)) KQEL::logMessage("D3D9: Reset returned 0x%X for setMaxFrameRate, ERROR", (unsigned)hr);
  clearAfterReset(D3DCOLOR_ARGB(255, 0, 0, 0));
  restoreDeviceObjects();
  _bDeviceLost = false;
  _bSceneBegun = true;
  _lpDevice->BeginScene();
}
