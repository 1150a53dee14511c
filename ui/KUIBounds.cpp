/*
 * Hit testing and outlines for interface elements. A shape is a tagged value holding a rectangle,
 * circle, ring, polygon, everything or nothing, and intersects sends each pair of kinds to one of
 * the helper tests. Bounds form a tree in which a parent's shape limits its children and the
 * children narrow what counts as a hit. Each node keeps its source shape and a transformed copy:
 * point and shape hits and drawing use the source, while tests between two trees use the copy, so
 * transform has to run before those.
 */
#include "ui/KUIBounds.h"

#include "render/KBatch.h"
#include "render/KGraphic.h"

#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

namespace {

float squared(float f) { return f * f; }
float distanceSquared(float fX1, float fY1, float fX2, float fY2) { return squared(fX2 - fX1) + squared(fY2 - fY1); }

// The value of [lo, hi] nearest to 0.
float nearestToZero(float fLo, float fHi) {
  // For an interval of offsets from a centre this gives the nearest offset: a rectangle from 10 to
  // 20 seen from 5 gives 5..15 and so 5, from 25 gives -15..-5 and so -5, and from 12 gives -2..8
  // and so 0.
  if (fLo > 0) return fLo;
  if (fHi < 0) return fHi;
  return 0;
}

// The point of segment a-b nearest to (x, y), as its squared distance.
float segmentDistanceSquared(float fAX, float fAY, float fBX, float fBY, float fX, float fY) {
  float fDX = fBX - fAX, fDY = fBY - fAY;
  // t is the projection of the point on the line through a and b, 0 at a and 1 at b. The ends must
  // differ, or this divides zero by zero; both callers skip such edges first.
  float t = ((fX - fAX) * fDX + (fY - fAY) * fDY) / (fDX * fDX + fDY * fDY);
  // Clamping keeps the nearest point on the segment: for (0,0)-(10,0) and the point (15,0), t is
  // 1.5 and becomes 1, so the squared distance is 25.
  t = std::min(1.0f, std::max(0.0f, t));
  return distanceSquared(fAX + t * fDX, fAY + t * fDY, fX, fY);
}

// Squared radii are compared, never divided by: a radius of 0 is a point.
bool circleMeetsRectangle(float fX, float fY, float fRadius, const KUIBoundsShape &rect) {
  float fNX = nearestToZero(rect.fRectX1 - fX, rect.fRectX2 - fX);
  float fNY = nearestToZero(rect.fRectY1 - fY, rect.fRectY2 - fY);
  // A touch counts as a meeting here, on all four sides of the rectangle, whereas containsPoint
  // leaves out the right and bottom edges.
  return squared(fRadius) >= fNX * fNX + fNY * fNY;
}

// The hole is a disc and so convex: with all four corners in it, the whole rectangle is in it. For
// a hole of radius 5 and a rectangle from -3 to 3 on both axes, each corner has squared distance
// 18, not above 25, so they do not meet. Otherwise some of the rectangle lies beyond the hole, and
// reaching the outer disc is enough.
bool ringMeetsRectangle(const KUIBoundsShape &ring, const KUIBoundsShape &rect) {
  float fInner = squared(ring.fRingInnerRadius);
  const float corners[4][2] = {{rect.fRectX1, rect.fRectY1}, {rect.fRectX2, rect.fRectY1},
                               {rect.fRectX2, rect.fRectY2}, {rect.fRectX1, rect.fRectY2}};
  bool bAllInHole = true;
  for (const auto &corner : corners)
    if (distanceSquared(corner[0], corner[1], ring.fRingX, ring.fRingY) > fInner) bAllInHole = false;
  if (bAllInHole) return false;
  return circleMeetsRectangle(ring.fRingX, ring.fRingY, ring.fRingOuterRadius, rect);
}

bool ringMeetsCircle(const KUIBoundsShape &ring, const KUIBoundsShape &circle) {
  float d = sqrtf(distanceSquared(ring.fRingX, ring.fRingY, circle.fCircleX, circle.fCircleY));
  // The first test asks whether the circle's farthest point leaves the hole, the second whether
  // the circle reaches the outer edge. With radii 5 and 10 and a circle of radius 2, a distance of
  // 2 fails (5 < 4) and a distance of 4 passes (5 < 6, 4 < 12). A mere touch does not count.
  return ring.fRingInnerRadius < circle.fCircleRadius + d && d < ring.fRingOuterRadius + circle.fCircleRadius;
}

// Two rings meet unless they are apart or one lies in the other's hole.
bool ringMeetsRing(const KUIBoundsShape &a, const KUIBoundsShape &b) {
  float d = sqrtf(distanceSquared(a.fRingX, a.fRingY, b.fRingX, b.fRingY));
  return d < a.fRingOuterRadius + b.fRingOuterRadius && a.fRingInnerRadius < b.fRingOuterRadius + d &&
         b.fRingInnerRadius < a.fRingOuterRadius + d;
}

// Points are stored flat as x, y pairs, so point i starts at float 2 * i.
const float *pointOf(const KUIBoundsShape &polygon, int32_t i) { return polygon.lpPolygonPoints + 2 * i; }

// The edges are tried first, which also finds a polygon lying inside the circle. If none is within
// the radius, the circle can only be wholly inside or wholly outside, and its centre decides
// which.
bool polygonMeetsCircle(const KUIBoundsShape &polygon, float fX, float fY, float fRadius) {
  int32_t n = polygon.nPolygonPoints;
  for (int32_t i = 0; i < n; i++) {
    const float *a = pointOf(polygon, i), *b = pointOf(polygon, i == 0 ? n - 1 : i - 1);
    // A repeated point makes an edge without length, which segmentDistanceSquared cannot divide
    // by. A polygon of one point has only such an edge and meets no circle.
    if (a[0] == b[0] && a[1] == b[1]) continue;
    if (segmentDistanceSquared(a[0], a[1], b[0], b[1], fX, fY) <= squared(fRadius)) return true;
  }
  return polygon.containsPoint(fX, fY);
}

bool polygonMeetsRing(const KUIBoundsShape &polygon, const KUIBoundsShape &ring) {
  int32_t n = polygon.nPolygonPoints;
  float fInner = squared(ring.fRingInnerRadius), fOuter = squared(ring.fRingOuterRadius);
  for (int32_t i = 0; i < n; i++) {
    const float *a = pointOf(polygon, i), *b = pointOf(polygon, i == 0 ? n - 1 : i - 1);
    if (a[0] == b[0] && a[1] == b[1]) continue;
    // An edge with both ends in the hole stays in it, since a disc is convex. It must be skipped,
    // because its distance to the centre would pass the outer radius test below.
    if (distanceSquared(a[0], a[1], ring.fRingX, ring.fRingY) <= fInner &&
        distanceSquared(b[0], b[1], ring.fRingX, ring.fRingY) <= fInner)
      continue;
    if (fOuter >= segmentDistanceSquared(a[0], a[1], b[0], b[1], ring.fRingX, ring.fRingY)) return true;
  }
  // Only now, with no edge touching the ring, can the polygon be wholly in the hole, wholly
  // outside, or around the ring. The hole is ruled out first, as a polygon there may contain the
  // centre too. Without points the flag stays true and the answer is false.
  bool bAllInHole = true;
  for (int32_t i = 0; i < n; i++)
    if (distanceSquared(pointOf(polygon, i)[0], pointOf(polygon, i)[1], ring.fRingX, ring.fRingY) > fInner)
      bAllInHole = false;
  if (bAllInHole) return false;
  return polygon.containsPoint(ring.fRingX, ring.fRingY);
}

// Every point of the inner polygon and the middle of each of its edges lies in the outer one.
bool polygonContainsPolygon(const KUIBoundsShape &outer, const KUIBoundsShape &inner) {
  int32_t n = inner.nPolygonPoints;
  for (int32_t j = 0; j < n; j++) {
    const float *a = pointOf(inner, j), *b = pointOf(inner, (j + 1) % n);
    if (!outer.containsPoint(a[0], a[1])) return false;
    // The middle catches an edge whose two ends lie in a concave outer polygon while the stretch
    // between them crosses a notch.
    if (!outer.containsPoint((a[0] + b[0]) / 2, (a[1] + b[1]) / 2)) return false;
  }
  return true;
}

bool segmentsCross(const float *p, const float *p2, const float *q, const float *q2) {
  float fRX = p2[0] - p[0], fRY = p2[1] - p[1];
  float fSX = q2[0] - q[0], fSY = q2[1] - q[1];
  // Solves p + t*r = q + u*s by cross products. For (0,0)-(4,4) and (0,4)-(4,0) the denominator is
  // -32 and both t and u are -16 / -32 = 0.5, so they cross in the middle. Shared end points
  // count, as 0 and 1 are allowed; parallel segments do not cross even when they overlap.
  float fDenominator = fRX * fSY - fRY * fSX;
  if (fDenominator == 0) return false;  // parallel
  float fQX = q[0] - p[0], fQY = q[1] - p[1];
  float t = (fQX * fSY - fQY * fSX) / fDenominator;
  float u = (fQX * fRY - fQY * fRX) / fDenominator;
  return t >= 0 && t <= 1 && u >= 0 && u <= 1;
}

bool polygonMeetsPolygon(const KUIBoundsShape &a, const KUIBoundsShape &b) {
  // A polygon without points covers nothing, so it meets nothing.
  if (a.nPolygonPoints < 1 || b.nPolygonPoints < 1) return false;
  // Containment is tested separately because a polygon lying inside another crosses none of its
  // edges. The loops then try every pair of edges, each closed from the last point back to the
  // first.
  if (polygonContainsPolygon(a, b) || polygonContainsPolygon(b, a)) return true;
  for (int32_t i = 0; i < a.nPolygonPoints; i++)
    for (int32_t j = 0; j < b.nPolygonPoints; j++)
      if (segmentsCross(pointOf(a, i), pointOf(a, (i + 1) % a.nPolygonPoints), pointOf(b, j),
                        pointOf(b, (j + 1) % b.nPolygonPoints)))
        return true;
  return false;
}

// The rectangle around n > 0 (x, y) points.
KRectangle pointsBounds(const float *lpXY, int32_t n) {
  // Starts from the first point and not from zero, so the origin is not drawn into the result.
  KRectangle rect(lpXY[0], lpXY[1], lpXY[0], lpXY[1]);
  for (int32_t i = 1; i < n; i++) {
    rect.x1 = std::min(rect.x1, lpXY[2 * i]);
    rect.x2 = std::max(rect.x2, lpXY[2 * i]);
    rect.y1 = std::min(rect.y1, lpXY[2 * i + 1]);
    rect.y2 = std::max(rect.y2, lpXY[2 * i + 1]);
  }
  return rect;
}

// The corners go round the outline, so neighbours in the array, and the last with the first, form
// the four edges. Drawing and the polygon tests rely on that order.
void rectangleCorners(const KUIBoundsShape &rect, float *lpXY) {
  const float xy[8] = {rect.fRectX1, rect.fRectY1, rect.fRectX2, rect.fRectY1,
                       rect.fRectX2, rect.fRectY2, rect.fRectX1, rect.fRectY2};
  memcpy(lpXY, xy, sizeof(xy));
}

}  // namespace

