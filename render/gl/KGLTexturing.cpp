/*
 * Works out texture limits and vertex positions from its arguments alone, calling no GL.
 */
#include "render/gl/KGLTexturing.h"

KTextureLimits getGLTextureLimits(bool bRectangleTextures, bool bForceSquare, int32_t nMaxTextureSize) {
  return {bRectangleTextures && !bForceSquare, nMaxTextureSize, nMaxTextureSize};
}

void convertScreenVertex(const KBatchVertexTL &vertex, float fTargetHeight, float lpOut[4]) {
  // With rhw 0.5, x 100, y 20 and height 480: w 2, x 200, y 920.
  float fW = vertex.rhw != 0 ? 1.0f / vertex.rhw : 1.0f;
  lpOut[0] = vertex.x * fW;
  lpOut[1] = (fTargetHeight - vertex.y) * fW;
  lpOut[2] = -vertex.z * fW;
  lpOut[3] = fW;
}
