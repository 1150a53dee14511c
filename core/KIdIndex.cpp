#include "core/KIdIndex.h"

#include <new>

namespace {
const size_t kFirstBuckets = 64;
}

KIdIndex::KIdIndex() : _lpBuckets(nullptr), _nBuckets(0), _nCount(0) {}

KIdIndex::~KIdIndex() { delete[] _lpBuckets; }

size_t KIdIndex::bucketOf(uint32_t nKey, size_t nBuckets) {
  // Keys of files are often multiples of a power of two: mixed, every bit
  // counts.
  uint32_t h = nKey * 0x9E3779B1u;
  h ^= h >> 15;
  return (size_t)h & (nBuckets - 1);
}

void KIdIndex::grow() {
  size_t nBuckets = _nBuckets ? _nBuckets * 2 : kFirstBuckets;
  if (nBuckets < _nBuckets) return;
  KObjectHashableLong **lpBuckets = new (std::nothrow) KObjectHashableLong *[nBuckets]();
  if (!lpBuckets) return;
  // Moved chain by chain: objects of one key share an old chain and land in
  // one new chain, each pushed at its front, so that chain is turned round
  // at the end to give them back their order.
  for (size_t i = 0; i < _nBuckets; i++) {
    KObjectHashableLong *lpObj = _lpBuckets[i];
    while (lpObj) {
      KObjectHashableLong *lpNext = lpObj->_lpHashNext;
      size_t n = bucketOf(lpObj->_nHashKey, nBuckets);
      lpObj->_nHash = (int32_t)n;
      lpObj->_lpHashNext = lpBuckets[n];
      lpBuckets[n] = lpObj;
      lpObj = lpNext;
    }
  }
  for (size_t n = 0; n < nBuckets; n++) {
    KObjectHashableLong *lpReversed = nullptr;
    KObjectHashableLong *lpObj = lpBuckets[n];
    while (lpObj) {
      KObjectHashableLong *lpNext = lpObj->_lpHashNext;
      lpObj->_lpHashNext = lpReversed;
      lpReversed = lpObj;
      lpObj = lpNext;
    }
    lpBuckets[n] = lpReversed;
  }
  delete[] _lpBuckets;
  _lpBuckets = lpBuckets;
  _nBuckets = nBuckets;
}

void KIdIndex::hashInsert(KObjectHashableLong *lpObj) {
  if (!lpObj) return;
  // Bucket numbers are kept in the objects' 32-bit field.
  if (_nCount >= _nBuckets && _nBuckets < ((size_t)1 << 30)) grow();
  if (!_nBuckets) {
    // Not even the first buckets: the object stays out, as if removed.
    lpObj->_lpHashNext = nullptr;
    lpObj->_nHash = -1;
    return;
  }
  size_t n = bucketOf(lpObj->_nHashKey, _nBuckets);
  lpObj->_nHash = (int32_t)n;
  lpObj->_lpHashNext = _lpBuckets[n];
  _lpBuckets[n] = lpObj;
  _nCount++;
}

KObjectHashableLong *KIdIndex::hashFind(uint32_t nKey) const {
  if (!_nCount) return nullptr;
  for (KObjectHashableLong *lpObj = _lpBuckets[bucketOf(nKey, _nBuckets)]; lpObj; lpObj = lpObj->_lpHashNext) {
    if (lpObj->_nHashKey == nKey) return lpObj;
  }
  return nullptr;
}

void KIdIndex::hashRemove(KObjectHashableLong *lpObj) {
  if (!lpObj || lpObj->_nHash < 0 || (size_t)lpObj->_nHash >= _nBuckets) return;
  for (KObjectHashableLong **lpLink = &_lpBuckets[lpObj->_nHash]; *lpLink; lpLink = &(*lpLink)->_lpHashNext) {
    if (*lpLink == lpObj) {
      *lpLink = lpObj->_lpHashNext;
      lpObj->_lpHashNext = nullptr;
      _nCount--;
      return;
    }
  }
}

void KIdIndex::clear() {
  delete[] _lpBuckets;
  _lpBuckets = nullptr;
  _nBuckets = 0;
  _nCount = 0;
}
