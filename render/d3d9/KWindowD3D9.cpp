#include "render/d3d9/KWindowD3D9.h"

KWindowD3D9Seams KWindowD3D9::_seams = {L"d3d9.dll", 0, nullptr};
D3DPRESENT_PARAMETERS KWindowD3D9::_presentParams;
D3DFORMAT KWindowD3D9::_desktopFormat = D3DFMT_UNKNOWN;
KWindowD3D9 *KWindowD3D9::_lpCurrent = nullptr;

KWindowD3D9::KWindowD3D9(bool bDepthBuffer, bool bStencilBuffer)
    : KWindowDirect3D(bDepthBuffer, bStencilBuffer, "D3D9: "), _hD3D9(nullptr), _lpD3D(nullptr), _lpDevice(nullptr) {}

KWindowD3D9::~KWindowD3D9() {
  _lpCallBack = nullptr;
  _lpQELCallBack = nullptr;
  releaseQueued();  // before the device goes
  cleanup();
  leaveCurrentWindow();
}

int32_t KWindowD3D9::getAvailVidMem() {
  return _lpDevice ? (int32_t)bytesToKB(_lpDevice->GetAvailableTextureMem()) : 0;
}

bool KWindowD3D9::hasDevice() { return _lpDevice != nullptr; }
int32_t KWindowD3D9::getBackBufferFormat() { return (int32_t)_presentParams.BackBufferFormat; }
void KWindowD3D9::setBackBufferFormat(int32_t nFormat) { _presentParams.BackBufferFormat = (D3DFORMAT)nFormat; }

void KWindowD3D9::getBackBufferSize(int32_t *lpWidth, int32_t *lpHeight) {
  *lpWidth = (int32_t)_presentParams.BackBufferWidth;
  *lpHeight = (int32_t)_presentParams.BackBufferHeight;
}

void KWindowD3D9::setBackBufferSize(int32_t nWidth, int32_t nHeight) {
  _presentParams.BackBufferWidth = (UINT)nWidth;
  _presentParams.BackBufferHeight = (UINT)nHeight;
}
