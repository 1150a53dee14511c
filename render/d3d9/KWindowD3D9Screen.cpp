// The Direct3D 9 window's back-buffer capture.
#include <string.h>

#include "core/KQEL.h"
#include "image/KImageCodec.h"
#include "render/KBackBufferPixels.h"
#include "render/d3d9/KWindowD3D9.h"

// Copies the back buffer into system memory, locks the copy and lets readBackBufferPicture make
// the picture. False means a step failed.
bool KWindowD3D9::getBackBufferAsImage(int32_t nWidth, int32_t nHeight, KImage *lpImage) {
  if (!_lpDevice || !lpImage) return false;
  IDirect3DSurface9 *lpBackBuffer = nullptr;
  HRESULT hr = _lpDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &lpBackBuffer);
  if (FAILED(hr)) {
    KQEL::logMessage("D3D9: GetBackBuffer returned 0x%X for getBackBufferAsImage, ERROR", (unsigned)hr);
    return false;
  }
  // GetRenderTargetData writes only to a system-memory surface of the same size and format, so the
  // copy is a one-level texture built from the back buffer's own description. Both pointers start
  // null so the cleanup can tell how far the chain got.
  IDirect3DTexture9 *lpTexture = nullptr;
  IDirect3DSurface9 *lpCopy = nullptr;
  bool bDone = false;
  D3DSURFACE_DESC desc;
  D3DLOCKED_RECT locked;
  if (FAILED(hr = lpBackBuffer->GetDesc(&desc))) {
    KQEL::logMessage("D3D9: GetDesc returned 0x%X for getBackBufferAsImage, ERROR", (unsigned)hr);
  } else if (FAILED(hr = _lpDevice->CreateTexture(desc.Width, desc.Height, 1, 0, desc.Format, D3DPOOL_SYSTEMMEM,
                                                   &lpTexture, nullptr))) {
    KQEL::logMessage("D3D9: CreateTexture returned 0x%X for getBackBufferAsImage, ERROR", (unsigned)hr);
  } else if (FAILED(lpTexture->GetSurfaceLevel(0, &lpCopy)) ||
             FAILED(hr = _lpDevice->GetRenderTargetData(lpBackBuffer, lpCopy))) {
    KQEL::logMessage("D3D9: GetRenderTargetData returned 0x%X for getBackBufferAsImage, ERROR", (unsigned)hr);
  } else if (FAILED(hr = lpCopy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
    KQEL::logMessage("D3D9: LockRect returned 0x%X for getBackBufferAsImage, ERROR", (unsigned)hr);
  } else {
    // pBits is valid only until UnlockRect, so the picture is read before it. Rows are Pitch bytes
    // apart, which may be more than the width needs.
    KLockedSurface surface = {(int32_t)desc.Format, (int32_t)desc.Width, (int32_t)desc.Height, locked.pBits,
                              (int32_t)locked.Pitch};
    bDone = readBackBufferPicture("D3D9", _layout, surface, nWidth, nHeight, lpImage);
    lpCopy->UnlockRect();
  }
  // Reached from each branch, so a failure half way also gives back its references.
  if (lpCopy) lpCopy->Release();
  if (lpTexture) lpTexture->Release();
  lpBackBuffer->Release();
  return bDone;
}
