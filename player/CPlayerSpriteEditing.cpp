// Changes of a live sprite that scripts and actions make: the brush or keys
// of another sprite, a new text, the drawing order. The logged forms append
// a record to the scene's action log so that the change is made again when
// the scene comes back; the plain forms are what that replay calls.
#include <string.h>

#include <algorithm>
#include <iterator>

#include "core/KQEL.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/CSceneWalks.h"
#include "player/sprites/CBrush.h"
#include "player/sprites/CSprite.h"
#include "player/sprites/CSpriteHandle.h"
#include "player/sprites/CTextFormat.h"
#include "player/sprites/CUIDisplayHandler.h"
#include "ui/KUIElement.h"

namespace {

enum {
  kRecordKeys = 2, kRecordBrush = 3, kRecordToBack = 4, kRecordToFront = 5, kRecordText = 6,
  kRecordBeforeSibling = 13, kRecordAfterSibling = 14, kRecordTableText = 15,
};
const int32_t kTextRecords[] = {kRecordText, kRecordTableText, 0};
const int32_t kOrderRecords[] = {kRecordToBack, kRecordToFront, kRecordBeforeSibling, kRecordAfterSibling, 0};

// The texts of records keep 99 characters: a longer one is shown whole now
// but comes back cut, which the log says.
const size_t kRecordTextLength = sizeof(((CSceneAction *)nullptr)->szText1) - 1;
void noteCutRecordText(const CSprite *lpSprite, const char *lpszText) {
  size_t nLength = lpszText ? strlen(lpszText) : 0;
  if (nLength > kRecordTextLength)
    KQEL::logMessage("Game: %s: text of %lu characters kept in the scene's log as its first %lu", lpSprite->szName,
                     (unsigned long)nLength, (unsigned long)kRecordTextLength);
}

// The anchor of the first key as loaded from the scene file; a sprite loaded
// without keys reads the constant key, whose anchor is the origin.
void firstLoadedAnchor(const CSprite *lpSprite, float &fX, float &fY) {
  fX = fY = 0;
  if (lpSprite->nLoadedKeys > 0 && lpSprite->lpLoadedKeys) {
    fX = lpSprite->lpLoadedKeys[0].fAnchorX;
    fY = lpSprite->lpLoadedKeys[0].fAnchorY;
  }
}

}  // namespace

void CPlayer::removeSpriteRecords(CSprite *lpSprite, const int32_t *lpKinds) {
  CSceneState *lpState = lpSprite->lpSceneState;
  if (!lpState || !lpState->lpActions) return;
  int32_t nKept = 0;
  for (int32_t i = 0; i < lpState->nActions; i++) {
    const CSceneAction &action = lpState->lpActions[i];
    bool bDropped = false;
    if ((uint32_t)action.nSpriteId == lpSprite->nId) {
      for (const int32_t *lpKind = lpKinds; *lpKind; lpKind++) bDropped = bDropped || action.nKind == *lpKind;
    }
    if (!bDropped) lpState->lpActions[nKept++] = action;
  }
  lpState->nActions = nKept;
}

namespace {

bool canTakeBrush(const CSprite *lpSprite, const CSprite *lpSource) {
  if (!lpSprite || !lpSprite->lpState || !lpSprite->lpScene || !lpSprite->getBrush()) return false;
  if (!lpSource || !lpSource->getBrush() || lpSource->lpScene != lpSprite->lpScene) return false;
  return lpSprite->nBrushId != lpSource->nBrushId;
}

// A brush change lets go of the hover on the sprite's element before it
// starts: the leave that sends runs the sprite's actions and scripts, which
// may take either sprite. Both are found again; false when the change can
// no longer be made.
bool letGoOfHoverForBrush(CSprite *&lpSprite, CSprite *&lpSource) {
  if (!canTakeBrush(lpSprite, lpSource)) return false;
  KUIElement *lpHovered = lpSprite->lpContainer;
  if (!lpHovered || KUIElement::getMousedOverElement() != lpHovered) return true;
  CSpriteHandle sprite(lpSprite), source(lpSource);
  KUIElement::callHandler([&] { lpHovered->setState(K_UIELEMENT_ENABLED); });
  lpSprite = sprite.get();
  lpSource = source.get();
  return canTakeBrush(lpSprite, lpSource);
}

}  // namespace

