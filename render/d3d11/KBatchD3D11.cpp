/*
 * Stores a batch's vertices in one dynamic Direct3D 11 buffer and draws each pending run from it.
 * A run is either written straight into the mapping lockRing returns or waits in an array until
 * submitPending copies it in. The static methods work on the live batches through the instance
 * list: releaseAll before the device objects go, restoreAll once they are back, bindWindow to
 * point the batches at a window's blit depth. Outside Windows the class just keeps the list.
 */
#include "render/d3d11/KBatchD3D11.h"

KInstanceList<KBatchD3D11> KBatchD3D11::_instances;

#ifndef _WIN32

KBatchD3D11::KBatchD3D11() : KBatchPlaceholder(kDirect3D11BatchAnswers) { _instances.add(this); }

KBatchD3D11::~KBatchD3D11() { _instances.remove(this); }

void KBatchD3D11::bindWindow(KWindowD3D11 *) {}
void KBatchD3D11::releaseAll() {}
void KBatchD3D11::restoreAll() {}
void KBatchD3D11::resetFrameAll() {}

#else

#include <string.h>

#include "core/KQEL.h"
#include "render/d3d11/KBatchVerticesD3D11.h"
#include "render/d3d11/KD3D11Objects.h"
#include "render/d3d11/KGraphicD3D11.h"
#include "render/d3d11/KWindowD3D11.h"

namespace {

// Gives g_lpBlitDepth a target while no window is bound, so getBlitDepth can read through it
// without a null test.
const float kNoDepth = 0;
// Where the batches read the blit depth: the bound window's, 0 without one.
const float *g_lpBlitDepth = &kNoDepth;

}  // namespace

KBatchD3D11::KBatchD3D11() : KBatch(kDirect3D11BatchAnswers), _lpVertexBuffer(nullptr) {
  // bindWindow reaches the batches listed at that moment; one made later picks the pointer up
  // here.
  _lpBlitDepth = g_lpBlitDepth;
  _instances.add(this);
}

KBatchD3D11::~KBatchD3D11() {
  // Has to happen in this destructor: from the base's, a virtual call no longer reaches this
  // class's releaseVertexBuffer.
  freeBuffer();
  _instances.remove(this);
}

bool KBatchD3D11::createVertexBuffer() {
  if (_nCapacity <= 0 || _nKind == K_BATCH_NONE) return true;
  releaseVertexBuffer();
  ID3D11Device *lpDevice = KGraphicD3D11::_lpD3DDevice;
  // The window makes it with its device.
  if (!lpDevice) return false;
  // Both dynamic kinds take 24 bytes a vertex, as kind 0 is converted on its way in: 1000 vertices
  // need 24000 bytes.
  UINT nStride = _nKind == K_BATCH_STAT3D ? (UINT)sizeof(KBatchVertex3D) : (UINT)sizeof(KBatchVertexL);
  D3D11_BUFFER_DESC desc = kDynamicBufferDesc((UINT)_nCapacity * nStride, D3D11_BIND_VERTEX_BUFFER);
  // A static buffer would be written once by the CPU and then left to the
  // device: a default buffer with CPU write access, which Direct3D 11 refuses.
  if (_nKind == K_BATCH_STAT3D) desc.Usage = D3D11_USAGE_DEFAULT;
  ID3D11Buffer *lpBuffer = nullptr;
  HRESULT hr = lpDevice->CreateBuffer(&desc, nullptr, &lpBuffer);
  if (SUCCEEDED(hr) && _nKind == K_BATCH_STAT3D) {
    // A lenient driver took it: this back end still draws no static buffer.
    kRelease(&lpBuffer);
    hr = E_INVALIDARG;
  }
  if (FAILED(hr) || !lpBuffer) {
    KQEL::logMessage("D3D11: CreateVertexBuffer returned 0x%X for %d %s vertices, error", (unsigned)hr,
                     (int)_nCapacity, getKindName(_nKind));
    return false;
  }
  _lpVertexBuffer = lpBuffer;
  return true;
}

void KBatchD3D11::releaseVertexBuffer() {
  // A buffer still mapped is unmapped before its reference is given up, and _bRingLocked is read
  // before forgetRing runs.
  if (_bRingLocked && _lpVertexBuffer && KGraphicD3D11::_lpD3DContext)
    KGraphicD3D11::_lpD3DContext->Unmap(_lpVertexBuffer, 0);
  forgetRing();
  kRelease(&_lpVertexBuffer);
}

// Returns the start of the whole buffer, not of its free part. Without bDiscard the caller
// promises to leave alone the vertices that earlier draws may still be reading.
void *KBatchD3D11::lockRing(bool bDiscard) {
  // Kind 0 is stored in another form than the core writes it.
  if (_nKind != K_BATCH_DYNL || !_lpVertexBuffer || !KGraphicD3D11::canDraw()) return nullptr;
  D3D11_MAPPED_SUBRESOURCE mapped;
  HRESULT hr = KGraphicD3D11::_lpD3DContext->Map(
      _lpVertexBuffer, 0, bDiscard ? D3D11_MAP_WRITE_DISCARD : D3D11_MAP_WRITE_NO_OVERWRITE, 0, &mapped);
  return SUCCEEDED(hr) ? mapped.pData : nullptr;
}

