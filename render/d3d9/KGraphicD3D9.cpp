// Textures of the Direct3D 9 graphic: decoding, uploading into textures,
// editable pictures, reading texels back, freeing and rebuilding.
#include "render/d3d9/KGraphicD3D9.h"

#include <string.h>

#include "core/KNewArray.h"
#include "core/KQEL.h"
#include "image/KImageCodec.h"
#include "render/KTexels.h"
#include "render/KWindowCaps.h"
#include "render/d3d9/KWindowD3D9.h"

KInstanceList<KGraphicD3D9> KGraphicD3D9::_instances;

namespace {

// Decodes file bytes in the format the path's extension names (unknown
// without a path).
bool decodePicture(KImage *lpImage, const char *lpszPath, const unsigned char *lpData, size_t nSize) {
  return lpData && lpImage->decode(lpszPath ? KImage::detectFormat(lpszPath) : K_IMAGE_UNKNOWN, lpData, nSize);
}

// A texture let go on another thread, released on the window's: the draw
// cache forgets it first, since a new texture may come back at its address.
void releaseTextureOnWindowThread(void *lpObject) {
  IDirect3DTexture9 *lpTexture = (IDirect3DTexture9 *)lpObject;
  if (KGraphicD3D9::_cache.lpTexture == lpTexture) {
    KGraphicD3D9::_cache.lpTexture = nullptr;
    KWindowD3D9 *lpWindow = KGraphicD3D9::_lpWindow;
    if (lpWindow && lpWindow->getDevice()) lpWindow->getDevice()->SetTexture(0, nullptr);
  }
  lpTexture->Release();
}

KTexelSupport supportOf(const KWindowD3D9 *lpWindow, bool bRenderTarget) {
  KTexelSupport support;
  for (int32_t i = 0; i < K_PROBED_FORMAT_COUNT; i++) {
    support.bFormats[i] = lpWindow && (bRenderTarget ? lpWindow->_bRenderTargetFormats[i] : lpWindow->_bTextureFormats[i]);
  }
  return support;
}

}  // namespace

KGraphicD3D9::KGraphicD3D9() { _instances.add(this); }

KGraphicD3D9::~KGraphicD3D9() {
  freePicture();
  // No graphic keeps pointing at this one, as a view or as a load target.
  _instances.forEach([this](KGraphicD3D9 *lpOther) {
    if (lpOther->_lpPendingSource == this) lpOther->_lpPendingSource = nullptr;
    if (lpOther->_lpSource == this) lpOther->_lpSource = nullptr;
  });
  delete[] _lpPixelCopy;
  _lpPixelCopy = nullptr;
  _lpArraySource = nullptr;
  _fWidth = _fHeight = 0;
  _instances.remove(this);
}

IDirect3DTexture9 *KGraphicD3D9::getDeviceTexture(int32_t nIndex) const {
  if (nIndex < 0 || nIndex >= _nTextureCount) return nullptr;
  return (IDirect3DTexture9 *)_textures[nIndex].lpTexture;
}

bool KGraphicD3D9::waitForDevice() {
  KWindowD3D9 *lpWindow = _lpWindow;
  if (!lpWindow || !lpWindow->getDevice() || lpWindow->refuseOffThread("D3D9: upload")) return false;
  while (lpWindow->_bDeviceLost || lpWindow->getDevice()->TestCooperativeLevel() != D3D_OK) {
    // A game that is quitting never gets its device back.
    if (lpWindow->isQuit()) {
      KQEL::logMessage("D3D9: quitting while the device is lost, upload skipped");
      return false;
    }
    KQEL::logMessage("D3D9: device lost, waiting for reset");
    lpWindow->flipBackBuffer(true, true);
  }
  return true;
}

