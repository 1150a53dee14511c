// Copies of sprites made at run time: a full sprite of its own (identifier,
// state, owned data, elements, listeners) placed right after its source in
// the scene; the placing of a copy on another sprite's key or at a point;
// and the shift that keeps a copy on the screen.
#include <string.h>

#include <algorithm>
#include <vector>

#include "core/KQEL.h"
#include "core/KRandom.h"
#include "core/KStringUtil.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/CSceneWalks.h"
#include "player/sprites/CSprite.h"
#include "ui/KUIElement.h"
#include "ui/KUIImage.h"

namespace {

const int32_t kCopyRecord = 1;

// A point of a sprite's scene (where its keys are) on the screen, through
// its placed element: the point relative to the element's position, taken
// through the element's whole transform. Without an element the point is
// taken as it is.
void sceneToScreen(KUIElement *lpElement, float fX, float fY, float &fScreenX, float &fScreenY) {
  if (!lpElement) {
    fScreenX = fX, fScreenY = fY;
    return;
  }
  lpElement->updateAbsMatrix();
  lpElement->getAbsPosition(fX - lpElement->getPositionX(), fY - lpElement->getPositionY(), fScreenX, fScreenY);
}

// The position offset that moves a sprite's element from one screen point to
// another. The offset is added to the element's position, which lies in its
// parent's space: both points are mapped there, so a turned or scaled parent
// (or element) moves the sprite by the screen distance asked for.
void addScreenShift(CSprite *lpSprite, KUIElement *lpElement, float fFromX, float fFromY, float fToX, float fToY) {
  KUIElement *lpSpace = lpElement ? lpElement->getParentElement() : nullptr;
  float fLocalFromX = fFromX, fLocalFromY = fFromY, fLocalToX = fToX, fLocalToY = fToY;
  if (!CPlayer::mapScreenToElement(lpSpace, fFromX, fFromY, fLocalFromX, fLocalFromY) ||
      !CPlayer::mapScreenToElement(lpSpace, fToX, fToY, fLocalToX, fLocalToY))
    return;
  lpSprite->lpState->fOffsetX += fLocalToX - fLocalFromX;
  lpSprite->lpState->fOffsetY += fLocalToY - fLocalFromY;
}

// One copy with an identifier of its own, below lpBelow (null: below its
// source's parent), recorded in the action log.
CSprite *copyLoggedSprite(CPlayer *lpPlayer, CSprite *lpFrom, CSprite *lpBelow, bool bKeep, const char *lpszName,
                          int32_t nExtra, const char *lpszDisplayHandler) {
  CScene *lpScene = lpFrom->lpScene;
  CSceneState *lpSceneState = lpFrom->lpSceneState;
  if (!lpScene || !lpSceneState) return nullptr;
  // Neither 0 (no parent), nor all bits (the pointer sprite), nor one in use.
  uint32_t nId;
  do {
    nId = KRandom::nextU32();
  } while (nId == 0 || nId == 0xffffffffu || lpSceneState->spriteStateHash.hashFind(nId) ||
           lpScene->findSpriteById(nId));
  CSprite *lpCopyParent = lpBelow ? lpBelow : lpFrom->lpParent;
  // The copy's first key action runs inside the copy and may take its source
  // or parent: what the record names of them is read first.
  const uint32_t nFromId = lpFrom->nId, nParentId = lpCopyParent ? lpCopyParent->nId : 0;
  char szName[sizeof(lpFrom->szName)], szHandler[sizeof(lpFrom->szDisplayHandler)];
  kCopyText(szName, sizeof(szName), lpszName ? lpszName : lpFrom->szName);
  kCopyText(szHandler, sizeof(szHandler),
            lpszDisplayHandler && lpszDisplayHandler[0] ? lpszDisplayHandler : lpFrom->szDisplayHandler);
  CSprite *lpCopy = lpPlayer->copySprite(lpFrom, lpCopyParent, bKeep, nId, lpszName, nExtra, lpszDisplayHandler);
  if (!lpCopy) return nullptr;
  lpPlayer->logSceneAction(lpScene, kCopyRecord, (int32_t)nId, (int32_t)nFromId, (int32_t)nParentId, bKeep ? 1 : 0,
                           nExtra, szName, 0, 0, szHandler);
  return lpCopy;
}

}  // namespace

