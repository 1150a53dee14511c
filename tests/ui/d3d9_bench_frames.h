// The timing the tree's drawing benchmarks share: the tree's frames against a
// loop that issues the same renderer calls directly.
#ifndef D3D9_BENCH_FRAMES_H
#define D3D9_BENCH_FRAMES_H

#include <functional>
#include <vector>

#include "render/d3d9/KWindowD3D9.h"

// Medians in microseconds of the main thread: a whole tree frame (moveAll
// and blitAll of layer 0), its two parts, the direct loop and the fair
// floor. The direct loop replays the renderer calls recorded from one frame;
// the fair floor is what a hand-written program does each frame for the
// same picture (steps what moves, works out the quads, issues the calls).
// The frames of all sides are interleaved, so that they see the same
// machine; flips are not timed.
struct FrameTimes {
  double fTree, fMove, fDraw, fDirect, fFair;
};
FrameTimes timeTreeAgainstDirect(KWindowD3D9 *lpWindow, int nFrames, const std::function<void()> &drawDirect,
                                 const std::function<void()> &drawFair);

// The performance counter in microseconds, and the median of timings.
double benchMicros();
double benchMedian(std::vector<double> times);

// An 800 x 600 Direct3D 9 window without a frame limit, clearing to black,
// with the tree initialised on it; null when it cannot open.
KWindowD3D9 *openBenchWindow(const char *lpszTitle);

#endif
