// In a native program that links largest_allocation, one block of more than
// kLargestAllocation bytes cannot be had: new (nothrow) and malloc give null,
// as when the memory is not there (a throwing new ends the program, as the
// sanitizers' allocator does for every new it cannot serve). Cases of memory
// running out ask for more than this. The Windows build's allocator gives
// what it can: such cases are native only.
#ifndef LARGEST_ALLOCATION_H
#define LARGEST_ALLOCATION_H

#include <stdint.h>

#define LARGEST_ALLOCATION_MB 256
const int64_t kLargestAllocation = (int64_t)LARGEST_ALLOCATION_MB << 20;

#endif