CSprite *CPlayer::copySprite(CSprite *lpSource, CSprite *lpParent, bool bKeep, uint32_t nId, const char *lpszName,
                             int32_t nExtra, const char *lpszDisplayHandler) {
  if (!lpSource || !lpSource->lpScene || !lpSource->lpSceneState) return nullptr;
  // A retired sprite is on its way out (its elements gone or going): no copy
  // is made of it, nor placed below it.
  if (lpSource->bLeaving || (lpParent && lpParent->bLeaving)) return nullptr;
  CScene *lpScene = lpSource->lpScene;
  CSceneState *lpSceneState = lpSource->lpSceneState;
  // A new copy has no children yet: only the levels above count.
  if (CSprite::levelBelow(lpParent) > CSPRITE_MAXDEPTH) {
    CSprite::logTooDeep(nId, lpParent);
    return nullptr;
  }
  if (!lpScene->hasRoomForCopyOf(lpSource)) return nullptr;
  if (!lpSceneState->spriteStateHash.hashFind(nId) && !countCopyState(lpScene, lpSceneState, lpSource)) return nullptr;
  if (!countCopyBytes(lpScene, lpSource)) return nullptr;

  // The definition is the copy's own, whole; links, elements, scripts and
  // state are made for it below.
  CSprite *lpCopy = new CSprite();
  CSprite::copyDefinition(lpCopy, lpSource);
  lpCopy->bCornerOffsetsApplied = lpSource->bCornerOffsetsApplied;
  lpCopy->nId = nId;
  lpCopy->setParent(lpParent);
  lpCopy->nParentId = lpParent ? lpParent->nId : 0;
  if (lpszDisplayHandler && lpszDisplayHandler[0])
    kCopyText(lpCopy->szDisplayHandler, sizeof(lpCopy->szDisplayHandler), lpszDisplayHandler);
  if (lpszName) kCopyText(lpCopy->szName, sizeof(lpCopy->szName), lpszName);
  lpCopy->nKind = bKeep ? CSPRITE_KIND_KEPT : CSPRITE_KIND_TRANSIENT;
  lpCopy->lpScene = lpScene;
  lpCopy->lpSceneState = lpSceneState;
  lpCopy->lpState = lpSceneState->getSpriteState(lpCopy);

  lpScene->sprites.insertBefore(lpCopy, KList<CSprite>::next(lpSource));
  lpCopy->setHashKey(nId);
  lpScene->spriteHash.hashInsert(lpCopy);

  buildSpriteElements(lpScene, lpSceneState, lpCopy, lpSource->nId);
  // The copy's sounds and queued scenes are taken as its source's are: the
  // scene's removal gives them back for every sprite, copies included.
  preloadSpriteActions(lpCopy);
  if (lpCopy->lpContainer && lpSource->lpContainer &&
      lpCopy->lpContainer->getParentElement() == lpSource->lpContainer->getParentElement())
    lpCopy->lpContainer->moveAfterSibling(lpSource->lpContainer);
  lpCopy->startDisplayHandler();
  if (!updateSprite(lpCopy, 0, false, false)) return nullptr;
  applySpriteColors(lpCopy);
  return lpCopy;
}

CSprite *CPlayer::copySpriteWithNewId(CSprite *lpSource, CSprite *lpParent, bool bKeep, const char *lpszName,
                                      int32_t nExtra, const char *lpszDisplayHandler) {
  return copySpriteTree(lpSource, lpParent, bKeep, lpszName, nExtra, lpszDisplayHandler, nullptr);
}

CSprite *CPlayer::copySpriteTree(CSprite *lpSource, CSprite *lpParent, bool bKeep, const char *lpszName,
                                 int32_t nExtra, const char *lpszDisplayHandler, const void *lpOuter) {
  if (!lpSource || !lpSource->lpScene || !lpSource->lpSceneState) return nullptr;
  CScene *lpScene = lpSource->lpScene;
  CSprite *lpCopy = copyLoggedSprite(this, lpSource, lpParent, bKeep, lpszName, nExtra, lpszDisplayHandler);
  if (!lpCopy) return nullptr;
  CSpriteHandle top(lpCopy);

  // The children the scene file places below each source follow it, each
  // copy below the copy of its parent; copies of copies are not made here.
  // The levels under way are kept on a stack of their own, innermost last: a
  // damaged file can name a sprite its own parent, or make a ring of them,
  // and a source on the stack is not copied again below itself.
  struct Level {
    const CSprite *lpSource;  // of the scene file: it lives as long as the scene
    uint32_t nSourceId;
    CSpriteHandle copy;
    CSpriteIdWalk children;
  };
  std::vector<Level> levels;
  levels.push_back({lpSource, lpSource->nId, top, CSpriteIdWalk(lpScene)});
  while (!levels.empty()) {
    Level &level = levels.back();
    CSprite *lpChild = level.children.next();
    if (!lpChild) {
      CSpriteHandle done = level.copy;
      levels.pop_back();
      if (CSprite *lpDone = done.get()) registerSpriteListeners(lpDone);
      continue;
    }
    if (lpChild->nKind != CSPRITE_KIND_DEFINITION || lpChild->nParentId != level.nSourceId) continue;
    if (std::any_of(levels.begin(), levels.end(), [lpChild](const Level &l) { return l.lpSource == lpChild; })) {
      KQEL::logMessage("Game: %s: parent %08lx is the sprite itself or below it, not copied again", lpChild->szName,
                       (unsigned long)lpChild->nParentId);
      continue;
    }
    CSprite *lpNewParent = level.copy.get();
    if (!lpNewParent) {
      levels.pop_back();  // the copy went while its children were made
      continue;
    }
    if (CSprite *lpChildCopy = copyLoggedSprite(this, lpChild, lpNewParent, bKeep, nullptr, 0, lpszDisplayHandler))
      levels.push_back({lpChild, lpChild->nId, CSpriteHandle(lpChildCopy), CSpriteIdWalk(lpScene)});
  }
  return top.get();
}

