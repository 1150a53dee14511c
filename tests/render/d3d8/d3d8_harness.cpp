/*
 * Opens a windowed test window and copies its back buffer into system memory, either at once or
 * from a hook that runs inside a flip. The hook and flipAndRead share one global frame, which is
 * emptied before each flip, so a hook that is not reached leaves an empty result. A failed read
 * also gives a default BackBuffer instead of an error.
 */
#include "d3d8_harness.h"

BackBuffer readBackBuffer(KWindowD3D *lpWindow) {
  BackBuffer result;
  IDirect3DDevice8 *lpDevice = lpWindow->getDevice();
  IDirect3DSurface8 *lpBack = nullptr;
  if (!lpDevice || FAILED(lpDevice->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &lpBack))) return result;
  D3DSURFACE_DESC desc;
  D3DLOCKED_RECT locked;
  if (SUCCEEDED(lpBack->GetDesc(&desc)) && (desc.Format == D3DFMT_X8R8G8B8 || desc.Format == D3DFMT_A8R8G8B8) &&
      SUCCEEDED(lpBack->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
    result.nWidth = (int32_t)desc.Width;
    result.nHeight = (int32_t)desc.Height;
    for (UINT y = 0; y < desc.Height; y++) {
      // Rows are Pitch bytes apart, which can be more than Width * 4, so each row is found by
      // bytes and copied without its padding.
      const uint32_t *lpRow = (const uint32_t *)((const char *)locked.pBits + (size_t)y * locked.Pitch);
      result.pixels.insert(result.pixels.end(), lpRow, lpRow + desc.Width);
    }
    lpBack->UnlockRect();
  }
  lpBack->Release();
  return result;
}

KWindowD3D *openD3D8Window(int32_t nWidth, int32_t nHeight, bool bStencil) {
  KWindowD3D *lpWindow = new KWindowD3D(false, bStencil);
  if (!lpWindow->createGameWindow(nWidth, nHeight, 32, true, "D3D8 test")) {
    delete lpWindow;
    return nullptr;
  }
  SetForegroundWindow((HWND)lpWindow->getWindowHandle());
  pumpMessages(50);
  return lpWindow;
}

namespace {
BackBuffer g_lastFrame;
void readBeforePresent(KWindowD3D *lpWindow) { g_lastFrame = readBackBuffer(lpWindow); }
}  // namespace

BackBuffer flipAndRead(KWindowD3D *lpWindow) {
  g_lastFrame = BackBuffer();
  KWindowD3D::_seams.lpBeforePresent = readBeforePresent;
  lpWindow->flipBackBuffer(false, true);
  KWindowD3D::_seams.lpBeforePresent = nullptr;
  return g_lastFrame;
}

int g_nNotResetAnswers = 0;

HRESULT answerNotReset(KWindowD3D *) {
  if (g_nNotResetAnswers <= 0) return D3D_OK;
  g_nNotResetAnswers--;
  return D3DERR_DEVICENOTRESET;
}
