#include "ui/KCounter.h"

#include <math.h>

namespace {
// The single-precision pi the easing curves are defined with.
const float kPi = 3.1415927f;
}  // namespace

KCounter::KCounter()
    : fFrom(0), fTo(0), fCurrent(0), dDelay(0), dDuration(0), dElapsed(0), nFunction(K_COUNTER_LINEAR), bDone(true) {}

void KCounter::start(float fStartFrom, float fEndTo, double dWait, double dLength, KCounterFunction nEasing) {
  fFrom = fStartFrom;
  fTo = fEndTo;
  fCurrent = fStartFrom;
  dDelay = dWait;
  dDuration = dLength;
  dElapsed = 0;
  nFunction = nEasing;
  bDone = false;
}

float KCounter::ease(KCounterFunction nEasing, float t) {
  switch (nEasing) {
    case K_COUNTER_EASEIN: return 1.0f - (float)sin((1.0f - t) * kPi / 2);
    case K_COUNTER_EASEOUT: return (float)sin(t * kPi / 2);
    case K_COUNTER_EASEINOUT: return (1.0f - (float)cos(t * kPi)) / 2;
    default: return t;
  }
}

void KCounter::advance(double dt) {
  if (!(dt > 0)) dt = 0;  // also a NaN frame time
  if (dDelay > 0 && dt < dDelay) {
    dDelay -= dt;
    return;
  }
  dDelay = 0;
  // The whole frame counts, also the part that ended a delay.
  if (dDuration > dElapsed + dt) {
    dElapsed += dt;
  } else {
    dElapsed = dDuration;
    bDone = true;
    dDuration = 0;
  }
  if (!(dDuration > 0)) {
    fCurrent = fTo;
    return;
  }
  float t = (float)(dElapsed / dDuration);
  fCurrent = fFrom + (fTo - fFrom) * ease(nFunction, t);
}
