// The quad batch the widgets share: one pending batch for consecutive quads
// of one texture page drawn with the same blend operations.
#include <string.h>

#include "core/KQEL.h"
#include "render/KBatch.h"
#include "render/KWindow.h"
#include "ui/KUIElement.h"

// Consecutive quads share one batch, and this code decides when it may go on and when it must end.
// Each request names a graphic and four blend operations, which are compared with the static
// record of the current batch. The graphic being left gets its saved state back before the next
// one's is recorded. A flush is the same request with a null graphic, and resizing the buffer goes
// through it too.
KGraphic *KUIElement::_lpBatchedGraphic = nullptr;
eVaxelAlphaOp KUIElement::_nBatchedOps[4] = {K_ALPHAOP_SRCALPHA, K_ALPHAOP_INVSRCALPHA, K_ALPHAOP_SRCALPHA,
                                             K_ALPHAOP_INVSRCALPHA};
bool KUIElement::_bBatchedSaveOps = false;
bool KUIElement::_bBatchedSaveColor = false;
eVaxelAlphaOp KUIElement::_nBatchedSavedOps[4] = {K_ALPHAOP_SRCALPHA, K_ALPHAOP_INVSRCALPHA, K_ALPHAOP_SRCALPHA,
                                                  K_ALPHAOP_INVSRCALPHA};
float KUIElement::_fBatchedSavedColor[4] = {1, 1, 1, 1};
// Goes up when a current graphic is left by a flush or an incompatible request; moving between
// views of one page adds nothing.
int32_t KUIElement::_nBatchingOpsCount = 0;

namespace {
// The graphic gets back the blend operations and colour it had before it was batched.
void giveBackSavedState(KGraphic *lpGraphic, bool bOps, const eVaxelAlphaOp *lpOps, bool bColor,
                        const float *lpColor) {
  if (!lpGraphic) return;
  if (bOps) lpGraphic->setAlphaOp(lpOps[0], lpOps[1], lpOps[2], lpOps[3]);
  if (bColor) lpGraphic->setBlitColor(lpColor[0], lpColor[1], lpColor[2], lpColor[3]);
}
}  // namespace

void KUIElement::setBatchedTexture(KGraphic *lpGraphic, eVaxelAlphaOp nOp1, eVaxelAlphaOp nOp2, bool bSaveOps,
                                   bool bSaveColor) {
  setBatchedTextureExt(lpGraphic, nOp1, nOp2, nOp1, nOp2, bSaveOps, bSaveColor);
}

void KUIElement::setBatchedTextureExt(KGraphic *lpGraphic, eVaxelAlphaOp nSrcColor, eVaxelAlphaOp nDstColor,
                                      eVaxelAlphaOp nSrcAlpha, eVaxelAlphaOp nDstAlpha, bool bSaveOps,
                                      bool bSaveColor) {
  const eVaxelAlphaOp ops[4] = {nSrcColor, nDstColor, nSrcAlpha, nDstAlpha};
  bool bSameOps = memcmp(ops, _nBatchedOps, sizeof(ops)) == 0;
  KGraphic *lpCurrent = _lpBatchedGraphic;
  // A repeated request keeps what the first one saved, and its own save flags are ignored.
  if (lpGraphic == lpCurrent && bSameOps) return;

  KGraphic *lpSource = lpGraphic ? lpGraphic->getSourceGraphic() : nullptr;
  // A null graphic has no source, so a flush never counts as the same page and goes on to end the
  // batch.
  bool bSamePage = lpCurrent && lpSource && lpSource == lpCurrent->getSourceGraphic() && bSameOps;
  if (bSamePage) {
    // Views of one page: the pending quads stay and the batch goes on.
    giveBackSavedState(lpCurrent, _bBatchedSaveOps, _nBatchedSavedOps, _bBatchedSaveColor, _fBatchedSavedColor);
  } else {
    if (lpCurrent) {
      if (_lpBatch) _lpBatch->endBatch();
      // Must come before the saving below: if the same graphic returns with other operations,
      // saving first would record the batch's operations as the graphic's own.
      giveBackSavedState(lpCurrent, _bBatchedSaveOps, _nBatchedSavedOps, _bBatchedSaveColor, _fBatchedSavedColor);
      _nBatchingOpsCount++;
    } else if (_lpWindow) {
      // Batched quads are in screen coordinates.
      KMatrix identity;
      // Runs only when no graphic is current, so a matrix set after a flush gives way to identity
      // at the next batched graphic.
      _lpWindow->setWorldMatrix(&identity);
    }
    memcpy(_nBatchedOps, ops, sizeof(ops));
  }
  _bBatchedSaveOps = bSaveOps;
  _bBatchedSaveColor = bSaveColor;
  _lpBatchedGraphic = lpGraphic;
  if (!lpGraphic) return;

  if (bSaveOps) {
    _nBatchedSavedOps[0] = lpGraphic->getSrcAlphaOp();
    _nBatchedSavedOps[1] = lpGraphic->getDstAlphaOp();
    _nBatchedSavedOps[2] = lpGraphic->getAlphaSrcAlphaOp();
    _nBatchedSavedOps[3] = lpGraphic->getAlphaDstAlphaOp();
  }
  if (bSaveColor) lpGraphic->getBlitColor(_fBatchedSavedColor);
  lpGraphic->setAlphaOp(ops[0], ops[1], ops[2], ops[3]);
  if (_lpBatch) _lpBatch->beginBatch(lpGraphic);
}

// A second flush in a row returns at the first test, since the first left a null graphic and these
// same four operations.
void KUIElement::flushBatch() {
  setBatchedTextureExt(nullptr, K_ALPHAOP_SRCALPHA, K_ALPHAOP_INVSRCALPHA, K_ALPHAOP_SRCALPHA, K_ALPHAOP_INVSRCALPHA,
                       false, false);
}

void KUIElement::setBatchVertexCount(int32_t nVertices) {
  if (nVertices == _nBatchVertexCount) return;
  // The batch writes a whole quad at once.
  if (nVertices < 6) {
    KQEL::logMessage("UI: setBatchVertexCount(%d) refused, the shared batch needs at least 6 vertices; keeping %d",
                     (int)nVertices, (int)_nBatchVertexCount);
    return;
  }
  int32_t nOld = _nBatchVertexCount;
  _nBatchVertexCount = nVertices;
  if (!_lpBatch) return;
  // Pending quads have to be ended while their buffer still exists.
  flushBatch();
  _lpBatch->freeBuffer();
  if (_lpBatch->allocateBuffer(nVertices, K_BATCH_DYNL)) return;
  KQEL::logMessage("UI: the shared batch could not hold %d vertices; keeping %d", (int)nVertices, (int)nOld);
  // If 600 is refused after 300, the count returns to 300 and that size is requested again.
  _nBatchVertexCount = nOld;
  _lpBatch->allocateBuffer(nOld, K_BATCH_DYNL);
}
