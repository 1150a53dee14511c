// Re-entrant lock for the native test build.
#include "core/KSysLock.h"

#include <mutex>

KSysLock::KSysLock(KLockRank nRank) : _lpLock(new std::recursive_mutex), _nRank(nRank) {}

KSysLock::~KSysLock() { delete static_cast<std::recursive_mutex *>(_lpLock); }

void KSysLock::acquire() {
  // Runs before lock(), so it is reached even when the lock then has to wait; release goes the
  // opposite way round.
  kLockOrderAcquire(this);
  static_cast<std::recursive_mutex *>(_lpLock)->lock();
}

void KSysLock::release() {
  static_cast<std::recursive_mutex *>(_lpLock)->unlock();
  kLockOrderRelease(this);
}
