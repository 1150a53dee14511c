// The Direct3D 8 device's own answers: the cooperative level through its
// test seam, and a full-screen game sent to the background.
#include "render/d3d8/KD3D8.h"

HRESULT KWindowD3D::testCooperativeLevel() {
  if (_seams.lpCooperativeLevel) {
    HRESULT hr = _seams.lpCooperativeLevel(this);
    if (hr != D3D_OK) return hr;
  }
  return _lpDevice->TestCooperativeLevel();
}

long KWindowD3D::testResettable() {
  HRESULT hr = testCooperativeLevel();
  return hr == D3DERR_DEVICENOTRESET ? D3D_OK : hr;
}

void KWindowD3D::releaseInBackground() {
  _bDeviceLost = true;
  if (_proc.bQuit) return;
  releaseDeviceObjects(false);
  resetDevice();
  typedef BOOL(WINAPI * FlashWindowExFunction)(PFLASHWINFO);
  HMODULE hUser = GetModuleHandleW(L"user32.dll");
  FlashWindowExFunction lpFlash = hUser ? (FlashWindowExFunction)(void *)GetProcAddress(hUser, "FlashWindowEx") : nullptr;
  if (lpFlash) {
    FLASHWINFO info = {sizeof(FLASHWINFO), _proc.hWnd, FLASHW_STOP, 0, 0};
    lpFlash(&info);
  }
  ShowWindow(_proc.hWnd, SW_MINIMIZE);
}
