// The OpenGL render-state cache, and the untextured quads the window's frame
// and the graphics fill.
#include <string.h>

#include "render/gl/KGL.h"
#include "render/gl/KGraphicGL.h"
#include "render/gl/KPixelShaderGL.h"
#include "render/gl/KWindowGL.h"

#ifndef GL_TEXTURE_RECTANGLE_ARB
#define GL_TEXTURE_RECTANGLE_ARB 0x84F5
#endif

KWindowGL *KGraphicGL::_lpWindow = nullptr;
float KGraphicGL::_fTargetHeight = 0;
int32_t KGraphicGL::_nBoundTexture = -1;
int32_t KGraphicGL::_nBoundTarget = -1;
float KGraphicGL::_fTexDivisorU = 1;
float KGraphicGL::_fTexDivisorV = 1;
int32_t KGraphicGL::_nBlendSrc = -1;
int32_t KGraphicGL::_nBlendDst = -1;
int32_t KGraphicGL::_nBlendSrcAlpha = -1;
int32_t KGraphicGL::_nBlendDstAlpha = -1;
bool KGraphicGL::_bColorChanged = false;
KBatchGL *KGraphicGL::_lpBoundBatch = nullptr;
KGraphicGL *KGraphicGL::_lpTargetStack[4] = {};
float KGraphicGL::_quadVertices[4 * 3] = {};
float KGraphicGL::_quadTexCoords[4 * 2] = {};
float KGraphicGL::_quadColors[4 * 4] = {};
float KGraphicGL::_maskTexCoords[4 * 2] = {};

void KGraphicGL::forgetBoundTexture() {
  _nBoundTexture = -1;
  _nBoundTarget = -1;
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_TEXTURE_RECTANGLE_ARB);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  _fTexDivisorU = _fTexDivisorV = 1;
}

void KGraphicGL::setBlendFactors(unsigned int nSrc, unsigned int nDst, unsigned int nSrcAlpha,
                                 unsigned int nDstAlpha) {
  if ((int32_t)nSrc == _nBlendSrc && (int32_t)nDst == _nBlendDst && (int32_t)nSrcAlpha == _nBlendSrcAlpha &&
      (int32_t)nDstAlpha == _nBlendDstAlpha) {
    return;
  }
  if (g_glEntryPoints.glBlendFuncSeparate) g_glEntryPoints.glBlendFuncSeparate(nSrc, nDst, nSrcAlpha, nDstAlpha);
  _nBlendSrc = (int32_t)nSrc;
  _nBlendDst = (int32_t)nDst;
  _nBlendSrcAlpha = (int32_t)nSrcAlpha;
  _nBlendDstAlpha = (int32_t)nDstAlpha;
}

void KGraphicGL::resetRenderState(KWindowGL *lpWindow) {
  _lpWindow = lpWindow;
  forgetBoundTexture();
  _nBlendSrc = _nBlendDst = _nBlendSrcAlpha = _nBlendDstAlpha = -1;
  _bColorChanged = false;
  memset(_lpTargetStack, 0, sizeof(_lpTargetStack));
  _fTargetHeight = (float)lpWindow->getWindowHeight();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glShadeModel(GL_SMOOTH);
  glEnableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  if (KWindowGL::_lpCurrent && KWindowGL::_lpCurrent->_caps.bPixelShaders) glDisable(GL_FRAGMENT_PROGRAM_ARB);
  glVertexPointer(3, GL_FLOAT, 0, _quadVertices);
  glTexCoordPointer(2, GL_FLOAT, 0, _quadTexCoords);
  _lpBoundBatch = nullptr;
  setBlendFactors(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(1, 1, 1, 1);
}

void KGraphicGL::drawSolidQuad(float fX1, float fY1, float fX2, float fY2, float fR, float fG, float fB, float fA) {
  if (fA <= 0) return;
  forgetBoundTexture();
  glEnable(GL_BLEND);
  setBlendFactors(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(fR, fG, fB, fA);
  _bColorChanged = true;
  if (_lpBoundBatch) {
    glDisableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, _quadVertices);
    glTexCoordPointer(2, GL_FLOAT, 0, _quadTexCoords);
    _lpBoundBatch = nullptr;
  }
  float h = _fTargetHeight;
  const float fStrip[4 * 3] = {fX1, h - fY1, 0, fX2, h - fY1, 0, fX1, h - fY2, 0, fX2, h - fY2, 0};
  memcpy(_quadVertices, fStrip, sizeof(fStrip));
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void KGraphicGL::fillRect(float fX1, float fY1, float fX2, float fY2, float fR, float fG, float fB, float fA) {
  drawSolidQuad(fX1, fY1, fX2, fY2, fR, fG, fB, fA);
}

void KGraphicGL::checkMissingEndRenderToTarget() {}
