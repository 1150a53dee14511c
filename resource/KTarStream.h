#ifndef KTARSTREAM_H
#define KTARSTREAM_H

#include <stdint.h>
#include <stdio.h>

#include "core/KSysLock.h"

// The file of a tar archive, shared by the archive and its open files. Each
// read is a seek and a read done as one step, so that threads may read
// different entries at once. It outlives the archive while files are open;
// once the archive has closed it, reads fail.
class KTarStream {
public:
  explicit KTarStream(FILE *lpFile) : _lpFile(lpFile), _nRefCount(1) {}

  void retain();
  // Deletes the stream with the last reference.
  void release();
  // Closes the file.
  void close();
  bool isOpen();
  // Reads up to nLength bytes at nOffset; the count read, or -1 when closed.
  int32_t readAt(int64_t nOffset, void *lpBuffer, int32_t nLength);

private:
  ~KTarStream();

  KSysLock _lock;
  FILE *_lpFile;
  int32_t _nRefCount;
};

#endif
