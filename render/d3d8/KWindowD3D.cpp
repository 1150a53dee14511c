#include "render/d3d8/KD3D8.h"

KWindowD3DSeams KWindowD3D::_seams = {L"d3d8.dll", 0, nullptr, nullptr};
D3DPRESENT_PARAMETERS g_d3d8PresentParams;
D3DFORMAT g_d3d8DesktopFormat = D3DFMT_UNKNOWN;
KWindowD3D *KWindowD3D::_lpCurrent = nullptr;

KWindowD3D::KWindowD3D(bool bDepthBuffer, bool bStencilBuffer)
    : KWindowDirect3D(bDepthBuffer, bStencilBuffer, "D3D8: "),
      _hD3D8(nullptr),
      _lpD3D(nullptr),
      _lpDevice(nullptr),
      _bClipEmpty(false) {}

KWindowD3D::~KWindowD3D() {
  _lpCallBack = nullptr;
  _lpQELCallBack = nullptr;
  releaseQueued();  // before the device goes
  cleanup();
  leaveCurrentWindow();
}

int32_t KWindowD3D::getAvailVidMem() {
  return _lpDevice ? (int32_t)bytesToKB(_lpDevice->GetAvailableTextureMem()) : 0;
}

bool KWindowD3D::hasDevice() { return _lpDevice != nullptr; }
int32_t KWindowD3D::getBackBufferFormat() { return (int32_t)g_d3d8PresentParams.BackBufferFormat; }
void KWindowD3D::setBackBufferFormat(int32_t nFormat) { g_d3d8PresentParams.BackBufferFormat = (D3DFORMAT)nFormat; }

void KWindowD3D::getBackBufferSize(int32_t *lpWidth, int32_t *lpHeight) {
  *lpWidth = (int32_t)g_d3d8PresentParams.BackBufferWidth;
  *lpHeight = (int32_t)g_d3d8PresentParams.BackBufferHeight;
}

void KWindowD3D::setBackBufferSize(int32_t nWidth, int32_t nHeight) {
  g_d3d8PresentParams.BackBufferWidth = (UINT)nWidth;
  g_d3d8PresentParams.BackBufferHeight = (UINT)nHeight;
}
