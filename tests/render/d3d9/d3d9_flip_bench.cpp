// An empty frame through flipBackBuffer(false, true) at rate -1, against the
// same device calls and message pump issued directly: median wall time of
// each over the frames, and their ratio.
#include <stdio.h>
#include <stdlib.h>

#include "d3d9_harness.h"
#include "tests/render/bench_support.h"

int main(int argc, char **argv) {
  int nFrames = argc > 1 ? atoi(argv[1]) : 500;
  KWindowD3D9 *lpWindow = openWindow(768, 1024);
  if (!lpWindow) return 1;
  lpWindow->setMaxFrameRate(-1);
  IDirect3DDevice9 *lpDevice = lpWindow->getDevice();
  HWND hWnd = (HWND)lpWindow->getWindowHandle();

  Timing engine, floor;
  for (int i = 0; i < nFrames; i++) timeWork([&] { lpWindow->flipBackBuffer(false, true); }, &engine);
  lpDevice->EndScene();
  for (int i = 0; i < nFrames; i++) {
    double t = nowMicros();
    lpDevice->BeginScene();
    lpDevice->EndScene();
    lpDevice->TestCooperativeLevel();
    lpDevice->Present(nullptr, nullptr, nullptr, nullptr);
    D3DVIEWPORT9 viewport = {0, 0, 768, 1024, 0, 1};
    lpDevice->SetViewport(&viewport);
    MSG msg;
    while (PeekMessageW(&msg, hWnd, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    floor.frames.push_back(nowMicros() - t);
  }
  lpDevice->BeginScene();
  double fEngine = engine.median(), fFloor = floor.median();
  printf("flipBackBuffer %.1f us, device calls alone %.1f us, ratio %.2f (%d frames)\n", fEngine, fFloor,
         fEngine / fFloor, nFrames);
  delete lpWindow;
  return 0;
}
