/*
 * Ties a sprite to a serial number through a registry, so a handle stores no pointer that could
 * dangle; each lookup goes back to the registry.
 */
#include "player/sprites/CSpriteHandle.h"

#include "player/CSerialRegistry.h"
#include "player/sprites/CSprite.h"

CSpriteHandle::CSpriteHandle(CSprite *lpSprite) : _nSerial(0) {
  if (!lpSprite) return;
  // Later handles reuse the sprite's serial, which lets names compare numbers alone.
  if (!lpSprite->nHandleSerial) lpSprite->nHandleSerial = CSerialRegistry<CSprite>::add(lpSprite);
  _nSerial = lpSprite->nHandleSerial;
}

CSprite *CSpriteHandle::findAllocated(uint32_t nSerial) { return CSerialRegistry<CSprite>::find(nSerial); }

CSprite *CSpriteHandle::get() const {
  CSprite *lpSprite = findAllocated(_nSerial);
  // A leaving sprite is still registered, so findAllocated finds it while get hides it.
  return lpSprite && !lpSprite->bLeaving ? lpSprite : nullptr;
}

bool CSpriteHandle::names(const CSprite *lpSprite) const {
  return _nSerial && lpSprite && lpSprite->nHandleSerial == _nSerial;
}

void CSpriteHandle::forget(CSprite *lpSprite) {
  if (!lpSprite || !lpSprite->nHandleSerial) return;
  CSerialRegistry<CSprite>::remove(lpSprite->nHandleSerial);
  lpSprite->nHandleSerial = 0;
}