bool KGraphicD3D9::loadPictureFromPtr(const char *lpszPath, const unsigned char *lpData, size_t nSize, bool bTrueColor,
                                      bool bAlpha, bool bSplice, int32_t nMode, const SplicePiece *lpPieces) {
  if (nMode == K_LOAD_DECODE_UPLOAD || nMode == K_LOAD_DECODE) {
    // Mode 1 runs on loader threads: it touches no texture; the upload
    // replaces them on the main thread.
    if (nMode == K_LOAD_DECODE_UPLOAD) freePicture();
    if (!decodePicture(&_image, lpszPath, lpData, nSize)) {
      return false;
    }
    _maskImage.freePixels();
    _bAlpha = bAlpha;
    _bTrueColor = bTrueColor;
    _fWidth = (float)_image._nWidth;
    _fHeight = (float)_image._nHeight;
    if (nMode == K_LOAD_DECODE) return true;
  } else if (nMode != K_LOAD_UPLOAD) {
    return false;
  }
  return uploadDecoded(bTrueColor, bSplice, lpPieces);
}

bool KGraphicD3D9::uploadDecoded(bool bTrueColor, bool bSplice, const SplicePiece *lpPieces) {
  if (!_image._lpPixels || !waitForDevice()) return false;
  // A picture with a mask keeps alpha; one without an alpha channel or a key needs none.
  if (_maskImage._lpPixels) {
    _bAlpha = true;
  } else if (!_image._bHasAlpha && !_bColorKeyEnabled) {
    _bAlpha = false;
  }
  // A later upload can lower the texel depth, never raise it.
  if (!bTrueColor) _bTrueColor = false;
  bool bResult = uploadPixels(_image._lpPixels, _maskImage._lpPixels, _image._nWidth, _image._nHeight, _bTrueColor,
                              _bAlpha, bSplice, lpPieces);
  _image.freePixels();
  _maskImage.freePixels();
  return bResult;
}

// A larger mask lends its top-left corner: its rows are packed to the
// picture's width in place, so they line up with the picture's rows.
void KGraphicD3D9::fitMaskToPicture() {
  int32_t nWidth = _image._nWidth, nMaskWidth = _maskImage._nWidth;
  if (nMaskWidth > nWidth) {
    for (int32_t y = 1; y < _image._nHeight; y++) {
      memmove(_maskImage._lpPixels + (size_t)y * (size_t)nWidth, _maskImage._lpPixels + (size_t)y * (size_t)nMaskWidth,
              (size_t)nWidth * sizeof(uint32_t));
    }
  }
  _maskImage._nWidth = nWidth;
  _maskImage._nHeight = _image._nHeight;
}

bool KGraphicD3D9::loadPictureWithMaskFromPtr(const char *lpszPath, const unsigned char *lpData, size_t nSize,
                                              const char *lpszMaskPath, const unsigned char *lpMaskData,
                                              size_t nMaskSize, bool bTrueColor, bool bSplice, int32_t nMode,
                                              const SplicePiece *lpPieces) {
  if (nMode == K_LOAD_DECODE_UPLOAD || nMode == K_LOAD_DECODE) {
    if (nMode == K_LOAD_DECODE_UPLOAD) freePicture();
    if (!decodePicture(&_image, lpszPath, lpData, nSize)) {
      return false;
    }
    if (!decodePicture(&_maskImage, lpszMaskPath, lpMaskData, nMaskSize)) {
      _image.freePixels();
      return false;
    }
    // The mask is read with the picture's rows: a smaller one would be read past its end.
    if (_maskImage._nWidth < _image._nWidth || _maskImage._nHeight < _image._nHeight) {
      KQEL::logMessage("D3D9: mask %s is %dx%d, smaller than its picture %dx%d, ERROR", lpszMaskPath ? lpszMaskPath : "",
                       (int)_maskImage._nWidth, (int)_maskImage._nHeight, (int)_image._nWidth, (int)_image._nHeight);
      _image.freePixels();
      _maskImage.freePixels();
      return false;
    }
    fitMaskToPicture();
    _bAlpha = true;
    _bTrueColor = bTrueColor;
    _fWidth = (float)_image._nWidth;
    _fHeight = (float)_image._nHeight;
    if (nMode == K_LOAD_DECODE) return true;
  } else if (nMode != K_LOAD_UPLOAD) {
    return false;
  }
  return uploadDecoded(bTrueColor, bSplice, lpPieces);
}

