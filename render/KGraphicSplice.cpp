#include <math.h>
#include <string.h>

#include "render/KGraphic.h"
#include "render/KSplicePacker.h"

namespace {

// 800 x 600 on two textures, and the all-zero record copied after it.
const SplicePiece g_layout800x600[] = {
    {0, 0, 512, 512, 0, 0, 0},       {0, 511, 512, 600, 1, 0, 0},     {511, 0, 800, 422, 1, 0, 90},
    {511, 421, 733, 600, 1, 290, 91}, {511, 421, 733, 422, 1, 290, 90}, {732, 421, 800, 600, 1, 290, 272},
    {732, 421, 800, 422, 1, 290, 271}, {0, 0, 0, 0, 0, 0, 0},
};

// 1024 x 768 on four textures without overlaps, and the all-zero record.
const SplicePiece g_layout1024x768[] = {
    {0, 0, 512, 512, 0, 0, 0},    {512, 0, 1024, 512, 1, 0, 0},  {0, 512, 512, 768, 2, 0, 0},
    {512, 512, 1024, 768, 3, 0, 0}, {0, 0, 0, 0, 0, 0, 0},
};

// More than 32 full textures could never hold the picture.
const uint64_t MAX_PACKED_PIXELS = (uint64_t)K_MAXSPLICEPIECES * K_SPLICETEXTURESIZE * K_SPLICETEXTURESIZE;

bool isFinitePiece(const SplicePiece &piece) {
  return isfinite(piece.fX1) && isfinite(piece.fY1) && isfinite(piece.fX2) && isfinite(piece.fY2) &&
         isfinite(piece.fTexX) && isfinite(piece.fTexY);
}

}  // namespace

int32_t KGraphic::getSpliceLayout(uint32_t nWidth, uint32_t nHeight, SplicePiece *lpPieces) {
  if (nWidth == 800 && nHeight == 600) {
    memcpy(lpPieces, g_layout800x600, sizeof(g_layout800x600));
    return 7;
  }
  if (nWidth == 1024 && nHeight == 768) {
    memcpy(lpPieces, g_layout1024x768, sizeof(g_layout1024x768));
    return 4;
  }
  // An empty side would put gutters at row or column -1; an oversized picture
  // cannot be packed: both take the single whole piece.
  if (nWidth && nHeight && (uint64_t)nWidth * nHeight <= MAX_PACKED_PIXELS) {
    KSplicePacker packer;
    if (packer.packSplices((int32_t)nWidth, (int32_t)nHeight)) {
      memcpy(lpPieces, packer._pieces, sizeof(SplicePiece) * packer._nPieceCount);
      return packer._nPieceCount;
    }
  }
  lpPieces[0] = {0, 0, (float)nWidth, (float)nHeight, 0, 0, 0};
  return 1;
}

int32_t KGraphic::readSpliceList(const SplicePiece *lpList, SplicePiece *lpPieces) {
  int32_t nCount = 0;
  for (int32_t i = 0; lpList && i < K_MAXSPLICEPIECES; i++) {
    const SplicePiece &piece = lpList[i];
    if (!(piece.fX2 > piece.fX1)) break;
    if (piece.nTexture < 0 || piece.nTexture >= K_MAXSPLICEPIECES || !isFinitePiece(piece)) continue;
    lpPieces[nCount++] = piece;
  }
  return nCount;
}

