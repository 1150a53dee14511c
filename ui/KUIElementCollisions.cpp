// The spatial hash of bounding rectangles and the collision pass.
#include <math.h>

#include <vector>

#include "ui/KUIElement.h"

namespace {

const int32_t kLevelOffset[K_UIELEMENT_SPATIALLEVELS] = {0, 1024, 1280, 1344, 1360};
// Coordinates beyond this are treated as too large for the grid, so that no
// float outside the integer range is ever converted.
const float kGridLimit = 1073741824.0f;

bool isGridRect(const KRectangle &rect) {
  return fabsf(rect.x1) < kGridLimit && fabsf(rect.y1) < kGridLimit && fabsf(rect.x2) < kGridLimit &&
         fabsf(rect.y2) < kGridLimit;  // false for NaN too
}


// Row or column of a coordinate on a level: truncated toward zero. Cell sizes
// are powers of two, so that the product by the exact reciprocal is the
// quotient, at a fraction of its cost.
constexpr float kInverseCellSize[K_UIELEMENT_SPATIALLEVELS] = {
    1.0f / (K_UIELEMENT_SPATIALHASHSTEP << 0), 1.0f / (K_UIELEMENT_SPATIALHASHSTEP << 1),
    1.0f / (K_UIELEMENT_SPATIALHASHSTEP << 2), 1.0f / (K_UIELEMENT_SPATIALHASHSTEP << 3),
    1.0f / (K_UIELEMENT_SPATIALHASHSTEP << 4)};
static_assert((K_UIELEMENT_SPATIALHASHSTEP & (K_UIELEMENT_SPATIALHASHSTEP - 1)) == 0, "cells of a power-of-two size");
static_assert(K_UIELEMENT_SPATIALLEVELS == 5, "one reciprocal per level");
int32_t gridIndex(float fValue, int nLevel) { return (int32_t)(fValue * kInverseCellSize[nLevel]); }
int32_t cellsPerSideOf(int nLevel) { return 32 >> nLevel; }

// The grid rows (or columns) first..last of a level, each once however wide
// the range is: wide ranges wrap around the grid onto themselves.
struct GridSpan {
  int32_t nFirst, nCount;
  GridSpan(int32_t nFrom, int32_t nTo, int32_t nSide) {
    int64_t nWidth = (int64_t)nTo - nFrom + 1;
    nFirst = nWidth >= nSide ? 0 : nFrom;
    nCount = nWidth >= nSide ? nSide : (int32_t)nWidth;
  }
};

}  // namespace

void KUIElement::linkToCell(int32_t nCell) {
  _nSpatialCell = nCell;
  _lpSpatialPrev = nullptr;
  _lpSpatialNext = _lpSpatialHead[nCell];
  if (_lpSpatialHead[nCell]) _lpSpatialHead[nCell]->_lpSpatialPrev = this;
  else _lpSpatialTail[nCell] = this;
  _lpSpatialHead[nCell] = this;
}

void KUIElement::unlinkFromCell() {
  if (_nSpatialCell < 0) return;
  if (_lpSpatialPrev) _lpSpatialPrev->_lpSpatialNext = _lpSpatialNext;
  else _lpSpatialHead[_nSpatialCell] = _lpSpatialNext;
  if (_lpSpatialNext) _lpSpatialNext->_lpSpatialPrev = _lpSpatialPrev;
  else _lpSpatialTail[_nSpatialCell] = _lpSpatialPrev;
  _lpSpatialPrev = _lpSpatialNext = nullptr;
  _nSpatialCell = -1;
}

