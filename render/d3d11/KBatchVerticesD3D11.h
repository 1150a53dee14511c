#ifndef KBATCHVERTICESD3D11_H
#define KBATCHVERTICESD3D11_H

// The batch's vertices as the Direct3D 11 programs read them. Every program
// takes one vertex form (position with y up, colour bytes red, green, blue,
// alpha in memory, texture coordinates); the batch core writes kind 1 in that
// form and colours red first, but collects kind 0 as screen pixels, so these
// are converted on their way into the device buffer. Free of device calls,
// so it is tested natively.

#include <stdint.h>

#include "core/KMatrix.h"
#include "render/KBatch.h"

// Screen vertices (kind 0) as world vertices of kOutputPixelView: y negated,
// colours as they are. The projection is orthographic, so rhw has nothing
// left to do and is dropped.
void kConvertScreenVertices(const KBatchVertexTL *lpIn, int32_t nCount, KBatchVertexL *lpOut);

// The projection and view that put (x, -y) at pixel (x, y) of a w x h output,
// exactly for odd sizes too.
void kOutputPixelView(int32_t nWidth, int32_t nHeight, KMatrix *lpProjection, KMatrix *lpView);

#endif
