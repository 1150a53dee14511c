// Textures of the Direct3D 11 graphic: the device steps of uploading and
// reading texels back, releasing, and the release and rebuild around the
// window's toggle between windowed and full screen.
#include "render/d3d11/KGraphicD3D11.h"

#include <string.h>

#include <vector>

#include "core/KNewArray.h"
#include "core/KQEL.h"
#include "render/KTexels.h"
#include "render/KWindowCaps.h"
#include "render/d3d11/KD3D11Objects.h"
#include "render/d3d11/KWindowD3D11.h"

KInstanceList<KGraphicD3D11> KGraphicD3D11::_instances;

namespace {

// The texture a view shows, with its description; the caller releases it.
ID3D11Texture2D *textureOf(ID3D11ShaderResourceView *lpView, D3D11_TEXTURE2D_DESC *lpDesc) {
  ID3D11Resource *lpResource = nullptr;
  lpView->GetResource(&lpResource);
  ID3D11Texture2D *lpTexture = (ID3D11Texture2D *)lpResource;
  if (lpTexture) lpTexture->GetDesc(lpDesc);
  return lpTexture;
}

// The conversion format of the texel code for a texture format; 0 for none.
int32_t texelFormatOf(DXGI_FORMAT nFormat) {
  switch (nFormat) {
    case DXGI_FORMAT_R8G8B8A8_UNORM:
    case DXGI_FORMAT_B8G8R8A8_UNORM:
      return K_FORMAT_A8R8G8B8;
    case DXGI_FORMAT_B5G6R5_UNORM:
      return K_FORMAT_R5G6B5;
    case DXGI_FORMAT_B4G4R4A4_UNORM:
      return K_FORMAT_A4R4G4B4;
    default:
      return 0;
  }
}

// Texels of a texture format back into image pixels (bytes R, G, B, A), one row.
void decodeRow(const uint8_t *lpRow, DXGI_FORMAT nFormat, int32_t nCount, uint32_t *lpOut) {
  if (nFormat == DXGI_FORMAT_R8G8B8A8_UNORM || nFormat == DXGI_FORMAT_B8G8R8A8_UNORM) {
    memcpy(lpOut, lpRow, (size_t)nCount * 4);
    if (nFormat == DXGI_FORMAT_B8G8R8A8_UNORM) swapRedAndBlue(lpOut, (size_t)nCount);
    return;
  }
  for (int32_t x = 0; x < nCount; x++) {
    uint32_t v = (uint32_t)lpRow[x * 2] | ((uint32_t)lpRow[x * 2 + 1] << 8);
    uint32_t r, g, b, a;
    if (nFormat == DXGI_FORMAT_B5G6R5_UNORM) {
      r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
      r = (r << 3) | (r >> 2), g = (g << 2) | (g >> 4), b = (b << 3) | (b >> 2), a = 255;
    } else {
      a = ((v >> 12) & 15) * 17, r = ((v >> 8) & 15) * 17, g = ((v >> 4) & 15) * 17, b = (v & 15) * 17;
    }
    lpOut[x] = r | (g << 8) | (b << 16) | (a << 24);
  }
}

void forgetBoundView(ID3D11ShaderResourceView *lpView) {
  if (KGraphicD3D11::_lpBoundView != lpView) return;
  KGraphicD3D11::_lpBoundView = nullptr;
  KGraphicD3D11::_fBoundTextureWidth = KGraphicD3D11::_fBoundTextureHeight = 1;
  ID3D11ShaderResourceView *lpNone = nullptr;
  if (KGraphicD3D11::_lpD3DContext) KGraphicD3D11::_lpD3DContext->PSSetShaderResources(0, 1, &lpNone);
}

// A view let go on another thread, released on the window's: the draw cache
// forgets it first, since a new view may come back at its address.
void releaseViewOnWindowThread(void *lpObject) {
  ID3D11ShaderResourceView *lpView = (ID3D11ShaderResourceView *)lpObject;
  forgetBoundView(lpView);
  lpView->Release();
}

// A decode counted on its graphic for as long as it runs, under the list's
// lock that the rebuild's walk holds.
class DecodeScope {
public:
  DecodeScope(int32_t *lpCount, int32_t nMode) : _lpCount(nMode == K_LOAD_DECODE ? lpCount : nullptr) { change(1); }
  ~DecodeScope() { change(-1); }

private:
  void change(int32_t nBy) {
    if (!_lpCount) return;
    KSysLockScope scope(KGraphicD3D11::_instances.lock());
    *_lpCount += nBy;
  }
  int32_t *_lpCount;
};

}  // namespace

