/*
 * Implements the Direct3D side of a window once for several back ends, with the Calls parameter
 * supplying the interface types, names and calls that differ between them. Opening runs from the
 * library to the Direct3D object, then to the present parameters and the device made from them;
 * releaseDevice undoes this in reverse. The present parameters are shared state: setters edit
 * them, the format searches read them, and creation and reset hand them to Direct3D. A reset needs
 * releaseDeviceObjects before it and restoreDeviceObjects after it.
 */
#ifndef KWINDOWDIRECT3DDEVICE_H
#define KWINDOWDIRECT3DDEVICE_H

// The device of the Direct3D 9 and Direct3D 8 window
// (render/win32/KWindowDirect3D.h): the library and the Direct3D object, the
// present parameters with their formats, the device with its software retry
// and its capabilities, the binding of the back end, and the device calls of
// the reset order and the scene. Included by a back end after its own
// Direct3D header, whose names it uses, and after its graphic's and batch's.

#include <string.h>

#include "core/KQEL.h"
#include "render/KDirect3DFormats.h"
#include "render/win32/KWindowDirect3D.h"

// Static, so there is one copy for each back end and not one for each window. A change made
// through a setter reaches the device only at the next CreateDevice or Reset.
template <class Calls>
typename Calls::PresentParams KWindowDirect3D<Calls>::_presentParams;
// The display format found by fillPresentParams, kept because full screen overwrites the back
// buffer format and setPresentMode needs the desktop one to go back to windowed.
template <class Calls>
int32_t KWindowDirect3D<Calls>::_nDesktopFormat = D3DFMT_UNKNOWN;
// Set by bindBackEnd and cleared by releaseDevice. It does not own the window.
template <class Calls>
typename Calls::Window *KWindowDirect3D<Calls>::_lpCurrent = nullptr;

// The handles start as null so that releaseDevice can run on a window whose opening stopped at any
// step.
template <class Calls>
KWindowDirect3D<Calls>::KWindowDirect3D(bool bDepthBuffer, bool bStencilBuffer, const char *lpszPrefix)
    : KWindowDirect3DBase(bDepthBuffer, bStencilBuffer, lpszPrefix),
      _hLibrary(nullptr),
      _lpD3D(nullptr),
      _lpDevice(nullptr) {}

// Gives kilobytes, not bytes, or 0 without a device. With 536870912 bytes free the result is
// 524288, and even the largest 32-bit byte count fits the signed result once converted.
template <class Calls>
int32_t KWindowDirect3D<Calls>::getAvailVidMem() {
  return _lpDevice ? (int32_t)bytesToKB(_lpDevice->GetAvailableTextureMem()) : 0;
}

template <class Calls>
bool KWindowDirect3D<Calls>::hasDevice() {
  return _lpDevice != nullptr;
}

template <class Calls>
int32_t KWindowDirect3D<Calls>::getBackBufferFormat() {
  return (int32_t)_presentParams.BackBufferFormat;
}

template <class Calls>
void KWindowDirect3D<Calls>::setBackBufferFormat(int32_t nFormat) {
  _presentParams.BackBufferFormat = (D3DFORMAT)nFormat;
}

template <class Calls>
void KWindowDirect3D<Calls>::getBackBufferSize(int32_t *lpWidth, int32_t *lpHeight) {
  *lpWidth = (int32_t)_presentParams.BackBufferWidth;
  *lpHeight = (int32_t)_presentParams.BackBufferHeight;
}

template <class Calls>
void KWindowDirect3D<Calls>::setBackBufferSize(int32_t nWidth, int32_t nHeight) {
  _presentParams.BackBufferWidth = (UINT)nWidth;
  _presentParams.BackBufferHeight = (UINT)nHeight;
}

// The answer holds for the current back buffer format only; after setBackBufferFormat or
// setPresentMode the same question can have another answer.
template <class Calls>
bool KWindowDirect3D<Calls>::checkFormat(int32_t nFormat, bool bRenderTarget) {
  return kCheckTextureFormat(_lpD3D, _presentParams.BackBufferFormat, nFormat, bRenderTarget);
}

