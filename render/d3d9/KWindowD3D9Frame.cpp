// The frame of the Direct3D 9 window: its steps of the frame's end with the
// device recovery, the scissor clip and the render state.

#include "core/KQEL.h"
#include "render/KColor.h"
#include "render/KWorldView.h"
#include "render/d3d9/KBatchD3D9.h"
#include "render/d3d9/KGraphicD3D9.h"
#include "render/d3d9/KPixelShaderD3D9.h"
#include "render/d3d9/KWindowD3D9.h"
// After the device header, whose names it uses.
#include "render/KDirect3DStates.h"

// Does nothing on a lost or missing device, and _bClip then keeps its last value. Turning the clip
// off leaves the old rectangle on the device, where it has no effect until the test is enabled
// again.
void KWindowD3D9::setClipRect(bool bEnable, float fX1, float fY1, float fX2, float fY2) {
  if (_bDeviceLost || !_lpDevice) return;
  if (!bEnable) {
    _lpDevice->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
    _bClip = false;
    return;
  }
  KScissorRect scissor = mapClipRect(viewSizes(), _layout, _bRenderingToTarget, fX1, fY1, fX2, fY2);
  RECT rc = {scissor.nLeft, scissor.nTop, scissor.nRight, scissor.nBottom};
  // The rectangle goes first, so the test is never switched on with an earlier one.
  _lpDevice->SetScissorRect(&rc);
  _lpDevice->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
  _bClip = true;
}

void KWindowD3D9::beginStencil(bool bClear, bool bWrite, float fAlphaThreshold, bool bInvert) {
  if (_lpDevice) kSendStencilStates(_lpDevice, bClear, bWrite, fAlphaThreshold, bInvert);
}

void KWindowD3D9::endStencil() {
  if (_lpDevice) kEndStencil(_lpDevice);
}

void KWindowD3D9::begin3d(bool bClearDepth, bool bWriteDepth, KWindow3dCulling nCulling, bool bNoBlend) {
  // Recorded even without a device, and cleared the same way by end3d, so the flag follows the
  // begin and end pair.
  _b3dNoBlend = bNoBlend;
  if (_lpDevice) kSendBegin3d(_lpDevice, bClearDepth, bWriteDepth, nCulling);
}

void KWindowD3D9::set3dMatrix(int32_t nKind, KMatrix *lpMatrix) {
  if (lpMatrix && _lpDevice) kSend3dMatrix(_lpDevice, nKind, *lpMatrix);
}

void KWindowD3D9::set3dAmbientLight(float fR, float fG, float fB, float fA) {
  if (_lpDevice) kSendAmbientLight<D3DMATERIAL9>(_lpDevice, fR, fG, fB, fA);
}

void KWindowD3D9::set3dLight(int32_t nIndex, KWindow3dLight *lpLight) {
  if (_lpDevice) kSendLight<D3DLIGHT9>(_lpDevice, nIndex, lpLight);
}

void KWindowD3D9::set3dMatColor(float fR, float fG, float fB, float fA) {
  if (_lpDevice) kSendMaterial<D3DMATERIAL9>(_lpDevice, fR, fG, fB, fA);
}

void KWindowD3D9::end3d() {
  _b3dNoBlend = false;
  if (_lpDevice) kSendEnd3d<D3DMATERIAL9>(_lpDevice);
}

// The shader is remembered on this window, but the device call goes to the current window, which
// may be a different one or none.
void KWindowD3D9::setPixelShader(KPixelShader *lpShader) {
  _lpPixelShader = lpShader;
  KWindowD3D9 *lpCurrent = _lpCurrent;
  if (!lpCurrent || !lpCurrent->_lpDevice) return;
  if (!lpShader) {
    lpCurrent->_lpDevice->SetPixelShader(nullptr);
    return;
  }
  // A shader of another back end gives null here, so its pointer is never taken for a Direct3D 9
  // interface.
  KPixelShaderD3D9 *lpD3D9Shader = dynamic_cast<KPixelShaderD3D9 *>(lpShader);
  if (lpD3D9Shader && lpD3D9Shader->_lpShader) {
    lpCurrent->_lpDevice->SetPixelShader((IDirect3DPixelShader9 *)lpD3D9Shader->_lpShader);
  }
}

