// The drawing operations every renderer's batch shares: room in the ring,
// positions, colours and texture coordinates of each primitive.
#include <math.h>

#include <utility>

#include "render/KBatch.h"
#include "render/KColor.h"
#include "render/KGraphic.h"

namespace {

float toRadians(float fDegrees) { return fDegrees * 3.1415927f / 180.0f; }

}  // namespace

bool KBatch::makeRoom(int32_t nVertices, int32_t nPrimitive) {
  // Kind 2 has no vertex array; kinds 0 and 1 draw into theirs.
  if (!_bActive || (!_lpVerticesTL && !_lpVerticesL)) return false;
  bool bOtherType = _nPendingPrimitive != K_BATCH_PRIM_NONE && _nPendingPrimitive != nPrimitive;
  if (_nRingStart + _nPending + nVertices > _nCapacity || bOtherType) {
    KGraphic *lpGraphic = _lpGraphic;
    endBatch();
    _nRingStart = 0;
    beginBatch(lpGraphic);
    // A capacity below the operation's size, or a flush that could not draw
    // (no device buffer, a lost device), leaves no room: the operation is dropped.
    if (!_bActive || _nPending + nVertices > _nCapacity) return false;
  }
  _nPendingPrimitive = nPrimitive;
  return true;
}

void KBatch::appendCorners(const Corner *const *lpCorners, int32_t nCount) {
  // Depth and mapping are read once per operation: this runs for every vertex.
  float fZ = getBlitDepth();
  float fShift = _answers.fPixelShift;
  int32_t nAt = _nRingStart + _nPending;
  _nPending += nCount;
  if (_lpVerticesTL) {
    KBatchScreenMapping m = getScreenMapping();
    if (!m.bEnabled) m = {false, 1, 1, 0, 0};
    for (int32_t i = 0; i < nCount; i++) {
      const Corner &c = *lpCorners[i];
      _lpVerticesTL[nAt + i] = {m.fScaleX * (c.x + fShift) + m.fOffsetX, m.fScaleY * (c.y + fShift) + m.fOffsetY, fZ, 1.0f,
                                c.nColor, c.u, c.v};
    }
  } else {
    for (int32_t i = 0; i < nCount; i++) {
      const Corner &c = *lpCorners[i];
      _lpVerticesL[nAt + i] = {c.x + fShift, -(c.y + fShift), fZ, c.nColor, c.u, c.v};
    }
  }
}

void KBatch::appendVertex(const Corner &c) {
  const Corner *lpCorner = &c;
  appendCorners(&lpCorner, 1);
}

void KBatch::appendProjected(const Corner &c, float fZ, float fW) {
  appendVertex(c);
  KBatchVertexTL &v = _lpVerticesTL[_nRingStart + _nPending - 1];
  v.z = fZ;
  v.rhw = fabsf(1.0f / fW);
}

void KBatch::appendQuad(const Corner &c1, const Corner &c2, const Corner &c3, const Corner &c4) {
  // Corners TL, TR, BR, BL (or p1..p4) as (1, 2, 4) and (2, 3, 4).
  const Corner *lpOrder[6] = {&c1, &c2, &c4, &c2, &c3, &c4};
  appendCorners(lpOrder, 6);
}

KBatch::Corner KBatch::textured(float fX, float fY, float fSX, float fSY, uint32_t nColor) {
  return {fX, fY, (_fSourceX + fSX) * _fTexelWidth, (_fSourceY + fSY) * _fTexelHeight, nColor};
}

uint32_t KBatch::blitColor(float fAlpha) { return kPackBlitColor(_lpGraphic->_fBlitColor, fAlpha); }

uint32_t KBatch::blitColorTimes(float fR, float fG, float fB, float fA) {
  const float *c = _lpGraphic->_fBlitColor;
  return kPackColor(c[0] * fR, c[1] * fG, c[2] * fB, c[3] * fA);
}

void KBatch::drawLine(float fX1, float fY1, float fX2, float fY2, float fR, float fG, float fB, float fA) {
  if (!(fA > 0) || !makeRoom(2, K_BATCH_PRIM_LINES)) return;
  uint32_t nColor = kPackColor(fR, fG, fB, fA);
  appendVertex({fX1, fY1, 0, 0, nColor});
  appendVertex({fX2, fY2, 0, 0, nColor});
}

void KBatch::drawTriangle(float fX1, float fY1, float fX2, float fY2, float fX3, float fY3, float fR, float fG,
                          float fB, float fA) {
  if (!(fA > 0) || !makeRoom(3, K_BATCH_PRIM_TRIANGLES)) return;
  uint32_t nColor = kPackColor(fR, fG, fB, fA);
  appendVertex({fX1, fY1, 0, 0, nColor});
  appendVertex({fX2, fY2, 0, 0, nColor});
  appendVertex({fX3, fY3, 0, 0, nColor});
}

