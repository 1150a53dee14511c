// Opening and closing the Direct3D 9 window: library, window class and
// window, device with its formats and capabilities, requirements.
#include <string.h>

#include "core/KQEL.h"
#include "render/d3d9/KBatchD3D9.h"
#include "render/d3d9/KGraphicD3D9.h"
#include "render/d3d9/KPixelShaderD3D9.h"
#include "render/d3d9/KWindowD3D9.h"
// After the device header, whose names it uses.
#include "render/KDirect3DFormats.h"

namespace {

typedef IDirect3D9 *(WINAPI *Direct3DCreate9Function)(UINT nSdkVersion);

// Callback for the full-screen format search: lpUser carries the IDirect3D9 interface. The same
// format is asked for as display and back buffer, and the final FALSE asks about full screen, not
// a window.
bool checkDisplayFormat(int32_t nFormat, void *lpUser) {
  IDirect3D9 *lpD3D = (IDirect3D9 *)lpUser;
  return SUCCEEDED(lpD3D->CheckDeviceType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, (D3DFORMAT)nFormat, (D3DFORMAT)nFormat,
                                          FALSE));
}

}  // namespace

bool KWindowD3D9::checkFormat(int32_t nFormat, bool bRenderTarget) {
  return kCheckTextureFormat(_lpD3D, _presentParams.BackBufferFormat, nFormat, bRenderTarget);
}

int32_t KWindowD3D9::chooseFullscreenFormat() {
  // The leading :: reaches the free function, which the member of the same name would otherwise
  // hide.
  return ::chooseFullscreenFormat(_nRequestedDepth, checkDisplayFormat, _lpD3D);
}

bool KWindowD3D9::findDepthStencilFormat(int32_t *lpDepthBits, int32_t *lpStencilBits) {
  return kChooseDepthStencil(_lpD3D, &_presentParams, _bStencilBuffer, lpDepthBits, lpStencilBits);
}

// Starts the parameters again from zero, so whatever was chosen in them earlier, such as a depth
// format, is lost and has to be chosen after this call. The desktop's format is kept in
// _desktopFormat for setPresentMode to go back to.
void KWindowD3D9::fillPresentParams(int32_t nWidth, int32_t nHeight, bool bWindowed) {
  D3DDISPLAYMODE mode;
  // Zeroed first, so a failed mode query leaves the format at D3DFMT_UNKNOWN instead of stack
  // rubbish.
  memset(&mode, 0, sizeof(mode));
  _lpD3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode);
  memset(&_presentParams, 0, sizeof(_presentParams));
  _desktopFormat = mode.Format;
  _presentParams.BackBufferFormat = mode.Format;
  _presentParams.BackBufferWidth = (UINT)nWidth;
  _presentParams.BackBufferHeight = (UINT)nHeight;
  // The copy swap effect below allows no more than one back buffer.
  _presentParams.BackBufferCount = 1;
  // The back buffer keeps the presented frame until the next one is drawn, so
  // a picture saved between frames (a script in the game's tick) is that frame.
  _presentParams.SwapEffect = D3DSWAPEFFECT_COPY;
  _presentParams.hDeviceWindow = _proc.hWnd;
  _presentParams.Windowed = bWindowed ? TRUE : FALSE;
  _presentParams.FullScreen_RefreshRateInHz = 0;
  // Just a negative rate presents at once: -1 gives IMMEDIATE, while 0 and 60 both wait for the
  // vertical retrace.
  _presentParams.PresentationInterval = _nMaxFrameRate < 0 ? D3DPRESENT_INTERVAL_IMMEDIATE : D3DPRESENT_INTERVAL_ONE;
}

// Changes the parameters alone; the device sees them at its next creation or Reset. Size and
// window handle stay as they were.
void KWindowD3D9::setPresentMode(bool bFullScreen) {
  _presentParams.Windowed = bFullScreen ? FALSE : TRUE;
  _presentParams.PresentationInterval = _nMaxFrameRate < 0 ? D3DPRESENT_INTERVAL_IMMEDIATE : D3DPRESENT_INTERVAL_ONE;
  _presentParams.BackBufferFormat = bFullScreen ? (D3DFORMAT)chooseFullscreenFormat() : _desktopFormat;
}

