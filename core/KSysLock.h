#ifndef KSYSLOCK_H
#define KSYSLOCK_H

#include "core/KObjectBase.h"

// Re-entrant mutual-exclusion lock: a thread that holds it may take it again,
// and it is free for others once every acquire has been matched by a release.
// It must not be destroyed while any thread holds or waits for it.
class KSysLock : public KObjectBase {
public:
  KSysLock();
  ~KSysLock() override;

  void acquire();
  void release();

private:
  void *_lpLock;  // the system's lock object
};

// Holds a lock for the life of a scope; a null lock (one already torn down)
// holds nothing.
class KSysLockScope {
public:
  explicit KSysLockScope(KSysLock *lpLock) : _lpLock(lpLock) {
    if (_lpLock) _lpLock->acquire();
  }
  ~KSysLockScope() {
    if (_lpLock) _lpLock->release();
  }
  KSysLockScope(const KSysLockScope &) = delete;
  KSysLockScope &operator=(const KSysLockScope &) = delete;

private:
  KSysLock *_lpLock;
};

#endif
