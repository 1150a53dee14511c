// The OpenGL window's state, accessors, view, clip, stencil, 3D and shader
// operations.
#include "render/gl/KWindowGL.h"

#include <string.h>

#include "core/KQEL.h"
#include "render/gl/KGL.h"
#include "render/gl/KGraphicGL.h"
#include "render/gl/KPixelShaderGL.h"

KWindowGL *KWindowGL::_lpCurrent = nullptr;
KWindowGLSeams KWindowGL::_seams = {nullptr};

KWindowGL::KWindowGL(bool bDepthBuffer, bool bStencilBuffer)
    : KWindowWin32(bDepthBuffer, bStencilBuffer, "OpenGL: "),
      _hDC(nullptr),
      _hGLRC(nullptr),
      _nMaxTextureSize(0),
      _bAccelerationChecked(false),
      _bAccelerated(false),
      _caps(),
      _bTestWindow(false),
      _nDepth(-1),
      _nModeWidth(0),
      _nModeHeight(0),
      _nViewWidth(0),
      _nViewHeight(0),
      _bRenderingToTarget(false),
      _bClip(false),
      _fClearColor{0, 0, 0, 1},
      _fMipMapBias(0),
      _nMaxFrameRate(0),
      _lpPixelShader(nullptr),
      _fBlitDepth(0),
      _b3dOpaque(false) {
  _szAdapterName[0] = 0;
  _nMinTextureSize = K_WINDOW_DEFAULT_MIN_TEXTURE_SIZE;  _bCentresOnHalves = true;
}

void K_GLAPI KWindowGL::blendFuncAdapter(unsigned int nSrcRGB, unsigned int nDstRGB, unsigned int, unsigned int) {
  glBlendFunc(nSrcRGB, nDstRGB);
}

void KWindowGL::setRequirements(int32_t nMinTextureSize, uint32_t, int32_t nFeatures) {
  // The driver tells nothing of its memory: only the texture size and the features count.
  _nMinTextureSize = nMinTextureSize;
  _nRequiredFeatures = nFeatures;
}

void KWindowGL::setMipMapBias(float fBias) { _fMipMapBias = fBias; }
int32_t KWindowGL::getWindowDepth() { return _nDepth; }
int32_t KWindowGL::getVidMem() { return -1; }
int32_t KWindowGL::getAvailVidMem() { return 0; }

void KWindowGL::getAdapterName(char *lpszBuffer, int32_t nBufferSize) {
  if (!lpszBuffer || nBufferSize <= 0) return;
  // strncpy writes no terminator when the name fills the buffer, hence the next line: with a size
  // of 4, "ABCDEF" comes out as "ABC".
  strncpy(lpszBuffer, _szAdapterName, (size_t)nBufferSize);
  lpszBuffer[nBufferSize - 1] = 0;
}

bool KWindowGL::getMaxTextureSize(int32_t &nWidth, int32_t &nHeight) {
  nWidth = nHeight = _nMaxTextureSize;
  return true;
}

bool KWindowGL::getRectangleTexCap() { return _caps.bRectangleTextures; }

void KWindowGL::sendSwapInterval() {
  if (_caps.bSwapControl && g_glEntryPoints.wglSwapIntervalEXT) {
    g_glEntryPoints.wglSwapIntervalEXT(getSwapInterval(_nMaxFrameRate));
  }
}

void KWindowGL::setMaxFrameRate(int32_t nFps) {
  _nMaxFrameRate = nFps;
  // Before the context exists the rate is only stored; createGameWindow sends it once the driver
  // has been probed.
  if (_hGLRC) sendSwapInterval();
}

void KWindowGL::setClearColor(float fR, float fG, float fB, float fA) {
  _fClearColor[0] = fR;
  _fClearColor[1] = fG;
  _fClearColor[2] = fB;
  _fClearColor[3] = fA;
}

KViewSizes KWindowGL::viewSizes() {
  KViewSizes sizes = {_layout.nGameWidth, _layout.nGameHeight, _nViewWidth, _nViewHeight};
  return sizes;
}

