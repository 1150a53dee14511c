// The image element's drawing: the plain pass and the additive over-brightness
// pass, each drawing the current frame and over it the cross-blend frame;
// spliced and masked pictures through the graphic itself, all others through
// the shared batch. Also the opaque and translucent parts of depth drawing.
#include <math.h>

#include <algorithm>

#include "core/KQEL.h"
#include "render/KBatch.h"
#include "render/KGraphic.h"
#include "render/KWindow.h"
#include "ui/KUIImage.h"

namespace {
enum { PART_WHOLE = 0, PART_OPAQUE = 1, PART_TRANSLUCENT = 2 };

// More tiles than this in one frame are not drawn: a source a fraction of a
// pixel wide would stall the game.
const double kMaxTiles = 1 << 20;

bool isDrawable(const KUIImageFrame &frame) {
  const KRectangle &rc = frame.rcSrcCoord;
  return frame.lpGraphic && rc.x2 > rc.x1 && rc.y2 > rc.y1;
}

// A move by (x, y) in element terms, y downward.
KMatrix translation(float fX, float fY) {
  KMatrix matrix;
  matrix.setTranslation(fX, -fY, 0);
  return matrix;
}

// The source a frame shows in its box: cut at the element's right and bottom
// edges unless stretched that way.
KRectangle croppedSource(const KUIImageFrame &frame, float fWidth, float fHeight) {
  KRectangle rc = frame.rcSrcCoord;
  if (!frame.bEnableXStretching && rc.x2 - rc.x1 > fWidth) rc.x2 = rc.x1 + fWidth;
  if (!frame.bEnableYStretching && rc.y2 - rc.y1 > fHeight) rc.y2 = rc.y1 + fHeight;
  return rc;
}

// Draws the pieces of one frame, through the shared batch or the graphic.
class FramePainter {
public:
  FramePainter(KGraphic *lpGraphic, KBatch *lpBatch, const KMatrix &matrix, float fBlend)
      : _lpGraphic(lpGraphic), _lpBatch(lpBatch), _matrix(matrix), _fBlend(fBlend) {}

  // A source rectangle (reversed for a mirrored piece) onto an element-space rectangle.
  void piece(float fSX1, float fSY1, float fSX2, float fSY2, float fDX1, float fDY1, float fDX2, float fDY2,
             bool bFlipX = false, bool bFlipY = false) {
    if (fDX2 <= fDX1 || fDY2 <= fDY1) return;
    if (_lpBatch)
      _lpBatch->blitTransformed(fSX1, fSY1, fSX2, fSY2, fDX1, fDY1, fDX2, fDY2, _matrix.m, 0, 1, 1, 0, 0, _fBlend,
                                bFlipX, bFlipY, 0, 0);
    else
      _lpGraphic->blitTransformed(fSX1, fSY1, fSX2, fSY2, fDX1, fDY1, fDX2, fDY2, const_cast<KMatrix *>(&_matrix), 0,
                                  1, 1, 0, 0, _fBlend, bFlipX, bFlipY, 0, 0);
  }

  // Four source corners onto four screen corners.
  void quad(const KVector2 *lpSrc, const KVector2 *lpDst) {
    const KVector2 *s = lpSrc, *d = lpDst;
    if (_lpBatch)
      _lpBatch->blitQuad(s[0].x, s[0].y, s[1].x, s[1].y, s[2].x, s[2].y, s[3].x, s[3].y, d[0].x, d[0].y, d[1].x,
                         d[1].y, d[2].x, d[2].y, d[3].x, d[3].y, _fBlend);
    else
      _lpGraphic->blitQuad(s[0].x, s[0].y, s[1].x, s[1].y, s[2].x, s[2].y, s[3].x, s[3].y, d[0].x, d[0].y, d[1].x,
                           d[1].y, d[2].x, d[2].y, d[3].x, d[3].y, _fBlend);
  }

