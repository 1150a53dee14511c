#include "render/d3d9/KBatchD3D9.h"

#include <d3d9.h>
#include <string.h>

#include "core/KQEL.h"
#include "render/d3d9/KGraphicD3D9.h"
#include "render/d3d9/KWindowD3D9.h"

namespace {

// Kinds 0, 1, 2: vertex format and buffer usage.
const DWORD g_formats[] = {D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1,
                           D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1};
const DWORD g_usages[] = {D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                          D3DUSAGE_WRITEONLY};
const D3DMATRIX g_identity = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};
const float g_noDepth = 0;

// The window's blit depth, 0 without a window.
const float *blitDepthOf(KWindowD3D9 *lpWindow) { return lpWindow ? &lpWindow->_fBlitDepth : &g_noDepth; }

}  // namespace

KInstanceList<KBatchD3D9> KBatchD3D9::_instances;
KWindowD3D9 *KBatchD3D9::_lpWindow = nullptr;
IDirect3DDevice9 *KBatchD3D9::_lpDevice = nullptr;
int32_t KBatchD3D9::_nRefusedBuffers = 0;

KBatchD3D9::KBatchD3D9() : KBatch(kDirect3D9BatchAnswers), _lpVertexBuffer(nullptr) {
  _lpBlitDepth = blitDepthOf(_lpWindow);
  _instances.add(this);
}

KBatchD3D9::~KBatchD3D9() {
  freeBuffer();
  _instances.remove(this);
}

bool KBatchD3D9::createVertexBuffer() {
  if (_nCapacity <= 0 || _nKind == K_BATCH_NONE) return true;
  releaseVertexBuffer();
  if (!_lpDevice) return false;
  IDirect3DVertexBuffer9 *lpBuffer = nullptr;
  HRESULT hr = D3DERR_OUTOFVIDEOMEMORY;
  if (_nRefusedBuffers > 0)
    _nRefusedBuffers--;
  else
    hr = _lpDevice->CreateVertexBuffer((UINT)(_nCapacity * getVertexSize(_nKind)), g_usages[_nKind],
                                       g_formats[_nKind], D3DPOOL_DEFAULT, &lpBuffer, nullptr);
  if (FAILED(hr) || !lpBuffer) {
    KQEL::logMessage("D3D9: CreateVertexBuffer returned 0x%X for %d %s vertices, error", (unsigned)hr, (int)_nCapacity,
                     getKindName(_nKind));
    return false;
  }
  _lpVertexBuffer = lpBuffer;
  return true;
}

void KBatchD3D9::releaseVertexBuffer() {
  if (!_lpVertexBuffer) return;
  if (_lpStaticVertices || _bRingLocked) _lpVertexBuffer->Unlock();
  forgetRing();
  _lpStaticVertices = nullptr;
  _lpVertexBuffer->Release();
  _lpVertexBuffer = nullptr;
}

void KBatchD3D9::lockStaticBuffer() {
  if (_nKind != K_BATCH_STAT3D || _lpStaticVertices || !_lpVertexBuffer) return;
  void *lpData = nullptr;
  if (SUCCEEDED(_lpVertexBuffer->Lock(0, 0, &lpData, 0)) && lpData) _lpStaticVertices = (KBatchVertex3D *)lpData;
}

void KBatchD3D9::unlockStaticBuffer() {
  if (!_lpStaticVertices) return;
  _lpVertexBuffer->Unlock();
  _lpStaticVertices = nullptr;
}

void *KBatchD3D9::lockRing(bool bDiscard) {
  if (!_lpVertexBuffer || isDeviceLost()) return nullptr;
  void *lpData = nullptr;
  HRESULT hr = _lpVertexBuffer->Lock(0, 0, &lpData, bDiscard ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE);
  return SUCCEEDED(hr) ? lpData : nullptr;
}

void KBatchD3D9::unlockRing() {
  if (_lpVertexBuffer) _lpVertexBuffer->Unlock();
}

bool KBatchD3D9::isDeviceLost() { return !_lpWindow || !_lpDevice || _lpWindow->_bDeviceLost; }

