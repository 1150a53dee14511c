// Render targets of the OpenGL graphic: a pbuffer whose context shares the
// window's textures, drawn into between begin and end and then bound as the
// graphic's texture; the nesting stack; and the back buffer as a picture.
#include <string.h>

#include "core/KQEL.h"
#include "render/KTexels.h"
#include "render/KWindowCaps.h"
#include "render/gl/KGL.h"
#include "render/gl/KGLTexturing.h"
#include "render/gl/KGraphicGL.h"
#include "render/gl/KPixelShaderGL.h"
#include "render/gl/KWindowGL.h"

namespace {

// Values of the WGL pixel format, pbuffer and render-to-texture extensions; the driver reads them
// from the attribute lists, so they must not change.
enum : int {
  kSupportOpenGL = 0x2010,
  kDoubleBuffer = 0x2011,
  kPixelType = 0x2013,
  kRedBits = 0x2015,
  kGreenBits = 0x2017,
  kBlueBits = 0x2019,
  kAlphaBits = 0x201B,
  kDepthBits = 0x2022,
  kStencilBits = 0x2023,
  kTypeRGBA = 0x202B,
  kDrawToPbuffer = 0x202D,
  kPbufferWidth = 0x2034,
  kPbufferHeight = 0x2035,
  kPbufferLost = 0x2036,
  kBindToTextureRGBA = 0x2071,
  kTextureFormat = 0x2072,
  kTextureTarget = 0x2073,
  kMipmapTexture = 0x2074,
  kTextureRGB = 0x2075,
  kTextureRGBA = 0x2076,
  kTexture2D = 0x207A,
  kFrontLeft = 0x2083,
  kTextureRectangle = 0x20A2,
};

// The window's drawing state inside a target or back on the window: the
// cache forgotten, the quad arrays bound, white, no program.
void resetTargetState() {
  // Array pointers, enables and the current colour belong to each context, so what the cache
  // remembers is untrue after wglMakeCurrent.
  KGraphicGL::resetDrawCache();
  glMatrixMode(GL_MODELVIEW);
}

}  // namespace

// The old picture is freed before the size is checked, so a refused size does not bring it back.
// _bWantDepth is kept for remakeRenderTarget.
bool KGraphicGL::makeRenderTarget(int32_t nWidth, int32_t nHeight, bool bTrueColor, bool bAlpha, bool bDepth) {
  if (!canDraw() || !_lpWindow->_caps.bRenderTargets) return false;
  freePicture();
  if (!checkPictureSize("makeRenderTarget", nWidth, nHeight, true)) return false;
  _bTrueColor = bTrueColor;
  _bWantDepth = bDepth;
  return createRenderTarget(nWidth, nHeight, bAlpha, bDepth);
}