KGraphicD3D11::KGraphicD3D11() : KGraphicTextured("D3D11: "), _lpCommittedPixels(nullptr), _nDecoding(0) {
  _instances.add(this);
}

KGraphicD3D11::~KGraphicD3D11() {
  releaseForDestruction();
  _instances.remove(this);
}

ID3D11ShaderResourceView *KGraphicD3D11::getTextureView(int32_t nIndex) const {
  if (nIndex < 0 || nIndex >= _nTextureCount || nIndex >= K_MAXSPLICEPIECES) return nullptr;
  return (ID3D11ShaderResourceView *)_textures[nIndex].lpTexture;
}

bool KGraphicD3D11::waitForDevice() {
  // The graphics' window is null between releaseAll and setup: the engine's
  // current window tells whether it is rebuilding.
  KWindowD3D11 *lpWindow = KWindowD3D11::_lpCurrent;
  if (!lpWindow || lpWindow->refuseOffThread("D3D11: upload")) return false;
  // The rebuild runs inside toggleFullScreen on this very thread: a call that
  // reaches here from a message during it cannot wait it out.
  if (lpWindow->_bResetting) {
    KQEL::logMessage("D3D11: device lost, waiting for reset");
    return false;
  }
  return _lpD3DDevice && _lpD3DContext;
}

KTextureLimits KGraphicD3D11::getTextureLimits() {
  KWindowD3D11 *lpWindow = KWindowD3D11::_lpCurrent;
  if (!lpWindow) return {false, 0, 0};
  int32_t nWidth = 0, nHeight = 0;
  lpWindow->getMaxTextureSize(nWidth, nHeight);
  return {lpWindow->_bNonSquareTextures, nWidth, nHeight};
}

void KGraphicD3D11::forEachGraphic(const std::function<void(KGraphicTextured *)> &fn) {
  _instances.forEach([&fn](KGraphicD3D11 *lpGraphic) { fn(lpGraphic); });
}

