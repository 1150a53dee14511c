/*
 * Walks over a scene's sprites and over interface elements that hold up while the tree changes
 * under them. One walk collects handles first and resolves each when its turn comes; the other
 * groups the sprites by parent id once and hands out those not yet taken. The element helpers
 * follow the live sibling and parent links.
 */
#include "player/CSceneWalks.h"

#include "core/KList.h"
#include "player/CPlayer.h"
#include "player/CScene.h"
#include "player/sprites/CSprite.h"
#include "ui/KUIElement.h"

CSpriteIdWalk::CSpriteIdWalk(CScene *lpScene) : _nNext(0) {
  if (!lpScene) return;
  for (CSprite *lpSprite = lpScene->sprites.getHead(); lpSprite; lpSprite = KList<CSprite>::next(lpSprite))
    _entries.emplace_back(lpSprite);
}

CSpriteIdWalk::CSpriteIdWalk(CScene *lpScene, CSprite *lpParent) : _nNext(0) {
  if (!lpScene || !lpParent) return;
  for (CSprite *lpChild = lpParent->lpFirstChild; lpChild; lpChild = lpChild->lpNextSibling)
    _entries.emplace_back(lpChild);
}

CSprite *CSpriteIdWalk::next() {
  while (_nNext < _entries.size()) {
    // The position moves on before the sprite is returned, so the visit may delete it.
    if (CSprite *lpFound = _entries[_nNext++].get()) return lpFound;
  }
  return nullptr;
}

CSpritesBelow::CSpritesBelow(CScene *lpScene) {
  if (!lpScene) return;
  for (CSprite *lpSprite = lpScene->sprites.getHead(); lpSprite; lpSprite = KList<CSprite>::next(lpSprite))
    _byParent[lpSprite->nParentId].sprites.push_back(lpSprite);
}

CSprite *CSpritesBelow::next(uint32_t nParentId) {
  // find, unlike operator[], adds no entry for an id without children.
  auto found = _byParent.find(nParentId);
  if (found == _byParent.end()) return nullptr;
  Children &children = found->second;
  while (children.nNext < children.sprites.size()) {
    nLooks++;
    CSprite *lpSprite = children.sprites[children.nNext];
    // The position stays on the sprite returned, so asking again without take gives the same one.
    // With A, B and C where A is taken, the call steps past A and returns B.
    if (!_taken.count(lpSprite)) return lpSprite;
    children.nNext++;
  }
  return nullptr;
}

std::vector<KUIElement *> childElements(KUIElement *lpParent) {
  std::vector<KUIElement *> children;
  for (KUIElement *lpChild = lpParent ? lpParent->getFirstChildElement() : nullptr; lpChild;
       lpChild = lpChild->getNextSiblingElement())
    children.push_back(lpChild);
  return children;
}

bool isChildElement(KUIElement *lpParent, const KUIElement *lpElement) {
  for (KUIElement *lpChild = lpParent ? lpParent->getFirstChildElement() : nullptr; lpChild;
       lpChild = lpChild->getNextSiblingElement()) {
    if (lpChild == lpElement) return true;
  }
  return false;
}

// Climbs from the element itself to the root and stops at the first match; a null element gives
// false.
bool liesWithScene(const KUIElement *lpElement, const CScene *lpScene) {
  for (const KUIElement *lpAt = lpElement; lpAt; lpAt = lpAt->getParentElement()) {
    if (lpAt == lpScene->lpContainer) return true;
    const CSprite *lpSprite = CPlayer::getElementSprite(lpAt);
    if (lpSprite && lpSprite->lpScene == lpScene) return true;
  }
  return false;
}