CSprite *CPlayer::copyAtSprite(CSprite *lpSource, CSprite *lpTarget, int32_t nKey) {
  if (!lpSource || !lpTarget || !lpSource->lpState || !lpTarget->lpState) return nullptr;
  CSpriteHandle target(lpTarget);
  CSprite *lpCopy = copySpriteWithNewId(lpSource, nullptr, false, nullptr, 0, nullptr);
  if (!lpCopy || !(lpTarget = target.get()) || !lpTarget->lpState) return lpCopy;
  int32_t k = std::max(std::min(nKey, lpTarget->nKeys - 1), 0);
  // The target's key point: the key's anchor moved by the target's offset
  // and its anchor offset of that key.
  const CSpriteKey &key = lpTarget->getKey(k);
  float fOffsetX, fOffsetY;
  lpTarget->getAnchorOffset(k, fOffsetX, fOffsetY);
  float fTargetX, fTargetY;
  sceneToScreen(lpTarget->getPlacedElement(), key.fAnchorX + lpTarget->lpState->fOffsetX + fOffsetX,
                key.fAnchorY + lpTarget->lpState->fOffsetY + fOffsetY, fTargetX, fTargetY);
  placeAnchorAt(lpCopy, fTargetX, fTargetY);
  return lpCopy;
}

CSprite *CPlayer::copyAt(CSprite *lpSource, bool bScreen, bool bKeep, const char *lpszName, float fX, float fY) {
  if (!lpSource || !lpSource->lpState) return nullptr;
  CSprite *lpCopy = copySpriteWithNewId(lpSource, nullptr, bKeep, lpszName, 0, nullptr);
  if (!lpCopy || !lpCopy->lpState) return lpCopy;
  if (bScreen) {
    placeAnchorAt(lpCopy, fX, fY);
  } else {
    const CSpriteKey &key = lpCopy->getKey(0);
    lpCopy->lpState->fOffsetX = fX - key.fAnchorX;
    lpCopy->lpState->fOffsetY = fY - key.fAnchorY;
  }
  return lpCopy;
}

void CPlayer::placeAnchorAt(CSprite *lpCopy, float fScreenX, float fScreenY) {
  KUIElement *lpElement = lpCopy->getPlacedElement();
  const CSpriteKey &key = lpCopy->getKey(0);
  float fAnchorX, fAnchorY;
  sceneToScreen(lpElement, key.fAnchorX + lpCopy->lpState->fOffsetX, key.fAnchorY + lpCopy->lpState->fOffsetY,
                fAnchorX, fAnchorY);
  addScreenShift(lpCopy, lpElement, fAnchorX, fAnchorY, fScreenX, fScreenY);
}

void CPlayer::keepSpriteOnScreen(CSprite *lpSprite) {
  if (!lpSprite || !lpSprite->lpContainer || !lpSprite->lpState) return;
  KUIElement *lpRoot = KUIElement::getRootElement();
  if (!lpRoot) return;
  float fWidth = lpRoot->getWidth(), fHeight = lpRoot->getHeight();
  KUIElement *lpContainer = lpSprite->lpContainer;
  lpContainer->updateAbsMatrix();
  KRectangle bounds = lpContainer->getAbsBoundingRect();
  // Only a sprite that sticks out on one side moves; one wider (or taller)
  // than the screen stays where it is.
  auto shift = [](float fLow, float fHigh, float fSize) {
    bool bBefore = fLow < 0, bAfter = fHigh > fSize;
    if (bBefore && !bAfter) return -fLow;
    if (bAfter && !bBefore) return fSize - fHigh;
    return 0.0f;
  };
  float fShiftX = shift(bounds.x1, bounds.x2, fWidth), fShiftY = shift(bounds.y1, bounds.y2, fHeight);
  if (fShiftX == 0 && fShiftY == 0) return;
  float fOriginX, fOriginY;
  lpContainer->getAbsPosition(0, 0, fOriginX, fOriginY);
  addScreenShift(lpSprite, lpContainer, fOriginX, fOriginY, fOriginX + fShiftX, fOriginY + fShiftY);
}
