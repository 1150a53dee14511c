// Opening and closing the Direct3D 9 window: library, window class and
// window, device with its formats and capabilities, requirements.
#include <string.h>

#include "core/KQEL.h"
#include "render/KGraphic.h"
#include "render/KInput.h"
#include "render/KGestureArea.h"
#include "render/KTextBatchRelease.h"
#include "render/d3d9/KBatchD3D9.h"
#include "render/d3d9/KGraphicD3D9.h"
#include "render/d3d9/KPixelShaderD3D9.h"
#include "render/d3d9/KWindowD3D9.h"

namespace {

typedef IDirect3D9 *(WINAPI *Direct3DCreate9Function)(UINT nSdkVersion);
const char *supported(bool bSupported) { return bSupported ? "supported" : "NOT supported"; }

struct FormatQuery {
  IDirect3D9 *lpD3D;
  D3DFORMAT adapterFormat;
  DWORD nUsage;
  D3DRESOURCETYPE type;
};

bool checkFormat(int32_t nFormat, void *lpUser) {
  FormatQuery *q = (FormatQuery *)lpUser;
  return SUCCEEDED(q->lpD3D->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, q->adapterFormat, q->nUsage,
                                               q->type, (D3DFORMAT)nFormat));
}

bool checkDisplayFormat(int32_t nFormat, void *lpUser) {
  IDirect3D9 *lpD3D = (IDirect3D9 *)lpUser;
  return SUCCEEDED(lpD3D->CheckDeviceType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, (D3DFORMAT)nFormat, (D3DFORMAT)nFormat,
                                          FALSE));
}

bool checkDepthStencil(int32_t nFormat, void *lpUser) {
  IDirect3D9 *lpD3D = (IDirect3D9 *)lpUser;
  D3DFORMAT backBuffer = KWindowD3D9::_presentParams.BackBufferFormat;
  return SUCCEEDED(lpD3D->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, backBuffer, D3DUSAGE_DEPTHSTENCIL,
                                            D3DRTYPE_SURFACE, (D3DFORMAT)nFormat)) &&
         SUCCEEDED(lpD3D->CheckDepthStencilMatch(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, backBuffer, backBuffer,
                                                 (D3DFORMAT)nFormat));
}

}  // namespace

D3DFORMAT KWindowD3D9::chooseFullscreenFormat() {
  return (D3DFORMAT)::chooseFullscreenFormat(_nRequestedDepth, checkDisplayFormat, _lpD3D);
}

bool KWindowD3D9::findDepthStencilFormat(int32_t *lpDepthBits, int32_t *lpStencilBits) {
  if (_presentParams.EnableAutoDepthStencil) return true;
  KDepthStencilFormat format;
  bool bFound = ::findDepthStencilFormat(_bStencilBuffer, checkDepthStencil, _lpD3D, &format);
  *lpDepthBits = format.nDepthBits;
  *lpStencilBits = format.nStencilBits;
  if (bFound) {
    _presentParams.EnableAutoDepthStencil = TRUE;
    _presentParams.AutoDepthStencilFormat = (D3DFORMAT)format.nFormat;
  }
  return bFound;
}

void KWindowD3D9::fillPresentParams(int32_t nWidth, int32_t nHeight, bool bWindowed) {
  _presentParams.BackBufferWidth = (UINT)nWidth;
  _presentParams.BackBufferHeight = (UINT)nHeight;
  _presentParams.BackBufferCount = 1;
  _presentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
  _presentParams.hDeviceWindow = _proc.hWnd;
  _presentParams.Windowed = bWindowed ? TRUE : FALSE;
  _presentParams.FullScreen_RefreshRateInHz = 0;
  setPresentInterval();
}

void KWindowD3D9::setPresentInterval() {
  _presentParams.PresentationInterval = _nMaxFrameRate < 0 ? D3DPRESENT_INTERVAL_IMMEDIATE : D3DPRESENT_INTERVAL_ONE;
}