KUIBoundsShape::KUIBoundsShape()
    : nKind(K_UIBOUNDS_NONE), fRectX1(0), fRectY1(0), fRectX2(0), fRectY2(0), fCircleX(0), fCircleY(0),
      fCircleRadius(0), fRingX(0), fRingY(0), fRingOuterRadius(0), fRingInnerRadius(0), nPolygonPoints(0),
      lpPolygonPoints(nullptr), fPlacedPoints() {}

KUIBoundsShape::~KUIBoundsShape() { releasePoints(); }

void KUIBoundsShape::releasePoints() {
  // Points live either in the array inside the object or on the heap, and only the heap block may
  // be freed. The pointer can thus lead into the shape itself, which is why copyFrom copies the
  // points and not the pointer.
  if (lpPolygonPoints != fPlacedPoints) free(lpPolygonPoints);
  lpPolygonPoints = nullptr;
  nPolygonPoints = 0;
}

void KUIBoundsShape::clear() {
  // Only the points and the kind are reset; the numbers of the other kinds stay behind and are not
  // read while the kind does not name them.
  releasePoints();
  nKind = K_UIBOUNDS_NONE;
}

void KUIBoundsShape::setRectangle(float fX1, float fY1, float fX2, float fY2) {
  clear();
  nKind = K_UIBOUNDS_RECTANGLE;
  fRectX1 = fX1;
  fRectY1 = fY1;
  fRectX2 = fX2;
  fRectY2 = fY2;
}

