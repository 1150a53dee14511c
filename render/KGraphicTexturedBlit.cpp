// The blits every textured back end answers alike: whole-pixel destinations
// become float ones, the opaque forms draw without blending at alpha 1, and
// the geometry of each (positions in the back end's space, texture
// coordinates, turns, flips, pieces) is computed here; the back end binds and
// draws.
#include "render/KGraphicTextured.h"

#include <utility>

// Turns each blit call into strips or triangles whose corners carry positions and texture
// coordinates, and hands them to the back end's bind and draw steps. The public rectangle forms
// only widen the destination to float and choose alpha and blending; three private routines do the
// work, and a picture with splice pieces goes to the piecewise one. Each blit asks canBlit before
// it binds, and binds before it computes texture coordinates, because binding delivers the
// divisors for them. The world is set to the identity or to a turn before drawing, and a turn that
// was begun is ended in the same method.
void KGraphicTextured::blitRect(float fX1, float fY1, float fX2, float fY2, short nDestX, short nDestY, bool bFlipX,
                                bool bFlipY) {
  blitRectCommon(fX1, fY1, fX2, fY2, (float)nDestX, (float)nDestY, bFlipX, bFlipY, false);
}

void KGraphicTextured::blitRectF(float fX1, float fY1, float fX2, float fY2, float fDestX, float fDestY, bool bFlipX,
                                 bool bFlipY) {
  blitRectCommon(fX1, fY1, fX2, fY2, fDestX, fDestY, bFlipX, bFlipY, false);
}

void KGraphicTextured::blitRectBlended(float fX1, float fY1, float fX2, float fY2, short nDestX, short nDestY,
                                       bool bFlipX, bool bFlipY) {
  blitRectCommon(fX1, fY1, fX2, fY2, (float)nDestX, (float)nDestY, bFlipX, bFlipY, true);
}

void KGraphicTextured::blitRectBlendedF(float fX1, float fY1, float fX2, float fY2, float fDestX, float fDestY,
                                        bool bFlipX, bool bFlipY) {
  blitRectCommon(fX1, fY1, fX2, fY2, fDestX, fDestY, bFlipX, bFlipY, true);
}

void KGraphicTextured::blitRectTransformed(float fX1, float fY1, float fX2, float fY2, short nDestX, short nDestY,
                                           float fAngle, float fZoom, bool bFlipX, bool bFlipY, float fPivotX,
                                           float fPivotY) {
  blitTransformedCommon(fX1, fY1, fX2, fY2, (float)nDestX, (float)nDestY, fAngle, fZoom, 1.0f, bFlipX, bFlipY, fPivotX,
                        fPivotY, false);
}

void KGraphicTextured::blitRectTransformedF(float fX1, float fY1, float fX2, float fY2, float fDestX, float fDestY,
                                            float fAngle, float fZoom, bool bFlipX, bool bFlipY, float fPivotX,
                                            float fPivotY) {
  blitTransformedCommon(fX1, fY1, fX2, fY2, fDestX, fDestY, fAngle, fZoom, 1.0f, bFlipX, bFlipY, fPivotX, fPivotY,
                        false);
}

void KGraphicTextured::blitRectTransformedBlended(float fX1, float fY1, float fX2, float fY2, short nDestX,
                                                  short nDestY, float fAngle, float fZoom, float fAlpha, bool bFlipX,
                                                  bool bFlipY, float fPivotX, float fPivotY) {
  blitTransformedCommon(fX1, fY1, fX2, fY2, (float)nDestX, (float)nDestY, fAngle, fZoom, fAlpha, bFlipX, bFlipY,
                        fPivotX, fPivotY, true);
}