void KBatch::drawRect(float fX1, float fY1, float fX2, float fY2, float fR, float fG, float fB, float fA) {
  if (!(fA > 0) || !makeRoom(6, K_BATCH_PRIM_TRIANGLES)) return;
  uint32_t nColor = kPackColor(fR, fG, fB, fA);
  appendQuad({fX1, fY1, 0, 0, nColor}, {fX2, fY1, 0, 0, nColor}, {fX2, fY2, 0, 0, nColor}, {fX1, fY2, 0, 0, nColor});
}

void KBatch::blitRectangle(float fSX1, float fSY1, float fSX2, float fSY2, float fX1, float fY1, float fX2, float fY2,
                           float fAngle, float fPivotX, float fPivotY, float fAlpha, bool bFlipX, bool bFlipY) {
  if (!makeRoom(6, K_BATCH_PRIM_TRIANGLES)) return;
  if (bFlipX) std::swap(fSX1, fSX2);
  if (bFlipY) std::swap(fSY1, fSY2);
  float fCorners[4][2] = {{fX1, fY1}, {fX2, fY1}, {fX2, fY2}, {fX1, fY2}};
  if (fAngle != 0.0f) {
    // Counter-clockwise on screen, where y grows downward.
    float c = cosf(toRadians(fAngle)), s = sinf(toRadians(fAngle));
    for (float *p : fCorners) {
      float fVX = p[0] - fPivotX, fVY = p[1] - fPivotY;
      p[0] = fPivotX + fVX * c + fVY * s;
      p[1] = fPivotY - fVX * s + fVY * c;
    }
  }
  uint32_t nColor = blitColor(fAlpha);
  appendQuad(textured(fCorners[0][0], fCorners[0][1], fSX1, fSY1, nColor),
             textured(fCorners[1][0], fCorners[1][1], fSX2, fSY1, nColor),
             textured(fCorners[2][0], fCorners[2][1], fSX2, fSY2, nColor),
             textured(fCorners[3][0], fCorners[3][1], fSX1, fSY2, nColor));
}

void KBatch::blitRect(float fSX1, float fSY1, float fSX2, float fSY2, float fDestX, float fDestY, bool bFlipX,
                      bool bFlipY) {
  blitRectangle(fSX1, fSY1, fSX2, fSY2, fDestX, fDestY, fDestX + fSX2 - fSX1, fDestY + fSY2 - fSY1, 0, 0, 0, 1,
                bFlipX, bFlipY);
}

void KBatch::blitRectFx(float fSX1, float fSY1, float fSX2, float fSY2, float fDestX, float fDestY, float fAngle,
                        float fZoom, float fAlpha, bool bFlipX, bool bFlipY, float fCenterX, float fCenterY) {
  if (!(fZoom > 0) || !(fAlpha > 0)) return;
  float fHalfW = (fSX2 - fSX1) / 2 + fCenterX, fHalfH = (fSY2 - fSY1) / 2 + fCenterY;
  float fX1 = fDestX + fHalfW - fHalfW * fZoom, fY1 = fDestY + fHalfH - fHalfH * fZoom;
  float fX2 = fX1 + (fSX2 - fSX1) * fZoom, fY2 = fY1 + (fSY2 - fSY1) * fZoom;
  blitRectangle(fSX1, fSY1, fSX2, fSY2, fX1, fY1, fX2, fY2, fAngle, fX1 + (fX2 - fX1) / 2 + fZoom * fCenterX,
                fY1 + (fY2 - fY1) / 2 + fZoom * fCenterY, fAlpha, bFlipX, bFlipY);
}

void KBatch::blitRectZoom(float fSX1, float fSY1, float fSX2, float fSY2, float fDestX, float fDestY, float fZoom,
                          float fAlpha, float fCenterX, float fCenterY) {
  blitRectFx(fSX1, fSY1, fSX2, fSY2, fDestX, fDestY, 0, fZoom, fAlpha, false, false, fCenterX, fCenterY);
}

void KBatch::blitQuad(float fSX1, float fSY1, float fSX2, float fSY2, float fSX3, float fSY3, float fSX4, float fSY4,
                      float fX1, float fY1, float fX2, float fY2, float fX3, float fY3, float fX4, float fY4,
                      float fAlpha) {
  if (!makeRoom(6, K_BATCH_PRIM_TRIANGLES)) return;
  uint32_t nColor = blitColor(fAlpha);
  appendQuad(textured(fX1, fY1, fSX1, fSY1, nColor), textured(fX2, fY2, fSX2, fSY2, nColor),
             textured(fX3, fY3, fSX3, fSY3, nColor), textured(fX4, fY4, fSX4, fSY4, nColor));
}

