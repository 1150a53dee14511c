#ifndef KSAFESAVE_H
#define KSAFESAVE_H

#include <stddef.h>
#include <stdio.h>

// Saving a whole file so that a failure at any point (a full disk, a crash, a
// folder that cannot be written) leaves the previous file as it was: the bytes
// go to a temporary file beside it ("<path>.tmp"), which replaces the file
// only once it is flushed to the disk and closed. Settings and save games both
// use it.

// False, with a log line, when the file could not be replaced; the temporary
// file is then removed.
bool kSaveFileSafely(const char *lpszPath, const void *lpData, size_t nSize);

// The step that writes the bytes into the temporary file (fwrite's contract).
// Tests replace it to make a write fail half-way; null restores fwrite.
typedef size_t (*KSafeSaveWriter)(const void *lpData, size_t nSize, FILE *lpFile);
void kSetSafeSaveWriter(KSafeSaveWriter lpWriter);

#endif
