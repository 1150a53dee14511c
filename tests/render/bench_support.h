#ifndef BENCH_SUPPORT_H
#define BENCH_SUPPORT_H

// What the renderers' benchmarks share: the wall clock, the median of a
// run's frames, timing one run of work, the line of an engine against its
// floor, and the vertices of a batch of sprites as a hand-written program
// works them out.

#include <vector>

#include "render/KBatch.h"
#include "render/KWindow.h"

// The performance counter in microseconds.
double nowMicros();
// The processor time of this thread in microseconds: Wine runs much of the
// device's work on its own thread, which is not ours to count. Its clock
// ticks in 10 ms steps, coarser than one frame: a per-frame figure is the
// mean of the frames' deltas.
double threadMicros();
double mean(const std::vector<double> &values);

struct Timing {
  std::vector<double> frames;
  double median();
};

// The wall time of one run of work, added to the timing.
template <class Work> void timeWork(Work work, Timing *lpTiming) {
  double t = nowMicros();
  work();
  lpTiming->frames.push_back(nowMicros() - t);
}

// One run of draw timed, then its frame presented untimed.
template <class Draw> void timeRun(KWindow *lpWindow, Draw draw, Timing *lpTiming) {
  timeWork(draw, lpTiming);
  lpWindow->flipBackBuffer(false, true);
}

// "what: engine E us, hand-written floor F us, ratio E/F (median wall time
// of n frames)", the medians of the two timings.
void reportAgainstFloor(const char *lpszWhat, Timing &engine, Timing &floor, int nFrames);

// nQuads sprites of 8 x 8 texels (0..8 of a 16 x 16 texture), 40 to a row
// 20 pixels apart and rows 24 apart, as kind 1 triangles: half a pixel up
// and left, y turned up, opaque white.
void writeBenchQuads(KBatchVertexL *v, int nQuads);

#endif
