// Plain changes of a live sprite, which log nothing: its text, one key's
// action or scale, its parent. The action log's replay makes them again.
#include <stdlib.h>

#include "core/KQEL.h"
#include "player/CScene.h"
#include "player/sprites/CSprite.h"
#include "ui/KUIRichText.h"

void CSprite::setText(const char *lpszText) {
  if (!lpState || !lpRichText) return;
  static_cast<KUIRichText *>(lpRichText)->setText(lpszText ? lpszText : "");
}

void CSprite::setKeyAction(int32_t nKey, int32_t nSlot, int32_t nType, const char *lpszParam) {
  if (!lpState || !lpKeys || nKey < 0 || nKey >= nKeys || nSlot < 0 || nSlot > 1) return;
  CSpriteEventAction &action = lpKeys[nKey].action[nSlot];
  free(action.lpszParam);
  action.nType = nType;
  action.lpszParam = nType ? dupString(lpszParam) : nullptr;
}

void CSprite::setKeyScale(int32_t nKey, float fScaleX, float fScaleY) {
  if (!lpKeys || nKey < 0 || nKey >= nKeys) return;
  lpKeys[nKey].fScaleX = fScaleX;
  lpKeys[nKey].fScaleY = fScaleY;
}

void CSprite::reparent(uint32_t nNewParentId) {
  if (!lpState || !lpScene || !lpContainer || nNewParentId == 0) return;
  CSprite *lpNewParent = lpScene->findSpriteById(nNewParentId);
  if (!lpNewParent || !lpNewParent->lpState || !lpNewParent->lpScene || !lpNewParent->lpContainer) return;
  // A sprite under itself would leave the tree in a ring (a save file can
  // ask for it). The walk up stops after as many steps as the scene has
  // sprites, in case a damaged scene already made a ring above the parent.
  int32_t nSteps = lpScene->sprites.getCount();
  for (CSprite *lpAbove = lpNewParent; lpAbove && nSteps-- >= 0; lpAbove = lpAbove->lpParent) {
    if (lpAbove == this) {
      KQEL::logMessage("Game: %s: cannot move under %s, which is the sprite itself or below it", szName,
                       lpNewParent->szName);
      return;
    }
  }
  if (!fitsBelow(lpNewParent)) return;
  lpContainer->setParentElement(lpNewParent->lpContainer);
  nParentId = nNewParentId;
  setParent(lpNewParent);
}
