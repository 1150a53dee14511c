// The end of a sprite: the steps every sprite takes as it dies, whichever
// path frees it (a finished copy, a deletion, a copy removed with its scene's
// state, an unloaded scene), the one place sprites are freed, and the
// sprites of other scenes carried out of elements that are about to be
// deleted.
#include <unordered_set>
#include <utility>
#include <vector>

#include "player/CPlayer.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/CSceneWalks.h"
#include "player/sprites/CSprite.h"
#include "player/sprites/CUIDisplayHandler.h"
#include "render/KWindow.h"
#include "ui/KUIElement.h"

namespace {

// Whether the element lies within the scene's container with no element of
// another scene's sprite between the two.
bool liesInScene(const KUIElement *lpElement, const CScene *lpScene) {
  for (const KUIElement *lpAbove = lpElement->getParentElement(); lpAbove; lpAbove = lpAbove->getParentElement()) {
    if (lpAbove == lpScene->lpContainer) return true;
    const CSprite *lpSprite = CPlayer::getElementSprite(lpAbove);
    if (lpSprite && lpSprite->lpScene != lpScene) return false;
  }
  return false;
}

}  // namespace

void CPlayer::retireSprite(CSprite *lpSprite) {
  if (!lpSprite || lpSprite->bLeaving) return;
  // From here on no handle finds it: scripts and walks see it gone.
  lpSprite->bLeaving = 1;
  unregisterSpriteListeners(lpSprite);
  unloadSpriteActions(lpSprite);
  // Its display handler gives back what it took when it started.
  if (lpSprite->lpDisplayHandler && lpSprite->lpState && lpSprite->lpScene) lpSprite->lpDisplayHandler->stop();
  // Its roles end without a refresh: there is nothing left to put back.
  // (The role handles answer null from here on; the first cursor gives the
  // pointer back to the system.)
  if (_pointer.forgetSprite(lpSprite)) {
    if (KWindow *lpWindow = _lpKWindow) lpWindow->displayMouse(true);
  }
  if (_eventSourceSprite.names(lpSprite)) _eventSourceSprite = CSpriteHandle();
  if (lpSprite->lpContainer) carryOutSprites(lpSprite->lpContainer, nullptr, lpSprite);
}

void CPlayer::freeSpriteLater(CSprite *lpSprite) {
  if (!lpSprite) return;
  retireSprite(lpSprite);
  // Its elements go now; inside a dispatch (a drop is handled in one) the
  // tree keeps their memory for whoever picked one and asks whether it went.
  CPlayer::forgetSpriteElements(lpSprite);
  KUIElement *lpElements[] = {lpSprite->lpImage, lpSprite->lpRichText, lpSprite->lpSlider, lpSprite->lpVideo};
  for (KUIElement *lpElement : lpElements) {
    if (lpElement) lpElement->setUserData(nullptr);
  }
  delete lpSprite->lpContainer;
  lpSprite->clearElements();
  _deferred.keepSprite(lpSprite);
}

