/*
 * Keeps a sprite's definition as a value with heap blocks of its own, and the sprite's place in
 * the tree of its scene. Copying takes two steps: the plain record is copied flat, pointers
 * included, then copyOwned swaps those borrowed pointers for duplicates, while freeOwned releases
 * the old blocks on assignment and destruction. Key arrays go through copyKeys and freeKeys, so
 * their parameter strings follow the same rule. Tree changes are split as well: fitsBelow checks
 * depth through levelBelow, and setParent only relinks, so a caller has to ask first.
 */
#include "player/sprites/CSprite.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "core/KQEL.h"
#include "player/sprites/CSpriteHandle.h"
#include "player/sprites/CUIDisplayHandler.h"

#include "ui/KUIElement.h"
#include "ui/KUIImage.h"

CSpriteDefinition::CSpriteDefinition() {
  // Clears only the plain base record, so the owned pointers start null and freeOwned can run on a
  // fresh definition. anchorPath lies outside that record and is set up by its own constructor.
  memset(static_cast<CSpriteDefinitionData *>(this), 0, sizeof(CSpriteDefinitionData));
  nKind = CSPRITE_KIND_DEFINITION;
  nBrushIndex = -1;
  nTextFlow = 2;
  nTextVAlign = 2;
}

CSpriteDefinition::CSpriteDefinition(const CSpriteDefinition &other) : CSpriteDefinitionData(other) {
  copyOwned(other);
}

CSpriteDefinition &CSpriteDefinition::operator=(const CSpriteDefinition &other) {
  // Without this test freeOwned would destroy the very blocks that are about to be copied.
  if (this == &other) return *this;
  // Must come before the flat assignment, which overwrites the only pointers to the old blocks.
  freeOwned();
  static_cast<CSpriteDefinitionData &>(*this) = other;
  copyOwned(other);
  return *this;
}

CSpriteDefinition::~CSpriteDefinition() { freeOwned(); }

void CSpriteDefinition::freeOwned() {
  CSprite::freeKeys(lpKeys, nKeys);
  CSprite::freeKeys(lpLoadedKeys, nLoadedKeys);
  lpKeys = lpLoadedKeys = nullptr;
  nKeys = nLoadedKeys = 0;
  delete[] lpAtlasFrames;
  lpAtlasFrames = nullptr;
  nAtlasFrames = 0;
  for (CSpriteEventAction &action : events) {
    free(action.lpszParam);
    action.lpszParam = nullptr;
  }
  for (int32_t i = 0; i < CSPRITE_USEREVENTS; i++) {
    free(lpszUserEventNames[i]);
    free(lpszUserEventConditions[i]);
    lpszUserEventNames[i] = lpszUserEventConditions[i] = nullptr;
  }
  anchorPath.setCurve(0, nullptr);
}

// Expects the plain fields to be copied from the source already, so each pointer here still
// belongs to the source: it is replaced, never freed.
void CSpriteDefinition::copyOwned(const CSpriteDefinition &source) {
  lpAtlasFrames = nullptr;
  nAtlasFrames = 0;
  if (source.lpAtlasFrames && source.nAtlasFrames > 0) {
    lpAtlasFrames = new CSpriteAtlasFrame[source.nAtlasFrames];
    memcpy(lpAtlasFrames, source.lpAtlasFrames, sizeof(CSpriteAtlasFrame) * (size_t)source.nAtlasFrames);
    nAtlasFrames = source.nAtlasFrames;
  }
  for (CSpriteEventAction &action : events) {
    if (action.lpszParam) action.lpszParam = dupString(action.lpszParam);
  }
  for (int32_t i = 0; i < CSPRITE_USEREVENTS; i++) {
    if (lpszUserEventNames[i]) lpszUserEventNames[i] = dupString(lpszUserEventNames[i]);
    if (lpszUserEventConditions[i]) lpszUserEventConditions[i] = dupString(lpszUserEventConditions[i]);
  }
  lpKeys = CSprite::copyKeys(source.lpKeys, source.nKeys);
  // The count follows the pointer, so a source without a usable array gives 0 keys and not a count
  // over null.
  nKeys = lpKeys ? source.nKeys : 0;
  lpLoadedKeys = CSprite::copyKeys(source.lpLoadedKeys, source.nLoadedKeys);
  nLoadedKeys = lpLoadedKeys ? source.nLoadedKeys : 0;
  // A path frees its own table: the copy's is made again from the source's
  // segments' points.
  const KBezier &path = source.anchorPath;
  int32_t nSegments = path.getSegmentCount();
  // Leaving early relies on anchorPath being empty by now: newly built in the copy constructor, or
  // reset by freeOwned in an assignment.
  if (nSegments <= 0 || !path._lpTable) return;
  // Neighbouring segments share an end point, so each gives 6 floats and the final one adds its
  // closing 2: 3 segments need 20 floats.
  std::vector<float> points((size_t)nSegments * 6 + 2);
  for (int32_t j = 0; j < nSegments; j++) {
    const float *lpSegment = path._lpTable + (size_t)j * K_BEZIER_STRIDE;
    memcpy(&points[(size_t)j * 6], lpSegment, 6 * sizeof(float));
    if (j == nSegments - 1) memcpy(&points[(size_t)j * 6 + 6], lpSegment + 6, 2 * sizeof(float));
  }
  anchorPath.setCurve(nSegments, points.data());
}

