// The sanitizers' builds count through their allocator's hooks. The Windows
// build counts bytes through this program's own operator new and delete,
// defined here (the reader and the player allocate with new; C allocations
// are not counted there), and blocks by a walk of the C heap, which both
// allocate from.
#include "tests/support/heap_meter.h"

#include <stdlib.h>

#include <atomic>
#include <new>

#if defined(_WIN32)
#include <malloc.h>
#include <windows.h>
#else
#include <sanitizer/allocator_interface.h>
#endif

namespace {

std::atomic<int64_t> g_nHeld{0};
std::atomic<int64_t> g_nPeak{0};
std::atomic<int64_t> g_nBlocks{0};  // natively: blocks held since the hooks went in

void countAllocated(size_t nSize) {
  int64_t nHeld = g_nHeld.fetch_add((int64_t)nSize) + (int64_t)nSize;
  int64_t nPeak = g_nPeak.load();
  while (nHeld > nPeak && !g_nPeak.compare_exchange_weak(nPeak, nHeld)) {}
}

void countFreed(size_t nSize) { g_nHeld.fetch_sub((int64_t)nSize); }

#if defined(_WIN32)
void startCounting() {}

int64_t heldBlocks() {
  HANDLE hHeap = (HANDLE)_get_heap_handle();
  PROCESS_HEAP_ENTRY entry;
  entry.lpData = nullptr;
  int64_t nBlocks = 0;
  HeapLock(hHeap);
  while (HeapWalk(hHeap, &entry)) {
    if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) nBlocks++;
  }
  HeapUnlock(hHeap);
  return nBlocks;
}

void *allocate(size_t nSize) {
  void *lpBlock = malloc(nSize ? nSize : 1);
  if (lpBlock) countAllocated(_msize(lpBlock));
  return lpBlock;
}

void release(void *lpBlock) {
  if (!lpBlock) return;
  countFreed(_msize(lpBlock));
  free(lpBlock);
}
#else
void onMalloc(const volatile void *, size_t nSize) {
  countAllocated(nSize);
  g_nBlocks++;
}
void onFree(const volatile void *lpBlock) {
  if (!lpBlock) return;
  countFreed(__sanitizer_get_allocated_size((const void *)lpBlock));
  g_nBlocks--;
}

int64_t heldBlocks() { return g_nBlocks.load(); }

void startCounting() {
  static const bool bInstalled = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
  (void)bInstalled;
}
#endif

}  // namespace

HeapMeter::HeapMeter() {
  startCounting();
  _nStart = g_nHeld.load();
  g_nPeak.store(_nStart);
  _nStartBlocks = heldBlocks();
}

int64_t HeapMeter::peakGrowth() const { return g_nPeak.load() - _nStart; }

int64_t HeapMeter::blockGrowth() const { return heldBlocks() - _nStartBlocks; }

#if defined(_WIN32)
void *operator new(size_t nSize) {
  void *lpBlock = allocate(nSize);
  if (!lpBlock) throw std::bad_alloc();
  return lpBlock;
}
void *operator new[](size_t nSize) { return operator new(nSize); }
void *operator new(size_t nSize, const std::nothrow_t &) noexcept { return allocate(nSize); }
void *operator new[](size_t nSize, const std::nothrow_t &) noexcept { return allocate(nSize); }
void operator delete(void *lpBlock) noexcept { release(lpBlock); }
void operator delete[](void *lpBlock) noexcept { release(lpBlock); }
void operator delete(void *lpBlock, size_t) noexcept { release(lpBlock); }
void operator delete[](void *lpBlock, size_t) noexcept { release(lpBlock); }
void operator delete(void *lpBlock, const std::nothrow_t &) noexcept { release(lpBlock); }
void operator delete[](void *lpBlock, const std::nothrow_t &) noexcept { release(lpBlock); }
#endif