void KGraphicTextured::blitRectTransformedBlendedF(float fX1, float fY1, float fX2, float fY2, float fDestX,
                                                   float fDestY, float fAngle, float fZoom, float fAlpha, bool bFlipX,
                                                   bool bFlipY, float fPivotX, float fPivotY) {
  blitTransformedCommon(fX1, fY1, fX2, fY2, fDestX, fDestY, fAngle, fZoom, fAlpha, bFlipX, bFlipY, fPivotX, fPivotY,
                        true);
}

void KGraphicTextured::blitSplicedTransformedF(float fX1, float fY1, float fX2, float fY2, float fDestX, float fDestY,
                                               float fAngle, float fZoom, bool bFlipX, bool bFlipY, float fPivotX,
                                               float fPivotY) {
  blitSplicedCommon(fX1, fY1, fX2, fY2, fDestX, fDestY, fAngle, fZoom, 1.0f, bFlipX, bFlipY, fPivotX, fPivotY, false);
}

// Reaches the piecewise routine without the alpha test of blitTransformedCommon, so a spliced
// picture at alpha 0 is still sent to the device here, while blitRectTransformedBlendedF drops it.
void KGraphicTextured::blitSplicedTransformedBlendedF(float fX1, float fY1, float fX2, float fY2, float fDestX,
                                                      float fDestY, float fAngle, float fZoom, float fAlpha,
                                                      bool bFlipX, bool bFlipY, float fPivotX, float fPivotY) {
  blitSplicedCommon(fX1, fY1, fX2, fY2, fDestX, fDestY, fAngle, fZoom, fAlpha, bFlipX, bFlipY, fPivotX, fPivotY, true);
}

void KGraphicTextured::blitRectCommon(float fX1, float fY1, float fX2, float fY2, float fDestX, float fDestY,
                                      bool bFlipX, bool bFlipY, bool bBlended) {
  if (_nPieceCount) {
    // Angle 0, zoom 1 and no pivot leave the rectangle where a plain blit would put it. A 100 x 40
    // source at (10, 20) gets its centre at (60, 40), and its left edge falls at 60 - 50 = 10.
    blitSplicedCommon(fX1, fY1, fX2, fY2, fDestX, fDestY, 0, 1, 1.0f, bFlipX, bFlipY, 0, 0, bBlended);
    return;
  }
  KTexelDivisors divisors;
  // The order matters: a device that cannot draw gets no bind, and after a failed bind the
  // divisors must not be used.
  if (!canBlit() || !bindBlitTexture(0, bBlended, 1.0f, &divisors)) return;
  useBlitIdentity();
  KBlitSpace space = getBlitSpace();
  KBlitCorner strip[4];
  // Positions in the back end's space grow upwards, so the destination's y is taken from fTopY.
  // With a shift of 400 and a top of 300, the destination (10, 20) becomes (-390, 280). The source
  // offset moves a view's rectangle to its place in the shared texture: at offset 64 with divisor
  // 256, source x 0 to 32 gives 0.25 to 0.375.
  makeRectStrip(fDestX - space.fShiftX, space.fTopY - fDestY, fX2 - fX1, fY2 - fY1,
                (_fSourceOffsetX + fX1) / divisors.fU, (_fSourceOffsetY + fY1) / divisors.fV,
                (_fSourceOffsetX + fX2) / divisors.fU, (_fSourceOffsetY + fY2) / divisors.fV, bFlipX, bFlipY, strip);
  drawBlitStrip(strip, 1.0f);
}