namespace {

// A picture size the device and the image layer can hold; logs the refusal.
bool checkPictureSize(const char *lpszCaller, int32_t nWidth, int32_t nHeight, const KWindowD3D9 *lpWindow,
                      bool bOneTexture) {
  bool bFits = nWidth > 0 && nHeight > 0 && (int64_t)nWidth * nHeight <= getImageMaxPixels();
  if (bFits && bOneTexture && lpWindow && lpWindow->_nMaxTextureWidth > 0 && lpWindow->_nMaxTextureHeight > 0) {
    bFits = nWidth <= lpWindow->_nMaxTextureWidth && nHeight <= lpWindow->_nMaxTextureHeight;
  }
  if (!bFits) KQEL::logMessage("D3D9: %s size %dx%d is out of range, ERROR", lpszCaller, (int)nWidth, (int)nHeight);
  return bFits;
}

}  // namespace

bool KGraphicD3D9::makePictureFromArray(const uint32_t *lpPixels, int32_t nWidth, int32_t nHeight, bool bTrueColor,
                                        bool bAlpha, bool bSplice, const SplicePiece *lpPieces) {
  if (!lpPixels || !checkPictureSize("makePictureFromArray", nWidth, nHeight, _lpWindow, !bSplice)) return false;
  size_t nCount = (size_t)nWidth * (size_t)nHeight;
  if (_lpPixelCopy && ((int32_t)_fWidth != nWidth || (int32_t)_fHeight != nHeight)) {
    delete[] _lpPixelCopy;
    _lpPixelCopy = nullptr;
  }
  if (!_lpPixelCopy) _lpPixelCopy = kNewArray<uint32_t>(nCount, "a picture's pixel copy");
  if (!_lpPixelCopy) return false;
  memcpy(_lpPixelCopy, lpPixels, nCount * sizeof(uint32_t));
  if (!waitForDevice()) return false;
  _fWidth = (float)nWidth;
  _fHeight = (float)nHeight;
  _bTrueColor = bTrueColor;
  _bAlpha = bAlpha;
  if (!uploadPixels(_lpPixelCopy, nullptr, nWidth, nHeight, bTrueColor, bAlpha, bSplice, lpPieces)) return false;
  _lpArraySource = lpPixels;
  return true;
}

void KGraphicD3D9::updatePictureFromArray() {
  if (!_lpArraySource || !_lpPixelCopy) return;
  int32_t nWidth = (int32_t)_fWidth, nHeight = (int32_t)_fHeight;
  memcpy(_lpPixelCopy, _lpArraySource, (size_t)nWidth * (size_t)nHeight * sizeof(uint32_t));
  if (!waitForDevice()) return;
  SplicePiece pieces[K_MAXSPLICEPIECES + 1];
  int32_t nPieces = _nPieceCount;
  memcpy(pieces, _pieces, sizeof(SplicePiece) * (size_t)nPieces);
  pieces[nPieces] = {0, 0, 0, 0, 0, 0, 0};
  uploadPixels(_lpPixelCopy, nullptr, nWidth, nHeight, _bTrueColor, _bAlpha, nPieces > 0, pieces);
}

void KGraphicD3D9::makeEditablePicture(int32_t nWidth, int32_t nHeight, bool bBorder) {
  if (!checkPictureSize("makeEditablePicture", nWidth, nHeight, _lpWindow, true)) return;
  freePicture();
  KTextureSize size = getPictureTextureSize(nWidth, nHeight, _lpWindow && _lpWindow->_bNonSquareTextures, _bMipmaps);
  _lpEditablePixels = kNewArray<uint32_t>((size_t)size.nWidth * (size_t)size.nHeight, "an editable picture", true);
  if (!_lpEditablePixels) return;
  _bTrueColor = false;
  _bAlpha = false;
  _fWidth = (float)nWidth;
  _fHeight = (float)nHeight;
  _nTextureCount = 1;
  _textures[0].fWidth = (float)size.nWidth;
  _textures[0].fHeight = (float)size.nHeight;
  _bEditableBorder = bBorder;
  _bEditable = true;
}

bool KGraphicD3D9::commitEditablePicture() {
  if (!_bEditable || !_lpEditablePixels) return false;
  uploadPixels(_lpEditablePixels, nullptr, (int32_t)_fWidth, (int32_t)_fHeight, _bTrueColor, _bAlpha, false, nullptr);
  delete[] _lpEditablePixels;
  _lpEditablePixels = nullptr;
  KGraphicTexture committed = _textures[0];
  _instances.forEach([this, &committed](KGraphicD3D9 *lpView) {
    if (lpView->_lpSource != this) return;
    lpView->_textures[0].lpTexture = committed.lpTexture;
    lpView->_textures[0].nFormat = committed.nFormat;
  });
  return true;
}

