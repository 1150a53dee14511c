// An empty frame through flipBackBuffer(false, true) at rate -1, against the
// same device calls (the default world view's constants, Present without
// vertical sync, the viewport) and message pump issued directly: median wall
// time of each over the frames, and their ratio.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "d3d11_harness.h"
#include "tests/render/bench_support.h"

int main(int argc, char **argv) {
  int nFrames = argc > 1 ? atoi(argv[1]) : 500;
  KWindowD3D11 *lpWindow = openD3D11Window(800, 600);
  if (!lpWindow) return 1;
  lpWindow->setMaxFrameRate(-1);
  HWND hWnd = (HWND)lpWindow->getWindowHandle();
  ID3D11DeviceContext *lpContext = lpWindow->_lpD3DContext;
  IDXGISwapChain *lpSwapChain = lpWindow->_lpSwapChain;
  ID3D11Buffer *lpConstants = lpWindow->_lpVertexGlobals;
  // The default world view's matrices, transposed, as the window uploads them.
  float fMatrices[48];
  memset(fMatrices, 0, sizeof(fMatrices));
  for (int i = 0; i < 4; i++) fMatrices[i * 5] = fMatrices[16 + i * 5] = 1;
  fMatrices[16 + 3] = -400;
  fMatrices[16 + 7] = 300;
  fMatrices[32] = 2.0f / 800;
  fMatrices[32 + 5] = 2.0f / 600;
  fMatrices[32 + 10] = fMatrices[32 + 15] = 1;

  // Frames of each kind alternate, so that the load of a shared machine
  // weighs on both alike.
  Timing engine, floor;
  for (int i = 0; i < nFrames; i++) {
    timeWork([&] { lpWindow->flipBackBuffer(false, true); }, &engine);

    double t = nowMicros();
    D3D11_MAPPED_SUBRESOURCE mapped;
    if (SUCCEEDED(lpContext->Map(lpConstants, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) {
      memcpy(mapped.pData, fMatrices, sizeof(fMatrices));
      lpContext->Unmap(lpConstants, 0);
    }
    lpContext->VSSetConstantBuffers(0, 1, &lpConstants);
    lpSwapChain->Present(0, 0);
    D3D11_VIEWPORT viewport = {0, 0, 800, 600, 0, 1};
    lpContext->RSSetViewports(1, &viewport);
    MSG msg;
    while (PeekMessageW(&msg, hWnd, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    floor.frames.push_back(nowMicros() - t);
  }
  double fEngine = engine.median(), fFloor = floor.median();
  printf("flipBackBuffer %.1f us, device calls alone %.1f us, ratio %.2f (%d frames)\n", fEngine, fFloor,
         fEngine / fFloor, nFrames);
  delete lpWindow;
  return 0;
}
