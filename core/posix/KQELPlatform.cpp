// Native test build: the console echo is the standard error stream itself.
#include <stdio.h>

#include "core/KQEL.h"

void openConsoleEcho() { setvbuf(stderr, nullptr, _IONBF, 0); }

FILE *KQEL::openFile(const char *lpszPath, const char *lpszMode) { return fopen(lpszPath, lpszMode); }
