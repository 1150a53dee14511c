// A Direct3D 9 graphic made from the window's back buffer.

#include "core/KQEL.h"
#include "render/d3d9/KGraphicD3D9.h"
#include "render/d3d9/KWindowD3D9.h"

// The capture is taken at the game's size, not the window's. A failed capture or one without
// pixels returns before this graphic's picture is touched.
bool KGraphicD3D9::makePictureFromBackBuffer(bool bSplice, const SplicePiece *lpPieces) {
  KWindowD3D9 *lpWindow = _lpWindow;
  if (!lpWindow) return false;
  int32_t w = lpWindow->_layout.nGameWidth, h = lpWindow->_layout.nGameHeight;
  KImage image;
  if (!lpWindow->getBackBufferAsImage(w, h, &image) || !image._lpPixels) return false;
  takeBackBufferPicture(&image, w, h, bSplice, lpPieces);
  return true;
}
