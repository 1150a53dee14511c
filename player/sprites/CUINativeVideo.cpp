#include "player/sprites/CUINativeVideo.h"

CUINativeVideo::CUINativeVideo(KUIElement *lpParentElement) : KUIImage(lpParentElement), _bReserved(0) {
  addClass("CUINativeVideo");
  // The tree resets the shared batch to plain blending before it.
  _bWorldMatrix = true;
}

void CUINativeVideo::move() {}

void CUINativeVideo::blit(float fBlend, KMatrix *lpMatrix) {}
