// Element memory: the destructor always runs at once, but while a dispatch is
// open or a handler runs the block stays allocated until a point where
// neither is, so that walks and handlers under way may still ask whether an
// element went.
#include <unordered_set>
#include <vector>

#include "ui/KUIElement.h"

namespace {

// Elements whose destructor has run while their memory is still kept: the
// flag lives here, outside the objects, so that it can be read after an
// element's lifetime has ended.
std::unordered_set<const KUIElement *> g_destroyed;
// Memory of elements deleted while freeing was put off.
std::vector<void *> g_deferredBlocks;
bool freeingPutOff() { return KUIElement::_nDispatchDepth > 0 || KUIElement::_nHandlerDepth > 0; }

}  // namespace

void *KUIElement::operator new(size_t nSize) { return ::operator new(nSize); }

void KUIElement::operator delete(void *lpBlock) {
  if (!lpBlock) return;
  if (freeingPutOff())
    g_deferredBlocks.push_back(lpBlock);
  else
    ::operator delete(lpBlock);
}

int32_t KUIElement::_nDestroyedKept = 0;

bool KUIElement::isKeptAfterDestruction(const KUIElement *lpElement) { return g_destroyed.count(lpElement) != 0; }

void KUIElement::noteDestroyed(const KUIElement *lpElement) {
  g_destroyed.insert(lpElement);
  _nDestroyedKept = (int32_t)g_destroyed.size();
}

// Unless freeing is put off, the memory goes right after the destructor.
void KUIElement::forgetDestroyedUnlessKept(const KUIElement *lpElement) {
  if (!freeingPutOff()) g_destroyed.erase(lpElement);
  _nDestroyedKept = (int32_t)g_destroyed.size();
}

void KUIElement::freeDeferredMemory() {
  if (freeingPutOff()) return;
  std::vector<void *> blocks;
  blocks.swap(g_deferredBlocks);
  for (void *lpBlock : blocks) ::operator delete(lpBlock);
  g_destroyed.clear();
  _nDestroyedKept = 0;
}

int32_t KUIElement::_nHandlerDepth = 0;