  const KMatrix &matrix() const { return _matrix; }

private:
  KGraphic *_lpGraphic;
  KBatch *_lpBatch;
  const KMatrix &_matrix;
  float _fBlend;
};

// One axis of a nine-slice: source edges (start, band start, band end, end),
// destination edges, and which of the three spans exist.
struct SliceAxis {
  float fSrc[4], fDst[4];
  bool bSpan[3];
};

SliceAxis sliceAxis(bool bStretch, float fS1, float fS2, float fFrom, float fTo, float fElementSize, float fCenter,
                    bool bStretchSides) {
  float fSize = bStretch ? fElementSize : fS2 - fS1;
  float fB0 = fS1, fB1 = fS2;
  if (bStretch) {
    fB0 = std::min(fS2, std::max(fS1, fFrom));
    fB1 = std::max(fB0, std::min(fS2, std::max(fS1, fTo)));
  }
  float fM0 = fB0 - fS1, fM1 = fSize - (fS2 - fB1);
  if (fM1 <= 0) fM1 = fSize;
  if (bStretch && bStretchSides) {
    // The band keeps its size about the element's centre; the sides stretch.
    float fBand = fB1 - fB0;
    fM0 = std::max(0.0f, floorf(fSize / 2 + fCenter - fBand / 2));
    fM1 = std::min(fSize, fM0 + fBand);
  }
  SliceAxis axis = {{fS1, fB0, fB1, fS2}, {0, fM0, fM1, fSize}, {fB0 > fS1, true, fB1 < fS2}};
  return axis;
}

void drawNineSlice(FramePainter &painter, const KUIImageFrame &frame, const KRectangle &src, float fWidth,
                   float fHeight, float fCenterX, float fCenterY, int32_t nPart) {
  SliceAxis x = sliceAxis(frame.bEnableXStretching, src.x1, src.x2, frame.fXStretch[0], frame.fXStretch[1], fWidth,
                          fCenterX, frame.bStretchSides);
  SliceAxis y = sliceAxis(frame.bEnableYStretching, src.y1, src.y2, frame.fYStretch[0], frame.fYStretch[1], fHeight,
                          fCenterY, frame.bStretchSides);
  for (int r = 0; r < 3; r++) {
    if (!y.bSpan[r]) continue;
    for (int c = 0; c < 3; c++) {
      if (!x.bSpan[c]) continue;
      bool bMiddle = r == 1 && c == 1;
      if ((nPart == PART_OPAQUE && !bMiddle) || (nPart == PART_TRANSLUCENT && bMiddle)) continue;
      painter.piece(x.fSrc[c], y.fSrc[r], x.fSrc[c + 1], y.fSrc[r + 1], x.fDst[c], y.fDst[r], x.fDst[c + 1],
                    y.fDst[r + 1]);
    }
  }
}

// Splits both quads at their edge midpoints and centre, levels deep, and
// draws the pieces of the last level.
void drawSubdivided(FramePainter &painter, const KVector2 *lpSrc, const KVector2 *lpDst, int32_t nLevels) {
  if (nLevels <= 0) {
    painter.quad(lpSrc, lpDst);
    return;
  }
  const KVector2 *quads[2] = {lpSrc, lpDst};
  KVector2 grid[2][9];  // 3 x 3 points, row by row
  for (int q = 0; q < 2; q++) {
    const KVector2 *c = quads[q];
    KVector2 *g = grid[q];
    auto mid = [](KVector2 a, KVector2 b) { return KVector2{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
    g[0] = c[0];
    g[1] = mid(c[0], c[1]);
    g[2] = c[1];
    g[3] = mid(c[3], c[0]);
    g[5] = mid(c[1], c[2]);
    g[6] = c[3];
    g[7] = mid(c[2], c[3]);
    g[8] = c[2];
    g[4] = mid(g[1], g[7]);
  }
  static const int cells[4][4] = {{0, 1, 4, 3}, {1, 2, 5, 4}, {3, 4, 7, 6}, {4, 5, 8, 7}};
  for (const int *cell : cells) {
    KVector2 src[4], dst[4];
    for (int i = 0; i < 4; i++) {
      src[i] = grid[0][cell[i]];
      dst[i] = grid[1][cell[i]];
    }
    drawSubdivided(painter, src, dst, nLevels - 1);
  }
}

void drawArbitraryQuad(FramePainter &painter, const KUIImageFrame &frame, int32_t nSubdivisions) {
  float fGraphicW = frame.lpGraphic->getWidth(), fGraphicH = frame.lpGraphic->getHeight();
  KVector2 anchor = frame.vQuadSrcAnchor, center = frame.vQuadSrcCenter;
  if (frame.bNormalizedAnchorDefined)
    anchor = {frame.vNormalizedQuadSrcAnchor.x * fGraphicW, frame.vNormalizedQuadSrcAnchor.y * fGraphicH};
  if (frame.bNormalizedCenterDefined)
    center = {frame.vNormalizedQuadSrcCenter.x * fGraphicW, frame.vNormalizedQuadSrcCenter.y * fGraphicH};
  float fPivotX = anchor.x + center.x, fPivotY = anchor.y + center.y;
  KMatrix source;
  source.setTranslation(-fPivotX, -fPivotY, 0);
  if (frame.fQuadSrcScaleX != 1.0f || frame.fQuadSrcScaleY != 1.0f) {
    KMatrix scale;
    scale.setScale(frame.fQuadSrcScaleX, frame.fQuadSrcScaleY, 1);
    source.multiplyInPlace(scale);
  }
  if (frame.fQuadSrcZAngle != 0.0f) {
    KMatrix rotation;
    rotation.setRotationZ(frame.fQuadSrcZAngle * 3.1415927f / 180.0f);
    source.multiplyInPlace(rotation);
  }
  source.multiplyInPlace(translation(fPivotX, -fPivotY));

  const KRectangle &rc = frame.rcSrcCoord;
  KVector2 src[4], dst[4];
  for (int i = 0; i < 4; i++) {
    KVector2 s = frame.vQuadSrcCoord[i];
    if (frame.bXFlip) s.x = rc.x2 - (s.x - rc.x1);
    if (frame.bYFlip) s.y = rc.y2 - (s.y - rc.y1);
    KVector3 moved = source.transformPoint({s.x, s.y, 0});
    src[i] = {moved.x, moved.y};
    KVector3 screen = painter.matrix().transformPoint({frame.vQuadDstCoord[i].x, -frame.vQuadDstCoord[i].y, 0});
    dst[i] = {screen.x, -screen.y};
  }
  drawSubdivided(painter, src, dst, nSubdivisions > 0 ? std::max(1, nSubdivisions - 1) : 0);
}

// Copies of the whole source cover the element, from the top-left or (reverse)
// from the bottom-right; the tiles at the far edges are cut. A flipped tile
// takes its source reversed, so a cut one shows the mirrored part it covers.
void drawTiles(FramePainter &painter, const KUIImageFrame &frame, float fWidth, float fHeight) {
  const KRectangle &rc = frame.rcSrcCoord;
  float fTileW = rc.x2 - rc.x1, fTileH = rc.y2 - rc.y1;
  if (fWidth <= 0 || fHeight <= 0) return;
  double fColumns = ceil(fWidth / fTileW), fRows = ceil(fHeight / fTileH);
  // No tile of no size, of a negative one or of NaN.
  if (!(fColumns >= 1 && fRows >= 1 && fColumns * fRows <= kMaxTiles)) return;
  struct Span {
    float fDst1, fDst2, fSrc1, fSrc2;
  };
  // The tile at index i along one axis, cut to the element.
  auto span = [&](int32_t i, float fTile, float fSize, float fSrc1, float fSrc2, bool bFlip) {
    float fStart = frame.bReverseTiling ? fSize - (float)(i + 1) * fTile : (float)i * fTile;
    float fDst1 = std::max(0.0f, fStart), fDst2 = std::min(fSize, fStart + fTile);
    auto source = [&](float fDst) { return bFlip ? fSrc2 - (fDst - fStart) : fSrc1 + (fDst - fStart); };
    return Span{fDst1, fDst2, source(fDst1), source(fDst2)};
  };
  for (int32_t r = 0; r < (int32_t)fRows; r++) {
    Span row = span(r, fTileH, fHeight, rc.y1, rc.y2, frame.bYFlip);
    for (int32_t c = 0; c < (int32_t)fColumns; c++) {
      Span col = span(c, fTileW, fWidth, rc.x1, rc.x2, frame.bXFlip);
      painter.piece(col.fSrc1, row.fSrc1, col.fSrc2, row.fSrc2, col.fDst1, row.fDst1, col.fDst2, row.fDst2);
    }
  }
}

// The plain frame, or the opaque rectangle, or the four bands around it; each
// piece sits where it is in the source, mirrored inside the box for flips.
void drawPlain(FramePainter &painter, const KUIImageFrame &frame, const KRectangle &src, int32_t nPart) {
  float fWidth = src.x2 - src.x1, fHeight = src.y2 - src.y1;
  if (nPart == PART_WHOLE) {
    painter.piece(src.x1, src.y1, src.x2, src.y2, 0, 0, fWidth, fHeight, frame.bXFlip, frame.bYFlip);
    return;
  }
  KRectangle o = frame.rcOpaque;
  o.x1 = std::min(src.x2, std::max(src.x1, o.x1));
  o.y1 = std::min(src.y2, std::max(src.y1, o.y1));
  o.x2 = std::min(src.x2, std::max(o.x1, o.x2));
  o.y2 = std::min(src.y2, std::max(o.y1, o.y2));
  KRectangle pieces[4];
  int32_t nPieces = 0;
  if (nPart == PART_OPAQUE) {
    pieces[nPieces++] = o;
  } else {
    pieces[nPieces++] = KRectangle(src.x1, src.y1, src.x2, o.y1);
    pieces[nPieces++] = KRectangle(src.x1, o.y1, o.x1, o.y2);
    pieces[nPieces++] = KRectangle(o.x2, o.y1, src.x2, o.y2);
    pieces[nPieces++] = KRectangle(src.x1, o.y2, src.x2, src.y2);
  }
  for (int32_t i = 0; i < nPieces; i++) {
    const KRectangle &p = pieces[i];
    float fDX1 = p.x1 - src.x1, fDX2 = p.x2 - src.x1, fDY1 = p.y1 - src.y1, fDY2 = p.y2 - src.y1;
    if (frame.bXFlip) {
      float fX1 = fWidth - fDX2;
      fDX2 = fWidth - fDX1;
      fDX1 = fX1;
    }
    if (frame.bYFlip) {
      float fY1 = fHeight - fDY2;
      fDY2 = fHeight - fDY1;
      fDY1 = fY1;
    }
    painter.piece(p.x1, p.y1, p.x2, p.y2, fDX1, fDY1, fDX2, fDY2, frame.bXFlip, frame.bYFlip);
  }
}
}  // namespace

bool KUIImage::isOpaque() {
  KUIImageFrame *lpFrame = getCurrentFrame();
  if (!lpFrame || _lpVisual[_nCurVisual].nCrossBlendFrameIdx >= 0) return false;
  if (_fColor[3] < 1 || _fOverBrightness > 0 || !isDrawable(*lpFrame) || !lpFrame->bOpaqueRectEnabled) return false;
  // A mask graphic takes alpha from another picture.
  if (lpFrame->bArbitraryQuadEnabled || lpFrame->bEnableTiling || lpFrame->lpMaskGraphic) return false;
  const KRectangle &o = lpFrame->rcOpaque;
  if (lpFrame->bEnableXStretching && o.x1 > lpFrame->fXStretch[0] && o.x2 < lpFrame->fXStretch[1]) return false;
  if (lpFrame->bEnableYStretching && o.y1 > lpFrame->fYStretch[0] && o.y2 < lpFrame->fYStretch[1]) return false;
  return true;
}

void KUIImage::blit(float fBlend, KMatrix *lpMatrix) { drawPasses(fBlend, lpMatrix, PART_WHOLE); }
void KUIImage::blitOpaquePart(float fBlend, KMatrix *lpMatrix) { drawPasses(fBlend, lpMatrix, PART_OPAQUE); }
void KUIImage::blitTranslucentPart(float fBlend, KMatrix *lpMatrix) {
  drawPasses(fBlend, lpMatrix, PART_TRANSLUCENT);
}

void KUIImage::drawPasses(float fBlend, KMatrix *lpMatrix, int32_t nPart) {
  KUIImageFrame *lpFrame = getCurrentFrame();
  if (!lpFrame || !isDrawable(*lpFrame)) return;
  // Without a matrix given, the element's own: the passes take it by reference.
  if (!lpMatrix) {
    KMatrix absMatrix = getAbsMatrix();
    drawPasses(fBlend, &absMatrix, nPart);
    return;
  }
  const KUIImageVisual &visual = _lpVisual[_nCurVisual];
  // The cross-blend frame is drawn only when it names a frame that can be drawn.
  KUIImageFrame *lpCross = nullptr;
  int32_t nCross = visual.nCrossBlendFrameIdx;
  float fCrossFactor = visual.fCrossBlendFactor;
  if (nPart == PART_WHOLE && nCross >= 0 && nCross < _nFrames && fCrossFactor > 0 && isDrawable(_lpFrame[nCross]))
    lpCross = &_lpFrame[nCross];
  const KMatrix &elementMatrix = *lpMatrix;
  for (int32_t nPass = 0; nPass < 2; nPass++) {
    if (nPass == 1 && (_fOverBrightness <= 0 || nPart == PART_OPAQUE)) break;
    float fPassFactor = nPass == 1 ? _fOverBrightness : 1;
    drawFrame(*lpFrame, nPass, 0, fPassFactor, fBlend, elementMatrix, nPart);
    if (isBeingDestroyed(this)) return;
    if (lpCross) drawFrame(*lpCross, nPass, 1, fPassFactor * fCrossFactor, fBlend, elementMatrix, nPart);
  }
}

void KUIImage::drawFrame(KUIImageFrame &frame, int32_t nPass, int32_t nSubPass, float fFactor, float fBlend,
                         const KMatrix &elementMatrix, int32_t nPart) {
  // The frame's offset moves it in element space; the global offset on the
  // screen. Most frames have neither: their matrix is the element's own.
  bool bFrameOffset = frame.vDstOffset.x != 0 || frame.vDstOffset.y != 0;
  bool bGlobalOffset = _vGlobalDstOffset.x != 0 || _vGlobalDstOffset.y != 0;
  if (!bFrameOffset && !bGlobalOffset) {
    paintFrame(frame, nPass, nSubPass, fFactor, fBlend, elementMatrix, nPart);
    return;
  }
  KMatrix offsetMatrix = elementMatrix;
  if (bFrameOffset) offsetMatrix = translation(frame.vDstOffset.x, frame.vDstOffset.y).multiply(offsetMatrix);
  if (bGlobalOffset) offsetMatrix.multiplyInPlace(translation(_vGlobalDstOffset.x, _vGlobalDstOffset.y));
  paintFrame(frame, nPass, nSubPass, fFactor, fBlend, offsetMatrix, nPart);
}

void KUIImage::paintFrame(KUIImageFrame &frame, int32_t nPass, int32_t nSubPass, float fFactor, float fBlend,
                          const KMatrix &matrix, int32_t nPart) {
  KGraphic *lpGraphic = frame.lpGraphic;
  eVaxelAlphaOp nSrc = nPass == 1 ? K_ALPHAOP_SRCALPHA : (eVaxelAlphaOp)_nSrcAlphaOp;
  eVaxelAlphaOp nDst = nPass == 1 ? K_ALPHAOP_ONE : (eVaxelAlphaOp)_nDstAlphaOp;
  eVaxelAlphaOp nAlphaSrc = (eVaxelAlphaOp)_nAlphaSrcAlphaOp, nAlphaDst = (eVaxelAlphaOp)_nAlphaDstAlphaOp;
  bool bColorGiven = _bColorSet || nSubPass == 1 || nPass == 1;
  float fL = _fLightness, fAlpha = _fColor[3] * fFactor;
  float color[4] = {_fColor[0] * fL, _fColor[1] * fL, _fColor[2] * fL, fAlpha};
  bool bVisible = fAlpha * fBlend > 0;
  bool bMasked = frame.lpMaskGraphic != nullptr;
  KRectangle src = croppedSource(frame, _fWidth, _fHeight);

  KBatch *lpBatch = nullptr;
  bool bSaveOps = false, bSaveColor = false;
  eVaxelAlphaOp savedOps[4];
  float savedColor[4];
  if (lpGraphic->isSpliced() || bMasked) {
    setBatchedTextureExt(nullptr, K_ALPHAOP_SRCALPHA, K_ALPHAOP_INVSRCALPHA, K_ALPHAOP_SRCALPHA, K_ALPHAOP_INVSRCALPHA,
                         false, false);
    KMatrix identity;
    if (_lpWindow) _lpWindow->setWorldMatrix(&identity);
    if (!bVisible && bColorGiven) return;
    bSaveOps = _bAlphaOpsSet || nPass == 1;
    // A mask blit has no alpha of its own: the element's blend goes into the colour.
    bSaveColor = bColorGiven || bMasked;
    if (bSaveOps) {
      savedOps[0] = lpGraphic->getSrcAlphaOp();
      savedOps[1] = lpGraphic->getDstAlphaOp();
      savedOps[2] = lpGraphic->getAlphaSrcAlphaOp();
      savedOps[3] = lpGraphic->getAlphaDstAlphaOp();
      lpGraphic->setAlphaOp(nSrc, nDst, nAlphaSrc, nAlphaDst);
    }
    if (bSaveColor) {
      lpGraphic->getBlitColor(savedColor);
      if (!bColorGiven) std::copy(savedColor, savedColor + 4, color);
      if (bMasked) color[3] *= fBlend;
      lpGraphic->setBlitColor(color[0], color[1], color[2], color[3]);
    }
  } else {
    if (!bVisible || !_lpBatch) return;
    lpBatch = _lpBatch;
    bool bSharesColor = _lpBatchedGraphic == lpGraphic && _bBatchedSaveColor;
    setBatchedTextureExt(lpGraphic, nSrc, nDst, nAlphaSrc, nAlphaDst, _bAlphaOpsSet, bColorGiven);
    if (bColorGiven)
      lpGraphic->setBlitColor(color[0], color[1], color[2], color[3]);
    else if (bSharesColor && _lpBatchedGraphic == lpGraphic)
      // A coloured image drew from this graphic just before and left its
      // colour on it: an uncoloured one shows the graphic's own colour.
      lpGraphic->setBlitColor(_fBatchedSavedColor[0], _fBatchedSavedColor[1], _fBatchedSavedColor[2],
                              _fBatchedSavedColor[3]);
  }

  FramePainter painter(lpGraphic, lpBatch, matrix, fBlend);
  if (frame.bEnableXStretching || frame.bEnableYStretching) {
    drawNineSlice(painter, frame, src, _fWidth, _fHeight, _fCenterX, _fCenterY, nPart);
  } else if (nPart == PART_OPAQUE && (frame.bArbitraryQuadEnabled || frame.bEnableTiling || bMasked)) {
    // These have no opaque part.
  } else if (frame.bArbitraryQuadEnabled) {
    drawArbitraryQuad(painter, frame, _nQuadSubdivisions);
  } else if (frame.bEnableTiling) {
    drawTiles(painter, frame, _fWidth, _fHeight);
  } else if (bMasked) {
    KMatrix identity;
    if (_lpWindow) _lpWindow->setWorldMatrix(const_cast<KMatrix *>(&matrix));
    lpGraphic->blitRectMasked(src.x1, src.y1, src.x2, src.y2, frame.lpMaskGraphic, frame.rcSrcMask.x1,
                              frame.rcSrcMask.y1, frame.rcSrcMask.x2, frame.rcSrcMask.y2, 0, 0, src.x2 - src.x1,
                              src.y2 - src.y1, frame.bXFlip, frame.bYFlip);
    if (_lpWindow) _lpWindow->setWorldMatrix(&identity);
  } else {
    drawPlain(painter, frame, src, nPart);
  }

  if (bSaveOps) lpGraphic->setAlphaOp(savedOps[0], savedOps[1], savedOps[2], savedOps[3]);
  if (bSaveColor) lpGraphic->setBlitColor(savedColor[0], savedColor[1], savedColor[2], savedColor[3]);
}
