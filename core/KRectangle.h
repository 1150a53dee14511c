#ifndef KRECTANGLE_H
#define KRECTANGLE_H

// Axis-aligned rectangle; x2 and y2 are excluded.
class KRectangle {
public:
  KRectangle() : x1(0), y1(0), x2(0), y2(0) {}
  KRectangle(float fX1, float fY1, float fX2, float fY2) : x1(fX1), y1(fY1), x2(fX2), y2(fY2) {}

  // Strict overlap: rectangles that only share an edge do not intersect.
  bool intersects(const KRectangle &other) const {
    if (other.x1 >= x2) return false;
    if (other.y1 >= y2) return false;
    if (x1 >= other.x2) return false;
    if (y1 >= other.y2) return false;
    return true;
  }

  float x1, y1, x2, y2;  // left, top, right, bottom
};

#endif