bool KGraphicD3D11::createTexture(int32_t nIndex, int32_t nWidth, int32_t nHeight, bool bRenderTarget,
                                  bool bMipmaps) {
  if (nIndex < 0 || nIndex >= K_MAXSPLICEPIECES || !_lpD3DDevice) return false;
  UINT nLevels = 1;
  if (bMipmaps) {
    for (int32_t w = nWidth, h = nHeight; w > 1 || h > 1; w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1) nLevels++;
  }
  DXGI_FORMAT nFormat = _bTrueColor ? DXGI_FORMAT_R8G8B8A8_UNORM
                        : _bAlpha   ? DXGI_FORMAT_B4G4R4A4_UNORM
                                    : DXGI_FORMAT_B5G6R5_UNORM;
  // A picture of one texture is written whole at each upload: a dynamic
  // texture that the CPU fills through a discarding map (video frames,
  // arrays made every frame). Pieces sharing a texture are written one by one
  // and keep a default texture, which a discard would wipe.
  bool bDynamic = !bRenderTarget && !bMipmaps && _nPieceCount == 0;
  D3D11_USAGE nUsage = bDynamic ? D3D11_USAGE_DYNAMIC : D3D11_USAGE_DEFAULT;
  KGraphicTexture &entry = _textures[nIndex];
  ID3D11ShaderResourceView *lpOld = (ID3D11ShaderResourceView *)entry.lpTexture;
  if (!bRenderTarget && lpOld && !_lpSource) {
    // The same texture serves again (a picture made from an array each frame)
    // when its size, levels and format, or the format it fell back to, fit.
    D3D11_TEXTURE2D_DESC old;
    ID3D11Texture2D *lpTexture = textureOf(lpOld, &old);
    kRelease(&lpTexture);
    if ((int32_t)old.Width == nWidth && (int32_t)old.Height == nHeight && old.MipLevels == nLevels &&
        old.Usage == nUsage && (old.Format == nFormat || old.Format == DXGI_FORMAT_R8G8B8A8_UNORM)) {
      return true;
    }
  }
  releaseTexture(nIndex);

  // Mip chains are made by the device, which draws into the texture to do it.
  UINT nBind = D3D11_BIND_SHADER_RESOURCE | (bRenderTarget || bMipmaps ? D3D11_BIND_RENDER_TARGET : 0);
  D3D11_TEXTURE2D_DESC desc =
      kTextureDesc(nWidth, nHeight, nFormat, nUsage, nBind, bDynamic ? D3D11_CPU_ACCESS_WRITE : 0);
  desc.MipLevels = nLevels;
  desc.MiscFlags = bMipmaps ? D3D11_RESOURCE_MISC_GENERATE_MIPS : 0;
  std::vector<uint32_t> zeroes((size_t)nWidth * (size_t)nHeight);
  std::vector<D3D11_SUBRESOURCE_DATA> levels(nLevels, D3D11_SUBRESOURCE_DATA{zeroes.data(), (UINT)nWidth * 4, 0});
  ID3D11Texture2D *lpTexture = nullptr;
  HRESULT hr = _lpD3DDevice->CreateTexture2D(&desc, levels.data(), &lpTexture);
  if (FAILED(hr) && nFormat != DXGI_FORMAT_R8G8B8A8_UNORM) {
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    hr = _lpD3DDevice->CreateTexture2D(&desc, levels.data(), &lpTexture);
    if (SUCCEEDED(hr)) {
      KQEL::logMessage("D3D11: texture format 0x%0x not supported, used R8G8B8A8", (unsigned)nFormat);
    }
  }
  if (FAILED(hr)) {
    if (hr == E_OUTOFMEMORY) {
      KQEL::logMessage("D3D11: CreateTexture2D returned E_OUTOFMEMORY, size %ldx%ld, ERROR", (long)nWidth,
                       (long)nHeight);
    } else {
      KQEL::logMessage("D3D11: CreateTexture2D returned 0x%08X, size %ldx%ld, ERROR", (unsigned)hr, (long)nWidth,
                       (long)nHeight);
    }
    return false;
  }
  ID3D11ShaderResourceView *lpView = nullptr;
  hr = _lpD3DDevice->CreateShaderResourceView(lpTexture, nullptr, &lpView);
  kRelease(&lpTexture);  // the view holds the texture from here on
  if (FAILED(hr)) {
    KQEL::logMessage("D3D11: CreateShaderResourceView returned 0x%08X, size %ldx%ld, ERROR", (unsigned)hr,
                     (long)nWidth, (long)nHeight);
    return false;
  }
  entry.lpTexture = lpView;
  entry.nFormat = (int32_t)desc.Format;
  return true;
}

void KGraphicD3D11::writeDynamicTexels(ID3D11Texture2D *lpTexture, const D3D11_TEXTURE2D_DESC &desc,
                                       int32_t nTexelFormat, const uint32_t *lpPixels, const uint32_t *lpMask,
                                       int32_t nWidth, int32_t nHeight, int32_t nX1, int32_t nY1, int32_t nX2,
                                       int32_t nY2, int32_t nDestX, int32_t nDestY) {
  int32_t nTextureWidth = (int32_t)desc.Width, nTextureHeight = (int32_t)desc.Height;
  bool bAny = clipTexelCopy(nWidth, nHeight, nTextureWidth, nTextureHeight, nX1, nY1, nX2, nY2, nDestX, nDestY);
  D3D11_MAPPED_SUBRESOURCE mapped;
  HRESULT hr = _lpD3DContext->Map(lpTexture, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped);
  if (FAILED(hr)) {
    KQEL::logMessage("D3D11: Map returned 0x%X for preparePixels, ERROR", (unsigned)hr);
    return;
  }
  // The discard keeps nothing: the rectangle is written, and cleared around
  // it are the texels a draw of it can sample: the rest of its rows, the row
  // above and the row below it, and the texture's last row, which a wrapping
  // draw samples above the first. Rows further away are never read.
  uint8_t *lpBase = (uint8_t *)mapped.pData;
  size_t nPitch = mapped.RowPitch, nBytes = (size_t)getTexelBytes(nTexelFormat);
  size_t nRowBytes = (size_t)nTextureWidth * nBytes;
  // A format the conversion does not take (R5G6B5 with a mask) is refused
  // before anything is written: the texture is then cleared.
  bool bWritten = bAny && (!lpMask || nTexelFormat != K_FORMAT_R5G6B5);
  if (bAny && !bWritten) {
    KQEL::logMessage("D3D11: unsupported texture format 0x%X for preparePixels, ERROR", (unsigned)desc.Format);
  }
  size_t nLeft = bWritten ? (size_t)nDestX * nBytes : nRowBytes;
  size_t nRight = bWritten ? (size_t)(nDestX + nX2 - nX1) * nBytes : nRowBytes;
  int32_t nTop = bWritten ? nDestY : nTextureHeight, nBottom = bWritten ? nDestY + nY2 - nY1 : nTextureHeight;
  for (int32_t y = 0; y < nTextureHeight; y++) {
    uint8_t *lpRow = lpBase + (size_t)y * nPitch;
    if (y >= nTop && y < nBottom) {
      memset(lpRow, 0, nLeft);
      memset(lpRow + nRight, 0, nRowBytes - nRight);
    } else if (!bWritten || y == nTop - 1 || y == nBottom || y == nTextureHeight - 1) {
      memset(lpRow, 0, nRowBytes);
    }
  }
  if (bWritten) {
    KTexelSource source = {lpPixels, lpMask, nWidth, nHeight, _bColorKeyEnabled, _nColorKey};
    uint8_t *lpFirst = lpBase + (size_t)nTop * nPitch + nLeft;
    // The conversion writes B, G, R, A bytes; an R, G, B, A texture takes the
    // image's own order.
    if (desc.Format == DXGI_FORMAT_R8G8B8A8_UNORM) {
      encodeTexelsRGBA(source, nX1, nY1, nX2, nY2, lpFirst, (int32_t)nPitch);
    } else {
      encodeTexels(source, nX1, nY1, nX2, nY2, nTexelFormat, lpFirst, (int32_t)nPitch);
    }
  }
  _lpD3DContext->Unmap(lpTexture, 0);
}