void KUIBoundsShape::setCircle(float fX, float fY, float fRadius) {
  clear();
  nKind = K_UIBOUNDS_CIRCLE;
  fCircleX = fX;
  fCircleY = fY;
  fCircleRadius = fRadius;
}

void KUIBoundsShape::setRing(float fX, float fY, float fOuterRadius, float fInnerRadius) {
  clear();
  nKind = K_UIBOUNDS_RING;
  fRingX = fX;
  fRingY = fY;
  fRingOuterRadius = fOuterRadius;
  fRingInnerRadius = fInnerRadius;
}

void KUIBoundsShape::reservePoints(int32_t nPoints) {
  // An array of the right size is kept, so transforming the same polygon again allocates nothing.
  // New memory is not initialised: the caller fills it.
  if (nPoints != nPolygonPoints || !lpPolygonPoints) {
    releasePoints();
    const int32_t nPlaced = (int32_t)(sizeof(fPlacedPoints) / (2 * sizeof(float)));
    // A count whose bytes do not fit a size (32-bit builds) gets no points.
    bool bFits = nPoints > 0 && (size_t)nPoints <= SIZE_MAX / (2 * sizeof(float));
    if (nPoints > 0 && nPoints <= nPlaced) lpPolygonPoints = fPlacedPoints;
    else lpPolygonPoints = bFits ? (float *)malloc(sizeof(float) * 2 * (size_t)nPoints) : nullptr;
    // A zero or negative count, or a failed allocation, leaves a polygon of 0 points, so callers
    // go by nPolygonPoints and not by the count they asked for.
    nPolygonPoints = lpPolygonPoints ? nPoints : 0;
  }
  nKind = K_UIBOUNDS_POLYGON;
}

