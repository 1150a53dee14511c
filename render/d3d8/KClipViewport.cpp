#include "render/d3d8/KClipViewport.h"

namespace {

float clamp(float f, float fMax) { return f < 0 ? 0 : f > fMax ? fMax : f; }

}  // namespace

KClipViewport makeClipViewport(const KViewSizes &sizes, const KPictureLayout &picture, bool bRenderingToTarget,
                               const KMatrix &worldView, float x1, float y1, float x2, float y2) {
  KClipViewport clip;
  clip.bEmpty = true;
  clip.nX = clip.nY = clip.nWidth = clip.nHeight = 0;
  orderCorners(&x1, &y1, &x2, &y2);
  float fViewWidth = (float)sizes.nViewWidth, fViewHeight = (float)sizes.nViewHeight;
  x1 = clamp(x1, fViewWidth);
  x2 = clamp(x2, fViewWidth);
  y1 = clamp(y1, fViewHeight);
  y2 = clamp(y2, fViewHeight);
  // A clip of no width or height would make an infinite projection and an
  // empty viewport, which the device refuses: it only means "draw nothing".
  // (Written so that a corner that is not a number also counts as empty.)
  if (!(x2 - x1 > 0) || !(y2 - y1 > 0)) return clip;
  KScissorRect rect = mapClipRect(sizes, picture, bRenderingToTarget, x1, y1, x2, y2, K_CLIP_TRUNCATE);
  if (rect.nRight <= rect.nLeft || rect.nBottom <= rect.nTop) return clip;

  clip.bEmpty = false;
  clip.nX = rect.nLeft;
  clip.nY = rect.nTop;
  clip.nWidth = rect.nRight - rect.nLeft;
  clip.nHeight = rect.nBottom - rect.nTop;
  float fWidth = x2 - x1, fHeight = y2 - y1;
  clip.projection.setScale(2.0f / fWidth, 2.0f / fHeight, 1.0f);
  KMatrix corner, centre;
  corner.setTranslation(-x1, y1, 0);
  centre.setTranslation((float)(sizes.nGameWidth / 2) - fWidth * 0.5f, fHeight * 0.5f - (float)(sizes.nGameHeight / 2),
                        0);
  clip.view = worldView.multiply(corner).multiply(centre);
  return clip;
}
