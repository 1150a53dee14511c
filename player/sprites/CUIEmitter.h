#ifndef CUIEMITTER_H
#define CUIEMITTER_H

#include <stdint.h>

#include "player/sprites/CEmitter.h"
#include "ui/KUIImage.h"

// The element of a particle sprite: it holds the sprite's bursts, steps them
// in fixed 10 ms steps and draws their particles as turned, scaled and tinted
// quads. With a clip margin it rests (no steps, no drawing, no new bursts)
// while the brush's origin lies farther than the margin outside the screen.
class CUIEmitter : public KUIImage {
public:
  explicit CUIEmitter(KUIElement *lpParentElement);
  // Deletes every burst first.
  ~CUIEmitter() override;
  // Steps the bursts by the game's elapsed frame time.
  void move() override;
  void blit(float fBlend, KMatrix *lpMatrix) override;

  // The element itself when it is an emitter, else null.
  static CUIEmitter *fromElement(KUIElement *lpElement);

  // Takes the burst, placed where the element is now.
  void addEmitter(CEmitter *lpEmitter);
  // The frame step for an elapsed time in milliseconds.
  void advance(double dElapsed);
  // Deletes every burst.
  void clearEmitters() { _emitters.clear(); }
  bool holdsEmitters() const { return _emitters.holdsBursts(); }
  bool isActive() const { return _bActive != 0; }

  uint8_t _bActive;
  float _fClipMargin;  // 0: never rests
  float _fTimeScale;
  double _dTimeBudget;  // milliseconds; negative: steps owed
  CEmitterList _emitters;

private:
  // Active while the brush's origin is on screen, give or take the margin;
  // unchanged when the element shows no emitting sprite of a scene.
  void cull();
  void drawBurst(CEmitter *lpBurst);
};

#endif