void KUIBoundsShape::setPolygon(int32_t nPoints, const float *lpXY) {
  if (nPoints < 0 || !lpXY) nPoints = 0;
  // The source must not be this shape's own points, as a change of count frees them before they
  // are copied.
  reservePoints(nPoints);
  if (nPolygonPoints) memcpy(lpPolygonPoints, lpXY, sizeof(float) * 2 * (size_t)nPolygonPoints);
}

void KUIBoundsShape::setEverything() {
  clear();
  nKind = K_UIBOUNDS_EVERYTHING;
}

void KUIBoundsShape::copyFrom(const KUIBoundsShape &other) {
  // Copying a shape onto itself would run clear first and lose the kind before it is read.
  if (&other == this) return;
  if (other.nKind == K_UIBOUNDS_POLYGON) {
    setPolygon(other.nPolygonPoints, other.lpPolygonPoints);
  } else {
    clear();
  }
  // Set after the branch above, since both setPolygon and clear change the kind.
  nKind = other.nKind;
  fRectX1 = other.fRectX1;
  fRectY1 = other.fRectY1;
  fRectX2 = other.fRectX2;
  fRectY2 = other.fRectY2;
  fCircleX = other.fCircleX;
  fCircleY = other.fCircleY;
  fCircleRadius = other.fCircleRadius;
  fRingX = other.fRingX;
  fRingY = other.fRingY;
  fRingOuterRadius = other.fRingOuterRadius;
  fRingInnerRadius = other.fRingInnerRadius;
}

