// The blits every textured back end answers alike: whole-pixel destinations
// become float ones, the opaque forms draw without blending at alpha 1, and
// each goes to one of the back end's three drawing steps.
#include "render/KGraphicTextured.h"

void KGraphicTextured::blitRect(float fX1, float fY1, float fX2, float fY2, short nDestX, short nDestY, bool bFlipX,
                                bool bFlipY) {
  blitRectCommon(fX1, fY1, fX2, fY2, (float)nDestX, (float)nDestY, bFlipX, bFlipY, false);
}

void KGraphicTextured::blitRectF(float fX1, float fY1, float fX2, float fY2, float fDestX, float fDestY, bool bFlipX,
                                 bool bFlipY) {
  blitRectCommon(fX1, fY1, fX2, fY2, fDestX, fDestY, bFlipX, bFlipY, false);
}

void KGraphicTextured::blitRectBlended(float fX1, float fY1, float fX2, float fY2, short nDestX, short nDestY,
                                       bool bFlipX, bool bFlipY) {
  blitRectCommon(fX1, fY1, fX2, fY2, (float)nDestX, (float)nDestY, bFlipX, bFlipY, true);
}

void KGraphicTextured::blitRectBlendedF(float fX1, float fY1, float fX2, float fY2, float fDestX, float fDestY,
                                        bool bFlipX, bool bFlipY) {
  blitRectCommon(fX1, fY1, fX2, fY2, fDestX, fDestY, bFlipX, bFlipY, true);
}

void KGraphicTextured::blitRectTransformed(float fX1, float fY1, float fX2, float fY2, short nDestX, short nDestY,
                                           float fAngle, float fZoom, bool bFlipX, bool bFlipY, float fPivotX,
                                           float fPivotY) {
  blitTransformedCommon(fX1, fY1, fX2, fY2, (float)nDestX, (float)nDestY, fAngle, fZoom, 1.0f, bFlipX, bFlipY, fPivotX,
                        fPivotY, false);
}

void KGraphicTextured::blitRectTransformedF(float fX1, float fY1, float fX2, float fY2, float fDestX, float fDestY,
                                            float fAngle, float fZoom, bool bFlipX, bool bFlipY, float fPivotX,
                                            float fPivotY) {
  blitTransformedCommon(fX1, fY1, fX2, fY2, fDestX, fDestY, fAngle, fZoom, 1.0f, bFlipX, bFlipY, fPivotX, fPivotY,
                        false);
}

void KGraphicTextured::blitRectTransformedBlended(float fX1, float fY1, float fX2, float fY2, short nDestX,
                                                  short nDestY, float fAngle, float fZoom, float fAlpha, bool bFlipX,
                                                  bool bFlipY, float fPivotX, float fPivotY) {
  blitTransformedCommon(fX1, fY1, fX2, fY2, (float)nDestX, (float)nDestY, fAngle, fZoom, fAlpha, bFlipX, bFlipY,
                        fPivotX, fPivotY, true);
}

void KGraphicTextured::blitRectTransformedBlendedF(float fX1, float fY1, float fX2, float fY2, float fDestX,
                                                   float fDestY, float fAngle, float fZoom, float fAlpha, bool bFlipX,
                                                   bool bFlipY, float fPivotX, float fPivotY) {
  blitTransformedCommon(fX1, fY1, fX2, fY2, fDestX, fDestY, fAngle, fZoom, fAlpha, bFlipX, bFlipY, fPivotX, fPivotY,
                        true);
}

void KGraphicTextured::blitSplicedTransformedF(float fX1, float fY1, float fX2, float fY2, float fDestX, float fDestY,
                                               float fAngle, float fZoom, bool bFlipX, bool bFlipY, float fPivotX,
                                               float fPivotY) {
  blitSplicedCommon(fX1, fY1, fX2, fY2, fDestX, fDestY, fAngle, fZoom, 1.0f, bFlipX, bFlipY, fPivotX, fPivotY, false);
}

void KGraphicTextured::blitSplicedTransformedBlendedF(float fX1, float fY1, float fX2, float fY2, float fDestX,
                                                      float fDestY, float fAngle, float fZoom, float fAlpha,
                                                      bool bFlipX, bool bFlipY, float fPivotX, float fPivotY) {
  blitSplicedCommon(fX1, fY1, fX2, fY2, fDestX, fDestY, fAngle, fZoom, fAlpha, bFlipX, bFlipY, fPivotX, fPivotY, true);
}
