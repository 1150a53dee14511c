#include "bindings/KBindingUIBounds.h"

#include <unordered_map>

#include "core/KQEL.h"
#include "ui/KUIElement.h"

namespace {

// What became of bounds handed out: held by an element, released by one
// that kept them alive (nobody holds them), or deleted.
struct Fate {
  KUIElement *lpHolder;
  bool bDeleted;
};

std::unordered_map<const KUIBounds *, Fate> &handedOut() {
  static auto *lpHanded = new std::unordered_map<const KUIBounds *, Fate>();
  return *lpHanded;
}

// An element's bounds die with it.
void forgetHolder(KUIElement *lpElement) {
  if (handedOut().empty()) return;
  for (auto &entry : handedOut())
    if (entry.second.lpHolder == lpElement) entry.second = {nullptr, true};
}

void watchHolders() {
  static bool bWatching = false;
  if (bWatching) return;
  bWatching = true;
  KUIElement::addDestroyHook(forgetHolder);
}

}  // namespace

KUIBounds *KBindingGetBounds(KUIElement *lpElement) {
  KUIBounds *lpBounds = lpElement->getBounds();
  if (lpBounds) {
    watchHolders();
    handedOut()[lpBounds] = {lpElement, false};
  }
  return lpBounds;
}

void KBindingSetBounds(KUIElement *lpElement, KUIBounds *lpBounds, bool bKeep) {
  KUIBounds *lpOld = lpElement->getBounds();
  if (lpBounds && lpBounds != lpOld) {
    auto found = handedOut().find(lpBounds);
    if (found != handedOut().end() && found->second.bDeleted) {
      KQEL::logMessage("Script setBounds: refused, those bounds were deleted with their element");
      return;
    }
    if (found != handedOut().end() && found->second.lpHolder && found->second.lpHolder != lpElement) {
      KQEL::logMessage("Script setBounds: refused, those bounds belong to another element");
      return;
    }
  }
  lpElement->setBounds(lpBounds, bKeep);
  if (lpOld && lpOld != lpBounds) {
    auto found = handedOut().find(lpOld);
    if (found != handedOut().end()) found->second = {nullptr, !bKeep};
  }
  if (lpBounds) {
    auto found = handedOut().find(lpBounds);
    if (found != handedOut().end()) found->second = {lpElement, false};
  }
}
