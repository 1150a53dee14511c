// The drawing operations every renderer's batch shares: room in the ring,
// positions, colours and texture coordinates of each primitive.
#include <math.h>
#include <string.h>

#include <utility>

#include "render/KBatch.h"
#include "render/KColor.h"
#include "render/KGraphic.h"

namespace {

float toRadians(float fDegrees) { return fDegrees * 3.1415927f / 180.0f; }

}  // namespace

// The slow half of makeRoom: it ends a run that cannot take the operation, opens a new one and
// records its primitive. On false nothing may be written to the ring, so callers return at once.
// On true the ring is open with nVertices free slots after the pending ones.
bool KBatch::makeRoomAfterFlush(int32_t nVertices, int32_t nPrimitive) {
  // Kind 2 has no vertex array; kinds 0 and 1 draw into theirs.
  if (!_bActive || (!_lpVerticesTL && !_lpVerticesL)) return false;
  // One run holds one primitive, so a line after triangles forces a flush even with room left.
  // K_BATCH_PRIM_NONE clashes with nothing.
  bool bOtherType = _nPendingPrimitive != K_BATCH_PRIM_NONE && _nPendingPrimitive != nPrimitive;
  // With a capacity of 100, a start of 60 and 36 pending, a rectangle's 6 vertices would end at
  // 102, so the run is flushed first.
  if (_nRingStart + _nPending + nVertices > _nCapacity || bOtherType) {
    // Kept across endBatch so that the new batch is begun for the same graphic.
    KGraphic *lpGraphic = _lpGraphic;
    endBatch();
    dropWaiting();  // what the device refused to draw
    // The new run starts at the front of the ring. With the old start kept, the space before it
    // would stay out of reach.
    _nRingStart = 0;
    beginBatch(lpGraphic);
    // A capacity below the operation's size, or no device buffer to reopen
    // the batch with, leaves no room: the operation is dropped.
    if (!_bActive || _nPending + nVertices > _nCapacity) return false;
  }
  // Opened only for the first vertices of a run; later operations go on writing through the same
  // _lpRing.
  if (_nPending == 0 && !_bRingLocked) openRing();
  // Recorded only once room is certain, since the next operation compares its own primitive with
  // this one.
  _nPendingPrimitive = nPrimitive;
  return true;
}

// Most operations continue a run of their own primitive with room left: a
// few comparisons, in line.
inline bool KBatch::makeRoom(int32_t nVertices, int32_t nPrimitive) {
  // Pending vertices mean that an earlier operation has already opened the ring, so this path can
  // skip openRing. With none pending the slow path must run.
  if (_nPendingPrimitive == nPrimitive && _nPending > 0 && _bActive &&
      _nRingStart + _nPending + nVertices <= _nCapacity) {
    return true;
  }
  return makeRoomAfterFlush(nVertices, nPrimitive);
}

// Reserves nCount slots and returns the first. It checks no bounds, so makeRoom must have granted
// at least as many. The slots count as pending at once, so the caller has to fill each of them.
// With a start of 60 and 12 pending, a request for 6 returns vertex 72 and leaves 18 pending.
KBatchVertexTL *KBatch::takeScreenVertices(int32_t nCount) {
  KBatchVertexTL *lpVertices = (KBatchVertexTL *)_lpRing + _nRingStart + _nPending;
  _nPending += nCount;
  return lpVertices;
}

// As takeScreenVertices, but stepping by the size of the world vertex. The two layouts differ in
// size, so a run must use the one that belongs to _nKind throughout.
KBatchVertexL *KBatch::takeWorldVertices(int32_t nCount) {
  KBatchVertexL *lpVertices = (KBatchVertexL *)_lpRing + _nRingStart + _nPending;
  _nPending += nCount;
  return lpVertices;
}

// Reads the depth straight through the pointer where there is one, and asks getBlitDepth
// otherwise.
inline float KBatch::getCurrentBlitDepth() { return _lpBlitDepth ? *_lpBlitDepth : getBlitDepth(); }