void KGraphicTextured::blitTransformedCommon(float fX1, float fY1, float fX2, float fY2, float fDestX, float fDestY,
                                             float fAngle, float fZoom, float fAlpha, bool bFlipX, bool bFlipY,
                                             float fPivotX, float fPivotY, bool bBlended) {
  // Written as negated comparisons so that NaN is refused along with zero and negative values.
  // Alpha counts only when blending.
  if (!(fZoom > 0) || (bBlended && !(fAlpha > 0))) return;
  if (_nPieceCount) {
    blitSplicedCommon(fX1, fY1, fX2, fY2, fDestX, fDestY, fAngle, fZoom, fAlpha, bFlipX, bFlipY, fPivotX, fPivotY,
                      bBlended);
    return;
  }
  KTexelDivisors divisors;
  if (!canBlit() || !bindBlitTexture(0, bBlended, fAlpha, &divisors)) return;
  // The distance from the rectangle's top left corner to the point it turns about. A 100 x 40
  // source with pivot (-50, -20) gives (0, 0) and so turns about that corner.
  float fHalfX = (fX2 - fX1) / 2 + fPivotX, fHalfY = (fY2 - fY1) / 2 + fPivotY;
  KBlitSpace space = getBlitSpace();
  // The turning point goes into the world and the strip is laid around the origin, starting at
  // minus the half sizes, so turn and zoom leave that point fixed rather than the top left corner.
  // A 100 wide source at x 10 with zoom 2 and no pivot keeps its centre at 60 and starts at -40.
  beginBlitTurn({fAngle, fZoom, fDestX + fHalfX - space.fShiftX, space.fTopY - fDestY - fHalfY});
  KBlitCorner strip[4];
  makeRectStrip(-fHalfX, fHalfY, fX2 - fX1, fY2 - fY1, (_fSourceOffsetX + fX1) / divisors.fU,
                (_fSourceOffsetY + fY1) / divisors.fV, (_fSourceOffsetX + fX2) / divisors.fU,
                (_fSourceOffsetY + fY2) / divisors.fV, bFlipX, bFlipY, strip);
  drawBlitStrip(strip, bBlended ? fAlpha : 1.0f);
  // The early returns all come before beginBlitTurn, which keeps the two calls paired; a return
  // added between them would leave the turn in force for later strips.
  endBlitTurn();
}

void KGraphicTextured::blitSplicedCommon(float fX1, float fY1, float fX2, float fY2, float fDestX, float fDestY,
                                         float fAngle, float fZoom, float fAlpha, bool bFlipX, bool bFlipY,
                                         float fPivotX, float fPivotY, bool bBlended) {
  // The alpha is not tested: factors that ignore the source's alpha (a
  // multiply) still show the picture at alpha 0.
  if (!_nPieceCount || !(fZoom > 0) || !canBlit()) return;
  float fHalfX = (fX2 - fX1) / 2 + fPivotX, fHalfY = (fY2 - fY1) / 2 + fPivotY;
  KBlitSpace space = getBlitSpace();
  KSplicedPart parts[K_MAXSPLICEPIECES];
  // The parts are placed relative to the turning point. The flips are needed here as well as in
  // each strip, since mirroring a picture moves its pieces to the other side besides mirroring
  // what each one shows.
  int32_t nParts = getSplicedParts(_nPieceCount, _pieces, _fWidth, _fHeight, fX1, fY1, fX2, fY2, fHalfX, fHalfY,
                                   bFlipX, bFlipY, parts);
  // One turn serves the whole loop, so the pieces move as a single picture about a shared point.
  beginBlitTurn({fAngle, fZoom, fDestX + fHalfX - space.fShiftX, space.fTopY - fDestY - fHalfY});
  for (int32_t i = 0; i < nParts; i++) {
    const KSplicedPart &part = parts[i];
    KTexelDivisors divisors;
    // A piece without a texture is left out and the others are still drawn; going on instead of
    // returning also makes sure endBlitTurn is reached.
    if (!bindBlitTexture(part.nTexture, bBlended, fAlpha, &divisors)) continue;
    KBlitCorner strip[4];
    // Parts count y downwards, hence the sign change. The divisors belong to this piece's texture:
    // a part 62 wide from texel 1 with divisor 64 runs from 1/64 to 63/64.
    makeRectStrip(part.fX, -part.fY, part.fWidth, part.fHeight, part.fTexX / divisors.fU, part.fTexY / divisors.fV,
                  (part.fTexX + part.fWidth) / divisors.fU, (part.fTexY + part.fHeight) / divisors.fV, bFlipX, bFlipY,
                  strip);
    drawBlitStrip(strip, bBlended ? fAlpha : 1.0f);
  }
  endBlitTurn();
}

