// Native test build: the console echo is the standard error stream itself.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/KQEL.h"

void openConsoleEcho() { setvbuf(stderr, nullptr, _IONBF, 0); }

FILE *KQEL::openFile(const char *lpszPath, const char *lpszMode) { return fopen(lpszPath, lpszMode); }

FILE *KQEL::openRegularFile(const char *lpszPath, bool *lpbIrregular) {
  *lpbIrregular = false;
  // Without O_NONBLOCK, opening a pipe would wait for a writer.
  const int nFile = open(lpszPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (nFile < 0) return nullptr;
  struct stat status;
  if (fstat(nFile, &status) != 0 || !S_ISREG(status.st_mode)) {
    *lpbIrregular = true;
    close(nFile);
    return nullptr;
  }
  fcntl(nFile, F_SETFL, fcntl(nFile, F_GETFL) & ~O_NONBLOCK);
  FILE *lpFile = fdopen(nFile, "rb");
  if (!lpFile) close(nFile);
  return lpFile;
}
