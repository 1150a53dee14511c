// The frame of the OpenGL window: its device steps of the frame's end, with
// SwapBuffers as the present, and the back buffer read as a picture.
#include <vector>

#include "core/KQEL.h"
#include "render/KBackBufferPixels.h"
#include "render/KWindowCaps.h"
#include "render/gl/KBatchGL.h"
#include "render/gl/KGL.h"
#include "render/gl/KGraphicGL.h"
#include "render/gl/KWindowGL.h"

bool KWindowGL::frameHasDevice() { return _hGLRC != nullptr; }

void KWindowGL::frameClearClip() {
  if (_bClip) setClipRect(false, 0, 0, 0, 0);
}

// GL has no scene to open or close: every frame draws its decorations.
bool KWindowGL::frameIsSceneOpen() { return true; }
void KWindowGL::frameCloseScene() {}
bool KWindowGL::frameOpenScene() { return true; }

void KWindowGL::frameDrawSolidQuad(const KRectangle &rect, float fR, float fG, float fB, float fA) {
  KGraphicGL::drawSolidQuad(rect.x1, rect.y1, rect.x2, rect.y2, fR, fG, fB, fA);
}

void KWindowGL::frameBeginBackBufferPixels(int32_t *lpWidth, int32_t *lpHeight) {
  glViewport(0, 0, _nModeWidth, _nModeHeight);
  glDisable(GL_SCISSOR_TEST);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, _nModeWidth, 0, _nModeHeight, 0, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  KGraphicGL::_fTargetHeight = (float)_nModeHeight;
  *lpWidth = _nModeWidth;
  *lpHeight = _nModeHeight;
}

void KWindowGL::frameEndBackBufferPixels() {
  setPictureViewport();
  glScissor(_layout.nOffsetX, _layout.nOffsetY, _layout.nActualWidth, _layout.nActualHeight);
  glEnable(GL_SCISSOR_TEST);
  setDefaultWorldView();
  KGraphicGL::_fTargetHeight = (float)_layout.nGameHeight;
}

void KWindowGL::frameCheckRenderTargets() { KGraphicGL::checkMissingEndRenderToTarget(); }
void KWindowGL::frameResetBatches() {}
void KWindowGL::framePresent() {
  if (_seams.lpBeforeSwap) _seams.lpBeforeSwap(this);
  SwapBuffers(_hDC);
}
bool KWindowGL::frameIsDeviceUsable() { return _hGLRC != nullptr; }

int32_t KWindowGL::frameRateLimit() {
  // Vertical sync holds the rest; the limiter is for the engine's own window.
  return _proc.bOwnWindow && _nMaxFrameRate > 0 ? _nMaxFrameRate : 0;
}

bool KWindowGL::getBackBufferAsImage(int32_t nWidth, int32_t nHeight, KImage *lpImage) {
  if (!_hGLRC) return false;
  RECT rc;
  GetClientRect(_proc.hWnd, &rc);
  int32_t nSurfaceWidth = rc.right - rc.left, nSurfaceHeight = rc.bottom - rc.top;
  if (nSurfaceWidth <= 0 || nSurfaceHeight <= 0) return false;
  size_t nPitch = (size_t)nSurfaceWidth * 4;
  std::vector<uint8_t> rows((size_t)nSurfaceHeight * nPitch), flipped(rows.size());
  // Rows packed without padding: a width not a multiple of 4 would overrun otherwise.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, nSurfaceWidth, nSurfaceHeight, GL_BGRA_EXT, GL_UNSIGNED_BYTE, rows.data());
  // GL counts rows from the bottom; the surface's first row is the top.
  for (int32_t y = 0; y < nSurfaceHeight; y++) {
    memcpy(&flipped[(size_t)y * nPitch], &rows[(size_t)(nSurfaceHeight - 1 - y) * nPitch], nPitch);
  }
  KLockedSurface surface = {K_FORMAT_X8R8G8B8, nSurfaceWidth, nSurfaceHeight, flipped.data(), (int32_t)nPitch};
  return readBackBufferPicture("OpenGL", _layout, surface, nWidth, nHeight, lpImage);
}