float KBatchD3D9::getBlitDepth() { return *blitDepthOf(_lpWindow); }

KBatchScreenMapping KBatchD3D9::getScreenMapping() { return KGraphicD3D9::_screenMapping; }

void KBatchD3D9::applyDrawState(KGraphic *lpGraphic) {
  // Batches are only ever bound to graphics of their own back end.
  KGraphicD3D9 *lpD3D9Graphic = dynamic_cast<KGraphicD3D9 *>(lpGraphic);
  if (lpD3D9Graphic) lpD3D9Graphic->prepareDraw(0, true, 1.0f, true);
}

bool KBatchD3D9::submitPending(bool bDiscard) {
  // An immediate draw may have left its own world transform on the device.
  if (KGraphicD3D9::_cache.bWorldDirty && _lpDevice) {
    _lpDevice->SetTransform(D3DTS_WORLD, &g_identity);
    KGraphicD3D9::_cache.bWorldDirty = false;
  }
  if (_lpGraphic) applyDrawState(_lpGraphic);
  if (!_lpVertexBuffer || isDeviceLost()) return false;
  int32_t nSize = getVertexSize(_nKind);
  if (!_bPendingInBuffer) {
    void *lpData = nullptr;
    HRESULT hr = _lpVertexBuffer->Lock(0, 0, &lpData, bDiscard ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE);
    if (FAILED(hr) || !lpData) return false;
    const unsigned char *lpVertices =
        _nKind == K_BATCH_DYNTL ? (const unsigned char *)_lpVerticesTL : (const unsigned char *)_lpVerticesL;
    size_t nOffset = (size_t)_nRingStart * (size_t)nSize;
    memcpy((unsigned char *)lpData + nOffset, lpVertices + nOffset, (size_t)_nPending * (size_t)nSize);
    _lpVertexBuffer->Unlock();
  }
  if (isDeviceLost()) return false;
  _lpDevice->SetFVF(g_formats[_nKind]);
  _lpDevice->SetStreamSource(0, _lpVertexBuffer, 0, (UINT)nSize);
  if (_nPendingPrimitive == K_BATCH_PRIM_LINES)
    _lpDevice->DrawPrimitive(D3DPT_LINELIST, (UINT)_nRingStart, (UINT)(_nPending / 2));
  else
    _lpDevice->DrawPrimitive(D3DPT_TRIANGLELIST, (UINT)_nRingStart, (UINT)(_nPending / 3));
  return true;
}

void KBatchD3D9::drawStaticTriangles(int32_t nFirst, int32_t nTriangles, KGraphic *lpGraphic) {
  if (isDeviceLost()) return;
  applyDrawState(lpGraphic);
  _lpDevice->SetFVF(g_formats[K_BATCH_STAT3D]);
  _lpDevice->SetStreamSource(0, _lpVertexBuffer, 0, (UINT)sizeof(KBatchVertex3D));
  _lpDevice->DrawPrimitive(D3DPT_TRIANGLELIST, (UINT)nFirst, (UINT)nTriangles);
}

void KBatchD3D9::bindWindow(KWindowD3D9 *lpWindow) {
  _lpWindow = lpWindow;
  _lpDevice = lpWindow ? lpWindow->getDevice() : nullptr;
  _instances.forEach([lpWindow](KBatchD3D9 *lpBatch) { lpBatch->_lpBlitDepth = blitDepthOf(lpWindow); });
}

void KBatchD3D9::releaseAllBuffers() {
  _instances.forEach([](KBatchD3D9 *lpBatch) {
    lpBatch->_bBufferLost = true;
    lpBatch->releaseVertexBuffer();
  });
}

void KBatchD3D9::createAllBuffers() {
  _instances.forEach([](KBatchD3D9 *lpBatch) { lpBatch->createVertexBuffer(); });
}

void KBatchD3D9::resetFrameAll() {
  _instances.forEach([](KBatchD3D9 *lpBatch) {
    if (!lpBatch->_bActive && lpBatch->_nPending == 0) lpBatch->_nRingStart = 0;
  });
}