void KUIBoundsShape::transformFrom(const KUIBoundsShape &local, const KMatrix &matrix) {
  float fX, fY, fEdgeX, fEdgeY;
  switch (local.nKind) {
    case K_UIBOUNDS_RECTANGLE: {
      float corners[8];
      rectangleCorners(local, corners);
      // A rectangle becomes a polygon of four points, because a turned or slanted one no longer
      // fits two corner coordinates.
      reservePoints(4);
      if (nPolygonPoints != 4) return;
      for (int i = 0; i < 4; i++)
        KUITransformPoint(matrix, corners[2 * i], corners[2 * i + 1], lpPolygonPoints[2 * i], lpPolygonPoints[2 * i + 1]);
      break;
    }
    case K_UIBOUNDS_CIRCLE:
      KUITransformPoint(matrix, local.fCircleX, local.fCircleY, fX, fY);
      // The new radius is the distance between the moved centre and a moved point on the rim at
      // +x. The result stays a circle whatever the matrix does: a scale of 2 in x doubles the
      // radius, a scale in y alone leaves it unchanged.
      KUITransformPoint(matrix, local.fCircleX + local.fCircleRadius, local.fCircleY, fEdgeX, fEdgeY);
      setCircle(fX, fY, sqrtf(distanceSquared(fX, fY, fEdgeX, fEdgeY)));
      break;
    case K_UIBOUNDS_RING: {
      KUITransformPoint(matrix, local.fRingX, local.fRingY, fX, fY);
      KUITransformPoint(matrix, local.fRingX + local.fRingOuterRadius, local.fRingY, fEdgeX, fEdgeY);
      float fOuter = sqrtf(distanceSquared(fX, fY, fEdgeX, fEdgeY));
      KUITransformPoint(matrix, local.fRingX + local.fRingInnerRadius, local.fRingY, fEdgeX, fEdgeY);
      setRing(fX, fY, fOuter, sqrtf(distanceSquared(fX, fY, fEdgeX, fEdgeY)));
      break;
    }
    case K_UIBOUNDS_POLYGON:
      reservePoints(local.nPolygonPoints);
      for (int32_t i = 0; i < nPolygonPoints; i++)
        KUITransformPoint(matrix, local.lpPolygonPoints[2 * i], local.lpPolygonPoints[2 * i + 1],
                          lpPolygonPoints[2 * i], lpPolygonPoints[2 * i + 1]);
      break;
    case K_UIBOUNDS_EVERYTHING: setEverything(); break;
    default: break;  // none leaves the target as it was
  }
}

bool KUIBoundsShape::containsPoint(float fX, float fY) const {
  switch (nKind) {
    // Left and top edges belong to the rectangle, right and bottom ones do not, so a point on the
    // border shared by two neighbours hits only one of them.
    case K_UIBOUNDS_RECTANGLE: return fRectX1 <= fX && fX < fRectX2 && fRectY1 <= fY && fY < fRectY2;
    case K_UIBOUNDS_CIRCLE: return distanceSquared(fX, fY, fCircleX, fCircleY) <= squared(fCircleRadius);
    case K_UIBOUNDS_RING: {
      float d = distanceSquared(fX, fY, fRingX, fRingY);
      return squared(fRingOuterRadius) >= d && d >= squared(fRingInnerRadius);
    }
    case K_UIBOUNDS_POLYGON: {
      // Crossing-number parity: an edge counts when y lies in (min, max] of
      // its ends and the point is strictly right of the edge at y.
      bool bInside = false;
      int32_t n = nPolygonPoints;
      for (int32_t i = 0; i < n; i++) {
        const float *a = pointOf(*this, i), *b = pointOf(*this, i == 0 ? n - 1 : i - 1);
        if (fY > std::min(a[1], b[1]) && fY <= std::max(a[1], b[1])) {
          // Where the edge stands at height y. A horizontal edge never gets here, as its (min,
          // max] is empty, so the division is by a nonzero height. In the square from 0 to 10, the
          // point (5,5) is right of the edge at x = 0 and left of the one at x = 10: one crossing,
          // so inside.
          float fEdgeX = b[0] + (fY - b[1]) * (a[0] - b[0]) / (a[1] - b[1]);
          if (fX > fEdgeX) bInside = !bInside;
        }
      }
      return bInside;
    }
    case K_UIBOUNDS_EVERYTHING: return true;
    default: return false;
  }
}

