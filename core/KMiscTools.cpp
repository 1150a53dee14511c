/*
 * Keeps the run's facts about the machine and turns game paths into system paths. initMiscTools
 * fills the static buffers once through the platform functions, and the getters return pointers
 * into them, so it must run before a relative path is built: until then the data path is empty.
 * makeFilePath and makeFilePathInBuffer both go through buildFilePath and differ only in whose
 * buffer they fill. The flip functions share one byte-reversing template.
 */
#include "core/KMiscTools.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "core/KLocalTime.h"
#include "core/KMiscToolsPlatform.h"
#include "core/KQEL.h"

namespace {

bool g_bStarted = false;
char g_szOSVersion[256];
char g_szDataPath[K_MAXPATH_UTF8];
char g_szUserName[256];
char g_szPathBuffer[K_MAXPATH_UTF8];  // shared result of makeFilePath and the user folders

void teardownAtExit() { KQEL::cleanup(); }

inline bool isAbsolute(const char *lpszPath) {
#ifdef _WIN32
  // The first byte is tested so that an empty string is not read past its end.
  return lpszPath[0] && lpszPath[1] == ':';
#else
  return lpszPath[0] == '/';
#endif
}

// Fills the buffer of nSize bytes with the path's system form; nSize > 0. A
// path that does not fit is cut, and the cut is logged.
void buildFilePath(const char *lpszPath, char *lpszBuffer, size_t nSize) {
  if (!lpszPath) lpszPath = "";
#ifdef _WIN32
  // Drops one leading separator, so that "/data/a.png" is joined to the game folder as
  // "data/a.png". On other systems a leading '/' marks an absolute path and must stay.
  if (*lpszPath == '/' || *lpszPath == ':' || *lpszPath == '\\') lpszPath++;
#endif
  int nLength;
  if (isAbsolute(lpszPath))
    nLength = snprintf(lpszBuffer, nSize, "%s", lpszPath);
  else
    nLength = snprintf(lpszBuffer, nSize, "%s/%s", g_szDataPath, lpszPath);
  lpszBuffer[nSize - 1] = 0;
  // snprintf returns the length the whole text needs without its terminator, so a result equal to
  // nSize is already a cut: 8 characters do not fit in 8 bytes.
  if (nLength < 0 || (size_t)nLength >= nSize)
    KQEL::logMessage("System: the path of '%s' does not fit in %u bytes, ERROR", lpszPath, (unsigned)nSize);
#ifdef _WIN32
  // Runs after the join, so that the '/' put between the two parts is turned as well.
  KMiscTools::cleanPath(lpszBuffer);
#endif
}

char *userFolder(bool bPreferences) {
  // Without a user folder the result is the game folder with a separator at its end, in the same
  // shared buffer.
  if (!miscReadUserFolder(bPreferences, g_szPathBuffer, sizeof(g_szPathBuffer))) return KMiscTools::makeFilePath("");
  return g_szPathBuffer;
}

// Reversing twice restores the value, so the same call serves reading and writing. On a big-endian
// machine the 16-bit 0x0102 becomes 0x0201; elsewhere the value passes through unchanged. The
// bytes are moved with memcpy so that floats need no pointer casts.
template <class T> T reversedIfBigEndian(T value) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  unsigned char bytes[sizeof(T)];
  memcpy(bytes, &value, sizeof(T));
  for (size_t i = 0; i < sizeof(T) / 2; i++) {
    unsigned char c = bytes[i];
    bytes[i] = bytes[sizeof(T) - 1 - i];
    bytes[sizeof(T) - 1 - i] = c;
  }
  memcpy(&value, bytes, sizeof(T));
#endif
  return value;
}

}  // namespace

KMiscTools::KMiscTools() { initMiscTools(); }