void KBatchD3D11::unlockRing() {
  if (_lpVertexBuffer && KGraphicD3D11::_lpD3DContext) KGraphicD3D11::_lpD3DContext->Unmap(_lpVertexBuffer, 0);
}

KBatchScreenMapping KBatchD3D11::getScreenMapping() {
  return {KGraphicD3D11::_bCorrectTransformed, KGraphicD3D11::_fTransformedScaleX, KGraphicD3D11::_fTransformedScaleY,
          KGraphicD3D11::_fTransformedOffsetX, KGraphicD3D11::_fTransformedOffsetY};
}

float KBatchD3D11::getBlitDepth() { return *g_lpBlitDepth; }

bool KBatchD3D11::copyPending(bool bDiscard) {
  ID3D11DeviceContext *lpContext = KGraphicD3D11::_lpD3DContext;
  D3D11_MAPPED_SUBRESOURCE mapped;
  if (FAILED(lpContext->Map(_lpVertexBuffer, 0, bDiscard ? D3D11_MAP_WRITE_DISCARD : D3D11_MAP_WRITE_NO_OVERWRITE, 0,
                            &mapped))) {
    return false;
  }
  // Array and buffer share one numbering: with _nRingStart 300 and 6 pending, elements 300 to 305
  // go to places 300 to 305, where Draw(6, 300) finds them.
  KBatchVertexL *lpOut = (KBatchVertexL *)mapped.pData + _nRingStart;
  if (_nKind == K_BATCH_DYNTL)
    kConvertScreenVertices(_lpVerticesTL + _nRingStart, _nPending, lpOut);
  else
    memcpy(lpOut, _lpVerticesL + _nRingStart, (size_t)_nPending * sizeof(KBatchVertexL));
  lpContext->Unmap(_lpVertexBuffer, 0);
  return true;
}

bool KBatchD3D11::submitPending(bool bDiscard) {
  if (!_lpVertexBuffer || !_lpGraphic || !KGraphicD3D11::canDraw()) return false;
  // Batches are only ever bound to graphics of their own back end.
  KGraphicD3D11 *lpGraphic = static_cast<KGraphicD3D11 *>(_lpGraphic);
  // Tinted by the vertex colours, blended as the graphic says; a graphic
  // whose texture went away draws its shapes untextured.
  if (!lpGraphic->applyTextureState(0, true, true, nullptr)) lpGraphic->applyUntexturedState();
  KGraphicD3D11::resetWorld();
  if (!_bPendingInBuffer && !copyPending(bDiscard)) return false;
  ID3D11DeviceContext *lpContext = KGraphicD3D11::_lpD3DContext;
  UINT nStride = sizeof(KBatchVertexL), nOffset = 0;
  lpContext->IASetVertexBuffers(0, 1, &_lpVertexBuffer, &nStride, &nOffset);
  lpContext->IASetPrimitiveTopology(_nPendingPrimitive == K_BATCH_PRIM_LINES ? D3D11_PRIMITIVE_TOPOLOGY_LINELIST
                                                                             : D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  KWindowD3D11 *lpWindow = KGraphicD3D11::_lpWindow;
  bool bScreen = _nKind == K_BATCH_DYNTL;
  // Kind 0 is in output pixels, so the window is switched to them for this one draw; no return may
  // come between the two calls.
  if (bScreen) lpWindow->beginOutputPixels();
  lpContext->Draw((UINT)_nPending, (UINT)_nRingStart);
  if (bScreen) lpWindow->endOutputPixels();
  return true;
}

void KBatchD3D11::bindWindow(KWindowD3D11 *lpWindow) {
  g_lpBlitDepth = lpWindow ? &lpWindow->_fBlitDepth : &kNoDepth;
  _instances.forEach([](KBatchD3D11 *lpBatch) { lpBatch->_lpBlitDepth = g_lpBlitDepth; });
}

void KBatchD3D11::releaseAll() {
  _instances.forEach([](KBatchD3D11 *lpBatch) {
    lpBatch->_bBufferLost = true;
    lpBatch->releaseVertexBuffer();
  });
  bindWindow(nullptr);
}

// Blit depth stays 0 until bindWindow is called again. A batch whose buffer cannot be made stays
// without one, and its submitPending returns false.
void KBatchD3D11::restoreAll() {
  _instances.forEach([](KBatchD3D11 *lpBatch) { lpBatch->createVertexBuffer(); });
}

void KBatchD3D11::resetFrameAll() {
  _instances.forEach([](KBatchD3D11 *lpBatch) {
    // Pending vertices are found by _nRingStart, so a batch still holding or collecting some keeps
    // its place.
    if (!lpBatch->_bActive && lpBatch->_nPending == 0) lpBatch->_nRingStart = 0;
  });
}

#endif
