// Opening and closing the Direct3D 8 window: library, window class and
// window, device with its formats and capabilities, requirements.
#include <string.h>

#include "core/KQEL.h"
#include "render/KGestureArea.h"
#include "render/KGraphic.h"
#include "render/KInput.h"
#include "render/KTextBatchRelease.h"
#include "render/d3d8/KBatchD3D.h"
#include "render/d3d8/KGraphicD3D.h"
#include "render/d3d8/KPixelShaderD3D.h"
#include "render/d3d8/KD3D8.h"

namespace {

typedef IDirect3D8 *(WINAPI *Direct3DCreate8Function)(UINT nSdkVersion);
const UINT kSdkVersion = 220;
const char *supported(bool bSupported) { return bSupported ? "supported" : "NOT supported"; }

struct FormatQuery {
  IDirect3D8 *lpD3D;
  D3DFORMAT adapterFormat;  // D3DFMT_UNKNOWN: the candidate itself
  DWORD nUsage;
  D3DRESOURCETYPE type;
};

bool checkFormat(int32_t nFormat, void *lpUser) {
  FormatQuery *q = (FormatQuery *)lpUser;
  D3DFORMAT adapterFormat = q->adapterFormat == D3DFMT_UNKNOWN ? (D3DFORMAT)nFormat : q->adapterFormat;
  return SUCCEEDED(q->lpD3D->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, adapterFormat, q->nUsage, q->type,
                                               (D3DFORMAT)nFormat));
}

bool checkDepthStencil(int32_t nFormat, void *lpUser) {
  IDirect3D8 *lpD3D = (IDirect3D8 *)lpUser;
  D3DFORMAT backBuffer = g_d3d8PresentParams.BackBufferFormat;
  return SUCCEEDED(lpD3D->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, backBuffer, D3DUSAGE_DEPTHSTENCIL,
                                            D3DRTYPE_SURFACE, (D3DFORMAT)nFormat)) &&
         SUCCEEDED(lpD3D->CheckDepthStencilMatch(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, backBuffer, backBuffer,
                                                 (D3DFORMAT)nFormat));
}

}  // namespace

int32_t KWindowD3D::chooseFullscreenFormat() {
  FormatQuery query = {_lpD3D, D3DFMT_UNKNOWN, D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE};
  return ::chooseFullscreenFormat(_nRequestedDepth, checkFormat, &query);
}

bool KWindowD3D::findDepthStencilFormat(int32_t *lpDepthBits, int32_t *lpStencilBits) {
  g_d3d8PresentParams.EnableAutoDepthStencil = FALSE;
  g_d3d8PresentParams.AutoDepthStencilFormat = D3DFMT_UNKNOWN;
  KDepthStencilFormat format;
  bool bFound = ::findDepthStencilFormat(_bStencilBuffer, checkDepthStencil, _lpD3D, &format);
  *lpDepthBits = format.nDepthBits;
  *lpStencilBits = format.nStencilBits;
  if (bFound) {
    g_d3d8PresentParams.EnableAutoDepthStencil = TRUE;
    g_d3d8PresentParams.AutoDepthStencilFormat = (D3DFORMAT)format.nFormat;
  }
  return bFound;
}

void KWindowD3D::fillPresentParams(int32_t nWidth, int32_t nHeight, bool bWindowed) {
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
  setPresentMode();
}

void KWindowD3D::setPresentMode() {
  bool bFullScreen = !g_d3d8PresentParams.Windowed;
  g_d3d8PresentParams.SwapEffect = bFullScreen && _nMaxFrameRate >= 0 ? D3DSWAPEFFECT_COPY : D3DSWAPEFFECT_DISCARD;
  if (!bFullScreen) {
    g_d3d8PresentParams.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
  } else {
    g_d3d8PresentParams.FullScreen_PresentationInterval =
        _nMaxFrameRate < 0 ? D3DPRESENT_INTERVAL_IMMEDIATE : D3DPRESENT_INTERVAL_ONE;
  }
}

