/*
 * Grows a malloc'ed byte buffer on demand; an append may move the storage, so pointers into lpData
 * do not outlast it.
 */
#include "core/KGrowBuffer.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

bool KGrowBuffer::append(const void *lpBytes, size_t nLength) {
  if (nLength > nCapacity - nSize) {
    if (nLength > SIZE_MAX - nSize) return false;
    size_t nNeeded = nSize + nLength;
    size_t nGrown = nCapacity ? nCapacity : 256;
    while (nGrown < nNeeded && nGrown <= SIZE_MAX / 2) nGrown *= 2;
    if (nGrown < nNeeded) nGrown = nNeeded;
    // Kept apart until checked: when realloc fails, the old block stays allocated and lpData must
    // still own it.
    char *lpGrown = static_cast<char *>(realloc(lpData, nGrown));
    if (!lpGrown) return false;
    lpData = lpGrown;
    nCapacity = nGrown;
  }
  if (nLength) memcpy(lpData + nSize, lpBytes, nLength);
  nSize += nLength;
  return true;
}

void KGrowBuffer::release() {
  free(lpData);
  *this = K_GROWBUFFER_EMPTY;
}
