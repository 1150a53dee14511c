/*
 * Decodes real picture files but keeps the pixels in memory, so uploads can be checked without a
 * device. A load in decode mode fills the images; an upload, in the same call or a later one,
 * copies them onto a pending editable page or counts as a texture of the graphic's own, then frees
 * them. A page has to be made first, then filled by such uploads, then committed, which hands its
 * pixels to the tests. The renderer table at the end makes the factories return these graphics.
 */
#include "tests/ui/cache_test_support.h"

#include <string.h>

#include <new>

#include "core/KQEL.h"

std::atomic<int> DecodingGraphic::nLive{0};
std::atomic<const char *> DecodingGraphic::lpszStarvedFile{nullptr};

bool DecodingGraphic::upload(bool bSplice) {
  // Fails when nothing was decoded, and also on a second upload, since the first one frees the
  // pixels.
  if (!_image._lpPixels) return false;
  KGraphic *lpPage = _lpPendingSource;
  if (lpPage && lpPage->_bEditable) {
    // A committed page has given its pixels away, so a picture can no longer be placed on it.
    if (!lpPage->_lpEditablePixels) return false;
    copyPixelRect(_image._lpPixels, _image._nWidth, _image._nHeight, 0, 0, _image._nWidth, _image._nHeight,
                  lpPage->_lpEditablePixels, (int32_t)lpPage->_fWidth, (int32_t)lpPage->_fHeight, _nPendingX,
                  _nPendingY);
    _lpSource = lpPage;
    _fSourceOffsetX = (float)_nPendingX;
    _fSourceOffsetY = (float)_nPendingY;
  } else {
    nOwnUploads++;
    bSpliced = bSplice;
  }
  _image.freePixels();
  _maskImage.freePixels();
  return true;
}

bool DecodingGraphic::loadPictureFromPtr(const char *lpszPath, const unsigned char *lpData, size_t nSize,
                                         bool bTrueColor, bool bAlpha, bool bSplice, int32_t nMode,
                                         const SplicePiece *lpPieces) {
  if (nMode == K_LOAD_UPLOAD) return upload(bSplice);
  const char *lpszStarved = lpszStarvedFile.load();
  // Matches any path containing the name, and throws before decoding, so the graphic holds no
  // pixels yet.
  if (lpszStarved && strstr(lpszPath, lpszStarved)) throw std::bad_alloc();
  if (!_image.decode(KImage::detectFormat(lpszPath), lpData, nSize)) return false;
  // The size is known from decoding on, before any upload.
  _fWidth = (float)_image._nWidth;
  _fHeight = (float)_image._nHeight;
  return nMode == K_LOAD_DECODE || upload(bSplice);
}

bool DecodingGraphic::loadPictureWithMaskFromPtr(const char *lpszPath, const unsigned char *lpData, size_t nSize,
                                                 const char *lpszMaskPath, const unsigned char *lpMaskData,
                                                 size_t nMaskSize, bool bTrueColor, bool bSplice, int32_t nMode,
                                                 const SplicePiece *lpPieces) {
  if (nMode == K_LOAD_UPLOAD) return upload(bSplice);
  if (!_image.decode(KImage::detectFormat(lpszPath), lpData, nSize)) return false;
  // The mask must decode and have the picture's exact size. Otherwise both images are freed, so a
  // later upload fails instead of using half a pair.
  if (!_maskImage.decode(KImage::detectFormat(lpszMaskPath), lpMaskData, nMaskSize) ||
      _maskImage._nWidth != _image._nWidth || _maskImage._nHeight != _image._nHeight) {
    _image.freePixels();
    _maskImage.freePixels();
    return false;
  }
  _fWidth = (float)_image._nWidth;
  _fHeight = (float)_image._nHeight;
  return nMode == K_LOAD_DECODE || upload(bSplice);
}

void DecodingGraphic::makeEditablePicture(int32_t nWidth, int32_t nHeight, bool bBorder) {
  _fWidth = (float)nWidth;
  _fHeight = (float)nHeight;
  delete[] _lpEditablePixels;
  // The trailing parentheses zero the pixels, so whatever no picture covers, such as a gutter,
  // reads as 0.
  _lpEditablePixels = new uint32_t[(size_t)nWidth * (size_t)nHeight]();
  _bEditable = true;
}

bool DecodingGraphic::commitEditablePicture() {
  if (!_lpEditablePixels) return false;
  nCommits++;
  delete[] lpCommitted;
  // Ownership moves to lpCommitted, which the destructor frees. A second commit finds no pixels,
  // returns false and leaves the count alone.
  lpCommitted = _lpEditablePixels;
  _lpEditablePixels = nullptr;
  return true;
}

// The renderer of the program: graphics only.
namespace {
const KRendererTable g_decodingRenderer = {
    [](Erenderer, bool, bool) -> KWindow * { return nullptr; },
    [](Erenderer) -> KGraphic * { return new DecodingGraphic; },
    [](Erenderer) -> KBatch * { return nullptr; },
    [](Erenderer) -> KPixelShader * { return nullptr; },
};
// The comma expression runs the registration during static initialization, before any test asks
// for a graphic.
const bool g_bRegistered = (KQEL::registerRenderers(&g_decodingRenderer), true);
}  // namespace
