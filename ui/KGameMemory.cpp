// Running out of memory ends the game with its alert, on whatever thread it
// happens. A std::bad_alloc that nothing catches reaches the terminate
// handler installed here, which is process-wide, instead of aborting without
// a word. Loads that catch it refuse their file by name themselves. A new
// handler would not do: it also runs for the nothrow allocations with which
// the engine refuses a data-sized array and goes on.
#include <exception>
#include <new>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/KLoadingFile.h"
#include "core/KQEL.h"
#include "core/KSysThread.h"
#include "ui/KGame.h"
#include "ui/KGamePlatform.h"

namespace {

// Given back before the line and the box, which need memory of their own.
const size_t kReserveSize = 1 << 20;
char *g_lpReserve = nullptr;

std::terminate_handler g_lpOuterHandler = nullptr;
// The thread ending the game, null until one does.
std::atomic<const void *> g_lpEndingThread{nullptr};

bool isOutOfMemory() {
  std::exception_ptr lpException = std::current_exception();
  if (!lpException) return false;
  try {
    std::rethrow_exception(lpException);
  } catch (const std::bad_alloc &) {
    return true;
  } catch (...) {
  }
  return false;
}

[[noreturn]] void onTerminate() {
  if (isOutOfMemory()) KGame::endOutOfMemory();
  if (g_lpOuterHandler) g_lpOuterHandler();
  abort();
}

}  // namespace

void KGame::installOutOfMemoryEnding() {
  if (!g_lpReserve) g_lpReserve = new (std::nothrow) char[kReserveSize];
  std::terminate_handler lpOuter = std::set_terminate(onTerminate);
  if (lpOuter != onTerminate) g_lpOuterHandler = lpOuter;
}

void KGame::removeOutOfMemoryEnding() {
  std::set_terminate(g_lpOuterHandler);
  g_lpOuterHandler = nullptr;
  delete[] g_lpReserve;
  g_lpReserve = nullptr;
}

void KGame::endOutOfMemory() {
  const void *lpThread = KSysThread::currentThread();
  const void *lpEnding = nullptr;
  if (!g_lpEndingThread.compare_exchange_strong(lpEnding, lpThread)) {
    // Memory ran out again inside the ending: nothing more can be shown.
    if (lpEnding == lpThread) gameExit(kExitOutOfMemory);
    // Another thread is ending the game: this one waits for the end.
    for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  delete[] g_lpReserve;
  g_lpReserve = nullptr;

  KGame *lpGame = getGame();
  if (const char *lpszFile = KLoadingFile::current()) {
    // As the loads that catch it: the file is refused as an unreadable one is.
    KQEL::logMessage("Game: cannot load %s: out of memory", lpszFile);
    if (lpGame) lpGame->abortOnFile(lpszFile);
    gameExit(kExitFileError);
  }
  KQEL::logMessage("Game: out of memory");
  if (lpGame)
    gameAlertBox(lpGame->getGameName(), lpGame->builtin("BUILTIN_ERR_MEMORY"), lpGame->builtin("BUILTIN_REPORT_QUIT"),
                 nullptr);
  gameExit(kExitOutOfMemory);
}