// The cell of the first level where the rectangle's corners fall in one
// cell. A level's row (or column) is the finest level's divided by the
// level's scale, both truncated toward zero, so the finest ones are
// converted once. With no end below zero the division is a shift, and the
// first level where both ends agree is the length of the highest bit where
// they differ: no branch per level, whose outcome varies from element to
// element.
int32_t KUIElement::spatialCellOf(const KRectangle &rect) {
  if (!isGridRect(rect)) return K_UIELEMENT_CELL_TOOLARGE;
  int32_t nRow1 = gridIndex(rect.y1, 0), nColumn1 = gridIndex(rect.x1, 0);
  int32_t nRow2 = gridIndex(rect.y2 - 1, 0), nColumn2 = gridIndex(rect.x2 - 1, 0);
  auto cellAt = [](int k, int32_t nRow, int32_t nColumn) {
    int32_t nMask = cellsPerSideOf(k) - 1;
    return kLevelOffset[k] + ((nRow & nMask) << (5 - k)) + (nColumn & nMask);
  };
  if ((nRow1 | nColumn1 | nRow2 | nColumn2) >= 0) {
    uint32_t nDiffering = (uint32_t)((nRow1 ^ nRow2) | (nColumn1 ^ nColumn2));
    int k = nDiffering ? 32 - __builtin_clz(nDiffering) : 0;
    return k < K_UIELEMENT_SPATIALLEVELS ? cellAt(k, nRow1 >> k, nColumn1 >> k) : K_UIELEMENT_CELL_TOOLARGE;
  }
  for (int k = 0; k < K_UIELEMENT_SPATIALLEVELS; k++) {
    int32_t nScale = 1 << k;
    if (nRow1 / nScale == nRow2 / nScale && nColumn1 / nScale == nColumn2 / nScale)
      return cellAt(k, nRow1 / nScale, nColumn1 / nScale);
  }
  return K_UIELEMENT_CELL_TOOLARGE;
}

void KUIElement::placeInSpatialHash() {
  int32_t nCell = spatialCellOf(_rcAbsBoundingRect);
  if (nCell == _nSpatialCell) return;
  unlinkFromCell();
  linkToCell(nCell);
}

void KUIElement::detectCollisions() {
  if (!(_fWidth > 0 && _fHeight > 0)) return;
  updateAbsMatrix();
  const KRectangle rect = _rcAbsBoundingRect;
  // Candidates are gathered first: the handlers may move or delete elements.
  std::vector<KUIElement *> candidates;
  if (isGridRect(rect)) {
    for (int k = 0; k < K_UIELEMENT_SPATIALLEVELS; k++) {
      int32_t nSide = cellsPerSideOf(k), nMask = nSide - 1;
      GridSpan rows(gridIndex(rect.y1, k), gridIndex(rect.y2, k), nSide);
      GridSpan columns(gridIndex(rect.x1, k), gridIndex(rect.x2, k), nSide);
      for (int32_t r = 0; r < rows.nCount; r++) {
        for (int32_t c = 0; c < columns.nCount; c++) {
          int32_t nCell = kLevelOffset[k] + (((rows.nFirst + r) & nMask) << (5 - k)) + ((columns.nFirst + c) & nMask);
          for (KUIElement *lpOther = _lpSpatialHead[nCell]; lpOther; lpOther = lpOther->_lpSpatialNext)
            candidates.push_back(lpOther);
        }
      }
    }
  }
  for (KUIElement *lpOther = _lpSpatialHead[K_UIELEMENT_CELL_TOOLARGE]; lpOther; lpOther = lpOther->_lpSpatialNext)
    candidates.push_back(lpOther);

  KUIBounds *lpOwnBounds = placedBounds();
  for (KUIElement *lpOther : candidates) {
    if (lpOther == this || isBeingDestroyed(lpOther)) continue;
    if (!(lpOther->_fAbsBlend > 0) || !(lpOther->_bVisible || lpOther->_bDispatchInputIfInvisible)) continue;
    if (!rect.intersects(lpOther->_rcAbsBoundingRect)) continue;
    if (!lpOwnBounds->intersectsBounds(lpOther->placedBounds())) continue;
    callHandler([&] { onCollisionWith(lpOther); });
    if (isBeingDestroyed(this)) return;
    sendMessage(K_UIELEMENT_MSGCOLLISIONWITH, 0, 0, 0, 0, nullptr, lpOther);
    if (isBeingDestroyed(this)) return;
    // A handler may have replaced the bounds.
    lpOwnBounds = placedBounds();
  }
}

bool KUIElement::collidesWithElement(KUIElement *lpOther) {
  if (!lpOther) return false;
  updateAbsMatrix();
  lpOther->updateAbsMatrix();
  if (!_rcAbsBoundingRect.intersects(lpOther->_rcAbsBoundingRect)) return false;
  return placedBounds()->intersectsBounds(lpOther->placedBounds());
}
