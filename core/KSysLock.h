#ifndef KSYSLOCK_H
#define KSYSLOCK_H

#include <stdint.h>

#include "core/KObjectBase.h"

// The lock order. A thread that holds a lock takes only locks that come
// after it here, never one before it; two different locks of one line are
// never held together (a video and its alpha companion, say):
//   1. the player's streamed-sound list (CPlayer): updateStreamedSounds
//      makes, plays and deletes sounds under it;
//   2. the sound lock (KSound::soundLock): a stream's fill callback runs
//      under it, and the scripted mixer's own mutex is taken under it;
//   3. a video's decode lock: held through a decode step, a rewind or a seek;
//   4. a video's lock: its queues; whoever holds it calls no KSound operation;
//   5. the log (KQEL::logMessage): any code may log under any lock, and the
//      log takes no other lock.
// The locks of single subsystems (the resource layer and its archives, the
// image registry, the random generator, a graphic, batch or shader class's
// instance list, a window's release queue, a managed list, a streamed
// image's tiles, web requests) each guard their own data, and are taken
// with at most the log after them; a graphic list's lock is held while
// device objects are handed to the window's release queue.
// The native build checks the numbered order at every acquire of a lock
// made with its rank, and stops the program at the first inversion.
enum KLockRank : int32_t {
  K_LOCK_UNRANKED = 0,  // not checked
  K_LOCK_PLAYER = 10,
  K_LOCK_SOUND = 20,
  K_LOCK_VIDEO_DECODE = 30,
  K_LOCK_VIDEO = 40,
  K_LOCK_LOG = 100,
};

// Re-entrant mutual-exclusion lock: a thread that holds it may take it again,
// and it is free for others once every acquire has been matched by a release.
// It must not be destroyed while any thread holds or waits for it.
class KSysLock : public KObjectBase {
public:
  explicit KSysLock(KLockRank nRank = K_LOCK_UNRANKED);
  ~KSysLock() override;

  void acquire();
  void release();

  KLockRank getRank() const { return _nRank; }

private:
  void *_lpLock;  // the system's lock object
  KLockRank _nRank;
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

// The order check of the native build (ORVANE_LOCK_ORDER_CHECK); without it
// these do nothing. The check runs before the lock is taken, so an inversion
// is reported even when it would not deadlock this time.
void kLockOrderAcquire(const KSysLock *lpLock);
void kLockOrderRelease(const KSysLock *lpLock);
// What an inversion does: by default a line on the standard error and the
// end of the program; a test installs its own (null restores the default).
typedef void (*KLockOrderHandler)(KLockRank nHeld, KLockRank nTaken);
void kSetLockOrderHandler(KLockOrderHandler lpHandler);

#endif