// A disabled mapping is replaced by scale 1 and offset 0, so callers apply one formula without
// testing the flag again.
KBatchScreenMapping KBatch::getEnabledMapping() {
  KBatchScreenMapping m = getScreenMapping();
  if (!m.bEnabled) m = {false, 1, 1, 0, 0};
  return m;
}

namespace {

// A corner's vertex of each kind, its position already shifted.
KBatchVertexTL screenVertex(const KBatchScreenMapping &m, float fX, float fY, float fZ, uint32_t nColor, float fU,
                            float fV) {
  // An rhw of 1 means no perspective; projectedTriangle overwrites it with its own value.
  return {m.fScaleX * fX + m.fOffsetX, m.fScaleY * fY + m.fOffsetY, fZ, 1.0f, nColor, fU, fV};
}

KBatchVertexL worldVertex(float fX, float fY, float fZ, uint32_t nColor, float fU, float fV) {
  // Game y grows downward and world y upward, hence the sign. The caller adds the pixel shift
  // before this.
  return {fX, -fY, fZ, nColor, fU, fV};
}

// The two triangles of corners TL, TR, BR, BL: (1, 2, 4) and (2, 3, 4).
template <class Vertex>
void writeQuad(Vertex *lpOut, const Vertex &c1, const Vertex &c2, const Vertex &c3, const Vertex &c4) {
  // Both triangles share the edge from top right to bottom left and run round in the same
  // direction, so they face the same way.
  lpOut[0] = c1;
  lpOut[1] = c2;
  lpOut[2] = c4;
  lpOut[3] = c2;
  lpOut[4] = c3;
  lpOut[5] = c4;
}

// The two triangles of an unturned rectangle in world positions, from its
// sides: each vertex written once, straight into the ring.
inline void writeWorldRect(KBatchVertexL *lpOut, float fLeft, float fTop, float fRight, float fBottom, float fZ,
                           uint32_t nColor, float fU1, float fV1, float fU2, float fV2) {
  // The two corners on the shared diagonal are built once and used by both triangles. The sides
  // arrive shifted and with y already negated; nothing is adjusted here.
  const KBatchVertexL topRight = {fRight, fTop, fZ, nColor, fU2, fV1}, bottomLeft = {fLeft, fBottom, fZ, nColor, fU1, fV2};
  lpOut[0] = {fLeft, fTop, fZ, nColor, fU1, fV1};
  lpOut[1] = topRight;
  lpOut[2] = bottomLeft;
  lpOut[3] = topRight;
  lpOut[4] = {fRight, fBottom, fZ, nColor, fU2, fV2};
  lpOut[5] = bottomLeft;
}

}  // namespace

// Writes corners as they come, one vertex each, for lines and single triangles. The caller must
// have got room for nCount vertices from makeRoom.
void KBatch::appendCorners(const Corner *lpCorners, int32_t nCount) {
  // Depth and mapping are read once per operation, the kind decides the loop.
  float fZ = getCurrentBlitDepth(), fShift = _answers.fPixelShift;
  if (_nKind == K_BATCH_DYNTL) {
    KBatchScreenMapping m = getEnabledMapping();
    KBatchVertexTL *lpOut = takeScreenVertices(nCount);
    for (int32_t i = 0; i < nCount; i++) {
      const Corner &c = lpCorners[i];
      // The shift is added before the mapping scales the position, so a shift of -0.5 under a
      // scale of 2 moves the vertex by a whole pixel.
      lpOut[i] = screenVertex(m, c.x + fShift, c.y + fShift, fZ, c.nColor, c.u, c.v);
    }
  } else {
    KBatchVertexL *lpOut = takeWorldVertices(nCount);
    for (int32_t i = 0; i < nCount; i++) {
      const Corner &c = lpCorners[i];
      lpOut[i] = worldVertex(c.x + fShift, c.y + fShift, fZ, c.nColor, c.u, c.v);
    }
  }
}