bool KWindowD3D9::createDevice() {
  D3DCAPS9 caps;
  HRESULT hr = _lpD3D->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps);
  if (FAILED(hr)) {
    KQEL::logMessage("D3D9: GetDeviceCaps returned 0x%X, ERROR", (unsigned)hr);
    return false;
  }
  bool bHardware = useHardwareVertexProcessing(caps.VertexProcessingCaps != 0, _szAdapterName);
  // The device must leave the FPU in double precision: the script host relies on it.
  DWORD nFlags = D3DCREATE_FPU_PRESERVE;
  for (int nTry = 0; nTry < 2; nTry++) {
    DWORD nProcessing = bHardware ? D3DCREATE_HARDWARE_VERTEXPROCESSING : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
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

void KWindowD3D9::logDeviceCaps() {
  D3DDEVICE_CREATION_PARAMETERS creation;
  bool bHardware = SUCCEEDED(_lpDevice->GetCreationParameters(&creation)) &&
                   (creation.BehaviorFlags & D3DCREATE_HARDWARE_VERTEXPROCESSING);
  KQEL::logMessage("D3D9: display adapter uses %s vertex processing", bHardware ? "hardware" : "software");
}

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
  memset(&id, 0, sizeof(id));
  _lpD3D->GetAdapterIdentifier(D3DADAPTER_DEFAULT, 0, &id);
  id.Description[sizeof(id.Description) - 1] = 0;
  id.Driver[sizeof(id.Driver) - 1] = 0;
  KQEL::logMessage("D3D9: display adapter is '%s': vendor 0x%04X, device 0x%04X, subsystem 0x%08X", id.Description,
                   (unsigned)id.VendorId, (unsigned)id.DeviceId, (unsigned)id.SubSysId);
  KQEL::logMessage("D3D9: display driver is '%s'", id.Driver);
  strncpy(_szAdapterName, id.Description, sizeof(_szAdapterName) - 1);
  _szAdapterName[sizeof(_szAdapterName) - 1] = 0;
}

bool KWindowD3D9::createDeviceAndBuffers(int32_t nWidth, int32_t nHeight, bool bWindowed) {
  D3DDISPLAYMODE mode;
  memset(&mode, 0, sizeof(mode));
  _lpD3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode);
  memset(&_presentParams, 0, sizeof(_presentParams));
  _desktopFormat = mode.Format;
  _presentParams.BackBufferFormat = mode.Format;
  fillPresentParams(nWidth, nHeight, bWindowed);
  identifyAdapter();

  if (!bWindowed) _presentParams.BackBufferFormat = chooseFullscreenFormat();
  int32_t nDepthBits = 0, nStencilBits = 0;
  if ((_bDepthBuffer || _bStencilBuffer) && !findDepthStencilFormat(&nDepthBits, &nStencilBits)) {
    if (_bDepthBuffer) {
      KQEL::logMessage("D3D9: couldn't find suitable depth buffer format for backbuffer format 0x%X, ERROR",
                       (unsigned)_presentParams.BackBufferFormat);
    }
    if (_bStencilBuffer) {
      KQEL::logMessage("D3D9: couldn't find suitable stencil buffer format for backbuffer format 0x%X, ERROR",
                       (unsigned)_presentParams.BackBufferFormat);
    }
    return false;
  }
  if (!createDevice()) return false;

  _nActualDepth = getFormatDepth(_presentParams.BackBufferFormat);
  if (!bWindowed) {
    KQEL::logMessage("D3D9: switched to fullscreen mode, %dx%dx%d", (int)nWidth, (int)nHeight, (int)_nActualDepth);
  }
  if (_presentParams.EnableAutoDepthStencil) {
    if (nDepthBits) KQEL::logMessage("D3D9: created %d bits depth buffer", (int)nDepthBits);
    if (nStencilBits) KQEL::logMessage("D3D9: created %d bits stencil buffer", (int)nStencilBits);
  }
  logDeviceCaps();
  return true;
}

