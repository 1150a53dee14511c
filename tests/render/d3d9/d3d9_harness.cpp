/*
 * Opens windows for the tests, reads back what they drew, and records the events and desktop
 * composition calls they produce. openWindow empties the shared event log and installs the
 * recorder, and takeEvents later drains that log as text. For composition, the window's library
 * handle is swapped for the program's own module, so its lookups find the functions exported here,
 * which append to g_composition. Recording needs an open window and is to be closed with
 * endCompositionRecording.
 */
#include "d3d9_harness.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>

#include "tests/render/input_test_support.h"

int channelDistance(uint32_t a, uint32_t b) {
  int nMax = 0;
  // Compares the three low bytes and leaves alpha out: 0x102030 against 0x132010 differs by 3, 0
  // and 32, giving 32.
  for (int nShift = 0; nShift < 24; nShift += 8)
    nMax = std::max(nMax, abs((int)(a >> nShift & 255) - (int)(b >> nShift & 255)));
  return nMax;
}

BackBuffer readBackBuffer(KWindowD3D9 *lpWindow) {
  BackBuffer result;
  IDirect3DDevice9 *lpDevice = lpWindow->getDevice();
  IDirect3DSurface9 *lpBack = nullptr, *lpCopy = nullptr;
  if (!lpDevice || FAILED(lpDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &lpBack))) return result;
  D3DSURFACE_DESC desc;
  lpBack->GetDesc(&desc);
  // GetRenderTargetData copies only into a system-memory surface of the same size and format, so
  // both are taken from the back buffer's description.
  if (SUCCEEDED(lpDevice->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                      &lpCopy, nullptr)) &&
      SUCCEEDED(lpDevice->GetRenderTargetData(lpBack, lpCopy))) {
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(lpCopy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
      // The size is filled in only once the copy is locked; a failure before this returns an empty
      // result.
      result.nWidth = (int32_t)desc.Width;
      result.nHeight = (int32_t)desc.Height;
      for (UINT y = 0; y < desc.Height; y++) {
        // Rows are stepped by Pitch, in bytes, since the driver may pad them beyond the width.
        const uint32_t *lpRow = (const uint32_t *)((const char *)locked.pBits + (size_t)y * locked.Pitch);
        result.pixels.insert(result.pixels.end(), lpRow, lpRow + desc.Width);
      }
      lpCopy->UnlockRect();
    }
  }
  if (lpCopy) lpCopy->Release();
  // GetBackBuffer added a reference, and one left behind would make a later device reset fail.
  lpBack->Release();
  return result;
}

KWindowD3D9 *openWindow(int32_t nWidth, int32_t nHeight, bool bStencil) {
  KWindowD3D9 *lpWindow = new KWindowD3D9(false, bStencil);
  // Emptied before the window is created, so the log can hold the events of creation itself.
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

void placePointer(HWND hWnd, int32_t x, int32_t y) {
  POINT pt = {x, y};
  ClientToScreen(hWnd, &pt);
  SetCursorPos(pt.x, pt.y);
}

int pointerDisplayCount() {
  // ShowCursor returns the count after its change, so one is taken off and the second call undoes
  // the raise: from 0 it returns 1, and 0 is reported.
  int nCount = ShowCursor(TRUE) - 1;
  ShowCursor(FALSE);
  return nCount;
}

bool onlyPostedPointerMessages(K_WNDHANDLE hWnd, unsigned int nMessage, uintptr_t wParam, intptr_t lParam) {
  bool bPointer = nMessage >= WM_MOUSEFIRST && nMessage <= WM_MOUSELAST;
  return !bPointer || lParam == kPostedMark;
}

std::vector<std::string> takeEvents() {
  std::vector<std::string> lines;
  for (KEvent e : g_events.events) {
    e.flingMillis = 0;  // real time passes between the records
    lines.push_back(describeEvent(e));
  }
  g_events.events.clear();
  return lines;
}

CompositionLog g_composition;

namespace {

HMODULE g_hRealComposition = nullptr;

CompositionBitmap readBitmap(HBITMAP hBitmap) {
  CompositionBitmap result;
  DIBSECTION section;
  // GetObject fills a whole DIBSECTION only for a DIB section; other bitmaps give an empty result.
  if (GetObjectW(hBitmap, sizeof(section), &section) != sizeof(section) || !section.dsBm.bmBits) return result;
  result.nWidth = section.dsBmih.biWidth;
  result.nHeight = section.dsBmih.biHeight;
  const uint32_t *lpBits = (const uint32_t *)section.dsBm.bmBits;
  result.pixels.assign(lpBits, lpBits + (size_t)section.dsBm.bmWidth * section.dsBm.bmHeight);
  return result;
}

}  // namespace

extern "C" {
__declspec(dllexport) HRESULT WINAPI DwmSetWindowAttribute(HWND hWnd, DWORD nAttribute, LPCVOID lpValue, DWORD nSize) {
  // A value that is not the size of a BOOL is recorded as -1 instead of being read.
  g_composition.attributes.push_back({nAttribute, nSize == sizeof(BOOL) ? *(const BOOL *)lpValue : -1});
  return S_OK;
}
__declspec(dllexport) HRESULT WINAPI DwmSetIconicThumbnail(HWND hWnd, HBITMAP hBitmap, DWORD nFlags) {
  g_composition.thumbnails.push_back(readBitmap(hBitmap));
  return S_OK;
}
__declspec(dllexport) HRESULT WINAPI
    DwmSetIconicLivePreviewBitmap(HWND hWnd, HBITMAP hBitmap, POINT *lpOffset, DWORD nFlags) {
  g_composition.livePreviews.push_back(readBitmap(hBitmap));
  return S_OK;
}
}

void recordComposition(KWindowD3D9 *lpWindow) {
  g_composition = CompositionLog();
  g_hRealComposition = lpWindow->_proc.hDwmapi;
  lpWindow->_proc.hDwmapi = GetModuleHandleW(nullptr);
}

void endCompositionRecording(KWindowD3D9 *lpWindow) {
  // Does nothing unless the window still points at the recorder, so a handle set since then is
  // kept.
  if (lpWindow->_proc.hDwmapi == GetModuleHandleW(nullptr)) lpWindow->_proc.hDwmapi = g_hRealComposition;
}
