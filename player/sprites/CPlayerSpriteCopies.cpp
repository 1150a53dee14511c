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
#include "player/CSprite.h"
#include "ui/KUIElement.h"
#include "ui/KUIImage.h"

namespace {

const int32_t kCopyRecord = 1;

template <class T, size_t N> void copyArray(T (&lpDest)[N], const T (&lpSource)[N]) {
  memcpy(lpDest, lpSource, sizeof(lpDest));
}

// The element a sprite is placed by: its video, slider, image or rich text.
KUIElement *placedElement(const CSprite *lpSprite) {
  if (lpSprite->lpVideo) return lpSprite->lpVideo;
  if (lpSprite->lpSlider) return lpSprite->lpSlider;
  if (lpSprite->lpImage) return lpSprite->lpImage;
  return lpSprite->lpRichText;
}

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

}  // namespace

void CSprite::copyDefinition(CSprite *lpDest, const CSprite *lpSource) {
  CSprite &d = *lpDest;
  const CSprite &s = *lpSource;
  d.nId = s.nId;
  d.nKind = s.nKind;
  copyArray(d.szName, s.szName);
  d.nParentId = s.nParentId;
  d.nBrushId = s.nBrushId;
  d.lpParent = s.lpParent, d.lpFirstChild = s.lpFirstChild, d.lpFinalChild = s.lpFinalChild;
  d.lpNextSibling = s.lpNextSibling, d.lpPrevSibling = s.lpPrevSibling;
  d.nBrushIndex = s.nBrushIndex;
  d.nAtlasFrames = s.nAtlasFrames;
  d.lpAtlasFrames = s.lpAtlasFrames;
  d.nFlags = s.nFlags;
  copyArray(d.szParams, s.szParams);
  copyArray(d.szDisplayHandler, s.szDisplayHandler);
  copyArray(d.szScripts, s.szScripts);
  copyArray(d.bOptions, s.bOptions);
  d.bCornerOffsetsApplied = s.bCornerOffsetsApplied;
  d.bRuntime = s.bRuntime;
  d.nAnchorPathType = s.nAnchorPathType;
  d.nTextFlow = s.nTextFlow;
  d.nTextVAlign = s.nTextVAlign;
  d.fTextKerning = s.fTextKerning;
  d.fTextLineSpacing = s.fTextLineSpacing;
  copyArray(d.events, s.events);
  copyArray(d.lpszUserEventNames, s.lpszUserEventNames);
  copyArray(d.lpszUserEventConditions, s.lpszUserEventConditions);
  copyArray(d.nEventFlags, s.nEventFlags);
  d.nKeys = s.nKeys;
  d.lpKeys = s.lpKeys;
  d.nLoadedKeys = s.nLoadedKeys;
  d.lpLoadedKeys = s.lpLoadedKeys;
  // The anchor path cannot be shared (each path frees its own table): the
  // copy's own path is made from the source's points by the copy.
  d.fPathLength = s.fPathLength;
  copyArray(d.lpBrushScripts, s.lpBrushScripts);
  copyArray(d.lpSpriteScripts, s.lpSpriteScripts);
  d.lpState = s.lpState;
  d.lpScene = s.lpScene;
  d.lpSceneState = s.lpSceneState;
  d.nSiblingIndex = s.nSiblingIndex;
  d.lpContainer = s.lpContainer;
  d.lpImage = s.lpImage;
  d.lpRichText = s.lpRichText;
  d.lpSlider = s.lpSlider;
  d.lpVideo = s.lpVideo;
  d.lpDisplayHandler = s.lpDisplayHandler;
}

// The anchor path of the source made again from its segments' points.
static void copyAnchorPath(CSprite *lpCopy, const CSprite *lpSource) {
  const KBezier &path = lpSource->anchorPath;
  int32_t nSegments = path.getSegmentCount();
  if (nSegments <= 0 || !path._lpTable) return;
  std::vector<float> points((size_t)nSegments * 6 + 2);
  for (int32_t j = 0; j < nSegments; j++) {
    const float *lpSegment = path._lpTable + (size_t)j * K_BEZIER_STRIDE;
    memcpy(&points[(size_t)j * 6], lpSegment, 6 * sizeof(float));
    if (j == nSegments - 1) memcpy(&points[(size_t)j * 6 + 6], lpSegment + 6, 2 * sizeof(float));
  }
  lpCopy->anchorPath.setCurve(nSegments, points.data());
}

