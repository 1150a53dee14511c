#ifndef KIDINDEX_H
#define KIDINDEX_H

#include <stddef.h>
#include <stdint.h>

#include "core/KObjectBase.h"

// Integer-keyed objects, chained through their own hash links as in
// KHashTableLong and found the same way: the object inserted last comes first
// among those of one key, and removing it shows the one before. Unlike that
// table's 64 fixed buckets, the buckets grow with the objects, so that a
// lookup costs the same however many it holds (a scene of 100,000 sprites).
// Holds no ownership. When the buckets cannot grow, it goes on with the ones
// it has.
class KIdIndex : public KObjectBase {
public:
  KIdIndex();
  ~KIdIndex() override;

  // Pushes the object at the front of its key's chain.
  void hashInsert(KObjectHashableLong *lpObj);
  // The object of the key inserted last, or null.
  KObjectHashableLong *hashFind(uint32_t nKey) const;
  // Unlinks an inserted object; nothing happens when it is not there.
  void hashRemove(KObjectHashableLong *lpObj);
  // Forgets every object (none is deleted).
  void clear();
  size_t getCount() const { return _nCount; }

private:
  static size_t bucketOf(uint32_t nKey, size_t nBuckets);
  void grow();

  KObjectHashableLong **_lpBuckets;  // a power of two of them
  size_t _nBuckets;
  size_t _nCount;
};

#endif
