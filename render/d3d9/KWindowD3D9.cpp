#include "render/d3d9/KWindowD3D9.h"

#include <string.h>


KWindowD3D9Seams KWindowD3D9::_seams = {L"d3d9.dll", 0, nullptr};
D3DPRESENT_PARAMETERS KWindowD3D9::_presentParams;
D3DFORMAT KWindowD3D9::_desktopFormat = D3DFMT_UNKNOWN;
KMatrix KWindowD3D9::_worldView;
KWindowD3D9 *KWindowD3D9::_lpCurrent = nullptr;

KWindowD3D9::KWindowD3D9(bool bDepthBuffer, bool bStencilBuffer)
    : KWindowWin32(bDepthBuffer, bStencilBuffer, "D3D9: "),
      _hD3D9(nullptr),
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

KWindowD3D9::~KWindowD3D9() {
  _lpCallBack = nullptr;
  _lpQELCallBack = nullptr;
  releaseQueued();  // before the device goes
  cleanup();
  leaveCurrentWindow();
}

void KWindowD3D9::setMipMapBias(float fBias) { _fMipMapBias = fBias; }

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

