// Which sprite an element stands for. Element user data is not proof: a
// script may set any element's user data, so the player keeps its own record
// of the elements it built for sprites, cleared when either side goes away.
// Main thread only.
#include <unordered_map>
#include <vector>

#include "core/KQEL.h"
#include "player/CPlayer.h"
#include "player/sprites/CSprite.h"
#include "ui/KUIElement.h"

namespace {

std::unordered_map<const KUIElement *, CSprite *> *g_lpElementSprites;
// The elements marked for each sprite, so that a sprite is forgotten without
// a look at every other sprite's elements. An element deleted or marked for
// another sprite since may still be listed: it is compared, never read.
std::unordered_map<const CSprite *, std::vector<const KUIElement *>> *g_lpSpriteElements;

void forgetDeletedElement(KUIElement *lpElement) {
  if (g_lpElementSprites) g_lpElementSprites->erase(lpElement);
}

}  // namespace

void CPlayer::markElementSprite(KUIElement *lpElement, CSprite *lpSprite) {
  if (!lpElement || !lpSprite) return;
  if (!g_lpElementSprites) {
    if (!KUIElement::addDestroyHook(forgetDeletedElement)) {
      // Without the hook a deleted element's entry would outlive it.
      KQEL::logMessage("Game: no room for the element hook, ERROR");
      return;
    }
    g_lpElementSprites = new std::unordered_map<const KUIElement *, CSprite *>();
    g_lpSpriteElements = new std::unordered_map<const CSprite *, std::vector<const KUIElement *>>();
  }
  (*g_lpElementSprites)[lpElement] = lpSprite;
  // A sprite built again lists its new elements: the gone ones leave the list
  // then, so that it stays short.
  std::vector<const KUIElement *> &listed = (*g_lpSpriteElements)[lpSprite];
  if (listed.size() >= 4) {
    std::vector<const KUIElement *> kept;
    for (const KUIElement *lpListed : listed) {
      auto found = g_lpElementSprites->find(lpListed);
      if (found != g_lpElementSprites->end() && found->second == lpSprite && lpListed != lpElement)
        kept.push_back(lpListed);
    }
    listed.swap(kept);
  }
  listed.push_back(lpElement);
}

CSprite *CPlayer::getElementSprite(const KUIElement *lpElement) {
  if (!lpElement || !g_lpElementSprites) return nullptr;
  auto found = g_lpElementSprites->find(lpElement);
  return found != g_lpElementSprites->end() ? found->second : nullptr;
}

void CPlayer::forgetSpriteElements(const CSprite *lpSprite) {
  if (!g_lpSpriteElements) return;
  auto listed = g_lpSpriteElements->find(lpSprite);
  if (listed == g_lpSpriteElements->end()) return;
  for (const KUIElement *lpElement : listed->second) {
    auto found = g_lpElementSprites->find(lpElement);
    if (found != g_lpElementSprites->end() && found->second == lpSprite) g_lpElementSprites->erase(found);
  }
  g_lpSpriteElements->erase(listed);
}
