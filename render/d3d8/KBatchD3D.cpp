#include "render/d3d8/KBatchD3D.h"

#include <string.h>

#include "core/KQEL.h"
#include "render/d3d8/KD3D8.h"
#include "render/d3d8/KGraphicD3D.h"

namespace {

// Kinds 0, 1, 2: vertex format and buffer usage.
const DWORD g_formats[] = {D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1,
                           D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1};
const DWORD g_usages[] = {D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                          D3DUSAGE_WRITEONLY};
const D3DMATRIX g_identity = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};
const float g_noDepth = 0;

// The window's blit depth, 0 without a window.
const float *blitDepthOf(KWindowD3D *lpWindow) { return lpWindow ? &lpWindow->_fBlitDepth : &g_noDepth; }

}  // namespace

KInstanceList<KBatchD3D> KBatchD3D::_instances;
KWindowD3D *KBatchD3D::_lpWindow = nullptr;
IDirect3DDevice8 *KBatchD3D::_lpDevice = nullptr;
int32_t KBatchD3D::_nRefusedBuffers = 0;

KBatchD3D::KBatchD3D() : KBatch(kDirect3D8BatchAnswers), _lpVertexBuffer(nullptr) {
  _lpBlitDepth = blitDepthOf(_lpWindow);
  _instances.add(this);
}

KBatchD3D::~KBatchD3D() {
  freeBuffer();
  _instances.remove(this);
}

bool KBatchD3D::createVertexBuffer() {
  if (_nCapacity <= 0 || _nKind == K_BATCH_NONE) return true;
  releaseVertexBuffer();
  if (!_lpDevice) return false;
  IDirect3DVertexBuffer8 *lpBuffer = nullptr;
  HRESULT hr = D3DERR_OUTOFVIDEOMEMORY;
  if (_nRefusedBuffers > 0)
    _nRefusedBuffers--;
  else
    hr = _lpDevice->CreateVertexBuffer((UINT)(_nCapacity * getVertexSize(_nKind)), g_usages[_nKind],
                                       g_formats[_nKind], D3DPOOL_DEFAULT, &lpBuffer);
  if (FAILED(hr) || !lpBuffer) {
    KQEL::logMessage("D3D8: CreateVertexBuffer returned 0x%X for %d %s vertices, error", (unsigned)hr, (int)_nCapacity,
                     getKindName(_nKind));
    return false;
  }
  _lpVertexBuffer = lpBuffer;
  return true;
}

void KBatchD3D::releaseVertexBuffer() {
  if (!_lpVertexBuffer) return;
  if (_lpStaticVertices || _bRingLocked) _lpVertexBuffer->Unlock();
  forgetRing();
  _lpStaticVertices = nullptr;
  _lpVertexBuffer->Release();
  _lpVertexBuffer = nullptr;
}

void KBatchD3D::lockStaticBuffer() {
  if (_nKind != K_BATCH_STAT3D || _lpStaticVertices || !_lpVertexBuffer) return;
  BYTE *lpData = nullptr;
  if (SUCCEEDED(_lpVertexBuffer->Lock(0, 0, &lpData, 0)) && lpData) _lpStaticVertices = (KBatchVertex3D *)lpData;
}

void KBatchD3D::unlockStaticBuffer() {
  if (!_lpStaticVertices) return;
  _lpVertexBuffer->Unlock();
  _lpStaticVertices = nullptr;
}

void *KBatchD3D::lockRing(bool bDiscard) {
  if (!_lpVertexBuffer || isDeviceLost()) return nullptr;
  BYTE *lpData = nullptr;
  HRESULT hr = _lpVertexBuffer->Lock(0, 0, &lpData, bDiscard ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE);
  return SUCCEEDED(hr) ? lpData : nullptr;
}

void KBatchD3D::unlockRing() {
  if (_lpVertexBuffer) _lpVertexBuffer->Unlock();
}

bool KBatchD3D::isDeviceLost() { return !_lpWindow || !_lpDevice || _lpWindow->_bDeviceLost; }

