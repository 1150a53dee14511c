/*
 * Turns screen-pixel vertices into y-up ones and builds the projection and view that match them.
 */
#include "render/d3d11/KBatchVerticesD3D11.h"

void kConvertScreenVertices(const KBatchVertexTL *lpIn, int32_t nCount, KBatchVertexL *lpOut) {
  for (int32_t i = 0; i < nCount; i++) {
    const KBatchVertexTL &in = lpIn[i];
    lpOut[i] = {in.x, -in.y, in.z, in.nColor, in.u, in.v};
  }
}

void kOutputPixelView(int32_t nWidth, int32_t nHeight, KMatrix *lpProjection, KMatrix *lpView) {
  lpProjection->setScale(2.0f / (float)nWidth, 2.0f / (float)nHeight, 1.0f);
  // Halved as floats: width 5 gives -2.5, where whole-number halving would give -2.
  lpView->setTranslation(-(float)nWidth / 2, (float)nHeight / 2, 0);
}
