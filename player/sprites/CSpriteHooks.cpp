/*
 * Forwards each call to the emitter or game-screen classes, so callers need only the header's
 * forward-declared types.
 */
#include "player/sprites/CSpriteHooks.h"

#include "player/sprites/CEmitter.h"
#include "player/sprites/CUIEmitter.h"
#include "player/sprites/CUIGameScreen.h"

void capParticleBursts(int32_t nCap) { CEmitter::setCap(nCap); }

void clearSpriteParticles(KUIImage *lpImage) {
  // When fromElement gives null, nothing is cleared.
  if (CUIEmitter *lpEmitter = CUIEmitter::fromElement(lpImage)) lpEmitter->clearEmitters();
}

KUIElement *createGameScreen(KUIElement *lpParent) { return new CUIGameScreen(lpParent); }
