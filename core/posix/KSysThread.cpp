// Threads for the native test build; priorities are scheduling hints only
// there, so they are ignored.
#include "core/KSysThread.h"

#include <pthread.h>

static void *systemThreadProc(void *lpParam) {
  KSysThread::threadProc(static_cast<KSysThread *>(lpParam));
  return nullptr;
}

struct PosixThread {
  pthread_t thread;
  bool bJoined;
};

// The new thread may run before pthread_create returns, so the fields it may need are set in the
// initializer list. If creation fails, _hThread stays null and wait returns at once.
KSysThread::KSysThread(KSysThreadCallback lpCallback, void *lpUser, int32_t nArg, KSysThreadPriority)
    : _hThread(nullptr), _lpCallback(lpCallback), _lpUser(lpUser), _nArg(nArg), _bDone(false) {
  PosixThread *lpThread = new PosixThread();
  lpThread->bJoined = false;
  if (pthread_create(&lpThread->thread, nullptr, systemThreadProc, this) == 0)
    _hThread = lpThread;
  else
    delete lpThread;
}

KSysThread::~KSysThread() {
  // Joins first, since the thread was given this object's address.
  wait();
  delete static_cast<PosixThread *>(_hThread);
  _hThread = nullptr;
}

void KSysThread::wait() {
  PosixThread *lpThread = static_cast<PosixThread *>(_hThread);
  // A thread may be joined only once, and the destructor calls wait again.
  if (lpThread && !lpThread->bJoined) {
    pthread_join(lpThread->thread, nullptr);
    lpThread->bJoined = true;
  }
}

void KSysThread::setPriority(KSysThreadPriority) {}
