// Which sprite an element stands for. Element user data is not proof: a
// script may set any element's user data, so the player keeps its own record
// of the elements it built for sprites, cleared when either side goes away.
// Main thread only.
#include <unordered_map>

#include "core/KQEL.h"
#include "player/CPlayer.h"
#include "player/CSprite.h"
#include "ui/KUIElement.h"

namespace {

std::unordered_map<const KUIElement *, CSprite *> *g_lpElementSprites;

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
  }
  (*g_lpElementSprites)[lpElement] = lpSprite;
}

CSprite *CPlayer::getElementSprite(const KUIElement *lpElement) {
  if (!lpElement || !g_lpElementSprites) return nullptr;
  auto found = g_lpElementSprites->find(lpElement);
  return found != g_lpElementSprites->end() ? found->second : nullptr;
}

void CPlayer::forgetSpriteElements(const CSprite *lpSprite) {
  if (!g_lpElementSprites) return;
  for (auto entry = g_lpElementSprites->begin(); entry != g_lpElementSprites->end();) {
    if (entry->second == lpSprite) entry = g_lpElementSprites->erase(entry);
    else ++entry;
  }
}
