#ifndef KNEWARRAY_H
#define KNEWARRAY_H

#include <new>
#include <stddef.h>

#include "core/KQEL.h"

// new[] for a count that outside data or a caller chose: when the memory is
// not there the game goes on, with a log line naming what the array was for
// and a null result, where a throwing new would end it. Zeroed when asked.
template <class T> T *kNewArray(size_t nCount, const char *lpszWhat, bool bZeroed = false) {
  const size_t nAllocated = nCount ? nCount : 1;
  T *lpArray = bZeroed ? new (std::nothrow) T[nAllocated]() : new (std::nothrow) T[nAllocated];
  if (!lpArray)
    KQEL::logMessage("System: no memory for %llu bytes of %s, ERROR", (unsigned long long)nCount * sizeof(T),
                     lpszWhat);
  return lpArray;
}

#endif
