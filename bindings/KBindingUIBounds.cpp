#include "bindings/KBindingUIBounds.h"

#include <unordered_map>

#include "core/KQEL.h"
#include "ui/KUIImage.h"

namespace {

// What became of bounds handed out: held by a place (an element, or an
// image's frame), released by one that kept them alive (nobody holds them),
// or deleted.
struct Fate {
  KUIElement *lpHolder;
  int32_t nFrame;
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
    if (entry.second.lpHolder == lpElement) entry.second = {nullptr, 0, true};
}

// False when the holder's death could not be heard (no room for the hook):
// such bounds are not handed out.
bool remember(KUIBounds *lpBounds, KUIElement *lpHolder, int32_t nFrame) {
  static bool bWatching = false;
  if (!bWatching) bWatching = KUIElement::addDestroyHook(forgetHolder);
  if (!bWatching) {
    KQEL::logMessage("Lua: no room for the bounds' element hook, ERROR");
    return false;
  }
  handedOut()[lpBounds] = {lpHolder, nFrame, false};
  return true;
}

KUIImage *asImage(KUIElement *lpElement) { return dynamic_cast<KUIImage *>(lpElement); }

// The bounds a place holds now, read without changing it; bKept: the holder
// leaves them alive when they are replaced.
KUIBounds *heldAt(KUIElement *lpElement, int32_t nFrame, bool *lpKept) {
  *lpKept = false;
  KUIImage *lpImage = asImage(lpElement);
  if (!lpImage) return lpElement->getBounds();
  if (nFrame < 0 || nFrame >= lpImage->_nFrames) return nullptr;
  *lpKept = lpImage->_lpFrame[nFrame].bDoNotFreeBounds;
  return lpImage->_lpFrame[nFrame].lpBounds;
}

// Whether the place may take the bounds: they are new to the binding, were
// let go alive, or are the ones it holds.
bool mayTake(const char *lpszCall, KUIElement *lpElement, int32_t nFrame, KUIBounds *lpBounds, KUIBounds *lpOld) {
  if (!lpBounds || lpBounds == lpOld) return true;
  auto found = handedOut().find(lpBounds);
  if (found == handedOut().end()) return true;
  const Fate &fate = found->second;
  bool bKept;
  bool bStillHeld = fate.lpHolder && heldAt(fate.lpHolder, fate.nFrame, &bKept) == lpBounds;
  if (fate.lpHolder && bStillHeld) {
    KQEL::logMessage(fate.lpHolder == lpElement ? "Script %s: refused, those bounds belong to another frame"
                                                : "Script %s: refused, those bounds belong to another element",
                     lpszCall);
    return false;
  }
  // Let go by their holder out of the binding's sight: their fate is unknown.
  if (fate.bDeleted || fate.lpHolder) {
    KQEL::logMessage("Script %s: refused, those bounds were deleted with their element", lpszCall);
    return false;
  }
  return true;
}

template <class Apply>
void give(const char *lpszCall, KUIElement *lpElement, int32_t nFrame, KUIBounds *lpBounds, bool bKeep, Apply apply) {
  bool bOldKept;
  KUIBounds *lpOld = heldAt(lpElement, nFrame, &bOldKept);
  if (!mayTake(lpszCall, lpElement, nFrame, lpBounds, lpOld)) return;
  apply();
  bool bNowKept;
  KUIBounds *lpNow = heldAt(lpElement, nFrame, &bNowKept);
  if (lpOld && lpOld != lpNow) {
    // An element keeps what it lets go when told so now; a frame when its
    // bounds were given so.
    bool bDeleted = asImage(lpElement) ? !bOldKept : !bKeep;
    auto found = handedOut().find(lpOld);
    if (found != handedOut().end()) found->second = {nullptr, 0, bDeleted};
  }
  if (lpBounds && lpNow == lpBounds) {
    auto found = handedOut().find(lpBounds);
    if (found != handedOut().end()) found->second = {lpElement, nFrame, false};
  }
}

}  // namespace

KUIBounds *KBindingGetBounds(KUIElement *lpElement) {
  KUIBounds *lpBounds = lpElement->getBounds();
  return lpBounds && remember(lpBounds, lpElement, 0) ? lpBounds : nullptr;
}

void KBindingSetBounds(KUIElement *lpElement, KUIBounds *lpBounds, bool bKeep) {
  give("setBounds", lpElement, 0, lpBounds, bKeep, [&] { lpElement->setBounds(lpBounds, bKeep); });
}

bool KBindingNoteFrameBounds(KUIImage *lpImage, int32_t nFrame, KUIBounds *lpBounds) {
  return !lpBounds || remember(lpBounds, lpImage, nFrame);
}

void KBindingSetFrameBounds(KUIImage *lpImage, int32_t nFrame, KUIBounds *lpBounds, bool bKeep) {
  give("setFrameBounds", lpImage, nFrame, lpBounds, bKeep, [&] { lpImage->setFrameBounds(nFrame, lpBounds, bKeep); });
}