bool KGraphicD3D9::uploadIntoEditable(const uint32_t *lpPixels, const uint32_t *lpMask, int32_t nWidth,
                                      int32_t nHeight, bool bTrueColor, bool bAlpha) {
  KGraphicD3D9 *lpTarget = static_cast<KGraphicD3D9 *>(_lpPendingSource);
  releaseTextures();
  _lpSource = lpTarget;
  _nTextureCount = 1;
  _textures[0] = {nullptr, 0, lpTarget->_textures[0].fWidth, lpTarget->_textures[0].fHeight};
  _fSourceOffsetX = (float)_nPendingX;
  _fSourceOffsetY = (float)_nPendingY;
  if (bTrueColor) lpTarget->_bTrueColor = true;
  if (bAlpha) lpTarget->_bAlpha = true;
  // Rows of the buffer are the editable picture's width; the copies clip to
  // both pictures on every side.
  uint32_t *lpBuffer = lpTarget->_lpEditablePixels;
  int32_t nBufferWidth = (int32_t)lpTarget->_fWidth, nBufferHeight = (int32_t)lpTarget->_fHeight;
  if (lpMask && bAlpha) {
    if (lpTarget->_bEditableBorder) {
      copyPixelRectWithMaskAndBorder(lpPixels, lpMask, nWidth, nHeight, 0, 0, nWidth, nHeight, lpBuffer, nBufferWidth,
                                     nBufferHeight, _nPendingX, _nPendingY);
    } else {
      copyPixelRectWithMask(lpPixels, lpMask, nWidth, nHeight, 0, 0, nWidth, nHeight, lpBuffer, nBufferWidth,
                            nBufferHeight, _nPendingX, _nPendingY);
    }
  } else if (lpTarget->_bEditableBorder) {
    copyPixelRectWithBorder(lpPixels, nWidth, nHeight, 0, 0, nWidth, nHeight, lpBuffer, nBufferWidth, nBufferHeight,
                            _nPendingX, _nPendingY);
  } else {
    copyPixelRect(lpPixels, nWidth, nHeight, 0, 0, nWidth, nHeight, lpBuffer, nBufferWidth, nBufferHeight, _nPendingX,
                  _nPendingY);
  }
  return true;
}