// Makes a texture without contents, then a pbuffer to match it, then a rendering context that
// shares the window's textures. False comes back when no format, pbuffer or context was obtained.
bool KGraphicGL::createRenderTarget(int32_t nWidth, int32_t nHeight, bool bAlpha, bool bDepth) {
  KWindowGL *lpWindow = _lpWindow;
  const KGLEntryPoints &wgl = g_glEntryPoints;
  KTextureSize size = getMinimumTextureSize(nWidth, nHeight, lpWindow->_caps.bRectangleTextures);
  bool bRectangle = isGLRectangleTexture(size.nWidth, size.nHeight);
  unsigned int nTarget = bRectangle ? GL_TEXTURE_RECTANGLE_ARB : GL_TEXTURE_2D;

  // The texture the pbuffer's colour buffer is bound to.
  glFlush();
  // The raw binds below go around the cache, so it must first be told that nothing is bound.
  unbindTexture();
  GLuint nName = 0;
  glGenTextures(1, &nName);
  glEnable(nTarget);
  glBindTexture(nTarget, nName);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(nTarget, 0, bAlpha ? GL_RGBA : GL_RGB, size.nWidth, size.nHeight, 0, GL_RGBA, GL_FLOAT, nullptr);
  glBindTexture(nTarget, 0);
  glDisable(nTarget);
  forgetTextureParameters(nName);
  _nTextureCount = 1;
  _nPieceCount = 0;
  _textures[0] = {(void *)(uintptr_t)nName, bAlpha ? K_FORMAT_A8R8G8B8 : K_FORMAT_X8R8G8B8, (float)size.nWidth,
                  (float)size.nHeight};
  _bIsRenderTarget = true;

  // Name and value pairs, ended by a zero name. Without a stencil buffer the last name is itself
  // 0, so the list ends there and the 1 after it is not read.
  const int formatAttributes[] = {kSupportOpenGL, 1,
                                  kDrawToPbuffer, 1,
                                  kBindToTextureRGBA, 1,
                                  kDoubleBuffer, 0,
                                  kPixelType, kTypeRGBA,
                                  kRedBits, 8,
                                  kGreenBits, 8,
                                  kBlueBits, 8,
                                  kAlphaBits, bAlpha ? 8 : 0,
                                  kDepthBits, bDepth ? 16 : 0,
                                  lpWindow->_bStencilBuffer ? kStencilBits : 0, 1,
                                  0};
  HDC hDC = wglGetCurrentDC();
  int nFormats[2] = {0, 0};
  unsigned int nCount = 0;
  // The call can succeed with no match, hence the separate test of nCount.
  if (!wgl.wglChoosePixelFormatARB(hDC, formatAttributes, nullptr, 2, nFormats, &nCount) || nCount == 0) {
    KQEL::logMessage("OpenGL: wglChoosePixelFormatARB ERROR");
    return false;
  }
  const int pbufferAttributes[] = {kTextureFormat, bAlpha ? kTextureRGBA : kTextureRGB,
                                   kTextureTarget, bRectangle ? kTextureRectangle : kTexture2D,
                                   kMipmapTexture, 0,
                                   0};
  void *hPbuffer = wgl.wglCreatePbufferARB(hDC, nFormats[0], size.nWidth, size.nHeight, pbufferAttributes);
  if (!hPbuffer) {
    KQEL::logMessage("OpenGL: wglCreatePbufferARB ERROR");
    return false;
  }
  _hPbuffer = hPbuffer;
  _hPbufferDC = wgl.wglGetPbufferDCARB(hPbuffer);
  _hPbufferRC = _hPbufferDC ? wglCreateContext((HDC)_hPbufferDC) : nullptr;
  // The driver may give a size other than the one asked for, so it is read back. If 300 by 200 was
  // asked and the pbuffer is 512 by 256, _fWidth is 300 while _textures[0].fWidth is 512, the
  // number later used for the viewport and the coordinate divisor.
  int nRealWidth = size.nWidth, nRealHeight = size.nHeight;
  wgl.wglQueryPbufferARB(hPbuffer, kPbufferWidth, &nRealWidth);
  wgl.wglQueryPbufferARB(hPbuffer, kPbufferHeight, &nRealHeight);
  _textures[0].fWidth = (float)nRealWidth;
  _textures[0].fHeight = (float)nRealHeight;
  _fWidth = (float)nWidth;
  _fHeight = (float)nHeight;
  _bAlpha = bAlpha;
  // Sharing comes before the new context is used, since wglShareLists wants the second context
  // still empty. It makes the texture names valid in both.
  if (_hPbufferRC) wglShareLists(lpWindow->_hGLRC, (HGLRC)_hPbufferRC);
  // A fresh pbuffer has undefined contents, so the first begin clears it.
  _bClearOnBegin = true;
  return _hPbufferRC != nullptr;
}

// Builds the target again from the stored size, alpha and depth settings; what was drawn in it is
// not brought back.
void KGraphicGL::remakeRenderTarget() {
  if (canDraw() && _lpWindow->_caps.bRenderTargets) {
    createRenderTarget((int32_t)_fWidth, (int32_t)_fHeight, _bAlpha, _bWantDepth);
  }
}

void KGraphicGL::beginRenderToTarget() {
  if (!_hPbufferRC || !canDraw()) return;
  KWindowGL *lpWindow = _lpWindow;
  _targets.push(this);
  // A colour buffer still bound to a texture cannot be drawn into; endRenderToTarget binds it
  // again.
  g_glEntryPoints.wglReleaseTexImageARB(_hPbuffer, kFrontLeft);
  wglMakeCurrent((HDC)_hPbufferDC, (HGLRC)_hPbufferRC);

  int32_t nWidth = (int32_t)_textures[0].fWidth, nHeight = (int32_t)_textures[0].fHeight;
  lpWindow->_nViewWidth = nWidth;
  lpWindow->_nViewHeight = nHeight;
  lpWindow->_bRenderingToTarget = true;
  // A target clears to transparent black, not to the window's colour.
  float fClearColor[4];
  // The window's colour is saved, zeroed while setWorldView runs and put back afterwards, so the
  // window's later clears keep their own colour.
  memcpy(fClearColor, lpWindow->_fClearColor, sizeof(fClearColor));
  memset(lpWindow->_fClearColor, 0, sizeof(fClearColor));
  glViewport(0, 0, nWidth, nHeight);
  glDisable(GL_SCISSOR_TEST);
  lpWindow->setWorldView(0, 0, 0, 1, _bClearOnBegin);
  // Later begins keep the picture, which matters when an outer target is begun again after a
  // nested one ends.
  _bClearOnBegin = false;
  memcpy(lpWindow->_fClearColor, fClearColor, sizeof(fClearColor));
  _fTargetHeight = 0;
  resetTargetState();
}

