/*
 * Answers what the desktop can show and how much video memory it has, without needing an open
 * window. Sizes come from the system metrics, and the windowed-mode check sets them against a
 * framed window plus the task bar's height. Display modes go one by one to a callback, which can
 * stop the walk.
 */
#include "render/win32/KWindowSystem.h"

#include <ddraw.h>

#include "render/KWindow.h"

namespace {

HWND systemLookup(const wchar_t *lpszClass, const wchar_t *lpszTitle) {
  return FindWindowW(lpszClass, lpszTitle);
}

KWindowLookup g_lpTaskBarLookup = nullptr;

// The task bar's height: its window has an empty title. 0 when there is none.
int32_t taskBarHeight() {
  HWND hTaskBar = g_lpTaskBarLookup ? g_lpTaskBarLookup(L"Shell_traywnd", L"") : systemLookup(L"Shell_traywnd", L"");
  RECT rc;
  if (!hTaskBar || !GetWindowRect(hTaskBar, &rc)) return 0;
  return rc.bottom - rc.top;
}

}  // namespace

void kSetTaskBarLookup(KWindowLookup lpLookup) { g_lpTaskBarLookup = lpLookup; }

int32_t KWindow::getDesktopWidth() { return GetSystemMetrics(SM_CXSCREEN); }

int32_t KWindow::getDesktopHeight() { return GetSystemMetrics(SM_CYSCREEN); }

// The frame pushes the rectangle's left and top below zero, so sizes are differences. If 800x600
// grows to 806x629 and the task bar is 40 high, the screen must be at least 806x669; an exact fit
// passes.
bool KWindow::checkWindowedMode(int32_t nWidth, int32_t nHeight) {
  RECT rc = {0, 0, nWidth, nHeight};
  AdjustWindowRect(&rc, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, FALSE);
  int32_t nScreenWidth = GetSystemMetrics(SM_CXSCREEN);
  int32_t nScreenHeight = GetSystemMetrics(SM_CYSCREEN);
  return nScreenWidth >= rc.right - rc.left && nScreenHeight - taskBarHeight() >= rc.bottom - rc.top;
}

void KWindow::terminate() {
  setQuit(true);
  // Besides the flag, a WM_QUIT wakes a loop blocked in GetMessageW on the calling thread.
  PostQuitMessage(0);
}

void KWindow::enumerateDisplays(qelEnumDisplayCallBack lpCallBack) {
  if (!lpCallBack) return;
  DISPLAY_DEVICEW device;
  ZeroMemory(&device, sizeof(device));
  device.cb = sizeof(device);
  if (!EnumDisplayDevicesW(nullptr, 0, &device, 0)) return;

  DEVMODEW mode;
  ZeroMemory(&mode, sizeof(mode));
  mode.dmSize = sizeof(mode);
  for (DWORD nIndex = 0; EnumDisplaySettingsW(device.DeviceName, nIndex, &mode); nIndex++) {
    // Palette modes of 8 bits are passed over, while 15 and 16 bits still count.
    if (mode.dmBitsPerPel <= 14) continue;
    KDisplay display = {(int32_t)mode.dmPelsWidth, (int32_t)mode.dmPelsHeight, (int32_t)mode.dmBitsPerPel,
                        (int32_t)mode.dmDisplayFrequency};
    if (!lpCallBack(&display)) return;
  }
}

uint32_t KWindow::queryVideoMemory() {
  // DirectDraw is loaded when asked for, so the game imports no more than it uses.
  typedef HRESULT(WINAPI * CreateEx)(GUID *, LPVOID *, REFIID, IUnknown *);
  static const GUID IID_DirectDraw7 = {0x15e65ec0, 0x3b9c, 0x11d2, {0xb9, 0x2f, 0x00, 0x60, 0x97, 0x97, 0xea, 0x5b}};
  HMODULE hModule = LoadLibraryW(L"ddraw.dll");
  if (!hModule) return 0;
  uint32_t nTotal = 0;
  CreateEx lpCreate = (CreateEx)(void *)GetProcAddress(hModule, "DirectDrawCreateEx");
  IDirectDraw7 *lpDraw = nullptr;
  if (lpCreate && SUCCEEDED(lpCreate(nullptr, (LPVOID *)&lpDraw, IID_DirectDraw7, nullptr)) && lpDraw) {
    DDSCAPS2 caps;
    ZeroMemory(&caps, sizeof(caps));
    caps.dwCaps = DDSCAPS_VIDEOMEMORY;
    DWORD nTotalBytes = 0, nFreeBytes = 0;
    if (SUCCEEDED(lpDraw->GetAvailableVidMem(&caps, &nTotalBytes, &nFreeBytes))) nTotal = nTotalBytes;
    // The object's code lives in the library, so it is released before the library is freed.
    lpDraw->Release();
  }
  FreeLibrary(hModule);
  return nTotal;
}
