/*
 * Turns decoded images, masks and caller arrays into textures, and rebuilds or saves the picture
 * later. Loads decode into _image and _maskImage, keepDecoded records size and flags, and
 * uploadDecoded hands the pixels to uploadPixels, which chooses pieces or one texture and writes
 * through writePicture. Array pictures also keep _lpPixelCopy, either as image pixels or as
 * encoded texels (_nCopyFormat), or leave the current pixels in the textures while
 * _bCopyInTextures is set. Views borrow their source's textures, so such entries are changed or
 * read under the graphic list lock. Decoding without upload may run on a loader thread; the upload
 * call follows on the main thread.
 */
#include "render/KGraphicTextured.h"

#include <string.h>

#include <vector>

#include "core/KNewArray.h"
#include "core/KQEL.h"
#include "image/KImageCodec.h"
#include "render/KPictureSave.h"
#include "render/KTexels.h"
#include "render/KWindowCaps.h"

namespace {

// Decodes file bytes in the format the path's extension names (unknown
// without a path).
bool decodePicture(KImage *lpImage, const char *lpszPath, const unsigned char *lpData, size_t nSize) {
  // Null data fails here before the decoder runs, so lpImage is left as it was.
  return lpData && lpImage->decode(lpszPath ? KImage::detectFormat(lpszPath) : K_IMAGE_UNKNOWN, lpData, nSize);
}

}  // namespace

// A copy format of -1 means the pixel copy holds plain image pixels rather than encoded texels.
KGraphicTextured::KGraphicTextured(const char *lpszPrefix)
    : _lpszPrefix(lpszPrefix), _nCopyFormat(-1), _bCopyInTextures(false), _bCopyKeyEnabled(false), _nCopyKey(0) {}

// The product is taken in 64 bits, so large sides cannot wrap around and pass. With bOneTexture
// the picture must also fit a single device texture; a spliced one is held to the pixel limit
// alone, since its pieces are measured later in uploadPixels.
bool KGraphicTextured::checkPictureSize(const char *lpszCaller, int32_t nWidth, int32_t nHeight, bool bOneTexture) {
  bool bFits = nWidth > 0 && nHeight > 0 && (int64_t)nWidth * nHeight <= getImageMaxPixels();
  // Zero limits switch the next test off, so the device is not asked about a spliced picture or
  // one already rejected.
  KTextureLimits limits = bFits && bOneTexture ? getTextureLimits() : KTextureLimits{true, 0, 0};
  if (limits.nMaxWidth > 0 && limits.nMaxHeight > 0) {
    bFits = nWidth <= limits.nMaxWidth && nHeight <= limits.nMaxHeight;
  }
  if (!bFits) {
    KQEL::logMessage("%s%s size %dx%d is out of range, ERROR", _lpszPrefix, lpszCaller, (int)nWidth, (int)nHeight);
  }
  return bFits;
}

// Accepts a graphic only if freeing it loses nothing that its file cannot bring back. Render
// targets, views, graphics without a file name and pictures decoded but not yet uploaded are
// refused; freePicture would discard those waiting pixels. At least one texture must exist, or
// freeing would gain nothing.
bool KGraphicTextured::canFlushTextures() const {
  if (_bIsRenderTarget || _lpSource || !_szFileName[0] || _image._lpPixels || _maskImage._lpPixels) return false;
  for (int32_t i = 0; i < _nTextureCount && i < K_MAXSPLICEPIECES; i++) {
    if (_textures[i].lpTexture) return true;
  }
  return false;
}

// Loading is one step or two: K_LOAD_DECODE stops with the pixels in _image, and a later
// K_LOAD_UPLOAD call takes them from there. That second call ignores the path, data and bAlpha,
// but needs bSplice and lpPieces, which the decode step does not store. An unknown mode returns
// false.
bool KGraphicTextured::loadPictureFromPtr(const char *lpszPath, const unsigned char *lpData, size_t nSize,
                                          bool bTrueColor, bool bAlpha, bool bSplice, int32_t nMode,
                                          const SplicePiece *lpPieces) {
  if (nMode == K_LOAD_DECODE_UPLOAD || nMode == K_LOAD_DECODE) {
    // Mode 1 runs on loader threads: it touches no texture; the upload
    // replaces them on the main thread.
    if (nMode == K_LOAD_DECODE_UPLOAD) freePicture();
    if (!decodePicture(&_image, lpszPath, lpData, nSize)) {
      return false;
    }
    // A mask left from an earlier load would otherwise be applied to this picture by
    // uploadDecoded.
    _maskImage.freePixels();
    return keepDecoded(bAlpha, bTrueColor, nMode, bSplice, lpPieces);
  }
  return nMode == K_LOAD_UPLOAD && uploadDecoded(bTrueColor, bSplice, lpPieces);
}

bool KGraphicTextured::keepDecoded(bool bAlpha, bool bTrueColor, int32_t nMode, bool bSplice,
                                   const SplicePiece *lpPieces) {
  // Depth, alpha and size are kept in members because the upload may come in a separate call.
  _bAlpha = bAlpha;
  _bTrueColor = bTrueColor;
  _fWidth = (float)_image._nWidth;
  _fHeight = (float)_image._nHeight;
  return nMode == K_LOAD_DECODE || uploadDecoded(bTrueColor, bSplice, lpPieces);
}

