/*
 * Times frames of the element tree against two other ways of drawing, which the caller passes in
 * as functions. Each round draws one frame of each kind, and the medians over the rounds are
 * returned. The window has to come from openBenchWindow or be set up likewise, since the tree must
 * be initialised on it first.
 */
#include "tests/ui/d3d9_bench_frames.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "core/KQEL.h"
#include "tests/render/d3d9/d3d9_harness.h"
#include "ui/KUIElement.h"

double benchMicros() {
  LARGE_INTEGER counter, frequency;
  QueryPerformanceCounter(&counter);
  QueryPerformanceFrequency(&frequency);
  return (double)counter.QuadPart * 1e6 / (double)frequency.QuadPart;
}

double benchMedian(std::vector<double> times) {
  // The list is a copy, so the caller's order is kept. It must not be empty; with an even count
  // the upper middle is taken, so 4, 1, 3, 2 gives 3.
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

namespace {
double timeFrame(KWindowD3D9 *lpWindow, const std::function<void()> &draw) {
  lpWindow->setWorldView(0, 0, 0, 1, true);
  double t = benchMicros();
  draw();
  double fTime = benchMicros() - t;
  // The flip comes after the time is taken, so that presenting the frame is not counted.
  lpWindow->flipBackBuffer(false, true);
  return fTime;
}
}  // namespace

FrameTimes timeTreeAgainstDirect(KWindowD3D9 *lpWindow, int nFrames, const std::function<void()> &drawDirect,
                                 const std::function<void()> &drawFair) {
  std::vector<double> tree, move, draw, direct, fair;
  for (int i = 0; i < nFrames; i++) {
    lpWindow->setWorldView(0, 0, 0, 1, true);
    double t = benchMicros();
    KUIElement::moveAll();
    // This one reading ends the move and starts the draw, so the two parts add up to the whole.
    double fMoved = benchMicros();
    KUIElement::blitAll(0);
    double fDrawn = benchMicros();
    move.push_back(fMoved - t);
    draw.push_back(fDrawn - fMoved);
    tree.push_back(fDrawn - t);
    lpWindow->flipBackBuffer(false, true);

    direct.push_back(timeFrame(lpWindow, drawDirect));
    fair.push_back(timeFrame(lpWindow, drawFair));
  }
  return {benchMedian(tree), benchMedian(move), benchMedian(draw), benchMedian(direct), benchMedian(fair)};
}

KWindowD3D9 *openBenchWindow(const char *lpszTitle) {
  KWindowD3D9 *lpWindow = (KWindowD3D9 *)KQEL::createKWindow(K_DIRECTX9, false, false);
  if (!lpWindow) return nullptr;
  if (!lpWindow->createGameWindow(800, 600, 32, true, lpszTitle)) {
    delete lpWindow;
    return nullptr;
  }
  pumpMessages(50);
  // A frame limit would make the benchmark wait.
  lpWindow->setMaxFrameRate(-1);
  lpWindow->setClearColor(0, 0, 0, 1);
  KUIElement::initialize(lpWindow);
  return lpWindow;
}
