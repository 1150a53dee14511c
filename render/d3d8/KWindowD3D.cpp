// The Direct3D 8 window: the members it shares with Direct3D 9 made on
// Direct3D 8's calls, and what only its own window does when made or ended.
#include "render/d3d8/KD3D8.h"

#include "render/d3d8/KBatchD3D.h"
#include "render/d3d8/KGraphicD3D.h"
#include "render/d3d8/KPixelShaderD3D.h"
// After the device header, whose names it uses.
#include "render/win32/KWindowDirect3DDevice.h"

template class KWindowDirect3D<KDirect3D8Calls>;

KWindowD3DSeams KWindowD3D::_seams = {L"d3d8.dll", 0, nullptr, nullptr};

KWindowD3D::KWindowD3D(bool bDepthBuffer, bool bStencilBuffer)
    : KWindowDirect3D(bDepthBuffer, bStencilBuffer, "D3D8: "), _bClipEmpty(false) {}

KWindowD3D::~KWindowD3D() {
  _lpCallBack = nullptr;
  _lpQELCallBack = nullptr;
  releaseQueued();  // before the device goes
  cleanup();
  leaveCurrentWindow();
}
