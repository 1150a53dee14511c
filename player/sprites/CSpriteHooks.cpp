#include "player/sprites/CSpriteHooks.h"

void capParticleBursts(int32_t nCap) {}

KUIElement *createGameScreen(KUIElement *lpParent) { return nullptr; }
