// Textures of the Direct3D 9 graphic: the device steps of uploading and
// reading texels back, releasing, and rebuilding after a reset.
#include "render/d3d9/KGraphicD3D9.h"

#include <string.h>

#include "core/KQEL.h"
#include "render/KTexels.h"
#include "render/KWindowCaps.h"
#include "render/d3d9/KWindowD3D9.h"

KInstanceList<KGraphicD3D9> KGraphicD3D9::_instances;

namespace {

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

}  // namespace

KGraphicD3D9::KGraphicD3D9() : KGraphicTextured("D3D9: ") { _instances.add(this); }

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

KTextureLimits KGraphicD3D9::getTextureLimits() {
  KWindowD3D9 *lpWindow = _lpWindow;
  if (!lpWindow) return {false, 0, 0};
  return {lpWindow->_bNonSquareTextures, lpWindow->_nMaxTextureWidth, lpWindow->_nMaxTextureHeight};
}

void KGraphicD3D9::forEachGraphic(const std::function<void(KGraphicTextured *)> &fn) {
  _instances.forEach([&fn](KGraphicD3D9 *lpGraphic) { fn(lpGraphic); });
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

int32_t KGraphicD3D9::getPictureTexelFormat(bool bTrueColor, bool bAlpha) {
  return _lpWindow ? chooseTexelFormat(bTrueColor, bAlpha, _bOneBitAlpha, _lpWindow->getTexelSupport(false)) : -1;
}

bool KGraphicD3D9::createTexture(int32_t nIndex, int32_t nWidth, int32_t nHeight, bool bRenderTarget, bool bMipmaps) {
  if (nIndex < 0 || nIndex >= K_MAXSPLICEPIECES || !_lpWindow || !_lpWindow->getDevice()) return false;
  int32_t nFormat = chooseTexelFormat(_bTrueColor, _bAlpha, _bOneBitAlpha, _lpWindow->getTexelSupport(bRenderTarget));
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

namespace {

// Locks the rectangle of texture level 0 that (x1, y1)-(x2, y2) of a w x h
// picture covers at (dx, dy), clipped to both, and hands it to write with
// the clipped source rectangle; false when the texture's format is not
// nFormat (-1: any) or a device call failed (logged).
template <class Write>
bool writeTextureRect(const char *lpszCaller, IDirect3DTexture9 *lpTexture, int32_t nFormat, int32_t nWidth,
                      int32_t nHeight, int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2, int32_t nDestX,
                      int32_t nDestY, Write write) {
  D3DSURFACE_DESC desc;
  HRESULT hr = lpTexture->GetLevelDesc(0, &desc);
  if (FAILED(hr)) {
    KQEL::logMessage("D3D9: GetLevelDesc returned 0x%X for %s, ERROR", (unsigned)hr, lpszCaller);
    return false;
  }
  if (nFormat >= 0 && (int32_t)desc.Format != nFormat) return false;
  if (!clipTexelCopy(nWidth, nHeight, (int32_t)desc.Width, (int32_t)desc.Height, nX1, nY1, nX2, nY2, nDestX, nDestY)) {
    return true;
  }
  RECT rect = {nDestX, nDestY, nDestX + nX2 - nX1, nDestY + nY2 - nY1};
  D3DLOCKED_RECT locked;
  hr = lpTexture->LockRect(0, &locked, &rect, 0);
  if (FAILED(hr)) {
    KQEL::logMessage("D3D9: LockRect returned 0x%X for %s, ERROR", (unsigned)hr, lpszCaller);
    return false;
  }
  write((uint8_t *)locked.pBits, locked.Pitch, (int32_t)desc.Format, nX1, nY1, nX2, nY2);
  lpTexture->UnlockRect(0);
  return true;
}

void writeTexelRect(const char *lpszCaller, const KTexelSource &source, IDirect3DTexture9 *lpTexture, int32_t nX1,
                    int32_t nY1, int32_t nX2, int32_t nY2, int32_t nDestX, int32_t nDestY) {
  if (!lpTexture || !source.lpPixels) return;
  writeTextureRect(lpszCaller, lpTexture, -1, source.nWidth, source.nHeight, nX1, nY1, nX2, nY2, nDestX, nDestY,
                   [&](uint8_t *lpTexels, int32_t nPitch, int32_t nFormat, int32_t x1, int32_t y1, int32_t x2,
                       int32_t y2) {
                     if (!encodeTexels(source, x1, y1, x2, y2, nFormat, lpTexels, nPitch)) {
                       KQEL::logMessage("D3D9: unsupported texture format %d for %s, ERROR", (int)nFormat, lpszCaller);
                     }
                   });
}

}  // namespace

bool KGraphicD3D9::copyTexels(const uint32_t *lpTexels, int32_t nFormat, int32_t nWidth, int32_t nHeight,
                              int32_t nTexture, int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2, int32_t nDestX,
                              int32_t nDestY) {
  IDirect3DTexture9 *lpTexture = getDeviceTexture(nTexture);
  if (!lpTexture) return false;
  return writeTextureRect("copyTexels", lpTexture, nFormat, nWidth, nHeight, nX1, nY1, nX2, nY2, nDestX, nDestY,
                          [&](uint8_t *lpOut, int32_t nPitch, int32_t, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
                            size_t nRow = (size_t)(x2 - x1) * 4;
                            for (int32_t y = y1; y < y2; y++) {
                              memcpy(lpOut + (size_t)(y - y1) * (size_t)nPitch,
                                     lpTexels + (size_t)y * (size_t)nWidth + x1, nRow);
                            }
                          });
}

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

void KGraphicD3D9::readTexels(int32_t nTexture, uint32_t *lpOut, int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2,
                              int32_t nDestX, int32_t nDestY, int32_t nOutRowLength) {
  getPixels(getDeviceTexture(nTexture), lpOut, nX1, nY1, nX2, nY2, nDestX, nDestY, nOutRowLength);
}

void KGraphicD3D9::remakeRenderTarget() {
  createRenderTarget((int32_t)_fWidth, (int32_t)_fHeight, _bTrueColor, _bAlpha, _bWantDepth);
}

void KGraphicD3D9::forgetBoundTexture() {
  _cache.lpTexture = nullptr;
  if (_lpWindow && _lpWindow->getDevice()) _lpWindow->getDevice()->SetTexture(0, nullptr);
}
