#ifndef KSYSTHREAD_H
#define KSYSTHREAD_H

#include <atomic>
#include <stdint.h>

#include "core/KObjectBase.h"

enum KSysThreadPriority {
  K_THREAD_PRIORITY_LOW = 0,     // the system's lowest level
  K_THREAD_PRIORITY_NORMAL = 1,  // the normal level
  K_THREAD_PRIORITY_HIGH = 2,    // the system's highest level
};

typedef void (*KSysThreadCallback)(void *lpUser, int32_t nArg);

// A thread that runs one function once. It is never told to stop: the owner
// makes its callback return (through a flag of its own), then deletes the
// thread, which waits for the end. Never delete it from its own callback.
class KSysThread : public KObjectBase {
public:
  // Starts the thread at once; when the system cannot create it, the handle
  // stays null and nothing runs.
  KSysThread(KSysThreadCallback lpCallback, void *lpUser, int32_t nArg,
             KSysThreadPriority ePriority = K_THREAD_PRIORITY_NORMAL);
  // Waits (without time limit) for the thread to end.
  ~KSysThread() override;

  // Blocks until the thread has ended; returns at once when it never started.
  void wait();
  // A token naming the calling thread while it runs; never null.
  static const void *currentThread();
  // Changes the running thread's priority.
  void setPriority(KSysThreadPriority ePriority);
  // True once the callback has returned.
  bool isDone() const { return _bDone.load(std::memory_order_acquire); }
  // The system's handle of the thread, null when creation failed.
  void *getHandle() const { return _hThread; }

  // Entry point the system thread runs: the callback, then the done flag.
  static void threadProc(KSysThread *lpThread);

private:
  void *_hThread;
  KSysThreadCallback _lpCallback;
  void *_lpUser;
  int32_t _nArg;
  std::atomic<bool> _bDone;
};

#endif
