#include "d3d9_harness.h"

#include <gtest/gtest.h>

EventLog g_events;

std::vector<int32_t> EventLog::types() const {
  std::vector<int32_t> result;
  for (const KEvent &e : events) result.push_back(e.type);
  return result;
}

int EventLog::count(int32_t nType) const {
  int n = 0;
  for (const KEvent &e : events) n += e.type == nType;
  return n;
}

bool recordEvent(KEvent *lpEvent) {
  g_events.events.push_back(*lpEvent);
  if (lpEvent->type == g_events.nRefuseType) return false;
  return g_events.bAnswer;
}

BackBuffer readBackBuffer(KWindowD3D9 *lpWindow) {
  BackBuffer result;
  IDirect3DDevice9 *lpDevice = lpWindow->getDevice();
  IDirect3DSurface9 *lpBack = nullptr, *lpCopy = nullptr;
  if (!lpDevice || FAILED(lpDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &lpBack))) return result;
  D3DSURFACE_DESC desc;
  lpBack->GetDesc(&desc);
  if (SUCCEEDED(lpDevice->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                      &lpCopy, nullptr)) &&
      SUCCEEDED(lpDevice->GetRenderTargetData(lpBack, lpCopy))) {
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(lpCopy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
      result.nWidth = (int32_t)desc.Width;
      result.nHeight = (int32_t)desc.Height;
      for (UINT y = 0; y < desc.Height; y++) {
        const uint32_t *lpRow = (const uint32_t *)((const char *)locked.pBits + (size_t)y * locked.Pitch);
        result.pixels.insert(result.pixels.end(), lpRow, lpRow + desc.Width);
      }
      lpCopy->UnlockRect();
    }
  }
  if (lpCopy) lpCopy->Release();
  lpBack->Release();
  return result;
}

void pumpMessages(int nMillis) {
  DWORD nEnd = GetTickCount() + (DWORD)nMillis;
  MSG msg;
  do {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(2);
  } while ((int32_t)(GetTickCount() - nEnd) < 0);
}

KWindowD3D9 *openWindow(int32_t nWidth, int32_t nHeight, bool bStencil) {
  KWindowD3D9 *lpWindow = new KWindowD3D9(false, bStencil);
  g_events = EventLog();
  lpWindow->setQELCallBack(recordEvent);
  if (!lpWindow->createGameWindow(nWidth, nHeight, 32, true, "D3D9 test")) {
    delete lpWindow;
    return nullptr;
  }
  SetForegroundWindow((HWND)lpWindow->getWindowHandle());
  pumpMessages(50);
  return lpWindow;
}
