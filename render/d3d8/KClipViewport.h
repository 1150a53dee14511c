#ifndef KCLIPVIEWPORT_H
#define KCLIPVIEWPORT_H

// A clip rectangle done with the viewport, for a device without a scissor
// test: the viewport shrinks to the clipped pixels and the projection and
// view shrink with it, so the game keeps drawing in its own coordinates.
// Device-free.

#include <stdint.h>

#include "core/KMatrix.h"
#include "render/KPictureLayout.h"
#include "render/KWorldView.h"

struct KClipViewport {
  bool bEmpty;        // nothing of the target is left: no viewport, nothing drawn
  int32_t nX, nY;     // viewport in target pixels
  int32_t nWidth, nHeight;
  KMatrix projection;
  KMatrix view;
};

// The clip of (x1, y1)-(x2, y2) in game pixels: corners ordered, clamped to
// the target, mapped onto the picture unless a render target is the target.
// worldView is the game's world view before its placement in the target.
KClipViewport makeClipViewport(const KViewSizes &sizes, const KPictureLayout &picture, bool bRenderingToTarget,
                               const KMatrix &worldView, float x1, float y1, float x2, float y2);

#endif
