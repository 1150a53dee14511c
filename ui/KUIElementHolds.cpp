// Who else holds an element: outside holders that hear of its deletion
// through the destroy hooks.
#include <new>
#include <vector>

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
