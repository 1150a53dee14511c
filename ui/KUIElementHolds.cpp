// Who else holds an element: outside holders that hear of its deletion
// through the destroy hooks, and the maker that keeps a pointer to it and so
// keeps it in the tree, where nothing but the maker deletes it.
#include <new>
#include <vector>

#include "core/KQEL.h"
#include "ui/KUIElement.h"

namespace {

// Made once and never freed: elements may still die while the process ends.
std::vector<KUIElementDestroyHook> &destroyHooks() {
  static auto *lpHooks = new std::vector<KUIElementDestroyHook>();
  return *lpHooks;
}

}  // namespace

bool KUIElement::addDestroyHook(KUIElementDestroyHook lpHook) {
  if (!lpHook) return false;
  std::vector<KUIElementDestroyHook> &hooks = destroyHooks();
  for (KUIElementDestroyHook lpListed : hooks)
    if (lpListed == lpHook) return true;
  try {
    hooks.push_back(lpHook);
  } catch (const std::bad_alloc &) {
    return false;
  }
  return true;
}

void KUIElement::removeDestroyHook(KUIElementDestroyHook lpHook) {
  std::vector<KUIElementDestroyHook> &hooks = destroyHooks();
  for (size_t i = 0; i < hooks.size(); i++) {
    if (hooks[i] != lpHook) continue;
    hooks.erase(hooks.begin() + (ptrdiff_t)i);
    return;
  }
}

void KUIElement::callDestroyHooks() {
  // Indexed on each turn: a hook may add or remove hooks.
  std::vector<KUIElementDestroyHook> &hooks = destroyHooks();
  for (size_t i = 0; i < hooks.size(); i++) hooks[i](this);
}

void KUIElement::holdInTree(bool bInPlace) {
  if (_nHold == kNotHeld) _nHeldElements++;
  _nHold = bInPlace ? kHeldInPlace : kHeldInTree;
}

void KUIElement::letGo() {
  if (_nHold == kNotHeld) return;
  _nHold = kNotHeld;
  _nHeldElements--;
}

// Every tree is kept within the depth limit, so this recursion is bounded.
KUIElement *KUIElement::findHeldElement() {
  if (_nHeldElements == 0) return nullptr;
  if (_nHold != kNotHeld) return this;
  for (KUIElement *lpChild = _children.getHead(); lpChild; lpChild = KList<KUIElement>::next(lpChild))
    if (KUIElement *lpHeld = lpChild->findHeldElement()) return lpHeld;
  return nullptr;
}

bool KUIElement::isInTree(const KUIElement *lpElement) {
  for (; lpElement; lpElement = lpElement->_lpParentElement) {
    if (lpElement == _lpOrphanContainer) return false;
    if (lpElement == _lpRootElement) return true;
  }
  return false;
}

void KUIElement::logHeld(const KUIElement *lpHeld, const char *lpszOutcome) const {
  if (lpHeld == this)
    KQEL::logMessage("UI: element '%s' is held by its maker and %s", _szName, lpszOutcome);
  else
    KQEL::logMessage("UI: element '%s' holds '%s', held by its maker, and %s", _szName, lpHeld->_szName, lpszOutcome);
}

bool KUIElement::keepsHoldsUnder(const KUIElement *lpNewParent) {
  if (_nHeldElements == 0 || isInTree(lpNewParent)) return true;
  const KUIElement *lpHeld = findHeldElement();
  if (!lpHeld) return true;
  logHeld(lpHeld, "stays in the tree, ignored");
  return false;
}

bool KUIElement::refusesDeletion() {
  const KUIElement *lpHeld = findHeldElement();
  if (!lpHeld) return false;
  logHeld(lpHeld, "is not deleted");
  return true;
}
