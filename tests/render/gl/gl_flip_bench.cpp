// An empty frame through flipBackBuffer(false, true) at rate -1, against the
// same GL calls, SwapBuffers and message pump issued directly: median wall
// time of each over the frames, and their ratio.
#include <stdio.h>
#include <stdlib.h>

#include <GL/gl.h>

#include "core/KQEL.h"
#include "gl_harness.h"
#include "tests/render/bench_support.h"

int main(int argc, char **argv) {
  int nFrames = argc > 1 ? atoi(argv[1]) : 500;
  KWindowGL *lpWindow = static_cast<KWindowGL *>(KQEL::createKWindow(K_OPENGL, false, false));
  if (!lpWindow->createGameWindow(800, 600, 32, true)) return 1;
  lpWindow->setMaxFrameRate(-1);
  HWND hWnd = (HWND)lpWindow->getWindowHandle();
  HDC hDC = lpWindow->_hDC;

  Timing engine, floor;
  for (int i = 0; i < nFrames; i++) timeWork([&] { lpWindow->flipBackBuffer(false, true); }, &engine);
  for (int i = 0; i < nFrames; i++) {
    double t = nowMicros();
    // The default world view, the swap and the pump.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 800, 0, 600, 0, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(400, 300, 0);
    glRotatef(0, 0, 0, 1);
    glScalef(1, 1, 1);
    glTranslatef(-400, -300, 0);
    SwapBuffers(hDC);
    MSG msg;
    while (PeekMessageW(&msg, hWnd, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    floor.frames.push_back(nowMicros() - t);
  }
  double fEngine = engine.median(), fFloor = floor.median();
  printf("flipBackBuffer %.1f us, GL calls alone %.1f us, ratio %.2f (%d frames)\n", fEngine, fFloor,
         fEngine / fFloor, nFrames);
  delete lpWindow;
  return 0;
}
