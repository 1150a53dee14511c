#ifndef KHASHTABLE_H
#define KHASHTABLE_H

#include "core/KObjectBase.h"

#define _KHASH_SIZE 64

// Text-keyed hash table of KObjectHashable. Keys that differ only in ASCII case
// share a bucket, so lookups ignoring case search one bucket too. The table
// never owns what it holds and never allocates.
class KHashTable : public KObjectBase {
public:
  KHashTable();

  // Bucket of a key: h = h * 31 + lower-cased byte (32-bit, wrapping), h & 63.
  static int32_t hashCompute(const char *lpszKey);

  // Pushes the object at the front of its bucket.
  void hashInsert(KObjectHashable *lpObj);
  // Appends the object at the end of its bucket.
  void hashInsertAfter(KObjectHashable *lpObj);
  // First object of the key's bucket whose key equals the text exactly.
  KObjectHashable *hashFind(const char *lpszKey) const;
  // Same, ignoring ASCII case.
  KObjectHashable *hashFindNoCase(const char *lpszKey) const;
  // Unlinks an inserted object from its bucket; nothing happens when it is not there.
  void hashRemove(KObjectHashable *lpObj);
  // Forgets every object (none is deleted).
  void clear();

  KObjectHashable *_lpHashFirst[_KHASH_SIZE];
};

// Integer-keyed hash table of KObjectHashableLong; the bucket is key & 63.
class KHashTableLong : public KObjectBase {
public:
  KHashTableLong();

  // Pushes the object at the front of bucket key & 63.
  void hashInsert(KObjectHashableLong *lpObj);
  // First object of the bucket whose full key matches.
  KObjectHashableLong *hashFind(uint32_t nKey) const;
  // Unlinks an inserted object from its bucket; nothing happens when it is not there.
  void hashRemove(KObjectHashableLong *lpObj);
  // Forgets every object (none is deleted).
  void clear();

  KObjectHashableLong *_lpHashFirst[_KHASH_SIZE];
};

#endif
