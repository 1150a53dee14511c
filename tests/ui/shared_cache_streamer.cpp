// Not a benchmark itself: the other process of the benchmarks' shared-cache
// runs. Pinned to a core of its own beside a drawing benchmark, it keeps the
// shared last-level cache full of other lines, as a browser or a video beside
// the game does, while taking little of the memory bandwidth: one read and
// one write a step, one cache line apart, through a buffer many times the
// cache (256 MB unless told), until it is stopped.
// Usage: shared_cache_streamer [megabytes]
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

namespace {

const size_t kLine = 64;

// Left unchecked by the sanitizers: their shadow reads would be more traffic.
__attribute__((no_sanitize("address", "undefined"))) void streamForever(volatile uint8_t *lpBuffer, size_t nBytes) {
  for (;;)
    for (size_t i = 0; i < nBytes; i += kLine) lpBuffer[i] = (uint8_t)(lpBuffer[i] + 1);
}

}  // namespace

int main(int argc, char **argv) {
  long nMegabytes = argc > 1 ? atol(argv[1]) : 256;
  if (nMegabytes <= 0 || (unsigned long)nMegabytes > SIZE_MAX / (1024 * 1024)) {
    fprintf(stderr, "shared_cache_streamer: the size must be a positive number of megabytes that fits in memory\n");
    return 2;
  }
  size_t nBytes = (size_t)nMegabytes * 1024 * 1024;
  volatile uint8_t *lpBuffer = (volatile uint8_t *)calloc(nBytes, 1);
  if (!lpBuffer) {
    fprintf(stderr, "shared_cache_streamer: %ld MB could not be allocated\n", nMegabytes);
    return 1;
  }
  streamForever(lpBuffer, nBytes);
}
