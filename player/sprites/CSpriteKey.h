#ifndef CSPRITEKEY_H
#define CSPRITEKEY_H

#include <stdint.h>

#include "player/sprites/CSpriteEventAction.h"

// One key of a sprite: where the sprite is, how it looks and what it runs at
// a time of the sprite's clock. Keys as loaded have index -1.
struct CSpriteKey {
  int32_t nIndex;
  float fTime;
  float fAnchorX, fAnchorY;
  float fCtrl1X, fCtrl1Y;
  float fCtrl2X, fCtrl2Y;
  float fRectX1, fRectY1, fRectX2, fRectY2;
  float fQuadOffset[4][2];  // top-left, top-right, bottom-right, bottom-left
  float fScaleX, fScaleY;
  float fShearX, fShearY;
  float fAngle;
  float fRed, fGreen, fBlue, fAlpha;
  float fLightness;
  uint8_t bEmitParticles;
  uint8_t bClickable;
  uint32_t nFlags;
  int32_t nMinBrushFrame;
  int32_t nMaxBrushFrame;
  int32_t nStartBrushFrame;
  int32_t nBrushAnimMode;  // 0 forward, 1 backward, 2 ping-pong
  float fBrushAnimRate;    // negative: the brush's rate
  CSpriteEventAction action[2];
};

#endif
