#include "render/KBatch.h"

#include <math.h>

#include <utility>

KBatch::KBatch() : _nCapacity(0), _nKind(K_BATCH_NONE), _bBufferLost(false) {}

KBatch::~KBatch() {}

void KBatch::allocateQuads(int32_t nQuads) { allocateBuffer(nQuads * 6, K_BATCH_DYNL); }

bool KBatch::isBufferLost() {
  bool bLost = _bBufferLost;
  _bBufferLost = false;
  return bLost;
}

void KBatch::blitTransformed(float fSX1, float fSY1, float fSX2, float fSY2, float fX1, float fY1, float fX2,
                             float fY2, const float *lpMatrix, float fAngle, float fScaleX, float fScaleY, float fSkewX,
                             float fSkewY, float fAlpha, bool bFlipX, bool bFlipY, float fCenterX, float fCenterY) {
  static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float *m = lpMatrix ? lpMatrix : identity;
  // Rows r0..r3 of the matrix, worked on in a space with y up.
  float r0[4] = {m[0], m[1], m[2], m[3]}, r1[4] = {m[4], m[5], m[6], m[7]};
  float fPX = (fSX2 - fSX1) / 2 + fCenterX + fX1, fPY = (fSY2 - fSY1) / 2 + fCenterY + fY1;
  float t[4];
  for (int i = 0; i < 4; i++) t[i] = fPX * m[i] - fPY * m[4 + i] + m[12 + i];
  if (fScaleX != 1.0f || fScaleY != 1.0f)
    for (int i = 0; i < 4; i++) {
      r0[i] *= fScaleX;
      r1[i] *= fScaleY;
    }
  if (fAngle != 0.0f) {
    float fRadians = fAngle * 3.1415927f / 180.0f, c = cosf(fRadians), s = sinf(fRadians);
    for (int i = 0; i < 4; i++) {
      float f0 = r0[i], f1 = r1[i];
      r0[i] = c * f0 + s * f1;
      r1[i] = c * f1 - s * f0;
    }
  }
  if (fSkewX != 0.0f || fSkewY != 0.0f)
    for (int i = 0; i < 4; i++) {
      float f0 = r0[i], f1 = r1[i];
      r0[i] = f0 + fSkewY * f1;
      r1[i] = f1 + fSkewX * f0;
    }
  float o[4];
  for (int i = 0; i < 4; i++) o[i] = fPY * r1[i] - fPX * r0[i] + t[i];

  float fCorners[4][2] = {{fX1, fY1}, {fX2, fY1}, {fX2, fY2}, {fX1, fY2}};
  for (float *lpCorner : fCorners) {
    float q[4];
    for (int i = 0; i < 4; i++) q[i] = lpCorner[0] * r0[i] - lpCorner[1] * r1[i] + o[i];
    if (q[3] != 0.0f) {
      q[0] /= q[3];
      q[1] /= q[3];
    }
    lpCorner[0] = q[0];
    lpCorner[1] = -q[1];
  }
  if (bFlipX) std::swap(fSX1, fSX2);
  if (bFlipY) std::swap(fSY1, fSY2);
  blitQuad(fSX1, fSY1, fSX2, fSY1, fSX2, fSY2, fSX1, fSY2, fCorners[0][0], fCorners[0][1], fCorners[1][0],
           fCorners[1][1], fCorners[2][0], fCorners[2][1], fCorners[3][0], fCorners[3][1], fAlpha);
}