bool KWindowD3D::createDevice() {
  D3DCAPS8 caps;
  HRESULT hr = _lpD3D->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps);
  if (FAILED(hr)) {
    KQEL::logMessage("D3D8: GetDeviceCaps returned 0x%X, ERROR", (unsigned)hr);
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

void KWindowD3D::logDeviceCaps() {
  D3DDEVICE_CREATION_PARAMETERS creation;
  if (FAILED(_lpDevice->GetCreationParameters(&creation))) return;
  if (creation.BehaviorFlags & D3DCREATE_HARDWARE_VERTEXPROCESSING) {
    KQEL::logMessage("D3D8: display adapter uses hardware vertex processing");
  }
  if (creation.BehaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING) {
    KQEL::logMessage("D3D8: display adapter uses software vertex processing");
  }
}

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

void KWindowD3D::identifyAdapter() {
  D3DADAPTER_IDENTIFIER8 id;
  memset(&id, 0, sizeof(id));
  if (FAILED(_lpD3D->GetAdapterIdentifier(D3DADAPTER_DEFAULT, 0, &id))) return;
  id.Description[sizeof(id.Description) - 1] = 0;
  id.Driver[sizeof(id.Driver) - 1] = 0;
  KQEL::logMessage("D3D8: display adapter is '%s': vendor 0x%04X, device 0x%04X, subsystem 0x%08X", id.Description,
                   (unsigned)id.VendorId, (unsigned)id.DeviceId, (unsigned)id.SubSysId);
  strncpy(_szAdapterName, id.Description, sizeof(_szAdapterName) - 1);
  _szAdapterName[sizeof(_szAdapterName) - 1] = 0;
  KQEL::logMessage("D3D8: display driver is '%s'", id.Driver);
}

bool KWindowD3D::createDeviceAndBuffers(int32_t nWidth, int32_t nHeight, bool bWindowed) {
  D3DDISPLAYMODE mode;
  memset(&mode, 0, sizeof(mode));
  _lpD3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode);
  memset(&g_d3d8PresentParams, 0, sizeof(g_d3d8PresentParams));
  g_d3d8DesktopFormat = mode.Format;
  g_d3d8PresentParams.BackBufferFormat = mode.Format;
  fillPresentParams(nWidth, nHeight, bWindowed);
  identifyAdapter();

  if (!bWindowed) g_d3d8PresentParams.BackBufferFormat = (D3DFORMAT)chooseFullscreenFormat();
  int32_t nDepthBits = 0, nStencilBits = 0;
  if ((_bDepthBuffer || _bStencilBuffer) && !findDepthStencilFormat(&nDepthBits, &nStencilBits)) {
    if (_bDepthBuffer) {
      KQEL::logMessage("D3D8: couldn't find suitable depth buffer format for backbuffer format 0x%X, ERROR",
                       (unsigned)g_d3d8PresentParams.BackBufferFormat);
    }
    if (_bStencilBuffer) {
      KQEL::logMessage("D3D8: couldn't find suitable stencil buffer format for backbuffer format 0x%X, ERROR",
                       (unsigned)g_d3d8PresentParams.BackBufferFormat);
    }
    return false;
  }
  if (!createDevice()) return false;

  _nActualDepth = getFormatDepth(g_d3d8PresentParams.BackBufferFormat);
  if (!bWindowed) {
    KQEL::logMessage("D3D8: switched to fullscreen mode, %dx%dx%d", (int)nWidth, (int)nHeight, (int)_nActualDepth);
  }
  if (g_d3d8PresentParams.EnableAutoDepthStencil) {
    if (nDepthBits) KQEL::logMessage("D3D8: created %d bits depth buffer", (int)nDepthBits);
    if (nStencilBits) KQEL::logMessage("D3D8: created %d bits stencil buffer", (int)nStencilBits);
  }
  logDeviceCaps();
  return true;
}

bool KWindowD3D::probeCapabilities(uint64_t nDirectDrawMemory, uint64_t *lpMemoryFigure) {
  D3DCAPS8 caps;
  HRESULT hr = _lpDevice->GetDeviceCaps(&caps);
  if (FAILED(hr)) {
    KQEL::logMessage("D3D8: GetDeviceCaps returned 0x%X, ERROR", (unsigned)hr);
    return false;
  }
  _bNonSquareTextures = !(caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY);
  KQEL::logMessage("D3D8: non-square textures are %s", supported(_bNonSquareTextures));
  _nMaxTextureWidth = (int32_t)caps.MaxTextureWidth;
  _nMaxTextureHeight = (int32_t)caps.MaxTextureHeight;
  KQEL::logMessage("D3D8: display adapter supports %dx%d textures", (int)_nMaxTextureWidth, (int)_nMaxTextureHeight);
  _nTextureMemory = _lpDevice->GetAvailableTextureMem();
  *lpMemoryFigure = getVideoMemoryFigure(nDirectDrawMemory, _nTextureMemory);
  KQEL::logMessage("D3D8: %llu bytes (%llu MB) of VRAM available", (unsigned long long)*lpMemoryFigure,
                   (unsigned long long)bytesToMB(*lpMemoryFigure));

  FormatQuery query = {_lpD3D, g_d3d8PresentParams.BackBufferFormat, 0, D3DRTYPE_TEXTURE};
  for (int32_t i = 0; i < K_PROBED_FORMAT_COUNT; i++) {
    _bTextureFormats[i] = checkFormat(g_nProbedFormats[i], &query);
    KQEL::logMessage("D3D8: %s textures are %s", g_lpszProbedFormatNames[i], supported(_bTextureFormats[i]));
  }
  // Render targets are asked for as such: a format may be a texture and not a target.
  query.nUsage = D3DUSAGE_RENDERTARGET;
  for (int32_t i = 0; i < K_PROBED_FORMAT_COUNT; i++) {
    _bRenderTargetFormats[i] = checkFormat(g_nProbedFormats[i], &query);
    KQEL::logMessage("D3D8: %s render targets are %s", g_lpszProbedFormatNames[i],
                     supported(_bRenderTargetFormats[i]));
  }
  return true;
}

