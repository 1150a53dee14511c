#include "player/CSpriteStatePool.h"

#include <map>
#include <new>

#include "core/KSysLock.h"
#include "player/CSceneState.h"

// A freed state stays poisoned in the sanitizers' build, as a freed heap
// block is: a use after its free is still caught.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define CSPRITESTATEPOOL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define CSPRITESTATEPOOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#endif
#endif
#ifndef CSPRITESTATEPOOL_POISON
#define CSPRITESTATEPOOL_POISON(p, n) ((void)(p), (void)(n))
#define CSPRITESTATEPOOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

const int32_t kSlots = CSpriteStatePool::kStatesPerBlock;
const size_t kSlotSize = sizeof(CSpriteState);
static_assert(kSlots > 0 && kSlots <= 256, "a slot's number is a byte");

struct Block {
  alignas(CSpriteState) unsigned char slots[kSlots * kSlotSize];
  uint8_t freeSlots[kSlots];  // the free slots' numbers, the first nFree of them
  int32_t nFree = 0;
  Block *lpPrevOpen = nullptr, *lpNextOpen = nullptr;
  bool bOpen = false;  // listed among the blocks with room
};

struct Pool {
  KSysLock lock;
  std::map<uintptr_t, Block *> blocks;  // by address
  Block *lpOpen = nullptr;              // the blocks with room

  void open(Block *lpBlock) {
    lpBlock->lpPrevOpen = nullptr;
    lpBlock->lpNextOpen = lpOpen;
    if (lpOpen) lpOpen->lpPrevOpen = lpBlock;
    lpOpen = lpBlock;
    lpBlock->bOpen = true;
  }
  void close(Block *lpBlock) {
    if (lpBlock->lpPrevOpen)
      lpBlock->lpPrevOpen->lpNextOpen = lpBlock->lpNextOpen;
    else
      lpOpen = lpBlock->lpNextOpen;
    if (lpBlock->lpNextOpen) lpBlock->lpNextOpen->lpPrevOpen = lpBlock->lpPrevOpen;
    lpBlock->lpPrevOpen = lpBlock->lpNextOpen = nullptr;
    lpBlock->bOpen = false;
  }
  Block *makeBlock() {
    Block *lpBlock = new (std::nothrow) Block;
    if (!lpBlock) return nullptr;
    try {
      blocks[(uintptr_t)lpBlock->slots] = lpBlock;
    } catch (const std::bad_alloc &) {
      delete lpBlock;
      return nullptr;
    }
    // Taken from the first slot on.
    for (int32_t i = 0; i < kSlots; i++) lpBlock->freeSlots[i] = (uint8_t)(kSlots - 1 - i);
    lpBlock->nFree = kSlots;
    CSPRITESTATEPOOL_POISON(lpBlock->slots, sizeof(lpBlock->slots));
    open(lpBlock);
    return lpBlock;
  }
  void freeBlock(Block *lpBlock) {
    close(lpBlock);
    blocks.erase((uintptr_t)lpBlock->slots);
    CSPRITESTATEPOOL_UNPOISON(lpBlock->slots, sizeof(lpBlock->slots));
    delete lpBlock;
  }
  // The block whose slots hold the address, or null.
  Block *find(const void *lpAddress) const {
    const uintptr_t nAddress = (uintptr_t)lpAddress;
    auto found = blocks.upper_bound(nAddress);
    if (found == blocks.begin()) return nullptr;
    --found;
    return nAddress < found->first + sizeof(found->second->slots) ? found->second : nullptr;
  }
};

// Never freed: states may be freed by static destructors.
Pool &pool() {
  static Pool *lpPool = new Pool();
  return *lpPool;
}

}  // namespace

void *CSpriteStatePool::take(size_t nSize) {
  if (nSize != kSlotSize) return ::operator new(nSize, std::nothrow);
  Pool &p = pool();
  KSysLockScope hold(&p.lock);
  Block *lpBlock = p.lpOpen ? p.lpOpen : p.makeBlock();
  if (!lpBlock) return nullptr;
  unsigned char *lpSlot = lpBlock->slots + (size_t)lpBlock->freeSlots[--lpBlock->nFree] * kSlotSize;
  if (lpBlock->nFree == 0) p.close(lpBlock);
  CSPRITESTATEPOOL_UNPOISON(lpSlot, kSlotSize);
  return lpSlot;
}

void CSpriteStatePool::give(void *lpState) {
  if (!lpState) return;
  Pool &p = pool();
  KSysLockScope hold(&p.lock);
  Block *lpBlock = p.find(lpState);
  if (!lpBlock) {
    ::operator delete(lpState);
    return;
  }
  const size_t nSlot = (size_t)((unsigned char *)lpState - lpBlock->slots) / kSlotSize;
  CSPRITESTATEPOOL_POISON(lpState, kSlotSize);
  lpBlock->freeSlots[lpBlock->nFree++] = (uint8_t)nSlot;
  if (!lpBlock->bOpen) p.open(lpBlock);
  // An empty block goes, unless it is the only one with room: a state made
  // and freed in turn does not take a block from the heap each time.
  if (lpBlock->nFree == kSlots && (lpBlock->lpPrevOpen || lpBlock->lpNextOpen)) p.freeBlock(lpBlock);
}
