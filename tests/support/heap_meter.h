// The bytes the program's heap holds, as its allocator counts them, and the
// most it held since a meter started: what a step cost at its peak, on
// whatever thread; and the heap blocks held, C allocations with the rest.
// One meter at a time.
#ifndef HEAP_METER_H
#define HEAP_METER_H

#include <stdint.h>

class HeapMeter {
public:
  // Starts at what the heap holds now.
  HeapMeter();
  // The most bytes the heap held above the start since then.
  int64_t peakGrowth() const;
  // The blocks the heap holds above the start, now.
  int64_t blockGrowth() const;

private:
  int64_t _nStart;
  int64_t _nStartBlocks;
};

#endif