void KMiscTools::initMiscTools() {
  if (g_bStarted) return;
  g_bStarted = true;

  miscReadOSVersion(g_szOSVersion, sizeof(g_szOSVersion));
  KQEL::logMessage("System: running on %s", g_szOSVersion);
  initMillisecond();
  if (!miscReadGameFolder(g_szDataPath, sizeof(g_szDataPath))) {
    // Every data path would name another folder: the game cannot run.
    KQEL::logMessage("System: the game folder's path is too long, ERROR");
    miscShowFatalMessage("The game cannot start: the path of its folder is too long. "
                         "Please move the game to a folder with a shorter path.");
    // This exit comes before the atexit call below, so teardownAtExit does not run on this path.
    exit(100);
  }
  KQEL::logMessage("System: data path is %s", g_szDataPath);
  miscReadUserName(g_szUserName, sizeof(g_szUserName));
  miscDisableInputMethod();
  // The engine's shared state is torn down once, when the program ends: not
  // when some KMiscTools object (a script may make and collect them) goes.
  atexit(teardownAtExit);
}

int32_t KMiscTools::getYear() {
  struct tm now;
  kLocalTimeNow(&now);
  return now.tm_year + 1900;
}

KMiscToolsTime KMiscTools::getLocalTime(KMiscToolsTime *lpTime) {
  struct tm now;
  kLocalTimeNow(&now);
  // struct tm counts months from 0 and years from 1900: tm_mon 11 and tm_year 99 become 12 and
  // 1999.
  KMiscToolsTime time = {now.tm_mday, now.tm_mon + 1, now.tm_year + 1900, now.tm_hour, now.tm_min, now.tm_sec};
  if (lpTime) *lpTime = time;
  return time;
}

void KMiscTools::pause(int32_t nMillis, bool bPumpEvents) {
  int32_t nStart = getMilliseconds();
  for (;;) {
    // Subtracting as unsigned keeps the difference right when the clock wraps: from 0x7fffffff to
    // 0x80000001 is 2 ms, where signed subtraction would overflow.
    int32_t nElapsed = (int32_t)((uint32_t)getMilliseconds() - (uint32_t)nStart);
    if (bPumpEvents && nElapsed < 0) return;
    if (nElapsed >= nMillis) return;
  }
}

void KMiscTools::cleanPath(char *lpszPath) {
  // Going byte by byte is sound for UTF-8, where the bytes of a multi-byte character are all above
  // 0x7f and cannot equal '/'.
  for (char *p = lpszPath; *p; p++)
    if (*p == '/') *p = '\\';
}

char *KMiscTools::makeFilePath(const char *lpszPath) {
  buildFilePath(lpszPath, g_szPathBuffer, sizeof(g_szPathBuffer));
  return g_szPathBuffer;
}

char *KMiscTools::makeFilePathInBuffer(const char *lpszPath, char *lpszBuffer, size_t nSize) {
  // buildFilePath writes a terminator at nSize - 1, so a buffer of size 0 is left untouched.
  if (nSize) buildFilePath(lpszPath, lpszBuffer, nSize);
  return lpszBuffer;
}

const char *KMiscTools::getGameFolder() { return g_szDataPath; }

char *KMiscTools::getUserFolder() { return userFolder(false); }

char *KMiscTools::getPreferencesFolder() { return userFolder(true); }

const char *KMiscTools::getUserName() { return g_szUserName; }

const char *KMiscTools::getOSVersion() { return g_szOSVersion; }

void KMiscTools::setFileSource(bool) {}

int16_t KMiscTools::flipShort(int16_t nValue) { return reversedIfBigEndian(nValue); }

int32_t KMiscTools::flipInt(int32_t nValue) { return reversedIfBigEndian(nValue); }

int32_t KMiscTools::flipLong(int32_t nValue) { return reversedIfBigEndian(nValue); }

float KMiscTools::flipFloat(float fValue) { return reversedIfBigEndian(fValue); }

double KMiscTools::flipDouble(double fValue) { return reversedIfBigEndian(fValue); }
