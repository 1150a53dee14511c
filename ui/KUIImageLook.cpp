/*
 * Keeps a look as plain values and puts it on a KUIImage only when showOn or showPictureOn is
 * called, so later changes need another call to be seen. Colour and lightness are clamped only on
 * the way to the image; the stored values may lie outside the unit range.
 */
#include "ui/KUIImageLook.h"

#include "ui/KUIImage.h"
#include "ui/KUIWidgetSupport.h"

void KUIImageLook::reset() {
  *this = KUIImageLook();
  setColor(1, 1, 1, 1);
  fLightness = 1;
}

void KUIImageLook::setColor(float fR, float fG, float fB, float fA) {
  fColor[0] = fR;
  fColor[1] = fG;
  fColor[2] = fB;
  fColor[3] = fA;
}

void KUIImageLook::setStretching(bool bX, float fXFrom, float fXTo, bool bY, float fYFrom, float fYTo) {
  bStretchX = bX;
  fStretchX[0] = fXFrom;
  fStretchX[1] = fXTo;
  bStretchY = bY;
  fStretchY[0] = fYFrom;
  fStretchY[1] = fYTo;
}

void KUIImageLook::copyFrom(const KUIImageLook &other, bool bWithColor) {
  // Built aside so that this look's own colour and lightness can still be read before everything
  // is overwritten.
  KUIImageLook copy = other;
  if (!bWithColor) {
    copy.setColor(fColor[0], fColor[1], fColor[2], fColor[3]);
    copy.fLightness = fLightness;
  }
  *this = copy;
}

void KUIImageLook::showOn(KUIImage *lpImage, bool bWithColor, const unsigned char *lpHitMask) const {
  showPictureOn(lpImage, bWithColor, lpHitMask);
  lpImage->setStretching(bStretchX, fStretchX[0], fStretchX[1], bStretchY, fStretchY[0], fStretchY[1]);
  lpImage->setPosition(fOffsetX, fOffsetY);
}

void KUIImageLook::showPictureOn(KUIImage *lpImage, bool bWithColor, const unsigned char *lpHitMask) const {
  lpImage->setGraphic(lpGraphic, rcSource.x1, rcSource.y1, rcSource.x2, rcSource.y2, lpHitMask);
  if (bWithColor) {
    lpImage->setColor(clampUnitValue(fColor[0]), clampUnitValue(fColor[1]), clampUnitValue(fColor[2]),
                      clampUnitValue(fColor[3]));
    lpImage->setLightness(clampUnitValue(fLightness));
  }
}