CSprite *CPlayer::copySprite(CSprite *lpSource, CSprite *lpParent, bool bKeep, uint32_t nId, const char *lpszName,
                             int32_t nExtra, const char *lpszDisplayHandler) {
  if (!lpSource || !lpSource->lpScene || !lpSource->lpSceneState) return nullptr;
  CScene *lpScene = lpSource->lpScene;
  CSceneState *lpSceneState = lpSource->lpSceneState;
  // A new copy has no children yet: only the levels above count.
  if (CSprite::levelBelow(lpParent) > CSPRITE_MAXDEPTH) {
    CSprite::logTooDeep(nId, lpParent);
    return nullptr;
  }

  CSprite *lpCopy = new CSprite();
  CSprite::copyDefinition(lpCopy, lpSource);
  // Nothing of the source's is kept by pointer: links, scripts, arrays,
  // state and elements are the copy's own or none.
  memset(lpCopy->lpBrushScripts, 0, sizeof(lpCopy->lpBrushScripts));
  memset(lpCopy->lpSpriteScripts, 0, sizeof(lpCopy->lpSpriteScripts));
  lpCopy->lpAtlasFrames = nullptr;
  lpCopy->nAtlasFrames = 0;
  lpCopy->lpKeys = lpCopy->lpLoadedKeys = nullptr;
  lpCopy->nKeys = lpCopy->nLoadedKeys = 0;
  lpCopy->lpState = nullptr;
  lpCopy->lpScene = nullptr;
  lpCopy->lpSceneState = nullptr;
  lpCopy->lpContainer = nullptr;
  lpCopy->lpImage = nullptr;
  lpCopy->lpRichText = nullptr;
  lpCopy->lpSlider = nullptr;
  lpCopy->lpVideo = nullptr;
  lpCopy->lpDisplayHandler = nullptr;
  lpCopy->nId = nId;
  lpCopy->lpParent = lpCopy->lpFirstChild = lpCopy->lpFinalChild = nullptr;
  lpCopy->lpNextSibling = lpCopy->lpPrevSibling = nullptr;
  lpCopy->setParent(lpParent);
  lpCopy->nParentId = lpParent ? lpParent->nId : 0;

  if (lpSource->lpAtlasFrames && lpSource->nAtlasFrames > 0) {
    lpCopy->lpAtlasFrames = new CSpriteAtlasFrame[lpSource->nAtlasFrames];
    memcpy(lpCopy->lpAtlasFrames, lpSource->lpAtlasFrames, sizeof(CSpriteAtlasFrame) * (size_t)lpSource->nAtlasFrames);
    lpCopy->nAtlasFrames = lpSource->nAtlasFrames;
  }
  for (CSpriteEventAction &action : lpCopy->events) {
    if (action.lpszParam) action.lpszParam = dupString(action.lpszParam);
  }
  for (int32_t i = 0; i < CSPRITE_USEREVENTS; i++) {
    if (lpCopy->lpszUserEventNames[i]) lpCopy->lpszUserEventNames[i] = dupString(lpCopy->lpszUserEventNames[i]);
    if (lpCopy->lpszUserEventConditions[i])
      lpCopy->lpszUserEventConditions[i] = dupString(lpCopy->lpszUserEventConditions[i]);
  }
  lpCopy->lpKeys = CSprite::copyKeys(lpSource->lpKeys, lpSource->nKeys);
  lpCopy->nKeys = lpCopy->lpKeys ? lpSource->nKeys : 0;
  lpCopy->lpLoadedKeys = CSprite::copyKeys(lpSource->lpLoadedKeys, lpSource->nLoadedKeys);
  lpCopy->nLoadedKeys = lpCopy->lpLoadedKeys ? lpSource->nLoadedKeys : 0;
  copyAnchorPath(lpCopy, lpSource);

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
  CSceneState *lpSceneState = lpSource->lpSceneState;
  // One copy with an identifier of its own, recorded in the action log.
  auto copyOne = [&](CSprite *lpFrom, CSprite *lpBelow, const char *lpszCopyName, int32_t nCopyExtra) -> CSprite * {
    // Neither 0 (no parent), nor all bits (the pointer sprite), nor one in use.
    uint32_t nId;
    do {
      nId = KRandom::nextU32();
    } while (nId == 0 || nId == 0xffffffffu || lpSceneState->spriteStateHash.hashFind(nId) ||
             lpScene->findSpriteById(nId));
    CSprite *lpCopyParent = lpBelow ? lpBelow : lpFrom->lpParent;
    CSprite *lpCopy = copySprite(lpFrom, lpCopyParent, bKeep, nId, lpszCopyName, nCopyExtra, lpszDisplayHandler);
    if (!lpCopy) return nullptr;
    const char *lpszLoggedHandler =
        lpszDisplayHandler && lpszDisplayHandler[0] ? lpszDisplayHandler : lpFrom->szDisplayHandler;
    logSceneAction(lpScene, kCopyRecord, (int32_t)nId, (int32_t)lpFrom->nId,
                   (int32_t)(lpCopyParent ? lpCopyParent->nId : 0), bKeep ? 1 : 0, nCopyExtra,
                   lpszCopyName ? lpszCopyName : lpFrom->szName, 0, 0, lpszLoggedHandler);
    return lpCopy;
  };
  CSprite *lpCopy = copyOne(lpSource, lpParent, lpszName, nExtra);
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
    if (CSprite *lpChildCopy = copyOne(lpChild, lpNewParent, nullptr, 0))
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
  sceneToScreen(placedElement(lpTarget), key.fAnchorX + lpTarget->lpState->fOffsetX + fOffsetX,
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
  KUIElement *lpElement = placedElement(lpCopy);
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