bool KUIBoundsShape::intersects(const KUIBoundsShape &other) const {
  if (nKind == K_UIBOUNDS_NONE || other.nKind == K_UIBOUNDS_NONE) return false;
  if (nKind == K_UIBOUNDS_EVERYTHING || other.nKind == K_UIBOUNDS_EVERYTHING) return true;
  // The table is symmetric: test each pair once, the lower kind first.
  const KUIBoundsShape &a = nKind <= other.nKind ? *this : other;
  const KUIBoundsShape &b = nKind <= other.nKind ? other : *this;
  // Packs the two kinds into one number, unique while kinds stay below 8. As a holds the lower
  // kind, the cases need the order rectangle, circle, ring, polygon; a new kind needs a case with
  // each of them.
  switch (a.nKind * 8 + b.nKind) {
    case K_UIBOUNDS_RECTANGLE * 8 + K_UIBOUNDS_RECTANGLE:
      return KRectangle(a.fRectX1, a.fRectY1, a.fRectX2, a.fRectY2)
          .intersects(KRectangle(b.fRectX1, b.fRectY1, b.fRectX2, b.fRectY2));
    case K_UIBOUNDS_RECTANGLE * 8 + K_UIBOUNDS_CIRCLE: return circleMeetsRectangle(b.fCircleX, b.fCircleY, b.fCircleRadius, a);
    case K_UIBOUNDS_RECTANGLE * 8 + K_UIBOUNDS_RING: return ringMeetsRectangle(b, a);
    case K_UIBOUNDS_RECTANGLE * 8 + K_UIBOUNDS_POLYGON: {
      float corners[8];
      rectangleCorners(a, corners);
      // The rectangle is tested as a temporary polygon, so the polygon rules apply here and not
      // the half-open edges of containsPoint.
      KUIBoundsShape polygon;
      polygon.setPolygon(4, corners);
      return polygonMeetsPolygon(b, polygon);
    }
    case K_UIBOUNDS_CIRCLE * 8 + K_UIBOUNDS_CIRCLE:
      return squared(a.fCircleRadius + b.fCircleRadius) > distanceSquared(a.fCircleX, a.fCircleY, b.fCircleX, b.fCircleY);
    case K_UIBOUNDS_CIRCLE * 8 + K_UIBOUNDS_RING: return ringMeetsCircle(b, a);
    case K_UIBOUNDS_CIRCLE * 8 + K_UIBOUNDS_POLYGON: return polygonMeetsCircle(b, a.fCircleX, a.fCircleY, a.fCircleRadius);
    case K_UIBOUNDS_RING * 8 + K_UIBOUNDS_RING: return ringMeetsRing(a, b);
    case K_UIBOUNDS_RING * 8 + K_UIBOUNDS_POLYGON: return polygonMeetsRing(b, a);
    case K_UIBOUNDS_POLYGON * 8 + K_UIBOUNDS_POLYGON: return polygonMeetsPolygon(a, b);
    default: return false;  // an unknown kind
  }
}

// The box uses the outer radius for a ring. Everything has no finite box and gets the same default
// rectangle as none and as a polygon without points.
KRectangle KUIBoundsShape::getBoundingRect() const {
  switch (nKind) {
    case K_UIBOUNDS_RECTANGLE: return KRectangle(fRectX1, fRectY1, fRectX2, fRectY2);
    case K_UIBOUNDS_CIRCLE:
      return KRectangle(fCircleX - fCircleRadius, fCircleY - fCircleRadius, fCircleX + fCircleRadius, fCircleY + fCircleRadius);
    case K_UIBOUNDS_RING:
      return KRectangle(fRingX - fRingOuterRadius, fRingY - fRingOuterRadius, fRingX + fRingOuterRadius,
                        fRingY + fRingOuterRadius);
    case K_UIBOUNDS_POLYGON: return nPolygonPoints < 1 ? KRectangle() : pointsBounds(lpPolygonPoints, nPolygonPoints);
    default: return KRectangle();
  }
}