bool KGraphicTextured::uploadDecoded(bool bTrueColor, bool bSplice, const SplicePiece *lpPieces) {
  // When the device is not ready, the decoded pixels stay, so the upload can be tried again.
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
  // Freed even if the upload failed, so another attempt has to begin with a decode.
  _image.freePixels();
  _maskImage.freePixels();
  return bResult;
}

// A larger mask lends its top-left corner: its rows are packed to the
// picture's width in place, so they line up with the picture's rows.
void KGraphicTextured::fitMaskToPicture() {
  // The mask must be at least as large as the picture, which loadPictureWithMaskFromPtr checks
  // first.
  int32_t nWidth = _image._nWidth, nMaskWidth = _maskImage._nWidth;
  if (nMaskWidth > nWidth) {
    for (int32_t y = 1; y < _image._nHeight; y++) {
      // With a mask 6 wide and a picture 4 wide, row 1 moves from index 6 to 4 and row 2 from 12
      // to 8. Going downward, a row lands before the source of the rows still to be moved. Source
      // and target can overlap, hence memmove; row 0 is already in place.
      memmove(_maskImage._lpPixels + (size_t)y * (size_t)nWidth, _maskImage._lpPixels + (size_t)y * (size_t)nMaskWidth,
              (size_t)nWidth * sizeof(uint32_t));
    }
  }
  _maskImage._nWidth = nWidth;
  _maskImage._nHeight = _image._nHeight;
}

// Works like loadPictureFromPtr with a second decode for the mask. A failure with either image
// leaves no picture waiting in _image without its mask, so a later K_LOAD_UPLOAD cannot show it
// unmasked.
bool KGraphicTextured::loadPictureWithMaskFromPtr(const char *lpszPath, const unsigned char *lpData, size_t nSize,
                                                  const char *lpszMaskPath, const unsigned char *lpMaskData,
                                                  size_t nMaskSize, bool bTrueColor, bool bSplice, int32_t nMode,
                                                  const SplicePiece *lpPieces) {
  if (nMode == K_LOAD_DECODE_UPLOAD || nMode == K_LOAD_DECODE) {
    if (nMode == K_LOAD_DECODE_UPLOAD) freePicture();
    // _bMaskAtFault tells which of the two files made a load fail: it is false while the picture
    // is decoded, true while the mask is decoded and measured, and false again once both are
    // accepted.
    _bMaskAtFault = false;
    if (!decodePicture(&_image, lpszPath, lpData, nSize)) {
      return false;
    }
    _bMaskAtFault = true;
    if (!decodePicture(&_maskImage, lpszMaskPath, lpMaskData, nMaskSize)) {
      _image.freePixels();
      return false;
    }
    // The mask is read with the picture's rows: a smaller one would be read past its end.
    if (_maskImage._nWidth < _image._nWidth || _maskImage._nHeight < _image._nHeight) {
      KQEL::logMessage("%smask %s is %dx%d, smaller than its picture %dx%d, ERROR", _lpszPrefix,
                       lpszMaskPath ? lpszMaskPath : "", (int)_maskImage._nWidth, (int)_maskImage._nHeight,
                       (int)_image._nWidth, (int)_image._nHeight);
      _image.freePixels();
      _maskImage.freePixels();
      return false;
    }
    _bMaskAtFault = false;
    fitMaskToPicture();
    // Alpha is passed as true because the mask supplies it.
    return keepDecoded(true, bTrueColor, nMode, bSplice, lpPieces);
  }
  return nMode == K_LOAD_UPLOAD && uploadDecoded(bTrueColor, bSplice, lpPieces);
}