void KWindowGL::setWorldView(float fTranslateX, float fTranslateY, float fAngle, float fZoom, bool bClear) {
  // glClear obeys the scissor rectangle, so a clip still active would confine the clear below to
  // its area.
  if (_bClip) setClipRect(false, 0, 0, 0, 0);
  if (!_hGLRC) return;
  double fViewWidth = _nViewWidth, fViewHeight = _nViewHeight;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The window is y-up; a render target is y-down.
  if (_bRenderingToTarget) {
    glOrtho(0, fViewWidth, fViewHeight, 0, 0, 1);
  } else {
    glOrtho(0, fViewWidth, 0, fViewHeight, 0, 1);
  }
  if (bClear) {
    glClearColor(_fClearColor[0], _fClearColor[1], _fClearColor[2], _fClearColor[3]);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  if (!_bRenderingToTarget) {
    float fHalfWidth = (float)(_nViewWidth / 2), fHalfHeight = (float)(_nViewHeight / 2);
    // GL applies the last call to a vertex first: the view's centre moves to the origin, zoom and
    // rotation act there, then it moves back with the translation added. In an 800x600 view with
    // zoom 2 and no angle or translation, (500, 300) becomes (100, 0), then (200, 0), and ends at
    // (600, 300).
    glTranslatef(fHalfWidth + fTranslateX, fHalfHeight + fTranslateY, 0);
    glRotatef(fAngle, 0, 0, 1);
    glScalef(fZoom, fZoom, 1);
    glTranslatef(-fHalfWidth, -fHalfHeight, 0);
    return;
  }
  float fHalfWidth = (float)(_layout.nGameWidth / 2), fHalfHeight = (float)(_layout.nGameHeight / 2);
  // Zoom and rotation turn about the centre of the game's size, not the target's. With no
  // translation, angle or zoom the steps add up to y + _nViewHeight, whatever the game height: in
  // a target 256 high, y = -256 lands on 0. setWorldMatrix makes the same shift in one step.
  glTranslatef(0, (float)(_nViewHeight - _layout.nGameHeight), 0);
  glTranslatef(fTranslateX, fTranslateY, 0);
  glTranslatef(fHalfWidth, fHalfHeight, 0);
  glRotatef(fAngle, 0, 0, 1);
  glScalef(fZoom, fZoom, 1);
  glTranslatef(-fHalfWidth, -fHalfHeight, 0);
  glTranslatef(0, (float)_layout.nGameHeight, 0);
}

void KWindowGL::setWorldMatrix(KMatrix *lpMatrix) {
  if (!lpMatrix || !_hGLRC) return;
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  if (_bRenderingToTarget) glTranslatef(0, (float)_nViewHeight, 0);
  // The matrix works with its origin at y = _fTargetHeight: with a height of 600, a vertex at y =
  // 600 is moved to 0, transformed, and moved up again by 600.
  glTranslatef(0, KGraphicGL::_fTargetHeight, 0);
  glMultMatrixf(lpMatrix->m);
  glTranslatef(0, -KGraphicGL::_fTargetHeight, 0);
}

void KWindowGL::setProjectionMatrix(KMatrix *lpMatrix) {
  if (!lpMatrix || !_hGLRC) return;
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(lpMatrix->m);
  // Model-view is left as the current matrix mode because set3dLight pushes and loads a matrix
  // without choosing a mode itself.
  glMatrixMode(GL_MODELVIEW);
}

void KWindowGL::setProjectionTransform(KMatrix *lpMatrix) { setProjectionMatrix(lpMatrix); }

void KWindowGL::setWorldTransform(KMatrix *lpMatrix) {
  if (!lpMatrix || !_hGLRC) return;
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(lpMatrix->m);
}

void KWindowGL::setPictureViewport() {
  glViewport(_layout.nOffsetX, _layout.nOffsetY, _layout.nActualWidth, _layout.nActualHeight);
}

void KWindowGL::setClipRect(bool bEnable, float fX1, float fY1, float fX2, float fY2) {
  if (!_hGLRC) return;
  if (!bEnable) {
    // Turning off a clip that is not active leaves GL's scissor state alone.
    if (!_bClip) return;
    if (_layout.bCorrected) {
      // A corrected layout keeps the scissor test on and widens it to the picture, so drawing
      // still stays out of the area around it.
      glScissor(_layout.nOffsetX, _layout.nOffsetY, _layout.nActualWidth, _layout.nActualHeight);
    } else {
      glDisable(GL_SCISSOR_TEST);
    }
    _bClip = false;
    return;
  }
  // Past the view the clip stops at its edges.
  auto clamp = [](float f, int32_t nMax) { return f < 0 ? 0 : (f > (float)nMax ? (float)nMax : f); };
  fX1 = clamp(fX1, _nViewWidth);
  fX2 = clamp(fX2, _nViewWidth);
  fY1 = clamp(fY1, _nViewHeight);
  fY2 = clamp(fY2, _nViewHeight);
  KScissorRect rect = mapClipRect(viewSizes(), _layout, _bRenderingToTarget, fX1, fY1, fX2, fY2, K_CLIP_TRUNCATE);
  int32_t nWidth = rect.nRight - rect.nLeft, nHeight = rect.nBottom - rect.nTop;
  if (_bRenderingToTarget) {
    glScissor(rect.nLeft, rect.nTop, nWidth, nHeight);
  } else {
    // GL counts the window's rows from the bottom.
    glScissor(rect.nLeft, _nModeHeight - rect.nBottom, nWidth, nHeight);
  }
  glEnable(GL_SCISSOR_TEST);
  _bClip = true;
}

void KWindowGL::beginStencil(bool bClear, bool bWrite, float fAlphaThreshold, bool bInvert) {
  if (!_hGLRC) return;
  if (bWrite) {
    // The marking pass changes only the stencil: colour writes are off, and the alpha test decides
    // which pixels of the drawn shape count. Inverted, pixels below the threshold lower the mark
    // instead, and GL_DECR stops at zero.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(bInvert ? GL_LESS : GL_GEQUAL, clampStencilThreshold(fAlphaThreshold));
    glEnable(GL_STENCIL_TEST);
    glStencilOp(GL_KEEP, GL_KEEP, bInvert ? GL_DECR : GL_INCR);
    glStencilFunc(GL_ALWAYS, 0, ~0u);
  } else {
    // Drawing where the mark is (not zero), or where it is not.
    glEnable(GL_STENCIL_TEST);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    // GL compares the reference with the stored value, so GL_LESS with 0 passes where 0 < stencil:
    // a pixel marked 1 is drawn and one holding 0 is not. GL_EQUAL gives the opposite.
    glStencilFunc(bInvert ? GL_EQUAL : GL_LESS, 0, ~0u);
    glDisable(GL_ALPHA_TEST);
    // Undoes the marking pass's colour mask. endStencil does not touch the mask, so a marking pass
    // has to be followed by a drawing pass.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  }
  glClearStencil(0);
  if (bClear) glClear(GL_STENCIL_BUFFER_BIT);
}

void KWindowGL::endStencil() {
  if (!_hGLRC) return;
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_ALPHA_TEST);
}

void KWindowGL::begin3d(bool bClearDepth, bool bWriteDepth, KWindow3dCulling nCulling, bool bOpaque) {
  _b3dOpaque = bOpaque;
  if (!_hGLRC) return;
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  // Set before the clear further down, because glClear writes depth only while the depth mask
  // allows it.
  glDepthMask(bWriteDepth ? GL_TRUE : GL_FALSE);
  if (nCulling == K_CULLING_NONE) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
    // With GL's default of culling back faces, the winding named by nCulling is the one that stays
    // visible and the other is dropped.
    glFrontFace(nCulling == K_CULLING_CCW ? GL_CCW : GL_CW);
  }
  glClearDepth(1);
  if (bClearDepth) glClear(GL_DEPTH_BUFFER_BIT);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
}

