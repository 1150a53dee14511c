// The per-frame pass: animation counters, move hooks, collisions and the
// down messages, over the input order of the tree.
#include <stddef.h>

#include <vector>

#include "render/KWindow.h"
#include "ui/KUIElement.h"

namespace {
// Children waiting for their turn, shared by every level of the walk: a
// level pushes its children, visits them by index and pops them again.
std::vector<KUIElement *> g_pending;

// Each animated property: its bit of the mask and its counters.
struct Property {
  int32_t nBit, nFirst, nLast;
};
const Property g_properties[] = {
    {K_UIELEMENT_ANIM_POSITION, K_UIELEMENT_COUNTER_POSX, K_UIELEMENT_COUNTER_POSY},
    {K_UIELEMENT_ANIM_BLEND, K_UIELEMENT_COUNTER_BLEND, K_UIELEMENT_COUNTER_BLEND},
    {K_UIELEMENT_ANIM_SCALE, K_UIELEMENT_COUNTER_SCALEX, K_UIELEMENT_COUNTER_SCALEY},
    {K_UIELEMENT_ANIM_ZANGLE, K_UIELEMENT_COUNTER_ZANGLE, K_UIELEMENT_COUNTER_ZANGLE},
    {K_UIELEMENT_ANIM_SHEAR, K_UIELEMENT_COUNTER_SHEARX, K_UIELEMENT_COUNTER_SHEARY},
};
}  // namespace

void KUIElement::moveAll() {
  if (!_lpWindow || !_lpRootElement) return;
  _nUpdatedElementsCount = 0;
  double dt = _lpWindow->getFrameTime();
  beginDispatch();
  if (_lpRootElement) _lpRootElement->moveOne(dt);
  endDispatch();
  revalidateHover();
}

inline void KUIElement::prefetchFramePass() const {
  if (!_nAnimationFlags) return;
  for (const Property &property : g_properties) {
    if (!(_nAnimationFlags & property.nBit)) continue;
    kPrefetchRange(&_counters[property.nFirst], &_counters[property.nLast + 1]);
  }
  kPrefetchRange(&_fPosX, &_fScaleY + 1);
}

void KUIElement::applyCounters() {
  for (const Property &property : g_properties) {
    if (!(_nAnimationFlags & property.nBit)) continue;
    const KCounter &first = _counters[property.nFirst], &last = _counters[property.nLast];
    // The setters are virtual: a widget's own may run code that deletes.
    callHandler([&] {
      switch (property.nBit) {
        case K_UIELEMENT_ANIM_POSITION: setPosition(first.fCurrent, last.fCurrent); break;
        case K_UIELEMENT_ANIM_BLEND: setBlend(first.fCurrent); break;
        case K_UIELEMENT_ANIM_SCALE: setScaleXY(first.fCurrent, last.fCurrent); break;
        case K_UIELEMENT_ANIM_ZANGLE: setZAngle(first.fCurrent); break;
        default: setShear(first.fCurrent, last.fCurrent); break;
      }
    });
    if (isBeingDestroyed(this)) return;
    if (first.bDone && last.bDone) _nAnimationFlags &= ~property.nBit;
  }
}

void KUIElement::moveOne(double dt) {
  _nUpdatedElementsCount++;
  if (_nAnimationFlags) {
    // Only the properties whose bit is set have counters running: a bit goes
    // once both its counters are done, and a finished counter already holds
    // its end value, so that stepping it changes nothing.
    for (const Property &property : g_properties) {
      if (!(_nAnimationFlags & property.nBit)) continue;
      for (int32_t i = property.nFirst; i <= property.nLast; i++)
        if (!_counters[i].bDone) _counters[i].advance(dt);
    }
    applyCounters();
    if (isBeingDestroyed(this)) return;
    if (!_nAnimationFlags) {
      markHoverDirty();
      callHandler([&] { onDoneAnimating(); });
      if (isBeingDestroyed(this)) return;
      sendMessage(K_UIELEMENT_MSGDONEANIMATING);
      if (isBeingDestroyed(this)) return;
    }
  }
  callHandler([&] { move(); });
  if (isBeingDestroyed(this)) return;
  if (_bCollisionsEnabled) {
    detectCollisions();
    if (isBeingDestroyed(this)) return;
  }
  if (_nState == K_UIELEMENT_DOWN) {
    callHandler([&] { onCurrentlyDown(); });
    if (isBeingDestroyed(this)) return;
    sendMessage(K_UIELEMENT_MSGCURRENTLYDOWN);
    if (isBeingDestroyed(this)) return;
  }
  // Child order is the input order read backwards. The list is copied, since
  // any hook may delete or move elements; deleted ones are skipped.
  if (!_lpDispatchTail) return;
  const std::vector<KUIElement *> &order = getFrameOrder();
  size_t nBase = g_pending.size();
  g_pending.insert(g_pending.end(), order.begin(), order.end());
  // Indexed on each turn: a nested level's children may move the array.
  // What an animating child's pass reads is asked for a few children early
  // (the memory of every element listed stays kept while the pass runs, and
  // a live one may be read).
  const size_t nAhead = kChildrenFetchedAhead / 2;
  for (size_t i = nBase; i < g_pending.size(); i++) {
    if (i + nAhead < g_pending.size() && !isBeingDestroyed(g_pending[i + nAhead]))
      g_pending[i + nAhead]->prefetchFramePass();
    KUIElement *lpChild = g_pending[i];
    if (!isBeingDestroyed(lpChild)) lpChild->moveOne(dt);
  }
  g_pending.resize(nBase);
}
