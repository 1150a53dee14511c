#ifndef KSOUNDLOCK_H
#define KSOUNDLOCK_H

#include "core/KSysLock.h"
#include "media/KSound.h"

// Holds the sound lock for a scope, when it exists: after KSound::cleanup
// there is none, and nothing may wait for it.
class KSoundLockScope : public KSysLockScope {
public:
  KSoundLockScope() : KSysLockScope(KSound::_lpSoundLock) {}
};

#endif
