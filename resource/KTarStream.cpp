/*
 * Guards one FILE with a lock and counts its holders: close() ends reading at once, while the
 * object itself lives until the last release().
 */
#include "resource/KTarStream.h"

KTarStream::~KTarStream() {
  if (_lpFile) fclose(_lpFile);
}

void KTarStream::retain() {
  KSysLockScope scope(&_lock);
  _nRefCount++;
}

void KTarStream::release() {
  // The result is carried out of the inner scope because the lock is a member: it must be released
  // before the object is deleted.
  bool bLast;
  {
    KSysLockScope scope(&_lock);
    bLast = --_nRefCount == 0;
  }
  if (bLast) delete this;
}

void KTarStream::close() {
  KSysLockScope scope(&_lock);
  if (_lpFile) fclose(_lpFile);
  _lpFile = nullptr;
}

bool KTarStream::isOpen() {
  KSysLockScope scope(&_lock);
  return _lpFile != nullptr;
}

int32_t KTarStream::readAt(int64_t nOffset, void *lpBuffer, int32_t nLength) {
  KSysLockScope scope(&_lock);
  if (!_lpFile) return -1;
  // fseek takes a long, which may have only 32 bits.
  if (nLength <= 0 || nOffset < 0 || nOffset > INT32_MAX) return 0;
  if (fseek(_lpFile, (long)nOffset, SEEK_SET) != 0) return 0;
  return (int32_t)fread(lpBuffer, 1, (size_t)nLength, _lpFile);
}