bool KWindowD3D9::probeCapabilities(uint64_t nDirectDrawMemory, uint64_t *lpMemoryFigure) {
  D3DCAPS9 caps;
  HRESULT hr = _lpDevice->GetDeviceCaps(&caps);
  if (FAILED(hr)) {
    KQEL::logMessage("D3D9: GetDeviceCaps returned 0x%X, ERROR", (unsigned)hr);
    return false;
  }
  _bNonSquareTextures = !(caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY);
  KQEL::logMessage("D3D9: non-square textures are %s", supported(_bNonSquareTextures));
  _nMaxTextureWidth = (int32_t)caps.MaxTextureWidth;
  _nMaxTextureHeight = (int32_t)caps.MaxTextureHeight;
  KQEL::logMessage("D3D9: display adapter supports %dx%d textures", (int)_nMaxTextureWidth, (int)_nMaxTextureHeight);
  _nTextureMemory = _lpDevice->GetAvailableTextureMem();
  *lpMemoryFigure = getVideoMemoryFigure(nDirectDrawMemory, _nTextureMemory);
  KQEL::logMessage("D3D9: %llu bytes (%llu MB) of VRAM available", (unsigned long long)*lpMemoryFigure,
                   (unsigned long long)bytesToMB(*lpMemoryFigure));

  FormatQuery query = {_lpD3D, _presentParams.BackBufferFormat, 0, D3DRTYPE_TEXTURE};
  for (int32_t i = 0; i < K_PROBED_FORMAT_COUNT; i++) {
    _bTextureFormats[i] = checkFormat(g_nProbedFormats[i], &query);
    KQEL::logMessage("D3D9: %s textures are %s", g_lpszProbedFormatNames[i], supported(_bTextureFormats[i]));
  }
  query.nUsage = D3DUSAGE_RENDERTARGET;
  for (int32_t i = 0; i < K_PROBED_FORMAT_COUNT; i++) {
    _bRenderTargetFormats[i] = checkFormat(g_nProbedFormats[i], &query);
    KQEL::logMessage("D3D9: %s render targets are %s", g_lpszProbedFormatNames[i],
                     supported(_bRenderTargetFormats[i]));
  }
  return true;
}

bool KWindowD3D9::showFirstFrames(int32_t nWidth, int32_t nHeight) {
  resetRenderStates();
  _nViewWidth = _nTargetWidth = nWidth;
  _nViewHeight = _nTargetHeight = nHeight;
  _bRenderingToTarget = false;
  for (int i = 0; i < 2; i++) {
    _lpDevice->BeginScene();
    _lpDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    _lpDevice->EndScene();
    _lpDevice->Present(nullptr, nullptr, nullptr, nullptr);
  }
  D3DVIEWPORT9 viewport = {(DWORD)_layout.nOffsetX, (DWORD)_layout.nOffsetY, (DWORD)_layout.nActualWidth,
                           (DWORD)_layout.nActualHeight, 0.0f, 1.0f};
  HRESULT hr = _lpDevice->SetViewport(&viewport);
  if (FAILED(hr)) {
    KQEL::logMessage("D3D9: SetViewport returned 0x%X, ERROR", (unsigned)hr);
    return false;
  }
  setWorldView(0, 0, 0, 1, false);
  return true;
}

void KWindowD3D9::becomeCurrentWindow(bool bWindowed) {
  ClipCursor(nullptr);
  bool bCorrectedClip = false;
  if (!bWindowed) {
    bCorrectedClip = clipsPointerToPicture(_layout, KInput::isPointerHidden());
    clipPointer();
  }
  KGraphicD3D9::createBackBufferSurfaces(this);
  KBatchD3D9::bindWindow(this);
  _lpCurrent = this;
  KInput::initialize(this);
  if (bCorrectedClip || _bActualWindowedSize) setPointerTransform(true);
  setCurrentWindow(this);
  KGestureArea::setScreenSize();
}