// The screen-position half of appendRect. Shift, scale and offset apply in the same order as in
// appendCorners: with scale 2, offset 10 and no shift, sides at 5 and 15 land at 20 and 40.
void KBatch::appendScreenRect(float fX1, float fY1, float fX2, float fY2, float fU1, float fV1, float fU2, float fV2,
                              uint32_t nColor) {
  float fZ = getCurrentBlitDepth(), fShift = _answers.fPixelShift;
  KBatchScreenMapping m = getEnabledMapping();
  float fLeft = m.fScaleX * (fX1 + fShift) + m.fOffsetX, fRight = m.fScaleX * (fX2 + fShift) + m.fOffsetX;
  float fTop = m.fScaleY * (fY1 + fShift) + m.fOffsetY, fBottom = m.fScaleY * (fY2 + fShift) + m.fOffsetY;
  writeQuad(takeScreenVertices(6), KBatchVertexTL{fLeft, fTop, fZ, 1.0f, nColor, fU1, fV1},
            KBatchVertexTL{fRight, fTop, fZ, 1.0f, nColor, fU2, fV1},
            KBatchVertexTL{fRight, fBottom, fZ, 1.0f, nColor, fU2, fV2},
            KBatchVertexTL{fLeft, fBottom, fZ, 1.0f, nColor, fU1, fV2});
}

// Each side's coordinate is worked out once for the two corners on it; world
// positions, the common kind, in line.
inline void KBatch::appendRect(float fX1, float fY1, float fX2, float fY2, float fU1, float fV1, float fU2, float fV2,
                               uint32_t nColor) {
  if (_nKind == K_BATCH_DYNTL) {
    appendScreenRect(fX1, fY1, fX2, fY2, fU1, fV1, fU2, fV2, nColor);
    return;
  }
  float fZ = getCurrentBlitDepth(), fShift = _answers.fPixelShift;
  // The shift is added before y is negated, as worldVertex's callers do: y = 10 with a shift of
  // -0.5 gives -9.5. Negating first would give -10.5, a pixel away from the same edge drawn
  // through appendQuad.
  float fLeft = fX1 + fShift, fRight = fX2 + fShift, fTop = -(fY1 + fShift), fBottom = -(fY2 + fShift);
  writeWorldRect(takeWorldVertices(6), fLeft, fTop, fRight, fBottom, fZ, nColor, fU1, fV1, fU2, fV2);
}

// Takes corners that need not form an upright rectangle, each with its own colour and texture
// point. They must go round the outline, because writeQuad splits the quad between the second and
// the fourth.
void KBatch::appendQuad(const Corner &c1, const Corner &c2, const Corner &c3, const Corner &c4) {
  // Each corner is placed once, then written to its triangles.
  float fZ = getCurrentBlitDepth(), fShift = _answers.fPixelShift;
  if (_nKind == K_BATCH_DYNTL) {
    KBatchScreenMapping m = getEnabledMapping();
    auto place = [&](const Corner &c) { return screenVertex(m, c.x + fShift, c.y + fShift, fZ, c.nColor, c.u, c.v); };
    writeQuad(takeScreenVertices(6), place(c1), place(c2), place(c3), place(c4));
  } else {
    auto place = [&](const Corner &c) { return worldVertex(c.x + fShift, c.y + fShift, fZ, c.nColor, c.u, c.v); };
    writeQuad(takeWorldVertices(6), place(c1), place(c2), place(c3), place(c4));
  }
}

// Source points count in texels from the graphic's own origin (_fSourceX, _fSourceY). With an
// origin of 32, a point at 16 and a texel width of 1/256, u is 48/256 = 0.1875.
KBatch::Corner KBatch::textured(float fX, float fY, float fSX, float fSY, uint32_t nColor) {
  return {fX, fY, (_fSourceX + fSX) * _fTexelWidth, (_fSourceY + fSY) * _fTexelHeight, nColor};
}

// Keeps the last packed colour with the five floats it came from, so a run of sprites in one
// colour packs it once. It reads _lpGraphic, so callers go through the batch's active check first.
inline uint32_t KBatch::blitColor(float fAlpha) {
  // Packed again only when the graphic's colour or the alpha changed.
  const float *c = _lpGraphic->_fBlitColor;
  // Compared bit for bit: the same bits pack the same colour.
  if (memcmp(c, _fPackedFrom, 4 * sizeof(float)) != 0 || fAlpha != _fPackedFrom[4]) {
    _nPackedColor = deviceColor(kPackBlitColor(c, fAlpha));
    // The inputs are stored along with the result, or the next comparison would match a stale
    // colour. A NaN alpha never compares equal and is packed anew each time.
    _fPackedFrom[0] = c[0], _fPackedFrom[1] = c[1], _fPackedFrom[2] = c[2], _fPackedFrom[3] = c[3];
    _fPackedFrom[4] = fAlpha;
  }
  return _nPackedColor;
}

