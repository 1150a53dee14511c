/*
 * Feeds the common batch's pending vertices to the device through a vertex buffer used as a ring.
 * A run is either written straight into the buffer between lockRing and unlockRing, or collected
 * in the vertex arrays and copied by submitPending, which then draws it. Static buffers are filled
 * between lockStaticBuffer and unlockStaticBuffer and drawn by ranges. The window, the device and
 * the list of live batches are shared by a whole back end: bindWindow must supply a device before
 * buffers can be created, and around a reset the order is releaseAllBuffers, bindWindow,
 * createAllBuffers.
 */
#ifndef KBATCHDIRECT3DBUFFER_H
#define KBATCHDIRECT3DBUFFER_H

// The device steps of the Direct3D 9 and Direct3D 8 batch
// (render/KBatchDirect3D.h): the ring buffer, its locks and draws, and the
// batches' part of the window's device order. Included by a back end after
// its own Direct3D header and graphic, whose names it uses.

#include <string.h>

#include "core/KQEL.h"
#include "render/KBatchDirect3D.h"

namespace kdirect3d {

// Kinds 0, 1, 2: vertex format and buffer usage.
const DWORD kBatchFormats[] = {D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1,
                               D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1};
// The ring kinds are dynamic because Direct3D allows discard and no-overwrite locks only on
// dynamic buffers; the static kind is locked with flags 0.
const DWORD kBatchUsages[] = {D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                              D3DUSAGE_WRITEONLY};
const D3DMATRIX kBatchIdentity = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};
// Has an address, so that a batch without a window still has a depth to point to.
const float kNoDepth = 0;

// The window's blit depth, 0 without a window.
template <class Window>
const float *blitDepthOf(Window *lpWindow) {
  return lpWindow ? &lpWindow->_fBlitDepth : &kNoDepth;
}

}  // namespace kdirect3d

template <class Calls>
KInstanceList<typename Calls::Batch> KBatchDirect3D<Calls>::_instances;
template <class Calls>
typename Calls::Window *KBatchDirect3D<Calls>::_lpWindow = nullptr;
template <class Calls>
typename Calls::Device *KBatchDirect3D<Calls>::_lpDevice = nullptr;
template <class Calls>
int32_t KBatchDirect3D<Calls>::_nRefusedBuffers = 0;

template <class Calls>
KBatchDirect3D<Calls>::KBatchDirect3D(const KBatchDeviceAnswers &answers) : KBatch(answers), _lpVertexBuffer(nullptr) {
  // A pointer, not a copy, so later changes of the window's depth are seen at once; bindWindow
  // redirects it when the window changes.
  _lpBlitDepth = kdirect3d::blitDepthOf(_lpWindow);
  _instances.add(static_cast<Batch *>(this));
}

template <class Calls>
KBatchDirect3D<Calls>::~KBatchDirect3D() {
  // Done here and not left to the base destructor, from which this class's releaseVertexBuffer can
  // no longer be reached.
  freeBuffer();
  _instances.remove(static_cast<Batch *>(this));
}

template <class Calls>
bool KBatchDirect3D<Calls>::createVertexBuffer() {
  if (_nCapacity <= 0 || _nKind == K_BATCH_NONE) return true;
  releaseVertexBuffer();
  if (!_lpDevice) return false;
  VertexBuffer *lpBuffer = nullptr;
  // Preset, so that a refused creation fails along the same path as one the device turned down.
  HRESULT hr = D3DERR_OUTOFVIDEOMEMORY;
  if (_nRefusedBuffers > 0)
    _nRefusedBuffers--;
  else
    hr = Calls::createVertexBuffer(_lpDevice, (UINT)(_nCapacity * getVertexSize(_nKind)),
                                   kdirect3d::kBatchUsages[_nKind], kdirect3d::kBatchFormats[_nKind], &lpBuffer);
  if (FAILED(hr) || !lpBuffer) {
    KQEL::logMessage("%sCreateVertexBuffer returned 0x%X for %d %s vertices, error", _lpWindow->_lpszPrefix,
                     (unsigned)hr, (int)_nCapacity, getKindName(_nKind));
    // allocateBuffer does not pass this failure on: the batch stays without a buffer, its draws
    // are refused, and createAllBuffers tries again.
    return false;
  }
  _lpVertexBuffer = lpBuffer;
  return true;
}

template <class Calls>
void KBatchDirect3D<Calls>::releaseVertexBuffer() {
  if (!_lpVertexBuffer) return;
  // Has to read _bRingLocked before forgetRing clears it. forgetRing drops the pending vertices
  // only if they were written into this buffer; those in the vertex arrays stay.
  if (_lpStaticVertices || _bRingLocked) _lpVertexBuffer->Unlock();
  forgetRing();
  _lpStaticVertices = nullptr;
  _lpVertexBuffer->Release();
  _lpVertexBuffer = nullptr;
}

template <class Calls>
void KBatchDirect3D<Calls>::lockStaticBuffer() {
  if (_nKind != K_BATCH_STAT3D || _lpStaticVertices || !_lpVertexBuffer) return;
  void *lpData = nullptr;
  if (SUCCEEDED(Calls::lockVertexBuffer(_lpVertexBuffer, &lpData, 0)) && lpData) {
    _lpStaticVertices = (KBatchVertex3D *)lpData;
  }
}

template <class Calls>
void KBatchDirect3D<Calls>::unlockStaticBuffer() {
  if (!_lpStaticVertices) return;
  _lpVertexBuffer->Unlock();
  _lpStaticVertices = nullptr;
}

