// Deletion of sprite copies: each is stopped, its children first, and its
// update's deletion step ends it (freed at the next free point); and the
// copies of other scenes whose elements a leaving scene still holds.
#include <vector>

#include "player/CPlayer.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/CSceneWalks.h"
#include "player/sprites/CBrush.h"
#include "player/sprites/CSprite.h"
#include "player/sprites/CSpriteHooks.h"
#include "ui/KUIElement.h"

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

void CPlayer::releaseBorrowedSprites(KUIElement *lpElement, CScene *lpScene) {
  if (!lpElement) return;
  // A deletion moves or frees elements below this one: each child is taken
  // from the list as it was and visited only while it is still there.
  for (KUIElement *lpChild : childElements(lpElement)) {
    if (isChildElement(lpElement, lpChild)) releaseBorrowedSprites(lpChild, lpScene);
  }
  // A sprite whose elements were released (the leaving scene's own) has no
  // scene any more: only live sprites of other scenes are deleted.
  CSprite *lpSprite = getElementSprite(lpElement);
  if (lpSprite && lpSprite->lpScene && lpSprite->lpScene != lpScene) deleteSprite(lpSprite);
}