// Multiplies the graphic's blit colour channel by channel: a red of 0.8 times 0.5 gives 0.4. It
// leaves blitColor's stored colour alone, so differing corner colours do not displace it.
uint32_t KBatch::blitColorTimes(float fR, float fG, float fB, float fA) {
  const float *c = _lpGraphic->_fBlitColor;
  return deviceColor(kPackColor(c[0] * fR, c[1] * fG, c[2] * fB, c[3] * fA));
}

void KBatch::drawLine(float fX1, float fY1, float fX2, float fY2, float fR, float fG, float fB, float fA) {
  // Written as a negation so that a NaN alpha is rejected as well as zero and below. It stands
  // before makeRoom so that an invisible line does not flush a run of triangles.
  if (!(fA > 0) || !makeRoom(2, K_BATCH_PRIM_LINES)) return;
  uint32_t nColor = deviceColor(kPackColor(fR, fG, fB, fA));
  const Corner corners[2] = {{fX1, fY1, 0, 0, nColor}, {fX2, fY2, 0, 0, nColor}};
  appendCorners(corners, 2);
}

void KBatch::drawTriangle(float fX1, float fY1, float fX2, float fY2, float fX3, float fY3, float fR, float fG,
                          float fB, float fA) {
  // The primitive is the one the blits use, so triangles, rectangles and blits can follow one
  // another in a run.
  if (!(fA > 0) || !makeRoom(3, K_BATCH_PRIM_TRIANGLES)) return;
  uint32_t nColor = deviceColor(kPackColor(fR, fG, fB, fA));
  const Corner corners[3] = {{fX1, fY1, 0, 0, nColor}, {fX2, fY2, 0, 0, nColor}, {fX3, fY3, 0, 0, nColor}};
  appendCorners(corners, 3);
}

void KBatch::drawRect(float fX1, float fY1, float fX2, float fY2, float fR, float fG, float fB, float fA) {
  if (!(fA > 0) || !makeRoom(6, K_BATCH_PRIM_TRIANGLES)) return;
  appendRect(fX1, fY1, fX2, fY2, 0, 0, 0, 0, deviceColor(kPackColor(fR, fG, fB, fA)));
}

// Draws a source rectangle onto a destination rectangle, turned by fAngle degrees about the pivot.
// Without a turn the sides stay upright and appendRect needs only four coordinates; otherwise each
// corner is turned and goes through appendQuad.
void KBatch::blitRectangle(float fSX1, float fSY1, float fSX2, float fSY2, float fX1, float fY1, float fX2, float fY2,
                           float fAngle, float fPivotX, float fPivotY, float fAlpha, bool bFlipX, bool bFlipY) {
  if (!makeRoom(6, K_BATCH_PRIM_TRIANGLES)) return;
  // Flips exchange source sides and leave the destination alone: for a source from 0 to 16, the
  // left edge then shows texel 16. The picture is thus mirrored before it is turned.
  if (bFlipX) std::swap(fSX1, fSX2);
  if (bFlipY) std::swap(fSY1, fSY2);
  uint32_t nColor = blitColor(fAlpha);
  if (fAngle == 0.0f) {
    appendRect(fX1, fY1, fX2, fY2, (_fSourceX + fSX1) * _fTexelWidth, (_fSourceY + fSY1) * _fTexelHeight,
               (_fSourceX + fSX2) * _fTexelWidth, (_fSourceY + fSY2) * _fTexelHeight, nColor);
    return;
  }
  // Counter-clockwise on screen, where y grows downward.
  float fCorners[4][2] = {{fX1, fY1}, {fX2, fY1}, {fX2, fY2}, {fX1, fY2}};
  // At 90 degrees c is 0 and s is 1, so a corner 10 to the right of the pivot moves to 10 above
  // it, which is y - 10 on screen.
  float c = cosf(toRadians(fAngle)), s = sinf(toRadians(fAngle));
  for (float *p : fCorners) {
    float fVX = p[0] - fPivotX, fVY = p[1] - fPivotY;
    p[0] = fPivotX + fVX * c + fVY * s;
    p[1] = fPivotY - fVX * s + fVY * c;
  }
  // The texture points stay with their corners, in the order top left, top right, bottom right,
  // bottom left.
  appendQuad(textured(fCorners[0][0], fCorners[0][1], fSX1, fSY1, nColor),
             textured(fCorners[1][0], fCorners[1][1], fSX2, fSY1, nColor),
             textured(fCorners[2][0], fCorners[2][1], fSX2, fSY2, nColor),
             textured(fCorners[3][0], fCorners[3][1], fSX1, fSY2, nColor));
}

