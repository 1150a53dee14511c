/*
 * Wraps a heap-allocated critical section that lives as long as its KSysLock object.
 */
#include "core/KSysLock.h"

#include <windows.h>

KSysLock::KSysLock(KLockRank nRank) : _nRank(nRank) {
  CRITICAL_SECTION *lpSection = new CRITICAL_SECTION;
  InitializeCriticalSection(lpSection);
  _lpLock = lpSection;
}

KSysLock::~KSysLock() {
  CRITICAL_SECTION *lpSection = static_cast<CRITICAL_SECTION *>(_lpLock);
  DeleteCriticalSection(lpSection);
  delete lpSection;
}

void KSysLock::acquire() {
  // Runs before the wait, so it is reached even when EnterCriticalSection then blocks.
  kLockOrderAcquire(this);
  EnterCriticalSection(static_cast<CRITICAL_SECTION *>(_lpLock));
}

void KSysLock::release() {
  LeaveCriticalSection(static_cast<CRITICAL_SECTION *>(_lpLock));
  kLockOrderRelease(this);
}
