// The frame of the Direct3D 8 window: its steps of the frame's end with the
// device recovery, the world view, the clip through the viewport and the
// render state.

#include "core/KQEL.h"
#include "render/KColor.h"
#include "render/KWorldView.h"
#include "render/d3d8/KBatchD3D.h"
#include "render/d3d8/KGraphicD3D.h"
#include "render/d3d8/KPixelShaderD3D.h"
#include "render/d3d8/KD3D8.h"
// After the device header, whose names it uses.
#include "render/KDirect3DStates.h"

void KWindowD3D::setClipRect(bool bEnable, float fX1, float fY1, float fX2, float fY2) {
  if (_bDeviceLost || !_lpDevice) return;
  if (!bEnable) {
    if (_bClip) {
      if (_bRenderingToTarget) {
        setViewport(0, 0, _nTargetWidth, _nTargetHeight);
      } else {
        setPictureViewport();
      }
      KWorldViewTransforms transforms = placeWorldView(viewSizes(), _worldView);
      sendTransforms(&transforms.projection, &transforms.view, nullptr);
    }
    _bClip = false;
    _bClipEmpty = false;
    return;
  }
  KClipViewport clip = makeClipViewport(viewSizes(), _layout, _bRenderingToTarget, _worldView, fX1, fY1, fX2, fY2);
  _bClip = true;
  _bClipEmpty = clip.bEmpty;
  // An empty clip reaches no device state: the graphics skip every draw.
  if (clip.bEmpty) return;
  setViewport(clip.nX, clip.nY, clip.nWidth, clip.nHeight);
  sendTransforms(&clip.projection, &clip.view, nullptr);
}

void KWindowD3D::beginStencil(bool bClear, bool bWrite, float fAlphaThreshold, bool bInvert) {
  if (_lpDevice) kSendStencilStates(_lpDevice, bClear, bWrite, fAlphaThreshold, bInvert);
}

void KWindowD3D::endStencil() {
  if (_lpDevice) kEndStencil(_lpDevice);
}

void KWindowD3D::begin3d(bool bClearDepth, bool bWriteDepth, KWindow3dCulling nCulling, bool bNoBlend) {
  _b3dNoBlend = bNoBlend;
  if (_lpDevice) kSendBegin3d(_lpDevice, bClearDepth, bWriteDepth, nCulling);
}

void KWindowD3D::set3dMatrix(int32_t nKind, KMatrix *lpMatrix) {
  if (lpMatrix && _lpDevice) kSend3dMatrix(_lpDevice, nKind, *lpMatrix);
}

void KWindowD3D::set3dAmbientLight(float fR, float fG, float fB, float fA) {
  if (_lpDevice) kSendAmbientLight<D3DMATERIAL8>(_lpDevice, fR, fG, fB, fA);
}

void KWindowD3D::set3dLight(int32_t nIndex, KWindow3dLight *lpLight) {
  if (_lpDevice) kSendLight<D3DLIGHT8>(_lpDevice, nIndex, lpLight);
}

void KWindowD3D::set3dMatColor(float fR, float fG, float fB, float fA) {
  if (_lpDevice) kSendMaterial<D3DMATERIAL8>(_lpDevice, fR, fG, fB, fA);
}

void KWindowD3D::end3d() {
  _b3dNoBlend = false;
  if (_lpDevice) kSendEnd3d<D3DMATERIAL8>(_lpDevice);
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
  kSendDefaultStates(_lpDevice);
  _lpDevice->SetPixelShader(0);
  _nDisplayFrequency = getDesktopDisplayFrequency();
}

void KWindowD3D::restoreState() {
  resetRenderStates();
  bindBackEnd();
  setDefaultWorldView();
}

void KWindowD3D::frameDrawSolidQuad(const KRectangle &rect, float fR, float fG, float fB, float fA) {
  KGraphicD3D::drawSolidQuad(rect.x1, rect.y1, rect.x2, rect.y2, fR, fG, fB, fA);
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
    rebuildDevice("flipBackBuffer", D3DCOLOR_ARGB(255, 0, 0, 0));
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

int32_t KWindowD3D::frameRateLimit() {
  if (!_proc.bOwnWindow) return 0;
  // Windowed without a cap the display's rate holds: no vertical blank waits there.
  if (_nMaxFrameRate == 0 && !_proc.bFullScreen) return _nDisplayFrequency;
  return _nMaxFrameRate > 0 ? _nMaxFrameRate : 0;
}
