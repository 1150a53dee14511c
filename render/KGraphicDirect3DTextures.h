#ifndef KGRAPHICDIRECT3DTEXTURES_H
#define KGRAPHICDIRECT3DTEXTURES_H

// Textures of the Direct3D 9 and Direct3D 8 graphic (render/KGraphicDirect3D.h):
// the device steps of uploading and reading texels back, the mipmap chain
// made on the processor where the device makes none, releasing, and
// rebuilding after a reset or a flush. Included by a back end after its own
// Direct3D header, whose names it uses.

#include <string.h>

#include "core/KQEL.h"
#include "render/KGraphicDirect3D.h"
#include "render/KMipChain.h"
#include "render/KTexels.h"
#include "render/KWindowCaps.h"

template <class Calls>
KInstanceList<typename Calls::Graphic> KGraphicDirect3D<Calls>::_instances;

namespace kdirect3d {

// Locks the rectangle of a texture level that (x1, y1)-(x2, y2) of a w x h
// picture covers at (dx, dy), clipped to both, and hands it to write with
// the clipped source rectangle; false when the level's format is not nFormat
// (-1: any) or a device call failed (logged). Managed textures are locked
// without discarding: a rectangle keeps the texels around it.
template <class Texture, class Write>
bool writeTextureRect(const char *lpszPrefix, const char *lpszCaller, Texture *lpTexture, UINT nLevel, int32_t nFormat,
                      int32_t nWidth, int32_t nHeight, int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2,
                      int32_t nDestX, int32_t nDestY, Write write) {
  D3DSURFACE_DESC desc;
  HRESULT hr = lpTexture->GetLevelDesc(nLevel, &desc);
  if (FAILED(hr)) {
    KQEL::logMessage("%sGetLevelDesc returned 0x%X for %s, ERROR", lpszPrefix, (unsigned)hr, lpszCaller);
    return false;
  }
  if (nFormat >= 0 && (int32_t)desc.Format != nFormat) return false;
  if (!clipTexelCopy(nWidth, nHeight, (int32_t)desc.Width, (int32_t)desc.Height, nX1, nY1, nX2, nY2, nDestX, nDestY)) {
    return true;
  }
  RECT rect = {nDestX, nDestY, nDestX + nX2 - nX1, nDestY + nY2 - nY1};
  D3DLOCKED_RECT locked;
  hr = lpTexture->LockRect(nLevel, &locked, &rect, 0);
  if (FAILED(hr)) {
    KQEL::logMessage("%sLockRect returned 0x%X for %s, ERROR", lpszPrefix, (unsigned)hr, lpszCaller);
    return false;
  }
  write((uint8_t *)locked.pBits, locked.Pitch, (int32_t)desc.Format, nX1, nY1, nX2, nY2);
  lpTexture->UnlockRect(nLevel);
  return true;
}

// Image pixels (alpha from the mask when it has one) converted into a level.
template <class Texture>
void writeTexelRect(const char *lpszPrefix, const char *lpszCaller, const KTexelSource &source, Texture *lpTexture,
                    UINT nLevel, int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2, int32_t nDestX, int32_t nDestY) {
  writeTextureRect(
      lpszPrefix, lpszCaller, lpTexture, nLevel, -1, source.nWidth, source.nHeight, nX1, nY1, nX2, nY2, nDestX, nDestY,
      [&](uint8_t *lpTexels, int32_t nPitch, int32_t nFormat, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        if (!encodeTexels(source, x1, y1, x2, y2, nFormat, lpTexels, nPitch)) {
          KQEL::logMessage("%sunsupported texture format %d for %s, ERROR", lpszPrefix, (int)nFormat, lpszCaller);
        }
      });
}

}  // namespace kdirect3d

template <class Calls>
KGraphicDirect3D<Calls>::KGraphicDirect3D(const char *lpszPrefix) : KGraphicTextured(lpszPrefix) {
  _instances.add(static_cast<Graphic *>(this));
}

