#ifndef KUIBOUNDS_H
#define KUIBOUNDS_H

#include <stdint.h>

#include "core/KList.h"
#include "core/KMatrix.h"
#include "core/KRectangle.h"

class KBatch;
class KGraphic;

// Kinds of KUIBoundsShape.
enum {
  K_UIBOUNDS_NONE = 0,
  K_UIBOUNDS_RECTANGLE = 1,
  K_UIBOUNDS_CIRCLE = 2,
  K_UIBOUNDS_RING = 3,
  K_UIBOUNDS_POLYGON = 4,
  K_UIBOUNDS_EVERYTHING = 5,
};

// The screen x and y of (x, -y) through an element matrix, before the
// division by w and the negation of y that KUITransformPoint adds.
inline void KUIProjectPoint(const KMatrix &matrix, float fX, float fY, float &fScreenX, float &fScreenY) {
  const float *m = matrix.m;
  const float x = fX, y = -fY, z = 0;
  fScreenX = x * m[0] + y * m[4] + z * m[8] + m[12];
  fScreenY = x * m[1] + y * m[5] + z * m[9] + m[13];
}

// A point through an element matrix: (x, -y) times the matrix, divided by w
// when w is not 0, y negated again, so that y grows downward on screen.
// Inline, as every element moves its corners through it each time its
// matrix changes; the terms and their order are those of the full product,
// and the division by a w of 1 (every matrix in the plane) changes nothing,
// so that it is left out.
inline void KUITransformPoint(const KMatrix &matrix, float fX, float fY, float &fOutX, float &fOutY) {
  const float *m = matrix.m;
  const float x = fX, y = -fY, z = 0;
  float fScreenX, fScreenY;
  KUIProjectPoint(matrix, fX, fY, fScreenX, fScreenY);
  float w = x * m[3] + y * m[7] + z * m[11] + m[15];
  if (w != 0.0f && w != 1.0f) {
    fScreenX /= w;
    fScreenY /= w;
  }
  fOutX = fScreenX;
  fOutY = -fScreenY;
}

// One hit shape; only the block of its kind is meaningful. Rectangles include
// x1 and y1 and exclude x2 and y2. The shape owns its polygon points.
class KUIBoundsShape {
public:
  KUIBoundsShape();
  ~KUIBoundsShape();
  KUIBoundsShape(const KUIBoundsShape &) = delete;
  KUIBoundsShape &operator=(const KUIBoundsShape &) = delete;

  void clear();                                                            // kind none, points freed
  void setRectangle(float fX1, float fY1, float fX2, float fY2);
  void setCircle(float fX, float fY, float fRadius);
  void setRing(float fX, float fY, float fOuterRadius, float fInnerRadius);
  void setPolygon(int32_t nPoints, const float *lpXY);                     // nPoints (x, y) pairs, copied
  void setEverything();
  void copyFrom(const KUIBoundsShape &other);
  // This shape becomes the other one moved by the matrix; a rectangle becomes
  // a 4-point polygon, radii become distances between moved points.
  void transformFrom(const KUIBoundsShape &local, const KMatrix &matrix);

  bool containsPoint(float fX, float fY) const;
  bool intersects(const KUIBoundsShape &other) const;
  // The axis-aligned rectangle around the shape; 0, 0, 0, 0 for none, everything and no points.
  KRectangle getBoundingRect() const;
  // The rectangle around a rectangle shape moved by the matrix, without
  // moving it: the bits transformFrom and getBoundingRect give. False, and
  // the rectangle untouched, for the other kinds.
  bool getMovedRectangleBounds(const KMatrix &matrix, KRectangle &rect) const;

  int32_t nKind;
  float fRectX1, fRectY1, fRectX2, fRectY2;
  float fCircleX, fCircleY, fCircleRadius;
  float fRingX, fRingY, fRingOuterRadius, fRingInnerRadius;
  int32_t nPolygonPoints;
  float *lpPolygonPoints;  // nPolygonPoints (x, y) pairs
  // The points of a polygon of up to four, a moved rectangle among them,
  // kept in the shape: moving an element rewrites them without a trip to
  // another allocation.
  float fPlacedPoints[8];

private:
  void reservePoints(int32_t nPoints);
  void releasePoints();
};

// A tree of hit shapes in an element's local coordinates, with a copy of each
// moved to the screen. A point or shape hits when the own shape hits and,
// when there are children, at least one child hits: children carve the parts
// of their parent that count.
class KUIBounds : public KObjectListable {
public:
  // Empty shapes, white; appended to the parent's children when given.
  explicit KUIBounds(KUIBounds *lpParent = nullptr);
  // Leaves the parent and deletes the child bounds.
  ~KUIBounds() override;

  bool hitPoint(float fX, float fY) const;                  // local point
  bool hitShape(const KUIBoundsShape &shape) const;         // shape in local coordinates
  void transform(const KMatrix &matrix);                    // children first, then the own shape
  // The moved trees overlap: the other tree meets this moved shape, and some
  // child of this one (when there are children) does the same.
  bool intersectsBounds(const KUIBounds *lpOther) const;
  // This moved tree meets the other's moved top shape.
  bool intersectsTree(const KUIBounds *lpOther) const;
  KRectangle getBoundingRect() const;                       // of the moved top shape
  // Outlines the local shapes, children first, in the debug colour times the
  // given one, with lines of the box graphic and the shared batch; the
  // caller has set the element's matrix as the window's world matrix.
  void draw(KGraphic *lpBox, KBatch *lpBatch, float fR, float fG, float fB, float fA) const;

  KUIBoundsShape _shape;             // local shape
  KUIBoundsShape _transformedShape;  // on screen
  // The element whose matrix moved the tree last (null: none, or another
  // matrix), so that an element sharing the bounds moves them again.
  const void *_lpPlacedBy;
  KUIBounds *_lpParent;
  float _fColor[4];                  // debug colour
  KList<KUIBounds> _children;

private:
  template <class Test> bool ownAndAnyChild(bool bOwn, Test test) const;
};

#endif