void KGraphicTextured::blitStretchTransformed(float fX1, float fY1, float fX2, float fY2, float fDestX1,
                                              float fDestY1, float fDestX2, float fDestY2, float fAlpha, float fAngle,
                                              bool bFlipX, bool bFlipY, float fPivotX, float fPivotY) {
  // Back ends that answer false here go on to draw at alpha 0.
  if (skipsClearStretch() && !(fAlpha > 0)) return;
  KTexelDivisors divisors;
  if (!canBlit() || !bindBlitTexture(0, true, fAlpha, &divisors)) return;
  // The halves come from the destination, because the strip is built at its final size and the
  // turn's zoom stays 1. A source 32 wide sent to x 10 to 110 becomes a strip 100 wide centred at
  // 60; the source corners only choose the texels.
  float fHalfX = (fDestX2 - fDestX1) / 2 + fPivotX, fHalfY = (fDestY2 - fDestY1) / 2 + fPivotY;
  KBlitSpace space = getBlitSpace();
  beginBlitTurn({fAngle, 1.0f, fDestX1 + fHalfX - space.fShiftX, space.fTopY - fDestY1 - fHalfY});
  KBlitCorner strip[4];
  makeRectStrip(-fHalfX, fHalfY, fDestX2 - fDestX1, fDestY2 - fDestY1, (_fSourceOffsetX + fX1) / divisors.fU,
                (_fSourceOffsetY + fY1) / divisors.fV, (_fSourceOffsetX + fX2) / divisors.fU,
                (_fSourceOffsetY + fY2) / divisors.fV, bFlipX, bFlipY, strip);
  drawBlitStrip(strip, fAlpha);
  endBlitTurn();
}

void KGraphicTextured::blitQuad(float fSX1, float fSY1, float fSX2, float fSY2, float fSX3, float fSY3, float fSX4,
                                float fSY4, float fDX1, float fDY1, float fDX2, float fDY2, float fDX3, float fDY3,
                                float fDX4, float fDY4, float fAlpha) {
  if (!canBlit()) return;
  KBlitSpace space = getBlitSpace();
  float sx = space.fShiftX, ty = space.fTopY;
  KTexelDivisors divisors;
  if (!_nPieceCount) {
    if (!bindBlitTexture(0, true, fAlpha, &divisors)) return;
    useBlitIdentity();
    float fU = divisors.fU, fV = divisors.fV, fOX = _fSourceOffsetX, fOY = _fSourceOffsetY;
    // Corners given around the quad, drawn as the strip 1, 2, 4, 3.
    const KBlitCorner strip[4] = {{fDX1 - sx, ty - fDY1, (fOX + fSX1) / fU, (fOY + fSY1) / fV},
                                  {fDX2 - sx, ty - fDY2, (fOX + fSX2) / fU, (fOY + fSY2) / fV},
                                  {fDX4 - sx, ty - fDY4, (fOX + fSX4) / fU, (fOY + fSY4) / fV},
                                  {fDX3 - sx, ty - fDY3, (fOX + fSX3) / fU, (fOY + fSY3) / fV}};
    // This order gives the triangles 1-2-4 and 2-4-3, which meet along one diagonal. In the order
    // 1, 2, 3, 4 they would overlap and leave part of the quad bare.
    drawBlitStrip(strip, fAlpha);
    return;
  }
  // A spliced picture: the quad cut to each piece, in triangles.
  useBlitIdentity();
  SplicePiece entries[K_MAXSPLICEPIECES];
  int32_t nEntries = getPiecesInRect(_nPieceCount, _pieces, _fWidth, _fHeight, entries);
  // Source and destination corners are matched by index, so both lists must keep the same order
  // around the quad.
  const float source[8] = {fSX1, fSY1, fSX2, fSY2, fSX3, fSY3, fSX4, fSY4};
  const float dest[8] = {fDX1, fDY1, fDX2, fDY2, fDX3, fDY3, fDX4, fDY4};
  for (int32_t e = 0; e < nEntries; e++) {
    KQuadPieceTriangle triangles[32];
    int32_t nTriangles = getQuadPieceTriangles(source, dest, entries[e], triangles);
    // A piece the quad does not touch yields no triangles and is passed over before its texture is
    // bound.
    if (nTriangles == 0 || !bindBlitTexture(entries[e].nTexture, true, fAlpha, &divisors)) continue;
    for (int32_t n = 0; n < nTriangles; n++) {
      const KQuadPieceTriangle &from = triangles[n];
      KBlitCorner triangle[3];
      for (int k = 0; k < 3; k++) {
        // Each corner has its own texel within the piece's texture, so the divisors of the piece
        // just bound apply, not those of an earlier one.
        triangle[k] = {from.fDestX[k] - sx, ty - from.fDestY[k], from.fTexX[k] / divisors.fU,
                       from.fTexY[k] / divisors.fV};
      }
      drawBlitTriangle(triangle, fAlpha);
    }
  }
}