template <class Calls>
KGraphicDirect3D<Calls>::~KGraphicDirect3D() {
  releaseForDestruction();
  _instances.remove(static_cast<Graphic *>(this));
}

template <class Calls>
typename Calls::Device *KGraphicDirect3D<Calls>::device() {
  return _lpWindow ? _lpWindow->getDevice() : nullptr;
}

template <class Calls>
void KGraphicDirect3D<Calls>::releaseTextureOnWindowThread(void *lpObject) {
  // The draw cache forgets it first, since a new texture may come back at its address.
  Texture *lpTexture = (Texture *)lpObject;
  if (_cache.lpTexture == lpTexture) {
    _cache.lpTexture = nullptr;
    if (device()) device()->SetTexture(0, nullptr);
  }
  lpTexture->Release();
}

template <class Calls>
typename Calls::Texture *KGraphicDirect3D<Calls>::getDeviceTexture(int32_t nIndex) const {
  if (nIndex < 0 || nIndex >= _nTextureCount) return nullptr;
  return (Texture *)_textures[nIndex].lpTexture;
}

template <class Calls>
bool KGraphicDirect3D<Calls>::waitForDevice() {
  Window *lpWindow = _lpWindow;
  if (!lpWindow || !device() || kRefuseOffThread(lpWindow, _lpszPrefix, "upload")) return false;
  while (lpWindow->_bDeviceLost || device()->TestCooperativeLevel() != D3D_OK) {
    // A game that is quitting never gets its device back.
    if (lpWindow->isQuit()) {
      KQEL::logMessage("%squitting while the device is lost, upload skipped", _lpszPrefix);
      return false;
    }
    KQEL::logMessage("%sdevice lost, waiting for reset", _lpszPrefix);
    lpWindow->flipBackBuffer(true, true);
    // A reset that failed for good leaves no device to wait for.
    if (!device()) return false;
  }
  return true;
}

template <class Calls>
KTextureLimits KGraphicDirect3D<Calls>::getTextureLimits() {
  Window *lpWindow = _lpWindow;
  if (!lpWindow) return {false, 0, 0};
  return {lpWindow->_bNonSquareTextures, lpWindow->_nMaxTextureWidth, lpWindow->_nMaxTextureHeight};
}

template <class Calls>
void KGraphicDirect3D<Calls>::forEachGraphic(const std::function<void(KGraphicTextured *)> &fn) {
  _instances.forEach([&fn](Graphic *lpGraphic) { fn(lpGraphic); });
}

template <class Calls>
int32_t KGraphicDirect3D<Calls>::getPictureTexelFormat(bool bTrueColor, bool bAlpha) {
  // A chain made on the processor is rebuilt level by level from image pixels.
  if (!_lpWindow || (Calls::kMipChainOnProcessor && _bMipmaps)) return -1;
  return chooseTexelFormat(bTrueColor, bAlpha, _bOneBitAlpha, _lpWindow->getTexelSupport(false));
}