void KGraphicD3D11::writeTexels(const uint32_t *lpPixels, const uint32_t *lpMask, int32_t nWidth, int32_t nHeight,
                                int32_t nTexture, int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2, int32_t nDestX,
                                int32_t nDestY) {
  ID3D11ShaderResourceView *lpView = getTextureView(nTexture);
  if (!lpView || !lpPixels || !_lpD3DContext) return;
  D3D11_TEXTURE2D_DESC desc;
  ID3D11Texture2D *lpTexture = textureOf(lpView, &desc);
  if (!lpTexture) return;
  int32_t nTexelFormat = texelFormatOf(desc.Format);
  if (desc.Usage == D3D11_USAGE_DYNAMIC) {
    if (nTexelFormat) writeDynamicTexels(lpTexture, desc, nTexelFormat, lpPixels, lpMask, nWidth, nHeight, nX1, nY1, nX2,
                                         nY2, nDestX, nDestY);
  } else if (nTexelFormat && clipTexelCopy(nWidth, nHeight, (int32_t)desc.Width, (int32_t)desc.Height, nX1, nY1, nX2,
                                           nY2, nDestX, nDestY)) {
    // Every upload goes through UpdateSubresource into its own rectangle, so
    // the pieces of a spliced picture sharing a texture never wipe each other.
    int32_t nPitch = (nX2 - nX1) * getTexelBytes(nTexelFormat);
    std::vector<uint8_t> texels((size_t)nPitch * (size_t)(nY2 - nY1));
    KTexelSource source = {lpPixels, lpMask, nWidth, nHeight, _bColorKeyEnabled, _nColorKey};
    if (encodeTexels(source, nX1, nY1, nX2, nY2, nTexelFormat, texels.data(), nPitch)) {
      // The conversion writes B, G, R, A bytes; this texture takes R, G, B, A.
      if (desc.Format == DXGI_FORMAT_R8G8B8A8_UNORM) swapRedAndBlue((uint32_t *)texels.data(), texels.size() / 4);
      D3D11_BOX box = {(UINT)nDestX, (UINT)nDestY, 0, (UINT)(nDestX + nX2 - nX1), (UINT)(nDestY + nY2 - nY1), 1};
      _lpD3DContext->UpdateSubresource(lpTexture, 0, &box, texels.data(), (UINT)nPitch, 0);
      if (desc.MipLevels > 1) _lpD3DContext->GenerateMips(lpView);
    } else {
      KQEL::logMessage("D3D11: unsupported texture format 0x%X for preparePixels, ERROR", (unsigned)desc.Format);
    }
  }
  kRelease(&lpTexture);
}