bool KGraphicD3D9::uploadPixels(const uint32_t *lpPixels, const uint32_t *lpMask, int32_t nWidth, int32_t nHeight,
                                bool bTrueColor, bool bAlpha, bool bSplice, const SplicePiece *lpPieces) {
  if (_lpPendingSource && _lpPendingSource->_bEditable) {
    // A committed editable picture has no buffer left to load into.
    if (!_lpPendingSource->_lpEditablePixels) {
      KQEL::logMessage("D3D9: the editable picture to load into was already committed, ERROR");
      return false;
    }
    return uploadIntoEditable(lpPixels, lpMask, nWidth, nHeight, bTrueColor, bAlpha);
  }
  bool bNonSquare = _lpWindow && _lpWindow->_bNonSquareTextures;
  bool bWithMask = lpMask && bAlpha;

  SplicePiece layout[K_MAXSPLICEPIECES];
  int32_t nPieces = 0;
  if (bSplice) {
    nPieces = lpPieces ? readSpliceList(lpPieces, layout) : getSpliceLayout((uint32_t)nWidth, (uint32_t)nHeight, layout);
    if (lpPieces && nPieces == 0) {
      releaseTextures();
      return true;
    }
  }
  if (nPieces > 0) {
    int32_t nTextures = 0;
    int32_t nNeedWidth[K_MAXSPLICEPIECES] = {}, nNeedHeight[K_MAXSPLICEPIECES] = {};
    for (int32_t i = 0; i < nPieces; i++) {
      const SplicePiece &piece = layout[i];
      if (piece.nTexture + 1 > nTextures) nTextures = piece.nTexture + 1;
      int32_t nNeedX = (int32_t)(piece.fX2 - piece.fX1 + piece.fTexX), nNeedY = (int32_t)(piece.fY2 - piece.fY1 + piece.fTexY);
      if (nNeedX > nNeedWidth[piece.nTexture]) nNeedWidth[piece.nTexture] = nNeedX;
      if (nNeedY > nNeedHeight[piece.nTexture]) nNeedHeight[piece.nTexture] = nNeedY;
    }
    // A picture too large for the pieces to fit the device's textures (the
    // packer's single whole piece) is kept, but nothing of it is drawn.
    const int32_t nMaxWidth = _lpWindow ? _lpWindow->_nMaxTextureWidth : 0;
    const int32_t nMaxHeight = _lpWindow ? _lpWindow->_nMaxTextureHeight : 0;
    for (int32_t t = 0; t < nTextures && nMaxWidth > 0 && nMaxHeight > 0; t++) {
      KTextureSize size = getMinimumTextureSize(nNeedWidth[t], nNeedHeight[t], bNonSquare);
      if (size.nWidth <= nMaxWidth && size.nHeight <= nMaxHeight) continue;
      KQEL::logMessage("D3D9: cannot place a %dx%d picture in textures, nothing drawn, WARNING", (int)nWidth,
                       (int)nHeight);
      releaseTextures();
      return true;
    }
    for (int32_t i = nTextures; i < K_MAXSPLICEPIECES; i++) releaseTexture(i);
    _nTextureCount = nTextures;
    _nPieceCount = nPieces;
    memcpy(_pieces, layout, sizeof(SplicePiece) * (size_t)nPieces);
    for (int32_t t = 0; t < nTextures; t++) {
      KTextureSize size = getMinimumTextureSize(nNeedWidth[t], nNeedHeight[t], bNonSquare);
      if (!createTexture(t, size.nWidth, size.nHeight, false, _bMipmaps)) continue;
      _textures[t].fWidth = (float)size.nWidth;
      _textures[t].fHeight = (float)size.nHeight;
      for (int32_t i = 0; i < nPieces; i++) {
        const SplicePiece &piece = layout[i];
        if (piece.nTexture != t) continue;
        writeTexels(lpPixels, bWithMask ? lpMask : nullptr, nWidth, nHeight, t, (int32_t)piece.fX1, (int32_t)piece.fY1,
                    (int32_t)piece.fX2, (int32_t)piece.fY2, (int32_t)piece.fTexX, (int32_t)piece.fTexY);
      }
    }
    return true;
  }

  KTextureSize size = getPictureTextureSize(nWidth, nHeight, bNonSquare, _bMipmaps);
  for (int32_t i = 1; i < K_MAXSPLICEPIECES; i++) releaseTexture(i);
  _nTextureCount = 1;
  _nPieceCount = 0;
  if (createTexture(0, size.nWidth, size.nHeight, false, _bMipmaps)) {
    _textures[0].fWidth = (float)size.nWidth;
    _textures[0].fHeight = (float)size.nHeight;
    writeTexels(lpPixels, bWithMask ? lpMask : nullptr, nWidth, nHeight, 0, 0, 0, nWidth, nHeight, 0, 0);
  }
  return true;
}

void KGraphicD3D9::writeTexels(const uint32_t *lpPixels, const uint32_t *lpMask, int32_t nWidth, int32_t nHeight,
                               int32_t nTexture, int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2, int32_t nDestX,
                               int32_t nDestY) {
  IDirect3DTexture9 *lpTexture = getDeviceTexture(nTexture);
  if (!lpTexture) return;
  if (lpMask) {
    preparePixelsWithMask(lpPixels, lpMask, nWidth, nHeight, lpTexture, nX1, nY1, nX2, nY2, nDestX, nDestY);
  } else {
    preparePixels(lpPixels, nWidth, nHeight, lpTexture, nX1, nY1, nX2, nY2, nDestX, nDestY);
  }
}

