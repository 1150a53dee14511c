#include "d3d9_textures.h"

#include <d3d9.h>

#include "render/d3d9/KWindowD3D9.h"

KGraphicD3D9 *makeGraphic(const std::vector<uint32_t> &pixels, int32_t nWidth, int32_t nHeight) {
  IDirect3DDevice9 *lpDevice = KWindowD3D9::getCurrent()->getDevice();
  IDirect3DTexture9 *lpTexture = nullptr;
  if (FAILED(lpDevice->CreateTexture((UINT)nWidth, (UINT)nHeight, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &lpTexture,
                                     nullptr)))
    return nullptr;
  D3DLOCKED_RECT locked;
  lpTexture->LockRect(0, &locked, nullptr, 0);
  for (int32_t y = 0; y < nHeight; y++)
    memcpy((char *)locked.pBits + (size_t)y * locked.Pitch, pixels.data() + (size_t)y * nWidth, (size_t)nWidth * 4);
  lpTexture->UnlockRect(0);
  KGraphicD3D9 *lpGraphic = new KGraphicD3D9();
  lpGraphic->_textures[0] = {lpTexture, 0, (float)nWidth, (float)nHeight};
  lpGraphic->_nTextureCount = 1;
  lpGraphic->_fWidth = (float)nWidth;
  lpGraphic->_fHeight = (float)nHeight;
  lpGraphic->_bAlpha = true;
  return lpGraphic;
}