// Remembers the caller's array in _lpArraySource without owning it. updatePictureFromArray reads
// it again at the same size, so the array must outlive its use as the source.
bool KGraphicTextured::makePictureFromArray(const uint32_t *lpPixels, int32_t nWidth, int32_t nHeight, bool bTrueColor,
                                            bool bAlpha, bool bSplice, const SplicePiece *lpPieces) {
  if (!lpPixels || !checkPictureSize("makePictureFromArray", nWidth, nHeight, !bSplice)) return false;
  size_t nCount = (size_t)nWidth * (size_t)nHeight;
  // A copy of the same size is reused, which spares an allocation per frame. For another size it
  // is dropped, and the flag with it, since the old textures no longer stand for the new copy.
  if (_lpPixelCopy && ((int32_t)_fWidth != nWidth || (int32_t)_fHeight != nHeight)) {
    delete[] _lpPixelCopy;
    _lpPixelCopy = nullptr;
    _bCopyInTextures = false;
  }
  if (!_lpPixelCopy) _lpPixelCopy = kNewArray<uint32_t>(nCount, "a picture's pixel copy");
  if (!_lpPixelCopy) return false;
  int32_t nFormat = getCopyFormat(bTrueColor, bAlpha);
  // A picture every frame (a video) costs one pass over its pixels: they go
  // straight into the textures where the copy can be read back from them.
  // Where they do not get there, the copy takes them after all.
  bool bDirect = uploadsArrayDirectly();
  auto fillCopyInstead = [&]() {
    fillPixelCopy(lpPixels, nWidth, nHeight, nFormat);
    _bCopyInTextures = false;
  };
  // Done before waiting for the device, so a picture of unchanged size has its new pixels in the
  // copy even when the wait fails, and reloadGraphic can upload them.
  if (!bDirect) fillPixelCopy(lpPixels, nWidth, nHeight, nFormat);
  if (!waitForDevice()) {
    if (bDirect) fillCopyInstead();
    // The picture keeps its size: a copy of another size would be rebuilt from past its end.
    if ((int32_t)_fWidth != nWidth || (int32_t)_fHeight != nHeight) {
      delete[] _lpPixelCopy;
      _lpPixelCopy = nullptr;
      _lpArraySource = nullptr;
    }
    return false;
  }
  // The size is set before the upload because restoreCopyPixels, which writePicture may call,
  // takes its pixel count from these members.
  _fWidth = (float)nWidth;
  _fHeight = (float)nHeight;
  _bTrueColor = bTrueColor;
  _bAlpha = bAlpha;
  if (!uploadPixels(bDirect ? lpPixels : _lpPixelCopy, nullptr, nWidth, nHeight, bTrueColor, bAlpha, bSplice,
                    lpPieces)) {
    if (bDirect) fillCopyInstead();
    // The picture has the new size now: an older array would be read past its end.
    _lpArraySource = nullptr;
    return false;
  }
  // When true, the textures hold the current pixels and _lpPixelCopy is out of date, so
  // keepPixelCopyFromTextures must run before they are released.
  _bCopyInTextures = bDirect;
  _lpArraySource = lpPixels;
  return true;
}

// Uploads the remembered array again in one of three ways: straight into the textures, as a
// changed rectangle through the encoded copy, or in full after refilling the copy. The changed
// rectangle works only while the copy's format and colour key match the current ones, since old
// and new texels would not compare otherwise.
void KGraphicTextured::updatePictureFromArray() {
  if (!_lpArraySource || !_lpPixelCopy) return;
  int32_t nWidth = (int32_t)_fWidth, nHeight = (int32_t)_fHeight;
  int32_t nFormat = getCopyFormat(_bTrueColor, _bAlpha);
  bool bDirect = uploadsArrayDirectly();
  auto fillCopyInstead = [&]() {
    fillPixelCopy(_lpArraySource, nWidth, nHeight, nFormat);
    _bCopyInTextures = false;
  };
  if (bDirect) {
    if (!waitForDevice()) {
      fillCopyInstead();
      return;
    }
  } else if (nFormat >= 0 && nFormat == _nCopyFormat && isCopyKeyCurrent()) {
    // Only the texels that changed are written, into the textures as they are.
    KTexelSource source = {_lpArraySource, nullptr, nWidth, nHeight, _bColorKeyEnabled, _nColorKey};
    KTexelRect changed = refreshTexels(source, nFormat, _lpPixelCopy);
    // The copy is already up to date here, even if the device is not ready. An empty rectangle
    // needs no upload. If the rectangle cannot be written into the existing textures, control goes
    // on to the full upload below.
    if (!waitForDevice() || changed.nX2 <= changed.nX1 || copyChangedTexels(changed)) return;
  } else {
    fillPixelCopy(_lpArraySource, nWidth, nHeight, nFormat);
    if (!waitForDevice()) return;
  }
  // The current layout is passed back so the picture keeps its division. The zero record stops
  // readSpliceList because its fX2 is not greater than its fX1; the extra slot leaves room for it
  // after a full layout.
  SplicePiece pieces[K_MAXSPLICEPIECES + 1];
  int32_t nPieces = _nPieceCount;
  memcpy(pieces, _pieces, sizeof(SplicePiece) * (size_t)nPieces);
  pieces[nPieces] = {0, 0, 0, 0, 0, 0, 0};
  bool bUploaded = uploadPixels(bDirect ? _lpArraySource : _lpPixelCopy, nullptr, nWidth, nHeight, _bTrueColor,
                                _bAlpha, nPieces > 0, pieces);
  if (bDirect && !bUploaded) fillCopyInstead();
}

// A view, or a graphic with a load target, has its pixels in another graphic's picture, so its
// copy could not be read back from textures of its own.
bool KGraphicTextured::uploadsArrayDirectly() const { return readsPixelCopyBack() && !_lpSource && !_lpPendingSource; }

// Brings the copy up to date from the textures. It has to run while they still exist, which is why
// freePicture calls it first. The result is marked as image pixels, so a later write goes through
// writeTexels.
void KGraphicTextured::keepPixelCopyFromTextures() {
  if (!_bCopyInTextures) return;
  _bCopyInTextures = false;
  if (!_lpPixelCopy) return;
  _nCopyFormat = -1;
  readPictureTexels(_lpPixelCopy, (int32_t)_fWidth, (int32_t)_fHeight);
}

int32_t KGraphicTextured::getCopyFormat(bool bTrueColor, bool bAlpha) {
  // A load into an editable picture copies image pixels.
  if (_lpPendingSource && _lpPendingSource->_bEditable) return -1;
  int32_t nFormat = getPictureTexelFormat(bTrueColor, bAlpha);
  // The copy has one 32-bit slot per pixel, so only a four-byte texel format can be stored in it.
  // A two-byte format gives -1, and the copy then keeps image pixels.
  return getTexelBytes(nFormat) == 4 ? nFormat : -1;
}

