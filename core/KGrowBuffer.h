#ifndef KGROWBUFFER_H
#define KGROWBUFFER_H

#include <stddef.h>

// Bytes collected piece by piece: the storage doubles as it fills. It is
// malloc'ed, so that it can be handed to code that frees it with free(), and
// the record has no destructor, so that it may sit in a frame that a Lua error
// jumps over: the owner calls release() or takes the bytes.
struct KGrowBuffer {
  char *lpData;      // null until the first byte
  size_t nSize;      // bytes held
  size_t nCapacity;  // bytes allocated

  // Appends the bytes; false, with the buffer unchanged, when memory runs out.
  bool append(const void *lpBytes, size_t nLength);
  // Frees the storage and empties the buffer.
  void release();
};

// An empty buffer.
const KGrowBuffer K_GROWBUFFER_EMPTY = {nullptr, 0, 0};

#endif