// Row band by row band, left to right: the earlier piece in layout order wins
// where pieces overlap, and each piece is emitted once at most, from the
// texel row it has not yet given.
int32_t KGraphic::getPiecesInRect(int32_t nPieceCount, const SplicePiece *lpPieces, float fWidth, float fHeight,
                                  SplicePiece *lpOut) {
  if (!(fWidth > 0) || !(fHeight > 0) || !lpPieces || nPieceCount <= 0) return 0;
  if (nPieceCount > K_MAXSPLICEPIECES) nPieceCount = K_MAXSPLICEPIECES;
  float fConsumed[K_MAXSPLICEPIECES] = {};
  int32_t nOut = 0;
  for (float y = 0; y < fHeight;) {
    float fStep = fHeight + 1;
    float x = 0;
    while (x < fWidth) {
      float xStart = x;
      for (int32_t i = 0; i < nPieceCount; i++) {
        const SplicePiece &piece = lpPieces[i];
        if (!(piece.fX1 <= x && x < piece.fX2 && piece.fY1 <= y && y < piece.fY2)) continue;
        float dy = piece.fY2 - y, dx = piece.fX2 - x;
        float fRow = y - piece.fY1 + piece.fTexY, fEnd = fRow + dy;
        if (fEnd > fConsumed[i] && dx > 0 && nOut < K_MAXSPLICEPIECES) {
          float fSkip = fConsumed[i] > fRow ? fConsumed[i] - fRow : 0;
          SplicePiece &entry = lpOut[nOut++];
          entry.fX1 = x;
          entry.fY1 = y + fSkip;
          entry.fX2 = piece.fX2;
          entry.fY2 = piece.fY2;
          entry.nTexture = piece.nTexture;
          entry.fTexX = entry.fX1 - piece.fX1 + piece.fTexX;
          entry.fTexY = entry.fY1 - piece.fY1 + piece.fTexY;
          fConsumed[i] = fEnd;
        }
        x += dx;
        if (dy < fStep) fStep = dy;
      }
      // A pass that found nothing ends the band; so does one whose steps were
      // too small to move the position, which would never end the walk.
      if (x == xStart) x = fWidth;
    }
    y = fStep > 0 && y + fStep != y ? y + fStep : fHeight;
  }
  return nOut;
}

namespace {

struct Triangle {
  float p[6];  // x, y three times
};

// Which side of one rectangle edge a point lies on, and where an edge crosses it.
struct ClipEdge {
  int nAxis;     // 0: x, 1: y
  float fLimit;
  bool bKeepAbove;  // keep points whose coordinate is >= the limit
  bool inside(const float *lpPoint) const {
    return bKeepAbove ? lpPoint[nAxis] >= fLimit : lpPoint[nAxis] <= fLimit;
  }
  void cross(const float *a, const float *b, float *lpOut) const {
    float t = (fLimit - a[nAxis]) / (b[nAxis] - a[nAxis]);
    lpOut[0] = a[0] + (b[0] - a[0]) * t;
    lpOut[1] = a[1] + (b[1] - a[1]) * t;
    lpOut[nAxis] = fLimit;
  }
};

void setTriangle(Triangle &t, const float *a, const float *b, const float *c) {
  t.p[0] = a[0], t.p[1] = a[1], t.p[2] = b[0], t.p[3] = b[1], t.p[4] = c[0], t.p[5] = c[1];
}

// Clips every triangle of lpIn against one edge into lpOut; returns the count.
int32_t clipStage(const ClipEdge &edge, const Triangle *lpIn, int32_t nIn, Triangle *lpOut) {
  int32_t nOut = 0;
  for (int32_t n = 0; n < nIn; n++) {
    const float *v[3] = {&lpIn[n].p[0], &lpIn[n].p[2], &lpIn[n].p[4]};
    bool in[3] = {edge.inside(v[0]), edge.inside(v[1]), edge.inside(v[2])};
    int nInside = in[0] + in[1] + in[2];
    if (nInside == 3) {
      lpOut[nOut++] = lpIn[n];
      continue;
    }
    if (nInside == 0) continue;
    // Turn the corners so that the odd one out comes first, keeping the winding.
    int k = 0;
    while (in[k] == (nInside == 1 ? false : true) || in[(k + 1) % 3] != in[(k + 2) % 3]) k++;
    const float *a = v[k], *b = v[(k + 1) % 3], *c = v[(k + 2) % 3];
    float ab[2], ca[2];
    edge.cross(a, b, ab);
    edge.cross(c, a, ca);
    if (nInside == 1) {
      setTriangle(lpOut[nOut++], a, ab, ca);  // only a is inside
    } else {
      setTriangle(lpOut[nOut++], ab, b, c);  // a is outside: the quad ab, b, c, ca
      setTriangle(lpOut[nOut++], ab, c, ca);
    }
  }
  return nOut;
}

}  // namespace

