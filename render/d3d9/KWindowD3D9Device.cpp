// The Direct3D 9 device's answers to the window's shared steps: the
// device-loss order (release shaders, batch buffers and graphics; reset;
// re-create render targets, buffers and shaders; fetch the back-buffer
// surfaces; rebind) and the scene, clear, present and transform calls.
#include "render/d3d9/KBatchD3D9.h"
#include "render/d3d9/KGraphicD3D9.h"
#include "render/d3d9/KPixelShaderD3D9.h"
#include "render/d3d9/KWindowD3D9.h"

long KWindowD3D9::resetDevice() {
  _nDeviceResets++;
  return _lpDevice->Reset(&_presentParams);
}

long KWindowD3D9::testResettable() {
  HRESULT hr = _lpDevice->TestCooperativeLevel();
  return hr == D3DERR_DEVICENOTRESET ? D3D_OK : hr;
}

void KWindowD3D9::releaseDeviceObjects(bool bFull) {
  KPixelShaderD3D9::releaseAllShaders();
  KBatchD3D9::releaseAllBuffers();
  KGraphicD3D9::releaseDeviceObjects(bFull);
  // The window goes with a full release: no batch keeps its device or depth.
  if (bFull) KBatchD3D9::bindWindow(nullptr);
}

void KWindowD3D9::restoreDeviceObjects() {
  KGraphicD3D9::reloadRenderTargets();
  KBatchD3D9::createAllBuffers();
  KPixelShaderD3D9::recreateAllShaders();
  bindBackEnd();
}

long KWindowD3D9::setViewport(int32_t x, int32_t y, int32_t w, int32_t h) {
  D3DVIEWPORT9 viewport = {(DWORD)x, (DWORD)y, (DWORD)w, (DWORD)h, 0.0f, 1.0f};
  return _lpDevice->SetViewport(&viewport);
}

bool KWindowD3D9::beginScene() { return SUCCEEDED(_lpDevice->BeginScene()); }
void KWindowD3D9::endScene() { _lpDevice->EndScene(); }
void KWindowD3D9::clearTarget(uint32_t nColor) { _lpDevice->Clear(0, nullptr, D3DCLEAR_TARGET, nColor, 1.0f, 0); }
void KWindowD3D9::present() { _lpDevice->Present(nullptr, nullptr, nullptr, nullptr); }

void KWindowD3D9::sendTransforms(const KMatrix *lpProjection, const KMatrix *lpView, const KMatrix *lpWorld) {
  if (lpProjection) _lpDevice->SetTransform(D3DTS_PROJECTION, (const D3DMATRIX *)lpProjection->m);
  if (lpView) _lpDevice->SetTransform(D3DTS_VIEW, (const D3DMATRIX *)lpView->m);
  if (lpWorld) _lpDevice->SetTransform(D3DTS_WORLD, (const D3DMATRIX *)lpWorld->m);
}
