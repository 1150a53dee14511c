/*
 * Names a thread by the address of its own thread-local byte, and runs its callback.
 */
#include "core/KSysThread.h"

const void *KSysThread::currentThread() {
  static thread_local char marker;
  return &marker;
}

void KSysThread::threadProc(KSysThread *lpThread) {
  lpThread->_lpCallback(lpThread->_lpUser, lpThread->_nArg);
  // Pairs with the acquire in isDone: whoever sees true also sees the callback's writes.
  lpThread->_bDone.store(true, std::memory_order_release);
}
