// Opening and closing the Direct3D 11 window: the libraries loaded at run
// time, the DXGI factory and adapter, the device and its swap chain, the
// first frames, and the clean-up in the reverse order.
#include <string.h>

#include <vector>

#include "core/KQEL.h"
#include "render/KGestureArea.h"
#include "render/KInput.h"
#include "render/KTextBatchRelease.h"
#include "render/KWindowCaps.h"
#include "render/d3d11/KBatchD3D11.h"
#include "render/d3d11/KD3D11Objects.h"
#include "render/d3d11/KGraphicD3D11.h"
#include "render/d3d11/KPixelShaderD3D11.h"
#include "render/d3d11/KShaderProgramD3D11.h"
#include "render/d3d11/KWindowD3D11.h"

namespace {

// Builds the window in stages and takes it down again. createGameWindow settles the picture's
// size, opens the native window, creates the device and its resources, shows the first frames and
// only then connects drawing and input. Each stage stores what it makes in the window's fields and
// stops the creation when it fails. cleanup works from those same fields, so it can follow a
// complete creation or a partial one, and it releases device objects before the libraries whose
// code they run.
typedef HRESULT(WINAPI *CreateDXGIFactoryFunction)(REFIID, void **);
typedef HRESULT(WINAPI *D3D11CreateDeviceFunction)(IDXGIAdapter *, D3D_DRIVER_TYPE, HMODULE, UINT,
                                                    const D3D_FEATURE_LEVEL *, UINT, UINT, ID3D11Device **,
                                                    D3D_FEATURE_LEVEL *, ID3D11DeviceContext **);

// Takes the handle's address so that it can be nulled: a second cleanup then finds nothing to
// free.
void freeLibrary(HMODULE *lpModule) {
  if (*lpModule) FreeLibrary(*lpModule);
  *lpModule = nullptr;
}

}  // namespace

KWindowD3D11::~KWindowD3D11() {
  // The callbacks go first, so that closing the native window during cleanup finds none to call.
  _lpCallBack = nullptr;
  _lpQELCallBack = nullptr;
  cleanup();
  leaveCurrentWindow();
  if (_lpCurrent == this) _lpCurrent = nullptr;
}

// Loading at run time lets the program start on a system without these libraries and report the
// failure here. On failure it cleans up by itself, which also closes the native window opened
// earlier.
bool KWindowD3D11::loadLibraries() {
  _hDXGILibrary = LoadLibraryW(L"DXGI.dll");
  if (!_hDXGILibrary) {
    cleanup();
    KQEL::logMessage("D3D11: couldn't open dxgi.dll, ERROR");
    return false;
  }
  if (!GetProcAddress(_hDXGILibrary, "CreateDXGIFactory")) {
    KQEL::logMessage("D3D11: couldn't map CreateDXGIFactory, ERROR");
    cleanup();
    return false;
  }
  _hD3D11Library = LoadLibraryW(_seams.lpszD3D11Library);
  if (!_hD3D11Library) {
    cleanup();
    KQEL::logMessage("D3D11: couldn't open d3d11.dll, ERROR");
    return false;
  }
  // Both exports are checked in this method, which is why createDevice uses the addresses it looks
  // up without testing them.
  if (!GetProcAddress(_hD3D11Library, "D3D11CreateDevice")) {
    KQEL::logMessage("D3D11: couldn't map D3D11CreateDevice, ERROR");
    cleanup();
    return false;
  }
  return true;
}

