/*
 * Draws one alpha-blended rectangle straight through the current window's device, setting the
 * texture, blend, transform and vertex format it needs before a single draw from memory.
 */
#include <d3d9.h>

#include "render/KColor.h"
#include "render/d3d9/KGraphicD3D9.h"
#include "render/d3d9/KWindowD3D9.h"

namespace {
// Position, colour and one texture coordinate pair: the layout of all drawing.
struct SolidVertex {
  // The field order must match kSolidVertexFormat, since Direct3D reads position, diffuse colour
  // and texture coordinates in that fixed order.
  float x, y, z;
  D3DCOLOR color;
  float u, v;
};
const DWORD kSolidVertexFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
}  // namespace

void KGraphicD3D9::drawSolidQuad(float fX1, float fY1, float fX2, float fY2, float fR, float fG, float fB, float fA) {
  KWindowD3D9 *lpWindow = KWindowD3D9::getCurrent();
  // A fully transparent quad returns before any device state changes.
  if (fA <= 0 || !lpWindow || !lpWindow->getDevice()) return;
  IDirect3DDevice9 *lpDevice = lpWindow->getDevice();
  lpDevice->SetTexture(0, nullptr);
  lpDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  lpDevice->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, TRUE);
  lpDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  lpDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  lpDevice->SetRenderState(D3DRS_SRCBLENDALPHA, D3DBLEND_SRCALPHA);
  lpDevice->SetRenderState(D3DRS_DESTBLENDALPHA, D3DBLEND_INVSRCALPHA);
  D3DMATRIX identity = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};
  lpDevice->SetTransform(D3DTS_WORLD, &identity);
  // Corners (10, 20) and (30, 40) become a strip running (10, -20), (30, -20), (10, -40), (30,
  // -40): four vertices, two triangles.
  D3DCOLOR color = kPackColor(fR, fG, fB, fA);
  // Top-left, top-right, bottom-left, bottom-right, with y negated.
  SolidVertex strip[4] = {
      {fX1, -fY1, 0, color, 0, 0},
      {fX2, -fY1, 0, color, 0, 0},
      {fX1, -fY2, 0, color, 0, 0},
      {fX2, -fY2, 0, color, 0, 0},
  };
  lpDevice->SetFVF(kSolidVertexFormat);
  lpDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(SolidVertex));
}