template <class Calls>
void *KBatchDirect3D<Calls>::lockRing(bool bDiscard) {
  if (!_lpVertexBuffer || isDeviceLost()) return nullptr;
  void *lpData = nullptr;
  HRESULT hr = Calls::lockVertexBuffer(_lpVertexBuffer, &lpData, bDiscard ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE);
  // On null, openRing falls back to the vertex arrays, and submitPending copies from there.
  return SUCCEEDED(hr) ? lpData : nullptr;
}

template <class Calls>
void KBatchDirect3D<Calls>::unlockRing() {
  if (_lpVertexBuffer) _lpVertexBuffer->Unlock();
}

template <class Calls>
bool KBatchDirect3D<Calls>::isDeviceLost() {
  return !_lpWindow || !_lpDevice || _lpWindow->_bDeviceLost;
}

template <class Calls>
float KBatchDirect3D<Calls>::getBlitDepth() {
  return *kdirect3d::blitDepthOf(_lpWindow);
}

template <class Calls>
KBatchScreenMapping KBatchDirect3D<Calls>::getScreenMapping() {
  return Calls::Graphic::_screenMapping;
}

template <class Calls>
void KBatchDirect3D<Calls>::applyDrawState(KGraphic *lpGraphic) {
  // Batches are only ever bound to graphics of their own back end.
  typename Calls::Graphic *lpOwnGraphic = dynamic_cast<typename Calls::Graphic *>(lpGraphic);
  if (lpOwnGraphic) lpOwnGraphic->prepareDraw(0, true, 1.0f, true);
}

template <class Calls>
bool KBatchDirect3D<Calls>::submitPending(bool bDiscard) {
  // An immediate draw may have left its own world transform on the device.
  if (Calls::Graphic::_cache.bWorldDirty && _lpDevice) {
    // Kind 1 vertices are world positions, so a leftover transform would move them.
    _lpDevice->SetTransform(D3DTS_WORLD, &kdirect3d::kBatchIdentity);
    Calls::Graphic::_cache.bWorldDirty = false;
  }
  if (_lpGraphic) applyDrawState(_lpGraphic);
  if (!_lpVertexBuffer || isDeviceLost()) return false;
  int32_t nSize = getVertexSize(_nKind);
  if (!_bPendingInBuffer) {
    void *lpData = nullptr;
    HRESULT hr = Calls::lockVertexBuffer(_lpVertexBuffer, &lpData, bDiscard ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE);
    if (FAILED(hr) || !lpData) return false;
    const unsigned char *lpVertices =
        _nKind == K_BATCH_DYNTL ? (const unsigned char *)_lpVerticesTL : (const unsigned char *)_lpVerticesL;
    // The arrays mirror the ring, so source and target share one offset: 6 pending kind 1 vertices
    // from ring start 12 copy 144 bytes at offset 288.
    size_t nOffset = (size_t)_nRingStart * (size_t)nSize;
    memcpy((unsigned char *)lpData + nOffset, lpVertices + nOffset, (size_t)_nPending * (size_t)nSize);
    _lpVertexBuffer->Unlock();
  }
  if (isDeviceLost()) return false;
  Calls::setVertexFormat(_lpDevice, kdirect3d::kBatchFormats[_nKind]);
  Calls::setStreamSource(_lpDevice, _lpVertexBuffer, (UINT)nSize);
  if (_nPendingPrimitive == K_BATCH_PRIM_LINES)
    _lpDevice->DrawPrimitive(D3DPT_LINELIST, (UINT)_nRingStart, (UINT)(_nPending / 2));
  else
    _lpDevice->DrawPrimitive(D3DPT_TRIANGLELIST, (UINT)_nRingStart, (UINT)(_nPending / 3));
  return true;
}

template <class Calls>
void KBatchDirect3D<Calls>::drawStaticTriangles(int32_t nFirst, int32_t nTriangles, KGraphic *lpGraphic) {
  if (isDeviceLost()) return;
  applyDrawState(lpGraphic);
  Calls::setVertexFormat(_lpDevice, kdirect3d::kBatchFormats[K_BATCH_STAT3D]);
  Calls::setStreamSource(_lpDevice, _lpVertexBuffer, (UINT)sizeof(KBatchVertex3D));
  // The start counts vertices, the length triangles: nFirst 6 with 3 triangles reads vertices 6 to
  // 14.
  _lpDevice->DrawPrimitive(D3DPT_TRIANGLELIST, (UINT)nFirst, (UINT)nTriangles);
}

template <class Calls>
void KBatchDirect3D<Calls>::bindWindow(Window *lpWindow) {
  _lpWindow = lpWindow;
  _lpDevice = lpWindow ? lpWindow->getDevice() : nullptr;
  _instances.forEach([lpWindow](Batch *lpBatch) { lpBatch->_lpBlitDepth = kdirect3d::blitDepthOf(lpWindow); });
}

template <class Calls>
void KBatchDirect3D<Calls>::releaseAllBuffers() {
  _instances.forEach([](Batch *lpBatch) {
    // Set even for a batch that had no buffer; isBufferLost reports it once and clears it.
    lpBatch->_bBufferLost = true;
    lpBatch->releaseVertexBuffer();
  });
}

template <class Calls>
void KBatchDirect3D<Calls>::createAllBuffers() {
  _instances.forEach([](Batch *lpBatch) { lpBatch->createVertexBuffer(); });
}

template <class Calls>
void KBatchDirect3D<Calls>::resetFrameAll() {
  _instances.forEach([](Batch *lpBatch) {
    // Waiting vertices lie at the ring start, so only an empty, inactive batch may go back to 0;
    // its next lock then discards the old contents.
    if (!lpBatch->_bActive && lpBatch->_nPending == 0) lpBatch->_nRingStart = 0;
  });
}

#endif
