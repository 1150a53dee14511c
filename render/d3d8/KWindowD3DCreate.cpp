// Opening and closing the Direct3D 8 window: library, window class and
// window, device with its formats and capabilities, requirements.
#include <string.h>

#include "core/KQEL.h"
#include "render/d3d8/KBatchD3D.h"
#include "render/d3d8/KGraphicD3D.h"
#include "render/d3d8/KPixelShaderD3D.h"
#include "render/d3d8/KD3D8.h"
// After the device header, whose names it uses.
#include "render/KDirect3DFormats.h"

namespace {

// Must match the exported function's signature and calling convention, since GetProcAddress
// returns an untyped address.
typedef IDirect3D8 *(WINAPI *Direct3DCreate8Function)(UINT nSdkVersion);
const UINT kSdkVersion = 220;

// Whether a candidate can be the full-screen back buffer.
bool checkDisplayFormat(int32_t nFormat, void *lpUser) {
  IDirect3D8 *lpD3D = (IDirect3D8 *)lpUser;
  // The format is passed twice, as the display mode and as the back buffer, because full screen
  // both are the same.
  return SUCCEEDED(lpD3D->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, (D3DFORMAT)nFormat,
                                            D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, (D3DFORMAT)nFormat));
}

}  // namespace

// Textures are checked against the current back buffer format, so the present parameters must be
// filled in first.
bool KWindowD3D::checkFormat(int32_t nFormat, bool bRenderTarget) {
  return kCheckTextureFormat(_lpD3D, g_d3d8PresentParams.BackBufferFormat, nFormat, bRenderTarget);
}

int32_t KWindowD3D::chooseFullscreenFormat() {
  // The leading :: picks the free function; without it the name would find this member.
  return ::chooseFullscreenFormat(_nRequestedDepth, checkDisplayFormat, _lpD3D);
}

bool KWindowD3D::findDepthStencilFormat(int32_t *lpDepthBits, int32_t *lpStencilBits) {
  return kChooseDepthStencil(_lpD3D, &g_d3d8PresentParams, _bStencilBuffer, lpDepthBits, lpStencilBits);
}

// Zeroes the whole structure first, so parameters set elsewhere, such as a depth format, must be
// set after this call. Width and height are those of the back buffer.
void KWindowD3D::fillPresentParams(int32_t nWidth, int32_t nHeight, bool bWindowed) {
  D3DDISPLAYMODE mode;
  memset(&mode, 0, sizeof(mode));
  _lpD3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode);
  memset(&g_d3d8PresentParams, 0, sizeof(g_d3d8PresentParams));
  // Kept for setPresentMode, which needs it on the way back from full screen. A windowed Direct3D
  // 8 back buffer has to use the desktop's format.
  g_d3d8DesktopFormat = mode.Format;
  g_d3d8PresentParams.BackBufferFormat = mode.Format;
  g_d3d8PresentParams.BackBufferWidth = (UINT)nWidth;
  g_d3d8PresentParams.BackBufferHeight = (UINT)nHeight;
  g_d3d8PresentParams.BackBufferCount = 1;
  g_d3d8PresentParams.MultiSampleType = D3DMULTISAMPLE_NONE;
  g_d3d8PresentParams.hDeviceWindow = nullptr;  // the focus window
  g_d3d8PresentParams.Windowed = bWindowed ? TRUE : FALSE;
  // The back buffer is read for screenshots and the 32 x 32 lock after a
  // full-screen present.
  g_d3d8PresentParams.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
  g_d3d8PresentParams.FullScreen_RefreshRateInHz = 0;
  // Comes last because it reads the Windowed field set above.
  setSwapAndInterval();
}

void KWindowD3D::setPresentMode(bool bFullScreen) {
  // Set before setSwapAndInterval, which chooses by this field.
  g_d3d8PresentParams.Windowed = bFullScreen ? FALSE : TRUE;
  setSwapAndInterval();
  g_d3d8PresentParams.BackBufferFormat = bFullScreen ? (D3DFORMAT)chooseFullscreenFormat() : g_d3d8DesktopFormat;
}

void KWindowD3D::setSwapAndInterval() {
  bool bFullScreen = !g_d3d8PresentParams.Windowed;
  // Copying in every mode: the back buffer keeps the presented frame until the
  // next one is drawn, so a picture saved between frames (a script in the
  // game's tick) is that frame.
  g_d3d8PresentParams.SwapEffect = D3DSWAPEFFECT_COPY;
  if (!bFullScreen) {
    // Direct3D 8 accepts only the default interval for a windowed device.
    g_d3d8PresentParams.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
  } else {
    g_d3d8PresentParams.FullScreen_PresentationInterval =
        _nMaxFrameRate < 0 ? D3DPRESENT_INTERVAL_IMMEDIATE : D3DPRESENT_INTERVAL_ONE;
  }
}