void KBatch::blitQuadColors(float fSX1, float fSY1, float fSX2, float fSY2, float fSX3, float fSY3, float fSX4,
                            float fSY4, float fX1, float fY1, float fX2, float fY2, float fX3, float fY3, float fX4,
                            float fY4, float fR1, float fG1, float fB1, float fA1, float fR2, float fG2, float fB2,
                            float fA2, float fR3, float fG3, float fB3, float fA3, float fR4, float fG4, float fB4,
                            float fA4) {
  if (!makeRoom(6, K_BATCH_PRIM_TRIANGLES)) return;
  appendQuad(textured(fX1, fY1, fSX1, fSY1, blitColorTimes(fR1, fG1, fB1, fA1)),
             textured(fX2, fY2, fSX2, fSY2, blitColorTimes(fR2, fG2, fB2, fA2)),
             textured(fX3, fY3, fSX3, fSY3, blitColorTimes(fR3, fG3, fB3, fA3)),
             textured(fX4, fY4, fSX4, fSY4, blitColorTimes(fR4, fG4, fB4, fA4)));
}

void KBatch::projectedTriangle(const float *lpSource, const float *lpVertices, const uint32_t *lpColors) {
  // A vertex at w = 0 lies at infinity: the triangle is left out rather than
  // sending an infinite rhw to the device.
  for (int i = 0; i < 3; i++) {
    float fRhw = fabsf(1.0f / lpVertices[i * 4 + 3]);
    if (!isfinite(fRhw)) return;
  }
  if (!_lpVerticesTL || !makeRoom(3, K_BATCH_PRIM_TRIANGLES)) return;
  for (int i = 0; i < 3; i++) {
    const float *v = lpVertices + i * 4;
    appendProjected(textured(v[0], v[1], lpSource[i * 2], lpSource[i * 2 + 1], lpColors[i]), v[2], v[3]);
  }
}

void KBatch::blitTriangleProjected(float fSX1, float fSY1, float fSX2, float fSY2, float fSX3, float fSY3, float fX1,
                                   float fY1, float fZ1, float fW1, float fX2, float fY2, float fZ2, float fW2,
                                   float fX3, float fY3, float fZ3, float fW3) {
  blitTriangleProjectedColors(fSX1, fSY1, fSX2, fSY2, fSX3, fSY3, fX1, fY1, fZ1, fW1, 1, 1, 1, fX2, fY2, fZ2, fW2, 1,
                              1, 1, fX3, fY3, fZ3, fW3, 1, 1, 1);
}

void KBatch::blitTriangleProjectedShaded(float fSX1, float fSY1, float fSX2, float fSY2, float fSX3, float fSY3,
                                         float fX1, float fY1, float fZ1, float fW1, float fShade1, float fX2,
                                         float fY2, float fZ2, float fW2, float fShade2, float fX3, float fY3,
                                         float fZ3, float fW3, float fShade3) {
  blitTriangleProjectedColors(fSX1, fSY1, fSX2, fSY2, fSX3, fSY3, fX1, fY1, fZ1, fW1, fShade1, fShade1, fShade1, fX2,
                              fY2, fZ2, fW2, fShade2, fShade2, fShade2, fX3, fY3, fZ3, fW3, fShade3, fShade3, fShade3);
}

void KBatch::blitTriangleProjectedColors(float fSX1, float fSY1, float fSX2, float fSY2, float fSX3, float fSY3,
                                         float fX1, float fY1, float fZ1, float fW1, float fR1, float fG1, float fB1,
                                         float fX2, float fY2, float fZ2, float fW2, float fR2, float fG2, float fB2,
                                         float fX3, float fY3, float fZ3, float fW3, float fR3, float fG3,
                                         float fB3) {
  if (!_bActive) return;
  const float source[6] = {fSX1, fSY1, fSX2, fSY2, fSX3, fSY3};
  const float vertices[12] = {fX1, fY1, fZ1, fW1, fX2, fY2, fZ2, fW2, fX3, fY3, fZ3, fW3};
  const uint32_t colors[3] = {blitColorTimes(fR1, fG1, fB1, 1), blitColorTimes(fR2, fG2, fB2, 1),
                              blitColorTimes(fR3, fG3, fB3, 1)};
  projectedTriangle(source, vertices, colors);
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
    float c = cosf(toRadians(fAngle)), s = sinf(toRadians(fAngle));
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
