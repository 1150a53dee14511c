/*
 * Gives the window, graphic and batch code shared with Direct3D 9 its calls in Direct3D 8's form.
 * The functions keep no state and work on the objects passed in. Formats, pools and filters arrive
 * as plain integers and are cast here, so callers need no Direct3D header. Functions returning
 * long hand back the device's result for the caller to test; the void ones drop it.
 */
#include "render/d3d8/KDirect3D8Calls.h"

#include "render/KMipChain.h"
#include "render/d3d8/KD3D8.h"

// Asks the hardware device for a render-target surface of the format in a display mode of that
// same format.
bool KDirect3D8Calls::checkDisplayFormat(Direct3D *lpD3D, int32_t nFormat) {
  return SUCCEEDED(lpD3D->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, (D3DFORMAT)nFormat,
                                            D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, (D3DFORMAT)nFormat));
}

void KDirect3D8Calls::setPresentDetails(PresentParams *lpParams, HWND) {
  lpParams->MultiSampleType = D3DMULTISAMPLE_NONE;
  lpParams->hDeviceWindow = nullptr;  // the focus window
  // The back buffer is read for screenshots and the 32 x 32 lock after a
  // full-screen present.
  lpParams->Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
}

void KDirect3D8Calls::setSwapAndInterval(PresentParams *lpParams, int32_t nMaxFrameRate) {
  // Copying in every mode: the back buffer keeps the presented frame until the
  // next one is drawn, so a picture saved between frames (a script in the
  // game's tick) is that frame.
  lpParams->SwapEffect = D3DSWAPEFFECT_COPY;
  // Windowed must already be set in the parameters. Direct3D 8 accepts only the default interval
  // in a window; in full screen a cap of -1 presents immediately, while 0 or 60 waits for the
  // refresh.
  if (lpParams->Windowed) {
    lpParams->FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
  } else {
    lpParams->FullScreen_PresentationInterval =
        nMaxFrameRate < 0 ? D3DPRESENT_INTERVAL_IMMEDIATE : D3DPRESENT_INTERVAL_ONE;
  }
}

void KDirect3D8Calls::setSeparateAlphaBlend(Device *, bool) {}

void KDirect3D8Calls::setAlphaBlendFactors(Device *, int32_t, int32_t) {}

void KDirect3D8Calls::setFilter(Device *lpDevice, uint32_t nStage, int32_t nFilter) {
  lpDevice->SetTextureStageState(nStage, D3DTSS_MAGFILTER, (DWORD)nFilter);
  lpDevice->SetTextureStageState(nStage, D3DTSS_MINFILTER, (DWORD)nFilter);
  lpDevice->SetTextureStageState(nStage, D3DTSS_MIPFILTER, (DWORD)nFilter);
}

// The state takes a float's bit pattern, not a whole number: a bias of -1.0 is passed as
// 0xBF800000.
void KDirect3D8Calls::setMipMapBias(Device *lpDevice, uint32_t nStage, uint32_t nBias) {
  lpDevice->SetTextureStageState(nStage, D3DTSS_MIPMAPLODBIAS, nBias);
}

void KDirect3D8Calls::setWrap(Device *lpDevice, uint32_t nStage, int32_t nWrap) {
  lpDevice->SetTextureStageState(nStage, D3DTSS_ADDRESSU, (DWORD)nWrap);
  lpDevice->SetTextureStageState(nStage, D3DTSS_ADDRESSV, (DWORD)nWrap);
}

// Direct3D 8 has no separate call for this: SetVertexShader takes a vertex format code in place of
// a shader handle.
void KDirect3D8Calls::setVertexFormat(Device *lpDevice, uint32_t nFormat) { lpDevice->SetVertexShader(nFormat); }

long KDirect3D8Calls::createTexture(Device *lpDevice, uint32_t nWidth, uint32_t nHeight, uint32_t nLevels,
                                    uint32_t nUsage, int32_t nFormat, int32_t nPool, Texture **lpTexture) {
  return lpDevice->CreateTexture(nWidth, nHeight, nLevels, nUsage, (D3DFORMAT)nFormat, (D3DPOOL)nPool, lpTexture);
}

uint32_t KDirect3D8Calls::getMipLevels(bool bMipmaps, bool bSpliced, int32_t nWidth) {
  return bMipmaps && !bSpliced ? (uint32_t)countMipLevels(nWidth) : 1;
}

uint32_t KDirect3D8Calls::getMipUsage(uint32_t) { return 0; }

long KDirect3D8Calls::createDepthSurface(Device *lpDevice, uint32_t nWidth, uint32_t nHeight, int32_t nFormat,
                                         Surface **lpSurface) {
  return lpDevice->CreateDepthStencilSurface(nWidth, nHeight, (D3DFORMAT)nFormat, D3DMULTISAMPLE_NONE, lpSurface);
}

long KDirect3D8Calls::copyTargetToSystem(Device *lpDevice, Surface *lpFrom, Surface *lpTo) {
  // No rectangles and a count of 0 copy the whole surface.
  return lpDevice->CopyRects(lpFrom, nullptr, 0, lpTo, nullptr);
}

void KDirect3D8Calls::setRenderTarget(Device *lpDevice, Surface *lpTarget, Surface *lpDepth) {
  // Direct3D 8 also resets the viewport to the whole new target, so a smaller one has to be set
  // afterwards.
  lpDevice->SetRenderTarget(lpTarget, lpDepth);
}

long KDirect3D8Calls::setViewport(Device *lpDevice, int32_t x, int32_t y, int32_t w, int32_t h) {
  // The casts don't check the sign: an x of -1 would become 4294967295, so callers clip first.
  D3DVIEWPORT8 viewport = {(DWORD)x, (DWORD)y, (DWORD)w, (DWORD)h, 0.0f, 1.0f};
  return lpDevice->SetViewport(&viewport);
}

long KDirect3D8Calls::getBackBuffer(Device *lpDevice, Surface **lpSurface) {
  // Adds a reference to the surface, which the caller has to release.
  return lpDevice->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, lpSurface);
}

long KDirect3D8Calls::createVertexBuffer(Device *lpDevice, uint32_t nBytes, uint32_t nUsage, uint32_t nFormat,
                                         VertexBuffer **lpBuffer) {
  // Buffers in the default pool must be released before the device is reset.
  return lpDevice->CreateVertexBuffer(nBytes, nUsage, nFormat, D3DPOOL_DEFAULT, lpBuffer);
}

long KDirect3D8Calls::lockVertexBuffer(VertexBuffer *lpBuffer, void **lpData, uint32_t nFlags) {
  // Offset 0 with size 0 locks the entire buffer.
  return lpBuffer->Lock(0, 0, (BYTE **)lpData, nFlags);
}

void KDirect3D8Calls::setStreamSource(Device *lpDevice, VertexBuffer *lpBuffer, uint32_t nStride) {
  lpDevice->SetStreamSource(0, lpBuffer, nStride);
}