void KGraphicD3D11::getPixels(ID3D11ShaderResourceView *lpView, uint32_t *lpOut, int32_t nX1, int32_t nY1,
                              int32_t nX2, int32_t nY2, int32_t nDestX, int32_t nDestY, int32_t nOutRowLength) {
  if (!lpView || !lpOut || !_lpD3DDevice || !_lpD3DContext) return;
  KWindowD3D11 *lpWindow = KWindowD3D11::_lpCurrent;
  if (!lpWindow || lpWindow->refuseOffThread("D3D11: reading texels")) return;
  D3D11_TEXTURE2D_DESC desc;
  ID3D11Texture2D *lpTexture = textureOf(lpView, &desc);
  if (!lpTexture) return;
  D3D11_TEXTURE2D_DESC staging = desc;
  staging.Usage = D3D11_USAGE_STAGING;
  staging.BindFlags = 0;
  staging.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  staging.MiscFlags = 0;
  ID3D11Texture2D *lpCopy = nullptr;
  HRESULT hr = _lpD3DDevice->CreateTexture2D(&staging, nullptr, &lpCopy);
  if (FAILED(hr)) {
    KQEL::logMessage("D3D11: CreateTexture2D returned 0x%X for getPixels, ERROR", (unsigned)hr);
    kRelease(&lpTexture);
    return;
  }
  _lpD3DContext->CopyResource(lpCopy, lpTexture);
  kRelease(&lpTexture);
  if (nX1 < 0) nDestX -= nX1, nX1 = 0;
  if (nY1 < 0) nDestY -= nY1, nY1 = 0;
  if (nX2 > (int32_t)desc.Width) nX2 = (int32_t)desc.Width;
  if (nY2 > (int32_t)desc.Height) nY2 = (int32_t)desc.Height;
  D3D11_MAPPED_SUBRESOURCE mapped;
  if (nX2 > nX1 && nY2 > nY1) {
    hr = _lpD3DContext->Map(lpCopy, 0, D3D11_MAP_READ, 0, &mapped);
    if (FAILED(hr)) {
      KQEL::logMessage("D3D11: Map returned 0x%X for getPixels, ERROR", (unsigned)hr);
    } else if (!texelFormatOf(desc.Format)) {
      KQEL::logMessage("D3D11: unsupported texture format 0x%X in getPixels, ERROR", (unsigned)desc.Format);
      _lpD3DContext->Unmap(lpCopy, 0);
    } else {
      // Rows are read by the texture's own texel size: a 16-bit texture never
      // reads past its row or the mapping.
      int32_t nBytes = getTexelBytes(texelFormatOf(desc.Format));
      for (int32_t y = nY1; y < nY2; y++) {
        const uint8_t *lpRow = (const uint8_t *)mapped.pData + (size_t)y * mapped.RowPitch + (size_t)nX1 * nBytes;
        uint32_t *lpTo = lpOut + (size_t)(nDestY + y - nY1) * (size_t)nOutRowLength + (size_t)nDestX;
        decodeRow(lpRow, desc.Format, nX2 - nX1, lpTo);
      }
      _lpD3DContext->Unmap(lpCopy, 0);
    }
  }
  kRelease(&lpCopy);
}

void KGraphicD3D11::readTexels(int32_t nTexture, uint32_t *lpOut, int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2,
                               int32_t nDestX, int32_t nDestY, int32_t nOutRowLength) {
  getPixels(getTextureView(nTexture), lpOut, nX1, nY1, nX2, nY2, nDestX, nDestY, nOutRowLength);
}

void KGraphicD3D11::releaseTexture(int32_t nIndex) {
  KGraphicTexture &entry = _textures[nIndex];
  ID3D11ShaderResourceView *lpView = (ID3D11ShaderResourceView *)entry.lpTexture;
  KWindowD3D11 *lpWindow = KWindowD3D11::_lpCurrent;
  if (lpView && lpWindow && !lpWindow->isWindowThread()) {
    // Off the window's thread the device is not touched: the window releases
    // the view at its next flip.
    if (!_lpSource) lpWindow->releaseLater(lpView, releaseViewOnWindowThread);
  } else if (lpView) {
    forgetBoundView(lpView);
    if (!_lpSource) lpView->Release();
  }
  entry.lpTexture = nullptr;
  entry.nFormat = -1;
}

