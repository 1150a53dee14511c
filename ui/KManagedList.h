#ifndef KMANAGEDLIST_H
#define KMANAGEDLIST_H

#include <stdint.h>
#include <string.h>

#include "core/KAsciiText.h"
#include "core/KHashTable.h"
#include "core/KList.h"
#include "core/KQEL.h"
#include "core/KStringUtil.h"
#include "core/KSysLock.h"

// One entry of a managed cache: filed in the cache's hash table under its own
// lower-cased name, and alive while its reference count is above zero.
class KManagedEntry : public KObjectHashable {
public:
  explicit KManagedEntry(const char *lpszKey) : _nRefCount(1) {
    kCopyText(_szName, sizeof(_szName), lpszKey);
    setHashKey(_szName);
  }

  char _szName[K_MAXPATH];  // lower-cased
  int32_t _nRefCount;
};

// The shape every shared resource cache of the game has: the entries in
// creation order, a lock around the list, the hash table and the key buffer,
// and a base folder that names are taken relative to. The owner empties a
// cache before destroying it.
template <class T> class KManagedList : public KList<T> {
public:
  KManagedList() : _bBaseFolderSet(false) {
    _szBaseFolder[0] = 0;
    _szKey[0] = 0;
  }
  ~KManagedList() override {}

  // The folder names are relative to; set once, while the flag is clear.
  void setBaseFolder(const char *lpszFolder) {
    KSysLockScope hold(&_lock);
    if (_bBaseFolderSet) return;
    kCopyText(_szBaseFolder, sizeof(_szBaseFolder), lpszFolder ? lpszFolder : "");
    _bBaseFolderSet = true;
  }
  bool isBaseFolderSet() const { return _bBaseFolderSet; }
  const char *getBaseFolder() const { return _szBaseFolder; }

protected:
  // The lookup key of a name: lower-cased into the key buffer, cut to 259
  // characters. The lock must be held.
  const char *makeKey(const char *lpszName) {
    int32_t i = 0;
    if (lpszName)
      for (; lpszName[i] && i < K_MAXPATH - 1; i++) _szKey[i] = kAsciiLower(lpszName[i]);
    _szKey[i] = 0;
    return _szKey;
  }
  // Entries of the key's bucket, in bucket order; null at its end.
  T *firstInBucket(const char *lpszKey) const {
    return static_cast<T *>(_hash._lpHashFirst[KHashTable::hashCompute(lpszKey)]);
  }
  static T *nextInBucket(const T *lpEntry) { return static_cast<T *>(lpEntry->_lpHashNext); }
  // Files a new entry: front of its bucket, end of the list.
  void insertEntry(T *lpEntry) {
    _hash.hashInsert(lpEntry);
    this->addToTail(lpEntry);
  }
  void unlinkEntry(T *lpEntry) {
    _hash.hashRemove(lpEntry);
    this->remove(lpEntry);
  }
  // One release of a filed entry: true when it reached zero and was unlinked,
  // so that the caller deletes it after giving up the lock.
  bool releaseEntry(T *lpEntry) {
    if (lpEntry->_nRefCount > 0) lpEntry->_nRefCount--;
    if (lpEntry->_nRefCount > 0) return false;
    unlinkEntry(lpEntry);
    return true;
  }
  // One release of the entry that the finder answers under the lock (null:
  // none); an entry released for the last time is deleted after the lock.
  template <class Find> void releaseFound(Find find) {
    T *lpFreed = nullptr;
    {
      KSysLockScope hold(&_lock);
      T *lpEntry = find();
      if (lpEntry && releaseEntry(lpEntry)) lpFreed = lpEntry;
    }
    delete lpFreed;
  }

  KSysLock _lock;
  bool _bBaseFolderSet;
  char _szBaseFolder[K_MAXPATH];
  char _szKey[K_MAXPATH];
  KHashTable _hash;
};

#endif
