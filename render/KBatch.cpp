#include "render/KBatch.h"

#include <math.h>
#include <stdlib.h>

#include "core/KQEL.h"
#include "render/KGraphic.h"

namespace {

// Kind 0, 1, 2: bytes per vertex and the names the logs use.
const int32_t g_vertexSizes[] = {(int32_t)sizeof(KBatchVertexTL), (int32_t)sizeof(KBatchVertexL),
                                 (int32_t)sizeof(KBatchVertex3D)};
const char *const g_kindNames[] = {"DYNTL", "DYNL", "STAT3D"};
static_assert(sizeof(KBatchVertexTL) == 28 && sizeof(KBatchVertexL) == 24 && sizeof(KBatchVertex3D) == 32,
              "batch vertices are laid out as the devices read them");

bool isKnownKind(int32_t nKind) { return nKind >= K_BATCH_DYNTL && nKind <= K_BATCH_STAT3D; }

}  // namespace

KBatch::KBatch(const KBatchDeviceAnswers &answers)
    : _lpBlitDepth(nullptr), _nCapacity(0), _nKind(K_BATCH_NONE), _lpVerticesTL(nullptr), _lpVerticesL(nullptr),
      _lpStaticVertices(nullptr), _bActive(false), _lpGraphic(nullptr), _fTextureWidth(0), _fTextureHeight(0),
      _fTexelWidth(0), _fTexelHeight(0), _fSourceX(0), _fSourceY(0),
      _nRingStart(0), _nPendingPrimitive(K_BATCH_PRIM_NONE), _nPending(0), _bBufferLost(false),
      _bRingLocked(false), _bPendingInBuffer(false), _answers(answers), _lpRing(nullptr),
      _nPackedColor(0), _bDropReported(false) {
  // Nothing compares equal to NaN: the first blit packs its colour.
  for (float &f : _fPackedFrom) f = NAN;
}

KBatch::~KBatch() {
  free(_lpVerticesTL);
  free(_lpVerticesL);
}

int32_t KBatch::getVertexSize(int32_t nKind) { return isKnownKind(nKind) ? g_vertexSizes[nKind] : 0; }

const char *KBatch::getKindName(int32_t nKind) { return isKnownKind(nKind) ? g_kindNames[nKind] : "?"; }

void KBatch::allocateQuads(int32_t nQuads) {
  // Six vertices per quad; a count past 32 bits is refused like any bad count.
  int64_t nVertices = (int64_t)nQuads * 6;
  allocateBuffer(nVertices > INT32_MAX ? -1 : (int32_t)nVertices, K_BATCH_DYNL);
}

bool KBatch::allocateBuffer(int32_t nVertices, int32_t nKind) {
  freeBuffer();
  if (!isKnownKind(nKind) || nVertices < 0 || (int64_t)nVertices * getVertexSize(nKind) > INT32_MAX) return false;
  size_t nCount = nVertices > 0 ? (size_t)nVertices : 1;
  if (nKind == K_BATCH_DYNTL) {
    _lpVerticesTL = (KBatchVertexTL *)calloc(nCount, sizeof(KBatchVertexTL));
    if (!_lpVerticesTL) return false;
  } else if (nKind == K_BATCH_DYNL) {
    _lpVerticesL = (KBatchVertexL *)calloc(nCount, sizeof(KBatchVertexL));
    if (!_lpVerticesL) return false;
  }
  _nCapacity = nVertices;
  _nKind = nKind;
  _nRingStart = 0;
  _nPending = 0;
  _nPendingPrimitive = K_BATCH_PRIM_NONE;
  _bActive = false;
  createVertexBuffer();
  return true;
}

void KBatch::freeBuffer() {
  releaseVertexBuffer();
  _bRingLocked = false;
  _lpRing = nullptr;
  _lpStaticVertices = nullptr;
  free(_lpVerticesTL);
  free(_lpVerticesL);
  _lpVerticesTL = nullptr;
  _lpVerticesL = nullptr;
  // Nothing may be collected into arrays that are gone.
  _bActive = false;
  _nPending = 0;
  _nPendingPrimitive = K_BATCH_PRIM_NONE;
}