template <class Calls>
bool KGraphicDirect3D<Calls>::createTexture(int32_t nIndex, int32_t nWidth, int32_t nHeight, bool bRenderTarget,
                                            bool bMipmaps) {
  Device *lpDevice = device();
  if (nIndex < 0 || nIndex >= K_MAXSPLICEPIECES || !lpDevice) return false;
  int32_t nFormat = chooseTexelFormat(_bTrueColor, _bAlpha, _bOneBitAlpha, _lpWindow->getTexelSupport(bRenderTarget));
  // Only a picture in one texture gets a chain made on the processor; 0
  // levels are the device's own mipmaps.
  UINT nLevels = bRenderTarget ? 1 : Calls::getMipLevels(bMipmaps, _nPieceCount != 0, nWidth);
  KGraphicTexture &entry = _textures[nIndex];
  Texture *lpOld = (Texture *)entry.lpTexture;
  if (!bRenderTarget && lpOld && entry.nFormat == nFormat && (int32_t)entry.fWidth == nWidth &&
      (int32_t)entry.fHeight == nHeight && (nLevels == 0 || lpOld->GetLevelCount() == nLevels)) {
    return true;
  }
  releaseTexture(nIndex);
  Texture *lpTexture = nullptr;
  if (bRenderTarget) {
    if (!createTargetTexture(nWidth, nHeight, nFormat, &lpTexture)) return false;
  } else {
    HRESULT hr = Calls::createTexture(lpDevice, (UINT)nWidth, (UINT)nHeight, nLevels, Calls::getMipUsage(nLevels),
                                      nFormat, D3DPOOL_MANAGED, &lpTexture);
    if (FAILED(hr) || !lpTexture) {
      KQEL::logMessage("%sCreateTexture returned 0x%X for a %dx%d texture, pixel format %d, ERROR", _lpszPrefix,
                       (unsigned)hr, (int)nWidth, (int)nHeight, (int)nFormat);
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

template <class Calls>
void KGraphicDirect3D<Calls>::releaseTexture(int32_t nIndex) {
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
      if (device()) device()->SetTexture(0, nullptr);
    }
    if (!_lpSource) ((Texture *)entry.lpTexture)->Release();
  }
  entry.lpTexture = nullptr;
  entry.nFormat = -1;
}

template <class Calls>
void KGraphicDirect3D<Calls>::writeTexels(const uint32_t *lpPixels, const uint32_t *lpMask, int32_t nWidth,
                                          int32_t nHeight, int32_t nTexture, int32_t nX1, int32_t nY1, int32_t nX2,
                                          int32_t nY2, int32_t nDestX, int32_t nDestY) {
  Texture *lpTexture = getDeviceTexture(nTexture);
  if (!lpTexture || !lpPixels) return;
  if (Calls::kMipChainOnProcessor && lpTexture->GetLevelCount() > 1) {
    writeMipChain(lpPixels, lpMask, nWidth, nHeight, lpTexture);
    return;
  }
  KTexelSource source = {lpPixels, lpMask, nWidth, nHeight, _bColorKeyEnabled, _nColorKey};
  kdirect3d::writeTexelRect(_lpszPrefix, lpMask ? "preparePixelsWithMask" : "preparePixels", source, lpTexture, 0, nX1,
                            nY1, nX2, nY2, nDestX, nDestY);
}

template <class Calls>
void KGraphicDirect3D<Calls>::writeMipChain(const uint32_t *lpPixels, const uint32_t *lpMask, int32_t nWidth,
                                            int32_t nHeight, Texture *lpTexture) {
  // The mask's alpha is merged first, so that every level is keyed and bled
  // from the halved picture.
  KImage level;
  if (!makeMipBase(lpPixels, lpMask, nWidth, nHeight, &level)) return;
  DWORD nLevels = lpTexture->GetLevelCount();
  for (DWORD i = 0; i < nLevels; i++) {
    KTexelSource source = {level._lpPixels, nullptr, level._nWidth, level._nHeight, _bColorKeyEnabled, _nColorKey};
    kdirect3d::writeTexelRect(_lpszPrefix, "preparePixels", source, lpTexture, i, 0, 0, level._nWidth, level._nHeight,
                              0, 0);
    if (i + 1 < nLevels) level.halve();
  }
}

template <class Calls>
bool KGraphicDirect3D<Calls>::copyTexels(const uint32_t *lpTexels, int32_t nFormat, int32_t nWidth, int32_t nHeight,
                                         int32_t nTexture, int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2,
                                         int32_t nDestX, int32_t nDestY) {
  Texture *lpTexture = getDeviceTexture(nTexture);
  if (!lpTexture || (Calls::kMipChainOnProcessor && lpTexture->GetLevelCount() > 1)) return false;
  return kdirect3d::writeTextureRect(
      _lpszPrefix, "copyTexels", lpTexture, 0, nFormat, nWidth, nHeight, nX1, nY1, nX2, nY2, nDestX, nDestY,
      [&](uint8_t *lpOut, int32_t nPitch, int32_t, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        size_t nRow = (size_t)(x2 - x1) * 4;
        for (int32_t y = y1; y < y2; y++) {
          memcpy(lpOut + (size_t)(y - y1) * (size_t)nPitch, lpTexels + (size_t)y * (size_t)nWidth + x1, nRow);
        }
      });
}

template <class Calls>
void KGraphicDirect3D<Calls>::getPixels(Texture *lpTexture, uint32_t *lpOut, int32_t nX1, int32_t nY1, int32_t nX2,
                                        int32_t nY2, int32_t nDestX, int32_t nDestY, int32_t nOutRowLength) {
  Device *lpDevice = device();
  if (!lpTexture || !lpOut || !lpDevice) return;
  if (kRefuseOffThread(_lpWindow, _lpszPrefix, "reading texels")) return;
  D3DSURFACE_DESC desc;
  HRESULT hr = lpTexture->GetLevelDesc(0, &desc);
  if (FAILED(hr)) {
    KQEL::logMessage("%sGetLevelDesc returned 0x%X for getPixels, ERROR", _lpszPrefix, (unsigned)hr);
    return;
  }
  // A render target cannot be locked: it is read through a system-memory copy.
  Texture *lpCopy = nullptr;
  if (desc.Pool == D3DPOOL_DEFAULT) {
    hr = Calls::createTexture(lpDevice, desc.Width, desc.Height, 1, 0, desc.Format, D3DPOOL_SYSTEMMEM, &lpCopy);
    if (FAILED(hr) || !lpCopy) {
      KQEL::logMessage("%sCreateTexture returned 0x%X for getPixels, ERROR", _lpszPrefix, (unsigned)hr);
      return;
    }
    Surface *lpFrom = nullptr, *lpTo = nullptr;
    lpTexture->GetSurfaceLevel(0, &lpFrom);
    lpCopy->GetSurfaceLevel(0, &lpTo);
    hr = lpFrom && lpTo ? Calls::copyTargetToSystem(lpDevice, lpFrom, lpTo) : E_FAIL;
    if (lpFrom) lpFrom->Release();
    if (lpTo) lpTo->Release();
    if (FAILED(hr)) {
      KQEL::logMessage("%s%s returned 0x%X for getPixels, ERROR", _lpszPrefix, Calls::kCopyTargetCall, (unsigned)hr);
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
      KQEL::logMessage("%sLockRect returned 0x%X for getPixels, ERROR", _lpszPrefix, (unsigned)hr);
    } else {
      uint32_t *lpTo = lpOut + (size_t)nDestY * (size_t)nOutRowLength + (size_t)nDestX;
      if (!decodeTexels((const uint8_t *)locked.pBits, locked.Pitch, (int32_t)desc.Format, nX2 - nX1, nY2 - nY1, lpTo,
                        nOutRowLength)) {
        KQEL::logMessage("%sunsupported texture format 0x%X in getPixels, ERROR", _lpszPrefix, (unsigned)desc.Format);
      }
      lpTexture->UnlockRect(0);
    }
  }
  if (lpCopy) lpCopy->Release();
}

template <class Calls>
void KGraphicDirect3D<Calls>::readTexels(int32_t nTexture, uint32_t *lpOut, int32_t nX1, int32_t nY1, int32_t nX2,
                                         int32_t nY2, int32_t nDestX, int32_t nDestY, int32_t nOutRowLength) {
  getPixels(getDeviceTexture(nTexture), lpOut, nX1, nY1, nX2, nY2, nDestX, nDestY, nOutRowLength);
}

template <class Calls>
void KGraphicDirect3D<Calls>::remakeRenderTarget() {
  createRenderTarget((int32_t)_fWidth, (int32_t)_fHeight, _bTrueColor, _bAlpha, _bWantDepth);
}

template <class Calls>
void KGraphicDirect3D<Calls>::forgetBoundTexture() {
  _cache.lpTexture = nullptr;
  if (device()) device()->SetTexture(0, nullptr);
}

#endif
