// The Direct3D 8 window's back-buffer capture, read in place: the back
// buffer is lockable.
#include <string.h>

#include "core/KQEL.h"
#include "image/KImageCodec.h"
#include "render/KBackBufferPixels.h"
#include "render/d3d8/KD3D8.h"

// Returns true only when readBackBufferPicture reports success; a missing device or image and each
// failed Direct3D call give false.
bool KWindowD3D::getBackBufferAsImage(int32_t nWidth, int32_t nHeight, KImage *lpImage) {
  if (!_lpDevice || !lpImage) return false;
  IDirect3DSurface8 *lpBackBuffer = nullptr;
  // GetBackBuffer adds a reference, so from here every path runs through the Release at the end
  // instead of returning early.
  HRESULT hr = _lpDevice->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &lpBackBuffer);
  if (FAILED(hr)) {
    KQEL::logMessage("D3D8: GetBackBuffer returned 0x%X for getBackBufferAsImage, ERROR", (unsigned)hr);
    return false;
  }
  bool bDone = false;
  D3DSURFACE_DESC desc;
  D3DLOCKED_RECT locked;
  if (FAILED(hr = lpBackBuffer->GetDesc(&desc))) {
    KQEL::logMessage("D3D8: GetDesc returned 0x%X for getBackBufferAsImage, ERROR", (unsigned)hr);
  } else if (FAILED(hr = lpBackBuffer->LockRect(&locked, nullptr, D3DLOCK_NO_DIRTY_UPDATE | D3DLOCK_READONLY))) {
    KQEL::logMessage("D3D8: LockRect returned 0x%X for getBackBufferAsImage, ERROR", (unsigned)hr);
  } else {
    int32_t nBytes = getBackBufferPixelBytes((int32_t)desc.Format);
    // Of the four-byte formats only the two 8-bit-per-channel BGR layouts go on; another four-byte
    // layout would have its channels misread.
    if (nBytes == 4 && desc.Format != D3DFMT_X8R8G8B8 && desc.Format != D3DFMT_A8R8G8B8) {
      KQEL::logMessage("D3D8: unsupported backbuffer format 0x%X in getBackBufferAsImage, ERROR",
                       (unsigned)desc.Format);
    } else {
      // The surface only points at the locked bits, so the picture has to be read before
      // UnlockRect.
      KLockedSurface surface = {(int32_t)desc.Format, (int32_t)desc.Width, (int32_t)desc.Height, locked.pBits,
                                (int32_t)locked.Pitch};
      bDone = readBackBufferPicture("D3D8", _layout, surface, nWidth, nHeight, lpImage);
    }
    // Unlocks after a refused format too, since the lock was already taken.
    lpBackBuffer->UnlockRect();
  }
  lpBackBuffer->Release();
  return bDone;
}
