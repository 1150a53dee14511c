#include "render/d3d9/KWindowD3D9.h"

#include <string.h>

#include "render/KInput.h"

KWindowD3D9Seams KWindowD3D9::_seams = {L"d3d9.dll", 0, nullptr};
D3DPRESENT_PARAMETERS KWindowD3D9::_presentParams;
D3DFORMAT KWindowD3D9::_desktopFormat = D3DFMT_UNKNOWN;
KMatrix KWindowD3D9::_worldView;
KWindowD3D9 *KWindowD3D9::_lpCurrent = nullptr;

KWindowD3D9::KWindowD3D9(bool bDepthBuffer, bool bStencilBuffer)
    : KWindow(bDepthBuffer, bStencilBuffer),
      _hD3D9(nullptr),
      _lpD3D(nullptr),
      _lpDevice(nullptr),
      _bDeviceLost(false),
      _bSceneBegun(false),
      _hExistingWindow(nullptr),
      _hAccelerators(nullptr),
      _nViewWidth(0),
      _nViewHeight(0),
      _nTargetWidth(0),
      _nTargetHeight(0),
      _nRequestedDepth(-1),
      _nActualDepth(-1),
      _nDisplayFrequency(60),
      _fMipMapBias(0),
      _bRestoreFullScreen(false),
      _nMaxFrameRate(0),
      _bRenderingToTarget(false),
      _fGamma(1.0f),
      _bClip(false),
      _nClearColor(0),
      _nMaxTextureWidth(0),
      _nMaxTextureHeight(0),
      _nTextureMemory(0),
      _bNonSquareTextures(false),
      _bDisplayMouse(false),
      _lpPixelShader(nullptr),
      _fBlitDepth(0),
      _b3dNoBlend(false),
      _nDeviceResets(0) {
  _proc.reset(this, "D3D9: ");
  _layout.reset(0, 0);
  _layout.bWidescreen = false;
  _szTitle[0] = 0;
  _szAdapterName[0] = 0;
  memset(_bTextureFormats, 0, sizeof(_bTextureFormats));
  memset(_bRenderTargetFormats, 0, sizeof(_bRenderTargetFormats));
}

KWindowD3D9::~KWindowD3D9() {
  _lpCallBack = nullptr;
  _lpQELCallBack = nullptr;
  releaseQueued();  // before the device goes
  cleanup();
  leaveCurrentWindow();
}

int32_t KWindowD3D9::getDesktopDisplayFrequency() {
  if (_proc.bFullScreen) return _nDisplayFrequency;
  DEVMODEW mode;
  memset(&mode, 0, sizeof(mode));
  mode.dmSize = sizeof(mode);
  if (!EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode)) return _nDisplayFrequency;
  return (int32_t)mode.dmDisplayFrequency;
}

void KWindowD3D9::useExistingWindow(K_WNDHANDLE hWnd) { _hExistingWindow = (HWND)hWnd; }

void KWindowD3D9::setMipMapBias(float fBias) { _fMipMapBias = fBias; }

void KWindowD3D9::setTitle(const char *lpszTitle) {
  if (!_proc.hWnd) return;
  kTitleToWide(lpszTitle, _szTitle);
  SetWindowTextW(_proc.hWnd, _szTitle);
}

void KWindowD3D9::setGamma(float fGamma) { _fGamma = fGamma; }
bool KWindowD3D9::isQuit() { return _proc.bQuit; }
void KWindowD3D9::setQuit(bool bQuit) { _proc.bQuit = bQuit; }
bool KWindowD3D9::hasFocus() { return _proc.hWnd && GetForegroundWindow() == _proc.hWnd; }
K_WNDHANDLE KWindowD3D9::getWindowHandle() { return (K_WNDHANDLE)_proc.hWnd; }
bool KWindowD3D9::isWidescreenAvailable() { return _layout.bWidescreen; }

void KWindowD3D9::minimize() {
  if (_proc.hWnd) ShowWindow(_proc.hWnd, SW_MINIMIZE);
}

void KWindowD3D9::restore() {
  if (_proc.hWnd) ShowWindow(_proc.hWnd, SW_SHOWNORMAL);
}

int32_t KWindowD3D9::getWindowWidth() { return _layout.nGameWidth; }
int32_t KWindowD3D9::getWindowHeight() { return _layout.nGameHeight; }
int32_t KWindowD3D9::getActualWindowWidth() { return _layout.nActualWidth; }
int32_t KWindowD3D9::getActualWindowHeight() { return _layout.nActualHeight; }
int32_t KWindowD3D9::getWindowDepth() { return _nActualDepth; }
int32_t KWindowD3D9::getVidMem() { return (int32_t)bytesToKB(_nTextureMemory); }

int32_t KWindowD3D9::getAvailVidMem() {
  return _lpDevice ? (int32_t)bytesToKB(_lpDevice->GetAvailableTextureMem()) : 0;
}

void KWindowD3D9::getAdapterName(char *lpszBuffer, int32_t nBufferSize) {
  if (!lpszBuffer || nBufferSize <= 0) return;
  strncpy(lpszBuffer, _szAdapterName, (size_t)nBufferSize);
  lpszBuffer[nBufferSize - 1] = 0;
}

bool KWindowD3D9::getMaxTextureSize(int32_t &nWidth, int32_t &nHeight) {
  nWidth = _nMaxTextureWidth;
  nHeight = _nMaxTextureHeight;
  return true;
}

bool KWindowD3D9::getRectangleTexCap() { return _bNonSquareTextures; }
void KWindowD3D9::displayMouse(bool bDisplay) { _bDisplayMouse = bDisplay; }
bool KWindowD3D9::isDisplayingMouse() { return _bDisplayMouse; }
bool KWindowD3D9::canDisplayMouse() { return !_proc.bPointerOverFrame && hasFocus(); }
bool KWindowD3D9::isTouchscreen() { return _proc.bTouchSimulation; }

void KWindowD3D9::simulateTouchscreen(bool bSimulate) {
  _proc.bTouchSimulation = bSimulate;
  KInput::setTouchSimulation(bSimulate);
}