template <class Calls>
int32_t KWindowDirect3D<Calls>::chooseFullscreenFormat() {
  // The format search takes a plain function and a user pointer, so this local type carries a
  // static function and the Direct3D object travels as the user pointer.
  struct Display {
    static bool accepts(int32_t nFormat, void *lpUser) {
      return Calls::checkDisplayFormat((typename Calls::Direct3D *)lpUser, nFormat);
    }
  };
  // The leading colons pick the free function; without them the name would find this method
  // itself.
  return ::chooseFullscreenFormat(_nRequestedDepth, Display::accepts, _lpD3D);
}

// Reads the back buffer format from the present parameters, so it must be called again whenever
// that format changes, as toggleFullScreen does.
template <class Calls>
bool KWindowDirect3D<Calls>::findDepthStencilFormat(int32_t *lpDepthBits, int32_t *lpStencilBits) {
  return kChooseDepthStencil(_lpD3D, &_presentParams, _bStencilBuffer, lpDepthBits, lpStencilBits);
}

// Rebuilds the parameters from zero, so values from an earlier window do not survive. The native
// window must already be open, because its handle goes into the present details.
template <class Calls>
void KWindowDirect3D<Calls>::fillPresentParams(int32_t nWidth, int32_t nHeight, bool bWindowed) {
  D3DDISPLAYMODE mode;
  // If the display mode cannot be read, the zeroed structure leaves the format at D3DFMT_UNKNOWN
  // instead of stack garbage.
  memset(&mode, 0, sizeof(mode));
  _lpD3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode);
  memset(&_presentParams, 0, sizeof(_presentParams));
  _nDesktopFormat = (int32_t)mode.Format;
  _presentParams.BackBufferFormat = mode.Format;
  _presentParams.BackBufferWidth = (UINT)nWidth;
  _presentParams.BackBufferHeight = (UINT)nHeight;
  _presentParams.BackBufferCount = 1;
  _presentParams.Windowed = bWindowed ? TRUE : FALSE;
  // Zero asks for the default refresh rate in full screen and is the one value Direct3D accepts
  // for a windowed device.
  _presentParams.FullScreen_RefreshRateInHz = 0;
  Calls::setPresentDetails(&_presentParams, _proc.hWnd);
  Calls::setSwapAndInterval(&_presentParams, _nMaxFrameRate);
}

// Changes mode, swap details and format, but neither the size nor the depth buffer format; the
// caller sets the size and repeats the depth search before the reset.
template <class Calls>
void KWindowDirect3D<Calls>::setPresentMode(bool bFullScreen) {
  _presentParams.Windowed = bFullScreen ? FALSE : TRUE;
  Calls::setSwapAndInterval(&_presentParams, _nMaxFrameRate);
  _presentParams.BackBufferFormat = (D3DFORMAT)(bFullScreen ? chooseFullscreenFormat() : _nDesktopFormat);
}

// Tries hardware vertex processing first when it is allowed, then software once. If software is
// the first choice, there is a single try. On failure _lpDevice is null again.
template <class Calls>
bool KWindowDirect3D<Calls>::createDevice() {
  typename Calls::Caps caps;
  HRESULT hr = _lpD3D->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps);
  if (FAILED(hr)) {
    KQEL::logMessage("%sGetDeviceCaps returned 0x%X, ERROR", _lpszPrefix, (unsigned)hr);
    return false;
  }
  // The adapter name comes from identifyAdapter, which must therefore run earlier.
  bool bHardware = useHardwareVertexProcessing(caps.VertexProcessingCaps != 0, _szAdapterName);
  // The device must leave the FPU in double precision: the script host relies on it.
  DWORD nFlags = D3DCREATE_FPU_PRESERVE;
  for (int nTry = 0; nTry < 2; nTry++) {
    DWORD nProcessing = bHardware ? D3DCREATE_HARDWARE_VERTEXPROCESSING : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    // A test hook that fails a set number of attempts without calling Direct3D. Starting with
    // hardware, a count of 1 fails that try and lets the software one run for real; a count of 2
    // makes createDevice return false.
    if (Window::_seams.nCreateDeviceFailures > 0) {
      Window::_seams.nCreateDeviceFailures--;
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
    if (Calls::kCreateFailureNamesFormat) {
      KQEL::logMessage("%sCreateDevice returned 0x%08X for pixel format %d, ERROR", _lpszPrefix, (unsigned)hr,
                       (int)_presentParams.BackBufferFormat);
    } else {
      KQEL::logMessage("%sCreateDevice returned 0x%08X, ERROR", _lpszPrefix, (unsigned)hr);
    }
    _lpDevice = nullptr;
    return false;
  }
  KQEL::logMessage("%sdevice created successfully", _lpszPrefix);
  return true;
}