bool KGraphicD3D9::createTexture(int32_t nIndex, int32_t nWidth, int32_t nHeight, bool bRenderTarget, bool bMipmaps) {
  if (nIndex < 0 || nIndex >= K_MAXSPLICEPIECES || !_lpWindow || !_lpWindow->getDevice()) return false;
  int32_t nFormat = chooseTexelFormat(_bTrueColor, _bAlpha, _bOneBitAlpha, supportOf(_lpWindow, bRenderTarget));
  KGraphicTexture &entry = _textures[nIndex];
  if (!bRenderTarget && entry.lpTexture && entry.nFormat == nFormat && (int32_t)entry.fWidth == nWidth &&
      (int32_t)entry.fHeight == nHeight) {
    return true;
  }
  releaseTexture(nIndex);
  IDirect3DTexture9 *lpTexture = nullptr;
  if (bRenderTarget) {
    if (!createTargetTexture(nWidth, nHeight, nFormat, &lpTexture)) return false;
  } else {
    HRESULT hr = _lpWindow->getDevice()->CreateTexture((UINT)nWidth, (UINT)nHeight, bMipmaps ? 0 : 1,
                                                       bMipmaps ? D3DUSAGE_AUTOGENMIPMAP : 0, (D3DFORMAT)nFormat,
                                                       D3DPOOL_MANAGED, &lpTexture, nullptr);
    if (FAILED(hr) || !lpTexture) {
      KQEL::logMessage("D3D9: CreateTexture returned 0x%X for a %dx%d texture, pixel format %d, ERROR", (unsigned)hr,
                       (int)nWidth, (int)nHeight, (int)nFormat);
      return false;
    }
    // New texels start transparent black.
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(lpTexture->LockRect(0, &locked, nullptr, 0))) {
      memset(locked.pBits, 0, (size_t)locked.Pitch * (size_t)nHeight);
      lpTexture->UnlockRect(0);
    }
  }
  entry.lpTexture = lpTexture;
  entry.nFormat = nFormat;
  return true;
}

void KGraphicD3D9::releaseTexture(int32_t nIndex) {
  KGraphicTexture &entry = _textures[nIndex];
  if (entry.lpTexture && _lpWindow && !_lpWindow->isWindowThread()) {
    // Off the window's thread the device is not touched: the window releases
    // the texture at its next flip.
    if (!_lpSource) _lpWindow->releaseLater(entry.lpTexture, releaseTextureOnWindowThread);
  } else if (entry.lpTexture) {
    // The device keeps its own reference to a bound texture, and a new one
    // may come back at the same address: forget the binding.
    if (_cache.lpTexture == entry.lpTexture) {
      _cache.lpTexture = nullptr;
      if (_lpWindow && _lpWindow->getDevice()) _lpWindow->getDevice()->SetTexture(0, nullptr);
    }
    if (!_lpSource) ((IDirect3DTexture9 *)entry.lpTexture)->Release();
  }
  entry.lpTexture = nullptr;
  entry.nFormat = -1;
}

void KGraphicD3D9::releaseTextures() {
  for (int32_t i = 0; i < K_MAXSPLICEPIECES; i++) releaseTexture(i);
  _nTextureCount = 0;
  _nPieceCount = 0;
  _lpSource = nullptr;
}

