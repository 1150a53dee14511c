#ifndef KNAMEINDEX_H
#define KNAMEINDEX_H

#include <stddef.h>
#include <stdint.h>

#include "core/KObjectBase.h"

// Names to the first item that bore each: a lookup costs the same however
// many names the index holds, and the table grows as names come. Names are
// not copied: each must outlive its stay in the index and not change there.
// An index made to ignore case matches names equal but for ASCII case.
class KNameIndex : public KObjectBase {
public:
  explicit KNameIndex(bool bIgnoreCase);
  ~KNameIndex() override;

  // Adds the item under its name unless the name is there already; returns
  // the item that holds the name (the first one added).
  void *add(const char *lpszName, void *lpItem);
  // The item of the name, or null.
  void *find(const char *lpszName) const;
  // Forgets every name (no item is deleted).
  void clear();
  size_t getCount() const { return _nCount; }

private:
  struct Slot {
    const char *lpszName;  // null: free
    uint32_t nHash;
    void *lpItem;
  };

  uint32_t hashOf(const char *lpszName) const;
  bool same(const Slot &slot, const char *lpszName, uint32_t nHash) const;
  bool grow();

  bool _bIgnoreCase;
  Slot *_lpSlots;     // a power of two of them, at most half used
  size_t _nCapacity;
  size_t _nCount;
};

#endif