bool KUIBoundsShape::getMovedRectangleBounds(const KMatrix &matrix, KRectangle &rect) const {
  // Other kinds answer false and leave rect untouched, so the caller must check the result.
  if (nKind != K_UIBOUNDS_RECTANGLE) return false;
  float corners[8], moved[8];
  rectangleCorners(*this, corners);
  const float *m = matrix.m;
  // With the last column of a matrix in the plane and finite corners, every
  // corner's w comes out exactly 1 and divides nothing: the corners are
  // moved without working it out (what every element's matrix update does).
  bool bFinite = isfinite(fRectX1) && isfinite(fRectY1) && isfinite(fRectX2) && isfinite(fRectY2);
  // With these values w is x*0 + y*0 + 1 for any finite corner. An infinite coordinate times 0
  // would be NaN, hence the finiteness test.
  if (bFinite && m[3] == 0 && m[7] == 0 && m[11] == 0 && m[15] == 1) {
    for (int i = 0; i < 4; i++) {
      float fScreenY;
      KUIProjectPoint(matrix, corners[2 * i], corners[2 * i + 1], moved[2 * i], fScreenY);
      // The projected y has the opposite sign to the one KUITransformPoint gives, so it is turned
      // round to make both branches agree.
      moved[2 * i + 1] = -fScreenY;
    }
  } else {
    for (int i = 0; i < 4; i++)
      KUITransformPoint(matrix, corners[2 * i], corners[2 * i + 1], moved[2 * i], moved[2 * i + 1]);
  }
  rect = pointsBounds(moved, 4);
  return true;
}

KUIBounds::KUIBounds(KUIBounds *lpParent) : _lpPlacedBy(nullptr), _lpParent(lpParent), _fColor{1, 1, 1, 1} {
  // The parent's list takes the child in and its destructor deletes it, so a child must come from
  // new.
  if (_lpParent) _lpParent->_children.addToTail(this);
}

KUIBounds::~KUIBounds() {
  // Leaving the parent's list is also what ends the loop below: every deleted child takes itself
  // off this node's list, so getHead moves on until it is null.
  if (_lpParent) _lpParent->_children.remove(this);
  while (KUIBounds *lpChild = _children.getHead()) delete lpChild;
}

// The own shape limits; children, when there are any, carve what counts.
template <class Test> bool KUIBounds::ownAndAnyChild(bool bOwn, Test test) const {
  if (!bOwn) return false;
  // A node without children is hit by its own shape alone. With children, a point inside the
  // parent but outside all of them is a miss.
  if (!_children.getHead()) return true;
  for (KUIBounds *lpChild = _children.getHead(); lpChild; lpChild = KList<KUIBounds>::next(lpChild))
    if (test(lpChild)) return true;
  return false;
}

// Tests the source shapes, so the point must be in the coordinates they were set in. The children
// get the same point, as the whole tree shares one space.
bool KUIBounds::hitPoint(float fX, float fY) const {
  return ownAndAnyChild(_shape.containsPoint(fX, fY), [&](KUIBounds *lpChild) { return lpChild->hitPoint(fX, fY); });
}

bool KUIBounds::hitShape(const KUIBoundsShape &shape) const {
  return ownAndAnyChild(_shape.intersects(shape), [&](KUIBounds *lpChild) { return lpChild->hitShape(shape); });
}

void KUIBounds::transform(const KMatrix &matrix) {
  _lpPlacedBy = nullptr;
  for (KUIBounds *lpChild = _children.getHead(); lpChild; lpChild = KList<KUIBounds>::next(lpChild))
    lpChild->transform(matrix);
  // Always works from _shape, so repeated calls do not add up. A node whose source shape is none
  // keeps its previous transformed shape.
  _transformedShape.transformFrom(_shape, matrix);
}

bool KUIBounds::intersectsTree(const KUIBounds *lpOther) const {
  // Descends this tree only; lpOther counts with its own transformed shape and not its children.
  return ownAndAnyChild(_transformedShape.intersects(lpOther->_transformedShape),
                        [&](KUIBounds *lpChild) { return lpChild->intersectsTree(lpOther); });
}

