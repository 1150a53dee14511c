/*
 * Forwards each operation of the shared Direct3D code to its Direct3D 9 call, turning plain
 * integers into the API's enum types on the way. Nothing is stored here: the device, buffer or
 * parameter block always comes from the caller. Creation, copy, lock and viewport calls hand back
 * the HRESULT as a long for the caller to check, while the state setters drop it. Surfaces,
 * textures and buffers returned through an out pointer carry a reference that the caller has to
 * release.
 */
#include "render/d3d9/KDirect3D9Calls.h"

#include <d3d9.h>

// The same format is given for display and back buffer, and FALSE asks about full-screen use,
// where no windowed conversion applies.
bool KDirect3D9Calls::checkDisplayFormat(Direct3D *lpD3D, int32_t nFormat) {
  return SUCCEEDED(lpD3D->CheckDeviceType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, (D3DFORMAT)nFormat, (D3DFORMAT)nFormat,
                                          FALSE));
}

void KDirect3D9Calls::setPresentDetails(PresentParams *lpParams, HWND hWnd) { lpParams->hDeviceWindow = hWnd; }

void KDirect3D9Calls::setSwapAndInterval(PresentParams *lpParams, int32_t nMaxFrameRate) {
  // The back buffer keeps the presented frame until the next one is drawn, so
  // a picture saved between frames (a script in the game's tick) is that frame.
  lpParams->SwapEffect = D3DSWAPEFFECT_COPY;
  // Only a negative cap turns off waiting for the refresh: -1 gives IMMEDIATE, while 0 and 60 both
  // give ONE.
  lpParams->PresentationInterval = nMaxFrameRate < 0 ? D3DPRESENT_INTERVAL_IMMEDIATE : D3DPRESENT_INTERVAL_ONE;
}

// While this is off, the device blends alpha with the colour factors and ignores those from
// setAlphaBlendFactors.
void KDirect3D9Calls::setSeparateAlphaBlend(Device *lpDevice, bool bOn) {
  lpDevice->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, bOn ? TRUE : FALSE);
}

void KDirect3D9Calls::setAlphaBlendFactors(Device *lpDevice, int32_t nSrc, int32_t nDst) {
  lpDevice->SetRenderState(D3DRS_SRCBLENDALPHA, (DWORD)nSrc);
  lpDevice->SetRenderState(D3DRS_DESTBLENDALPHA, (DWORD)nDst);
}

void KDirect3D9Calls::setFilter(Device *lpDevice, uint32_t nStage, int32_t nFilter) {
  lpDevice->SetSamplerState(nStage, D3DSAMP_MAGFILTER, (DWORD)nFilter);
  lpDevice->SetSamplerState(nStage, D3DSAMP_MINFILTER, (DWORD)nFilter);
  // Mip levels get the same filter, so a linear filter also blends between levels.
  lpDevice->SetSamplerState(nStage, D3DSAMP_MIPFILTER, (DWORD)nFilter);
}

// nBias is the bit pattern of a float, not a converted integer: a bias of -1.0 has to arrive as
// 0xBF800000.
void KDirect3D9Calls::setMipMapBias(Device *lpDevice, uint32_t nStage, uint32_t nBias) {
  lpDevice->SetSamplerState(nStage, D3DSAMP_MIPMAPLODBIAS, nBias);
}

void KDirect3D9Calls::setWrap(Device *lpDevice, uint32_t nStage, int32_t nWrap) {
  lpDevice->SetSamplerState(nStage, D3DSAMP_ADDRESSU, (DWORD)nWrap);
  lpDevice->SetSamplerState(nStage, D3DSAMP_ADDRESSV, (DWORD)nWrap);
}

void KDirect3D9Calls::setVertexFormat(Device *lpDevice, uint32_t nFormat) { lpDevice->SetFVF(nFormat); }

long KDirect3D9Calls::createTexture(Device *lpDevice, uint32_t nWidth, uint32_t nHeight, uint32_t nLevels,
                                    uint32_t nUsage, int32_t nFormat, int32_t nPool, Texture **lpTexture) {
  return lpDevice->CreateTexture(nWidth, nHeight, nLevels, nUsage, (D3DFORMAT)nFormat, (D3DPOOL)nPool, lpTexture,
                                 nullptr);
}

// With mipmaps the 0 asks for the full chain, which getMipUsage turns into D3DUSAGE_AUTOGENMIPMAP;
// without them, 1 level gives usage 0.
uint32_t KDirect3D9Calls::getMipLevels(bool bMipmaps, bool, int32_t) { return bMipmaps ? 0 : 1; }

uint32_t KDirect3D9Calls::getMipUsage(uint32_t nLevels) { return nLevels == 0 ? D3DUSAGE_AUTOGENMIPMAP : 0; }

long KDirect3D9Calls::createDepthSurface(Device *lpDevice, uint32_t nWidth, uint32_t nHeight, int32_t nFormat,
                                         Surface **lpSurface) {
  return lpDevice->CreateDepthStencilSurface(nWidth, nHeight, (D3DFORMAT)nFormat, D3DMULTISAMPLE_NONE, 0, TRUE,
                                             lpSurface, nullptr);
}

// The call waits until the GPU has finished drawing into the source, so it is costly in the middle
// of a frame.
long KDirect3D9Calls::copyTargetToSystem(Device *lpDevice, Surface *lpFrom, Surface *lpTo) {
  return lpDevice->GetRenderTargetData(lpFrom, lpTo);
}

void KDirect3D9Calls::setRenderTarget(Device *lpDevice, Surface *lpTarget, Surface *lpDepth) {
  // Setting the target resets the viewport to the whole surface, so a smaller viewport must be set
  // after this. A null lpDepth leaves the earlier depth surface bound.
  lpDevice->SetRenderTarget(0, lpTarget);
  if (lpDepth) lpDevice->SetDepthStencilSurface(lpDepth);
}

long KDirect3D9Calls::setViewport(Device *lpDevice, int32_t x, int32_t y, int32_t w, int32_t h) {
  D3DVIEWPORT9 viewport = {(DWORD)x, (DWORD)y, (DWORD)w, (DWORD)h, 0.0f, 1.0f};
  return lpDevice->SetViewport(&viewport);
}

long KDirect3D9Calls::getBackBuffer(Device *lpDevice, Surface **lpSurface) {
  return lpDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, lpSurface);
}

// Default-pool buffers have to be released before the device can be reset.
long KDirect3D9Calls::createVertexBuffer(Device *lpDevice, uint32_t nBytes, uint32_t nUsage, uint32_t nFormat,
                                         VertexBuffer **lpBuffer) {
  return lpDevice->CreateVertexBuffer(nBytes, nUsage, nFormat, D3DPOOL_DEFAULT, lpBuffer, nullptr);
}

long KDirect3D9Calls::lockVertexBuffer(VertexBuffer *lpBuffer, void **lpData, uint32_t nFlags) {
  // Offset 0 with size 0 locks the whole buffer.
  return lpBuffer->Lock(0, 0, lpData, nFlags);
}

void KDirect3D9Calls::setStreamSource(Device *lpDevice, VertexBuffer *lpBuffer, uint32_t nStride) {
  lpDevice->SetStreamSource(0, lpBuffer, 0, nStride);
}
