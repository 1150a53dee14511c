// The clock of the benchmarks: CPU time of the calling thread, so that other
// programs sharing the machine do not count. The system's step is coarse
// (10 ms under Wine): time rounds that last well above it.
#ifndef BENCH_CLOCK_H
#define BENCH_CLOCK_H

#include <stdint.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

// Milliseconds of CPU time this thread has used, or the whole process,
// every thread's.
inline double cpuMillis(bool bWholeProcess) {
#ifdef _WIN32
  FILETIME created, ended, kernel, user;
  if (bWholeProcess)
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
  else
    GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user);
  auto ticks = [](const FILETIME &t) { return (double)(((uint64_t)t.dwHighDateTime << 32) | t.dwLowDateTime); };
  return (ticks(kernel) + ticks(user)) / 10000.0;
#else
  struct timespec now;
  clock_gettime(bWholeProcess ? CLOCK_PROCESS_CPUTIME_ID : CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
#endif
}

inline double threadMillis() { return cpuMillis(false); }
inline double processMillis() { return cpuMillis(true); }

#endif