// Records the format and colour key along with the pixels: the encoded result depends on both, and
// later calls compare them before reusing it.
void KGraphicTextured::fillPixelCopy(const uint32_t *lpPixels, int32_t nWidth, int32_t nHeight, int32_t nFormat) {
  _nCopyFormat = nFormat;
  _bCopyKeyEnabled = _bColorKeyEnabled;
  _nCopyKey = _nColorKey;
  if (nFormat < 0) {
    memcpy(_lpPixelCopy, lpPixels, (size_t)nWidth * (size_t)nHeight * sizeof(uint32_t));
    return;
  }
  KTexelSource source = {lpPixels, nullptr, nWidth, nHeight, _bColorKeyEnabled, _nColorKey};
  encodeTexels(source, 0, 0, nWidth, nHeight, nFormat, (uint8_t *)_lpPixelCopy, nWidth * 4);
}

// A changed key value counts even while the key is disabled. On a mismatch updatePictureFromArray
// refills the copy, and writePicture turns it back into image pixels.
bool KGraphicTextured::isCopyKeyCurrent() const {
  return _bCopyKeyEnabled == _bColorKeyEnabled && _nCopyKey == _nColorKey;
}

void KGraphicTextured::restoreCopyPixels() {
  // Swapping twice would undo the conversion, so a copy already in image form is left alone.
  if (_nCopyFormat < 0) return;
  // Transparent pixels keep the colour they took from their neighbours.
  swapRedAndBlue(_lpPixelCopy, (size_t)_fWidth * (size_t)_fHeight);
  _nCopyFormat = -1;
}

// Takes ownership of an array that must come from new[]. It must not be the current copy, which is
// deleted first.
void KGraphicTextured::takePixelCopy(uint32_t *lpPixels) {
  delete[] _lpPixelCopy;
  _lpPixelCopy = lpPixels;
  _nCopyFormat = -1;
}

void KGraphicTextured::writePicture(const uint32_t *lpPixels, const uint32_t *lpMask, int32_t nWidth, int32_t nHeight,
                                    int32_t nTexture, int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2,
                                    int32_t nDestX, int32_t nDestY) {
  // The pointer comparison is what recognises the encoded copy; other pixels go straight to
  // writeTexels. If the direct copy is refused, the whole copy is converted in place, so the
  // remaining pieces of the same upload find _nCopyFormat at -1 and take the writeTexels route
  // too.
  if (lpPixels == _lpPixelCopy && _nCopyFormat >= 0) {
    if (isCopyKeyCurrent() && copyTexels(_lpPixelCopy, _nCopyFormat, nWidth, nHeight, nTexture, nX1, nY1, nX2, nY2,
                                         nDestX, nDestY)) {
      return;
    }
    restoreCopyPixels();
  }
  writeTexels(lpPixels, lpMask, nWidth, nHeight, nTexture, nX1, nY1, nX2, nY2, nDestX, nDestY);
}

// Writes the changed rectangle piece by piece and returns false at the first part it cannot place.
// Some pieces may have been written by then, which does no harm because the caller follows with a
// full upload.
bool KGraphicTextured::copyChangedTexels(const KTexelRect &changed) {
  int32_t nWidth = (int32_t)_fWidth, nHeight = (int32_t)_fHeight;
  auto copyPart = [&](int32_t nTexture, int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2, int32_t nDestX,
                      int32_t nDestY) {
    // The part of the rectangle inside (x1, y1)-(x2, y2), placed at (dx, dy).
    int32_t x1 = nX1 > changed.nX1 ? nX1 : changed.nX1, y1 = nY1 > changed.nY1 ? nY1 : changed.nY1;
    int32_t x2 = nX2 < changed.nX2 ? nX2 : changed.nX2, y2 = nY2 < changed.nY2 ? nY2 : changed.nY2;
    // A piece outside the change counts as done. This comes before the texture test, so a missing
    // texture matters only where something changed.
    if (x2 <= x1 || y2 <= y1) return true;
    if (nTexture >= _nTextureCount || !_textures[nTexture].lpTexture) return false;
    // The texture position moves with the cut: for a piece covering columns 512 to 1024 at texture
    // column 0, a change starting at column 600 goes to 0 + 600 - 512 = 88.
    return copyTexels(_lpPixelCopy, _nCopyFormat, nWidth, nHeight, nTexture, x1, y1, x2, y2, nDestX + x1 - nX1,
                      nDestY + y1 - nY1);
  };
  if (_nPieceCount == 0) return _nTextureCount == 1 && copyPart(0, 0, 0, nWidth, nHeight, 0, 0);
  for (int32_t i = 0; i < _nPieceCount; i++) {
    const SplicePiece &piece = _pieces[i];
    if (!copyPart(piece.nTexture, (int32_t)piece.fX1, (int32_t)piece.fY1, (int32_t)piece.fX2, (int32_t)piece.fY2,
                  (int32_t)piece.fTexX, (int32_t)piece.fTexY)) {
      return false;
    }
  }
  return true;
}