bool KWindowD3D9::createDevice() {
  D3DCAPS9 caps;
  HRESULT hr = _lpD3D->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps);
  if (FAILED(hr)) {
    KQEL::logMessage("D3D9: GetDeviceCaps returned 0x%X, ERROR", (unsigned)hr);
    return false;
  }
  // The adapter's name takes part in the choice, so identifyAdapter has to run before this for it
  // to count.
  bool bHardware = useHardwareVertexProcessing(caps.VertexProcessingCaps != 0, _szAdapterName);
  // The device must leave the FPU in double precision: the script host relies on it.
  DWORD nFlags = D3DCREATE_FPU_PRESERVE;
  // At most two tries: hardware vertex processing first, then software. A start in software gets
  // one try, because its failure breaks out below.
  for (int nTry = 0; nTry < 2; nTry++) {
    DWORD nProcessing = bHardware ? D3DCREATE_HARDWARE_VERTEXPROCESSING : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    // Each simulated failure uses up one try. With a count of 1 and hardware chosen, the first try
    // fails here and the second asks the device for software processing; a count of 2 fails both.
    if (_seams.nCreateDeviceFailures > 0) {
      _seams.nCreateDeviceFailures--;
      hr = D3DERR_NOTAVAILABLE;
    } else {
      hr = _lpD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, _proc.hWnd, nFlags | nProcessing, &_presentParams,
                                &_lpDevice);
    }
    if (SUCCEEDED(hr)) break;
    _lpDevice = nullptr;
    if (!bHardware) break;
    bHardware = false;
  }
  if (FAILED(hr) || !_lpDevice) {
    KQEL::logMessage("D3D9: CreateDevice returned 0x%08X, ERROR", (unsigned)hr);
    _lpDevice = nullptr;
    return false;
  }
  KQEL::logMessage("D3D9: device created successfully");
  return true;
}

// Asks the device itself, since createDevice may have fallen back to software after choosing
// hardware. A failed query is logged as software.
void KWindowD3D9::logVertexProcessing() {
  D3DDEVICE_CREATION_PARAMETERS creation;
  bool bHardware = SUCCEEDED(_lpDevice->GetCreationParameters(&creation)) &&
                   (creation.BehaviorFlags & D3DCREATE_HARDWARE_VERTEXPROCESSING);
  KQEL::logMessage("D3D9: display adapter uses %s vertex processing", bHardware ? "hardware" : "software");
}

// A failure part way keeps what was already opened in the members, and releaseDevice lets go of
// it.
bool KWindowD3D9::openLibrary() {
  _hD3D9 = LoadLibraryW(_seams.lpszLibrary);
  if (!_hD3D9) {
    KQEL::logMessage("D3D9: couldn't open d3d9.dll, ERROR");
    return false;
  }
  Direct3DCreate9Function lpCreate = (Direct3DCreate9Function)(void *)GetProcAddress(_hD3D9, "Direct3DCreate9");
  if (!lpCreate) {
    KQEL::logMessage("D3D9: couldn't map Direct3DCreate9, ERROR");
    return false;
  }
  _lpD3D = lpCreate(32);
  if (!_lpD3D) {
    KQEL::logMessage("D3D9: failed to initialize Direct3D9 interface, ERROR");
    return false;
  }
  return true;
}

void KWindowD3D9::identifyAdapter() {
  D3DADAPTER_IDENTIFIER9 id;
  // If the query fails, the log shows empty names and zero numbers.
  memset(&id, 0, sizeof(id));
  _lpD3D->GetAdapterIdentifier(D3DADAPTER_DEFAULT, 0, &id);
  id.Description[sizeof(id.Description) - 1] = 0;
  id.Driver[sizeof(id.Driver) - 1] = 0;
  KQEL::logMessage("D3D9: display adapter is '%s': vendor 0x%04X, device 0x%04X, subsystem 0x%08X", id.Description,
                   (unsigned)id.VendorId, (unsigned)id.DeviceId, (unsigned)id.SubSysId);
  KQEL::logMessage("D3D9: display driver is '%s'", id.Driver);
  // strncpy writes no terminator when the source fills the space, so the last byte is set by hand.
  strncpy(_szAdapterName, id.Description, sizeof(_szAdapterName) - 1);
  _szAdapterName[sizeof(_szAdapterName) - 1] = 0;
}

long KWindowD3D9::readDeviceCaps() {
  D3DCAPS9 caps;
  HRESULT hr = _lpDevice->GetDeviceCaps(&caps);
  // The size limits and texture flags keep their former values when the device gives no answer.
  if (FAILED(hr)) return hr;
  _bNonSquareTextures = !(caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY);
  _nMaxTextureWidth = (int32_t)caps.MaxTextureWidth;
  _nMaxTextureHeight = (int32_t)caps.MaxTextureHeight;
  _nTextureMemory = _lpDevice->GetAvailableTextureMem();
  return hr;
}

// Runs again after each reset through restoreDeviceObjects, because the back-buffer surfaces
// fetched before it belong to the old swap chain.
void KWindowD3D9::bindBackEnd() {
  KGraphicD3D9::createBackBufferSurfaces(this);
  KBatchD3D9::bindWindow(this);
  _lpCurrent = this;
}

// The order matters: device, then interface, then library, because the code behind both interfaces
// lives in the DLL. Cleared pointers let it run again or after a partial opening.
void KWindowD3D9::releaseDevice() {
  if (_lpDevice) _lpDevice->Release();
  _lpDevice = nullptr;
  if (_lpD3D) _lpD3D->Release();
  _lpD3D = nullptr;
  if (_hD3D9) FreeLibrary(_hD3D9);
  _hD3D9 = nullptr;
  // Another window may have become current since, and it keeps its place.
  if (_lpCurrent == this) _lpCurrent = nullptr;
}
