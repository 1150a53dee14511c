#ifndef KOBJECTBASE_H
#define KOBJECTBASE_H

#include <stdint.h>

// Root of every engine and game class: objects are made with new and
// destroyed through this virtual destructor. Each is an identity (lists,
// tables and owners hold its address), so none can be copied or assigned.
class KObjectBase {
public:
  KObjectBase() = default;
  virtual ~KObjectBase() {}
  KObjectBase(const KObjectBase &) = delete;
  KObjectBase &operator=(const KObjectBase &) = delete;
};

// An object that can sit in one KList through its own two links.
class KObjectListable : public KObjectBase {
public:
  KObjectListable() : _lpNext(nullptr), _lpPrev(nullptr) {}

  KObjectListable *_lpNext;  // next item, null at the end
  KObjectListable *_lpPrev;  // previous item, null at the start
};

// A listable object with a text key, stored in a KHashTable. The key is not
// copied: it must outlive the object's stay in a table and not change there.
class KObjectHashable : public KObjectListable {
public:
  KObjectHashable() : _lpszHashKey(nullptr), _lpHashNext(nullptr), _nHash(-1) {}

  // Stores the key pointer; the object must not be in a table meanwhile.
  void setHashKey(const char *lpszKey) { _lpszHashKey = lpszKey; }

  const char *_lpszHashKey;        // key text
  KObjectHashable *_lpHashNext;    // next object in the same bucket
  int32_t _nHash;                  // bucket index, -1 when never inserted
};

// A listable object with an integer key, stored in a KHashTableLong.
class KObjectHashableLong : public KObjectListable {
public:
  KObjectHashableLong() : _nHashKey(0xffffffffu), _lpHashNext(nullptr), _nHash(-1) {}

  void setHashKey(uint32_t nKey) { _nHashKey = nKey; }

  uint32_t _nHashKey;                // key
  KObjectHashableLong *_lpHashNext;  // next object in the same bucket
  int32_t _nHash;                    // bucket index, -1 when never inserted
};

#endif
