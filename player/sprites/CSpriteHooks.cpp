#include "player/sprites/CSpriteHooks.h"

void capParticleBursts(int32_t nCap) {}

void clearSpriteParticles(KUIImage *lpImage) {}

KUIElement *createGameScreen(KUIElement *lpParent) { return nullptr; }