// Tries hardware vertex processing if the adapter is to use it, then software once. With one
// forced failure, the hardware try reports D3DERR_NOTAVAILABLE and the software try asks the
// device. If software was chosen from the start, its first failure is final.
bool KWindowD3D::createDevice() {
  D3DCAPS8 caps;
  HRESULT hr = _lpD3D->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps);
  if (FAILED(hr)) {
    KQEL::logMessage("D3D8: GetDeviceCaps returned 0x%X, ERROR", (unsigned)hr);
    return false;
  }
  // Reads the adapter's name, so identifyAdapter has to run before this.
  bool bHardware = useHardwareVertexProcessing(caps.VertexProcessingCaps != 0, _szAdapterName);
  // The device must leave the FPU in double precision: the script host relies on it.
  DWORD nFlags = D3DCREATE_FPU_PRESERVE;
  for (int nTry = 0; nTry < 2; nTry++) {
    DWORD nProcessing = bHardware ? D3DCREATE_HARDWARE_VERTEXPROCESSING : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    if (_seams.nCreateDeviceFailures > 0) {
      _seams.nCreateDeviceFailures--;
      hr = D3DERR_NOTAVAILABLE;
    } else {
      hr = _lpD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, _proc.hWnd, nFlags | nProcessing, &g_d3d8PresentParams,
                                &_lpDevice);
    }
    if (SUCCEEDED(hr)) break;
    _lpDevice = nullptr;
    if (!bHardware) break;
    bHardware = false;
  }
  if (FAILED(hr) || !_lpDevice) {
    KQEL::logMessage("D3D8: CreateDevice returned 0x%08X for pixel format %d, ERROR", (unsigned)hr,
                     (int)g_d3d8PresentParams.BackBufferFormat);
    _lpDevice = nullptr;
    return false;
  }
  KQEL::logMessage("D3D8: device created successfully");
  return true;
}

// Asks the device how it was made, since createDevice may have fallen back to software.
void KWindowD3D::logVertexProcessing() {
  D3DDEVICE_CREATION_PARAMETERS creation;
  if (FAILED(_lpDevice->GetCreationParameters(&creation))) return;
  if (creation.BehaviorFlags & D3DCREATE_HARDWARE_VERTEXPROCESSING) {
    KQEL::logMessage("D3D8: display adapter uses hardware vertex processing");
  }
  if (creation.BehaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING) {
    KQEL::logMessage("D3D8: display adapter uses software vertex processing");
  }
}

// Loads the library at run time and creates the Direct3D object. On failure, whatever was already
// opened stays in its members, where releaseDevice frees it.
bool KWindowD3D::openLibrary() {
  _hD3D8 = LoadLibraryW(_seams.lpszLibrary);
  if (!_hD3D8) {
    KQEL::logMessage("D3D8: couldn't open d3d8.dll, ERROR");
    return false;
  }
  Direct3DCreate8Function lpCreate = (Direct3DCreate8Function)(void *)GetProcAddress(_hD3D8, "Direct3DCreate8");
  if (!lpCreate) {
    KQEL::logMessage("D3D8: couldn't map Direct3DCreate8, ERROR");
    return false;
  }
  _lpD3D = lpCreate(kSdkVersion);
  if (!_lpD3D) {
    KQEL::logMessage("D3D8: failed to initialize Direct3D8 interface, ERROR");
    return false;
  }
  return true;
}

// If the adapter cannot be identified, the name keeps its earlier value and opening is not
// stopped.
void KWindowD3D::identifyAdapter() {
  D3DADAPTER_IDENTIFIER8 id;
  memset(&id, 0, sizeof(id));
  if (FAILED(_lpD3D->GetAdapterIdentifier(D3DADAPTER_DEFAULT, 0, &id))) return;
  id.Description[sizeof(id.Description) - 1] = 0;
  id.Driver[sizeof(id.Driver) - 1] = 0;
  KQEL::logMessage("D3D8: display adapter is '%s': vendor 0x%04X, device 0x%04X, subsystem 0x%08X", id.Description,
                   (unsigned)id.VendorId, (unsigned)id.DeviceId, (unsigned)id.SubSysId);
  strncpy(_szAdapterName, id.Description, sizeof(_szAdapterName) - 1);
  // strncpy adds no terminator when the description fills the buffer.
  _szAdapterName[sizeof(_szAdapterName) - 1] = 0;
  KQEL::logMessage("D3D8: display driver is '%s'", id.Driver);
}

// Returns the device's error and leaves the members alone if the query fails. createRenderTarget
// later reads _bNonSquareTextures to choose its texture size.
long KWindowD3D::readDeviceCaps() {
  D3DCAPS8 caps;
  HRESULT hr = _lpDevice->GetDeviceCaps(&caps);
  if (FAILED(hr)) return hr;
  _bNonSquareTextures = !(caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY);
  _nMaxTextureWidth = (int32_t)caps.MaxTextureWidth;
  _nMaxTextureHeight = (int32_t)caps.MaxTextureHeight;
  _nTextureMemory = _lpDevice->GetAvailableTextureMem();
  return hr;
}

// Points graphics, batches and the current window at this one. It needs a created device, whose
// back buffer is fetched here, and restoreState calls it again.
void KWindowD3D::bindBackEnd() {
  KGraphicD3D::createBackBufferSurfaces(this);
  KBatchD3D::bindWindow(this);
  _lpCurrent = this;
}

// The order matters: the device goes before the object that made it, and the library last, since
// both Release calls run code inside it. Pointers are cleared on the way, so a second call does
// nothing.
void KWindowD3D::releaseDevice() {
  if (_lpDevice) _lpDevice->Release();
  _lpDevice = nullptr;
  if (_lpD3D) _lpD3D->Release();
  _lpD3D = nullptr;
  if (_hD3D8) FreeLibrary(_hD3D8);
  _hD3D8 = nullptr;
  // Another window may have become current meanwhile, and it must stay so.
  if (_lpCurrent == this) _lpCurrent = nullptr;
}