void KGraphicD3D11::forgetBoundTexture() {
  _lpBoundView = nullptr;
  _fBoundTextureWidth = _fBoundTextureHeight = 1;
  if (!_lpD3DContext) return;
  ID3D11ShaderResourceView *lpNone[2] = {nullptr, nullptr};
  _lpD3DContext->PSSetShaderResources(0, 2, lpNone);
}

void KGraphicD3D11::freePicture() {
  KGraphicTextured::freePicture();
  delete[] _lpCommittedPixels;
  _lpCommittedPixels = nullptr;
}

bool KGraphicD3D11::commitEditablePicture() {
  // The committed pixels stay on this side, for the textures a toggle takes.
  uint32_t *lpKept = nullptr;
  if (_bEditable && _lpEditablePixels) {
    size_t nCount = (size_t)_fWidth * (size_t)_fHeight;
    lpKept = kNewArray<uint32_t>(nCount, "an editable picture's committed pixels");
    if (lpKept) memcpy(lpKept, _lpEditablePixels, nCount * sizeof(uint32_t));
  }
  if (!KGraphicTextured::commitEditablePicture()) {
    delete[] lpKept;
    return false;
  }
  delete[] _lpCommittedPixels;
  _lpCommittedPixels = lpKept;
  return true;
}

bool KGraphicD3D11::makePictureFromBackBuffer(bool bSplice, const SplicePiece *lpPieces) {
  KWindowD3D11 *lpWindow = KWindowD3D11::_lpCurrent;
  if (!lpWindow || !waitForDevice()) return false;
  int32_t w = lpWindow->_layout.nGameWidth, h = lpWindow->_layout.nGameHeight;
  KImage image;
  if (!lpWindow->getBackBufferAsImage(w, h, &image) || !image._lpPixels) return false;
  takeBackBufferPicture(&image, w, h, bSplice, lpPieces);
  return true;
}

bool KGraphicD3D11::loadPictureFromPtr(const char *lpszPath, const unsigned char *lpData, size_t nSize,
                                       bool bTrueColor, bool bAlpha, bool bSplice, int32_t nMode,
                                       const SplicePiece *lpPieces) {
  DecodeScope decoding(&_nDecoding, nMode);
  return KGraphicTextured::loadPictureFromPtr(lpszPath, lpData, nSize, bTrueColor, bAlpha, bSplice, nMode, lpPieces);
}

bool KGraphicD3D11::loadPictureWithMaskFromPtr(const char *lpszPath, const unsigned char *lpData, size_t nSize,
                                               const char *lpszMaskPath, const unsigned char *lpMaskData,
                                               size_t nMaskSize, bool bTrueColor, bool bSplice, int32_t nMode,
                                               const SplicePiece *lpPieces) {
  DecodeScope decoding(&_nDecoding, nMode);
  return KGraphicTextured::loadPictureWithMaskFromPtr(lpszPath, lpData, nSize, lpszMaskPath, lpMaskData, nMaskSize,
                                                      bTrueColor, bSplice, nMode, lpPieces);
}

void KGraphicD3D11::releaseDeviceTextures() {
  // The device still runs: a picture from an array takes its pixels back first.
  keepPixelCopyFromTextures();
  releaseTargetSurfaces();
  for (int32_t i = 0; i < K_MAXSPLICEPIECES; i++) {
    KGraphicTexture &entry = _textures[i];
    if (entry.lpTexture && !_lpSource) ((ID3D11ShaderResourceView *)entry.lpTexture)->Release();
    entry.lpTexture = nullptr;
    entry.nFormat = -1;
  }
}

void KGraphicD3D11::reloadGraphic() {
  if (_lpSource) {
    // A view borrows: its source lends its textures once it has them again.
    static_cast<KGraphicD3D11 *>(_lpSource)->lendTexturesToViews();
  } else if (_nDecoding > 0 || _image._lpPixels || _maskImage._lpPixels) {
    // A loader thread decoding into the graphic, or decoded pixels awaiting
    // their upload: the upload comes after the rebuild.
  } else if (_bEditable) {
    // An editable picture keeps its buffer until its commit; once committed
    // its kept pixels make its texture again.
    if (_lpCommittedPixels) {
      uploadPixels(_lpCommittedPixels, nullptr, (int32_t)_fWidth, (int32_t)_fHeight, _bTrueColor, _bAlpha, false,
                   nullptr);
      lendTexturesToViews();
    }
  } else {
    KGraphicTextured::reloadGraphic();
    lendTexturesToViews();
  }
  forgetBoundTexture();
}
