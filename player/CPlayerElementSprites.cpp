// Which sprite an element stands for. Element user data is not proof: a
// script may set any element's user data, so the player keeps its own record
// of the elements it built for sprites, cleared when either side goes away.
// And the elements a sprite points to: whoever deletes one, the sprite
// forgets it at once. Main thread only.
#include <unordered_map>
#include <vector>

#include "core/KQEL.h"
#include "player/CPlayer.h"
#include "player/sprites/CSprite.h"
#include "player/sprites/CUIDisplayHandler.h"
#include "ui/KUIElement.h"

namespace {

std::unordered_map<const KUIElement *, CSprite *> *g_lpElementSprites;
// The elements marked for each sprite, so that a sprite is forgotten without
// a look at every other sprite's elements. An element deleted or marked for
// another sprite since may still be listed: it is compared, never read.
std::unordered_map<const CSprite *, std::vector<const KUIElement *>> *g_lpSpriteElements;

// The elements sprites point to now (their CSpriteElements), each with its
// sprite: set and cleared with the sprite's fields.
std::unordered_map<const KUIElement *, CSprite *> *g_lpPointedTo;

// The sprite's element fields, as elements.
std::vector<const KUIElement *> pointedElements(const CSprite *lpSprite) {
  const KUIElement *lpHandler = lpSprite->lpDisplayHandler;
  return {lpSprite->lpContainer, lpSprite->lpImage, lpSprite->lpRichText, lpSprite->lpSlider, lpSprite->lpVideo,
          lpHandler};
}

// A sprite whose element was deleted by someone else: without its container
// it has nothing left to show, without a part it shows the rest.
void loseElement(CSprite *lpSprite, const KUIElement *lpElement) {
  CSpriteElements elements = lpSprite->elements();
  if (elements.lpContainer == lpElement) {
    elements = CSpriteElements();
  } else {
    if (elements.lpImage == lpElement) elements.lpImage = nullptr;
    if (elements.lpRichText == lpElement) elements.lpRichText = nullptr;
    if (elements.lpSlider == lpElement) elements.lpSlider = nullptr;
    if (elements.lpVideo == lpElement) elements.lpVideo = nullptr;
    if (static_cast<const KUIElement *>(elements.lpDisplayHandler) == lpElement) elements.lpDisplayHandler = nullptr;
  }
  lpSprite->setElements(elements);
}

void forgetDeletedElement(KUIElement *lpElement) {
  if (g_lpElementSprites) g_lpElementSprites->erase(lpElement);
  if (!g_lpPointedTo) return;
  auto found = g_lpPointedTo->find(lpElement);
  if (found == g_lpPointedTo->end()) return;
  CSprite *lpSprite = found->second;
  g_lpPointedTo->erase(found);
  loseElement(lpSprite, lpElement);
}

// The hook and the tables, made on first use; false when the hook cannot be
// listed (without it a deleted element's entry would outlive it).
bool makeTables() {
  if (g_lpElementSprites) return true;
  if (!KUIElement::addDestroyHook(forgetDeletedElement)) {
    KQEL::logMessage("Game: no room for the element hook, ERROR");
    return false;
  }
  g_lpElementSprites = new std::unordered_map<const KUIElement *, CSprite *>();
  g_lpSpriteElements = new std::unordered_map<const CSprite *, std::vector<const KUIElement *>>();
  g_lpPointedTo = new std::unordered_map<const KUIElement *, CSprite *>();
  return true;
}

}  // namespace

void CPlayer::notePointedElements(CSprite *lpSprite, bool bPointed) {
  if (!lpSprite) return;
  for (const KUIElement *lpElement : pointedElements(lpSprite)) {
    if (!lpElement) continue;
    if (bPointed) {
      if (makeTables()) (*g_lpPointedTo)[lpElement] = lpSprite;
      continue;
    }
    if (!g_lpPointedTo) return;
    auto found = g_lpPointedTo->find(lpElement);
    if (found != g_lpPointedTo->end() && found->second == lpSprite) g_lpPointedTo->erase(found);
  }
}

void CPlayer::markElementSprite(KUIElement *lpElement, CSprite *lpSprite) {
  if (!lpElement || !lpSprite || !makeTables()) return;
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
