/*
 * Computes where textured rectangles and the pieces of a spliced picture go, writing plain numbers
 * into the caller's arrays and touching no device. Upright rectangles become four-corner strips,
 * and a turn becomes a world matrix. Spliced pictures are cut against their pieces in two ways:
 * into rectangles for a rectangular source, or into triangles for a free quad. Both cuts move
 * texture points into the piece's own texture. The caller provides arrays large enough for the
 * results.
 */
#include "render/KBlitGeometry.h"

#include <math.h>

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

void makeRectStrip(float fLeft, float fTop, float fWidth, float fHeight, float fU1, float fV1, float fU2, float fV2,
                   bool bFlipX, bool bFlipY, KBlitCorner lpStrip[4]) {
  // The bottom is the top minus the height because y grows upward here.
  makeBlitStrip(fLeft, fTop, fLeft + fWidth, fTop - fHeight, fU1, fV1, fU2, fV2, bFlipX, bFlipY, lpStrip);
}

void KBlitTurn::getMatrix(float lpMatrix[16]) const {
  float fRadians = fAngle * 3.1415927f / 180.0f;
  float c = fZoom * cosf(fRadians), s = fZoom * sinf(fRadians);
  // Zoom is folded into the sine and cosine, so it scales x and y but not z, and the move in the
  // last row stays unscaled.
  const float kWorld[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, fX, fY, 0, 1};
  for (int i = 0; i < 16; i++) lpMatrix[i] = kWorld[i];
}

int32_t getSplicedParts(int32_t nPieceCount, const SplicePiece *lpPieces, float fWidth, float fHeight, float fSX1,
                        float fSY1, float fSX2, float fSY2, float fHalfX, float fHalfY, bool bFlipX, bool bFlipY,
                        KSplicedPart *lpParts) {
  float fShiftX = 0, fShiftY = 0;
  // A start of -8 becomes 0 with a shift of 8, so the first texel is drawn 8 further right. A
  // mirrored part needs no shift, as the empty strip then falls on the far side.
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
    // Pieces that miss the rectangle or only touch its edge give no part.
    if (!(x2 > x1) || !(y2 > y1)) continue;
    KSplicedPart &part = lpParts[nParts++];
    part.nTexture = entry.nTexture;
    part.fWidth = x2 - x1;
    part.fHeight = y2 - y1;
    part.fTexX = x1 - entry.fX1 + entry.fTexX;
    part.fTexY = y1 - entry.fY1 + entry.fTexY;
    // Mirrored in a rectangle from 0 to 100, a part from 10 to 30 starts at 100 - 10 - 20 = 70,
    // before the pivot is taken off.
    part.fX = bFlipX ? fSX2 - x1 - part.fWidth - fHalfX : x1 - fSX1 - fHalfX + fShiftX;
    part.fY = bFlipY ? fSY2 - y1 - part.fHeight - fHalfY : y1 - fSY1 - fHalfY + fShiftY;
  }
  return nParts;
}

int32_t getQuadPieceTriangles(const float lpSource[8], const float lpDest[8], const SplicePiece &piece,
                              KQuadPieceTriangle *lpTriangles) {
  if (!(piece.fX2 - piece.fX1 > 1) || !(piece.fY2 - piece.fY1 > 1)) return 0;
  const int kCorners[2][3] = {{0, 1, 2}, {0, 2, 3}};
  int32_t nOut = 0;
  for (int t = 0; t < 2; t++) {
    float s[6], d[6];
    for (int k = 0; k < 3; k++) {
      int c = kCorners[t][k];
      s[k * 2] = lpSource[c * 2], s[k * 2 + 1] = lpSource[c * 2 + 1];
      d[k * 2] = lpDest[c * 2], d[k * 2 + 1] = lpDest[c * 2 + 1];
    }
    // Barycentric weights of a source point in the source triangle.
    float fDet = (s[3] - s[5]) * (s[0] - s[4]) + (s[4] - s[2]) * (s[1] - s[5]);
    // A source triangle without area has no weights, and the division below would fail.
    if (fDet == 0) continue;
    float clipped[16 * 6];
    int32_t nTriangles = KGraphic::clipQuadToPiece(clipped, s, piece.fX1, piece.fY1, piece.fX2, piece.fY2);
    for (int32_t n = 0; n < nTriangles; n++) {
      KQuadPieceTriangle &triangle = lpTriangles[nOut++];
      for (int k = 0; k < 3; k++) {
        float px = clipped[n * 6 + k * 2], py = clipped[n * 6 + k * 2 + 1];
        // The weights refer to the uncut triangle, so a cut point lands where it would have
        // without the cut, and neighbouring pieces meet at their seam. At the third corner w1 and
        // w2 are 0 and w3 is 1.
        float w1 = ((s[3] - s[5]) * (px - s[4]) + (s[4] - s[2]) * (py - s[5])) / fDet;
        float w2 = ((s[5] - s[1]) * (px - s[4]) + (s[0] - s[4]) * (py - s[5])) / fDet;
        float w3 = 1 - w1 - w2;
        triangle.fDestX[k] = w1 * d[0] + w2 * d[2] + w3 * d[4];
        triangle.fDestY[k] = w1 * d[1] + w2 * d[3] + w3 * d[5];
        triangle.fTexX[k] = px - piece.fX1 + piece.fTexX;
        triangle.fTexY[k] = py - piece.fY1 + piece.fTexY;
      }
    }
  }
  return nOut;
}