// Draws at the source's own size. The test below includes makeRoom's quick conditions, and
// whatever fails it goes to blitRectAfterFlush. Both routes must place a sprite identically, so a
// change to the arithmetic of one belongs in the other too.
void KBatch::blitRect(float fSX1, float fSY1, float fSX2, float fSY2, float fDestX, float fDestY, bool bFlipX,
                      bool bFlipY) {
  // The common sprite: unturned, unzoomed, of the graphic's own colour, in
  // world positions, continuing a run, with the depth where the back end
  // keeps it. Written here without a call, so that nothing is saved around one.
  if (!_lpBlitDepth || _nKind != K_BATCH_DYNL || _nPendingPrimitive != K_BATCH_PRIM_TRIANGLES || _nPending <= 0 ||
      !_bActive || _nRingStart + _nPending + 6 > _nCapacity) {
    // The source sides are passed on unswapped, because the callee applies the flips itself.
    blitRectAfterFlush(fSX1, fSY1, fSX2, fSY2, fDestX, fDestY, bFlipX, bFlipY);
    return;
  }
  // The far sides are worked out before the flips swap the source: from x = 100 a source of 16 to
  // 48 ends at 132, but after a swap it would end at 68.
  float fX2 = fDestX + fSX2 - fSX1, fY2 = fDestY + fSY2 - fSY1;
  if (bFlipX) std::swap(fSX1, fSX2);
  if (bFlipY) std::swap(fSY1, fSY2);
  float fZ = *_lpBlitDepth, fShift = _answers.fPixelShift;
  float fLeft = fDestX + fShift, fRight = fX2 + fShift, fTop = -(fDestY + fShift), fBottom = -(fY2 + fShift);
  float fU1 = (_fSourceX + fSX1) * _fTexelWidth, fV1 = (_fSourceY + fSY1) * _fTexelHeight;
  float fU2 = (_fSourceX + fSX2) * _fTexelWidth, fV2 = (_fSourceY + fSY2) * _fTexelHeight;
  uint32_t nColor = blitColor(1);
  writeWorldRect(takeWorldVertices(6), fLeft, fTop, fRight, fBottom, fZ, nColor, fU1, fV1, fU2, fV2);
}

// The general route of blitRect: makeRoom may flush or open the ring, and appendRect chooses the
// vertex kind.
void KBatch::blitRectAfterFlush(float fSX1, float fSY1, float fSX2, float fSY2, float fDestX, float fDestY,
                                bool bFlipX, bool bFlipY) {
  if (!makeRoom(6, K_BATCH_PRIM_TRIANGLES)) return;
  float fX2 = fDestX + fSX2 - fSX1, fY2 = fDestY + fSY2 - fSY1;
  if (bFlipX) std::swap(fSX1, fSX2);
  if (bFlipY) std::swap(fSY1, fSY2);
  appendRect(fDestX, fDestY, fX2, fY2, (_fSourceX + fSX1) * _fTexelWidth, (_fSourceY + fSY1) * _fTexelHeight,
             (_fSourceX + fSX2) * _fTexelWidth, (_fSourceY + fSY2) * _fTexelHeight, blitColor(1));
}