// Asks the device how it was made, which also covers the software retry. If the query fails,
// nothing is logged.
template <class Calls>
void KWindowDirect3D<Calls>::logVertexProcessing() {
  D3DDEVICE_CREATION_PARAMETERS creation;
  if (FAILED(_lpDevice->GetCreationParameters(&creation))) return;
  // The device was made with one of the two (createDevice).
  bool bHardware = (creation.BehaviorFlags & D3DCREATE_HARDWARE_VERTEXPROCESSING) != 0;
  KQEL::logMessage("%sdisplay adapter uses %s vertex processing", _lpszPrefix, bHardware ? "hardware" : "software");
}

// A failure leaves what was already opened in the fields; releaseDevice copes with each
// combination of set and null handles.
template <class Calls>
bool KWindowDirect3D<Calls>::openLibrary() {
  typedef typename Calls::Direct3D *(WINAPI * CreateFunction)(UINT nSdkVersion);
  _hLibrary = LoadLibraryW(Window::_seams.lpszLibrary);
  if (!_hLibrary) {
    KQEL::logMessage("%scouldn't open %s, ERROR", _lpszPrefix, Calls::kLibraryName);
    return false;
  }
  // The detour through a void pointer avoids a warning about casting between unrelated function
  // types.
  CreateFunction lpCreate = (CreateFunction)(void *)GetProcAddress(_hLibrary, Calls::kCreateFunction);
  if (!lpCreate) {
    KQEL::logMessage("%scouldn't map %s, ERROR", _lpszPrefix, Calls::kCreateFunction);
    return false;
  }
  // Direct3D returns null here when the runtime does not accept the SDK version.
  _lpD3D = lpCreate(Calls::kSdkVersion);
  if (!_lpD3D) {
    KQEL::logMessage("%sfailed to initialize %s interface, ERROR", _lpszPrefix, Calls::kInterfaceName);
    return false;
  }
  return true;
}

template <class Calls>
void KWindowDirect3D<Calls>::identifyAdapter() {
  typename Calls::AdapterIdentifier id;
  memset(&id, 0, sizeof(id));
  // On failure the stored adapter name stays as it was.
  if (FAILED(_lpD3D->GetAdapterIdentifier(D3DADAPTER_DEFAULT, 0, &id))) return;
  // The last byte of both strings is forced to zero before they are printed, so a full buffer
  // cannot run on.
  id.Description[sizeof(id.Description) - 1] = 0;
  id.Driver[sizeof(id.Driver) - 1] = 0;
  KQEL::logMessage("%sdisplay adapter is '%s': vendor 0x%04X, device 0x%04X, subsystem 0x%08X", _lpszPrefix,
                   id.Description, (unsigned)id.VendorId, (unsigned)id.DeviceId, (unsigned)id.SubSysId);
  KQEL::logMessage("%sdisplay driver is '%s'", _lpszPrefix, id.Driver);
  strncpy(_szAdapterName, id.Description, sizeof(_szAdapterName) - 1);
  // strncpy writes no terminator when the description fills the space it is given.
  _szAdapterName[sizeof(_szAdapterName) - 1] = 0;
}

