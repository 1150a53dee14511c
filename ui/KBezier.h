#ifndef KBEZIER_H
#define KBEZIER_H

#include <stddef.h>
#include <stdint.h>

#include "core/KObjectBase.h"

#define K_BEZIER_SAMPLES 80                             // arc-length samples per segment, t = k / 79
#define K_BEZIER_STRIDE (8 + K_BEZIER_SAMPLES)          // floats per segment: 4 control points, then the samples
#define K_BEZIER_MAXSEGMENTS 12201611                   // the most segments one table can hold

// A path of cubic Bezier segments joined end to end, with a table of arc
// lengths from the start of the path, so that points are found by the
// distance travelled along it.
class KBezier : public KObjectBase {
public:
  KBezier();
  ~KBezier() override;

  // nSegments segments through 3n + 1 points (x, y pairs); segment j runs
  // through points 3j .. 3j + 3. A count that is negative, too large or
  // without points leaves the path empty.
  void setCurve(int32_t nSegments, const float *lpPoints);
  // Fills the arc-length samples of every segment.
  void computeLengths();
  // The segment holding the distance (clamped to the path) and its parameter
  // there; false for an empty path.
  bool getSegmentAtDistance(float fDistance, int32_t &nSegment, float &fT);
  // The point at the distance and the tangent pointing back along the path;
  // an empty path gives (0, 0), direction (1, 1), segment 0.
  void getPointAtDistance(float fDistance, float &fX, float &fY, float &fDirX, float &fDirY, int32_t &nSegment);

  int32_t getSegmentCount() const { return _nSegments; }
  // Arc length from the path's start to the end of the segment, and of the whole path.
  float getLengthAtSegmentEnd(int32_t nSegment) const;
  float getLength() const { return _nSegments > 0 ? getLengthAtSegmentEnd(_nSegments - 1) : 0; }

  int32_t _nSegments;
  float *_lpTable;  // K_BEZIER_STRIDE floats per segment
  bool _bBuilt;     // the samples are complete

private:
  // The squared speed |B'(t)|^2 of a segment as the coefficients of t^4 .. t^0.
  struct SpeedPolynomial {
    float c4, c3, c2, c1, c0;
  };
  float integrateAdaptive(const SpeedPolynomial &poly, float fLo, float fHi, float fWhole, int32_t nDepth);
  static float integrateGauss10(const SpeedPolynomial &poly, float fLo, float fHi);
  float *segment(int32_t nSegment) const { return _lpTable + (size_t)nSegment * K_BEZIER_STRIDE; }
  void clearPath();
};

#endif