void KGraphicGL::endRenderToTarget() {
  // The current target ends, whichever graphic is called.
  KGraphicGL *lpTop = _targets.top();
  if (!lpTop || !lpTop->_hPbufferRC || !canDraw()) return;
  KWindowGL *lpWindow = _lpWindow;
  // Drawing is flushed while the pbuffer's context is still current, and the window's context is
  // made current before the texture is touched.
  glFlush();
  wglMakeCurrent(lpWindow->_hDC, lpWindow->_hGLRC);
  // The texture now shows what was drawn.
  const KGraphicTexture &texture = lpTop->_textures[0];
  unsigned int nTarget = isGLRectangleTexture((int32_t)texture.fWidth, (int32_t)texture.fHeight)
                             ? GL_TEXTURE_RECTANGLE_ARB
                             : GL_TEXTURE_2D;
  unbindTexture();
  glEnable(nTarget);
  glBindTexture(nTarget, lpTop->getTextureName(0));
  // Attaches the pbuffer to whichever texture is bound on the target, so the bind above must come
  // first.
  g_glEntryPoints.wglBindTexImageARB(lpTop->_hPbuffer, kFrontLeft);
  glBindTexture(nTarget, 0);
  glDisable(nTarget);

  const KPictureLayout &layout = lpWindow->_layout;
  _fTargetHeight = (float)layout.nGameHeight;
  lpWindow->_nViewWidth = layout.nGameWidth;
  lpWindow->_nViewHeight = layout.nGameHeight;
  lpWindow->_bRenderingToTarget = false;
  glViewport(layout.nOffsetX, layout.nOffsetY, layout.nActualWidth, layout.nActualHeight);
  // The viewport does not limit glClear, but the scissor does, which keeps a corrected picture's
  // borders untouched.
  if (layout.bCorrected) {
    glScissor(layout.nOffsetX, layout.nOffsetY, layout.nActualWidth, layout.nActualHeight);
    glEnable(GL_SCISSOR_TEST);
  } else {
    glDisable(GL_SCISSOR_TEST);
  }
  lpWindow->setWorldView(0, 0, 0, 1, false);
  // Off the stack; drawing goes on into the enclosing target, if any.
  resetTargetState();
  _targets.popAndResume([](KGraphicGL *lpOuter) { lpOuter->beginRenderToTarget(); });
}

bool KGraphicGL::isRenderTargetLost() {
  if (!_hPbuffer) return false;
  // Starts at zero so that a query that writes nothing counts as not lost. A pbuffer can lose its
  // contents on a display mode change.
  int nLost = 0;
  g_glEntryPoints.wglQueryPbufferARB(_hPbuffer, kPbufferLost, &nLost);
  return nLost != 0;
}

void KGraphicGL::checkMissingEndRenderToTarget() {
  // Each end begins the enclosing target again, which is then ended in turn.
  _targets.endAll([](KGraphicGL *lpOpen) {
    KQEL::logMessage("OpenGL: missing endRenderToTarget");
    lpOpen->endRenderToTarget();
  });
}

namespace {

// A target's pbuffer, its device context and its rendering context.
struct PbufferHandles {
  void *hPbuffer, *hDC, *hRC;
};

// The order matters: a current context is replaced by the window's before it is deleted, and the
// device context is released while its pbuffer still exists.
void destroyPbuffer(const PbufferHandles &handles) {
  KWindowGL *lpWindow = KGraphicGL::_lpWindow;
  if (handles.hRC) {
    if (wglGetCurrentContext() == (HGLRC)handles.hRC && lpWindow) wglMakeCurrent(lpWindow->_hDC, lpWindow->_hGLRC);
    wglDeleteContext((HGLRC)handles.hRC);
  }
  if (handles.hDC) g_glEntryPoints.wglReleasePbufferDCARB(handles.hPbuffer, handles.hDC);
  g_glEntryPoints.wglDestroyPbufferARB(handles.hPbuffer);
}

// A target deleted on another thread: its pbuffer goes on the window's.
void destroyPbufferOnWindowThread(void *lpObject) {
  PbufferHandles *lpHandles = (PbufferHandles *)lpObject;
  destroyPbuffer(*lpHandles);
  delete lpHandles;
}

}  // namespace

void KGraphicGL::releaseTargetSurfaces() {
  if (!_hPbuffer) return;
  PbufferHandles handles = {_hPbuffer, _hPbufferDC, _hPbufferRC};
  // Cleared before anything is destroyed, so that a second call returns at once and
  // beginRenderToTarget refuses the graphic.
  _hPbuffer = _hPbufferDC = _hPbufferRC = nullptr;
  KWindowGL *lpWindow = _lpWindow;
  if (lpWindow && !lpWindow->isWindowThread()) {
    // Off the window's thread no context is touched: the window destroys the
    // pbuffer at its next flip; a target is on the stack only while that
    // thread draws into it.
    lpWindow->releaseLater(new PbufferHandles(handles), destroyPbufferOnWindowThread);
    return;
  }
  _targets.remove(this);
  destroyPbuffer(handles);
}

bool KGraphicGL::makePictureFromBackBuffer(bool bSplice, const SplicePiece *lpPieces) {
  KWindowGL *lpWindow = _lpWindow;
  if (!lpWindow || !canDraw()) return false;
  int32_t w = lpWindow->_layout.nGameWidth, h = lpWindow->_layout.nGameHeight;
  KImage image;
  // The current picture is untouched on failure, since takeBackBufferPicture is reached only once
  // pixels were read.
  if (!lpWindow->getBackBufferAsImage(w, h, &image) || !image._lpPixels) return false;
  takeBackBufferPicture(&image, w, h, bSplice, lpPieces);
  return true;
}
