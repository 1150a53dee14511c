// Deletion of sprite copies: now, or, while released dragged sprites are
// handled, hidden at once and freed when that handling ends (the deletion
// step of the sprite update does either); and the copies of other scenes
// whose elements a leaving scene still holds.
#include "player/CPlayer.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/CSceneWalks.h"
#include "player/CSprite.h"
#include "player/sprites/CSpriteHooks.h"
#include "player/CBrush.h"
#include "ui/KUIElement.h"

void CPlayer::deleteSprite(CSprite *lpSprite) {
  if (!lpSprite || lpSprite->nKind == CSPRITE_KIND_DEFINITION || lpSprite->bLeaving) return;
  CSpriteHandle held(lpSprite);
  lpSprite->nKind = CSPRITE_KIND_TRANSIENT;
  if (lpSprite->lpState) lpSprite->lpState->nPlayMode = 2;
  unregisterSpriteListeners(lpSprite);
  const CBrush *lpBrush = lpSprite->getBrush();
  if (lpBrush && lpBrush->nParticles > 0 && lpSprite->lpImage) clearSpriteParticles(lpSprite->lpImage);
  // Each child's deletion may free other children (its own copies): the
  // children are walked by identifier, each found again before it goes.
  CSpriteIdWalk children(lpSprite->lpScene, lpSprite);
  while (CSprite *lpChild = children.next()) {
    if (lpChild != lpSprite && lpChild->lpParent == lpSprite) deleteSprite(lpChild);
  }
  if ((lpSprite = held.get())) updateSprite(lpSprite, 0, true, true);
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