bool KUIBounds::intersectsBounds(const KUIBounds *lpOther) const {
  // Descends both trees: intersectsTree takes the other tree down against this node's shape, then
  // the same is asked of this node's children. Two trees meet only if a childless node is reached
  // on both sides, with every node on the way passing. A null other is a miss.
  return lpOther && ownAndAnyChild(lpOther->intersectsTree(this),
                                   [&](KUIBounds *lpChild) { return lpChild->intersectsBounds(lpOther); });
}

// Covers this node's own transformed shape; the children are not asked.
KRectangle KUIBounds::getBoundingRect() const { return _transformedShape.getBoundingRect(); }

namespace {

// A circle as segments of 10 degrees through the batch.
void drawCircle(KGraphic *lpBox, KBatch *lpBatch, float fX, float fY, float fRadius, const float *lpColor) {
  // Without a batch, circles and rings are not drawn, while rectangles and polygons still are.
  if (!lpBatch) return;
  const float kStep = 0.17453294f, kTurn = 6.2831855f;
  lpBatch->beginBatch(lpBox);
  // About 36 segments make the turn. Each one ends at the angle where the next begins, so the
  // outline has no gaps.
  for (float fAngle = 0; fAngle < kTurn; fAngle += kStep) {
    lpBatch->drawLine(fX + fRadius * cosf(fAngle), fY + fRadius * sinf(fAngle), fX + fRadius * cosf(fAngle + kStep),
                      fY + fRadius * sinf(fAngle + kStep), lpColor[0], lpColor[1], lpColor[2], lpColor[3]);
  }
  lpBatch->endBatch();
}

}  // namespace

void KUIBounds::draw(KGraphic *lpBox, KBatch *lpBatch, float fR, float fG, float fB, float fA) const {
  if (!lpBox) return;
  // Children are drawn before their parent, whose outline therefore lies on top. They receive the
  // caller's tint and not this node's colour.
  for (KUIBounds *lpChild = _children.getHead(); lpChild; lpChild = KList<KUIBounds>::next(lpChild))
    lpChild->draw(lpBox, lpBatch, fR, fG, fB, fA);
  const float color[4] = {_fColor[0] * fR, _fColor[1] * fG, _fColor[2] * fB, _fColor[3] * fA};
  const KUIBoundsShape &shape = _shape;
  switch (shape.nKind) {
    case K_UIBOUNDS_RECTANGLE: {
      float corners[8];
      rectangleCorners(shape, corners);
      for (int i = 0; i < 4; i++) {
        const float *a = corners + 2 * i, *b = corners + 2 * ((i + 1) % 4);
        lpBox->drawLine(a[0], a[1], b[0], b[1], color[0], color[1], color[2], color[3]);
      }
      break;
    }
    case K_UIBOUNDS_CIRCLE: drawCircle(lpBox, lpBatch, shape.fCircleX, shape.fCircleY, shape.fCircleRadius, color); break;
    case K_UIBOUNDS_RING: {
      // The rim of the hole gets half the brightness at the same alpha, which tells it from the
      // outer one.
      const float inner[4] = {color[0] / 2, color[1] / 2, color[2] / 2, color[3]};
      drawCircle(lpBox, lpBatch, shape.fRingX, shape.fRingY, shape.fRingInnerRadius, inner);
      drawCircle(lpBox, lpBatch, shape.fRingX, shape.fRingY, shape.fRingOuterRadius, color);
      break;
    }
    case K_UIBOUNDS_POLYGON: {
      int32_t n = shape.nPolygonPoints;
      if (lpBatch) lpBatch->beginBatch(lpBox);
      for (int32_t i = 0; i < n; i++) {
        // The remainder closes the outline from the last point to the first. With no points the
        // loop does not run, so there is no remainder by zero.
        const float *a = pointOf(shape, i), *b = pointOf(shape, (i + 1) % n);
        lpBox->drawLine(a[0], a[1], b[0], b[1], color[0], color[1], color[2], color[3]);
      }
      if (lpBatch) lpBatch->endBatch();
      break;
    }
    default: break;  // everything and none draw nothing
  }
}