void CPlayer::takeBrushFrom(CSprite *lpSprite, CSprite *lpSource) {
  if (!letGoOfHoverForBrush(lpSprite, lpSource)) return;
  if (!lpSprite->lpScene->hasRoomForFramesOf(lpSprite, lpSource->nAtlasFrames)) return;
  lpSprite->nBrushId = lpSource->nBrushId;
  lpSprite->nBrushIndex = lpSource->nBrushIndex;
  if (lpSprite->nAtlasFrames != lpSource->nAtlasFrames) {
    delete[] lpSprite->lpAtlasFrames;
    lpSprite->lpAtlasFrames = lpSource->nAtlasFrames > 0 ? new CSpriteAtlasFrame[lpSource->nAtlasFrames] : nullptr;
    lpSprite->nAtlasFrames = lpSprite->lpAtlasFrames ? lpSource->nAtlasFrames : 0;
  }
  if (lpSprite->lpAtlasFrames && lpSource->lpAtlasFrames)
    memcpy(lpSprite->lpAtlasFrames, lpSource->lpAtlasFrames, sizeof(CSpriteAtlasFrame) * (size_t)lpSprite->nAtlasFrames);
  lpSprite->bCornerOffsetsApplied = 0;

  // No script runs from here to the display handler's start.
  if (KUIElement *lpOld = lpSprite->lpContainer) {
    CScene *lpScene = lpSprite->lpScene;
    CSceneState *lpSceneState = lpSprite->lpSceneState;
    int32_t nIndex = lpOld->getSiblingIndex();
    // The parts the builder made go with the old container; so do a
    // slider's own parts (its thumb), which are not sprites.
    const KUIElement *lpOwnParts[] = {lpSprite->lpImage, lpSprite->lpRichText, lpSprite->lpSlider, lpSprite->lpVideo,
                                      lpSprite->lpDisplayHandler};
    bool bSliderParts = lpOld == lpSprite->lpSlider;
    auto keepsChild = [&](KUIElement *lpChild) {
      if (std::find(std::begin(lpOwnParts), std::end(lpOwnParts), lpChild) != std::end(lpOwnParts)) return false;
      return !bSliderParts || getElementSprite(lpChild) != nullptr;
    };
    releaseSpriteElements(lpSprite);
    lpSprite->lpState = lpSceneState->getSpriteState(lpSprite);
    lpSprite->lpScene = lpScene;
    lpSprite->lpSceneState = lpSceneState;
    buildSpriteElements(lpScene, lpSceneState, lpSprite, 0);
    if (KUIElement *lpNew = lpSprite->lpContainer) {
      // The elements below the old container (child sprites among them)
      // move to the new one, which takes the old one's place.
      for (KUIElement *lpChild : childElements(lpOld))
        if (keepsChild(lpChild)) lpChild->setParentElement(lpNew);
      // Sprites a script placed deeper (inside the old parts) go home too.
      carryOutSprites(lpOld, nullptr, lpSprite);
      delete lpOld;
      lpNew->moveToIndex(nIndex);
    }
    lpSprite->startDisplayHandler();
  }
  refreshSprite(lpSprite);
}

void CPlayer::applyBrush(CSprite *lpSprite, CSprite *lpSource) {
  if (!letGoOfHoverForBrush(lpSprite, lpSource)) return;
  if (!lpSprite->lpScene->hasRoomForFramesOf(lpSprite, lpSource->nAtlasFrames)) return;
  const CBrush *lpOld = lpSprite->getBrush(), *lpNew = lpSource->getBrush();
  // The sprite stays where it was although the new brush's pivot lies elsewhere.
  float fShiftX = (lpNew->fPivotX - lpNew->fTexSrcX1) - (lpOld->fPivotX - lpOld->fTexSrcX1);
  float fShiftY = (lpNew->fPivotY - lpNew->fTexSrcY1) - (lpOld->fPivotY - lpOld->fTexSrcY1);
  CScene *lpScene = lpSprite->lpScene;
  uint32_t nId = lpSprite->nId, nSourceId = lpSource->nId;
  // Moved first, so that the brush change's own refresh places it.
  lpSprite->lpState->fOffsetX += fShiftX;
  lpSprite->lpState->fOffsetY += fShiftY;
  takeBrushFrom(lpSprite, lpSource);
  logSceneAction(lpScene, kRecordBrush, (int32_t)nId, (int32_t)nSourceId, 0, 0, 0, nullptr, 0, 0);
}

bool CPlayer::takeKeysFrom(CSprite *lpSprite, CSprite *lpSource) {
  if (!lpSource || !lpSource->lpState || !lpSource->lpScene) return false;
  return takeKeysOf(lpSprite, lpSource);
}

