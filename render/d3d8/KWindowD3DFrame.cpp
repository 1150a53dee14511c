// The frame of the Direct3D 8 window: its steps of the frame's end with the
// device recovery, the world view, the clip through the viewport and the
// render state.
#include <math.h>
#include <string.h>

#include "core/KQEL.h"
#include "render/KColor.h"
#include "render/KWorldView.h"
#include "render/d3d8/KBatchD3D.h"
#include "render/d3d8/KGraphicD3D.h"
#include "render/d3d8/KPixelShaderD3D.h"
#include "render/d3d8/KD3D8.h"

namespace {
const D3DMATRIX &toD3D(const KMatrix &matrix) { return *(const D3DMATRIX *)matrix.m; }
}  // namespace

void KWindowD3D::setClearColor(float fR, float fG, float fB, float fA) { _nClearColor = kPackColor(fR, fG, fB, fA); }

void KWindowD3D::applyWorldView(const KMatrix &projection, const KMatrix &view) {
  if (!_lpDevice) return;
  _lpDevice->SetTransform(D3DTS_PROJECTION, &toD3D(projection));
  _lpDevice->SetTransform(D3DTS_VIEW, &toD3D(view));
}

void KWindowD3D::setWorldView(float fTranslateX, float fTranslateY, float fAngle, float fZoom, bool bClear) {
  if (_bClip) setClipRect(false, 0, 0, 0, 0);
  KViewSizes sizes = {_layout.nGameWidth, _layout.nGameHeight, _nViewWidth, _nViewHeight};
  KWorldViewTransforms transforms = makeWorldView(sizes, fTranslateX, fTranslateY, fAngle, fZoom);
  _worldView = transforms.worldView;
  if (!_lpDevice) return;
  applyWorldView(transforms.projection, transforms.view);
  KMatrix identity;
  _lpDevice->SetTransform(D3DTS_WORLD, &toD3D(identity));
  if (bClear) _lpDevice->Clear(0, nullptr, D3DCLEAR_TARGET, _nClearColor, 1.0f, 0);
}

void KWindowD3D::setWorldMatrix(KMatrix *lpMatrix) {
  if (!lpMatrix) return;
  KViewSizes sizes = {_layout.nGameWidth, _layout.nGameHeight, _nViewWidth, _nViewHeight};
  KWorldViewTransforms transforms = makeWorldViewFromMatrix(sizes, *lpMatrix);
  _worldView = transforms.worldView;
  if (_lpDevice) _lpDevice->SetTransform(D3DTS_VIEW, &toD3D(transforms.view));
}

void KWindowD3D::setProjectionMatrix(KMatrix *lpMatrix) {
  if (!lpMatrix || !_lpDevice) return;
  _lpDevice->SetTransform(D3DTS_PROJECTION, &toD3D(makeCallerProjection(*lpMatrix)));
}

void KWindowD3D::applyTargetView() {
  KViewSizes sizes = {_layout.nGameWidth, _layout.nGameHeight, _nViewWidth, _nViewHeight};
  KWorldViewTransforms transforms = placeWorldView(sizes, _worldView);
  applyWorldView(transforms.projection, transforms.view);
}

void KWindowD3D::setClipRect(bool bEnable, float fX1, float fY1, float fX2, float fY2) {
  if (_bDeviceLost || !_lpDevice) return;
  if (!bEnable) {
    if (_bClip) {
      if (_bRenderingToTarget) {
        setViewport(0, 0, _nTargetWidth, _nTargetHeight);
      } else {
        setPictureViewport();
      }
      applyTargetView();
    }
    _bClip = false;
    _bClipEmpty = false;
    return;
  }
  KViewSizes sizes = {_layout.nGameWidth, _layout.nGameHeight, _nViewWidth, _nViewHeight};
  KClipViewport clip = makeClipViewport(sizes, _layout, _bRenderingToTarget, _worldView, fX1, fY1, fX2, fY2);
  _bClip = true;
  _bClipEmpty = clip.bEmpty;
  // An empty clip reaches no device state: the graphics skip every draw.
  if (clip.bEmpty) return;
  setViewport(clip.nX, clip.nY, clip.nWidth, clip.nHeight);
  applyWorldView(clip.projection, clip.view);
}

