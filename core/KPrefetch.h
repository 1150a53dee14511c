#ifndef KPREFETCH_H
#define KPREFETCH_H

// Asks for every cache line of [lpFrom, lpTo), the one it ends in too. Only
// addresses are formed: nothing is read, so the memory may be gone. Stepped
// from lpFrom itself, not from its line's start, so that a range of a known
// size makes a known number of fetches, which the optimiser lays out
// without a loop. Forced in line: the optimiser counts a function that only
// prefetches as free of effects and drops calls to it left out of line.
__attribute__((always_inline)) inline void kPrefetchRange(const void *lpFrom, const void *lpTo) {
  const char *lpFirst = static_cast<const char *>(lpFrom), *lpLast = static_cast<const char *>(lpTo) - 1;
  for (const char *lpAt = lpFirst; lpAt < lpLast; lpAt += 64) __builtin_prefetch(lpAt);
  __builtin_prefetch(lpLast);
}

#endif