// Returns the HRESULT, negative on failure, and in that case leaves the capability fields
// untouched.
template <class Calls>
long KWindowDirect3D<Calls>::readDeviceCaps() {
  typename Calls::Caps caps;
  HRESULT hr = _lpDevice->GetDeviceCaps(&caps);
  if (FAILED(hr)) return hr;
  // The capability bit states a restriction, so its absence means that non-square textures work.
  _bNonSquareTextures = !(caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY);
  _nMaxTextureWidth = (int32_t)caps.MaxTextureWidth;
  _nMaxTextureHeight = (int32_t)caps.MaxTextureHeight;
  _nTextureMemory = _lpDevice->GetAvailableTextureMem();
  return hr;
}

// Runs at creation and again after each restore, because the back buffer surfaces do not outlive a
// reset.
template <class Calls>
void KWindowDirect3D<Calls>::bindBackEnd() {
  Window *lpWindow = static_cast<Window *>(this);
  Graphic::createBackBufferSurfaces(lpWindow);
  Batch::bindWindow(lpWindow);
  _lpCurrent = lpWindow;
}

// The library goes last, since the code behind both Release calls lives in it. Nulling each handle
// makes a second call harmless.
template <class Calls>
void KWindowDirect3D<Calls>::releaseDevice() {
  if (_lpDevice) _lpDevice->Release();
  _lpDevice = nullptr;
  if (_lpD3D) _lpD3D->Release();
  _lpD3D = nullptr;
  if (_hLibrary) FreeLibrary(_hLibrary);
  _hLibrary = nullptr;
  // Another window of this back end may have been bound since, and its pointer must stay.
  if (_lpCurrent == this) _lpCurrent = nullptr;
}

// Counts attempts, including failed ones. Direct3D refuses a reset while objects in its default
// memory pool are alive, hence releaseDeviceObjects beforehand.
template <class Calls>
long KWindowDirect3D<Calls>::resetDevice() {
  _nDeviceResets++;
  return _lpDevice->Reset(&_presentParams);
}

template <class Calls>
void KWindowDirect3D<Calls>::releaseDeviceObjects(bool bFull) {
  Calls::Shader::releaseAllShaders();
  Batch::releaseAllBuffers();
  Graphic::releaseDeviceObjects(bFull);
  // The window goes with a full release: no batch keeps its device or depth.
  if (bFull) Batch::bindWindow(nullptr);
}

// The counterpart of releaseDeviceObjects after a successful reset. Binding comes last and points
// graphics and batches at the window again.
template <class Calls>
void KWindowDirect3D<Calls>::restoreDeviceObjects() {
  Graphic::reloadRenderTargets();
  Batch::createAllBuffers();
  Calls::Shader::recreateAllShaders();
  bindBackEnd();
}

template <class Calls>
long KWindowDirect3D<Calls>::setViewport(int32_t x, int32_t y, int32_t w, int32_t h) {
  return Calls::setViewport(_lpDevice, x, y, w, h);
}

template <class Calls>
bool KWindowDirect3D<Calls>::beginScene() {
  return SUCCEEDED(_lpDevice->BeginScene());
}

template <class Calls>
void KWindowDirect3D<Calls>::endScene() {
  _lpDevice->EndScene();
}

template <class Calls>
void KWindowDirect3D<Calls>::clearTarget(uint32_t nColor) {
  // Only the colour is cleared; the depth and stencil arguments are ignored without their flags.
  _lpDevice->Clear(0, nullptr, D3DCLEAR_TARGET, nColor, 1.0f, 0);
}

template <class Calls>
void KWindowDirect3D<Calls>::present() {
  _lpDevice->Present(nullptr, nullptr, nullptr, nullptr);
}

// A null matrix leaves that transform as the device has it. The casts need KMatrix to hold its
// values in the layout of D3DMATRIX.
template <class Calls>
void KWindowDirect3D<Calls>::sendTransforms(const KMatrix *lpProjection, const KMatrix *lpView,
                                            const KMatrix *lpWorld) {
  if (lpProjection) _lpDevice->SetTransform(D3DTS_PROJECTION, (const D3DMATRIX *)lpProjection->m);
  if (lpView) _lpDevice->SetTransform(D3DTS_VIEW, (const D3DMATRIX *)lpView->m);
  if (lpWorld) _lpDevice->SetTransform(D3DTS_WORLD, (const D3DMATRIX *)lpWorld->m);
}

#endif