void KWindowD3D::beginStencil(bool bClear, bool bWrite, float fAlphaThreshold, bool bInvert) {
  if (!_lpDevice) return;
  IDirect3DDevice8 *d = _lpDevice;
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

void KWindowD3D::endStencil() {
  if (!_lpDevice) return;
  _lpDevice->SetRenderState(D3DRS_STENCILENABLE, FALSE);
  _lpDevice->SetRenderState(D3DRS_COLORWRITEENABLE, 0xf);
}

namespace {
void setWhiteMaterial(IDirect3DDevice8 *lpDevice, float fR, float fG, float fB, float fA) {
  D3DMATERIAL8 material;
  memset(&material, 0, sizeof(material));
  material.Diffuse = {fR, fG, fB, fA};
  material.Ambient = {1, 1, 1, 1};
  material.Specular = {1, 1, 1, 1};
  material.Emissive = {0, 0, 0, 0};
  lpDevice->SetMaterial(&material);
}
}  // namespace

void KWindowD3D::begin3d(bool bClearDepth, bool bWriteDepth, KWindow3dCulling nCulling, bool bNoBlend) {
  _b3dNoBlend = bNoBlend;
  if (!_lpDevice) return;
  _lpDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  _lpDevice->SetRenderState(D3DRS_ZWRITEENABLE, bWriteDepth ? TRUE : FALSE);
  DWORD nCull = nCulling == K_CULLING_CW ? D3DCULL_CW : nCulling == K_CULLING_CCW ? D3DCULL_CCW : D3DCULL_NONE;
  _lpDevice->SetRenderState(D3DRS_CULLMODE, nCull);
  if (bClearDepth) _lpDevice->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
}

void KWindowD3D::setBlitDepth(float fDepth) { _fBlitDepth = fDepth; }

void KWindowD3D::set3dMatrix(int32_t nKind, KMatrix *lpMatrix) {
  if (!lpMatrix || !_lpDevice) return;
  switch (nKind) {
    case K_TRANSFORM_PROJECTION:
      _lpDevice->SetTransform(D3DTS_PROJECTION, &toD3D(make3dProjection(*lpMatrix)));
      break;
    case K_TRANSFORM_CAMERA:
      _lpDevice->SetTransform(D3DTS_VIEW, &toD3D(*lpMatrix));
      break;
    case K_TRANSFORM_WORLD:
      _lpDevice->SetTransform(D3DTS_WORLD, &toD3D(*lpMatrix));
      break;
  }
}

void KWindowD3D::set3dAmbientLight(float fR, float fG, float fB, float fA) {
  if (!_lpDevice) return;
  _lpDevice->SetRenderState(D3DRS_LIGHTING, TRUE);
  _lpDevice->SetRenderState(D3DRS_AMBIENT, kPackColor(fR, fG, fB, fA));
  setWhiteMaterial(_lpDevice, 1, 1, 1, 1);
}

void KWindowD3D::set3dLight(int32_t nIndex, KWindow3dLight *lpLight) {
  if (nIndex < 0 || nIndex > 7 || !_lpDevice) return;
  if (!lpLight) {
    _lpDevice->LightEnable((DWORD)nIndex, FALSE);
    return;
  }
  D3DLIGHT8 light;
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
  _lpDevice->SetLight((DWORD)nIndex, &light);
  _lpDevice->LightEnable((DWORD)nIndex, TRUE);
  _lpDevice->SetRenderState(D3DRS_LIGHTING, TRUE);
}

void KWindowD3D::set3dMatColor(float fR, float fG, float fB, float fA) {
  if (_lpDevice) setWhiteMaterial(_lpDevice, fR, fG, fB, fA);
}

void KWindowD3D::end3d() {
  _b3dNoBlend = false;
  if (!_lpDevice) return;
  _lpDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  _lpDevice->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  _lpDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  _lpDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
  _lpDevice->SetRenderState(D3DRS_AMBIENT, 0);
  setWhiteMaterial(_lpDevice, 1, 1, 1, 1);
}

void KWindowD3D::setPixelShader(KPixelShader *lpShader) {
  _lpPixelShader = lpShader;
  KWindowD3D *lpCurrent = _lpCurrent;
  if (!lpCurrent || !lpCurrent->_lpDevice) return;
  if (!lpShader) {
    lpCurrent->_lpDevice->SetPixelShader(0);
    return;
  }
  KPixelShaderD3D *lpD3D8Shader = dynamic_cast<KPixelShaderD3D *>(lpShader);
  // A shader the device refused leaves the device's own.
  if (lpD3D8Shader && lpD3D8Shader->_nHandle) lpCurrent->_lpDevice->SetPixelShader(lpD3D8Shader->_nHandle);
}

void KWindowD3D::setPixelShaderParam(int32_t nRegister, float fValue[4]) {}

void KWindowD3D::resetRenderStates() {
  if (!_lpDevice) return;
  IDirect3DDevice8 *d = _lpDevice;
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
  d->SetPixelShader(0);
  _nDisplayFrequency = getDesktopDisplayFrequency();
}

void KWindowD3D::restoreState() {
  resetRenderStates();
  KGraphicD3D::createBackBufferSurfaces(this);
  KBatchD3D::bindWindow(this);
  _lpCurrent = this;
  setDefaultWorldView();
}

void KWindowD3D::setViewport(int32_t x, int32_t y, int32_t w, int32_t h) {
  D3DVIEWPORT8 viewport = {(DWORD)x, (DWORD)y, (DWORD)w, (DWORD)h, 0.0f, 1.0f};
  _lpDevice->SetViewport(&viewport);
}

void KWindowD3D::setPictureViewport() {
  setViewport(_layout.nOffsetX, _layout.nOffsetY, _layout.nActualWidth, _layout.nActualHeight);
}

bool KWindowD3D::frameHasDevice() { return _lpDevice != nullptr; }

void KWindowD3D::frameClearClip() {
  if (_bClip) setClipRect(false, 0, 0, 0, 0);
}

bool KWindowD3D::frameIsSceneOpen() { return _bSceneBegun; }

void KWindowD3D::frameCloseScene() {
  _lpDevice->EndScene();
  _bSceneBegun = false;
}

void KWindowD3D::frameDrawSolidQuad(const KRectangle &rect, float fR, float fG, float fB, float fA) {
  KGraphicD3D::drawSolidQuad(rect.x1, rect.y1, rect.x2, rect.y2, fR, fG, fB, fA);
}

void KWindowD3D::frameBeginBackBufferPixels(int32_t *lpWidth, int32_t *lpHeight) {
  int32_t nBackBufferWidth = (int32_t)g_d3d8PresentParams.BackBufferWidth;
  int32_t nBackBufferHeight = (int32_t)g_d3d8PresentParams.BackBufferHeight;
  _lpDevice->EndScene();
  setViewport(0, 0, nBackBufferWidth, nBackBufferHeight);
  _lpDevice->BeginScene();
  KMatrix projection, view, identity;
  makeBackBufferPixelView(nBackBufferWidth, nBackBufferHeight, &projection, &view);
  applyWorldView(projection, view);
  _lpDevice->SetTransform(D3DTS_WORLD, &toD3D(identity));
  *lpWidth = nBackBufferWidth;
  *lpHeight = nBackBufferHeight;
}

void KWindowD3D::frameEndBackBufferPixels() {
  _lpDevice->EndScene();
  setPictureViewport();
  _lpDevice->BeginScene();
  setDefaultWorldView();
}

void KWindowD3D::frameCheckRenderTargets() { KGraphicD3D::checkMissingEndRenderToTarget(); }
void KWindowD3D::frameResetBatches() { KBatchD3D::resetFrameAll(); }

void KWindowD3D::framePresent() {
  HRESULT hr = testCooperativeLevel();
  if (FAILED(hr)) _bDeviceLost = true;
  // A mode change that a quit interrupted leaves the device marked lost: the
  // reset is finished here.
  if (hr == D3DERR_DEVICENOTRESET || (hr == D3D_OK && _bDeviceLost)) {
    KQEL::logMessage("D3D8: device lost, resetting");
    releaseDeviceObjects(false);
    HRESULT hrReset = resetDevice();
    if (FAILED(hrReset)) KQEL::logMessage("D3D8: Reset returned 0x%X for flipBackBuffer, ERROR", (unsigned)hrReset);
    _bDeviceLost = false;
    clearAfterReset(D3DCOLOR_ARGB(255, 0, 0, 0));
    restoreDeviceObjects();
  }
  if (_bDeviceLost) return;
  if (_seams.lpBeforePresent) _seams.lpBeforePresent(this);
  hr = _lpDevice->Present(nullptr, nullptr, nullptr, nullptr);
  // Full screen, touching the back buffer makes the driver finish the frame
  // before the next one starts.
  if (SUCCEEDED(hr) && _proc.bFullScreen) {
    IDirect3DSurface8 *lpBackBuffer = nullptr;
    if (SUCCEEDED(_lpDevice->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &lpBackBuffer)) && lpBackBuffer) {
      D3DLOCKED_RECT locked;
      RECT corner = {0, 0, 32, 32};
      DWORD nFlags = D3DLOCK_NO_DIRTY_UPDATE | D3DLOCK_READONLY;
      if (SUCCEEDED(lpBackBuffer->LockRect(&locked, &corner, nFlags)) ||
          SUCCEEDED(lpBackBuffer->LockRect(&locked, nullptr, nFlags))) {
        lpBackBuffer->UnlockRect();
      }
      lpBackBuffer->Release();
    }
  }
  if (_proc.bFullScreen && _proc.hWnd && GetForegroundWindow() != _proc.hWnd) releaseInBackground();
}

bool KWindowD3D::frameIsDeviceUsable() { return !_bDeviceLost && _lpDevice && testCooperativeLevel() == D3D_OK; }

bool KWindowD3D::frameOpenScene() {
  setPictureViewport();
  if (FAILED(_lpDevice->BeginScene())) return false;
  _bSceneBegun = true;
  return true;
}

int32_t KWindowD3D::frameRateLimit() {
  if (!_proc.bOwnWindow) return 0;
  // Windowed without a cap the display's rate holds: no vertical blank waits there.
  if (_nMaxFrameRate == 0 && !_proc.bFullScreen) return _nDisplayFrequency;
  return _nMaxFrameRate > 0 ? _nMaxFrameRate : 0;
}
