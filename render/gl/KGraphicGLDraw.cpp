// Drawing of the OpenGL graphic: untextured primitives and every textured
// blit, from the quad arrays with glDrawArrays. Game pixels have y downward;
// vertices go to GL's y-up box as (x, H - y) with H the target height, where
// pixel centres lie at half coordinates, so no shift is needed.
#include <string.h>

#include <utility>

#include "render/KBlitGeometry.h"
#include "render/KColor.h"
#include "render/gl/KGL.h"
#include "render/gl/KGLTexturing.h"
#include "render/gl/KGraphicGL.h"
#include "render/gl/KPixelShaderGL.h"
#include "render/gl/KWindowGL.h"

namespace {

float blitDepth() { return KGraphicGL::_lpWindow ? KGraphicGL::_lpWindow->_fBlitDepth : 0.0f; }

// The strip of the quad arrays, positions already in the y-up box, texture
// coordinates in source texels (divided here for the bound texture).
void drawTexturedStrip(const KBlitCorner lpStrip[4], float fZ) {
  float fU = KGraphicGL::_fTexDivisorU, fV = KGraphicGL::_fTexDivisorV;
  for (int i = 0; i < 4; i++) {
    KGraphicGL::_quadVertices[i * 3] = lpStrip[i].x;
    KGraphicGL::_quadVertices[i * 3 + 1] = lpStrip[i].y;
    KGraphicGL::_quadVertices[i * 3 + 2] = fZ;
    KGraphicGL::_quadTexCoords[i * 2] = lpStrip[i].u / fU;
    KGraphicGL::_quadTexCoords[i * 2 + 1] = lpStrip[i].v / fV;
  }
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

// The strip of a w x h rectangle whose top-left corner is (left, top) in the
// y-up box, with source texels (u1, v1)-(u2, v2).
void drawRectStrip(float fLeft, float fTop, float fWidth, float fHeight, float fU1, float fV1, float fU2, float fV2,
                   bool bFlipX, bool bFlipY, float fZ) {
  KBlitCorner strip[4];
  makeBlitStrip(fLeft, fTop, fLeft + fWidth, fTop - fHeight, fU1, fV1, fU2, fV2, bFlipX, bFlipY, strip);
  drawTexturedStrip(strip, fZ);
}

// The model-view turn and zoom of the transformed blits about (tx, ty) in
// the y-up box: a positive angle turns counter-clockwise on the window.
void pushTurn(float fTranslateX, float fTranslateY, float fAngle, float fZoom) {
  glPushMatrix();
  glTranslatef(fTranslateX, fTranslateY, 0);
  if (fAngle != 0) glRotatef(fAngle, 0, 0, 1);
  if (fZoom != 1) glScalef(fZoom, fZoom, 1);
}

// Untextured vertices of the quad arrays, (x, y) game pixels.
void drawSolid(GLenum nMode, const float *lpPoints, int nCount) {
  float h = KGraphicGL::_fTargetHeight, z = blitDepth();
  for (int i = 0; i < nCount; i++) {
    KGraphicGL::_quadVertices[i * 3] = lpPoints[i * 2];
    KGraphicGL::_quadVertices[i * 3 + 1] = h - lpPoints[i * 2 + 1];
    KGraphicGL::_quadVertices[i * 3 + 2] = z;
  }
  glDrawArrays(nMode, 0, nCount);
}

}  // namespace

void KGraphicGL::drawPoint(float fX, float fY, float fR, float fG, float fB, float fA) {
  if (fA <= 0 || !canDraw()) return;
  setSolidState(fR, fG, fB, fA);
  // A point at a pixel's corner lights that pixel: its centre is half a pixel on.
  const float point[2] = {fX + 0.5f, fY + 0.5f};
  drawSolid(GL_POINTS, point, 1);
}

void KGraphicGL::drawLine(float fX1, float fY1, float fX2, float fY2, float fR, float fG, float fB, float fA) {
  if (fA <= 0 || !canDraw()) return;
  setSolidState(fR, fG, fB, fA);
  const float line[4] = {fX1 + 0.5f, fY1 + 0.5f, fX2 + 0.5f, fY2 + 0.5f};
  drawSolid(GL_LINES, line, 2);
}

void KGraphicGL::fillRect(float fX1, float fY1, float fX2, float fY2, float fR, float fG, float fB, float fA) {
  if (fA <= 0 || !canDraw()) return;
  setSolidState(fR, fG, fB, fA);
  const float strip[8] = {fX1, fY1, fX2, fY1, fX1, fY2, fX2, fY2};
  drawSolid(GL_TRIANGLE_STRIP, strip, 4);
}

void KGraphicGL::fillQuad(float fX1, float fY1, float fX2, float fY2, float fX3, float fY3, float fX4, float fY4,
                          float fR, float fG, float fB, float fA) {
  if (fA <= 0 || !canDraw()) return;
  setSolidState(fR, fG, fB, fA);
  // Corners given around the quad, drawn as the strip 1, 2, 4, 3.
  const float strip[8] = {fX1, fY1, fX2, fY2, fX4, fY4, fX3, fY3};
  drawSolid(GL_TRIANGLE_STRIP, strip, 4);
}

void KGraphicGL::fillShadedQuad(float fX1, float fY1, float fX2, float fY2, float fX3, float fY3, float fX4, float fY4,
                                float fR1, float fG1, float fB1, float fA1, float fR2, float fG2, float fB2, float fA2,
                                float fR3, float fG3, float fB3, float fA3, float fR4, float fG4, float fB4,
                                float fA4) {
  if ((fA1 <= 0 && fA2 <= 0 && fA3 <= 0 && fA4 <= 0) || !canDraw()) return;
  setSolidState(1, 1, 1, 1);
  // Colours as bytes R, G, B, A per corner, in the strip's order.
  const uint32_t argb[4] = {kPackColor(fR1, fG1, fB1, fA1), kPackColor(fR2, fG2, fB2, fA2),
                            kPackColor(fR4, fG4, fB4, fA4), kPackColor(fR3, fG3, fB3, fA3)};
  uint8_t colors[16];
  for (int i = 0; i < 4; i++) {
    colors[i * 4] = (uint8_t)(argb[i] >> 16);
    colors[i * 4 + 1] = (uint8_t)(argb[i] >> 8);
    colors[i * 4 + 2] = (uint8_t)argb[i];
    colors[i * 4 + 3] = (uint8_t)(argb[i] >> 24);
  }
  glEnableClientState(GL_COLOR_ARRAY);
  glColorPointer(4, GL_UNSIGNED_BYTE, 0, colors);
  const float strip[8] = {fX1, fY1, fX2, fY2, fX4, fY4, fX3, fY3};
  drawSolid(GL_TRIANGLE_STRIP, strip, 4);
  glDisableClientState(GL_COLOR_ARRAY);
  // The colour array leaves the current colour undefined.
  _bColorChanged = true;
}

void KGraphicGL::blitRectCommon(float fX1, float fY1, float fX2, float fY2, float fDestX, float fDestY, bool bFlipX,
                                bool bFlipY, bool bBlended) {
  if (_nPieceCount) {
    blitSplicedCommon(fX1, fY1, fX2, fY2, fDestX, fDestY, 0, 1, 1.0f, bFlipX, bFlipY, 0, 0, bBlended);
    return;
  }
  if (!bindPieceState(0, bBlended, 1.0f, false)) return;
  restoreQuadArrays();
  drawRectStrip(fDestX, _fTargetHeight - fDestY, fX2 - fX1, fY2 - fY1, _fSourceOffsetX + fX1, _fSourceOffsetY + fY1,
                _fSourceOffsetX + fX2, _fSourceOffsetY + fY2, bFlipX, bFlipY, blitDepth());
}

void KGraphicGL::blitTransformedCommon(float fX1, float fY1, float fX2, float fY2, float fDestX, float fDestY,
                                       float fAngle, float fZoom, float fAlpha, bool bFlipX, bool bFlipY,
                                       float fPivotX, float fPivotY, bool bBlended) {
  if (!(fZoom > 0) || (bBlended && !(fAlpha > 0))) return;
  if (_nPieceCount) {
    blitSplicedCommon(fX1, fY1, fX2, fY2, fDestX, fDestY, fAngle, fZoom, fAlpha, bFlipX, bFlipY, fPivotX, fPivotY,
                      bBlended);
    return;
  }
  if (!bindPieceState(0, bBlended, fAlpha, false)) return;
  restoreQuadArrays();
  float fHalfX = (fX2 - fX1) / 2 + fPivotX, fHalfY = (fY2 - fY1) / 2 + fPivotY;
  pushTurn(fDestX + fHalfX, _fTargetHeight - fDestY - fHalfY, fAngle, fZoom);
  drawRectStrip(-fHalfX, fHalfY, fX2 - fX1, fY2 - fY1, _fSourceOffsetX + fX1, _fSourceOffsetY + fY1,
                _fSourceOffsetX + fX2, _fSourceOffsetY + fY2, bFlipX, bFlipY, blitDepth());
  glPopMatrix();
}

void KGraphicGL::blitSplicedCommon(float fX1, float fY1, float fX2, float fY2, float fDestX, float fDestY,
                                   float fAngle, float fZoom, float fAlpha, bool bFlipX, bool bFlipY, float fPivotX,
                                   float fPivotY, bool bBlended) {
  if (!_nPieceCount || !(fZoom > 0) || (bBlended && !(fAlpha > 0)) || !canDraw()) return;
  restoreQuadArrays();
  float fHalfX = (fX2 - fX1) / 2 + fPivotX, fHalfY = (fY2 - fY1) / 2 + fPivotY;
  KSplicedPart parts[K_MAXSPLICEPIECES];
  int32_t nParts = getSplicedParts(_nPieceCount, _pieces, _fWidth, _fHeight, fX1, fY1, fX2, fY2, fHalfX, fHalfY,
                                   bFlipX, bFlipY, parts);
  pushTurn(fDestX + fHalfX, _fTargetHeight - fDestY - fHalfY, fAngle, fZoom);
  float z = blitDepth();
  for (int32_t i = 0; i < nParts; i++) {
    const KSplicedPart &part = parts[i];
    if (!bindPieceState(part.nTexture, bBlended, fAlpha, false)) continue;
    drawRectStrip(part.fX, -part.fY, part.fWidth, part.fHeight, part.fTexX, part.fTexY, part.fTexX + part.fWidth,
                  part.fTexY + part.fHeight, bFlipX, bFlipY, z);
  }
  glPopMatrix();
}

void KGraphicGL::blitStretchTransformed(float fX1, float fY1, float fX2, float fY2, float fDestX1, float fDestY1,
                                        float fDestX2, float fDestY2, float fAlpha, float fAngle, bool bFlipX,
                                        bool bFlipY, float fPivotX, float fPivotY) {
  if (!(fAlpha > 0) || !bindPiece(0, fAlpha)) return;
  restoreQuadArrays();
  float fHalfX = (fDestX2 - fDestX1) / 2 + fPivotX, fHalfY = (fDestY2 - fDestY1) / 2 + fPivotY;
  pushTurn(fDestX1 + fHalfX, _fTargetHeight - fDestY1 - fHalfY, fAngle, 1.0f);
  drawRectStrip(-fHalfX, fHalfY, fDestX2 - fDestX1, fDestY2 - fDestY1, _fSourceOffsetX + fX1, _fSourceOffsetY + fY1,
                _fSourceOffsetX + fX2, _fSourceOffsetY + fY2, bFlipX, bFlipY, blitDepth());
  glPopMatrix();
}

void KGraphicGL::blitQuad(float fSX1, float fSY1, float fSX2, float fSY2, float fSX3, float fSY3, float fSX4,
                          float fSY4, float fDX1, float fDY1, float fDX2, float fDY2, float fDX3, float fDY3,
                          float fDX4, float fDY4, float fAlpha) {
  float h = _fTargetHeight, z = blitDepth();
  if (!_nPieceCount) {
    if (!bindPiece(0, fAlpha)) return;
    restoreQuadArrays();
    float fOX = _fSourceOffsetX, fOY = _fSourceOffsetY;
    const KBlitCorner strip[4] = {{fDX1, h - fDY1, fOX + fSX1, fOY + fSY1},
                                  {fDX2, h - fDY2, fOX + fSX2, fOY + fSY2},
                                  {fDX4, h - fDY4, fOX + fSX4, fOY + fSY4},
                                  {fDX3, h - fDY3, fOX + fSX3, fOY + fSY3}};
    drawTexturedStrip(strip, z);
    return;
  }
  if (!canDraw()) return;
  restoreQuadArrays();
  SplicePiece entries[K_MAXSPLICEPIECES];
  int32_t nEntries = getPiecesInRect(_nPieceCount, _pieces, _fWidth, _fHeight, entries);
  const float source[8] = {fSX1, fSY1, fSX2, fSY2, fSX3, fSY3, fSX4, fSY4};
  const float dest[8] = {fDX1, fDY1, fDX2, fDY2, fDX3, fDY3, fDX4, fDY4};
  for (int32_t e = 0; e < nEntries; e++) {
    KQuadPieceTriangle triangles[32];
    int32_t nTriangles = getQuadPieceTriangles(source, dest, entries[e], triangles);
    if (nTriangles == 0 || !bindPiece(entries[e].nTexture, fAlpha)) continue;
    float fU = _fTexDivisorU, fV = _fTexDivisorV;
    for (int32_t n = 0; n < nTriangles; n++) {
      const KQuadPieceTriangle &from = triangles[n];
      for (int k = 0; k < 3; k++) {
        _quadVertices[k * 3] = from.fDestX[k];
        _quadVertices[k * 3 + 1] = h - from.fDestY[k];
        _quadVertices[k * 3 + 2] = z;
        _quadTexCoords[k * 2] = from.fTexX[k] / fU;
        _quadTexCoords[k * 2 + 1] = from.fTexY[k] / fV;
      }
      glDrawArrays(GL_TRIANGLES, 0, 3);
    }
  }
}

void KGraphicGL::blitRectMasked(float fX1, float fY1, float fX2, float fY2, KGraphic *lpMask, float fMaskX1,
                                float fMaskY1, float fMaskX2, float fMaskY2, float fDestX1, float fDestY1,
                                float fDestX2, float fDestY2, bool bFlipX, bool bFlipY) {
  KGraphicGL *lpMaskGraphic = static_cast<KGraphicGL *>(lpMask);
  if (!lpMaskGraphic || !canDraw() || !_lpWindow->_caps.bMultiTexture) return;
  uint32_t nMaskName;
  {
    // The mask may be a view, whose texture its source's thread may clear.
    KSysLockScope scope(_instances.lock());
    nMaskName = lpMaskGraphic->getTextureName(0);
  }
  if (!nMaskName || !bindPiece(0, 1.0f, true)) return;
  restoreQuadArrays();
  // Unit 0 through the cache (texels over the texture's size, or texels on
  // the rectangle target); unit 1 holds the mask, whose alpha multiplies.
  const KGraphicTexture &mask = lpMaskGraphic->_textures[0];
  bool bMaskRectangle = isGLRectangleTexture((int32_t)mask.fWidth, (int32_t)mask.fHeight);
  float fMaskU = bMaskRectangle ? 1.0f : mask.fWidth, fMaskV = bMaskRectangle ? 1.0f : mask.fHeight;
  float fMOX = lpMaskGraphic->_fSourceOffsetX, fMOY = lpMaskGraphic->_fSourceOffsetY;
  float h = _fTargetHeight, z = blitDepth();
  float fLeft = fDestX1, fRight = fDestX2, fTop = h - fDestY1, fBottom = h - fDestY2;
  if (bFlipX) std::swap(fLeft, fRight);
  if (bFlipY) std::swap(fTop, fBottom);
  const float mu1 = (fMOX + fMaskX1) / fMaskU, mv1 = (fMOY + fMaskY1) / fMaskV;
  const float mu2 = (fMOX + fMaskX2) / fMaskU, mv2 = (fMOY + fMaskY2) / fMaskV;
  const float maskCoords[8] = {mu1, mv1, mu2, mv1, mu1, mv2, mu2, mv2};
  memcpy(_maskTexCoords, maskCoords, sizeof(maskCoords));

  const KGLEntryPoints &gl = g_glEntryPoints;
  unsigned int nMaskTarget = bMaskRectangle ? GL_TEXTURE_RECTANGLE_ARB : GL_TEXTURE_2D;
  gl.glActiveTextureARB(GL_TEXTURE1_ARB);
  gl.glClientActiveTextureARB(GL_TEXTURE1_ARB);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_TEXTURE_RECTANGLE_ARB);
  glEnable(nMaskTarget);
  glBindTexture(nMaskTarget, nMaskName);
  GLint nFilter = lpMaskGraphic->_nFilter == K_FILTER_NEAREST ? GL_NEAREST : GL_LINEAR;
  glTexParameteri(nMaskTarget, GL_TEXTURE_MIN_FILTER, nFilter);
  glTexParameteri(nMaskTarget, GL_TEXTURE_MAG_FILTER, nFilter);
  GLint nWrap = (GLint)getGLWrapMode(lpMaskGraphic->_nWrap, bMaskRectangle);
  glTexParameteri(nMaskTarget, GL_TEXTURE_WRAP_S, nWrap);
  glTexParameteri(nMaskTarget, GL_TEXTURE_WRAP_T, nWrap);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(2, GL_FLOAT, 0, _maskTexCoords);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_REPLACE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_PREVIOUS);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GL_PREVIOUS);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
  gl.glClientActiveTextureARB(GL_TEXTURE0_ARB);
  gl.glActiveTextureARB(GL_TEXTURE0_ARB);

  const KBlitCorner strip[4] = {{fLeft, fTop, _fSourceOffsetX + fX1, _fSourceOffsetY + fY1},
                                {fRight, fTop, _fSourceOffsetX + fX2, _fSourceOffsetY + fY1},
                                {fLeft, fBottom, _fSourceOffsetX + fX1, _fSourceOffsetY + fY2},
                                {fRight, fBottom, _fSourceOffsetX + fX2, _fSourceOffsetY + fY2}};
  drawTexturedStrip(strip, z);

  // Unit 1 back to nothing; the mask's texture parameters were sent behind the cache.
  gl.glActiveTextureARB(GL_TEXTURE1_ARB);
  gl.glClientActiveTextureARB(GL_TEXTURE1_ARB);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glBindTexture(nMaskTarget, 0);
  glDisable(nMaskTarget);
  gl.glClientActiveTextureARB(GL_TEXTURE0_ARB);
  gl.glActiveTextureARB(GL_TEXTURE0_ARB);
  forgetTextureParameters(nMaskName);
}

void KGraphicGL::setTextureQuality(bool bBilinear) {
  // Only the graphic's own state: loader threads set it. Every bind compares
  // it with what the texture has.
  _nFilter = bBilinear ? K_FILTER_BILINEAR : K_FILTER_NEAREST;
}

void KGraphicGL::setScale(float fScaleX, float fScaleY, bool bEnable) {
  if (_fScaleX != 0) _fSourceOffsetX = _fSourceOffsetX / _fScaleX * fScaleX;
  if (_fScaleY != 0) _fSourceOffsetY = _fSourceOffsetY / _fScaleY * fScaleY;
  _fScaleX = fScaleX;
  _fScaleY = fScaleY;
  _bScaleEnabled = bEnable;
}
