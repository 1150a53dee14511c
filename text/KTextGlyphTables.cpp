// The kerning hash and the code-point lookup that both fonts keep.
#include <stdlib.h>
#include <string.h>

#include <new>

#include "text/KText.h"

// Heads start out null, which marks empty buckets. Zero entries still succeeds: find then returns
// 0 and add does nothing.
bool KTextKerningHash::allocate(int32_t nEntries) {
  clear();
  _lpHeads = new (std::nothrow) KTextKerningEntry *[K_TEXT_KERNBUCKETS]();
  _lpEntries = nEntries > 0 ? new (std::nothrow) KTextKerningEntry[nEntries] : nullptr;
  if (!_lpHeads || (nEntries > 0 && !_lpEntries)) {
    clear();
    return false;
  }
  return true;
}

void KTextKerningHash::add(int32_t nFirst, int32_t nSecond, float fAmount) {
  if (!_lpHeads || !_lpEntries) return;
  // Callers must add no more than the count given to allocate. The array never moves, so chain
  // pointers into it stay valid.
  KTextKerningEntry &entry = _lpEntries[_nEntries++];
  entry.nFirst = nFirst;
  entry.nSecond = nSecond;
  entry.fAmount = fAmount;
  entry.nBucket = bucketOf(nFirst, nSecond);
  // Pushed at the front, so when a pair repeats, the one added last is found first.
  entry.lpNextInBucket = _lpHeads[entry.nBucket];
  _lpHeads[entry.nBucket] = &entry;
}

float KTextKerningHash::find(int32_t nPrevious, int32_t nCurrent) const {
  // -1 stands for no neighbour, as before a string's first character.
  if (nPrevious == -1 || nCurrent == -1 || !_lpHeads) return 0;
  for (const KTextKerningEntry *e = _lpHeads[bucketOf(nPrevious, nCurrent)]; e; e = e->lpNextInBucket)
    if (e->nFirst == nPrevious && e->nSecond == nCurrent) return e->fAmount;
  return 0;
}

void KTextKerningHash::clear() {
  delete[] _lpHeads;
  delete[] _lpEntries;
  _lpHeads = nullptr;
  _lpEntries = nullptr;
  _nEntries = 0;
}

namespace {
int compareInts(const void *a, const void *b) {
  int32_t x = *(const int32_t *)a, y = *(const int32_t *)b;
  return x < y ? -1 : x > y;
}
}  // namespace

// Only blocks that occur get a table, which keeps sparse character sets small; 0x4E2D, for
// instance, falls in block 9.
bool KTextCharLookup::build(const int32_t *lpChars, int32_t nCount) {
  clear();
  if (nCount <= 0) return true;
  int32_t *lpSorted = new (std::nothrow) int32_t[nCount];
  if (!lpSorted) return false;
  for (int32_t i = 0; i < nCount; i++) lpSorted[i] = lpChars[i] >> 11;
  qsort(lpSorted, (size_t)nCount, sizeof(int32_t), compareInts);
  int32_t nBlocks = 0;
  // Compacts in place: 0, 0, 9 becomes 0, 9. nBlocks never passes i, so no unread value is
  // overwritten.
  for (int32_t i = 0; i < nCount; i++)
    if (!i || lpSorted[i] != lpSorted[i - 1]) lpSorted[nBlocks++] = lpSorted[i];
  _lpBlockNumbers = new (std::nothrow) int32_t[nBlocks];
  _lpTables = new (std::nothrow) int32_t *[nBlocks]();
  bool bOk = _lpBlockNumbers && _lpTables;
  if (bOk) {
    // Set before the tables are allocated, so that after a failure clear frees those already made;
    // the rest are null, which delete[] accepts.
    _nBlocks = nBlocks;
    for (int32_t b = 0; b < nBlocks && bOk; b++) {
      _lpBlockNumbers[b] = lpSorted[b];
      _lpTables[b] = new (std::nothrow) int32_t[K_TEXT_BLOCKCHARS]();
      bOk = _lpTables[b] != nullptr;
    }
  }
  delete[] lpSorted;
  if (!bOk) {
    clear();
    return false;
  }
  // From the last record to the first, so that the first of equal code points wins.
  for (int32_t i = nCount - 1; i >= 0; i--) {
    int32_t nBlock = lpChars[i] >> 11;
    // Stores the record index plus 1, because 0 in a fresh table means no record; find subtracts
    // 1, turning that into -1.
    for (int32_t b = 0; b < _nBlocks; b++)
      if (_lpBlockNumbers[b] == nBlock) _lpTables[b][lpChars[i] & (K_TEXT_BLOCKCHARS - 1)] = i + 1;
  }
  return true;
}

int32_t KTextCharLookup::find(int32_t nChar) const {
  if (nChar < 0) return -1;
  int32_t nBlock = nChar >> 11;
  for (int32_t b = 0; b < _nBlocks; b++)
    if (_lpBlockNumbers[b] == nBlock) return _lpTables[b][nChar & (K_TEXT_BLOCKCHARS - 1)] - 1;
  return -1;
}

void KTextCharLookup::clear() {
  for (int32_t b = 0; b < _nBlocks; b++) delete[] _lpTables[b];
  delete[] _lpTables;
  delete[] _lpBlockNumbers;
  _lpTables = nullptr;
  _lpBlockNumbers = nullptr;
  _nBlocks = 0;
}
