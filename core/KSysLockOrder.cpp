// The lock order check of the native build: each thread keeps the ranked
// locks it holds, and a lock whose rank does not come after every one of
// them is an inversion (see core/KSysLock.h).
#include "core/KSysLock.h"

#include <stdio.h>
#include <stdlib.h>

#include <atomic>

namespace {

void stopOnInversion(KLockRank nHeld, KLockRank nTaken) {
  fprintf(stderr, "lock order: a lock of rank %d taken while one of rank %d is held\n", (int)nTaken, (int)nHeld);
  fflush(stderr);
  abort();
}

// Read by every thread that takes a ranked lock; only its own value matters.
std::atomic<KLockOrderHandler> g_lpHandler(stopOnInversion);

#ifdef ORVANE_LOCK_ORDER_CHECK
// The ranked locks this thread holds, one entry per acquire; deeper nesting
// than this is not checked.
const int kMostHeld = 32;
struct HeldLocks {
  const KSysLock *lpLocks[kMostHeld];
  int nCount;
};
thread_local HeldLocks t_held = {{}, 0};
#endif

}  // namespace

void kSetLockOrderHandler(KLockOrderHandler lpHandler) {
  g_lpHandler.store(lpHandler ? lpHandler : stopOnInversion, std::memory_order_relaxed);
}

void kLockOrderAcquire(const KSysLock *lpLock) {
#ifdef ORVANE_LOCK_ORDER_CHECK
  const KLockRank nRank = lpLock->getRank();
  if (nRank == K_LOCK_UNRANKED) return;
  bool bHeld = false;
  for (int i = 0; i < t_held.nCount; i++) bHeld = bHeld || t_held.lpLocks[i] == lpLock;
  // Taking a lock again is always allowed; otherwise it must come after all.
  if (!bHeld) {
    for (int i = 0; i < t_held.nCount; i++) {
      if (t_held.lpLocks[i]->getRank() >= nRank) {
        g_lpHandler.load(std::memory_order_relaxed)(t_held.lpLocks[i]->getRank(), nRank);
        break;
      }
    }
  }
  if (t_held.nCount < kMostHeld) t_held.lpLocks[t_held.nCount++] = lpLock;
#else
  (void)lpLock;
#endif
}

void kLockOrderRelease(const KSysLock *lpLock) {
#ifdef ORVANE_LOCK_ORDER_CHECK
  if (lpLock->getRank() == K_LOCK_UNRANKED) return;
  for (int i = t_held.nCount - 1; i >= 0; i--) {
    if (t_held.lpLocks[i] != lpLock) continue;
    for (int j = i; j + 1 < t_held.nCount; j++) t_held.lpLocks[j] = t_held.lpLocks[j + 1];
    t_held.nCount--;
    return;
  }
#else
  (void)lpLock;
#endif
}
