#include "player/CSpriteHandle.h"

#include <unordered_map>

#include "player/CSprite.h"

namespace {

// Serial -> sprite, for the sprites a handle was made of. Main thread only;
// made once and never freed, so that sprites freed at exit still find it.
std::unordered_map<uint32_t, CSprite *> &spritesBySerial() {
  static auto *lpMap = new std::unordered_map<uint32_t, CSprite *>();
  return *lpMap;
}

uint32_t g_nLastSerial = 0;

}  // namespace

CSpriteHandle::CSpriteHandle(CSprite *lpSprite) : _nSerial(0) {
  if (!lpSprite) return;
  if (!lpSprite->nHandleSerial) {
    // Serials run for four billion sprites before they wrap; one still in
    // use is never given again.
    auto &map = spritesBySerial();
    do {
      g_nLastSerial++;
    } while (!g_nLastSerial || map.count(g_nLastSerial));
    lpSprite->nHandleSerial = g_nLastSerial;
    map[g_nLastSerial] = lpSprite;
  }
  _nSerial = lpSprite->nHandleSerial;
}

CSprite *CSpriteHandle::findAllocated(uint32_t nSerial) {
  if (!nSerial) return nullptr;
  auto &map = spritesBySerial();
  auto it = map.find(nSerial);
  return it == map.end() ? nullptr : it->second;
}

CSprite *CSpriteHandle::get() const {
  CSprite *lpSprite = findAllocated(_nSerial);
  return lpSprite && !lpSprite->bLeaving ? lpSprite : nullptr;
}

void CSpriteHandle::forget(CSprite *lpSprite) {
  if (!lpSprite || !lpSprite->nHandleSerial) return;
  spritesBySerial().erase(lpSprite->nHandleSerial);
  lpSprite->nHandleSerial = 0;
}