bool KWindowD3D9::meetsRequirements(uint64_t nMemoryFigure) {
  if (!checkWindowRequirements("D3D9: ", _nMaxTextureWidth, _nMaxTextureHeight, _nMinTextureSize, nMemoryFigure,
                               _nMinVideoMemory)) {
    return false;
  }
  if (_nRequiredFeatures & K_WINDOW_FEATURE_RENDERTARGET) {
    KGraphic *lpGraphic = KQEL::createKGraphic();
    bool bTargets = lpGraphic && lpGraphic->makeRenderTarget(256, 256, true, true, false);
    delete lpGraphic;
    KQEL::logMessage("D3D9: render targets are %s", supported(bTargets));
    if (!bTargets) {
      KQEL::logMessage("D3D9: minimum requirement of render targets support not met, ERROR");
      return false;
    }
  }
  return true;
}

bool KWindowD3D9::createGameWindow(int32_t nWidth, int32_t nHeight, int32_t nDepth, bool bWindowed,
                                   const char *lpszTitle, int32_t nIgnored) {
  uint64_t nDirectDrawMemory = KWindow::queryVideoMemory();
  bool bQuit = _proc.bQuit;
  // A preview set before creation is for the window being made.
  KImage *lpPreview = _proc.lpPreviewImage;
  _proc.lpPreviewImage = nullptr;
  cleanup();
  _proc.lpPreviewImage = lpPreview;
  KQEL::logMessage("D3D9: creating %dx%d game window (%s mode)", (int)nWidth, (int)nHeight,
                   bWindowed ? "windowed" : "fullscreen");
  bool bRegistered = false;
  auto fail = [&]() {
    cleanup();
    if (bRegistered) unregisterWindowClass();
    _proc.bQuit = bQuit;
    return false;
  };

  if (!openLibrary()) return fail();
  if (_hExistingWindow) bWindowed = true;
  if (!registerWindowClass(&bRegistered)) return fail();
  _proc.bFullScreen = !bWindowed;

  _nRequestedDepth = _nActualDepth = nDepth;
  int32_t nBackBufferWidth, nBackBufferHeight;
  placeGamePicture(nWidth, nHeight, &nBackBufferWidth, &nBackBufferHeight);

  if (!openNativeWindow(nBackBufferWidth, nBackBufferHeight, bWindowed, lpszTitle)) return fail();
  if (!createDeviceAndBuffers(nBackBufferWidth, nBackBufferHeight, bWindowed)) return fail();
  uint64_t nMemoryFigure = 0;
  if (!probeCapabilities(nDirectDrawMemory, &nMemoryFigure)) return fail();

  if (!bWindowed) {
    SetWindowPos(_proc.hWnd, nullptr, 0, 0, nBackBufferWidth, nBackBufferHeight, SWP_NOZORDER);
  }
  showNativeWindow();
  if (!showFirstFrames(nWidth, nHeight)) return fail();
  becomeCurrentWindow(bWindowed);
  if (!meetsRequirements(nMemoryFigure)) return fail();
  finishGameWindow();
  _lpDevice->BeginScene();
  _bSceneBegun = true;
  return true;
}

void KWindowD3D9::cleanup() {
  releaseSystemState();

  KInput::cleanup();

  kReleaseTextBatch();
  KPixelShaderD3D9::releaseAllShaders();
  KBatchD3D9::releaseAllBuffers();
  KGraphicD3D9::releaseDeviceObjects(true);

  if (_lpDevice) _lpDevice->Release();
  _lpDevice = nullptr;
  _bSceneBegun = false;
  if (_lpD3D) _lpD3D->Release();
  _lpD3D = nullptr;
  if (_hD3D9) FreeLibrary(_hD3D9);
  _hD3D9 = nullptr;
  if (_lpCurrent == this) _lpCurrent = nullptr;
  closeNativeWindow();
  KQEL::logMessage("D3D9: cleaned up");
}
