#ifndef KWORLDVIEW_H
#define KWORLDVIEW_H

// The transforms that map game pixels onto a drawing target, shared by the
// Direct3D back ends. Geometry arrives with y negated, so game point (0, 0)
// lands on the target's top-left corner. Sizes: W, H the game's; VW, VH the
// current target's logical size (the game's outside render targets).

#include <stdint.h>

#include "core/KMatrix.h"
#include "render/KPictureLayout.h"

struct KViewSizes {
  int32_t nGameWidth;   // W
  int32_t nGameHeight;  // H
  int32_t nViewWidth;   // VW
  int32_t nViewHeight;  // VH
};

// What a world view hands to the device.
struct KWorldViewTransforms {
  KMatrix projection;  // diag(2 / VW, 2 / VH, 1, 1)
  KMatrix worldView;   // the game's own transform, read by the graphics
  KMatrix view;        // the world view placed in the target
};

// Translation (tx, ty), turn in degrees and zoom about the game's centre.
KWorldViewTransforms makeWorldView(const KViewSizes &sizes, float fTranslateX, float fTranslateY, float fAngle,
                                   float fZoom);
// A caller's matrix as the world view; the projection is left alone.
KWorldViewTransforms makeWorldViewFromMatrix(const KViewSizes &sizes, const KMatrix &matrix);
// The view of a world view placed in the target, and the projection of the
// whole target: what a back end sets again when a clip rectangle ends.
KWorldViewTransforms placeWorldView(const KViewSizes &sizes, const KMatrix &worldView);

// A caller's projection, with 1.0 added to row 3, columns 0 and 1.
KMatrix makeCallerProjection(const KMatrix &matrix);
// A 3D projection: T(-0.5, +0.5, 0) x matrix, the half-pixel shift first.
KMatrix make3dProjection(const KMatrix &matrix);

// Projection and view that address a back buffer of BW x BH in its own pixels
// (the bars around a corrected picture).
void makeBackBufferPixelView(int32_t nBackBufferWidth, int32_t nBackBufferHeight, KMatrix *lpProjection,
                             KMatrix *lpView);

// A scissor rectangle in target pixels, right and bottom excluded.
struct KScissorRect {
  int32_t nLeft;
  int32_t nTop;
  int32_t nRight;
  int32_t nBottom;
};

// Puts a rectangle's corners in order: (x1, y1) top left, (x2, y2) bottom right.
void orderCorners(float *lpX1, float *lpY1, float *lpX2, float *lpY2);

// How a back end makes whole pixels of a clip rectangle: the far edges
// rounded after the mapping (Direct3D 9 and 11), or every coordinate
// truncated to a whole game pixel first and mapped in whole numbers (OpenGL,
// Direct3D 8).
enum KClipRounding { K_CLIP_ROUND_FAR_EDGES, K_CLIP_TRUNCATE };

// The scissor rectangle of a clip rectangle given in game pixels: corners
// sorted, mapped onto the picture unless a render target is the target.
KScissorRect mapClipRect(const KViewSizes &sizes, const KPictureLayout &picture, bool bRenderingToTarget, float x1,
                         float y1, float x2, float y2, KClipRounding eRounding = K_CLIP_ROUND_FAR_EDGES);

#endif
