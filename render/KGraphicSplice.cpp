#include "render/KGraphic.h"

#include <string.h>

int32_t KGraphic::getSpliceLayout(uint32_t nWidth, uint32_t nHeight, SplicePiece *lpPieces) {
  lpPieces[0] = {0, 0, (float)nWidth, (float)nHeight, 0, 0, 0};
  return 1;
}

int32_t KGraphic::readSpliceList(const SplicePiece *lpList, SplicePiece *lpPieces) { return 0; }

int32_t KGraphic::getPiecesInRect(int32_t nPieceCount, const SplicePiece *lpPieces, float fWidth, float fHeight,
                                  SplicePiece *lpOut) {
  return 0;
}

int32_t KGraphic::clipQuadToPiece(float *lpOut, const float *lpTriangle, float fLeft, float fTop, float fRight,
                                  float fBottom) {
  return 0;
}

void KGraphic::copyPixelRect(const uint32_t *lpSrc, int32_t nSrcWidth, int32_t nSrcHeight, int32_t nX1, int32_t nY1,
                             int32_t nX2, int32_t nY2, uint32_t *lpDst, int32_t nDstWidth, int32_t nDstHeight,
                             int32_t nX, int32_t nY) {}

void KGraphic::copyPixelRectWithBorder(const uint32_t *lpSrc, int32_t nSrcWidth, int32_t nSrcHeight, int32_t nX1,
                                       int32_t nY1, int32_t nX2, int32_t nY2, uint32_t *lpDst, int32_t nDstWidth,
                                       int32_t nDstHeight, int32_t nX, int32_t nY) {}

void KGraphic::copyPixelRectWithMask(const uint32_t *lpSrc, const uint32_t *lpMask, int32_t nSrcWidth,
                                     int32_t nSrcHeight, int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2,
                                     uint32_t *lpDst, int32_t nDstWidth, int32_t nDstHeight, int32_t nX, int32_t nY) {}

void KGraphic::copyPixelRectWithMaskAndBorder(const uint32_t *lpSrc, const uint32_t *lpMask, int32_t nSrcWidth,
                                              int32_t nSrcHeight, int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2,
                                              uint32_t *lpDst, int32_t nDstWidth, int32_t nDstHeight, int32_t nX,
                                              int32_t nY) {}