// Looks only at the first adapter and its first output. An adapter with no output attached makes
// EnumOutputs fail, and with it the creation of the window.
bool KWindowD3D11::readAdapter() {
  IDXGIAdapter *lpAdapter = nullptr;
  IDXGIOutput *lpOutput = nullptr;
  HRESULT hr = _lpDXGIFactory->EnumAdapters(0, &lpAdapter);
  if (FAILED(hr)) {
    KQEL::logMessage("D3D11: EnumAdapters returned 0x%X, ERROR", (unsigned)hr);
    return false;
  }
  // Shared exit once the adapter is held: it logs, releases both objects and returns false, so
  // each check below needs a single line.
  auto fail = [&](const char *lpszFormat, HRESULT hrFailed) {
    KQEL::logMessage(lpszFormat, (unsigned)hrFailed);
    kRelease(&lpOutput);
    kRelease(&lpAdapter);
    return false;
  };
  hr = lpAdapter->EnumOutputs(0, &lpOutput);
  if (FAILED(hr)) return fail("D3D11: EnumOutputs returned 0x%X, ERROR", hr);
  UINT nModes = 0;
  // With a null list the call only counts the modes; the second call fills a vector of that size.
  // With a count of zero the second call is skipped.
  hr = lpOutput->GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_ENUM_MODES_INTERLACED, &nModes, nullptr);
  if (FAILED(hr)) return fail("D3D11: GetDisplayModeList returned 0x%X, ERROR", hr);
  std::vector<DXGI_MODE_DESC> modes(nModes);
  hr = nModes ? lpOutput->GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_ENUM_MODES_INTERLACED, &nModes,
                                             modes.data())
              : S_OK;
  if (FAILED(hr)) return fail("D3D11: GetDisplayModeList returned 0x%X, ERROR", hr);
  // The last mode of the back buffer's size gives the refresh rate; 0/0 (the default) when none has it.
  _refreshRate.Numerator = _refreshRate.Denominator = 0;
  // Bounded by both counts, because the second call may change nModes. If 1920x1080 is listed at
  // 60 Hz and then at 75 Hz, 75 Hz is kept.
  for (UINT i = 0; i < nModes && i < modes.size(); i++) {
    if ((int32_t)modes[i].Width == _nBackBufferWidth && (int32_t)modes[i].Height == _nBackBufferHeight) {
      _refreshRate = modes[i].RefreshRate;
    }
  }
  DXGI_ADAPTER_DESC desc;
  hr = lpAdapter->GetDesc(&desc);
  if (FAILED(hr)) return fail("D3D11: GetDesc(adapter) returned 0x%X, ERROR", hr);
  _nDedicatedVideoMemory = (uint64_t)desc.DedicatedVideoMemory;
  // Converts the UTF-16 description to the system's ANSI code page, with '?' for characters it
  // lacks. At most 255 bytes are written to the 256-byte array, so index nBytes is still inside
  // it; a failed conversion returns 0 and leaves an empty name.
  int nBytes = WideCharToMultiByte(CP_ACP, 0, desc.Description, -1, _szAdapterName, (int)sizeof(_szAdapterName) - 1,
                                   "?", nullptr);
  _szAdapterName[nBytes > 0 ? nBytes : 0] = 0;
  _szAdapterName[sizeof(_szAdapterName) - 1] = 0;
  kRelease(&lpOutput);
  kRelease(&lpAdapter);
  return true;
}

// Needs the back-buffer size and the native window to be set already. When a later step fails, the
// objects made so far stay in their fields, where cleanup finds them.
bool KWindowD3D11::createDevice() {
  if (!loadLibraries()) return false;
  CreateDXGIFactoryFunction lpCreateFactory =
      (CreateDXGIFactoryFunction)(void *)GetProcAddress(_hDXGILibrary, "CreateDXGIFactory");
  D3D11CreateDeviceFunction lpCreateDevice =
      (D3D11CreateDeviceFunction)(void *)GetProcAddress(_hD3D11Library, "D3D11CreateDevice");

  _bVSync = true;
  HRESULT hr = lpCreateFactory(__uuidof(IDXGIFactory), (void **)&_lpDXGIFactory);
  if (FAILED(hr)) {
    KQEL::logMessage("D3D11: CreateDXGIFactory returned 0x%X, ERROR", (unsigned)hr);
    return false;
  }
  if (!readAdapter()) return false;

  DXGI_SWAP_CHAIN_DESC desc;
  // Fields not set below stay 0, among them the sample quality and the flags.
  memset(&desc, 0, sizeof(desc));
  desc.BufferDesc.Width = (UINT)_nBackBufferWidth;
  desc.BufferDesc.Height = (UINT)_nBackBufferHeight;
  if (_bVSync) {
    desc.BufferDesc.RefreshRate = _refreshRate;
  } else {
    desc.BufferDesc.RefreshRate.Denominator = 1;
  }
  // getBackBufferAsImage copies the back buffer into a staging texture of this format, and
  // CopyResource needs the two to be compatible, so change them together.
  desc.BufferDesc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
  desc.SampleDesc.Count = 1;
  desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
  desc.BufferCount = 1;
  desc.OutputWindow = _proc.hWnd;
  desc.Windowed = !_proc.bFullScreen;
  // The buffer keeps the presented frame until the next one is drawn, so a
  // picture saved between frames (a script in the game's tick) is that frame.
  desc.SwapEffect = DXGI_SWAP_EFFECT_SEQUENTIAL;

  // Only one level is offered, so hardware that lacks it makes the call fail instead of giving a
  // device of a lower level.
  D3D_FEATURE_LEVEL nLevel = _seams.nFeatureLevel;
  hr = lpCreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, &nLevel, 1,
                      D3D11_SDK_VERSION, &_lpD3DDevice, nullptr, &_lpD3DContext);
  if (FAILED(hr)) {
    KQEL::logMessage("D3D11: D3D11CreateDevice returned 0x%X, ERROR", (unsigned)hr);
    return false;
  }
  hr = _lpDXGIFactory->CreateSwapChain(_lpD3DDevice, &desc, &_lpSwapChain);
  if (FAILED(hr)) {
    KQEL::logMessage("D3D11: CreateSwapChain returned 0x%X, ERROR", (unsigned)hr);
    return false;
  }
  KQEL::logMessage("D3D11: device created successfully");
  return true;
}

