#ifndef BENCH_SUPPORT_H
#define BENCH_SUPPORT_H

// What the renderers' benchmarks share: the wall clock, the median of a
// run's frames, and the vertices of a batch of sprites as a hand-written
// program works them out.

#include <vector>

#include "render/KBatch.h"

// The performance counter in microseconds.
double nowMicros();

struct Timing {
  std::vector<double> frames;
  double median();
};

// nQuads sprites of 8 x 8 texels (0..8 of a 16 x 16 texture), 40 to a row
// 20 pixels apart and rows 24 apart, as kind 1 triangles: half a pixel up
// and left, y turned up, opaque white.
void writeBenchQuads(KBatchVertexL *v, int nQuads);

#endif
