#ifndef KRESOURCEHELPERS_H
#define KRESOURCEHELPERS_H

#include <stddef.h>
#include <stdint.h>

#include "core/KMiscTools.h"

// Rules shared by the archive kinds.

// A file position moved by a seek or a read, held within the signed 32-bit range.
int32_t resourceClampPosition(int64_t nPosition);

// The word of the "added archive" and similar log lines for a count of entries.
inline const char *resourceEntryWord(int64_t nCount) { return nCount == 1 ? "entry" : "entries"; }

// Names: case is ignored for ASCII letters only.

inline char resourceLower(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c + ('a' - 'A')) : c; }

// True when a and b are equal ignoring case.
bool resourceNamesEqual(const char *a, const char *b);
// True when the first n bytes of a and b are equal ignoring case (both may end sooner, together).
bool resourceNamesEqualN(const char *a, const char *b, size_t n);
// Copies at most nSize - 1 bytes of src and terminates; nSize must be at least 1.
void resourceCopyName(char *lpszDest, const char *lpszSrc, size_t nSize);

// One step of an archive's folder listing: when lpszEntry is a direct child
// of lpszFolder (a plain prefix, leading '/' of the rest skipped), reports it
// without its trailing separator. Returns false when the callback asked to stop.
bool resourceReportChild(const char *lpszEntry, bool bIsFolder, const char *lpszFolder, enumProc lpCallback,
                         void *lpUser);

#endif
