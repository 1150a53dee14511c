// The frame of the Direct3D 11 window: its device steps of the frame's end,
// with the swap chain's Present and the wait for the GPU in full screen, and
// the back buffer read as a picture through a staging copy.
#include <string.h>

#include "core/KQEL.h"
#include "render/KBackBufferPixels.h"
#include "render/KWindowCaps.h"
#include "render/d3d11/KBatchD3D11.h"
#include "render/d3d11/KD3D11Objects.h"
#include "render/d3d11/KGraphicD3D11.h"
#include "render/d3d11/KWindowD3D11.h"

// Carries out the device's share of ending a frame: dropping the clip, drawing in back-buffer
// pixels, presenting and opening the next frame. _bFrameOpen tells whether a frame is running, and
// _bResetting holds these steps back while the device objects are rebuilt. The back buffer can
// also be read as a picture, through a copy that the CPU may map.
bool KWindowD3D11::frameHasDevice() { return _lpD3DDevice != nullptr && _lpSwapChain != nullptr; }

void KWindowD3D11::frameClearClip() {
  if (_bClip) setClipRect(false, 0, 0, 0, 0);
}

bool KWindowD3D11::frameIsSceneOpen() { return _bFrameOpen && !_bResetting; }
void KWindowD3D11::frameCloseScene() { _bFrameOpen = false; }

void KWindowD3D11::frameDrawSolidQuad(const KRectangle &rect, float fR, float fG, float fB, float fA) {
  KGraphicD3D11::drawSolidQuad(rect.x1, rect.y1, rect.x2, rect.y2, fR, fG, fB, fA);
}

// Replaces the viewport and all three matrices without saving them. frameEndBackBufferPixels must
// follow; it returns to the picture's viewport and the default view, not to a view the game had
// set.
void KWindowD3D11::frameBeginBackBufferPixels(int32_t *lpWidth, int32_t *lpHeight) {
  setViewport(0, 0, _nBackBufferWidth, _nBackBufferHeight);
  makeBackBufferPixelView(_nBackBufferWidth, _nBackBufferHeight, &_projectionMatrix, &_viewMatrix);
  _worldMatrix.setIdentity();
  uploadVertexGlobals();
  *lpWidth = _nBackBufferWidth;
  *lpHeight = _nBackBufferHeight;
}

void KWindowD3D11::frameEndBackBufferPixels() {
  setPictureViewport();
  setDefaultWorldView();
}

void KWindowD3D11::frameCheckRenderTargets() { KGraphicD3D11::checkMissingEndRenderToTarget(); }
void KWindowD3D11::frameResetBatches() { KBatchD3D11::resetFrameAll(); }

void KWindowD3D11::waitForFrame() {
  D3D11_QUERY_DESC desc = {D3D11_QUERY_EVENT, 0};
  ID3D11Query *lpQuery = nullptr;
  if (!_lpD3DDevice || !_lpD3DContext || FAILED(_lpD3DDevice->CreateQuery(&desc, &lpQuery))) return;
  _lpD3DContext->End(lpQuery);
  // GetData without flags also flushes the queued commands, so the event can be reached. S_FALSE
  // means not yet; an error such as a lost device ends the loop too.
  while (_lpD3DContext->GetData(lpQuery, nullptr, 0, 0) == S_FALSE) {
  }
  lpQuery->Release();
}

void KWindowD3D11::framePresent() {
  if (_bResetting) return;
  if (_seams.lpBeforePresent) _seams.lpBeforePresent(this);
  _lpSwapChain->Present(_bVSync ? 1 : 0, 0);
  // Keeps the CPU from running ahead of the GPU in full screen; a negative rate, meaning no limit,
  // skips the wait.
  if (_nMaxFrameRate >= 0 && _proc.bFullScreen) waitForFrame();
}

bool KWindowD3D11::frameIsDeviceUsable() { return !_bResetting && _lpD3DDevice != nullptr; }

bool KWindowD3D11::frameOpenScene() {
  setPictureViewport();
  _bFrameOpen = true;
  return true;
}

// With its own window a rate of 60 gives 60 and -1 gives 0; a window the game does not own gives 0
// at any rate.
int32_t KWindowD3D11::frameRateLimit() {
  // A negative rate turns vertical sync off and does not limit; 0 does not limit either.
  return _proc.bOwnWindow && _nMaxFrameRate > 0 ? _nMaxFrameRate : 0;
}

bool KWindowD3D11::getBackBufferAsImage(int32_t nWidth, int32_t nHeight, KImage *lpImage) {
  if (!_lpBackBufferView || !_lpD3DContext) return false;
  ID3D11Resource *lpBackBuffer = nullptr;
  // GetResource adds a reference, so each way out below has to release the back buffer.
  _lpBackBufferView->GetResource(&lpBackBuffer);
  // The CPU cannot map the back buffer itself, hence the staging texture. Its size must equal the
  // back buffer's for CopyResource.
  D3D11_TEXTURE2D_DESC desc = kTextureDesc(_nBackBufferWidth, _nBackBufferHeight, DXGI_FORMAT_B8G8R8A8_UNORM,
                                           D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ);
  ID3D11Texture2D *lpStaging = nullptr;
  HRESULT hr = _lpD3DDevice->CreateTexture2D(&desc, nullptr, &lpStaging);
  if (FAILED(hr)) {
    lpBackBuffer->Release();
    KQEL::logMessage("D3D11: CreateTexture2D returned 0x%X for getBackBufferAsImage, ERROR", (unsigned)hr);
    return false;
  }
  _lpD3DContext->CopyResource(lpStaging, lpBackBuffer);
  D3D11_MAPPED_SUBRESOURCE mapped;
  // Map waits here until the GPU has finished the copy.
  hr = _lpD3DContext->Map(lpStaging, 0, D3D11_MAP_READ, 0, &mapped);
  if (FAILED(hr)) {
    lpStaging->Release();
    lpBackBuffer->Release();
    KQEL::logMessage("D3D11: Map returned 0x%X for getBackBufferAsImage, ERROR", (unsigned)hr);
    return false;
  }
  // Rows at the mapped pitch, which may be wider than the picture.
  KLockedSurface surface = {K_FORMAT_X8R8G8B8, _nBackBufferWidth, _nBackBufferHeight, mapped.pData,
                            (int32_t)mapped.RowPitch};
  bool bRead = readBackBufferPicture("D3D11", _layout, surface, nWidth, nHeight, lpImage);
  // The mapped pointer is valid only until Unmap, so the picture is read before it.
  _lpD3DContext->Unmap(lpStaging, 0);
  lpStaging->Release();
  lpBackBuffer->Release();
  return bRead;
}