// The window's glOrtho box has near 0 and far 1 and looks down negative z, so a depth of 0.25 has
// to be stored as -0.25 to fall inside it.
void KWindowGL::setBlitDepth(float fDepth) { _fBlitDepth = -fDepth; }

void KWindowGL::set3dMatrix(int32_t nKind, KMatrix *lpMatrix) {
  if (!lpMatrix || !_hGLRC) return;
  if (nKind == K_TRANSFORM_PROJECTION || nKind == K_TRANSFORM_CAMERA) {
    if (nKind == K_TRANSFORM_PROJECTION) {
      _projectionMatrix = *lpMatrix;
    } else {
      _viewMatrix = *lpMatrix;
    }
    // The fixed pipeline has no separate camera matrix, so projection times view is loaded as one.
    // Both are kept, as a change to either means building the product again. The model-view matrix
    // then holds the world transform alone.
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(_projectionMatrix.m);
    glMultMatrixf(_viewMatrix.m);
    glMatrixMode(GL_MODELVIEW);
  } else if (nKind == K_TRANSFORM_WORLD) {
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(lpMatrix->m);
  }
}

void KWindowGL::set3dAmbientLight(float fR, float fG, float fB, float fA) {
  if (!_hGLRC) return;
  float fColor[4] = {fR, fG, fB, fA};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, fColor);
}