void KBatch::beginBatch(KGraphic *lpGraphic) {
  if (!lpGraphic || !hasVertexBuffer()) return;
  // Views of one page continue the run; anything else waiting is drawn with
  // the graphic it was collected for before the new one is bound.
  bool bSameAtlas = _bActive && _lpGraphic && _lpGraphic->_lpSource && _lpGraphic->_lpSource == lpGraphic->_lpSource;
  if (!bSameAtlas && _nPending > 0) {
    endBatch();
    dropWaiting();
  }
  // A graphic without a texture draws its shapes untextured: its texture
  // coordinates are all 0.
  float fWidth = lpGraphic->getTextureWidth(), fHeight = lpGraphic->getTextureHeight();
  bool bTextured = fWidth > 0 && fHeight > 0;
  _lpGraphic = lpGraphic;
  _fTextureWidth = bTextured ? fWidth : 0.0f;
  _fTextureHeight = bTextured ? fHeight : 0.0f;
  // Per vertex only a multiplication: exact for the power-of-two sizes textures have.
  _fTexelWidth = bTextured ? 1.0f / fWidth : 0.0f;
  _fTexelHeight = bTextured ? 1.0f / fHeight : 0.0f;
  bool bView = lpGraphic->_lpSource != nullptr;
  _fSourceX = bView ? lpGraphic->_fSourceOffsetX : 0.0f;
  _fSourceY = bView ? lpGraphic->_fSourceOffsetY : 0.0f;
  _bActive = true;
}

void KBatch::dropWaiting() {
  // What the device refused (a lost device, a failed lock) was collected for
  // a graphic that may be gone by now: it cannot wait for another chance.
  if (_nPending == 0) return;
  // Once until the device draws again: a lost device refuses every frame.
  if (!_bDropReported)
    KQEL::logMessage("Batch: %d vertices the device could not draw are dropped, WARNING", (int)_nPending);
  _bDropReported = true;
  if (_bRingLocked) {
    unlockRing();
    _bRingLocked = false;
  }
  _nPending = 0;
  _nPendingPrimitive = K_BATCH_PRIM_NONE;
}

void KBatch::endBatch() {
  if (!_bActive) return;
  // The lock ends even with nothing pending, so that it never outlives the
  // ring start it was taken for.
  bool bInBuffer = _bRingLocked;
  if (_bRingLocked) {
    unlockRing();
    _bRingLocked = false;
  }
  if (_nPending == 0) return;
  _bPendingInBuffer = bInBuffer;
  bool bDrawn = submitPending(_nRingStart == 0);
  _bPendingInBuffer = false;
  if (bDrawn) {
    _nPendingPrimitive = K_BATCH_PRIM_NONE;
    _nRingStart = (_nRingStart + _nPending) % _nCapacity;
    _nPending = 0;
    _bDropReported = false;
  } else if (bInBuffer) {
    // Vertices left in an unlocked device buffer cannot be appended to.
    dropWaiting();
  }
  _bActive = false;
}

void KBatch::openRing() {
  void *lpLocked = lockRing(_nRingStart == 0);
  _bRingLocked = lpLocked != nullptr;
  _lpRing = lpLocked ? lpLocked : _lpVerticesTL ? (void *)_lpVerticesTL : (void *)_lpVerticesL;
}

void KBatch::forgetRing() {
  if (!_bRingLocked) return;
  _bRingLocked = false;
  _lpRing = nullptr;
  _nPending = 0;
  _nPendingPrimitive = K_BATCH_PRIM_NONE;
}

bool KBatch::isBufferLost() {
  bool bLost = _bBufferLost;
  _bBufferLost = false;
  return bLost;
}

void KBatch::setStaticVertex(int32_t nIndex, float fX, float fY, float fZ, float fNX, float fNY, float fNZ, float fU,
                             float fV) {
  if (!_lpStaticVertices || nIndex < 0 || nIndex >= _nCapacity) return;
  // The last triangle of a buffer whose size is not a multiple of 3 would
  // reach past it.
  int32_t nSlot = getStaticSlot(nIndex);
  if (nSlot >= _nCapacity) return;
  _lpStaticVertices[nSlot] = {fX, fY, fZ, fNX, fNY, fNZ, fU, fV};
}

void KBatch::drawStaticBuffer(int32_t nFirst, int32_t nCount, KGraphic *lpGraphic) {
  if (nFirst < 0) nFirst = 0;
  if (nFirst >= _nCapacity || !lpGraphic || _lpStaticVertices || _nKind != K_BATCH_STAT3D) return;
  // Compared as a difference, so first + count cannot overflow.
  if (nCount >= _nCapacity - nFirst) nCount = _nCapacity - nFirst;
  if (nCount / 3 <= 0 || !hasVertexBuffer()) return;
  drawStaticTriangles(nFirst, nCount / 3, lpGraphic);
}