void KGraphicTextured::blitRectMasked(float fX1, float fY1, float fX2, float fY2, KGraphic *lpMask, float fMaskX1,
                                      float fMaskY1, float fMaskX2, float fMaskY2, float fDestX1, float fDestY1,
                                      float fDestX2, float fDestY2, bool bFlipX, bool bFlipY) {
  // Masks are graphics of the same back end.
  KGraphicTextured *lpMaskGraphic = static_cast<KGraphicTextured *>(lpMask);
  // A null mask stays null through the cast and draws nothing. The cast checks no types at run
  // time, so the caller must pass a graphic of this back end.
  if (!lpMaskGraphic || !canBlit()) return;
  useBlitIdentity();
  KTexelDivisors divisors, maskDivisors;
  if (!bindMaskedBlit(lpMaskGraphic, &divisors, &maskDivisors)) return;
  KBlitSpace space = getBlitSpace();
  float fLeft = fDestX1 - space.fShiftX, fRight = fDestX2 - space.fShiftX;
  float fTop = space.fTopY - fDestY1, fBottom = space.fTopY - fDestY2;
  // Flips swap the destination edges and leave both sets of texture coordinates alone, so picture
  // and mask are mirrored together and stay aligned.
  if (bFlipX) std::swap(fLeft, fRight);
  if (bFlipY) std::swap(fTop, fBottom);
  float u1 = (_fSourceOffsetX + fX1) / divisors.fU, v1 = (_fSourceOffsetY + fY1) / divisors.fV;
  float u2 = (_fSourceOffsetX + fX2) / divisors.fU, v2 = (_fSourceOffsetY + fY2) / divisors.fV;
  // The mask can be a view too, with an offset and divisors apart from the picture's. Mask x 0 to
  // 32 at offset 96 with divisor 128 gives 0.75 to 1.
  float fMOX = lpMaskGraphic->_fSourceOffsetX, fMOY = lpMaskGraphic->_fSourceOffsetY;
  float mu1 = (fMOX + fMaskX1) / maskDivisors.fU, mv1 = (fMOY + fMaskY1) / maskDivisors.fV;
  float mu2 = (fMOX + fMaskX2) / maskDivisors.fU, mv2 = (fMOY + fMaskY2) / maskDivisors.fV;
  const KMaskedCorner strip[4] = {{fLeft, fTop, u1, v1, mu1, mv1},
                                  {fRight, fTop, u2, v1, mu2, mv1},
                                  {fLeft, fBottom, u1, v2, mu1, mv2},
                                  {fRight, fBottom, u2, v2, mu2, mv2}};
  drawMaskedStrip(strip);
}
