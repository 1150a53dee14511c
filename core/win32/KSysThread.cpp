/*
 * Starts a Windows thread in the constructor and joins it in the destructor. A null _hThread marks
 * a thread that could not be created; waiting and priority changes then do nothing.
 */
#include "core/KSysThread.h"

#include <windows.h>

static int systemPriority(KSysThreadPriority ePriority) {
  switch (ePriority) {
    case K_THREAD_PRIORITY_LOW: return THREAD_PRIORITY_LOWEST;
    case K_THREAD_PRIORITY_HIGH: return THREAD_PRIORITY_HIGHEST;
    default: return THREAD_PRIORITY_NORMAL;
  }
}

// The object itself arrives as lpParam, so it must outlive the run, which the destructor's wait
// ensures.
static DWORD WINAPI systemThreadProc(LPVOID lpParam) {
  KSysThread::threadProc(static_cast<KSysThread *>(lpParam));
  return 0;
}

KSysThread::KSysThread(KSysThreadCallback lpCallback, void *lpUser, int32_t nArg, KSysThreadPriority ePriority)
    : _hThread(nullptr), _lpCallback(lpCallback), _lpUser(lpUser), _nArg(nArg), _bDone(false) {
  HANDLE hThread = CreateThread(nullptr, 0, systemThreadProc, this, 0, nullptr);
  if (hThread) {
    SetThreadPriority(hThread, systemPriority(ePriority));
    _hThread = hThread;
  }
}

KSysThread::~KSysThread() {
  if (_hThread) {
    WaitForSingleObject((HANDLE)_hThread, INFINITE);
    CloseHandle((HANDLE)_hThread);
    _hThread = nullptr;
  }
}

// The handle stays open, so waiting again after the thread has ended returns at once.
void KSysThread::wait() {
  if (_hThread) WaitForSingleObject((HANDLE)_hThread, INFINITE);
}

void KSysThread::setPriority(KSysThreadPriority ePriority) {
  if (_hThread) SetThreadPriority((HANDLE)_hThread, systemPriority(ePriority));
}
