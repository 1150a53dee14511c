#include "render/KBlitGeometry.h"

#include <utility>

#include "render/KGraphic.h"

void makeBlitStrip(float fLeft, float fTop, float fRight, float fBottom, float fU1, float fV1, float fU2, float fV2,
                   bool bFlipX, bool bFlipY, KBlitCorner lpStrip[4]) {
  if (bFlipX) std::swap(fLeft, fRight);
  if (bFlipY) std::swap(fTop, fBottom);
  lpStrip[0] = {fLeft, fTop, fU1, fV1};
  lpStrip[1] = {fRight, fTop, fU2, fV1};
  lpStrip[2] = {fLeft, fBottom, fU1, fV2};
  lpStrip[3] = {fRight, fBottom, fU2, fV2};
}

int32_t getSplicedParts(int32_t nPieceCount, const SplicePiece *lpPieces, float fWidth, float fHeight, float fSX1,
                        float fSY1, float fSX2, float fSY2, float fHalfX, float fHalfY, bool bFlipX, bool bFlipY,
                        KSplicedPart *lpParts) {
  float fShiftX = 0, fShiftY = 0;
  if (fSX1 < 0) fShiftX = -fSX1, fSX1 = 0;
  if (fSY1 < 0) fShiftY = -fSY1, fSY1 = 0;
  // The draw list covers the picture once; each entry is cut to the rectangle.
  SplicePiece entries[K_MAXSPLICEPIECES];
  int32_t nEntries = KGraphic::getPiecesInRect(nPieceCount, lpPieces, fWidth, fHeight, entries);
  int32_t nParts = 0;
  for (int32_t i = 0; i < nEntries; i++) {
    const SplicePiece &entry = entries[i];
    float x1 = entry.fX1 > fSX1 ? entry.fX1 : fSX1, y1 = entry.fY1 > fSY1 ? entry.fY1 : fSY1;
    float x2 = entry.fX2 < fSX2 ? entry.fX2 : fSX2, y2 = entry.fY2 < fSY2 ? entry.fY2 : fSY2;
    if (!(x2 > x1) || !(y2 > y1)) continue;
    KSplicedPart &part = lpParts[nParts++];
    part.nTexture = entry.nTexture;
    part.fWidth = x2 - x1;
    part.fHeight = y2 - y1;
    part.fTexX = x1 - entry.fX1 + entry.fTexX;
    part.fTexY = y1 - entry.fY1 + entry.fTexY;
    part.fX = bFlipX ? fSX2 - x1 - part.fWidth - fHalfX : x1 - fSX1 - fHalfX + fShiftX;
    part.fY = bFlipY ? fSY2 - y1 - part.fHeight - fHalfY : y1 - fSY1 - fHalfY + fShiftY;
  }
  return nParts;
}
