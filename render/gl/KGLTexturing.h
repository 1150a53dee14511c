#ifndef KGLTEXTURING_H
#define KGLTEXTURING_H

// What the OpenGL back end decides about textures without its device: which
// sides a texture may have, on which target it lives, how its texture
// coordinates are counted, and where a screen-space batch vertex lands.

#include <stdint.h>

#include "render/KBatch.h"
#include "render/KGraphicTextured.h"

// Texture sides: different ones only with rectangle textures and without
// the square wish (setForceSquareTextures); at most the driver's maximum.
KTextureLimits getGLTextureLimits(bool bRectangleTextures, bool bForceSquare, int32_t nMaxTextureSize);

// Every texture side is a power of two; the rectangle target serves only to
// allow two different sides.
inline bool isGLRectangleTexture(int32_t nWidth, int32_t nHeight) { return nWidth != nHeight; }

// What texture coordinates are divided by: texels on the rectangle target,
// the texture's side on GL_TEXTURE_2D, both times the graphic's scale.
inline float getGLTexCoordDivisor(float fTextureSide, float fScale, bool bRectangle) {
  return bRectangle ? fScale : fTextureSide * fScale;
}

// A screen-space batch vertex (x, y, z, rhw) as the homogeneous position
// (x, H - y, -z, 1) / rhw that GL's y-up box projects to the same pixel, H
// the target height. Depth is negated as the window's blit depth is: the
// box keeps z from 0 to -1, nearest first. An rhw of 0 is taken as 1.
void convertScreenVertex(const KBatchVertexTL &vertex, float fTargetHeight, float lpOut[4]);

#endif
