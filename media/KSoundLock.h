#ifndef KSOUNDLOCK_H
#define KSOUNDLOCK_H

#include "core/KSysLock.h"
#include "media/KSound.h"

// Holds the sound lock for a scope. The lock always exists: a sound deleted
// after KSound::cleanup, or a teardown in any order, still locks.
class KSoundLockScope : public KSysLockScope {
public:
  KSoundLockScope() : KSysLockScope(&KSound::soundLock()) {}
};

#endif