float KBatchD3D::getBlitDepth() { return *blitDepthOf(_lpWindow); }

KBatchScreenMapping KBatchD3D::getScreenMapping() { return KGraphicD3D::_screenMapping; }

void KBatchD3D::applyDrawState(KGraphic *lpGraphic) {
  // Batches are only ever bound to graphics of their own back end.
  KGraphicD3D *lpD3D9Graphic = dynamic_cast<KGraphicD3D *>(lpGraphic);
  if (lpD3D9Graphic) lpD3D9Graphic->prepareDraw(0, true, 1.0f, true);
}

bool KBatchD3D::submitPending(bool bDiscard) {
  // An immediate draw may have left its own world transform on the device.
  if (KGraphicD3D::_cache.bWorldDirty && _lpDevice) {
    _lpDevice->SetTransform(D3DTS_WORLD, &g_identity);
    KGraphicD3D::_cache.bWorldDirty = false;
  }
  if (_lpGraphic) applyDrawState(_lpGraphic);
  if (!_lpVertexBuffer || isDeviceLost()) return false;
  int32_t nSize = getVertexSize(_nKind);
  if (!_bPendingInBuffer) {
    BYTE *lpData = nullptr;
    HRESULT hr = _lpVertexBuffer->Lock(0, 0, &lpData, bDiscard ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE);
    if (FAILED(hr) || !lpData) return false;
    const unsigned char *lpVertices =
        _nKind == K_BATCH_DYNTL ? (const unsigned char *)_lpVerticesTL : (const unsigned char *)_lpVerticesL;
    size_t nOffset = (size_t)_nRingStart * (size_t)nSize;
    memcpy((unsigned char *)lpData + nOffset, lpVertices + nOffset, (size_t)_nPending * (size_t)nSize);
    _lpVertexBuffer->Unlock();
  }
  if (isDeviceLost()) return false;
  _lpDevice->SetVertexShader(g_formats[_nKind]);
  _lpDevice->SetStreamSource(0, _lpVertexBuffer, (UINT)nSize);
  if (_nPendingPrimitive == K_BATCH_PRIM_LINES)
    _lpDevice->DrawPrimitive(D3DPT_LINELIST, (UINT)_nRingStart, (UINT)(_nPending / 2));
  else
    _lpDevice->DrawPrimitive(D3DPT_TRIANGLELIST, (UINT)_nRingStart, (UINT)(_nPending / 3));
  return true;
}

void KBatchD3D::drawStaticTriangles(int32_t nFirst, int32_t nTriangles, KGraphic *lpGraphic) {
  if (isDeviceLost()) return;
  applyDrawState(lpGraphic);
  _lpDevice->SetVertexShader(g_formats[K_BATCH_STAT3D]);
  _lpDevice->SetStreamSource(0, _lpVertexBuffer, (UINT)sizeof(KBatchVertex3D));
  _lpDevice->DrawPrimitive(D3DPT_TRIANGLELIST, (UINT)nFirst, (UINT)nTriangles);
}

void KBatchD3D::bindWindow(KWindowD3D *lpWindow) {
  _lpWindow = lpWindow;
  _lpDevice = lpWindow ? lpWindow->getDevice() : nullptr;
  _instances.forEach([lpWindow](KBatchD3D *lpBatch) { lpBatch->_lpBlitDepth = blitDepthOf(lpWindow); });
}

void KBatchD3D::releaseAllBuffers() {
  _instances.forEach([](KBatchD3D *lpBatch) {
    lpBatch->_bBufferLost = true;
    lpBatch->releaseVertexBuffer();
  });
}

void KBatchD3D::createAllBuffers() {
  _instances.forEach([](KBatchD3D *lpBatch) { lpBatch->createVertexBuffer(); });
}

void KBatchD3D::resetFrameAll() {
  _instances.forEach([](KBatchD3D *lpBatch) {
    if (!lpBatch->_bActive && lpBatch->_nPending == 0) lpBatch->_nRingStart = 0;
  });
}
