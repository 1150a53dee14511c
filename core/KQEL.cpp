/*
 * Formats timestamped log lines and keeps the sound and video factories. Every line goes through
 * vlogMessage, which appends it to the open file or, while there is none, to a memory buffer that
 * enableLog later writes out. One re-entrant lock guards the file pointer, the buffers and the
 * echo flag, which lets enableLog and closeLog log while they hold it. The factory pointers lie
 * outside that lock.
 */
#include "core/KQEL.h"

#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "core/KLocalTime.h"
#include "core/KMadeOnFirstUse.h"
#include "core/KSysLock.h"

FILE *KQEL::_fLog = nullptr;
char KQEL::_szFileNameBuf[K_MAXPATH];

namespace {

// Lines come from several threads, and may come from static constructors and
// exit handlers.
struct LogLock : KSysLock {
  LogLock() : KSysLock(K_LOCK_LOG) {}
};
KSysLock &logLock() { return kMadeOnFirstUse<LogLock>(); }

bool g_bConsoleEcho = false;
bool g_bExitHandlerSet = false;
char g_earlyBuffer[K_MAXLOGBUFFER];
size_t g_nEarlyBytes = 0;
char g_szMessage[2048];
char g_szLine[2060];

void exitHandler() { KQEL::closeLog(); }

}  // namespace

void openConsoleEcho();  // platform part: a console to echo the log to

void KQEL::enableLog(const char *lpszPath, const char *lpszTitle, const char *lpszVersion, bool bConsole) {
  KSysLockScope scope(&logLock());
  if (!g_bConsoleEcho && bConsole) openConsoleEcho();
  g_bConsoleEcho = bConsole;
  if (_fLog) return;

  _fLog = openFile(lpszPath, "wt");
  if (!_fLog) return;
  fwrite("\xEF\xBB\xBF", 1, 3, _fLog);
  logMessage("Start log: %s %s", lpszTitle, lpszVersion);

  // The early lines land after "Start log", so their times can be older than the one above them.
  if (g_nEarlyBytes) {
    fwrite(g_earlyBuffer, 1, g_nEarlyBytes, _fLog);
    fflush(_fLog);
    if (g_bConsoleEcho) {
      fwrite(g_earlyBuffer, 1, g_nEarlyBytes, stderr);
      fflush(stderr);
    }
    g_nEarlyBytes = 0;
  }

  if (!g_bExitHandlerSet) {
    atexit(exitHandler);
    g_bExitHandlerSet = true;
  }
}

void KQEL::logMessage(const char *lpszFormat, ...) {
  va_list args;
  va_start(args, lpszFormat);
  vlogMessage(lpszFormat, args);
  va_end(args);
}

void KQEL::vlogMessage(const char *lpszFormat, va_list args) {
  KSysLockScope scope(&logLock());
  vsnprintf(g_szMessage, sizeof(g_szMessage), lpszFormat, args);

  struct tm now;
  kLocalTimeNow(&now);
  int nLine = snprintf(g_szLine, sizeof(g_szLine), "%02d:%02d:%02d: %s\n", now.tm_hour, now.tm_min, now.tm_sec,
                       g_szMessage);
  // snprintf returns the length it wanted, or a negative value on failure, so the count is held to
  // what the buffer contains. The longest message, 2047 characters, gives 10 + 2047 + 1 = 2058
  // bytes and still fits.
  size_t nBytes = nLine < 0 ? 0 : ((size_t)nLine >= sizeof(g_szLine) ? sizeof(g_szLine) - 1 : (size_t)nLine);

  if (_fLog) {
    fwrite(g_szLine, 1, nBytes, _fLog);
    fflush(_fLog);
  } else {
    // A line that overruns the buffer is cut, and later ones keep nothing: with 8190 bytes held, a
    // 20-byte line keeps 2.
    size_t nRoom = K_MAXLOGBUFFER - g_nEarlyBytes;
    size_t nKeep = nBytes < nRoom ? nBytes : nRoom;
    memcpy(g_earlyBuffer + g_nEarlyBytes, g_szLine, nKeep);
    g_nEarlyBytes += nKeep;
  }

  if (g_bConsoleEcho) {
    fwrite(g_szLine, 1, nBytes, stderr);
    fflush(stderr);
  }
}

void KQEL::closeLog() {
  KSysLockScope scope(&logLock());
  if (!_fLog) return;
  // Must come before fclose, while _fLog still leads to the file.
  logMessage("End log");
  fclose(_fLog);
  // A repeated close, such as the exit handler's, now returns early, and further lines collect in
  // memory.
  _fLog = nullptr;
}

void KQEL::setLogFile(FILE *lpFile) {
  KSysLockScope scope(&logLock());
  _fLog = lpFile;
}

namespace {
KSoundBase *(*g_lpSoundFactory)() = nullptr;
KVideoBase *(*g_lpVideoFactory)() = nullptr;
}

void KQEL::registerNewKSound(KSoundBase *(*lpFactory)()) { g_lpSoundFactory = lpFactory; }

KSoundBase *KQEL::createKSound() { return g_lpSoundFactory ? g_lpSoundFactory() : nullptr; }

void KQEL::registerNewKVideo(KVideoBase *(*lpFactory)()) { g_lpVideoFactory = lpFactory; }

KVideoBase *KQEL::createKVideo() { return g_lpVideoFactory ? g_lpVideoFactory() : nullptr; }
