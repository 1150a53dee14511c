#ifndef KWHOLEFILE_H
#define KWHOLEFILE_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

// Whole-file reads. Core code reads from the file system until the resource
// layer starts; the layer then routes every such read through its archives.

// Reads a file that another layer can serve into a new[] buffer of exactly
// its bytes (not terminated), freed by the caller with delete[].
typedef bool (*KFileLoaderProc)(const char *lpszPath, unsigned char **lpData, size_t *lpSize);

// The most a whole-file read allocates: far more than any game file, and
// about what a 32-bit process can still find in one piece.
const int64_t K_WHOLE_FILE_MAX_BYTES = (int64_t)512 << 20;

// Opens a file to read it whole: only a regular file. A folder, a pipe or a
// device is refused with a log line; null also when the file is missing.
FILE *kOpenRegularFile(const char *lpszPath);
// True, with a log line, when a file of nSize bytes is too large to read whole.
bool kRefuseOversizedFile(int64_t nSize, const char *lpszName);

// Routes kLoadFile through lpLoader (null: back to the file system).
void kSetFileLoader(KFileLoaderProc lpLoader);
// The whole file through the loader; false when it cannot be read.
bool kLoadFile(const char *lpszPath, unsigned char **lpData, size_t *lpSize);
// The rest of an open file from its start: its length from a seek to the end,
// then one read. False (nothing allocated) when the length is unknown or
// above K_WHOLE_FILE_MAX_BYTES, or the read comes short; the name only
// serves the log.
bool kReadWholeFile(FILE *lpFile, const char *lpszName, unsigned char **lpData, size_t *lpSize);

#endif