void KWindowGL::set3dLight(int32_t nIndex, KWindow3dLight *lpLight) {
  // Eight is the number of lights that GL guarantees.
  if (!_hGLRC || nIndex < 0 || nIndex >= 8) return;
  GLenum nLight = GL_LIGHT0 + (GLenum)nIndex;
  if (!lpLight) {
    glDisable(nLight);
    return;
  }
  static const float kBlack[4] = {0, 0, 0, 0}, kWhite[4] = {1, 1, 1, 1};
  glPushMatrix();
  // GL transforms a light's position by the model-view matrix at the time of the call. The
  // identity keeps the light in world coordinates, whatever object transform is loaded, since the
  // camera sits in the projection matrix.
  glLoadIdentity();
  glLightfv(nLight, GL_AMBIENT, kBlack);
  glLightfv(nLight, GL_DIFFUSE, lpLight->fColor);
  glLightfv(nLight, GL_SPECULAR, kWhite);
  float fPosition[4];
  if (lpLight->nType == K_LIGHT_DIR) {
    // The fourth component tells GL the kind of light: 0 makes it a direction, which attenuation
    // does not affect, and 1 a place.
    float f[4] = {lpLight->vDirection.x, lpLight->vDirection.y, lpLight->vDirection.z, 0};
    memcpy(fPosition, f, sizeof(f));
  } else {
    float f[4] = {lpLight->vPosition.x, lpLight->vPosition.y, lpLight->vPosition.z, 1};
    memcpy(fPosition, f, sizeof(f));
  }
  glLightfv(nLight, GL_POSITION, fPosition);
  glLightf(nLight, GL_CONSTANT_ATTENUATION, lpLight->fConstAttenuation);
  glLightf(nLight, GL_LINEAR_ATTENUATION, lpLight->fLinearAttenuation);
  glLightf(nLight, GL_QUADRATIC_ATTENUATION, lpLight->fQuadAttenuation);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, kWhite);
  // Each light set puts the diffuse material back to white, so set3dMatColor has to come after
  // set3dLight to have an effect.
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, kWhite);
  glEnable(nLight);
  // A null light turns off just that light; lighting as a whole stays on until end3d or
  // setDefaultState.
  glEnable(GL_LIGHTING);
  glPopMatrix();
}

void KWindowGL::set3dMatColor(float fR, float fG, float fB, float fA) {
  if (!_hGLRC) return;
  float fColor[4] = {fR, fG, fB, fA};
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, fColor);
}

void KWindowGL::end3d() {
  _b3dOpaque = false;
  if (!_hGLRC) return;
  glDisable(GL_LIGHTING);
  glDisable(GL_COLOR_MATERIAL);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  static const float kNone[4] = {0, 0, 0, 0};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, kNone);
}

// Makes GL calls without checking for a context, so callers must have this window's context
// current.
void KWindowGL::setDefaultState() {
  glShadeModel(GL_SMOOTH);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, _layout.nGameWidth, 0, _layout.nGameHeight, 0, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

// Sets the state from fixed values, not from a saved copy, so it does not matter what other
// drawing in this context left behind.
void KWindowGL::restoreState() {
  if (!_hGLRC) return;
  setDefaultState();
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  KGraphicGL::resetRenderState(this);
  _lpCurrent = this;
  setPictureViewport();
  setDefaultWorldView();
}

void KWindowGL::setPixelShader(KPixelShader *lpShader) {
  // Stored even without a context, so that setPixelShaderParam can already reach the shader.
  _lpPixelShader = lpShader;
  if (!_hGLRC) return;
  // Without a shader the fixed pipeline draws.
  KPixelShaderGL *lpProgram = dynamic_cast<KPixelShaderGL *>(lpShader);
  if (lpProgram) {
    lpProgram->bind();
  } else {
    KPixelShaderGL::forgetState();
  }
}

void KWindowGL::setPixelShaderParam(int32_t nRegister, float fValue[4]) {
  KPixelShaderGL *lpShader = dynamic_cast<KPixelShaderGL *>(_lpPixelShader);
  // setParameter ignores registers outside 0 to 6 and null values.
  if (lpShader) lpShader->setParameter(nRegister, fValue);
}
