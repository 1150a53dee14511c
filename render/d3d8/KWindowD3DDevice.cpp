// The Direct3D 8 device's answers to the window's shared steps: the
// device-loss order (release shaders, batch buffers and graphics; reset;
// re-create render targets, buffers and shaders; fetch the back-buffer
// surfaces; rebind), the scene, clear, present and transform calls, and a
// full-screen game sent to the background.
#include "render/d3d8/KBatchD3D.h"
#include "render/d3d8/KGraphicD3D.h"
#include "render/d3d8/KPixelShaderD3D.h"
#include "render/d3d8/KD3D8.h"

HRESULT KWindowD3D::testCooperativeLevel() {
  if (_seams.lpCooperativeLevel) {
    HRESULT hr = _seams.lpCooperativeLevel(this);
    if (hr != D3D_OK) return hr;
  }
  return _lpDevice->TestCooperativeLevel();
}

long KWindowD3D::testResettable() {
  HRESULT hr = testCooperativeLevel();
  return hr == D3DERR_DEVICENOTRESET ? D3D_OK : hr;
}

long KWindowD3D::resetDevice() {
  _nDeviceResets++;
  return _lpDevice->Reset(&g_d3d8PresentParams);
}

void KWindowD3D::releaseDeviceObjects(bool bFull) {
  KPixelShaderD3D::releaseAllShaders();
  KBatchD3D::releaseAllBuffers();
  KGraphicD3D::releaseDeviceObjects(bFull);
  // The window goes with a full release: no batch keeps its device or depth.
  if (bFull) KBatchD3D::bindWindow(nullptr);
}

void KWindowD3D::restoreDeviceObjects() {
  KGraphicD3D::reloadRenderTargets();
  KBatchD3D::createAllBuffers();
  KPixelShaderD3D::recreateAllShaders();
  bindBackEnd();
}

long KWindowD3D::setViewport(int32_t x, int32_t y, int32_t w, int32_t h) {
  D3DVIEWPORT8 viewport = {(DWORD)x, (DWORD)y, (DWORD)w, (DWORD)h, 0.0f, 1.0f};
  return _lpDevice->SetViewport(&viewport);
}

bool KWindowD3D::beginScene() { return SUCCEEDED(_lpDevice->BeginScene()); }
void KWindowD3D::endScene() { _lpDevice->EndScene(); }
void KWindowD3D::clearTarget(uint32_t nColor) { _lpDevice->Clear(0, nullptr, D3DCLEAR_TARGET, nColor, 1.0f, 0); }
void KWindowD3D::present() { _lpDevice->Present(nullptr, nullptr, nullptr, nullptr); }

void KWindowD3D::sendTransforms(const KMatrix *lpProjection, const KMatrix *lpView, const KMatrix *lpWorld) {
  if (lpProjection) _lpDevice->SetTransform(D3DTS_PROJECTION, (const D3DMATRIX *)lpProjection->m);
  if (lpView) _lpDevice->SetTransform(D3DTS_VIEW, (const D3DMATRIX *)lpView->m);
  if (lpWorld) _lpDevice->SetTransform(D3DTS_WORLD, (const D3DMATRIX *)lpWorld->m);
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
