#ifndef REFERENCE_RASTER_H
#define REFERENCE_RASTER_H

// A small CPU rasteriser that says what a renderer should put in the back
// buffer for an axis-aligned textured quad: pixel centres on whole
// coordinates, as the engine places every back end's picture whatever its
// device's convention, nearest or bilinear sampling at texel centres, the
// vertex colour modulated in, and the eleven blend factors. It shares no code
// with the engine. Colours are 0xAARRGGBB; pictures hold R, G, B, A bytes.

#include <stddef.h>
#include <stdint.h>

#include <vector>

struct RefPicture {
  int32_t nWidth = 0, nHeight = 0;
  std::vector<uint32_t> rgba;  // bytes R, G, B, A in memory
  uint32_t argbAt(int32_t x, int32_t y) const;
};

struct RefTarget {
  int32_t nWidth = 0, nHeight = 0;
  std::vector<uint32_t> argb;
  RefTarget(int32_t w, int32_t h, uint32_t nFill) : nWidth(w), nHeight(h), argb((size_t)w * h, nFill) {}
  uint32_t at(int32_t x, int32_t y) const { return argb[(size_t)y * nWidth + x]; }
};

struct RefQuad {
  float fLeft, fTop, fRight, fBottom;  // screen pixels, y downward, as the vertices lie
  float fU1, fV1, fU2, fV2;            // texel coordinates 0..1 at those edges
  uint32_t nColor = 0xffffffff;        // vertex colour
  bool bBilinear = false;
  bool bBlend = false;
  int32_t nSrcFactor = 5, nDstFactor = 6;  // the engine's blend codes (KGraphic::blendCodeOf)
};

// Draws the quad over the target.
void refDraw(RefTarget &target, const RefPicture &picture, int32_t nTextureWidth, int32_t nTextureHeight,
             const RefQuad &quad);

// An untextured axis-aligned quad (its edges on pixel centres, as untextured
// vertices lie) whose corner colours top-left, top-right, bottom-right and
// bottom-left are interpolated over it, blended by source alpha when asked.
void refFillShaded(RefTarget &target, float fLeft, float fTop, float fRight, float fBottom, const uint32_t corners[4],
                   bool bBlend);

// One blend of a source colour over a destination colour (0xAARRGGBB).
uint32_t refBlend(uint32_t nSrc, uint32_t nDst, int32_t nSrcFactor, int32_t nDstFactor);

// Largest channel difference between two colours, alpha left out.
int32_t colourDistance(uint32_t a, uint32_t b);

#endif
