/*
 * Measures a path of cubic segments and finds points on it by distance travelled. Setting a curve
 * copies the control points into one table and fills in running arc lengths behind each segment's
 * points, found by integrating the speed. A lookup goes from distance to segment, to sample
 * interval, to an interpolated parameter, at which the curve is then evaluated. Lengths carry on
 * from one segment to the next, so they must be computed in path order.
 */
#include "ui/KBezier.h"

#include <math.h>
#include <new>
#include <string.h>

#include "core/KQEL.h"

namespace {

// The adaptive refinement stops when halves agree within this (path units),
// or at this depth: near a cusp the speed has a kink that halving never
// smooths out completely.
const float kTolerance = 0.0005f;
const int32_t kMostDepth = 16;

// The positive half of the ten-point Gauss-Legendre rule on -1..1; the nodes are mirrored, so each
// weight serves two points.
const float kGaussNodes[5] = {0.1488743390f, 0.4333953941f, 0.6794095683f, 0.8650633667f, 0.9739065285f};
const float kGaussWeights[5] = {0.2955242247f, 0.2692667193f, 0.2190863625f, 0.1494513492f, 0.0666713443f};

const int32_t kLastSample = K_BEZIER_SAMPLES - 1;

inline float lerp(float u, float v, float t) { return (v - u) * t + u; }

// De Casteljau at t on the control points (x0, y0, ..., x3, y3): the point,
// and the two points of the last step, whose difference is the tangent.
void casteljau(const float *p, float t, float *lpX, float *lpY, float *lpR0, float *lpR1) {
  // Three rounds of interpolation take four points to three, to two, to one.
  float q0x = lerp(p[0], p[2], t), q0y = lerp(p[1], p[3], t);
  float q1x = lerp(p[2], p[4], t), q1y = lerp(p[3], p[5], t);
  float q2x = lerp(p[4], p[6], t), q2y = lerp(p[5], p[7], t);
  float r0x = lerp(q0x, q1x, t), r0y = lerp(q0y, q1y, t);
  float r1x = lerp(q1x, q2x, t), r1y = lerp(q1y, q2y, t);
  *lpX = lerp(r0x, r1x, t);
  *lpY = lerp(r0y, r1y, t);
  // lpR0 and lpR1 are given together or not at all; only the first is tested.
  if (lpR0) {
    lpR0[0] = r0x;
    lpR0[1] = r0y;
    lpR1[0] = r1x;
    lpR1[1] = r1y;
  }
}

}  // namespace

KBezier::KBezier() : _nSegments(0), _lpTable(nullptr), _bBuilt(false) {}

KBezier::~KBezier() { clearPath(); }

void KBezier::clearPath() {
  delete[] _lpTable;
  _lpTable = nullptr;
  _nSegments = 0;
  _bBuilt = false;
}

void KBezier::setCurve(int32_t nSegments, const float *lpPoints) {
  if (nSegments < 0 || nSegments > K_BEZIER_MAXSEGMENTS || (nSegments > 0 && !lpPoints)) {
    // A count of 0 is the ordinary way to empty the path and is not logged.
    if (nSegments != 0) KQEL::logMessage("UI: KBezier::setCurve() cannot make a path of %d segments", (int)nSegments);
    clearPath();
    return;
  }
  // A table for the same number of segments is reused, and only its contents change.
  if (nSegments != _nSegments || !_lpTable) {
    clearPath();
    if (nSegments > 0) {
      _lpTable = new (std::nothrow) float[(size_t)nSegments * K_BEZIER_STRIDE];
      if (!_lpTable) {
        KQEL::logMessage("UI: KBezier::setCurve() cannot make a path of %d segments", (int)nSegments);
        return;
      }
    }
    _nSegments = nSegments;
  }
  // Neighbouring segments share an end point, so the source advances by 6 floats while 8 are
  // copied: segment 1 starts at float 6, which is point 3.
  for (int32_t j = 0; j < _nSegments; j++) memcpy(segment(j), lpPoints + (size_t)j * 6, 8 * sizeof(float));
  _bBuilt = false;
  computeLengths();
  _bBuilt = true;
}

float KBezier::integrateGauss10(const SpeedPolynomial &poly, float fLo, float fHi) {
  // m and h map the rule from -1..1 onto the interval; the factor h in the result makes up for the
  // change of width.
  float m = (fLo + fHi) / 2, h = (fHi - fLo) / 2;
  auto f = [&poly](float t) {
    float v = (((poly.c4 * t + poly.c3) * t + poly.c2) * t + poly.c1) * t + poly.c0;
    // Rounding can take a square that is 0 at a cusp just below it.
    return v > 0 ? sqrtf(v) : 0.0f;
  };
  float fSum = 0;
  for (int32_t i = 0; i < 5; i++) fSum += kGaussWeights[i] * (f(m + kGaussNodes[i] * h) + f(m - kGaussNodes[i] * h));
  return h * fSum;
}

float KBezier::integrateAdaptive(const SpeedPolynomial &poly, float fLo, float fHi, float fWhole, int32_t nDepth) {
  float fMid = (fLo + fHi) / 2;
  float fLeft = integrateGauss10(poly, fLo, fMid);
  float fRight = integrateGauss10(poly, fMid, fHi);
  // The sum of the halves is the finer estimate and is returned in either case. Passing each half
  // down as the next fWhole saves computing it again.
  if (fabsf(fWhole - (fLeft + fRight)) <= kTolerance || nDepth >= kMostDepth) return fLeft + fRight;
  return integrateAdaptive(poly, fLo, fMid, fLeft, nDepth + 1) + integrateAdaptive(poly, fMid, fHi, fRight, nDepth + 1);
}

