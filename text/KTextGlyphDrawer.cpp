/*
 * Queues glyph quads on a batch fetched from KTextFace at each page change. _lpCurrent is both the
 * page in use and the sign that a batch is open, so a repeated end does nothing.
 */
#include "text/KTextGlyphDrawer.h"

#include "core/KMatrix.h"
#include "render/KBatch.h"
#include "text/KTextFace.h"

KTextGlyphDrawer::KTextGlyphDrawer(KGraphic **lpPages, float fAlpha, KMatrix *lpMatrix)
    : _lpPages(lpPages), _fAlpha(fAlpha), _lpMatrix(lpMatrix), _lpBatch(nullptr), _lpCurrent(nullptr) {}

void KTextGlyphDrawer::draw(int32_t nPage, float fSX1, float fSY1, float fSX2, float fSY2, float fX, float fY,
                            float fZoom) {
  if (nPage < 0 || nPage >= K_TEXTFACE_MAXPAGES || !_lpPages[nPage]) return;
  KGraphic *lpPage = _lpPages[nPage];
  if (lpPage != _lpCurrent) {
    // Must run before _lpBatch is replaced; it also clears _lpCurrent, so after a failed fetch the
    // next draw tries again.
    end();
    _lpBatch = KTextFace::getTextBatch();
    if (!_lpBatch) return;
    _lpBatch->beginBatch(lpPage);
    _lpCurrent = lpPage;
  }
  if (_lpMatrix) {
    float fW = (fSX2 - fSX1) * fZoom, fH = (fSY2 - fSY1) * fZoom;
    // Shifts the corner to keep the centre fixed: width 10 at x 100 with zoom 2 spans 95 to 115.
    float fLeft = fX + (fSX2 - fSX1) * 0.5f * (1.0f - fZoom), fTop = fY + (fSY2 - fSY1) * 0.5f * (1.0f - fZoom);
    _lpBatch->blitTransformed(fSX1, fSY1, fSX2, fSY2, fLeft, fTop, fLeft + fW, fTop + fH, _lpMatrix->m, 0, 1, 1, 0,
                              0, _fAlpha, false, false, 0, 0);
  } else {
    _lpBatch->blitRectFx(fSX1, fSY1, fSX2, fSY2, fX, fY, 0, fZoom, _fAlpha, false, false, 0, 0);
  }
}

void KTextGlyphDrawer::end() {
  if (_lpBatch && _lpCurrent) _lpBatch->endBatch();
  _lpCurrent = nullptr;
}
