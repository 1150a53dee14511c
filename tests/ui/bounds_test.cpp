/*
 * Checks the shapes of ui/KUIBounds.h and the KUIBounds trees built from them. A test fills a
 * shape, or the _shape of a KUIBounds, with one of its setters and then asks about points,
 * meetings, rectangles or outlines. Trees that are to meet one another first go through
 * transform(), which makes the _transformedShape from _shape. The intersection test runs on a
 * table of named shapes and a matching table of answers. The drawing test reads g_drawCalls, a
 * shared record that it empties before each new drawing.
 */
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/ui/ui_test_support.h"
#include "ui/KUIBounds.h"

namespace {

TEST(BoundsShape, PointContainment) {
  KUIBoundsShape rect, ring, circle, polygon;
  rect.setRectangle(0, 0, 10, 10);
  // The left and top edges belong to a rectangle, the right one does not: x = 0 is inside 0..10
  // and x = 10 is outside.
  EXPECT_TRUE(rect.containsPoint(0, 0));
  EXPECT_FALSE(rect.containsPoint(10, 5));
  ring.setRing(0, 0, 10, 5);
  EXPECT_TRUE(ring.containsPoint(7, 0));
  // A distance equal to the inner radius still counts as the ring, so the hole is only what lies
  // nearer than 5.
  EXPECT_TRUE(ring.containsPoint(5, 0));
  EXPECT_FALSE(ring.containsPoint(4, 0));
  EXPECT_FALSE(ring.containsPoint(10.5f, 0));
  circle.setCircle(1, 1, 0);  // a point
  // With a radius of 0 the centre is at a distance equal to the radius, so the comparison has to
  // accept equality.
  EXPECT_TRUE(circle.containsPoint(1, 1));
  EXPECT_FALSE(circle.containsPoint(1, 1.01f));
  // A concave "L": its notch is outside.
  const float ell[] = {0, 0, 10, 0, 10, 4, 4, 4, 4, 10, 0, 10};
  polygon.setPolygon(6, ell);
  EXPECT_TRUE(polygon.containsPoint(2, 8));
  EXPECT_TRUE(polygon.containsPoint(8, 2));
  EXPECT_FALSE(polygon.containsPoint(8, 8));
  // No points means nothing is contained, even at (0, 0), which is a corner in the array passed.
  polygon.setPolygon(0, ell);
  EXPECT_FALSE(polygon.containsPoint(0, 0));
  // A shape that was never set contains nothing.
  KUIBoundsShape none, everything;
  everything.setEverything();
  EXPECT_FALSE(none.containsPoint(0, 0));
  EXPECT_TRUE(everything.containsPoint(-1e30f, 1e30f));
}

TEST(Bounds, ChildrenCarveTheParentShape) {
  KUIBounds bounds;
  bounds._shape.setCircle(0, 0, 10);
  // Constructing a bounds with a parent enters it in the parent's _children.
  KUIBounds *lpLeft = new KUIBounds(&bounds);
  lpLeft->_shape.setRectangle(-20, -2, -5, 2);
  KUIBounds *lpRight = new KUIBounds(&bounds);
  lpRight->_shape.setRectangle(5, -2, 20, 2);
  // Once there are children, a hit needs the parent's shape and a child's. (-6, 0) is 6 from the
  // centre, within the radius of 10, and lies in the left rectangle's -20..-5.
  EXPECT_TRUE(bounds.hitPoint(-6, 0));
  EXPECT_TRUE(bounds.hitPoint(6, 0));
  EXPECT_FALSE(bounds.hitPoint(0, 0));     // circle only
  EXPECT_FALSE(bounds.hitPoint(15, 0));    // rectangle only
  // Deleting a child takes it out of its parent's list. The right child remains, so the circle
  // alone is still not enough and the left side stops being hit.
  delete lpLeft;
  EXPECT_EQ(bounds._children.getCount(), 1);
  EXPECT_FALSE(bounds.hitPoint(-6, 0));
}

// Shapes for the intersection table, all around the origin.
struct NamedShape {
  const char *lpszName;
  // Fills a fresh shape for each pair, so nothing carries over from one pair to the next.
  std::function<void(KUIBoundsShape &)> make;
};

// Its arms keep at least 20 from the origin while its bounding rectangle covers -30..30. The
// shapes round the origin reach 10 at most and so sit in the notch: comparing bounding rectangles
// alone would wrongly report a meeting.
const float kConcave[] = {-30, -30, 30, -30, 30, -20, -20, -20, -20, 30, -30, 30};  // an "L" round the corner
// Its corners are about 2.83 from the origin: inside the hole of "ring" (6), but beyond the inner
// radius of "small ring" (2.5), which it therefore meets.
const float kSquareInHole[] = {-2, -2, 2, -2, 2, 2, -2, 2};

// The order is shared with the rows and columns of kMeets, so a new shape needs a row and a column
// at the same place there.
const NamedShape kShapes[] = {
    {"rect", [](KUIBoundsShape &s) { s.setRectangle(-5, -5, 5, 5); }},
    {"far rect", [](KUIBoundsShape &s) { s.setRectangle(100, 100, 110, 110); }},
    {"rect in hole", [](KUIBoundsShape &s) { s.setRectangle(-2, -2, 2, 2); }},
    {"circle", [](KUIBoundsShape &s) { s.setCircle(0, 0, 3); }},
    {"point", [](KUIBoundsShape &s) { s.setCircle(1, 0, 0); }},
    {"ring", [](KUIBoundsShape &s) { s.setRing(0, 0, 10, 6); }},
    {"full ring", [](KUIBoundsShape &s) { s.setRing(0, 0, 10, 0); }},
    {"small ring", [](KUIBoundsShape &s) { s.setRing(0, 0, 4, 2.5f); }},
    {"square in hole", [](KUIBoundsShape &s) { s.setPolygon(4, kSquareInHole); }},
    {"concave", [](KUIBoundsShape &s) { s.setPolygon(6, kConcave); }},
    {"everything", [](KUIBoundsShape &s) { s.setEverything(); }},
    {"none", [](KUIBoundsShape &s) { s.clear(); }},
};
// Also the size of kMeets: a row too many there does not compile, but a row too few leaves a null
// pointer for expectedMeet() to read.
const int kShapeCount = sizeof(kShapes) / sizeof(kShapes[0]);

// Which pairs meet, the upper half of a symmetric table in kShapes' order.
const char *const kMeets[kShapeCount] = {
    // r fr rh c  p  rg fr sr sq cc ev no
    "1  0  1  1  1  1  1  1  1  0  1  0",  // rect
    "   1  0  0  0  0  0  0  0  0  1  0",  // far rect
    "      1  1  1  0  1  1  1  0  1  0",  // rect in hole
    "         1  1  0  1  1  1  0  1  0",  // circle
    "            0  0  1  0  1  0  1  0",  // point
    "               1  1  0  0  0  1  0",  // ring
    "                  1  1  1  0  1  0",  // full ring
    "                     1  1  0  1  0",  // small ring
    "                        1  0  1  0",  // square in hole
    "                           1  1  0",  // concave
    "                              1  0",  // everything
    "                                 0",  // none
};

// Looks a pair up in the half table. Only cells with i <= j are stored, so the pair is put in that
// order first.
bool expectedMeet(int i, int j) {
  if (i > j) std::swap(i, j);
  std::string row = kMeets[i];
  std::vector<char> cells;
  // The spaces are only layout. Row i begins at column i, hence the index j - i: for ring (5) with
  // rect in hole (2) the pair becomes 2, 5 and cell 3 of row 2 is '0'.
  for (char c : row)
    if (c == '0' || c == '1') cells.push_back(c);
  return cells[j - i] == '1';
}

// Runs all 144 ordered pairs, so a.intersects(b) and b.intersects(a) are held to the same cell.
TEST(BoundsShape, IntersectionTableIsSymmetric) {
  for (int i = 0; i < kShapeCount; i++) {
    for (int j = 0; j < kShapeCount; j++) {
      SCOPED_TRACE(std::string(kShapes[i].lpszName) + " with " + kShapes[j].lpszName);
      KUIBoundsShape a, b;
      kShapes[i].make(a);
      kShapes[j].make(b);
      // The diagonal is not all ones: "none" does not meet itself, and neither does "point", as
      // two circles of radius 0 at one place do not count as meeting.
      EXPECT_EQ(a.intersects(b), expectedMeet(i, j));
    }
  }
}

TEST(BoundsShape, RingCasesWithZeroRadii) {
  KUIBoundsShape ring, rect, circle, other;
  ring.setRing(0, 0, 10, 5);
  rect.setRectangle(-3, -3, 3, 3);
  EXPECT_FALSE(ring.intersects(rect));  // wholly in the hole
  // The first rectangle's corners are about 4.24 from the centre, short of the inner radius of 5.
  // Stretched to y = 8 it holds (0, 8), which lies in the ring.
  rect.setRectangle(-3, -3, 3, 8);
  EXPECT_TRUE(ring.intersects(rect));
  // A circle of radius 0 acts as a point here: in the hole at distance 0, in the ring at distance
  // 7.
  circle.setCircle(0, 0, 0);
  EXPECT_FALSE(ring.intersects(circle));
  circle.setCircle(7, 0, 0);
  EXPECT_TRUE(ring.intersects(circle));
  // A ring with an inner radius of 0 is a full disc. This one, of radius 4, fits in the hole of 5;
  // the next reaches from x = 12 back to 9, inside the outer 10.
  other.setRing(0, 0, 4, 0);
  EXPECT_FALSE(ring.intersects(other));
  EXPECT_FALSE(other.intersects(ring));
  other.setRing(12, 0, 3, 0);
  EXPECT_TRUE(ring.intersects(other));
  EXPECT_TRUE(other.intersects(ring));
  ring.setRing(0, 0, 0, 0);
  EXPECT_TRUE(ring.containsPoint(0, 0));
  KMatrix scale;
  scale.setScale(0, 0, 1);
  KUIBoundsShape moved;
  // Both radii are 0 before and after the move, so an inner radius found as a ratio to the outer
  // one would be 0 / 0, a NaN.
  moved.transformFrom(ring, scale);
  EXPECT_EQ(moved.fRingOuterRadius, 0);
  EXPECT_FALSE(isnan(moved.fRingInnerRadius));
}

TEST(Bounds, ARotatedRectangleBecomesAnExactPolygon) {
  KMatrix turn;
  turn.setRotationZ(3.1415927f / 4);
  KUIBounds a, b;
  a._shape.setRectangle(-10, -10, 10, 10);
  b._shape.setRectangle(13, 13, 20, 20);
  a.transform(turn);
  // A default matrix leaves the shape in place, but transform() is still needed to make the
  // _transformedShape.
  b.transform(KMatrix());
  ASSERT_EQ(a._transformedShape.nKind, K_UIBOUNDS_POLYGON);
  ASSERT_EQ(a._transformedShape.nPolygonPoints, 4);
  // The bounding rectangles overlap; the turned square's corner does not reach.
  EXPECT_TRUE(a.getBoundingRect().intersects(b.getBoundingRect()));
  EXPECT_FALSE(a.intersectsBounds(&b));
  EXPECT_FALSE(b.intersectsBounds(&a));
  // The old _transformedShape does not follow a change of _shape, so transform() runs again. The
  // new rectangle begins at x = 5, well inside the turned square.
  b._shape.setRectangle(5, -1, 20, 1);
  b.transform(KMatrix());
  EXPECT_TRUE(a.intersectsBounds(&b));
  EXPECT_TRUE(b.intersectsBounds(&a));
  KRectangle box = a.getBoundingRect();
  // Half the diagonal of the square: 10 times the root of 2.
  EXPECT_NEAR(box.x1, -14.142f, 1e-3);
  EXPECT_NEAR(box.y2, 14.142f, 1e-3);
}

// A root with a child meets others only where the child does: the circle at (50, 50) lies in the
// root's 100 by 100 but far from the child's 10 by 10.
TEST(Bounds, TreesMeetOnlyThroughAChild) {
  KUIBounds a, b;
  a._shape.setRectangle(0, 0, 100, 100);
  KUIBounds *lpCorner = new KUIBounds(&a);
  lpCorner->_shape.setRectangle(0, 0, 10, 10);
  b._shape.setCircle(50, 50, 5);
  a.transform(KMatrix());
  b.transform(KMatrix());
  EXPECT_FALSE(a.intersectsBounds(&b));
  EXPECT_FALSE(b.intersectsBounds(&a));
  // The child's corner (10, 10) is about 2.83 from this centre, within the radius of 5.
  b._shape.setCircle(12, 12, 5);
  b.transform(KMatrix());
  EXPECT_TRUE(a.intersectsBounds(&b));
  EXPECT_TRUE(b.intersectsBounds(&a));
}

TEST(BoundsShape, BoundingRectangles) {
  KUIBoundsShape shape;
  shape.setRing(5, 6, 3, 1);
  KRectangle rect = shape.getBoundingRect();
  // Only the outer radius counts: 5 - 3 = 2 and 6 + 3 = 9.
  EXPECT_EQ(rect.x1, 2);
  EXPECT_EQ(rect.y2, 9);
  shape.setEverything();
  rect = shape.getBoundingRect();
  // A shape without limits reports an x2 of 0, so its rectangle must not be taken for its extent.
  EXPECT_EQ(rect.x2, 0);
  const float points[] = {3, -1, -2, 4, 0, 0};
  shape.setPolygon(3, points);
  rect = shape.getBoundingRect();
  EXPECT_EQ(rect.x1, -2);
  EXPECT_EQ(rect.y1, -1);
  EXPECT_EQ(rect.x2, 3);
  EXPECT_EQ(rect.y2, 4);
}

// Polygons of up to four points keep them in the shape, larger ones in an
// allocation: a shape going from one to the other, and copies between them,
// hold exactly the points given (the sanitizers watch what is freed).
TEST(BoundsShape, PolygonsKeepTheirPointsAsTheirCountChanges) {
  const float points[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  KUIBoundsShape shape;
  // The counts cross the limit of four both ways, pass through 0, and repeat 4 and 6 to refill
  // storage of an unchanged size.
  for (int32_t nPoints : {4, 6, 3, 0, 5, 1, 4, 4, 6, 6}) {
    SCOPED_TRACE(nPoints);
    shape.setPolygon(nPoints, points);
    ASSERT_EQ(shape.nPolygonPoints, nPoints);
    for (int32_t i = 0; i < 2 * nPoints; i++) EXPECT_EQ(shape.lpPolygonPoints[i], points[i]);
    KUIBoundsShape small, large;
    // Starts at the third point, so coordinates left over from before the copy would differ from
    // the expected ones.
    small.setPolygon(2, points + 4);
    large.setPolygon(6, points);
    // One target holds its points in the shape and the other in an allocation, so each source is
    // copied over both kinds.
    for (KUIBoundsShape *lpCopy : {&small, &large}) {
      lpCopy->copyFrom(shape);
      ASSERT_EQ(lpCopy->nPolygonPoints, nPoints);
      for (int32_t i = 0; i < 2 * nPoints; i++) EXPECT_EQ(lpCopy->lpPolygonPoints[i], points[i]);
    }
  }
  // Becoming another kind must drop the points, leaving no pointer to the old storage.
  shape.setCircle(0, 0, 1);
  EXPECT_EQ(shape.nPolygonPoints, 0);
  EXPECT_EQ(shape.lpPolygonPoints, nullptr);
}

// Bitwise equality, which tells 0 from -0 as == would not. Any two NaNs count as equal, whatever
// their bits.
bool sameFloat(float a, float b) { return (isnan(a) && isnan(b)) || memcmp(&a, &b, sizeof(a)) == 0; }

// Moving a point through an element matrix gives, bit for bit, what the
// full product with the matrix and the division by w give.
TEST(BoundsShape, PointsMoveAsTheFullProductMovesThem) {
  KMatrix turned, perspective, flat, shifted;
  turned.setRotationZ(0.3f);
  turned.m[12] = 17.25f;
  turned.m[13] = -3.5f;
  perspective.m[3] = 0.01f;   // w varies with x
  perspective.m[15] = 2;
  flat.m[15] = 0;             // w of 0 at the origin: no division
  shifted.setTranslation(-0.0f, 0.0f, 5);
  // Signed zeros, infinity and NaN show up a skipped term: infinity times 0 is NaN, while leaving
  // the product out adds nothing.
  const float inputs[][2] = {{0, 0}, {3.75f, -9}, {-0.0f, 0}, {1e30f, -1e30f}, {INFINITY, 1}, {NAN, 2}};
  for (const KMatrix *lpMatrix : {&turned, &perspective, &flat, &shifted}) {
    for (const float *in : inputs) {
      // The matrix works with y the other way up, so y is negated going in and again coming out;
      // KUITransformPoint() takes and returns it unnegated.
      KVector3 full = lpMatrix->transformPoint(KVector3{in[0], -in[1], 0});
      float x, y;
      KUITransformPoint(*lpMatrix, in[0], in[1], x, y);
      EXPECT_TRUE(sameFloat(x, full.x)) << in[0] << ", " << in[1] << ": " << x << " against " << full.x;
      EXPECT_TRUE(sameFloat(y, -full.y)) << in[0] << ", " << in[1] << ": " << y << " against " << -full.y;
    }
  }
}

}  // namespace

namespace {

int countOf(DrawCall::Kind nKind) {
  int n = 0;
  for (const DrawCall &call : g_drawCalls) n += call.nKind == nKind;
  return n;
}

TEST(BoundsDrawing, EachShapeOutlinesItselfChildrenFirst) {
  RecordingGraphic box;
  RecordingBatch batch;
  KUIBounds bounds;
  bounds._shape.setRectangle(0, 0, 10, 20);
  bounds._fColor[0] = 0.5f;
  KUIBounds *lpCircle = new KUIBounds(&bounds);
  lpCircle->_shape.setCircle(5, 5, 2);
  g_drawCalls.clear();
  bounds.draw(&box, &batch, 1, 1, 1, 0.5f);
  // The child's circle first: 10-degree segments in one batch.
  ASSERT_GE(g_drawCalls.size(), 36u + 2 + 4);
  EXPECT_EQ(g_drawCalls.front().nKind, DrawCall::BATCH_BEGIN);
  // Entry 0 opens the batch, so entry 1 is the first segment. It starts at angle 0: x = 5 + 2.
  EXPECT_NEAR(g_drawCalls[1].fX1, 7, 1e-5);
  EXPECT_NEAR(g_drawCalls[1].fY1, 5, 1e-5);
  // Steps of 10 degrees make 36 segments, but 37 are accepted, so the indexes below are worked out
  // from nSegments.
  int nSegments = countOf(DrawCall::BATCH_LINE);
  EXPECT_TRUE(nSegments == 36 || nSegments == 37) << nSegments;
  EXPECT_EQ(g_drawCalls[nSegments + 1].nKind, DrawCall::BATCH_END);
  // Then the rectangle's four sides with the box graphic, in the mixed colour.
  ASSERT_EQ(countOf(DrawCall::GRAPHIC_LINE), 4);
  const DrawCall &side = g_drawCalls[nSegments + 2];
  EXPECT_EQ(side.fX1, 0);
  EXPECT_EQ(side.fX2, 10);
  EXPECT_EQ(side.fR, 0.5f);
  EXPECT_EQ(side.fA, 0.5f);
  EXPECT_EQ(g_drawCalls.back().fY1, 20);

  g_drawCalls.clear();
  KUIBounds ring;
  ring._shape.setRing(0, 0, 10, 5);
  ring.draw(&box, &batch, 1, 0.8f, 1, 1);
  ASSERT_EQ(countOf(DrawCall::BATCH_BEGIN), 2);
  EXPECT_EQ(g_drawCalls[1].fG, 0.4f);  // the inner circle at half the colour
  EXPECT_EQ(g_drawCalls[1].fX1, 5);
  EXPECT_EQ(g_drawCalls.back().nKind, DrawCall::BATCH_END);
  // The last entry ends the batch, so the one before it is the outer circle's last segment, in the
  // full colour.
  EXPECT_EQ(g_drawCalls[g_drawCalls.size() - 2].fG, 0.8f);

  g_drawCalls.clear();
  KUIBounds triangle;
  const float points[] = {0, 0, 4, 0, 0, 3};
  triangle._shape.setPolygon(3, points);
  triangle.draw(&box, &batch, 1, 1, 1, 1);
  // Three edges, with one call before them and one after, which puts the closing edge at index 3.
  ASSERT_EQ(g_drawCalls.size(), 5u);
  EXPECT_EQ(g_drawCalls[3].nKind, DrawCall::GRAPHIC_LINE);
  EXPECT_EQ(g_drawCalls[3].fX2, 0);  // closing edge back to the first point
  EXPECT_EQ(g_drawCalls[3].fY1, 3);

  g_drawCalls.clear();
  KUIBounds everything;
  everything._shape.setEverything();
  everything.draw(&box, &batch, 1, 1, 1, 1);
  // Without the box graphic nothing is drawn, not even a ring, whose circles go through the batch.
  ring.draw(nullptr, &batch, 1, 1, 1, 1);
  EXPECT_TRUE(g_drawCalls.empty());
}

}  // namespace

// The rectangle around a moved rectangle, found without moving it, has the
// bits of the moved polygon's: elements find their bounding rectangles so.
TEST(BoundsShape, AMovedRectangleIsBoundedAsItsMovedPolygon) {
  KMatrix turn, scale, shear, skewed;
  turn.setRotationZ(0.7f);
  turn.setTranslation(12.5f, -3.25f, 0);
  scale.setScale(-1.5f, 0.3f, 1);
  shear.m[4] = 0.37f;
  // At 1e7 neighbouring floats are 1 apart, so adding the terms in another order would change the
  // bits.
  shear.m[12] = 1e7f;
  skewed.m[3] = 0.01f;  // a w that is not 1
  for (const KMatrix *lpMatrix : {&turn, &scale, &shear, &skewed}) {
    for (float fSide : {0.0f, 1.0f / 3, 100.0f, NAN}) {
      KUIBounds bounds;
      bounds._shape.setRectangle(-fSide, 0.1f, fSide, 7);
      bounds.transform(*lpMatrix);
      KRectangle expected = bounds.getBoundingRect(), found(1, 2, 3, 4);
      ASSERT_TRUE(bounds._shape.getMovedRectangleBounds(*lpMatrix, found));
      // Compared as bytes because a NaN side would never be equal to itself.
      EXPECT_EQ(memcmp(&expected, &found, sizeof(found)), 0) << fSide;
    }
  }
  KUIBoundsShape circle;
  circle.setCircle(1, 2, 3);
  KRectangle untouched(1, 2, 3, 4);
  // Shapes other than a rectangle are refused with false, and the caller's rectangle keeps its
  // values.
  EXPECT_FALSE(circle.getMovedRectangleBounds(turn, untouched));
  EXPECT_EQ(untouched.x2, 3);
}
