// Pictures out of the Direct3D 9 graphic: saving what its textures hold, and
// a graphic made from the window's back buffer.
#include <string.h>

#include "core/KQEL.h"
#include "core/KSafeSave.h"
#include "image/KImageCodec.h"
#include "render/d3d9/KGraphicD3D9.h"
#include "render/d3d9/KWindowD3D9.h"

bool KGraphicD3D9::savePicture(const char *lpszPath, int32_t nFormat) {
  int32_t w = (int32_t)_fWidth, h = (int32_t)_fHeight;
  uint32_t *lpPixels = allocImagePixels("D3D9", w, h, (uint64_t)w * (uint64_t)h, 1);
  if (!lpPixels) return false;
  memset(lpPixels, 0, (size_t)w * (size_t)h * sizeof(uint32_t));
  if (_nPieceCount) {
    for (int32_t i = 0; i < _nPieceCount; i++) {
      const SplicePiece &piece = _pieces[i];
      int32_t x1 = (int32_t)piece.fX1, y1 = (int32_t)piece.fY1, x2 = (int32_t)piece.fX2, y2 = (int32_t)piece.fY2;
      if (x2 > w) x2 = w;
      if (y2 > h) y2 = h;
      if (x1 < 0 || y1 < 0 || x2 <= x1 || y2 <= y1) continue;
      int32_t u = (int32_t)piece.fTexX, v = (int32_t)piece.fTexY;
      getPixels(getDeviceTexture(piece.nTexture), lpPixels, u, v, u + x2 - x1, v + y2 - y1, x1, y1, w);
    }
  } else if (getDeviceTexture(0) && _textures[0].fWidth > 0 && _textures[0].fHeight > 0) {
    // A view saves its own region of the shared texture.
    int32_t x0 = (int32_t)(_fSourceOffsetX / _fScaleX), y0 = (int32_t)(_fSourceOffsetY / _fScaleY);
    int32_t x2 = x0 + w < (int32_t)_textures[0].fWidth ? x0 + w : (int32_t)_textures[0].fWidth;
    int32_t y2 = y0 + h < (int32_t)_textures[0].fHeight ? y0 + h : (int32_t)_textures[0].fHeight;
    getPixels(getDeviceTexture(0), lpPixels, x0, y0, x2, y2, 0, 0, w);
  }
  KImage image;
  storeDecodedImage(&image, w, h, lpPixels, false, true);
  KImage::registerHandlers();
  unsigned char *lpData = nullptr;
  size_t nSize = 0;
  if (!image.encode(nFormat, &lpData, &nSize)) {
    KQEL::logMessage("D3D9: failed to encode image in format %d for savePicture", (int)nFormat);
    return false;
  }
  bool bWritten = lpszPath && kSaveFileSafely(lpszPath, lpData, nSize);
  delete[] lpData;
  if (!bWritten) {
    KQEL::logMessage("D3D9: couldn't write '%s' for savePicture, ERROR", lpszPath ? lpszPath : "");
    return false;
  }
  return true;
}

bool KGraphicD3D9::makePictureFromBackBuffer(bool bSplice, const SplicePiece *lpPieces) {
  KWindowD3D9 *lpWindow = _lpWindow;
  if (!lpWindow) return false;
  int32_t w = lpWindow->_layout.nGameWidth, h = lpWindow->_layout.nGameHeight;
  KImage image;
  if (!lpWindow->getBackBufferAsImage(w, h, &image) || !image._lpPixels) return false;
  freePicture();
  _fWidth = (float)w;
  _fHeight = (float)h;
  _bTrueColor = true;
  _bAlpha = false;
  // The pixels stay as the picture's copy, so it can be rebuilt after a flush.
  delete[] _lpPixelCopy;
  _lpPixelCopy = image._lpPixels;
  _lpArraySource = nullptr;
  image._lpPixels = nullptr;
  uploadPixels(_lpPixelCopy, nullptr, w, h, true, false, bSplice, lpPieces);
  return true;
}
