// Deletion of sprite copies: each is stopped, its children first, and its
// update's deletion step ends it (freed at the next free point); and the
// copies of other scenes whose elements a leaving scene holds, deleted
// before it is taken apart.
#include <unordered_set>
#include <vector>

#include "core/KList.h"
#include "player/CPlayer.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/CSceneWalks.h"
#include "player/sprites/CBrush.h"
#include "player/sprites/CSprite.h"
#include "player/sprites/CSpriteHooks.h"
#include "ui/KUIElement.h"
#include "ui/KUIImage.h"

void CPlayer::deleteSprite(CSprite *lpSprite) {
  if (!lpSprite || lpSprite->nKind == CSPRITE_KIND_DEFINITION || lpSprite->bLeaving) return;
  // Each sprite is marked and stopped before its children go, and updated
  // (which frees it) after them. Each child's deletion may free other
  // children (its own copies): the children are walked by identifier, each
  // found again before it goes. The levels under way are kept on a stack of
  // their own; the sprite pointer of each is compared, never read.
  struct Level {
    CSprite *lpSprite;
    CSpriteHandle held;
    CSpriteIdWalk children;
  };
  std::vector<Level> levels;
  auto enter = [&](CSprite *lpEntered) {
    lpEntered->nKind = CSPRITE_KIND_TRANSIENT;
    if (lpEntered->lpState) lpEntered->lpState->nPlayMode = 2;
    unregisterSpriteListeners(lpEntered);
    const CBrush *lpBrush = lpEntered->getBrush();
    if (lpBrush && lpBrush->nParticles > 0 && lpEntered->lpImage) clearSpriteParticles(lpEntered->lpImage);
    levels.push_back({lpEntered, CSpriteHandle(lpEntered), CSpriteIdWalk(lpEntered->lpScene, lpEntered)});
  };
  enter(lpSprite);
  while (!levels.empty()) {
    Level &level = levels.back();
    CSprite *lpChild = level.children.next();
    if (lpChild) {
      if (lpChild != level.lpSprite && lpChild->lpParent == level.lpSprite && lpChild->nKind != CSPRITE_KIND_DEFINITION &&
          !lpChild->bLeaving)
        enter(lpChild);
      continue;
    }
    CSpriteHandle held = level.held;
    levels.pop_back();
    if (CSprite *lpDone = held.get()) updateSprite(lpDone, 0, true, true);
  }
}

namespace {

// The copies of other scenes with an element in the scene's container or in
// an element of one of its sprites (wherever a script put that), children
// before their parents, each once. Nothing runs while they are gathered.
std::vector<CSpriteHandle> borrowedCopies(CScene *lpScene) {
  std::vector<KUIElement *> pending, visited;
  std::unordered_set<const KUIElement *> seen;
  auto push = [&](KUIElement *lpElement) {
    if (lpElement && seen.insert(lpElement).second) pending.push_back(lpElement);
  };
  // Each element is listed before its children, which are taken last first:
  // the list read backwards visits children first, in sibling order.
  auto walkFrom = [&](KUIElement *lpTop) {
    push(lpTop);
    while (!pending.empty()) {
      KUIElement *lpElement = pending.back();
      pending.pop_back();
      visited.push_back(lpElement);
      for (KUIElement *lpChild = lpElement->getFirstChildElement(); lpChild; lpChild = lpChild->getNextSiblingElement())
        push(lpChild);
    }
  };
  walkFrom(lpScene->lpContainer);
  for (CSprite *lpSprite = lpScene->sprites.getHead(); lpSprite; lpSprite = KList<CSprite>::next(lpSprite))
    walkFrom(lpSprite->lpContainer);

  std::vector<CSpriteHandle> copies;
  std::unordered_set<const CSprite *> listed;
  for (auto at = visited.rbegin(); at != visited.rend(); ++at) {
    CSprite *lpSprite = CPlayer::getElementSprite(*at);
    bool bBorrowed = lpSprite && lpSprite->lpScene && lpSprite->lpScene != lpScene &&
                     lpSprite->nKind != CSPRITE_KIND_DEFINITION;
    if (bBorrowed && listed.insert(lpSprite).second) copies.emplace_back(lpSprite);
  }
  return copies;
}

// Whether one of the sprite's elements still lies with the scene.
bool holdsElementOf(const CScene *lpScene, const CSprite *lpSprite) {
  const KUIElement *lpElements[] = {lpSprite->lpContainer, lpSprite->lpImage, lpSprite->lpRichText,
                                    lpSprite->lpSlider, lpSprite->lpVideo};
  for (const KUIElement *lpElement : lpElements) {
    if (lpElement && liesWithScene(lpElement, lpScene)) return true;
  }
  return false;
}

}  // namespace

void CPlayer::releaseBorrowedSprites(CScene *lpScene) {
  if (!lpScene || !lpScene->lpContainer) return;
  // Each deletion's update plays the copy's keys, whose actions and scripts
  // may free or move any sprite or element: the copies are found again by
  // handle, and deleted only while they still lie with the scene.
  for (const CSpriteHandle &held : borrowedCopies(lpScene)) {
    CSprite *lpSprite = held.get();
    if (lpSprite && lpSprite->lpScene && lpSprite->lpScene != lpScene && holdsElementOf(lpScene, lpSprite))
      deleteSprite(lpSprite);
  }
}
