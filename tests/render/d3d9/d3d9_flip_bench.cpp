// An empty frame through flipBackBuffer(false, true) at rate -1, against the
// same device calls and message pump issued directly: median wall time of
// each over the frames, and their ratio.
#include <algorithm>
#include <stdio.h>
#include <stdlib.h>
#include <vector>

#include "d3d9_harness.h"

namespace {

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double nowMicros() {
  LARGE_INTEGER counter, frequency;
  QueryPerformanceCounter(&counter);
  QueryPerformanceFrequency(&frequency);
  return (double)counter.QuadPart * 1e6 / (double)frequency.QuadPart;
}

}  // namespace

int main(int argc, char **argv) {
  int nFrames = argc > 1 ? atoi(argv[1]) : 500;
  KWindowD3D9 *lpWindow = openWindow(768, 1024);
  if (!lpWindow) return 1;
  lpWindow->setMaxFrameRate(-1);
  IDirect3DDevice9 *lpDevice = lpWindow->getDevice();
  HWND hWnd = (HWND)lpWindow->getWindowHandle();

  std::vector<double> engine, floor;
  for (int i = 0; i < nFrames; i++) {
    double t = nowMicros();
    lpWindow->flipBackBuffer(false, true);
    engine.push_back(nowMicros() - t);
  }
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
    floor.push_back(nowMicros() - t);
  }
  lpDevice->BeginScene();
  double fEngine = median(engine), fFloor = median(floor);
  printf("flipBackBuffer %.1f us, device calls alone %.1f us, ratio %.2f (%d frames)\n", fEngine, fFloor,
         fEngine / fFloor, nFrames);
  delete lpWindow;
  return 0;
}
