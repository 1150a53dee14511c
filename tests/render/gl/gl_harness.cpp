/*
 * Copies the window's client area out of the GL back buffer and turns it upside down, because
 * glReadPixels delivers the bottom row first.
 */
#include "gl_harness.h"

#include <GL/gl.h>

#ifndef GL_BGRA_EXT
#define GL_BGRA_EXT 0x80E1
#endif

BackBuffer readGLBackBuffer(KWindowGL *lpWindow) {
  BackBuffer b;
  RECT rc;
  GetClientRect((HWND)lpWindow->getWindowHandle(), &rc);
  b.nWidth = rc.right - rc.left;
  b.nHeight = rc.bottom - rc.top;
  std::vector<uint32_t> rows((size_t)b.nWidth * b.nHeight);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  // B, G, R, A bytes: 0xAARRGGBB words.
  glReadPixels(0, 0, b.nWidth, b.nHeight, GL_BGRA_EXT, GL_UNSIGNED_BYTE, rows.data());
  b.pixels.resize(rows.size());
  for (int32_t y = 0; y < b.nHeight; y++) {
    // With a height of 600, row 0 is taken from GL row 599.
    memcpy(&b.pixels[(size_t)y * b.nWidth], &rows[(size_t)(b.nHeight - 1 - y) * b.nWidth], (size_t)b.nWidth * 4);
  }
  return b;
}
