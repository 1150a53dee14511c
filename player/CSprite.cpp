#include "player/CSprite.h"

#include <stdlib.h>
#include <string.h>

#include "player/CSpriteHandle.h"
#include "ui/KUIElement.h"
#include "ui/KUIImage.h"

CSprite::CSprite()
    : nId(0), nKind(CSPRITE_KIND_DEFINITION), nParentId(0), nBrushId(0), lpParent(nullptr),
      lpFirstChild(nullptr), lpFinalChild(nullptr), lpNextSibling(nullptr), lpPrevSibling(nullptr),
      nBrushIndex(-1), nAtlasFrames(0), lpAtlasFrames(nullptr), nFlags(0), bCornerOffsetsApplied(0),
      bRuntime(0), nAnchorPathType(0), nTextFlow(2), nTextVAlign(2), fTextKerning(0), fTextLineSpacing(0),
      nKeys(0), lpKeys(nullptr), nLoadedKeys(0), lpLoadedKeys(nullptr), fPathLength(0), lpState(nullptr),
      lpScene(nullptr), lpSceneState(nullptr), nSiblingIndex(0), lpContainer(nullptr), lpImage(nullptr),
      lpRichText(nullptr), lpSlider(nullptr), lpVideo(nullptr), lpDisplayHandler(nullptr), nHandleSerial(0),
      bLeaving(0), bActionsHeld(0) {
  szName[0] = 0;
  memset(szParams, 0, sizeof(szParams));
  szDisplayHandler[0] = 0;
  memset(szScripts, 0, sizeof(szScripts));
  memset(bOptions, 0, sizeof(bOptions));
  memset(events, 0, sizeof(events));
  memset(lpszUserEventNames, 0, sizeof(lpszUserEventNames));
  memset(lpszUserEventConditions, 0, sizeof(lpszUserEventConditions));
  memset(nEventFlags, 0, sizeof(nEventFlags));
  memset(lpBrushScripts, 0, sizeof(lpBrushScripts));
  memset(lpSpriteScripts, 0, sizeof(lpSpriteScripts));
}

CSprite::~CSprite() {
  CSpriteHandle::forget(this);
  freeKeys(lpKeys, nKeys);
  freeKeys(lpLoadedKeys, nLoadedKeys);
  delete[] lpAtlasFrames;
  for (CSpriteEventAction &action : events) free(action.lpszParam);
  for (int32_t i = 0; i < CSPRITE_USEREVENTS; i++) {
    free(lpszUserEventNames[i]);
    free(lpszUserEventConditions[i]);
  }
}

void CSprite::setParent(CSprite *lpNewParent) {
  if (lpParent) {
    if (lpPrevSibling) lpPrevSibling->lpNextSibling = lpNextSibling;
    if (lpNextSibling) lpNextSibling->lpPrevSibling = lpPrevSibling;
    if (lpParent->lpFirstChild == this) lpParent->lpFirstChild = lpNextSibling;
    if (lpParent->lpFinalChild == this) lpParent->lpFinalChild = lpPrevSibling;
  }
  lpParent = nullptr;
  lpNextSibling = nullptr;
  lpPrevSibling = nullptr;
  if (!lpNewParent) return;

  lpParent = lpNewParent;
  lpPrevSibling = lpNewParent->lpFinalChild;
  if (lpPrevSibling) lpPrevSibling->lpNextSibling = this;
  else lpNewParent->lpFirstChild = this;
  lpNewParent->lpFinalChild = this;
}

void CSprite::destroy() {
  CPlayer::forgetSpriteElements(this);
  if (lpImage) lpImage->setUserData(nullptr);
  if (lpRichText) lpRichText->setUserData(nullptr);
  if (lpSlider) lpSlider->setUserData(nullptr);
  if (lpVideo) lpVideo->setUserData(nullptr);
  delete lpContainer;
  delete this;
}

CSpriteKey *CSprite::copyKeys(const CSpriteKey *lpKeys, int32_t nCount) {
  if (nCount <= 0 || !lpKeys) return nullptr;
  CSpriteKey *lpCopy = new CSpriteKey[nCount];
  memcpy(lpCopy, lpKeys, sizeof(CSpriteKey) * (size_t)nCount);
  for (int32_t i = 0; i < nCount; i++) {
    for (CSpriteEventAction &action : lpCopy[i].action) {
      if (action.lpszParam) action.lpszParam = strdup(action.lpszParam);
    }
  }
  return lpCopy;
}

void CSprite::freeKeys(CSpriteKey *lpKeys, int32_t nCount) {
  if (!lpKeys) return;
  for (int32_t i = 0; i < nCount; i++) {
    for (CSpriteEventAction &action : lpKeys[i].action) free(action.lpszParam);
  }
  delete[] lpKeys;
}
