/*
 * Opens the window the Direct3D 11 tests draw in and reads pixels back for them to compare.
 * Opening sets the feature level, creates the window, installs the event recorder and pumps
 * messages before the caller, who must delete it, gets the window. Both readers return a
 * BackBuffer whose size is filled in only once pixels were obtained.
 */
#include "d3d11_harness.h"

#include <string.h>

#include "core/KQEL.h"
#include "tests/support/screen_capture.h"

void useTestFeatureLevel() { KWindowD3D11::_seams.nFeatureLevel = D3D_FEATURE_LEVEL_10_0; }

KWindowD3D11 *openD3D11Window(int32_t nWidth, int32_t nHeight, bool bDepth, bool bStencil) {
  // The level is static state, not a property of one window, so it is set before any device is
  // made.
  useTestFeatureLevel();
  KWindowD3D11 *lpWindow = static_cast<KWindowD3D11 *>(KQEL::createKWindow(K_DIRECTX11, bDepth, bStencil));
  lpWindow->setQELCallBack(recordEvent);
  if (!lpWindow->createGameWindow(nWidth, nHeight, 32, true, "Direct3D 11 test")) {
    delete lpWindow;
    return nullptr;
  }
  SetForegroundWindow((HWND)lpWindow->getWindowHandle());
  pumpMessages(30);
  return lpWindow;
}

BackBuffer readD3D11BackBuffer(KWindowD3D11 *lpWindow) {
  BackBuffer b;
  ID3D11Texture2D *lpBackBuffer = nullptr;
  if (FAILED(lpWindow->_lpSwapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), (void **)&lpBackBuffer))) return b;
  D3D11_TEXTURE2D_DESC desc;
  lpBackBuffer->GetDesc(&desc);
  // The copy keeps the back buffer's size and format, but only a staging texture can be mapped for
  // reading here, and staging allows no bind flags.
  desc.Usage = D3D11_USAGE_STAGING;
  desc.BindFlags = 0;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  desc.MiscFlags = 0;
  ID3D11Texture2D *lpStaging = nullptr;
  ID3D11DeviceContext *lpContext = lpWindow->_lpD3DContext;
  D3D11_MAPPED_SUBRESOURCE mapped;
  if (SUCCEEDED(lpWindow->_lpD3DDevice->CreateTexture2D(&desc, nullptr, &lpStaging))) {
    lpContext->CopyResource(lpStaging, lpBackBuffer);
    if (SUCCEEDED(lpContext->Map(lpStaging, 0, D3D11_MAP_READ, 0, &mapped))) {
      b.nWidth = (int32_t)desc.Width;
      b.nHeight = (int32_t)desc.Height;
      b.pixels.resize((size_t)b.nWidth * b.nHeight);
      // B, G, R, A bytes: 0xAARRGGBB words.
      for (int32_t y = 0; y < b.nHeight; y++) {
        // RowPitch may exceed the width times 4, so rows are copied singly and land tightly
        // packed.
        memcpy(&b.pixels[(size_t)y * b.nWidth], (const char *)mapped.pData + (size_t)y * mapped.RowPitch,
               (size_t)b.nWidth * 4);
      }
      lpContext->Unmap(lpStaging, 0);
    }
    lpStaging->Release();
  }
  lpBackBuffer->Release();
  return b;
}

BackBuffer readScreen() {
  BackBuffer b;
  int32_t nWidth = GetSystemMetrics(SM_CXSCREEN), nHeight = GetSystemMetrics(SM_CYSCREEN);
  b.pixels = readScreenArea(0, 0, nWidth, nHeight, nWidth, nHeight);
  if (!b.pixels.empty()) {
    b.nWidth = nWidth;
    b.nHeight = nHeight;
  }
  return b;
}