int32_t KGraphic::clipQuadToPiece(float *lpOut, const float *lpTriangle, float fLeft, float fTop, float fRight,
                                  float fBottom) {
  const ClipEdge edges[4] = {{1, fTop, true}, {1, fBottom, false}, {0, fLeft, true}, {0, fRight, false}};
  Triangle buffers[2][16];
  memcpy(buffers[0][0].p, lpTriangle, sizeof(buffers[0][0].p));
  int32_t nCount = 1;
  for (int nStage = 0; nStage < 4; nStage++)
    nCount = clipStage(edges[nStage], buffers[nStage & 1], nCount, buffers[(nStage + 1) & 1]);
  memcpy(lpOut, buffers[0], sizeof(Triangle) * nCount);
  return nCount;
}

namespace {

// One row of a copy: plain, or colour with alpha from the mask's second byte.
void copyRow(const uint32_t *lpSrc, const uint32_t *lpMask, uint32_t *lpDst, int32_t nCount) {
  if (!lpMask) {
    memcpy(lpDst, lpSrc, sizeof(uint32_t) * nCount);
    return;
  }
  for (int32_t i = 0; i < nCount; i++) lpDst[i] = (lpSrc[i] & 0xffffff) | (((lpMask[i] >> 8) & 0xff) << 24);
}

// Copies source columns x1..x2-1 and rows y1..y2-1 to (x, y), keeping only
// what lies inside both buffers. 64-bit arithmetic: no position can overflow.
void copyClipped(const uint32_t *lpSrc, const uint32_t *lpMask, int32_t nSrcWidth, int32_t nSrcHeight, int64_t x1,
                 int64_t y1, int64_t x2, int64_t y2, uint32_t *lpDst, int32_t nDstWidth, int32_t nDstHeight, int64_t x,
                 int64_t y) {
  if (!lpSrc || !lpDst || nSrcWidth <= 0 || nSrcHeight <= 0 || nDstWidth <= 0 || nDstHeight <= 0) return;
  // Each clip moves both ends of the copy together.
  int64_t nSkip;
  if ((nSkip = -x1) > 0) x1 += nSkip, x += nSkip;
  if ((nSkip = -y1) > 0) y1 += nSkip, y += nSkip;
  if ((nSkip = -x) > 0) x1 += nSkip, x += nSkip;
  if ((nSkip = -y) > 0) y1 += nSkip, y += nSkip;
  if (x2 > nSrcWidth) x2 = nSrcWidth;
  if (y2 > nSrcHeight) y2 = nSrcHeight;
  if (x2 - x1 > nDstWidth - x) x2 = x1 + nDstWidth - x;
  if (y2 - y1 > nDstHeight - y) y2 = y1 + nDstHeight - y;
  if (x1 >= x2 || y1 >= y2) return;
  for (int64_t row = y1; row < y2; row++) {
    size_t nFrom = (size_t)row * nSrcWidth + (size_t)x1;
    copyRow(lpSrc + nFrom, lpMask ? lpMask + nFrom : nullptr, lpDst + (size_t)(y + row - y1) * nDstWidth + (size_t)x,
            (int32_t)(x2 - x1));
  }
}

// The rectangle, its edges replicated up to three pixels outward and its
// corners one pixel diagonally, each part clipped like the rectangle itself.
void copyWithBorder(const uint32_t *lpSrc, const uint32_t *lpMask, int32_t nSrcWidth, int32_t nSrcHeight, int64_t x1,
                    int64_t y1, int64_t x2, int64_t y2, uint32_t *lpDst, int32_t nDstWidth, int32_t nDstHeight,
                    int64_t x, int64_t y) {
  int64_t R = x + (x2 - x1), B = y + (y2 - y1);
  if (x1 > nSrcWidth) x1 = nSrcWidth;
  if (x2 > nSrcWidth) x2 = nSrcWidth;
  if (y1 > nSrcHeight) y1 = nSrcHeight;
  if (y2 > nSrcHeight) y2 = nSrcHeight;
  if (x1 >= x2 || y1 >= y2) return;  // no edge pixels to replicate
  auto copy = [&](int64_t sx1, int64_t sy1, int64_t sx2, int64_t sy2, int64_t dx, int64_t dy) {
    copyClipped(lpSrc, lpMask, nSrcWidth, nSrcHeight, sx1, sy1, sx2, sy2, lpDst, nDstWidth, nDstHeight, dx, dy);
  };
  for (int64_t nOut = 3; nOut >= 1; nOut--)
    if (y >= nOut) {
      if (nOut == 1 && x > 0) copy(x1, y1, x1 + 1, y1 + 1, x - 1, y - 1);
      copy(x1, y1, x2, y1 + 1, x, y - nOut);
      if (nOut == 1 && R < nDstWidth) copy(x2 - 1, y1, x2, y1 + 1, R, y - 1);
    }
  for (int64_t nOut = 3; nOut >= 1; nOut--)
    if (x >= nOut) copy(x1, y1, x1 + 1, y2, x - nOut, y);
  copy(x1, y1, x2, y2, x, y);
  for (int64_t nOut = 0; nOut < 3; nOut++)
    if (R + nOut < nDstWidth) copy(x2 - 1, y1, x2, y2, R + nOut, y);
  for (int64_t nOut = 0; nOut < 3; nOut++)
    if (B + nOut < nDstHeight) {
      if (nOut == 0 && x > 0) copy(x1, y2 - 1, x1 + 1, y2, x - 1, B);
      copy(x1, y2 - 1, x2, y2, x, B + nOut);
      if (nOut == 0 && R < nDstWidth) copy(x2 - 1, y2 - 1, x2, y2, R, B);
    }
}

}  // namespace

