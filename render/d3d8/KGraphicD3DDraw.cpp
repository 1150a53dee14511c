// Drawing of the Direct3D 8 graphic. Vertices go in device space (y
// negated): position, colour and one texture coordinate pair.
#include "render/KColor.h"
#include "render/d3d8/KGraphicD3D.h"
#include "render/d3d8/KD3D8.h"

KWindowD3D *KGraphicD3D::_lpWindow = nullptr;

namespace {

struct Vertex {
  float x, y, z;
  D3DCOLOR color;
  float u, v;
};
const DWORD kVertexFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// The device to draw with; none off the window's thread, while the device is
// being rebuilt or under a clip that leaves nothing.
IDirect3DDevice8 *device() {
  KWindowD3D *lpWindow = KGraphicD3D::_lpWindow;
  if (!lpWindow || lpWindow->_bDeviceLost || lpWindow->isClipEmpty()) return nullptr;
  if (lpWindow->refuseOffThread("D3D8: drawing")) return nullptr;
  return lpWindow->getDevice();
}

}  // namespace

void KGraphicD3D::createBackBufferSurfaces(KWindowD3D *lpWindow) { _lpWindow = lpWindow; }

void KGraphicD3D::releaseDeviceObjects(bool bAll) {
  if (bAll) _lpWindow = nullptr;
}

void KGraphicD3D::reloadRenderTargets() {}
void KGraphicD3D::checkMissingEndRenderToTarget() {}

void KGraphicD3D::drawSolidQuad(float fX1, float fY1, float fX2, float fY2, float fR, float fG, float fB, float fA) {
  IDirect3DDevice8 *lpDevice = device();
  if (fA <= 0 || !lpDevice) return;
  lpDevice->SetTexture(0, nullptr);
  lpDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  lpDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  lpDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  D3DCOLOR color = kPackColor(fR, fG, fB, fA);
  Vertex strip[4] = {{fX1, -fY1, 0, color, 0, 0},
                     {fX2, -fY1, 0, color, 0, 0},
                     {fX1, -fY2, 0, color, 0, 0},
                     {fX2, -fY2, 0, color, 0, 0}};
  lpDevice->SetVertexShader(kVertexFormat);
  lpDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(Vertex));
}