void KWindowD3D11::releaseDevice() {
  // DXGI does not allow a swap chain to be released while it is in full screen, so it is switched
  // to windowed first.
  if (_lpSwapChain) _lpSwapChain->SetFullscreenState(FALSE, nullptr);
  // The shader code's shared pointers are cleared only when they name this device; those of
  // another window's device stay.
  if (KShaderProgramD3D11::_lpDevice == _lpD3DDevice) {
    KShaderProgramD3D11::_lpDevice = nullptr;
    KShaderProgramD3D11::_lpContext = nullptr;
  }
  kRelease(&_lpD3DContext);
  if (_lpD3DDevice) {
    kRelease(&_lpD3DDevice);
    KQEL::logMessage("D3D11: device released");
  }
  kRelease(&_lpSwapChain);
}

void KWindowD3D11::cleanup() {
  releaseSystemState();
  if (_lpD3DDevice) {
    // What lives on the device goes before it: the fonts' batch first.
    kReleaseTextBatch();
    KInput::cleanup();
  }
  KPixelShaderD3D11::releaseAll();
  KBatchD3D11::releaseAll();
  KGraphicD3D11::releaseAll();
  releaseRenderingResources();
  // The device and factory must go before the libraries are freed below, because their Release
  // methods run code inside those DLLs.
  releaseDevice();
  kRelease(&_lpDXGIFactory);
  freeLibrary(&_hD3D11Library);
  freeLibrary(&_hDXGILibrary);
  // Noted before the window is closed, so the message appears only when there was one to close.
  bool bHadWindow = _proc.hWnd != nullptr;
  closeNativeWindow();
  if (bHadWindow) KQEL::logMessage("D3D11: cleaned up");
}

void KWindowD3D11::bindBackEndAndInput(bool bOnPicture) {
  bindBackEnd();
  KInput::initialize(this);
  if (bOnPicture || _bActualWindowedSize) setPointerTransform(true);
  setCurrentWindow(this);
  KGestureArea::setScreenSize();
}

bool KWindowD3D11::createGameWindow(int32_t nWidth, int32_t nHeight, int32_t nDepth, bool bWindowed,
                                    const char *lpszTitle, int32_t) {
  KWindowCreation creation = beginGameWindow(nWidth, nHeight, bWindowed);
  if (!registerClassForMode(&bWindowed, &creation)) return failGameWindow(creation);
  _proc.bSkipFocusWait = false;
  _bRestoreFullScreen = false;
  // The depth is only kept for getWindowDepth and the log; the swap chain's format does not depend
  // on it.
  _nRequestedDepth = nDepth;
  // Fills in the back-buffer size, which the native window, the display-mode search and the swap
  // chain below all use.
  placeGamePicture(nWidth, nHeight, &_nBackBufferWidth, &_nBackBufferHeight);
  if (!openNativeWindow(_nBackBufferWidth, _nBackBufferHeight, bWindowed, lpszTitle)) return failGameWindow(creation);
  if (!createDevice()) return failGameWindow(creation);
  if (!createRenderingResources()) return failGameWindow(creation);

  if (_proc.bFullScreen) {
    KQEL::logMessage("D3D11: switched to fullscreen mode, %dx%dx%d", (int)_nBackBufferWidth, (int)_nBackBufferHeight,
                     (int)_nRequestedDepth);
  }
  _bNonSquareTextures = true;
  KQEL::logMessage("D3D11: %llu MB of VRAM available", (unsigned long long)bytesToMB(_nDedicatedVideoMemory));
  showGameWindow(_nBackBufferWidth, _nBackBufferHeight);

  resetPipelineState();
  // viewSizes reads the render size, so it must be set before setDefaultWorldView and any drawing;
  // until a render target is used it equals the game's size.
  _nRenderWidth = _nOutputTextureWidth = _layout.nGameWidth;
  _nRenderHeight = _nOutputTextureHeight = _layout.nGameHeight;
  _bRenderingToTarget = false;
  showFirstFrames();
  // The first frames come before this, so the picture's viewport and default view are set
  // afterwards for the game's own drawing.
  setPictureViewport();
  setDefaultWorldView();

  bindBackEndAndInput(clipPointerAtCreation());
  finishGameWindow();
  // Marks a frame as running, so that the first frame's end finds a scene to close.
  _bFrameOpen = true;
  return true;
}
