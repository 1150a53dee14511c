/*
 * Builds and frees sprites, links them into a tree and copies their key arrays. Siblings form a
 * doubly linked list whose ends the parent holds, so a sprite is appended or taken out without a
 * walk. setParent checks no depth itself; fitsBelow answers that, with levelBelow for the way up
 * and a stack for the way down. destroy ends in the destructor, which frees keys and texts.
 */
#include "player/CSprite.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "core/KQEL.h"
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
      bLeaving(0), bActionsHeld(0), bFinishedCopy(0) {
  szName[0] = 0;
  memset(szParams, 0, sizeof(szParams));
  szDisplayHandler[0] = 0;
  memset(szScripts, 0, sizeof(szScripts));
  memset(bOptions, 0, sizeof(bOptions));
  memset(events, 0, sizeof(events));
  // These must start null: the destructor frees each entry, and free ignores null.
  memset(lpszUserEventNames, 0, sizeof(lpszUserEventNames));
  memset(lpszUserEventConditions, 0, sizeof(lpszUserEventConditions));
  memset(nEventFlags, 0, sizeof(nEventFlags));
  memset(lpBrushScripts, 0, sizeof(lpBrushScripts));
  memset(lpSpriteScripts, 0, sizeof(lpSpriteScripts));
}

CSprite::~CSprite() {
  // Takes the serial out of the handle map, so handles that outlive the sprite give null.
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

// Unlinks from the old parent, then appends as the new one's last child, so giving the same parent
// again moves the sprite to the end. Its own children stay attached.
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

bool CSprite::fitsBelow(const CSprite *lpNewParent) const {
  if (!lpNewParent) return true;
  // The level the sprite would be on: one below its new parent's. Both walks
  // stop past the limit, so a ring of parents ends them too.
  int32_t nLevel = levelBelow(lpNewParent);
  bool bFits = nLevel <= CSPRITE_MAXDEPTH;
  // Sprites whose children are still to be checked, each with its own level.
  std::vector<std::pair<const CSprite *, int32_t>> pending;
  if (bFits && lpFirstChild) pending.push_back({this, nLevel});
  while (bFits && !pending.empty()) {
    std::pair<const CSprite *, int32_t> next = pending.back();
    pending.pop_back();
    for (const CSprite *lpChild = next.first->lpFirstChild; lpChild && bFits; lpChild = lpChild->lpNextSibling) {
      // A child is one level below next.second, so a sprite already at the limit may have none.
      bFits = next.second < CSPRITE_MAXDEPTH;
      if (bFits && lpChild->lpFirstChild) pending.push_back({lpChild, next.second + 1});
    }
  }
  if (!bFits) logTooDeep(nId, lpNewParent);
  return bFits;
}

int32_t CSprite::levelBelow(const CSprite *lpParent) {
  // The distinct sprites from the parent up: a ring of parents (a damaged
  // scene file can make one) counts once. Brent's search finds the ring's
  // length within three times the sprites there are; a longer walk means
  // more than the limit.
  const int32_t nMost = CSPRITE_MAXDEPTH + 1;
  if (!lpParent) return 0;
  int32_t nPower = 1, nRing = 1, nSteps = 1;
  const CSprite *lpMark = lpParent, *lpAhead = lpParent->lpParent;
  // The mark jumps to the walker at growing distances until the walker meets it again, nRing steps
  // on. With A and B each other's parent, the mark moves to B, the walker goes on to A and back to
  // B, and nRing is 2.
  while (lpAhead && lpAhead != lpMark) {
    if (++nSteps > 3 * nMost) return nMost;
    if (nPower == nRing) {
      lpMark = lpAhead;
      nPower *= 2;
      nRing = 0;
    }
    lpAhead = lpAhead->lpParent;
    nRing++;
  }
  // No ring: nSteps counted the parents, 2 for a parent with one above it.
  if (!lpAhead) return std::min(nSteps, nMost);
  // The sprites before the ring: one walker starts the ring's length ahead.
  const CSprite *lpBehind = lpParent;
  lpAhead = lpParent;
  for (int32_t i = 0; i < nRing; i++) lpAhead = lpAhead->lpParent;
  int32_t nBefore = 0;
  // Moving in step, one ring length apart, the two meet at the ring's first sprite.
  while (lpBehind != lpAhead) {
    lpBehind = lpBehind->lpParent;
    lpAhead = lpAhead->lpParent;
    nBefore++;
  }
  return std::min(nBefore + nRing, nMost);
}

void CSprite::logTooDeep(uint32_t nId, const CSprite *lpParent) {
  KQEL::logMessage("Game: sprite %08lx cannot go below sprite %08lx: more than %d levels of sprites",
                   (unsigned long)nId, (unsigned long)(lpParent ? lpParent->nId : 0), CSPRITE_MAXDEPTH);
}

// Needs a sprite made with new. Tree links are left alone, so the sprite must be out of its
// parent's list first.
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
      // memcpy copied only the pointer; without a text of its own, freeing both arrays would free
      // it twice.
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
