/*
 * Keeps objects in 64 singly linked chains threaded through the objects themselves, in one table
 * keyed by text and one keyed by integer. An insertion stores the bucket number in the object and
 * removal relies on it, so an object can sit in only one such table at a time. Inserting at the
 * front makes a newer object hide an older one of equal key until it is removed.
 */
#include "core/KHashTable.h"

#include <string.h>

#include "core/KAsciiText.h"

KHashTable::KHashTable() { clear(); }

// Resets the bucket heads alone; the objects keep their old links and bucket numbers.
void KHashTable::clear() { memset(_lpHashFirst, 0, sizeof(_lpHashFirst)); }

// "ab" gives 97 * 31 + 98 = 3105, and 3105 & 63 = 33; "AB" gives the same. The mask acts as a
// modulo because _KHASH_SIZE is a power of two.
int32_t KHashTable::hashCompute(const char *lpszKey) {
  uint32_t h = 0;
  // Bytes count as signed values, so UTF-8 text hashes as it always has.
  for (const char *p = lpszKey; *p; p++) h = h * 31u + (uint32_t)(int32_t)(signed char)kAsciiLower(*p);
  return (int32_t)(h & (_KHASH_SIZE - 1));
}

void KHashTable::hashInsert(KObjectHashable *lpObj) {
  lpObj->_nHash = hashCompute(lpObj->_lpszHashKey);
  lpObj->_lpHashNext = _lpHashFirst[lpObj->_nHash];
  _lpHashFirst[lpObj->_nHash] = lpObj;
}

// Walks to the end of the chain, so an object of equal key that is already there is still found
// first.
void KHashTable::hashInsertAfter(KObjectHashable *lpObj) {
  lpObj->_nHash = hashCompute(lpObj->_lpszHashKey);
  lpObj->_lpHashNext = nullptr;
  KObjectHashable **lpLink = &_lpHashFirst[lpObj->_nHash];
  while (*lpLink) lpLink = &(*lpLink)->_lpHashNext;
  *lpLink = lpObj;
}

KObjectHashable *KHashTable::hashFind(const char *lpszKey) const {
  for (KObjectHashable *lpObj = _lpHashFirst[hashCompute(lpszKey)]; lpObj; lpObj = lpObj->_lpHashNext) {
    if (!strcmp(lpObj->_lpszHashKey, lpszKey)) return lpObj;
  }
  return nullptr;
}

KObjectHashable *KHashTable::hashFindNoCase(const char *lpszKey) const {
  for (KObjectHashable *lpObj = _lpHashFirst[hashCompute(lpszKey)]; lpObj; lpObj = lpObj->_lpHashNext) {
    if (kAsciiEqualNoCase(lpObj->_lpszHashKey, lpszKey)) return lpObj;
  }
  return nullptr;
}

// Goes by the stored bucket and compares addresses, not keys, so among objects of equal key just
// this one leaves.
void KHashTable::hashRemove(KObjectHashable *lpObj) {
  if (lpObj->_nHash < 0 || lpObj->_nHash >= _KHASH_SIZE) return;
  for (KObjectHashable **lpLink = &_lpHashFirst[lpObj->_nHash]; *lpLink; lpLink = &(*lpLink)->_lpHashNext) {
    if (*lpLink == lpObj) {
      *lpLink = lpObj->_lpHashNext;
      lpObj->_lpHashNext = nullptr;
      return;
    }
  }
}

KHashTableLong::KHashTableLong() { clear(); }

void KHashTableLong::clear() { memset(_lpHashFirst, 0, sizeof(_lpHashFirst)); }

void KHashTableLong::hashInsert(KObjectHashableLong *lpObj) {
  lpObj->_nHash = (int32_t)(lpObj->_nHashKey & (_KHASH_SIZE - 1));
  lpObj->_lpHashNext = _lpHashFirst[lpObj->_nHash];
  _lpHashFirst[lpObj->_nHash] = lpObj;
}

KObjectHashableLong *KHashTableLong::hashFind(uint32_t nKey) const {
  for (KObjectHashableLong *lpObj = _lpHashFirst[nKey & (_KHASH_SIZE - 1)]; lpObj; lpObj = lpObj->_lpHashNext) {
    if (lpObj->_nHashKey == nKey) return lpObj;
  }
  return nullptr;
}

void KHashTableLong::hashRemove(KObjectHashableLong *lpObj) {
  if (lpObj->_nHash < 0 || lpObj->_nHash >= _KHASH_SIZE) return;
  for (KObjectHashableLong **lpLink = &_lpHashFirst[lpObj->_nHash]; *lpLink; lpLink = &(*lpLink)->_lpHashNext) {
    if (*lpLink == lpObj) {
      *lpLink = lpObj->_lpHashNext;
      lpObj->_lpHashNext = nullptr;
      return;
    }
  }
}