bool CPlayer::takeKeysOf(CSprite *lpSprite, CSprite *lpSource) {
  if (!lpSprite || !lpSprite->lpState || !lpSource) return false;
  if (lpSprite->lpScene) {
    if (!lpSprite->lpScene->hasRoomForKeysOf(lpSprite, CScene::keysToTake(lpSource))) return false;
    // Making room unloads scenes: both sprites are found again.
    if (!countTakenKeys(lpSprite, lpSource)) return false;
  }
  const int32_t nCount = CScene::keysToTake(lpSource);
  float fOwnX, fOwnY, fTakenX, fTakenY;
  firstLoadedAnchor(lpSprite, fOwnX, fOwnY);
  firstLoadedAnchor(lpSource, fTakenX, fTakenY);
  lpSprite->lpState->fOffsetX = fOwnX - fTakenX;
  lpSprite->lpState->fOffsetY = fOwnY - fTakenY;
  if (lpSprite == lpSource) {
    // Its own keys: the array stays as it is.
  } else if (nCount == lpSprite->nKeys && lpSprite->lpKeys) {
    for (int32_t i = 0; i < nCount; i++) {
      for (CSpriteEventAction &action : lpSprite->lpKeys[i].action) free(action.lpszParam);
      lpSprite->lpKeys[i] = lpSource->lpKeys[i];
      for (CSpriteEventAction &action : lpSprite->lpKeys[i].action)
        if (action.lpszParam) action.lpszParam = dupString(action.lpszParam);
    }
  } else {
    CSprite::freeKeys(lpSprite->lpKeys, lpSprite->nKeys);
    lpSprite->lpKeys = CSprite::copyKeys(lpSource->lpKeys, nCount);
    lpSprite->nKeys = lpSprite->lpKeys ? nCount : 0;
  }
  refreshSprite(lpSprite);
  return true;
}

void CPlayer::applyKeys(CSprite *lpSprite, CSprite *lpSource) {
  if (!lpSprite || !lpSource || !lpSource->lpScene) return;
  CScene *lpScene = lpSprite->lpScene, *lpSourceScene = lpSource->lpScene;
  char szSourceScene[CPLAYER_NAMESIZE];
  memcpy(szSourceScene, lpSourceScene->szName, sizeof(szSourceScene));
  uint32_t nId = lpSprite->nId, nSourceId = lpSource->nId;
  // A take refused leaves no record: its replay, which reads a source
  // whatever it shows, would make a change that never was.
  if (!takeKeysFrom(lpSprite, lpSource)) return;
  logSceneAction(lpScene, kRecordKeys, (int32_t)nId, (int32_t)nSourceId, 0, 0, 0, szSourceScene, 0, 0);
}

void CPlayer::applySpriteText(CSprite *lpSprite, const char *lpszText, bool bReplace) {
  if (!lpSprite || !lpSprite->lpState || !lpSprite->lpRichText) return;
  if (bReplace) removeSpriteRecords(lpSprite, kTextRecords);
  lpSprite->setText(lpszText);
  noteCutRecordText(lpSprite, lpszText);
  logSceneAction(lpSprite->lpScene, kRecordText, (int32_t)lpSprite->nId, 0, 0, 0, 0, lpszText ? lpszText : "", 0, 0);
}

void CPlayer::applySpriteTextFromTable(CSprite *lpSprite, const char *lpszStringId, const char *lpszArg1,
                                       const char *lpszArg2) {
  if (!lpSprite || !lpSprite->lpState || !lpSprite->lpRichText) return;
  const char *lpszFormat = lpszStringId ? getString(lpszStringId) : "";
  if (!lpszFormat) lpszFormat = lpszStringId;
  removeSpriteRecords(lpSprite, kTextRecords);
  const char *lpArgs[] = {lpszArg1 ? lpszArg1 : "", lpszArg2 ? lpszArg2 : ""};
  char szText[CTEXTFORMAT_TEXTSIZE];
  formatWithTexts(szText, sizeof(szText), lpszFormat, lpArgs, 2);
  lpSprite->setText(szText);
  for (const char *lpszKept : {lpszStringId, lpArgs[0], lpArgs[1]}) noteCutRecordText(lpSprite, lpszKept);
  logSceneAction(lpSprite->lpScene, kRecordTableText, (int32_t)lpSprite->nId, 0, 0, 0, 0,
                 lpszStringId ? lpszStringId : "", 0, 0, lpArgs[0], lpArgs[1]);
}

void CPlayer::moveToBack(CSprite *lpSprite, bool bReplace) {
  if (!lpSprite || !lpSprite->lpState || !lpSprite->lpContainer) return;
  if (bReplace) removeSpriteRecords(lpSprite, kOrderRecords);
  lpSprite->lpContainer->moveToHead();
  logSceneAction(lpSprite->lpScene, kRecordToBack, (int32_t)lpSprite->nId, 0, 0, 0, 0, nullptr, 0, 0);
}

void CPlayer::moveToFront(CSprite *lpSprite, bool bReplace) {
  if (!lpSprite || !lpSprite->lpState || !lpSprite->lpContainer) return;
  if (bReplace) removeSpriteRecords(lpSprite, kOrderRecords);
  lpSprite->lpContainer->moveToTail();
  logSceneAction(lpSprite->lpScene, kRecordToFront, (int32_t)lpSprite->nId, 0, 0, 0, 0, nullptr, 0, 0);
}