void KGraphic::copyPixelRect(const uint32_t *lpSrc, int32_t nSrcWidth, int32_t nSrcHeight, int32_t nX1, int32_t nY1,
                             int32_t nX2, int32_t nY2, uint32_t *lpDst, int32_t nDstWidth, int32_t nDstHeight,
                             int32_t nX, int32_t nY) {
  copyClipped(lpSrc, nullptr, nSrcWidth, nSrcHeight, nX1, nY1, nX2, nY2, lpDst, nDstWidth, nDstHeight, nX, nY);
}

void KGraphic::copyPixelRectWithBorder(const uint32_t *lpSrc, int32_t nSrcWidth, int32_t nSrcHeight, int32_t nX1,
                                       int32_t nY1, int32_t nX2, int32_t nY2, uint32_t *lpDst, int32_t nDstWidth,
                                       int32_t nDstHeight, int32_t nX, int32_t nY) {
  copyWithBorder(lpSrc, nullptr, nSrcWidth, nSrcHeight, nX1, nY1, nX2, nY2, lpDst, nDstWidth, nDstHeight, nX, nY);
}

void KGraphic::copyPixelRectWithMask(const uint32_t *lpSrc, const uint32_t *lpMask, int32_t nSrcWidth,
                                     int32_t nSrcHeight, int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2,
                                     uint32_t *lpDst, int32_t nDstWidth, int32_t nDstHeight, int32_t nX, int32_t nY) {
  if (!lpMask) return;
  copyClipped(lpSrc, lpMask, nSrcWidth, nSrcHeight, nX1, nY1, nX2, nY2, lpDst, nDstWidth, nDstHeight, nX, nY);
}

void KGraphic::copyPixelRectWithMaskAndBorder(const uint32_t *lpSrc, const uint32_t *lpMask, int32_t nSrcWidth,
                                              int32_t nSrcHeight, int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2,
                                              uint32_t *lpDst, int32_t nDstWidth, int32_t nDstHeight, int32_t nX,
                                              int32_t nY) {
  if (!lpMask) return;
  copyWithBorder(lpSrc, lpMask, nSrcWidth, nSrcHeight, nX1, nY1, nX2, nY2, lpDst, nDstWidth, nDstHeight, nX, nY);
}
