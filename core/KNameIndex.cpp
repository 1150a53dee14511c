/*
 * A hash table with open addressing. add and find start at the slot the hash selects and step
 * forward, wrapping at the end, until they meet the name or a free slot. Names are not removed
 * singly, so a free slot proves that the name is absent, and the half-empty table ensures that one
 * is met.
 */
#include "core/KNameIndex.h"

#include <string.h>

#include <new>

#include "core/KAsciiText.h"

KNameIndex::KNameIndex(bool bIgnoreCase) : _bIgnoreCase(bIgnoreCase), _lpSlots(nullptr), _nCapacity(0), _nCount(0) {}

KNameIndex::~KNameIndex() { delete[] _lpSlots; }

uint32_t KNameIndex::hashOf(const char *lpszName) const {
  // FNV-1a over the bytes, ASCII letters folded when case is ignored.
  uint32_t h = 2166136261u;
  for (const char *p = lpszName; *p; p++) h = (h ^ (uint8_t)(_bIgnoreCase ? kAsciiLower(*p) : *p)) * 16777619u;
  return h;
}

bool KNameIndex::same(const Slot &slot, const char *lpszName, uint32_t nHash) const {
  if (slot.nHash != nHash) return false;
  return _bIgnoreCase ? kAsciiEqualNoCase(slot.lpszName, lpszName) : !strcmp(slot.lpszName, lpszName);
}

bool KNameIndex::grow() {
  size_t nCapacity = _nCapacity ? _nCapacity * 2 : 16;
  Slot *lpSlots = new (std::nothrow) Slot[nCapacity]();
  // On failure the old table is still whole and in use.
  if (!lpSlots) return false;
  for (size_t i = 0; i < _nCapacity; i++) {
    if (!_lpSlots[i].lpszName) continue;
    // Slots depend on the capacity, so each item is placed afresh: hash 21 sits at 5 of 16 but at
    // 21 of 32. The mask works only for powers of two.
    size_t n = _lpSlots[i].nHash & (nCapacity - 1);
    while (lpSlots[n].lpszName) n = (n + 1) & (nCapacity - 1);
    lpSlots[n] = _lpSlots[i];
  }
  delete[] _lpSlots;
  _lpSlots = lpSlots;
  _nCapacity = nCapacity;
  return true;
}

void *KNameIndex::add(const char *lpszName, void *lpItem) {
  if (!lpszName) return nullptr;
  // With 16 slots the eighth name still fits and the ninth doubles the table first.
  if ((_nCount + 1) * 2 > _nCapacity && !grow()) return nullptr;
  uint32_t nHash = hashOf(lpszName);
  size_t n = nHash & (_nCapacity - 1);
  for (; _lpSlots[n].lpszName; n = (n + 1) & (_nCapacity - 1))
    if (same(_lpSlots[n], lpszName, nHash)) return _lpSlots[n].lpItem;
  _lpSlots[n].lpszName = lpszName;
  _lpSlots[n].nHash = nHash;
  _lpSlots[n].lpItem = lpItem;
  _nCount++;
  return lpItem;
}

void *KNameIndex::find(const char *lpszName) const {
  // The count test also covers an index whose slots are not allocated yet.
  if (!lpszName || !_nCount) return nullptr;
  uint32_t nHash = hashOf(lpszName);
  for (size_t n = nHash & (_nCapacity - 1); _lpSlots[n].lpszName; n = (n + 1) & (_nCapacity - 1))
    if (same(_lpSlots[n], lpszName, nHash)) return _lpSlots[n].lpItem;
  return nullptr;
}

void KNameIndex::clear() {
  delete[] _lpSlots;
  _lpSlots = nullptr;
  _nCapacity = 0;
  _nCount = 0;
}
