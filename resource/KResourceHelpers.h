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

// One step of an archive's folder listing: when lpszEntry is a direct child
// of lpszFolder (a plain prefix, leading '/' of the rest skipped), reports it
// without its trailing separator. Returns false when the callback asked to stop.
bool resourceReportChild(const char *lpszEntry, bool bIsFolder, const char *lpszFolder, enumProc lpCallback,
                         void *lpUser);

#endif
