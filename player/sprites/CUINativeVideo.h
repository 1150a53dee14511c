#ifndef CUINATIVEVIDEO_H
#define CUINATIVEVIDEO_H

#include <stdint.h>

#include "ui/KUIImage.h"

// The element of a video brush that the engine's own player does not play:
// it keeps the sprite's place, size, frames, scripts and input, and shows
// nothing.
class CUINativeVideo : public KUIImage {
public:
  explicit CUINativeVideo(KUIElement *lpParentElement);
  void move() override;
  void blit(float fBlend, KMatrix *lpMatrix) override;

  uint8_t _bReserved;  // 0
};

#endif
