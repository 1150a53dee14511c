/*
 * Turns clock readings into microseconds, reduces samples to a mean or median and prints an
 * engine's median beside a floor's. Both timings need frames before the report, which reorders
 * them. The caller's array receives six vertices per sprite.
 */
#include "tests/render/bench_support.h"

#include <windows.h>

#include <stdio.h>

#include <algorithm>

double nowMicros() {
  LARGE_INTEGER counter, frequency;
  QueryPerformanceCounter(&counter);
  QueryPerformanceFrequency(&frequency);
  return (double)counter.QuadPart * 1e6 / (double)frequency.QuadPart;
}

double threadMicros() {
  FILETIME created, exited, kernel, user;
  GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
  ULARGE_INTEGER k, u;
  k.LowPart = kernel.dwLowDateTime, k.HighPart = kernel.dwHighDateTime;
  u.LowPart = user.dwLowDateTime, u.HighPart = user.dwHighDateTime;
  // FILETIME counts 100 ns units, so ten make a microsecond.
  return (double)(k.QuadPart + u.QuadPart) / 10.0;
}

double mean(const std::vector<double> &values) {
  double fSum = 0;
  for (double f : values) fSum += f;
  return values.empty() ? 0 : fSum / (double)values.size();
}

double Timing::median() {
  // Sorts in place, losing the frames' run order; an even count yields the upper middle, so four
  // frames give the third smallest.
  std::sort(frames.begin(), frames.end());
  return frames[frames.size() / 2];
}

void reportAgainstFloor(const char *lpszWhat, Timing &engine, Timing &floor, int nFrames) {
  double fEngine = engine.median(), fFloor = floor.median();
  printf("%s: engine %.1f us, hand-written floor %.1f us, ratio %.2f (median wall time of %d frames)\n", lpszWhat,
         fEngine, fFloor, fEngine / fFloor, nFrames);
}

void writeBenchQuads(KBatchVertexL *v, int nQuads) {
  for (int i = 0; i < nQuads; i++, v += 6) {
    // Sprite 41 is column 1, row 1: x1 = 19.5, y1 = -23.5.
    float x1 = (float)(i % 40) * 20 - 0.5f, y1 = 0.5f - (float)(i / 40) * 24;
    float x2 = x1 + 8, y2 = y1 - 8;
    const KBatchVertexL topRight = {x2, y1, 0, 0xffffffffu, 0.5f, 0};
    const KBatchVertexL bottomLeft = {x1, y2, 0, 0xffffffffu, 0, 0.5f};
    v[0] = {x1, y1, 0, 0xffffffffu, 0, 0};
    v[1] = topRight;
    v[2] = bottomLeft;
    v[3] = topRight;
    v[4] = {x2, y2, 0, 0xffffffffu, 0.5f, 0.5f};
    v[5] = bottomLeft;
  }
}