bool KWindowD3D::showFirstFrames(int32_t nWidth, int32_t nHeight) {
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
  D3DVIEWPORT8 viewport = {(DWORD)_layout.nOffsetX, (DWORD)_layout.nOffsetY, (DWORD)_layout.nActualWidth,
                           (DWORD)_layout.nActualHeight, 0.0f, 1.0f};
  HRESULT hr = _lpDevice->SetViewport(&viewport);
  if (FAILED(hr)) {
    KQEL::logMessage("D3D8: SetViewport returned 0x%X, ERROR", (unsigned)hr);
    return false;
  }
  setWorldView(0, 0, 0, 1, false);
  return true;
}

void KWindowD3D::becomeCurrentWindow(bool bWindowed) {
  ClipCursor(nullptr);
  bool bCorrectedClip = false;
  if (!bWindowed) {
    bCorrectedClip = clipsPointerToPicture(_layout, KInput::isPointerHidden());
    clipPointer();
  }
  KGraphicD3D::createBackBufferSurfaces(this);
  KBatchD3D::bindWindow(this);
  _lpCurrent = this;
  KInput::initialize(this);
  if (bCorrectedClip || _bActualWindowedSize) setPointerTransform(true);
  setCurrentWindow(this);
  KGestureArea::setScreenSize();
}

bool KWindowD3D::meetsRequirements(uint64_t nMemoryFigure) {
  if (!checkWindowRequirements("D3D8: ", _nMaxTextureWidth, _nMaxTextureHeight, _nMinTextureSize, nMemoryFigure,
                               _nMinVideoMemory)) {
    return false;
  }
  if (_nRequiredFeatures & K_WINDOW_FEATURE_RENDERTARGET) {
    KGraphic *lpGraphic = KQEL::createKGraphic();
    if (!lpGraphic) return true;
    bool bTargets = lpGraphic->makeRenderTarget(256, 256, true, true, false);
    delete lpGraphic;
    KQEL::logMessage("D3D8: render targets are %s", supported(bTargets));
    if (!bTargets) {
      KQEL::logMessage("D3D8: minimum requirement of render targets support not met, ERROR");
      return false;
    }
  }
  return true;
}

bool KWindowD3D::createGameWindow(int32_t nWidth, int32_t nHeight, int32_t nDepth, bool bWindowed,
                                  const char *lpszTitle, int32_t nIgnored) {
  uint64_t nDirectDrawMemory = KWindow::queryVideoMemory();
  bool bQuit = _proc.bQuit;
  // A preview set before creation is for the window being made.
  KImage *lpPreview = _proc.lpPreviewImage;
  _proc.lpPreviewImage = nullptr;
  cleanup();
  _proc.lpPreviewImage = lpPreview;
  KQEL::logMessage("D3D8: creating %dx%d game window (%s mode)", (int)nWidth, (int)nHeight,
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

  _layout.reset(nWidth, nHeight);
  _nRequestedDepth = _nActualDepth = nDepth;
  int32_t nBackBufferWidth = nWidth, nBackBufferHeight = nHeight;
  applyAspectCorrection(getDesktopWidth(), getDesktopHeight(), &nBackBufferWidth, &nBackBufferHeight);
  _nDisplayFrequency = getDesktopDisplayFrequency();

  if (!openNativeWindow(nBackBufferWidth, nBackBufferHeight, bWindowed, lpszTitle)) return fail();
  if (!createDeviceAndBuffers(nBackBufferWidth, nBackBufferHeight, bWindowed)) return fail();
  uint64_t nMemoryFigure = 0;
  if (!probeCapabilities(nDirectDrawMemory, &nMemoryFigure)) return fail();

  if (!bWindowed) {
    SetWindowPos(_proc.hWnd, nullptr, 0, 0, nBackBufferWidth, nBackBufferHeight, SWP_NOZORDER | SWP_NOREDRAW);
  }
  showNativeWindow();
  if (!showFirstFrames(nWidth, nHeight)) return fail();
  becomeCurrentWindow(bWindowed);
  if (!meetsRequirements(nMemoryFigure)) return fail();
  if (_proc.lpPreviewImage && _proc.bOwnWindow && _proc.hDwmapi && _proc.bFullScreen) {
    kSetIconicAttributes(&_proc, true);
  }

  KQEL::logMessage("D3D8: game window successfully created, actual size is %dx%d", (int)_layout.nActualWidth,
                   (int)_layout.nActualHeight);
  resetFrameTime();
  processEvents();
  _lpDevice->BeginScene();
  _bSceneBegun = true;
  return true;
}

void KWindowD3D::cleanup() {
  releaseSystemState();

  KInput::cleanup();

  kReleaseTextBatch();
  KPixelShaderD3D::releaseAllShaders();
  KBatchD3D::releaseAllBuffers();
  KGraphicD3D::releaseDeviceObjects(true);

  if (_lpDevice) _lpDevice->Release();
  _lpDevice = nullptr;
  _bSceneBegun = false;
  if (_lpD3D) _lpD3D->Release();
  _lpD3D = nullptr;
  if (_hD3D8) FreeLibrary(_hD3D8);
  _hD3D8 = nullptr;
  if (_lpCurrent == this) _lpCurrent = nullptr;
  closeNativeWindow();
  KQEL::logMessage("D3D8: cleaned up");
}
