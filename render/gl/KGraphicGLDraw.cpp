// Drawing of the OpenGL graphic: untextured primitives, and the binding and
// drawing steps of the textured blits, whose geometry the textured graphic
// computes; from the quad arrays with glDrawArrays. Game pixels have y downward;
// vertices go to GL's y-up box as (x, H - y) with H the target height, where
// pixel centres lie at half coordinates, so no shift is needed.
#include <string.h>

#include "render/KColor.h"
#include "render/gl/KGL.h"
#include "render/gl/KGLTexturing.h"
#include "render/gl/KGraphicGL.h"
#include "render/gl/KPixelShaderGL.h"
#include "render/gl/KWindowGL.h"

namespace {

float blitDepth() { return KGraphicGL::_lpWindow ? KGraphicGL::_lpWindow->_fBlitDepth : 0.0f; }

// The mask texture of the masked blit, between its bind and its draw.
uint32_t g_nMaskName = 0;
unsigned int g_nMaskTarget = GL_TEXTURE_2D;

// The first nCount corners into the quad arrays, drawn as nMode.
void drawCorners(GLenum nMode, const KBlitCorner *lpCorners, int nCount) {
  float z = blitDepth();
  for (int i = 0; i < nCount; i++) {
    KGraphicGL::_quadVertices[i * 3] = lpCorners[i].x;
    KGraphicGL::_quadVertices[i * 3 + 1] = lpCorners[i].y;
    KGraphicGL::_quadVertices[i * 3 + 2] = z;
    KGraphicGL::_quadTexCoords[i * 2] = lpCorners[i].u;
    KGraphicGL::_quadTexCoords[i * 2 + 1] = lpCorners[i].v;
  }
  glDrawArrays(nMode, 0, nCount);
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
  // A shaded quad switches the blit colour off; what was set is still reported.
  for (float &fChannel : _fBlitColor) fChannel = 1.0f;
}

KBlitSpace KGraphicGL::getBlitSpace() { return {0.0f, _fTargetHeight}; }

bool KGraphicGL::canBlit() { return canDraw(); }

bool KGraphicGL::bindBlitTexture(int32_t nIndex, bool bBlended, float fAlpha, KTexelDivisors *lpDivisors) {
  if (!bindPieceState(nIndex, bBlended, fAlpha, false)) return false;
  *lpDivisors = {_fTexDivisorU, _fTexDivisorV};
  return true;
}

void KGraphicGL::useBlitIdentity() { restoreQuadArrays(); }

void KGraphicGL::beginBlitTurn(const KBlitTurn &turn) {
  restoreQuadArrays();
  pushTurn(turn.fX, turn.fY, turn.fAngle, turn.fZoom);
}

void KGraphicGL::endBlitTurn() { glPopMatrix(); }

void KGraphicGL::drawBlitStrip(const KBlitCorner lpStrip[4], float fAlpha) {
  // The colour was set with the texture.
  drawCorners(GL_TRIANGLE_STRIP, lpStrip, 4);
}

void KGraphicGL::drawBlitTriangle(const KBlitCorner lpTriangle[3], float fAlpha) {
  drawCorners(GL_TRIANGLES, lpTriangle, 3);
}

bool KGraphicGL::skipsClearStretch() const { return true; }

bool KGraphicGL::bindMaskedBlit(KGraphicTextured *lpMask, KTexelDivisors *lpDivisors,
                                KTexelDivisors *lpMaskDivisors) {
  KGraphicGL *lpMaskGraphic = static_cast<KGraphicGL *>(lpMask);
  if (!_lpWindow->_caps.bMultiTexture) return false;
  uint32_t nMaskName;
  {
    // The mask may be a view, whose texture its source's thread may clear.
    KSysLockScope scope(_instances.lock());
    nMaskName = lpMaskGraphic->getTextureName(0);
  }
  if (!nMaskName || !bindPiece(0, 1.0f, true)) return false;
  // Unit 0 through the cache (texels over the texture's size, or texels on
  // the rectangle target); unit 1 holds the mask, whose alpha multiplies.
  *lpDivisors = {_fTexDivisorU, _fTexDivisorV};
  const KGraphicTexture &mask = lpMaskGraphic->_textures[0];
  bool bMaskRectangle = isGLRectangleTexture((int32_t)mask.fWidth, (int32_t)mask.fHeight);
  *lpMaskDivisors = {bMaskRectangle ? 1.0f : mask.fWidth, bMaskRectangle ? 1.0f : mask.fHeight};

  const KGLEntryPoints &gl = g_glEntryPoints;
  unsigned int nMaskTarget = bMaskRectangle ? GL_TEXTURE_RECTANGLE_ARB : GL_TEXTURE_2D;
  g_nMaskName = nMaskName;
  g_nMaskTarget = nMaskTarget;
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
  return true;
}

void KGraphicGL::drawMaskedStrip(const KMaskedCorner lpStrip[4]) {
  KBlitCorner strip[4];
  for (int i = 0; i < 4; i++) {
    const KMaskedCorner &c = lpStrip[i];
    strip[i] = {c.x, c.y, c.u, c.v};
    _maskTexCoords[i * 2] = c.mu;
    _maskTexCoords[i * 2 + 1] = c.mv;
  }
  drawCorners(GL_TRIANGLE_STRIP, strip, 4);

  // Unit 1 back to nothing; the mask's texture parameters were sent behind the cache.
  const KGLEntryPoints &gl = g_glEntryPoints;
  gl.glActiveTextureARB(GL_TEXTURE1_ARB);
  gl.glClientActiveTextureARB(GL_TEXTURE1_ARB);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glBindTexture(g_nMaskTarget, 0);
  glDisable(g_nMaskTarget);
  gl.glClientActiveTextureARB(GL_TEXTURE0_ARB);
  gl.glActiveTextureARB(GL_TEXTURE0_ARB);
  forgetTextureParameters(g_nMaskName);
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

float KGraphicGL::getRawTextureWidth() {
  const KGraphicTexture &entry = _textures[0];
  return isGLRectangleTexture((int32_t)entry.fWidth, (int32_t)entry.fHeight) ? 1.0f : entry.fWidth;
}

float KGraphicGL::getRawTextureHeight() {
  const KGraphicTexture &entry = _textures[0];
  return isGLRectangleTexture((int32_t)entry.fWidth, (int32_t)entry.fHeight) ? 1.0f : entry.fHeight;
}

void KGraphicGL::getBlitColor(float *lpColor) {
  if (lpColor) memcpy(lpColor, _fSetBlitColor, sizeof(_fSetBlitColor));
}

void KGraphicGL::setBlitColor(float fR, float fG, float fB, float fA) {
  KGraphic::setBlitColor(fR, fG, fB, fA);
  memcpy(_fSetBlitColor, _fBlitColor, sizeof(_fSetBlitColor));
}
