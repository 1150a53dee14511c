// System tools for the native test build: the least the resource tests need,
// with a monotonic clock and the executable's folder as the game folder.
#include "core/KMiscTools.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/KMiscToolsPlatform.h"
#include "core/KQEL.h"
#include "core/KStringUtil.h"

namespace {

bool g_bClockStarted = false;
// Stays 0 until initMillisecond has run; getMilliseconds subtracts it, so that call has to come
// first for times to count from the start.
int64_t g_nStartNanos = 0;

int64_t monotonicNanos() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  // The cast comes before the multiplication, so the product is 64-bit: 3 s and 5 ns give
  // 3000000005, which 32 bits could not hold.
  return (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
}

// stat follows links, so a link to a folder counts as a folder; a path that cannot be read counts
// as none.
bool isFolder(const char *lpszPath) {
  struct stat status;
  return stat(lpszPath, &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

void miscReadOSVersion(char *lpszOut, size_t nSize) {
  struct utsname name;
  if (uname(&name) != 0) {
    snprintf(lpszOut, nSize, "unknown system %d-bit", (int)sizeof(void *) * 8);
    return;
  }
  snprintf(lpszOut, nSize, "%s %s (%s) %d-bit", name.sysname, name.release, name.machine, (int)sizeof(void *) * 8);
}

bool miscReadGameFolder(char *lpszOut, size_t nSize) {
  char szExe[4096];
  lpszOut[0] = 0;
  // readlink writes no terminator, so one byte is held back for the zero stored below.
  ssize_t nLength = readlink("/proc/self/exe", szExe, sizeof(szExe) - 1);
  if (nLength <= 0) return true;  // no folder known: paths stay relative
  szExe[nLength] = 0;
  char *lpszSlash = strrchr(szExe, '/');
  if (lpszSlash) *lpszSlash = 0;
  return kCopyText(lpszOut, nSize, szExe) == strlen(szExe);
}

void miscShowFatalMessage(const char *lpszMessage) { fprintf(stderr, "%s\n", lpszMessage); }

void miscReadUserName(char *lpszOut, size_t nSize) {
  const char *lpszName = getenv("USER");
  kCopyText(lpszOut, nSize, lpszName ? lpszName : "");
}

void miscDisableInputMethod() {}

// The home folder stands for the documents; settings go to its ".config".
bool miscReadUserFolder(bool bPreferences, char *lpszOut, size_t nSize) {
  const char *lpszHome = getenv("HOME");
  if (!lpszHome || !*lpszHome) return false;
  int nLength = snprintf(lpszOut, nSize, bPreferences ? "%s/.config" : "%s", lpszHome);
  // snprintf returns the length the whole path needs, so a value of nSize or more means the path
  // was cut.
  if (nLength < 0 || nLength >= (int)nSize) return false;
  // The result is ignored because the folder may exist already; isFolder below decides.
  if (bPreferences) mkdir(lpszOut, 0755);
  return isFolder(lpszOut);
}

void KMiscTools::initMillisecond() {
  if (g_bClockStarted) return;
  g_bClockStarted = true;
  g_nStartNanos = monotonicNanos();
  KQEL::logMessage("System: using high-performance counter");
}

// The milliseconds wrap at 32 bits and turn negative after about 24.8 days: 2500000000 comes out
// as -1794967296.
int32_t KMiscTools::getMilliseconds() { return (int32_t)(uint32_t)((monotonicNanos() - g_nStartNanos) / 1000000); }

uint32_t KMiscTools::getSeedValue() { return (uint32_t)monotonicNanos(); }

bool KMiscTools::createDirectory(const char *lpszPath) { return mkdir(lpszPath, 0755) == 0; }

bool KMiscTools::fileExists(const char *lpszPath) {
  struct stat status;
  return stat(lpszPath, &status) == 0;
}

// A folder is refused here and left to removeDirectory.
bool KMiscTools::removeFile(const char *lpszPath) { return !isFolder(lpszPath) && unlink(lpszPath) == 0; }

bool KMiscTools::renameFile(const char *lpszOldPath, const char *lpszNewPath) {
  struct stat status;
  // lstat looks at the link itself, so a link whose target is gone still blocks the rename.
  if (lstat(lpszNewPath, &status) == 0) return false;  // rename would replace it
  return rename(lpszOldPath, lpszNewPath) == 0;
}

// fflush must come first: fsync only writes out what has already left the stream's own buffer.
bool miscFlushToDisk(FILE *lpFile) { return fflush(lpFile) == 0 && fsync(fileno(lpFile)) == 0; }

// Unlike renameFile, an existing target is replaced, in one step.
bool miscReplaceFile(const char *lpszFrom, const char *lpszTo) { return rename(lpszFrom, lpszTo) == 0; }

bool KMiscTools::removeDirectory(const char *lpszPath) { return rmdir(lpszPath) == 0; }

void KMiscTools::enumerateFolder(const char *lpszFolder, enumProc lpCallback, void *lpUser) {
  if (!lpszFolder || !lpCallback) return;
  DIR *lpDir = opendir(lpszFolder);
  if (!lpDir) return;
  while (struct dirent *lpEntry = readdir(lpDir)) {
    char szPath[4096];
    // d_name is relative to the listed folder, so isFolder needs the joined path.
    snprintf(szPath, sizeof(szPath), "%s/%s", lpszFolder, lpEntry->d_name);
    char szName[K_MAXPATH_UTF8];
    kCopyText(szName, sizeof(szName), lpEntry->d_name);
    // A false answer ends the listing early, and the folder is still closed. Entries are not
    // filtered, so "." and ".." reach the callback too.
    if (!lpCallback(szName, isFolder(szPath), lpUser)) break;
  }
  closedir(lpDir);
}