void KWindowD3D9::setPixelShaderParam(int32_t nRegister, float fValue[4]) {
  if (_lpCurrent && _lpCurrent->_lpDevice && fValue) {
    // The count is in registers of four floats: register 3 with {1, 0, 0, 1} fills c3.x to c3.w.
    _lpCurrent->_lpDevice->SetPixelShaderConstantF((UINT)nRegister, fValue, 1);
  }
}

void KWindowD3D9::resetRenderStates() {
  if (!_lpDevice) return;
  kSendDefaultStates(_lpDevice);
  _lpDevice->SetPixelShader(nullptr);
}

void KWindowD3D9::restoreState() {
  resetRenderStates();
  bindBackEnd();
  setDefaultWorldView();
}

void KWindowD3D9::frameDrawSolidQuad(const KRectangle &rect, float fR, float fG, float fB, float fA) {
  KGraphicD3D9::drawSolidQuad(rect.x1, rect.y1, rect.x2, rect.y2, fR, fG, fB, fA);
}

void KWindowD3D9::frameCheckRenderTargets() { KGraphicD3D9::checkMissingEndRenderToTarget(); }
void KWindowD3D9::frameResetBatches() { KBatchD3D9::resetFrameAll(); }

// A lost device is only marked and the frame dropped. A later frame that finds it ready for a
// reset rebuilds it.
void KWindowD3D9::framePresent() {
  HRESULT hr = _lpDevice->TestCooperativeLevel();
  if (hr == D3DERR_DEVICELOST) _bDeviceLost = true;
  // A mode change that a quit interrupted leaves the device marked lost: the
  // reset is finished here.
  if (hr == D3DERR_DEVICENOTRESET || (hr == D3D_OK && _bDeviceLost)) {
    KQEL::logMessage("D3D9: device lost, resetting");
    rebuildDevice("flipBackBuffer", D3DCOLOR_ARGB(255, 0, 0, 0));
  }
  // Read again after the rebuild: if the flag is still set the reset did not succeed, and nothing
  // is presented.
  if (!_bDeviceLost) {
    if (_seams.lpBeforePresent) _seams.lpBeforePresent(this);
    _lpDevice->Present(nullptr, nullptr, nullptr, nullptr);
  }
  // Full screen, the frame is finished before the next one starts.
  if (_nMaxFrameRate >= 0 && _proc.bFullScreen) finishDeviceWork();
}

// Waits until the device has worked through the commands sent so far, using an event query as a
// marker at their end. Where the query can't be made it returns without waiting.
void KWindowD3D9::finishDeviceWork() {
  IDirect3DQuery9 *lpQuery = nullptr;
  if (!_lpDevice || FAILED(_lpDevice->CreateQuery(D3DQUERYTYPE_EVENT, &lpQuery)) || !lpQuery) return;
  lpQuery->Issue(D3DISSUE_END);
  // The flush flag pushes the queued commands out; without it the loop could wait for a marker
  // still sitting in the buffer. S_OK ends the loop, and so does an error such as a lost device.
  while (lpQuery->GetData(nullptr, 0, D3DGETDATA_FLUSH) == S_FALSE) {
  }
  lpQuery->Release();
}

bool KWindowD3D9::frameIsDeviceUsable() {
  // The order counts: the pointer is tested before the device is asked.
  return !_bDeviceLost && _lpDevice && _lpDevice->TestCooperativeLevel() == D3D_OK;
}

// 0 means no limit here: a rate of 60 gives 60 in the program's own window, but 0 in a window it
// does not own, as do rates of 0 and -1.
int32_t KWindowD3D9::frameRateLimit() { return _nMaxFrameRate > 0 && _proc.bOwnWindow ? _nMaxFrameRate : 0; }
