#include "tests/support/largest_allocation.h"

#if !defined(_WIN32)
#define LARGEST_ALLOCATION_TEXT(n) #n
#define LARGEST_ALLOCATION_OPTIONS(n) "allocator_may_return_null=1:max_allocation_size_mb=" LARGEST_ALLOCATION_TEXT(n)

// Read by the sanitizers' runtime before main; options in the environment
// add to these.
extern "C" const char *__asan_default_options() { return LARGEST_ALLOCATION_OPTIONS(LARGEST_ALLOCATION_MB); }
extern "C" const char *__tsan_default_options() { return LARGEST_ALLOCATION_OPTIONS(LARGEST_ALLOCATION_MB); }
#endif