void CPlayer::carryOutSprites(KUIElement *lpTop, const CScene *lpScene, const CSprite *lpDying, KUIElement *lpFrom) {
  if (!lpTop) return;
  if (!lpFrom) lpFrom = lpTop;
  // The elements of sprites other than those dying with the top element:
  // taken first, moved after (no script runs here, and nothing is deleted).
  std::vector<KUIElement *> pending = {lpFrom};
  std::vector<std::pair<KUIElement *, CSprite *>> found;
  while (!pending.empty()) {
    KUIElement *lpElement = pending.back();
    pending.pop_back();
    CSprite *lpSprite = getElementSprite(lpElement);
    if (lpElement != lpFrom && lpSprite && lpSprite != lpDying && lpSprite->lpContainer &&
        (!lpScene || lpSprite->lpScene != lpScene)) {
      found.emplace_back(lpElement, lpSprite);
      continue;  // its own elements move with it
    }
    for (KUIElement *lpChild = lpElement->getFirstChildElement(); lpChild; lpChild = lpChild->getNextSiblingElement())
      pending.push_back(lpChild);
  }
  for (auto &entry : found) {
    KUIElement *lpElement = entry.first;
    CSprite *lpSprite = entry.second;
    KUIElement *lpContainer = lpSprite->lpContainer;
    if (lpElement != lpContainer && lpContainer && !lpTop->isAncestorOf(lpContainer)) {
      // A piece of a sprite living elsewhere goes back into its container.
      lpElement->setParentElement(lpContainer);
      continue;
    }
    if (!lpContainer || !lpTop->isAncestorOf(lpContainer)) continue;
    // A container holding where this pass looks is a sprite an outer pass
    // handles, or the top itself.
    if (lpContainer->isAncestorOf(lpFrom)) continue;
    // Home: its parent sprite's container, its scene's, or no parent at all
    // (a sprite waiting to be freed, or one whose home goes too).
    KUIElement *lpHome = lpSprite->lpParent ? lpSprite->lpParent->lpContainer : nullptr;
    if (!lpHome || lpTop->isAncestorOf(lpHome)) lpHome = lpSprite->lpScene ? lpSprite->lpScene->lpContainer : nullptr;
    if (lpHome && lpTop->isAncestorOf(lpHome)) lpHome = nullptr;
    if (lpSprite->bLeaving) lpHome = nullptr;
    if (lpHome) lpContainer->setParentElement(lpHome);
    if (!lpTop->isAncestorOf(lpContainer)) continue;
    // No home, or the tree refused the move: the sprite lets go of its
    // elements, which go with the top element, and lives on without them.
    // The sprites inside them go home first, and so on down: none keeps an
    // element that goes.
    carryOutSprites(lpTop, lpScene, lpSprite, lpContainer);
    forgetSpriteElements(lpSprite);
    lpContainer->letGo();
    lpSprite->clearElements();
  }
}

void CPlayer::releaseSceneSprites(CScene *lpScene) {
  KUIElement *lpSceneContainer = lpScene->lpContainer;
  // Every element of the scene's sprites goes under the scene's container
  // first, out of any element of another scene's sprite a script put it in:
  // what goes home later takes nothing of this scene along. A move never
  // takes one deeper than it was inside such an element, so only elements
  // elsewhere (under the root, say) may stay out; those are deleted here,
  // each once, in the order of the scene's sprites.
  // Walked by handle: no walk follows the link of a sprite something took
  // out of the list.
  std::vector<std::pair<KUIElement *, CSprite *>> strays;
  CSpriteIdWalk moves(lpScene);
  while (CSprite *lpSprite = moves.next()) {
    KUIElement *lpContainer = lpSprite->lpContainer;
    if (!lpContainer || liesInScene(lpContainer, lpScene)) continue;
    lpContainer->setParentElement(lpSceneContainer);
    if (!lpSceneContainer->isAncestorOf(lpContainer)) strays.emplace_back(lpContainer, lpSprite);
  }
  CSpriteIdWalk releases(lpScene);
  while (CSprite *lpSprite = releases.next()) {
    unregisterSpriteListeners(lpSprite);
    unloadSpriteActions(lpSprite);
    releaseSpriteElements(lpSprite);
  }
  // No game code ran above (the pointer let go of the scene's sprites
  // before, and the release lets go of a hover or cursor quietly): the
  // strays are all there, each still marked as its sprite's.
  std::unordered_set<const KUIElement *> listed;
  for (auto &stray : strays) listed.insert(stray.first);
  std::vector<KUIElement *> tops;
  for (auto &stray : strays) {
    KUIElement *lpStray = stray.first;
    if (getElementSprite(lpStray) != stray.second) continue;
    bool bWithinAnother = false;
    for (KUIElement *lpAbove = lpStray->getParentElement(); lpAbove && !bWithinAnother; lpAbove = lpAbove->getParentElement())
      bWithinAnother = listed.count(lpAbove) != 0;
    if (!bWithinAnother) tops.push_back(lpStray);
  }
  for (KUIElement *lpTop : tops) {
    carryOutSprites(lpTop, lpScene, nullptr);
    delete lpTop;
  }
}
