/*
 * Builds the matrices that carry game pixels, y negated, to a target's clip space, and the scissor
 * rectangles that clip them. Points are row vectors, so in a.multiply(b) a acts first. A world
 * view is made centred on the game, then placeInView shifts it to the current target, and the
 * projection scales by the target's size. Nothing is kept between calls, so the results must be
 * rebuilt when a size changes.
 */
#include "render/KWorldView.h"

#include <math.h>

#include <utility>

namespace {

KMatrix translation(float x, float y) {
  KMatrix matrix;
  matrix.setTranslation(x, y, 0.0f);
  return matrix;
}

// Moves a world view centred on the game onto a target of another size.
KMatrix placeInView(const KViewSizes &sizes, const KMatrix &worldView) {
  // For a 640 x 480 game on a 256 x 256 target the shift is (192, -112): the corner at (-320, 240)
  // lands on (-128, 128), the target's own top left. Equal sizes give no shift.
  float fDx = (float)(sizes.nGameWidth / 2) - (float)(sizes.nViewWidth / 2);
  float fDy = (float)(sizes.nViewHeight / 2) - (float)(sizes.nGameHeight / 2);
  return worldView.multiply(translation(fDx, fDy));
}

KMatrix gameCentre(const KViewSizes &sizes) {
  return translation(-(float)(sizes.nGameWidth / 2), (float)(sizes.nGameHeight / 2));
}

}  // namespace

KWorldViewTransforms makeWorldView(const KViewSizes &sizes, float fTranslateX, float fTranslateY, float fAngle,
                                   float fZoom) {
  KWorldViewTransforms result;
  result.projection.setScale(2.0f / (float)sizes.nViewWidth, 2.0f / (float)sizes.nViewHeight, 1.0f);
  result.projection.m[14] = -0.0f;  // the devices' own orthographic helpers leave it so

  float fTheta = fAngle * 3.1415927f / 180.0f;
  float c = cosf(fTheta), s = sinf(fTheta);
  KMatrix rotation;
  rotation.m[0] = c;
  rotation.m[1] = s;
  rotation.m[4] = -s;
  rotation.m[5] = c;
  KMatrix zoom;
  zoom.setScale(fZoom, fZoom, 1.0f);

  // Turn and zoom act about the origin, so the game's centre is moved there first; the translation
  // comes last and is neither turned nor zoomed.
  result.worldView =
      gameCentre(sizes).multiply(rotation).multiply(zoom).multiply(translation(fTranslateX, fTranslateY));
  result.view = placeInView(sizes, result.worldView);
  return result;
}

KWorldViewTransforms makeWorldViewFromMatrix(const KViewSizes &sizes, const KMatrix &matrix) {
  KWorldViewTransforms result;
  // The caller's matrix acts before the centring, so it turns and scales about game point (0, 0).
  // The projection is not filled in here.
  result.worldView = matrix.multiply(gameCentre(sizes));
  result.view = placeInView(sizes, result.worldView);
  return result;
}

KWorldViewTransforms placeWorldView(const KViewSizes &sizes, const KMatrix &worldView) {
  KWorldViewTransforms result;
  result.projection.setScale(2.0f / (float)sizes.nViewWidth, 2.0f / (float)sizes.nViewHeight, 1.0f);
  result.worldView = worldView;
  result.view = placeInView(sizes, worldView);
  return result;
}

KMatrix makeCallerProjection(const KMatrix &matrix) {
  KMatrix result = matrix;
  result.m[12] += 1.0f;
  result.m[13] += 1.0f;
  return result;
}

KMatrix make3dProjection(const KMatrix &matrix) { return translation(-0.5f, 0.5f).multiply(matrix); }

void makeBackBufferPixelView(int32_t nBackBufferWidth, int32_t nBackBufferHeight, KMatrix *lpProjection,
                             KMatrix *lpView) {
  // At 800 x 600 the corner (-400, 300) scales to (-1, 1).
  lpProjection->setScale(2.0f / (float)nBackBufferWidth, 2.0f / (float)nBackBufferHeight, 1.0f);
  *lpView = translation(-(float)(nBackBufferWidth / 2), (float)(nBackBufferHeight / 2));
}

void orderCorners(float *lpX1, float *lpY1, float *lpX2, float *lpY2) {
  if (*lpX1 > *lpX2) std::swap(*lpX1, *lpX2);
  if (*lpY1 > *lpY2) std::swap(*lpY1, *lpY2);
}

KScissorRect mapClipRect(const KViewSizes &sizes, const KPictureLayout &picture, bool bRenderingToTarget, float x1,
                         float y1, float x2, float y2, KClipRounding eRounding) {
  orderCorners(&x1, &y1, &x2, &y2);
  if (eRounding == K_CLIP_TRUNCATE) {
    // Whole numbers in 32 bits (a coordinate that is not a number counts
    // as 0), so that every product fits 64.
    auto whole = [](float f) -> int64_t { return f > -2147483648.0f && f < 2147483648.0f ? (int64_t)f : 0; };
    int64_t n[4] = {whole(x1), whole(y1), whole(x2), whole(y2)};
    // The size test keeps the whole-number divisions below from dividing by zero; the coordinates
    // then stay unmapped.
    if (!bRenderingToTarget && sizes.nViewWidth > 0 && sizes.nViewHeight > 0) {
      // An x of 103 in a 640 wide view shown 800 wide at offset 10 becomes 82400 / 640 = 128, then
      // 138.
      for (int i = 0; i < 4; i += 2) n[i] = n[i] * picture.nActualWidth / sizes.nViewWidth + picture.nOffsetX;
      for (int i = 1; i < 4; i += 2) n[i] = n[i] * picture.nActualHeight / sizes.nViewHeight + picture.nOffsetY;
    }
    KScissorRect rect = {(int32_t)n[0], (int32_t)n[1], (int32_t)n[2], (int32_t)n[3]};
    return rect;
  }
  if (!bRenderingToTarget) {
    x1 = (float)picture.nActualWidth * x1 / (float)sizes.nViewWidth + (float)picture.nOffsetX;
    x2 = (float)picture.nActualWidth * x2 / (float)sizes.nViewWidth + (float)picture.nOffsetX;
    y1 = (float)picture.nActualHeight * y1 / (float)sizes.nViewHeight + (float)picture.nOffsetY;
    y2 = (float)picture.nActualHeight * y2 / (float)sizes.nViewHeight + (float)picture.nOffsetY;
  }
  // The same 103 maps to 138.75 here: as a near edge it is cut to 138, as a far edge it becomes
  // 139.
  KScissorRect rect = {(int32_t)x1, (int32_t)y1, (int32_t)(x2 + 0.5f), (int32_t)(y2 + 0.5f)};
  return rect;
}