// Prepares a pixel buffer for other graphics to load into; the texture comes later, in
// commitEditablePicture. A refused size leaves the old picture untouched, while a failed
// allocation leaves the graphic without a picture and with _bEditable false.
void KGraphicTextured::makeEditablePicture(int32_t nWidth, int32_t nHeight, bool bBorder) {
  if (!checkPictureSize("makeEditablePicture", nWidth, nHeight, true)) return;
  freePicture();
  KTextureSize size = getPictureTextureSize(nWidth, nHeight, getTextureLimits().bNonSquare, _bMipmaps);
  _lpEditablePixels = kNewArray<uint32_t>((size_t)size.nWidth * (size_t)size.nHeight, "an editable picture", true);
  if (!_lpEditablePixels) return;
  // Both flags start low and are raised by uploadIntoEditable when a picture loaded into the
  // buffer asks for more.
  _bTrueColor = false;
  _bAlpha = false;
  _fWidth = (float)nWidth;
  _fHeight = (float)nHeight;
  _nTextureCount = 1;
  // Only the size is entered now; views copy it before the texture exists.
  _textures[0].fWidth = (float)size.nWidth;
  _textures[0].fHeight = (float)size.nHeight;
  _bEditableBorder = bBorder;
  _bEditable = true;
}

// Uploads the collected buffer and frees it. _bEditable stays true, and together with the null
// buffer this makes uploadPixels refuse later loads into this picture.
bool KGraphicTextured::commitEditablePicture() {
  if (!_bEditable || !_lpEditablePixels) return false;
  uploadPixels(_lpEditablePixels, nullptr, (int32_t)_fWidth, (int32_t)_fHeight, _bTrueColor, _bAlpha, false, nullptr);
  delete[] _lpEditablePixels;
  _lpEditablePixels = nullptr;
  KGraphicTexture committed = _textures[0];
  if (!_bReferenced.load(std::memory_order_relaxed)) return true;
  forEachGraphic([this, &committed](KGraphicTextured *lpView) {
    if (lpView->_lpSource != this) return;
    // Views made before the commit have a null texture, so handle and format are filled in here.
    // The size they took in uploadIntoEditable remains.
    lpView->_textures[0].lpTexture = committed.lpTexture;
    lpView->_textures[0].nFormat = committed.nFormat;
  });
  return true;
}

