#ifndef KSOUNDLOCK_H
#define KSOUNDLOCK_H

#include "media/KSound.h"

// Holds the sound lock for a scope, when it exists: after KSound::cleanup
// there is none, and nothing may wait for it.
class KSoundLockScope {
public:
  KSoundLockScope() : _lpLock(KSound::_lpSoundLock) {
    if (_lpLock) _lpLock->acquire();
  }
  ~KSoundLockScope() {
    if (_lpLock) _lpLock->release();
  }
  KSoundLockScope(const KSoundLockScope &) = delete;
  KSoundLockScope &operator=(const KSoundLockScope &) = delete;

private:
  KSysLock *_lpLock;
};

#endif
