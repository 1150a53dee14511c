#ifndef KCOUNTER_H
#define KCOUNTER_H

#include <stdint.h>

// Easing of a KCounter. Fixed width: scripts may hand any value; unknown
// ones ease linearly.
enum KCounterFunction : int32_t {
  K_COUNTER_LINEAR = 0,
  K_COUNTER_EASEIN = 1,
  K_COUNTER_EASEOUT = 2,
  K_COUNTER_EASEINOUT = 3,
};

// One eased float animated over frame time (milliseconds): it waits out its
// delay, then moves from fFrom to fTo over its duration and ends exactly on fTo.
class KCounter {
public:
  // A finished counter at 0.
  KCounter();

  // Arms the counter: current = from, nothing elapsed, not done.
  void start(float fFrom, float fTo, double dDelay, double dDuration, KCounterFunction nFunction);
  // Advances by dt milliseconds (negative counts as 0) and updates fCurrent.
  void advance(double dt);
  // The eased fraction of a linear one in 0..1.
  static float ease(KCounterFunction nFunction, float t);

  float fFrom;
  float fTo;
  float fCurrent;
  double dDelay;     // milliseconds still to wait
  double dDuration;  // milliseconds; 0 once done
  double dElapsed;   // milliseconds run since the delay ended
  KCounterFunction nFunction;
  bool bDone;
};

#endif
