#ifndef KFRAMECLOCK_H
#define KFRAMECLOCK_H

// Frame timing of a game window: the sleep limiter that holds a maximum frame
// rate and the average of the last eight frame times. Every back end's flip
// uses one. Times are the engine's wrapping 32-bit milliseconds. Main thread
// only.

#include <stdint.h>

class KFrameClock {
public:
  // The clock everything reads and the 1 ms sleep of the limiter; tests
  // replace both (null puts back the system's).
  typedef int32_t (*NowFunction)();
  typedef void (*SleepFunction)(int32_t nMillis);
  static void setClock(NowFunction lpNow, SleepFunction lpSleep);
  static int32_t now();

  KFrameClock() { reset(); }

  // Forgets the last frame and the history: the next frame counts as 0 ms.
  void reset();
  // The average frame time in milliseconds, 1000 / 60 before any frame.
  double getFrameTime() const;
  // Milliseconds from the last frame to nNow; 0 while there is none or when
  // the clock went back.
  int32_t getElapsed(int32_t nNow) const;
  // Sleeps in 1 ms steps until a period of 1000 / nRate ms has passed since
  // the last frame, carrying the fraction to the next frame; returns the time
  // it reached. Nothing to wait for before the first frame.
  int32_t limit(int32_t nRate, int32_t nNow);
  // Ends a frame at nNow: its time (at most 2000 ms) joins the history.
  void endFrame(int32_t nNow);

  int32_t _nLastFrameTime;     // -1 while there is no last frame
  float _fCarry;               // ms the limiter owes (or is owed), within one period
  double _fHistory[8];         // frame times, oldest first
  int32_t _nHistoryCount;      // 0..8
  double _fFrameTime;          // average of the history
};

#endif