// Turns zoom and centre offset into a destination rectangle and a pivot for blitRectangle. The
// point fDestX + fHalfW, fDestY + fHalfH stays in place under both zoom and turn.
void KBatch::blitRectFx(float fSX1, float fSY1, float fSX2, float fSY2, float fDestX, float fDestY, float fAngle,
                        float fZoom, float fAlpha, bool bFlipX, bool bFlipY, float fCenterX, float fCenterY) {
  // Also rejects NaN, and keeps a zoom of zero or below from producing an empty or inverted
  // rectangle.
  if (!(fZoom > 0) || !(fAlpha > 0)) return;
  float fHalfW = (fSX2 - fSX1) / 2 + fCenterX, fHalfH = (fSY2 - fSY1) / 2 + fCenterY;
  // A source 40 wide at x = 100 with zoom 2 and no centre offset spans 80 to 160, still centred on
  // 120.
  float fX1 = fDestX + fHalfW - fHalfW * fZoom, fY1 = fDestY + fHalfH - fHalfH * fZoom;
  float fX2 = fX1 + (fSX2 - fSX1) * fZoom, fY2 = fY1 + (fSY2 - fSY1) * fZoom;
  // The pivot is that same fixed point, found from the zoomed rectangle. With a centre offset of 5
  // the example spans 75 to 155, and the pivot is 75 + 40 + 10 = 125, which is 100 + 25.
  blitRectangle(fSX1, fSY1, fSX2, fSY2, fX1, fY1, fX2, fY2, fAngle, fX1 + (fX2 - fX1) / 2 + fZoom * fCenterX,
                fY1 + (fY2 - fY1) / 2 + fZoom * fCenterY, fAlpha, bFlipX, bFlipY);
}

// An angle of exactly 0 leads blitRectangle onto its unturned path, so no sine or cosine is
// computed.
void KBatch::blitRectZoom(float fSX1, float fSY1, float fSX2, float fSY2, float fDestX, float fDestY, float fZoom,
                          float fAlpha, float fCenterX, float fCenterY) {
  blitRectFx(fSX1, fSY1, fSX2, fSY2, fDestX, fDestY, 0, fZoom, fAlpha, false, false, fCenterX, fCenterY);
}

// Corners pair up by number, source 1 with destination 1, and must go round the outline. The
// texture is interpolated separately in the triangles 1, 2, 4 and 2, 3, 4.
void KBatch::blitQuad(float fSX1, float fSY1, float fSX2, float fSY2, float fSX3, float fSY3, float fSX4, float fSY4,
                      float fX1, float fY1, float fX2, float fY2, float fX3, float fY3, float fX4, float fY4,
                      float fAlpha) {
  if (!makeRoom(6, K_BATCH_PRIM_TRIANGLES)) return;
  uint32_t nColor = blitColor(fAlpha);
  appendQuad(textured(fX1, fY1, fSX1, fSY1, nColor), textured(fX2, fY2, fSX2, fSY2, nColor),
             textured(fX3, fY3, fSX3, fSY3, nColor), textured(fX4, fY4, fSX4, fSY4, nColor));
}

// As blitQuad, but each corner multiplies the graphic's blit colour by its own; corners of 1, 1,
// 1, 1 leave that colour as it is.
void KBatch::blitQuadColors(float fSX1, float fSY1, float fSX2, float fSY2, float fSX3, float fSY3, float fSX4,
                            float fSY4, float fX1, float fY1, float fX2, float fY2, float fX3, float fY3, float fX4,
                            float fY4, float fR1, float fG1, float fB1, float fA1, float fR2, float fG2, float fB2,
                            float fA2, float fR3, float fG3, float fB3, float fA3, float fR4, float fG4, float fB4,
                            float fA4) {
  if (!makeRoom(6, K_BATCH_PRIM_TRIANGLES)) return;
  appendQuad(textured(fX1, fY1, fSX1, fSY1, blitColorTimes(fR1, fG1, fB1, fA1)),
             textured(fX2, fY2, fSX2, fSY2, blitColorTimes(fR2, fG2, fB2, fA2)),
             textured(fX3, fY3, fSX3, fSY3, blitColorTimes(fR3, fG3, fB3, fA3)),
             textured(fX4, fY4, fSX4, fSY4, blitColorTimes(fR4, fG4, fB4, fA4)));
}

