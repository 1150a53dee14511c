#include "render/d3d8/KD3D8.h"

#include <string.h>

KWindowD3DSeams KWindowD3D::_seams = {L"d3d8.dll", 0, nullptr, nullptr};
D3DPRESENT_PARAMETERS g_d3d8PresentParams;
D3DFORMAT g_d3d8DesktopFormat = D3DFMT_UNKNOWN;
KMatrix KWindowD3D::_worldView;
KWindowD3D *KWindowD3D::_lpCurrent = nullptr;

KWindowD3D::KWindowD3D(bool bDepthBuffer, bool bStencilBuffer)
    : KWindowWin32(bDepthBuffer, bStencilBuffer, "D3D8: "),
      _hD3D8(nullptr),
      _lpD3D(nullptr),
      _lpDevice(nullptr),
      _bDeviceLost(false),
      _bSceneBegun(false),
      _nViewWidth(0),
      _nViewHeight(0),
      _nTargetWidth(0),
      _nTargetHeight(0),
      _nRequestedDepth(-1),
      _nActualDepth(-1),
      _fMipMapBias(0),
      _nMaxFrameRate(0),
      _bRenderingToTarget(false),
      _bClip(false),
      _bClipEmpty(false),
      _nClearColor(0),
      _nMaxTextureWidth(0),
      _nMaxTextureHeight(0),
      _nTextureMemory(0),
      _bNonSquareTextures(false),
      _lpPixelShader(nullptr),
      _fBlitDepth(0),
      _b3dNoBlend(false),
      _nDeviceResets(0) {
  _szAdapterName[0] = 0;
  memset(_bTextureFormats, 0, sizeof(_bTextureFormats));
  memset(_bRenderTargetFormats, 0, sizeof(_bRenderTargetFormats));
}

KWindowD3D::~KWindowD3D() {
  _lpCallBack = nullptr;
  _lpQELCallBack = nullptr;
  releaseQueued();  // before the device goes
  cleanup();
  leaveCurrentWindow();
}

void KWindowD3D::setMipMapBias(float fBias) { _fMipMapBias = fBias; }

int32_t KWindowD3D::getWindowDepth() { return _nActualDepth; }
int32_t KWindowD3D::getVidMem() { return (int32_t)bytesToKB(_nTextureMemory); }

int32_t KWindowD3D::getAvailVidMem() {
  return _lpDevice ? (int32_t)bytesToKB(_lpDevice->GetAvailableTextureMem()) : 0;
}

void KWindowD3D::getAdapterName(char *lpszBuffer, int32_t nBufferSize) {
  if (!lpszBuffer || nBufferSize <= 0) return;
  strncpy(lpszBuffer, _szAdapterName, (size_t)nBufferSize);
  lpszBuffer[nBufferSize - 1] = 0;
}

bool KWindowD3D::getMaxTextureSize(int32_t &nWidth, int32_t &nHeight) {
  nWidth = _nMaxTextureWidth;
  nHeight = _nMaxTextureHeight;
  return true;
}

bool KWindowD3D::getRectangleTexCap() { return _bNonSquareTextures; }
