// The Direct3D 9 window: the members it shares with Direct3D 8 made on
// Direct3D 9's calls, and what only its own window does when made, ended or
// reset.
#include "render/d3d9/KWindowD3D9.h"

#include "render/d3d9/KBatchD3D9.h"
#include "render/d3d9/KGraphicD3D9.h"
#include "render/d3d9/KPixelShaderD3D9.h"
// After the device header, whose names it uses.
#include "render/win32/KWindowDirect3DDevice.h"

template class KWindowDirect3D<KDirect3D9Calls>;

KWindowD3D9Seams KWindowD3D9::_seams = {L"d3d9.dll", 0, nullptr};

KWindowD3D9::KWindowD3D9(bool bDepthBuffer, bool bStencilBuffer)
    : KWindowDirect3D(bDepthBuffer, bStencilBuffer, "D3D9: ") {}

KWindowD3D9::~KWindowD3D9() {
  _lpCallBack = nullptr;
  _lpQELCallBack = nullptr;
  releaseQueued();  // before the device goes
  cleanup();
  leaveCurrentWindow();
}

long KWindowD3D9::testResettable() {
  HRESULT hr = _lpDevice->TestCooperativeLevel();
  return hr == D3DERR_DEVICENOTRESET ? D3D_OK : hr;
}
