#ifndef KUIIMAGELOOK_H
#define KUIIMAGELOOK_H

#include "core/KRectangle.h"

class KGraphic;
class KUIImage;

// How an image part of a widget looks in one element state: the picture,
// its tint, its stretching and its place in the widget (an icon uses the
// picture and the tint only).
struct KUIImageLook {
  KGraphic *lpGraphic;  // not owned
  KRectangle rcSource;
  float fColor[4];
  float fLightness;
  bool bStretchX;
  float fStretchX[2];
  bool bStretchY;
  float fStretchY[2];
  float fOffsetX, fOffsetY;

  void reset();  // no picture, white, lightness 1, no stretching, at 0, 0
  void setColor(float fR, float fG, float fB, float fA);
  void setStretching(bool bX, float fXFrom, float fXTo, bool bY, float fYFrom, float fYTo);
  // Everything of another look; its colour and lightness only when given.
  void copyFrom(const KUIImageLook &other, bool bWithColor);
  // Shows the look on the image: picture with the hit mask, colour and
  // lightness (clamped) when given, stretching, position.
  void showOn(KUIImage *lpImage, bool bWithColor, const unsigned char *lpHitMask = nullptr) const;
  // The picture, and the tint when given.
  void showPictureOn(KUIImage *lpImage, bool bWithColor, const unsigned char *lpHitMask = nullptr) const;
};

#endif
