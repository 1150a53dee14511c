// Sprites found by name below another sprite, a sprite's user event names,
// and the two small helpers of sprite records: the anchor-offset array's
// growth and the string copy.
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "core/KAsciiText.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/CUserEvent.h"
#include "player/sprites/CSprite.h"

CSprite *CSprite::findChildByName(CSprite *lpSprite, const char *lpszName) {
  if (!lpSprite || !lpszName) return nullptr;
  // Depth first with a stack of the siblings still to visit. A damaged scene
  // can link sprites into a ring of parents: no tree has more sprites than
  // its scene, so the walk stops there.
  size_t nMostVisits = lpSprite->lpScene ? (size_t)lpSprite->lpScene->sprites.getCount() : CSPRITE_MAXKEYS;
  std::vector<CSprite *> pending;
  if (lpSprite->lpFirstChild) pending.push_back(lpSprite->lpFirstChild);
  for (size_t nVisits = 0; !pending.empty() && nVisits < nMostVisits; nVisits++) {
    CSprite *lpChild = pending.back();
    pending.pop_back();
    if (!strcmp(lpChild->szName, lpszName)) return lpChild;
    if (lpChild->lpNextSibling) pending.push_back(lpChild->lpNextSibling);
    if (lpChild->lpFirstChild) pending.push_back(lpChild->lpFirstChild);
  }
  return nullptr;
}

bool CSprite::hasUserEventName(int32_t nIndex, const char *lpszName) const {
  if (nIndex < 0 || nIndex >= CSPRITE_USEREVENTS || !lpszName) return false;
  return forEachUserEventName(lpszUserEventNames[nIndex],
                              [lpszName](const char *lpszListed) { return kAsciiEqualNoCase(lpszListed, lpszName); });
}

void CSprite::growAnchorOffsets(CSprite *lpSprite, int32_t nCount) {
  CSpriteState *lpState = lpSprite ? lpSprite->lpState : nullptr;
  if (!lpState || nCount <= 0 || nCount <= lpState->nAnchorOffsets) return;
  float *lpGrown = (float *)realloc(lpState->lpAnchorOffsets, sizeof(float) * 2 * (size_t)nCount);
  if (!lpGrown) return;
  int32_t nOld = lpState->lpAnchorOffsets ? lpState->nAnchorOffsets : 0;
  if (nOld < 0) nOld = 0;
  memset(lpGrown + (size_t)nOld * 2, 0, sizeof(float) * 2 * (size_t)(nCount - nOld));
  lpState->lpAnchorOffsets = lpGrown;
  lpState->nAnchorOffsets = nCount;
}

char *dupString(const char *lpszText) { return strdup(lpszText ? lpszText : ""); }
