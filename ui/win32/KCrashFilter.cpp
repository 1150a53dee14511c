// The process's filter of unhandled exceptions: it names the exception,
// walks the crashing thread's stack and hands both to KGame::reportCrash.
#include <windows.h>
#include <string.h>

#include "ui/KExceptionNames.h"
#include "ui/KGame.h"
#include "ui/KGamePlatform.h"

namespace {

const int32_t kMostFrames = 40;

// Everything the filter fills lives here, not on the stack: after a stack
// overflow there is almost none.
CRITICAL_SECTION g_crashLock;
bool g_bLockMade = false;
DWORD g_nReportingThread = 0;
uint64_t g_frames[kMostFrames];
char g_szModules[kMostFrames][MAX_PATH];
const char *g_lpszModules[kMostFrames];
int32_t g_nFrames = 0;

struct Crash {
  uint32_t nCode;
  const char *lpszName;
  bool bHasParam;
  uint64_t nParam;
} g_crash;

// The file name of the module that holds the address, or "????".
void recordFrame(uint64_t nAddress) {
  int32_t n = g_nFrames++;
  g_frames[n] = nAddress;
  strcpy(g_szModules[n], "????");
  g_lpszModules[n] = g_szModules[n];
  MEMORY_BASIC_INFORMATION info;
  char szPath[MAX_PATH];
  if (!VirtualQuery((const void *)(uintptr_t)nAddress, &info, sizeof(info)) || !info.AllocationBase) return;
  DWORD nLength = GetModuleFileNameA((HMODULE)info.AllocationBase, szPath, MAX_PATH);
  if (!nLength || nLength >= MAX_PATH) return;
  const char *lpszName = strrchr(szPath, '\\');
  lpszName = lpszName ? lpszName + 1 : szPath;
  strcpy(g_szModules[n], lpszName);
}

#ifdef _WIN64
// The 64-bit code keeps no frame-pointer chain: the system's unwind data
// lead from each frame to its caller.
CONTEXT g_walkContext;

void walkStack(const CONTEXT *lpContext) {
  g_walkContext = *lpContext;
  CONTEXT &c = g_walkContext;
  while (g_nFrames < kMostFrames && c.Rip) {
    recordFrame(c.Rip);
    DWORD64 nStackBefore = c.Rsp;
    DWORD64 nImageBase = 0;
    PRUNTIME_FUNCTION lpFunction = RtlLookupFunctionEntry(c.Rip, &nImageBase, nullptr);
    if (lpFunction) {
      void *lpHandlerData = nullptr;
      DWORD64 nEstablisher = 0;
      RtlVirtualUnwind(UNW_FLAG_NHANDLER, nImageBase, c.Rip, lpFunction, &c, &lpHandlerData, &nEstablisher,
                       nullptr);
    } else {
      // A leaf function: its return address is on the top of the stack.
      if (IsBadReadPtr((const void *)(uintptr_t)c.Rsp, 8)) break;
      c.Rip = *(const DWORD64 *)(uintptr_t)c.Rsp;
      c.Rsp += 8;
    }
    if (c.Rsp <= nStackBefore) break;  // no progress: the unwind data are wrong
  }
}
#else
// The shipped 32-bit build keeps frame pointers: follow their chain.
void walkStack(const CONTEXT *lpContext) {
  uintptr_t nFrame = lpContext->Ebp;
  recordFrame(lpContext->Eip);
  while (g_nFrames < kMostFrames) {
    if (IsBadReadPtr((const void *)nFrame, 8)) break;
    const uint32_t *lpSaved = (const uint32_t *)nFrame;
    if (!lpSaved[0]) break;
    recordFrame(lpSaved[1]);
    nFrame = lpSaved[0];
  }
}
#endif

void report() {
  g_nReportingThread = GetCurrentThreadId();
  KGame::reportCrash(false, g_crash.nCode, g_crash.lpszName, g_crash.bHasParam, g_crash.nParam, nullptr, 0,
                     g_nFrames, g_frames, g_lpszModules);
}

DWORD WINAPI reportThread(void *) {
  report();
  return 0;
}

// Where the C++ runtime throws through the system's exceptions (64-bit),
// one that nothing catches comes here: it is no crash. Continuing hands it
// back to the runtime, which ends it through std::terminate, where memory
// run out ends the game with its alert.
bool isUncaughtCppException(const EXCEPTION_RECORD *lpRecord) {
  const DWORD kGccMagic = 0x20474343;  // user-defined, "GCC"; the top byte's low bits give the kind
  return (lpRecord->ExceptionCode & 0x20ffffff) == kGccMagic && !(lpRecord->ExceptionFlags & EXCEPTION_NONCONTINUABLE);
}

LONG WINAPI unhandledExceptionFilter(EXCEPTION_POINTERS *lpException) {
  const EXCEPTION_RECORD *lpRecord = lpException->ExceptionRecord;
  if (isUncaughtCppException(lpRecord)) return EXCEPTION_CONTINUE_EXECUTION;
  uint32_t nCode = lpRecord->ExceptionCode;
  // A crash inside the report itself ends the process at once.
  if (g_nReportingThread == GetCurrentThreadId()) gameExit(nCode);
  // Entered for good: a second crashing thread waits here until the report ends the process.
  EnterCriticalSection(&g_crashLock);
  g_nReportingThread = GetCurrentThreadId();

  g_crash.nCode = nCode;
  g_crash.lpszName = getExceptionName(nCode);
  g_crash.bHasParam = nCode == EXCEPTION_ACCESS_VIOLATION && lpRecord->NumberParameters >= 2;
  g_crash.nParam = g_crash.bHasParam ? (uint64_t)lpRecord->ExceptionInformation[1] : 0;
  walkStack(lpException->ContextRecord);

  if (nCode == EXCEPTION_STACK_OVERFLOW) {
    // No stack is left for the box: the report runs on a thread of its own.
    HANDLE hThread = CreateThread(nullptr, 1 << 20, reportThread, nullptr, 0, nullptr);
    if (hThread) WaitForSingleObject(hThread, INFINITE);
    gameExit(nCode);
  }
  report();
  gameExit(nCode);
}

}  // namespace

void gameSetCrashFilter(bool bInstall) {
  if (bInstall && !g_bLockMade) {
    InitializeCriticalSection(&g_crashLock);
    g_bLockMade = true;
  }
  SetUnhandledExceptionFilter(bInstall ? unhandledExceptionFilter : nullptr);
}
