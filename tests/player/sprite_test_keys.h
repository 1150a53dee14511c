// Keys for sprites made in memory.
#ifndef SPRITE_TEST_KEYS_H
#define SPRITE_TEST_KEYS_H

#include <string.h>

#include "player/sprites/CSpriteKey.h"

// A key at the time and anchor, opaque white, with the scene file's defaults.
inline CSpriteKey makeKey(float fTime, float fAnchorX, float fAnchorY) {
  CSpriteKey key;
  memset(&key, 0, sizeof(key));
  key.nIndex = -1;
  key.fTime = fTime;
  key.fAnchorX = fAnchorX, key.fAnchorY = fAnchorY;
  key.fCtrl1X = fAnchorX - 10, key.fCtrl1Y = fAnchorY - 10;
  key.fCtrl2X = fAnchorX + 10, key.fCtrl2Y = fAnchorY + 10;
  key.fScaleX = key.fScaleY = 1;
  key.fRed = key.fGreen = key.fBlue = key.fAlpha = 1;
  key.fLightness = 1;
  key.bEmitParticles = key.bClickable = 1;
  key.nStartBrushFrame = -1;
  key.fBrushAnimRate = -1;
  return key;
}

#endif