namespace {

// The rectangle of a picture that fits both the picture and the texture at
// (dx, dy); false when nothing is left.
bool clipToTexture(int32_t nImageWidth, int32_t nImageHeight, const D3DSURFACE_DESC &desc, int32_t &x1, int32_t &y1,
                   int32_t &x2, int32_t &y2, int32_t &dx, int32_t &dy) {
  if (x1 < 0) dx -= x1, x1 = 0;
  if (y1 < 0) dy -= y1, y1 = 0;
  if (dx < 0) x1 -= dx, dx = 0;
  if (dy < 0) y1 -= dy, dy = 0;
  if (x2 > nImageWidth) x2 = nImageWidth;
  if (y2 > nImageHeight) y2 = nImageHeight;
  if (dx + (x2 - x1) > (int32_t)desc.Width) x2 = x1 + (int32_t)desc.Width - dx;
  if (dy + (y2 - y1) > (int32_t)desc.Height) y2 = y1 + (int32_t)desc.Height - dy;
  return x2 > x1 && y2 > y1;
}

void writeTexelRect(const char *lpszCaller, const KTexelSource &source, IDirect3DTexture9 *lpTexture, int32_t nX1,
                    int32_t nY1, int32_t nX2, int32_t nY2, int32_t nDestX, int32_t nDestY) {
  if (!lpTexture || !source.lpPixels) return;
  D3DSURFACE_DESC desc;
  HRESULT hr = lpTexture->GetLevelDesc(0, &desc);
  if (FAILED(hr)) {
    KQEL::logMessage("D3D9: GetLevelDesc returned 0x%X for %s, ERROR", (unsigned)hr, lpszCaller);
    return;
  }
  if (!clipToTexture(source.nWidth, source.nHeight, desc, nX1, nY1, nX2, nY2, nDestX, nDestY)) return;
  RECT rect = {nDestX, nDestY, nDestX + nX2 - nX1, nDestY + nY2 - nY1};
  D3DLOCKED_RECT locked;
  hr = lpTexture->LockRect(0, &locked, &rect, 0);
  if (FAILED(hr)) {
    KQEL::logMessage("D3D9: LockRect returned 0x%X for %s, ERROR", (unsigned)hr, lpszCaller);
    return;
  }
  if (!encodeTexels(source, nX1, nY1, nX2, nY2, (int32_t)desc.Format, (uint8_t *)locked.pBits, locked.Pitch)) {
    KQEL::logMessage("D3D9: unsupported texture format %d for %s, ERROR", (int)desc.Format, lpszCaller);
  }
  lpTexture->UnlockRect(0);
}

}  // namespace

void KGraphicD3D9::preparePixels(const uint32_t *lpPixels, int32_t nImageWidth, int32_t nImageHeight,
                                 IDirect3DTexture9 *lpTexture, int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2,
                                 int32_t nDestX, int32_t nDestY) {
  KTexelSource source = {lpPixels, nullptr, nImageWidth, nImageHeight, _bColorKeyEnabled, _nColorKey};
  writeTexelRect("preparePixels", source, lpTexture, nX1, nY1, nX2, nY2, nDestX, nDestY);
}

void KGraphicD3D9::preparePixelsWithMask(const uint32_t *lpPixels, const uint32_t *lpMask, int32_t nImageWidth,
                                         int32_t nImageHeight, IDirect3DTexture9 *lpTexture, int32_t nX1, int32_t nY1,
                                         int32_t nX2, int32_t nY2, int32_t nDestX, int32_t nDestY) {
  KTexelSource source = {lpPixels, lpMask, nImageWidth, nImageHeight, _bColorKeyEnabled, _nColorKey};
  writeTexelRect("preparePixelsWithMask", source, lpTexture, nX1, nY1, nX2, nY2, nDestX, nDestY);
}

