#ifndef CSPRITEHOOKS_H
#define CSPRITEHOOKS_H

#include <stdint.h>

class KUIElement;
class KUIImage;

// Sprite-layer operations the player calls at start-up and when it resets a
// scene.

// Caps the live particle bursts of every emitter element (0: no cap); a new
// burst beyond the cap retires the oldest.
void capParticleBursts(int32_t nCap);

// Clears the live particles of a sprite's image element, as a scene reset
// does for the sprites whose brush emits particles.
void clearSpriteParticles(KUIImage *lpImage);

// The factory registered as "display_gamescreen": the mini-game screen under
// the parent, or null.
KUIElement *createGameScreen(KUIElement *lpParent);

#endif