// The shared end of the projected blits. lpSource holds x, y per corner and lpVertices holds x, y,
// z, w. Each vertex keeps its own z in place of the current blit depth.
void KBatch::projectedTriangle(const float *lpSource, const float *lpVertices, const uint32_t *lpColors) {
  // A vertex at w = 0 lies at infinity: the triangle is left out rather than
  // sending an infinite rhw to the device.
  for (int i = 0; i < 3; i++) {
    float fRhw = fabsf(1.0f / lpVertices[i * 4 + 3]);
    if (!isfinite(fRhw)) return;
  }
  // Needs the screen vertex array, because the world vertex has no rhw field. The w test comes
  // earlier, so a triangle left out does not disturb the run.
  if (!_lpVerticesTL || !makeRoom(3, K_BATCH_PRIM_TRIANGLES)) return;
  float fShift = _answers.fPixelShift;
  KBatchScreenMapping m = getEnabledMapping();
  KBatchVertexTL *lpOut = takeScreenVertices(3);
  for (int i = 0; i < 3; i++) {
    const float *v = lpVertices + i * 4;
    Corner c = textured(v[0], v[1], lpSource[i * 2], lpSource[i * 2 + 1], lpColors[i]);
    KBatchVertexTL vertex = screenVertex(m, c.x + fShift, c.y + fShift, v[2], c.nColor, c.u, c.v);
    // The device uses rhw to correct the texture for perspective. The sign of w is dropped: 2
    // gives 0.5 and -4 gives 0.25.
    vertex.rhw = fabsf(1.0f / v[3]);
    lpOut[i] = vertex;
  }
}

void KBatch::blitTriangleProjected(float fSX1, float fSY1, float fSX2, float fSY2, float fSX3, float fSY3, float fX1,
                                   float fY1, float fZ1, float fW1, float fX2, float fY2, float fZ2, float fW2,
                                   float fX3, float fY3, float fZ3, float fW3) {
  // Factors of 1 leave the graphic's blit colour unchanged at all three corners.
  blitTriangleProjectedColors(fSX1, fSY1, fSX2, fSY2, fSX3, fSY3, fX1, fY1, fZ1, fW1, 1, 1, 1, fX2, fY2, fZ2, fW2, 1,
                              1, 1, fX3, fY3, fZ3, fW3, 1, 1, 1);
}

void KBatch::blitTriangleProjectedShaded(float fSX1, float fSY1, float fSX2, float fSY2, float fSX3, float fSY3,
                                         float fX1, float fY1, float fZ1, float fW1, float fShade1, float fX2,
                                         float fY2, float fZ2, float fW2, float fShade2, float fX3, float fY3,
                                         float fZ3, float fW3, float fShade3) {
  // One shade serves red, green and blue alike, so it alters brightness and keeps the hue.
  blitTriangleProjectedColors(fSX1, fSY1, fSX2, fSY2, fSX3, fSY3, fX1, fY1, fZ1, fW1, fShade1, fShade1, fShade1, fX2,
                              fY2, fZ2, fW2, fShade2, fShade2, fShade2, fX3, fY3, fZ3, fW3, fShade3, fShade3, fShade3);
}

void KBatch::blitTriangleProjectedColors(float fSX1, float fSY1, float fSX2, float fSY2, float fSX3, float fSY3,
                                         float fX1, float fY1, float fZ1, float fW1, float fR1, float fG1, float fB1,
                                         float fX2, float fY2, float fZ2, float fW2, float fR2, float fG2, float fB2,
                                         float fX3, float fY3, float fZ3, float fW3, float fR3, float fG3,
                                         float fB3) {
  // Tested here because the colours below read _lpGraphic before projectedTriangle reaches
  // makeRoom's own check.
  if (!_bActive) return;
  const float source[6] = {fSX1, fSY1, fSX2, fSY2, fSX3, fSY3};
  const float vertices[12] = {fX1, fY1, fZ1, fW1, fX2, fY2, fZ2, fW2, fX3, fY3, fZ3, fW3};
  const uint32_t colors[3] = {blitColorTimes(fR1, fG1, fB1, 1), blitColorTimes(fR2, fG2, fB2, 1),
                              blitColorTimes(fR3, fG3, fB3, 1)};
  projectedTriangle(source, vertices, colors);
}