void KGraphicD3D9::getPixels(IDirect3DTexture9 *lpTexture, uint32_t *lpOut, int32_t nX1, int32_t nY1, int32_t nX2,
                             int32_t nY2, int32_t nDestX, int32_t nDestY, int32_t nOutRowLength) {
  if (!lpTexture || !lpOut || !_lpWindow || !_lpWindow->getDevice()) return;
  if (_lpWindow->refuseOffThread("D3D9: reading texels")) return;
  IDirect3DDevice9 *lpDevice = _lpWindow->getDevice();
  D3DSURFACE_DESC desc;
  HRESULT hr = lpTexture->GetLevelDesc(0, &desc);
  if (FAILED(hr)) {
    KQEL::logMessage("D3D9: GetLevelDesc returned 0x%X for getPixels, ERROR", (unsigned)hr);
    return;
  }
  // A render target is read through a system-memory copy.
  IDirect3DTexture9 *lpCopy = nullptr;
  if (desc.Pool == D3DPOOL_DEFAULT) {
    hr = lpDevice->CreateTexture(desc.Width, desc.Height, 1, 0, desc.Format, D3DPOOL_SYSTEMMEM, &lpCopy, nullptr);
    if (FAILED(hr)) {
      KQEL::logMessage("D3D9: CreateTexture returned 0x%X for getPixels, ERROR", (unsigned)hr);
      return;
    }
    IDirect3DSurface9 *lpFrom = nullptr, *lpTo = nullptr;
    lpTexture->GetSurfaceLevel(0, &lpFrom);
    lpCopy->GetSurfaceLevel(0, &lpTo);
    hr = lpFrom && lpTo ? lpDevice->GetRenderTargetData(lpFrom, lpTo) : E_FAIL;
    if (lpFrom) lpFrom->Release();
    if (lpTo) lpTo->Release();
    if (FAILED(hr)) {
      KQEL::logMessage("D3D9: GetRenderTargetData returned 0x%X for getPixels, ERROR", (unsigned)hr);
      lpCopy->Release();
      return;
    }
    lpTexture = lpCopy;
  }
  if (nX1 < 0) nDestX -= nX1, nX1 = 0;
  if (nY1 < 0) nDestY -= nY1, nY1 = 0;
  if (nX2 > (int32_t)desc.Width) nX2 = (int32_t)desc.Width;
  if (nY2 > (int32_t)desc.Height) nY2 = (int32_t)desc.Height;
  if (nX2 > nX1 && nY2 > nY1) {
    RECT rect = {nX1, nY1, nX2, nY2};
    D3DLOCKED_RECT locked;
    hr = lpTexture->LockRect(0, &locked, &rect, D3DLOCK_READONLY | D3DLOCK_NO_DIRTY_UPDATE);
    if (FAILED(hr)) {
      KQEL::logMessage("D3D9: LockRect returned 0x%X for getPixels, ERROR", (unsigned)hr);
    } else {
      uint32_t *lpTo = lpOut + (size_t)nDestY * (size_t)nOutRowLength + (size_t)nDestX;
      if (!decodeTexels((const uint8_t *)locked.pBits, locked.Pitch, (int32_t)desc.Format, nX2 - nX1, nY2 - nY1, lpTo,
                        nOutRowLength)) {
        KQEL::logMessage("D3D9: unsupported texture format 0x%X in getPixels, ERROR", (unsigned)desc.Format);
      }
      lpTexture->UnlockRect(0);
    }
  }
  if (lpCopy) lpCopy->Release();
}

void KGraphicD3D9::freePicture() {
  // Views borrow textures: none keeps drawing one that is released here.
  _instances.forEach([this](KGraphicD3D9 *lpView) {
    if (lpView == this || lpView->_lpSource != this) return;
    for (KGraphicTexture &texture : lpView->_textures) texture.lpTexture = nullptr, texture.nFormat = -1;
  });
  releaseTargetSurfaces();
  releaseTextures();
  delete[] _lpEditablePixels;
  _lpEditablePixels = nullptr;
  _bEditable = false;
  _image.freePixels();
  _maskImage.freePixels();
}

void KGraphicD3D9::reloadGraphic() {
  SplicePiece pieces[K_MAXSPLICEPIECES + 1];
  int32_t nPieces = _nPieceCount;
  memcpy(pieces, _pieces, sizeof(SplicePiece) * (size_t)nPieces);
  pieces[nPieces] = {0, 0, 0, 0, 0, 0, 0};
  bool bSplice = nPieces > 0;
  if (_bIsRenderTarget) {
    createRenderTarget((int32_t)_fWidth, (int32_t)_fHeight, _bTrueColor, _bAlpha, _bWantDepth);
  } else if (_lpPixelCopy) {
    freePicture();
    uploadPixels(_lpPixelCopy, nullptr, (int32_t)_fWidth, (int32_t)_fHeight, _bTrueColor, _bAlpha, bSplice, pieces);
  } else if (_szFileName[0]) {
    char szPath[K_MAXPATH], szMaskPath[K_MAXPATH];
    memcpy(szPath, _szFileName, sizeof(szPath));
    memcpy(szMaskPath, _szMaskFileName, sizeof(szMaskPath));
    freePicture();
    if (szMaskPath[0]) {
      loadPictureWithMask(szPath, szMaskPath, _bTrueColor, bSplice, K_LOAD_DECODE_UPLOAD, pieces);
    } else {
      loadPicture(szPath, _bTrueColor, _bAlpha, bSplice, K_LOAD_DECODE_UPLOAD, pieces);
    }
  }
  _cache.lpTexture = nullptr;
  if (_lpWindow && _lpWindow->getDevice()) _lpWindow->getDevice()->SetTexture(0, nullptr);
}
