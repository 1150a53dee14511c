#ifndef KDIRECT3DSTATES_H
#define KDIRECT3DSTATES_H

// Render states that the Direct3D 9 and Direct3D 8 devices take alike: the
// window's defaults, the stencil mask and the fixed-function 3D state. The
// device, light and material types are the version's own, so this header
// includes no Direct3D header: a back end includes it after its own
// (d3d9.h or d3d8.h), whose names it uses.

#include <math.h>
#include <string.h>

#include "core/KMatrix.h"
#include "render/KColor.h"
#include "render/KWindow.h"
#include "render/KWorldView.h"

// The default render and texture-stage states (the pixel shader apart).
template <class Device>
void kSendDefaultStates(Device *d) {
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  d->SetRenderState(D3DRS_DITHERENABLE, FALSE);
  d->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
  d->SetRenderState(D3DRS_LIGHTING, FALSE);
  d->SetRenderState(D3DRS_COLORVERTEX, TRUE);
  d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
  d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
  d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
}

// beginStencil: writing counts pixels whose alpha passes the threshold
// (reversed: takes them away) without drawing colour; testing draws where
// the count is above 0 (reversed: where nothing was written).
template <class Device>
void kSendStencilStates(Device *d, bool bClear, bool bWrite, float fAlphaThreshold, bool bInvert) {
  if (bWrite) {
    if (fAlphaThreshold < 0) fAlphaThreshold = 0;
    if (fAlphaThreshold > 1) fAlphaThreshold = 1;
    d->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    d->SetRenderState(D3DRS_ALPHAREF, (DWORD)(fAlphaThreshold * 255.0f));
    d->SetRenderState(D3DRS_ALPHAFUNC, bInvert ? D3DCMP_LESS : D3DCMP_GREATEREQUAL);
    d->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    d->SetRenderState(D3DRS_STENCILPASS, bInvert ? D3DSTENCILOP_DECRSAT : D3DSTENCILOP_INCRSAT);
    d->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    d->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    d->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
  } else {
    d->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    d->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    d->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    d->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    d->SetRenderState(D3DRS_STENCILFUNC, bInvert ? D3DCMP_EQUAL : D3DCMP_LESS);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xf);
  }
  d->SetRenderState(D3DRS_STENCILREF, 0);
  d->SetRenderState(D3DRS_STENCILMASK, 0xffffffff);
  d->SetRenderState(D3DRS_STENCILWRITEMASK, 0xffffffff);
  if (bClear) d->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0);
}

template <class Device>
void kEndStencil(Device *d) {
  d->SetRenderState(D3DRS_STENCILENABLE, FALSE);
  d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xf);
}

// The material of lit drawing: the given diffuse colour, white ambient and
// specular light, no emission.
template <class Material, class Device>
void kSendMaterial(Device *d, float fR, float fG, float fB, float fA) {
  Material material;
  memset(&material, 0, sizeof(material));
  material.Diffuse = {fR, fG, fB, fA};
  material.Ambient = {1, 1, 1, 1};
  material.Specular = {1, 1, 1, 1};
  material.Emissive = {0, 0, 0, 0};
  d->SetMaterial(&material);
}

template <class Device>
void kSendBegin3d(Device *d, bool bClearDepth, bool bWriteDepth, KWindow3dCulling nCulling) {
  d->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  d->SetRenderState(D3DRS_ZWRITEENABLE, bWriteDepth ? TRUE : FALSE);
  DWORD nCull = nCulling == K_CULLING_CW ? D3DCULL_CW : nCulling == K_CULLING_CCW ? D3DCULL_CCW : D3DCULL_NONE;
  d->SetRenderState(D3DRS_CULLMODE, nCull);
  if (bClearDepth) d->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
}

template <class Material, class Device>
void kSendEnd3d(Device *d) {
  d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d->SetRenderState(D3DRS_LIGHTING, FALSE);
  d->SetRenderState(D3DRS_AMBIENT, 0);
  kSendMaterial<Material>(d, 1, 1, 1, 1);
}

template <class Material, class Device>
void kSendAmbientLight(Device *d, float fR, float fG, float fB, float fA) {
  d->SetRenderState(D3DRS_LIGHTING, TRUE);
  d->SetRenderState(D3DRS_AMBIENT, kPackColor(fR, fG, fB, fA));
  kSendMaterial<Material>(d, 1, 1, 1, 1);
}

// Lights 0 to 7; null switches one off.
template <class Light, class Device>
void kSendLight(Device *d, int32_t nIndex, const KWindow3dLight *lpLight) {
  if (nIndex < 0 || nIndex > 7) return;
  if (!lpLight) {
    d->LightEnable((DWORD)nIndex, FALSE);
    return;
  }
  Light light;
  memset(&light, 0, sizeof(light));
  light.Type = lpLight->nType == K_LIGHT_DIR ? D3DLIGHT_DIRECTIONAL : D3DLIGHT_POINT;
  light.Diffuse = {lpLight->fColor[0], lpLight->fColor[1], lpLight->fColor[2], lpLight->fColor[3]};
  light.Specular = {1, 1, 1, 1};
  light.Ambient = {0, 0, 0, 0};
  light.Position = {lpLight->vPosition.x, lpLight->vPosition.y, lpLight->vPosition.z};
  light.Direction = {-lpLight->vDirection.x, -lpLight->vDirection.y, -lpLight->vDirection.z};
  light.Range = sqrtf(3.402823466e+38f);
  light.Falloff = 1.0f;
  light.Attenuation0 = lpLight->fConstAttenuation;
  light.Attenuation1 = lpLight->fLinearAttenuation;
  light.Attenuation2 = lpLight->fQuadAttenuation;
  d->SetLight((DWORD)nIndex, &light);
  d->LightEnable((DWORD)nIndex, TRUE);
  d->SetRenderState(D3DRS_LIGHTING, TRUE);
}

// set3dMatrix: the projection (with the half-pixel shift first), camera or world.
template <class Device>
void kSend3dMatrix(Device *d, int32_t nKind, const KMatrix &matrix) {
  switch (nKind) {
    case K_TRANSFORM_PROJECTION:
      d->SetTransform(D3DTS_PROJECTION, (const D3DMATRIX *)make3dProjection(matrix).m);
      break;
    case K_TRANSFORM_CAMERA:
      d->SetTransform(D3DTS_VIEW, (const D3DMATRIX *)matrix.m);
      break;
    case K_TRANSFORM_WORLD:
      d->SetTransform(D3DTS_WORLD, (const D3DMATRIX *)matrix.m);
      break;
  }
}

#endif