// Turns this graphic into a view of the editable picture: it copies the pixels into the target's
// buffer at the pending position and creates no texture of its own.
bool KGraphicTextured::uploadIntoEditable(const uint32_t *lpPixels, const uint32_t *lpMask, int32_t nWidth,
                                          int32_t nHeight, bool bTrueColor, bool bAlpha) {
  // Loads are pointed only at graphics of the same back end.
  KGraphicTextured *lpTarget = static_cast<KGraphicTextured *>(_lpPendingSource);
  {
    KSysLockScope scope(getGraphicListLock());
    // releaseTextures clears _lpSource and the counts, so the new link must be set after it. It
    // also takes the same lock again, so the lock has to be re-entrant.
    releaseTextures();
    _lpSource = lpTarget;
    _nTextureCount = 1;
    _textures[0] = {nullptr, 0, lpTarget->_textures[0].fWidth, lpTarget->_textures[0].fHeight};
  }
  _fSourceOffsetX = (float)_nPendingX;
  _fSourceOffsetY = (float)_nPendingY;
  // The flags are only raised, because one texture serves all pictures placed in the buffer and
  // must suit the most demanding.
  if (bTrueColor) lpTarget->_bTrueColor = true;
  if (bAlpha) lpTarget->_bAlpha = true;
  // Rows of the buffer are the editable picture's width; the copies clip to
  // both pictures on every side.
  uint32_t *lpBuffer = lpTarget->_lpEditablePixels;
  int32_t nBufferWidth = (int32_t)lpTarget->_fWidth, nBufferHeight = (int32_t)lpTarget->_fHeight;
  if (lpMask && bAlpha) {
    if (lpTarget->_bEditableBorder) {
      // The border writes up to three pixels outside the picture's rectangle. Pictures placed
      // closer together than that overwrite each other's edges, the later load winning.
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


// The common end of the load, array and rebuild paths. It writes into a pending editable picture,
// into the textures of a splice layout, or into one texture. lpPixels may be the encoded pixel
// copy, which writePicture recognises.
bool KGraphicTextured::uploadPixels(const uint32_t *lpPixels, const uint32_t *lpMask, int32_t nWidth, int32_t nHeight,
                                    bool bTrueColor, bool bAlpha, bool bSplice, const SplicePiece *lpPieces) {
  if (_lpPendingSource && _lpPendingSource->_bEditable) {
    // A committed editable picture has no buffer left to load into.
    if (!_lpPendingSource->_lpEditablePixels) {
      KQEL::logMessage("%sthe editable picture to load into was already committed, ERROR", _lpszPrefix);
      return false;
    }
    // The editable buffer takes image pixels, so an encoded copy is converted back first.
    if (lpPixels == _lpPixelCopy) restoreCopyPixels();
    return uploadIntoEditable(lpPixels, lpMask, nWidth, nHeight, bTrueColor, bAlpha);
  }
  KTextureLimits limits = getTextureLimits();
  bool bNonSquare = limits.bNonSquare;
  bool bWithMask = lpMask && bAlpha;

  SplicePiece layout[K_MAXSPLICEPIECES];
  int32_t nPieces = 0;
  if (bSplice) {
    // A caller's list takes precedence over the computed layout.
    nPieces = lpPieces ? readSpliceList(lpPieces, layout) : getSpliceLayout((uint32_t)nWidth, (uint32_t)nHeight, layout);
    // A given list without a usable piece asks for no textures: the old ones go, and the upload
    // counts as successful.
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
      // Texture numbers may leave gaps; pieces on textures 0 and 3 give a count of 4.
      if (piece.nTexture + 1 > nTextures) nTextures = piece.nTexture + 1;
      // A texture must reach the far edge of its pieces, offset included. In the 800 x 600 layout,
      // the piece from (511, 421) to (733, 600) at texel (290, 91) needs 222 + 290 = 512 columns
      // and 179 + 91 = 270 rows; the piece from (511, 0) to (800, 422) at (0, 90) raises the rows
      // to 422 + 90 = 512.
      int32_t nNeedX = (int32_t)(piece.fX2 - piece.fX1 + piece.fTexX), nNeedY = (int32_t)(piece.fY2 - piece.fY1 + piece.fTexY);
      if (nNeedX > nNeedWidth[piece.nTexture]) nNeedWidth[piece.nTexture] = nNeedX;
      if (nNeedY > nNeedHeight[piece.nTexture]) nNeedHeight[piece.nTexture] = nNeedY;
    }
    // A picture too large for the pieces to fit the device's textures (the
    // packer's single whole piece) keeps its size but gets no texture: the
    // upload failed, as when the device refuses one.
    const int32_t nMaxWidth = limits.nMaxWidth;
    const int32_t nMaxHeight = limits.nMaxHeight;
    // The sizes are tested before a texture is created, so a layout that does not fit is refused
    // as a whole. Limits of 0 skip the test.
    for (int32_t t = 0; t < nTextures && nMaxWidth > 0 && nMaxHeight > 0; t++) {
      KTextureSize size = getMinimumTextureSize(nNeedWidth[t], nNeedHeight[t], bNonSquare);
      if (size.nWidth <= nMaxWidth && size.nHeight <= nMaxHeight) continue;
      KQEL::logMessage("%scannot place a %dx%d picture in textures, nothing drawn, WARNING", _lpszPrefix,
                       (int)nWidth, (int)nHeight);
      releaseTextures();
      return false;
    }
    // An earlier layout may have used more textures than this one.
    for (int32_t i = nTextures; i < K_MAXSPLICEPIECES; i++) releaseTexture(i);
    _nTextureCount = nTextures;
    _nPieceCount = nPieces;
    memcpy(_pieces, layout, sizeof(SplicePiece) * (size_t)nPieces);
    // A texture the device refused (it logged why) leaves its pieces
    // undrawn, and the upload failed.
    bool bCreated = true;
    for (int32_t t = 0; t < nTextures; t++) {
      KTextureSize size = getMinimumTextureSize(nNeedWidth[t], nNeedHeight[t], bNonSquare);
      if (!createTexture(t, size.nWidth, size.nHeight, false, _bMipmaps)) {
        bCreated = false;
        continue;
      }
      _textures[t].fWidth = (float)size.nWidth;
      _textures[t].fHeight = (float)size.nHeight;
      // One texture can carry several pieces; in the 800 x 600 layout, texture 1 holds six.
      for (int32_t i = 0; i < nPieces; i++) {
        const SplicePiece &piece = layout[i];
        if (piece.nTexture != t) continue;
        writePicture(lpPixels, bWithMask ? lpMask : nullptr, nWidth, nHeight, t, (int32_t)piece.fX1, (int32_t)piece.fY1,
                     (int32_t)piece.fX2, (int32_t)piece.fY2, (int32_t)piece.fTexX, (int32_t)piece.fTexY);
      }
    }
    return bCreated;
  }

  KTextureSize size = getPictureTextureSize(nWidth, nHeight, bNonSquare, _bMipmaps);
  for (int32_t i = 1; i < K_MAXSPLICEPIECES; i++) releaseTexture(i);
  _nTextureCount = 1;
  _nPieceCount = 0;
  // The count is 1 even when creation fails, so readers such as readPictureTexels test lpTexture
  // as well.
  if (!createTexture(0, size.nWidth, size.nHeight, false, _bMipmaps)) return false;
  _textures[0].fWidth = (float)size.nWidth;
  _textures[0].fHeight = (float)size.nHeight;
  writePicture(lpPixels, bWithMask ? lpMask : nullptr, nWidth, nHeight, 0, 0, 0, nWidth, nHeight, 0, 0);
  return true;
}


void KGraphicTextured::releaseTextures() {
  // A view's entries are the ones its source's thread may clear meanwhile.
  KSysLockScope scope(getGraphicListLock());
  for (int32_t i = 0; i < K_MAXSPLICEPIECES; i++) releaseTexture(i);
  _nTextureCount = 0;
  _nPieceCount = 0;
  _lpSource = nullptr;
}


// Passes the current texture handles and formats on to the views of this graphic. The sizes in
// their entries are not touched.
void KGraphicTextured::lendTexturesToViews() {
  forEachGraphic([this](KGraphicTextured *lpView) {
    if (lpView == this || lpView->_lpSource != this) return;
    for (int32_t i = 0; i < K_MAXSPLICEPIECES; i++) lpView->_textures[i].lpTexture = _textures[i].lpTexture;
    for (int32_t i = 0; i < K_MAXSPLICEPIECES; i++) lpView->_textures[i].nFormat = _textures[i].nFormat;
  });
}

void KGraphicTextured::releaseForDestruction() {
  // Cleared first so that freePicture does not read the textures back into a copy about to be
  // deleted. freePicture must also run before the links below are cut, because it finds the views
  // through _lpSource.
  _bCopyInTextures = false;  // the copy goes too
  freePicture();
  // No graphic keeps pointing at this one, as a view or as a load target;
  // only one that was ever pointed at looks for them.
  if (_bReferenced.load(std::memory_order_relaxed)) {
    forEachGraphic([this](KGraphicTextured *lpOther) {
      if (lpOther->_lpPendingSource == this) lpOther->_lpPendingSource = nullptr;
      if (lpOther->_lpSource == this) lpOther->_lpSource = nullptr;
    });
  }
  delete[] _lpPixelCopy;
  _lpPixelCopy = nullptr;
  _lpArraySource = nullptr;
  _fWidth = _fHeight = 0;
}

// Releases textures, editable buffer and decoded images, but keeps the size, pixel copy, array
// pointer and file names, from which reloadGraphic rebuilds the picture.
void KGraphicTextured::freePicture() {
  // The copy outlives the textures: it brings the picture back after a rebuild.
  keepPixelCopyFromTextures();
  // Views borrow textures: none keeps drawing one that is released here.
  if (_bReferenced.load(std::memory_order_relaxed)) {
    forEachGraphic([this](KGraphicTextured *lpView) {
      if (lpView == this || lpView->_lpSource != this) return;
      // The views keep their _lpSource, so lendTexturesToViews can supply them again.
      for (KGraphicTexture &texture : lpView->_textures) texture.lpTexture = nullptr, texture.nFormat = -1;
    });
  }
  releaseTargetSurfaces();
  releaseTextures();
  delete[] _lpEditablePixels;
  _lpEditablePixels = nullptr;
  _bEditable = false;
  _image.freePixels();
  _maskImage.freePixels();
}

// Reads the source link under the lock that setSourceGraphic holds while changing it.
KGraphic *KGraphicTextured::getSourceGraphic() {
  KSysLockScope scope(getGraphicListLock());
  return KGraphic::getSourceGraphic();
}

void KGraphicTextured::setSourceGraphic(KGraphic *lpSource, int32_t nX, int32_t nY, int32_t nWidth, int32_t nHeight) {
  KSysLockScope scope(getGraphicListLock());
  KGraphic::setSourceGraphic(lpSource, nX, nY, nWidth, nHeight);
}

bool KGraphicTextured::savePicture(const char *lpszPath, int32_t nFormat) {
  int32_t w = (int32_t)_fWidth, h = (int32_t)_fHeight;
  char szName[16];
  getBackEndName(_lpszPrefix, szName, sizeof(szName));
  uint32_t *lpPixels = allocImagePixels(szName, w, h, (uint64_t)w * (uint64_t)h, 1);
  if (!lpPixels) return false;
  // Areas that no texture covers are saved as zero pixels.
  memset(lpPixels, 0, (size_t)w * (size_t)h * sizeof(uint32_t));
  {
    // A view reads its borrowed texture while no other thread can clear it.
    KSysLockScope scope(getGraphicListLock());
    if (_nPieceCount) {
      readPictureTexels(lpPixels, w, h);
    } else if (_nTextureCount > 0 && _textures[0].lpTexture && _textures[0].fWidth > 0 && _textures[0].fHeight > 0) {
      // A view saves its own region of the shared texture.
      int32_t x0 = (int32_t)(_fSourceOffsetX / _fScaleX), y0 = (int32_t)(_fSourceOffsetY / _fScaleY);
      // The read is cut at the texture's edge: with x0 = 100, w = 200 and a texture 256 wide, x2
      // is 256, so 156 columns are read and the other 44 stay zero.
      int32_t x2 = x0 + w < (int32_t)_textures[0].fWidth ? x0 + w : (int32_t)_textures[0].fWidth;
      int32_t y2 = y0 + h < (int32_t)_textures[0].fHeight ? y0 + h : (int32_t)_textures[0].fHeight;
      readTexels(0, lpPixels, x0, y0, x2, y2, 0, 0, w);
    }
  }
  // The lock is released by now; encoding and writing work on the pixels read above.
  KImage image;
  storeDecodedImage(&image, w, h, lpPixels, false, true);
  return kSavePicture(_lpszPrefix, "savePicture", &image, nFormat, lpszPath);
}

// Puts the picture together again from its textures, the reverse of the piece writes in
// uploadPixels. lpPixels must hold w * h pixels and is cleared first. It returns false if an
// unspliced picture has no texture.
bool KGraphicTextured::readPictureTexels(uint32_t *lpPixels, int32_t w, int32_t h) {
  memset(lpPixels, 0, (size_t)w * (size_t)h * sizeof(uint32_t));
  KSysLockScope scope(getGraphicListLock());
  for (int32_t i = 0; i < _nPieceCount; i++) {
    const SplicePiece &piece = _pieces[i];
    int32_t x1 = (int32_t)piece.fX1, y1 = (int32_t)piece.fY1, x2 = (int32_t)piece.fX2, y2 = (int32_t)piece.fY2;
    if (x2 > w) x2 = w;
    if (y2 > h) y2 = h;
    if (x1 < 0 || y1 < 0 || x2 <= x1 || y2 <= y1) continue;
    int32_t u = (int32_t)piece.fTexX, v = (int32_t)piece.fTexY;
    // The texel rectangle has the size of the clipped piece. A piece at columns 512 to 1024 with
    // texel offset 0 is read from texels 0 to 512 and stored from column 512.
    readTexels(piece.nTexture, lpPixels, u, v, u + x2 - x1, v + y2 - y1, x1, y1, w);
  }
  if (_nPieceCount) return true;
  if (_nTextureCount < 1 || !_textures[0].lpTexture) return false;
  int32_t nTextureWidth = (int32_t)_textures[0].fWidth, nTextureHeight = (int32_t)_textures[0].fHeight;
  readTexels(0, lpPixels, 0, 0, w < nTextureWidth ? w : nTextureWidth, h < nTextureHeight ? h : nTextureHeight, 0, 0,
             w);
  return true;
}

// Takes the image's pixel array over instead of copying it, so the array must hold nWidth *
// nHeight pixels and come from new[].
void KGraphicTextured::takeBackBufferPicture(KImage *lpImage, int32_t nWidth, int32_t nHeight, bool bSplice,
                                             const SplicePiece *lpPieces) {
  _bCopyInTextures = false;  // the copy is replaced
  freePicture();
  _fWidth = (float)nWidth;
  _fHeight = (float)nHeight;
  _bTrueColor = true;
  _bAlpha = false;
  // The pixels stay as the picture's copy, so it can be rebuilt after a flush.
  takePixelCopy(lpImage->_lpPixels);
  // No caller array belongs to this picture, so updatePictureFromArray does nothing for it.
  _lpArraySource = nullptr;
  // The image gives up the array; otherwise two owners would free it.
  lpImage->_lpPixels = nullptr;
  uploadPixels(_lpPixelCopy, nullptr, nWidth, nHeight, true, false, bSplice, lpPieces);
}

// Rebuilds the textures from the first source available: the render target itself, the pixel copy,
// then the file. With none of these the picture stays as it is.
void KGraphicTextured::reloadGraphic() {
  SplicePiece pieces[K_MAXSPLICEPIECES + 1];
  // The layout is saved before freePicture sets _nPieceCount to 0.
  int32_t nPieces = _nPieceCount;
  memcpy(pieces, _pieces, sizeof(SplicePiece) * (size_t)nPieces);
  pieces[nPieces] = {0, 0, 0, 0, 0, 0, 0};
  bool bSplice = nPieces > 0;
  if (_bIsRenderTarget) {
    remakeRenderTarget();
  } else if (_lpPixelCopy) {
    // If the current pixels are only in the textures, this call first reads them back into the
    // copy that is uploaded next.
    freePicture();
    uploadPixels(_lpPixelCopy, nullptr, (int32_t)_fWidth, (int32_t)_fHeight, _bTrueColor, _bAlpha, bSplice, pieces);
  } else if (_szFileName[0]) {
    char szPath[K_MAXPATH], szMaskPath[K_MAXPATH];
    // Local copies keep the paths usable whatever the free and the load do to the members.
    memcpy(szPath, _szFileName, sizeof(szPath));
    memcpy(szMaskPath, _szMaskFileName, sizeof(szMaskPath));
    freePicture();
    if (szMaskPath[0]) {
      loadPictureWithMask(szPath, szMaskPath, _bTrueColor, bSplice, K_LOAD_DECODE_UPLOAD, pieces);
    } else {
      loadPicture(szPath, _bTrueColor, _bAlpha, bSplice, K_LOAD_DECODE_UPLOAD, pieces);
    }
  }
  forgetBoundTexture();
}

// Frees reloadable pictures until bStillShort returns false, then loads them again and returns
// their number. The condition is first asked after one picture has been freed. The gathered
// pointers are used after the walk, so those graphics must stay alive until the second loop ends.
int32_t KGraphicTextured::flushTexturesUntil(const std::function<bool()> &bStillShort) {
  std::vector<KGraphicTextured *> flushed;
  bool bDone = false;
  forEachGraphic([&](KGraphicTextured *lpGraphic) {
    // The callback cannot stop the walk, so bDone makes the remaining visits do nothing.
    if (bDone || !lpGraphic->canFlushTextures()) return;
    lpGraphic->freePicture();
    flushed.push_back(lpGraphic);
    bDone = !bStillShort();
  });
  // Reloading waits until the walk is over, so the space gained is not taken up again while
  // bStillShort is still being asked.
  for (KGraphicTextured *lpGraphic : flushed) lpGraphic->reloadGraphic();
  return (int32_t)flushed.size();
}