// Skews, turns and scales the rectangle about a pivot, then applies the matrix, and hands the four
// resulting corners to blitQuad. Points are row vectors, so each effect multiplied in front of the
// rows acts on a point before those already there: skew first, then turn, scale and matrix.
void KBatch::blitTransformed(float fSX1, float fSY1, float fSX2, float fSY2, float fX1, float fY1, float fX2,
                             float fY2, const float *lpMatrix, float fAngle, float fScaleX, float fScaleY, float fSkewX,
                             float fSkewY, float fAlpha, bool bFlipX, bool bFlipY, float fCenterX, float fCenterY) {
  static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float *m = lpMatrix ? lpMatrix : identity;
  // Rows r0..r3 of the matrix, worked on in a space with y up.
  float r0[4] = {m[0], m[1], m[2], m[3]}, r1[4] = {m[4], m[5], m[6], m[7]};
  float fPX = (fSX2 - fSX1) / 2 + fCenterX + fX1, fPY = (fSY2 - fSY1) / 2 + fCenterY + fY1;
  float t[4];
  // Where the matrix alone sends the pivot, with y negated into the y-up space. The drawing lies
  // at z = 0, so the matrix's third row plays no part.
  for (int i = 0; i < 4; i++) t[i] = fPX * m[i] - fPY * m[4 + i] + m[12 + i];
  if (fScaleX != 1.0f || fScaleY != 1.0f)
    for (int i = 0; i < 4; i++) {
      r0[i] *= fScaleX;
      r1[i] *= fScaleY;
    }
  if (fAngle != 0.0f) {
    float c = cosf(toRadians(fAngle)), s = sinf(toRadians(fAngle));
    for (int i = 0; i < 4; i++) {
      // Both old values are kept, since r0 is overwritten before r1 is computed from it.
      float f0 = r0[i], f1 = r1[i];
      r0[i] = c * f0 + s * f1;
      r1[i] = c * f1 - s * f0;
    }
  }
  if (fSkewX != 0.0f || fSkewY != 0.0f)
    for (int i = 0; i < 4; i++) {
      float f0 = r0[i], f1 = r1[i];
      r0[i] = f0 + fSkewY * f1;
      r1[i] = f1 + fSkewX * f0;
    }
  float o[4];
  // Chosen so that the pivot still lands on t after the effects: putting (fPX, fPY) into the
  // corner formula below cancels everything but t.
  for (int i = 0; i < 4; i++) o[i] = fPY * r1[i] - fPX * r0[i] + t[i];

  float fCorners[4][2] = {{fX1, fY1}, {fX2, fY1}, {fX2, fY2}, {fX1, fY2}};
  for (float *lpCorner : fCorners) {
    float q[4];
    for (int i = 0; i < 4; i++) q[i] = lpCorner[0] * r0[i] - lpCorner[1] * r1[i] + o[i];
    // An affine matrix leaves w at 1, where dividing changes no bit.
    if (q[3] != 0.0f && q[3] != 1.0f) {
      q[0] /= q[3];
      q[1] /= q[3];
    }
    lpCorner[0] = q[0];
    // Back to y downward. The transformed z is not passed on; the quad is drawn at the current
    // blit depth.
    lpCorner[1] = -q[1];
  }
  // Swapping only the source sides mirrors the picture inside the quad without moving its outline.
  if (bFlipX) std::swap(fSX1, fSX2);
  if (bFlipY) std::swap(fSY1, fSY2);
  blitQuad(fSX1, fSY1, fSX2, fSY1, fSX2, fSY2, fSX1, fSY2, fCorners[0][0], fCorners[0][1], fCorners[1][0],
           fCorners[1][1], fCorners[2][0], fCorners[2][1], fCorners[3][0], fCorners[3][1], fAlpha);
}