CSprite::CSprite()
    : nId(0), lpState(nullptr), lpScene(nullptr), lpSceneState(nullptr), bCornerOffsetsApplied(0), nHandleSerial(0),
      bLeaving(0), bActionsHeld(0), bDeletedInDrop(0) {
  memset(lpBrushScripts, 0, sizeof(lpBrushScripts));
  memset(lpSpriteScripts, 0, sizeof(lpSpriteScripts));
}

CSprite::~CSprite() {
  CSpriteHandle::forget(this);
  // No deletion of an element may reach a freed sprite.
  CPlayer::notePointedElements(this, false);
}

void CSprite::setParent(CSprite *lpNewParent) {
  // Unlinks first, mending the neighbours and the old parent's two end pointers; naming the same
  // parent again therefore moves the sprite to the end of its children.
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
  // An explicit stack of sprites that have children, each with its own level, replaces recursion.
  // A sprite at level 256 passes when childless, but its first child fails the test below.
  std::vector<std::pair<const CSprite *, int32_t>> pending;
  if (bFits && lpFirstChild) pending.push_back({this, nLevel});
  while (bFits && !pending.empty()) {
    std::pair<const CSprite *, int32_t> next = pending.back();
    pending.pop_back();
    for (const CSprite *lpChild = next.first->lpFirstChild; lpChild && bFits; lpChild = lpChild->lpNextSibling) {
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
  while (lpAhead && lpAhead != lpMark) {
    // Gives up after 3 * 257 = 771 steps and reports 257, which fitsBelow refuses.
    if (++nSteps > 3 * nMost) return nMost;
    if (nPower == nRing) {
      lpMark = lpAhead;
      nPower *= 2;
      nRing = 0;
    }
    lpAhead = lpAhead->lpParent;
    nRing++;
  }
  // Without a ring nSteps is the number of sprites walked: 1 for a top-level parent.
  if (!lpAhead) return std::min(nSteps, nMost);
  // The sprites before the ring: one walker starts the ring's length ahead.
  const CSprite *lpBehind = lpParent;
  lpAhead = lpParent;
  for (int32_t i = 0; i < nRing; i++) lpAhead = lpAhead->lpParent;
  int32_t nBefore = 0;
  // Both walkers meet at the ring's first sprite. With A below B, B below C and C below B, nRing
  // is 2, they meet at B after one step, and the result is 1 + 2 = 3.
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

KUIElement *CSprite::getPlacedElement() const {
  if (lpVideo) return lpVideo;
  if (lpSlider) return lpSlider;
  if (lpImage) return lpImage;
  return lpRichText;
}

void CSprite::startDisplayHandler() {
  if (lpState && lpScene && lpDisplayHandler) lpDisplayHandler->start();
}

CSpriteKey *CSprite::copyKeys(const CSpriteKey *lpKeys, int32_t nCount) {
  if (nCount <= 0 || !lpKeys) return nullptr;
  CSpriteKey *lpCopy = new CSpriteKey[nCount];
  memcpy(lpCopy, lpKeys, sizeof(CSpriteKey) * (size_t)nCount);
  for (int32_t i = 0; i < nCount; i++) {
    for (CSpriteEventAction &action : lpCopy[i].action) {
      // The flat copy left the source's string here; sharing it would have both arrays free it.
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
  // The array came from new[], its strings from malloc, hence the two ways of freeing.
  delete[] lpKeys;
}
