#ifndef KBATCHVERTICESD3D11_H
#define KBATCHVERTICESD3D11_H

// The batch's vertices as the Direct3D 11 programs read them. Every program
// takes one vertex form (position with y up, colour bytes red, green, blue,
// alpha in memory, texture coordinates); the batch core collects colours as
// ARGB words and kind 0 as screen pixels, so both are converted on their way
// into the device buffer. Free of device calls, so it is tested natively.

#include <stdint.h>

#include "core/KMatrix.h"
#include "render/KBatch.h"

// An ARGB word as the word whose bytes in memory are R, G, B, A.
inline uint32_t kArgbToRgbaBytes(uint32_t nArgb) {
  return (nArgb & 0xFF00FF00u) | (nArgb >> 16 & 0xFFu) | (nArgb & 0xFFu) << 16;
}

// World vertices (kind 1) with their colours converted.
void kConvertWorldVertices(const KBatchVertexL *lpIn, int32_t nCount, KBatchVertexL *lpOut);

// Screen vertices (kind 0) as world vertices of kOutputPixelView: y negated,
// colours converted. The projection is orthographic, so rhw has nothing left
// to do and is dropped.
void kConvertScreenVertices(const KBatchVertexTL *lpIn, int32_t nCount, KBatchVertexL *lpOut);

// The projection and view that put (x, -y) at pixel (x, y) of a w x h output,
// exactly for odd sizes too.
void kOutputPixelView(int32_t nWidth, int32_t nHeight, KMatrix *lpProjection, KMatrix *lpView);

#endif