void KBezier::computeLengths() {
  float fBase = 0;
  for (int32_t j = 0; j < _nSegments; j++) {
    float *s = segment(j);
    const float *p = s;
    // The segment is written as a t^3 + b t^2 + c t + p0, so its derivative is 3a t^2 + 2b t + c,
    // and the coefficients below are that derivative squared. Points at x = 0, 1, 2, 3 on a line
    // give a = b = 0 and c = 3: a constant speed of 3 and a length of 3.
    float ax = -p[0] + 3 * p[2] - 3 * p[4] + p[6], ay = -p[1] + 3 * p[3] - 3 * p[5] + p[7];
    float bx = 3 * p[0] - 6 * p[2] + 3 * p[4], by = 3 * p[1] - 6 * p[3] + 3 * p[5];
    float cx = 3 * (p[2] - p[0]), cy = 3 * (p[3] - p[1]);
    SpeedPolynomial poly;
    poly.c4 = 9 * (ax * ax + ay * ay);
    poly.c3 = 12 * (ax * bx + ay * by);
    poly.c2 = 4 * (bx * bx + by * by) + 6 * (ax * cx + ay * cy);
    poly.c1 = 4 * (bx * cx + by * cy);
    poly.c0 = cx * cx + cy * cy;

    float *lpSamples = s + 8;
    float fCorrection = 0, fPrevL = 0, fPrevX = p[0], fPrevY = p[1];
    for (int32_t k = 0; k < K_BEZIER_SAMPLES; k++) {
      float tk = (float)k / kLastSample;
      // Each sample is integrated from 0, not from the sample before, so integration errors do not
      // add up along the segment.
      float fL = integrateAdaptive(poly, 0, tk, integrateGauss10(poly, 0, tk), 0);
      float fX, fY;
      casteljau(p, tk, &fX, &fY, nullptr, nullptr);
      if (k > 0) {
        // A sample never lies closer to the previous one than the chord.
        float d = sqrtf((fX - fPrevX) * (fX - fPrevX) + (fY - fPrevY) * (fY - fPrevY));
        // The shortfall stays in fCorrection and so lifts all later samples of the segment too.
        if (d > fL - fPrevL) fCorrection += d - (fL - fPrevL);
      }
      lpSamples[k] = fBase + fCorrection + fL;
      fPrevL = fL;
      fPrevX = fX;
      fPrevY = fY;
    }
    // The next segment starts from this total, so a joint appears twice: as the last sample here
    // and the first one there.
    fBase = lpSamples[kLastSample];
  }
}

float KBezier::getLengthAtSegmentEnd(int32_t nSegment) const {
  if (!_lpTable || nSegment < 0 || nSegment >= _nSegments) return 0;
  return segment(nSegment)[8 + kLastSample];
}

bool KBezier::getSegmentAtDistance(float fDistance, int32_t &nSegment, float &fT) {
  nSegment = 0;
  fT = 0;
  if (_nSegments <= 0 || !_lpTable) return false;
  float fLength = getLength();
  if (!(fDistance > 0)) fDistance = 0;  // also a NaN
  if (fDistance > fLength) fDistance = fLength;

  // One comparison halves the range before the linear search: with 8 segments, the end of segment
  // 3 decides between 0..3 and 4..7. nEnd is exclusive.
  int32_t nFirst = 0, nEnd = _nSegments, h = _nSegments / 2;
  if (_nSegments > 1) {
    if (fDistance <= getLengthAtSegmentEnd(h - 1))
      nEnd = h;
    else
      nFirst = h;
  }
  // The last candidate is taken without a test, so the search cannot run past the range.
  int32_t j = nFirst;
  while (j < nEnd - 1 && getLengthAtSegmentEnd(j) < fDistance) j++;
  const float *s = segment(j) + 8;

  // The group of ten samples, by halving: a distance below s(10g) lies in a group before g.
  int32_t g;
  if (fDistance < s[40])
    g = fDistance < s[20] ? (fDistance < s[10] ? 0 : 1) : (fDistance < s[30] ? 2 : 3);
  else
    g = fDistance < s[60] ? (fDistance < s[50] ? 4 : 5) : (fDistance < s[70] ? 6 : 7);
  // k starts at the group's last index for when no sample lies beyond the distance. In group 7
  // that is 79, the end of the segment.
  int32_t nGroup = g * 10, k = nGroup + 9;
  // The limit on i keeps s[i + 1] inside the samples.
  for (int32_t i = nGroup; i <= nGroup + 9 && i < kLastSample; i++) {
    if (fDistance < s[i + 1]) {
      k = i;
      break;
    }
  }

  nSegment = j;
  if (k >= kLastSample) {
    fT = 1;
  } else {
    float fStep = s[k + 1] - s[k];
    fT = (float)k / kLastSample;
    // Interpolates between two samples: halfway between samples 10 and 11 gives 10.5 / 79. The
    // test avoids dividing by zero where the curve stands still.
    if (fStep != 0) fT += (1.0f / kLastSample) * (fDistance - s[k]) / fStep;
  }
  return true;
}

void KBezier::getPointAtDistance(float fDistance, float &fX, float &fY, float &fDirX, float &fDirY,
                                 int32_t &nSegment) {
  float fT;
  if (!getSegmentAtDistance(fDistance, nSegment, fT)) {
    fX = fY = 0;
    fDirX = fDirY = 1;
    nSegment = 0;
    return;
  }
  float r0[2], r1[2];
  casteljau(segment(nSegment), fT, &fX, &fY, r0, r1);
  // The direction is not normalised: its length is a third of the curve's speed at that point, and
  // zero where the speed is zero.
  fDirX = r0[0] - r1[0];
  fDirY = r0[1] - r1[1];
}
