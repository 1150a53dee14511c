#ifndef KWHOLEFILE_H
#define KWHOLEFILE_H

#include <stddef.h>
#include <stdio.h>

// Whole-file reads. Core code reads from the file system until the resource
// layer starts; the layer then routes every such read through its archives.

// Reads a file that another layer can serve into a new[] buffer of exactly
// its bytes (not terminated), freed by the caller with delete[].
typedef bool (*KFileLoaderProc)(const char *lpszPath, unsigned char **lpData, size_t *lpSize);

// Routes kLoadFile through lpLoader (null: back to the file system).
void kSetFileLoader(KFileLoaderProc lpLoader);
// The whole file through the loader; false when it cannot be read.
bool kLoadFile(const char *lpszPath, unsigned char **lpData, size_t *lpSize);
// The rest of an open file from its start: its length from a seek to the end,
// then one read. False (nothing allocated) when the length is unknown or the
// read comes short; the name only serves the log.
bool kReadWholeFile(FILE *lpFile, const char *lpszName, unsigned char **lpData, size_t *lpSize);

#endif
