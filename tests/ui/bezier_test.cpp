// Bezier paths: arc lengths, the segment and point at a distance, and paths
// that are empty, degenerate or refused.
#include <gtest/gtest.h>

#include <math.h>

#include <vector>

#include "tests/support/log_capture.h"
#include "ui/KBezier.h"

namespace {

// A straight segment from (x0, y0) to (x1, y1) with its inner points a third apart.
std::vector<float> straight(float x0, float y0, float x1, float y1) {
  // The even spacing gives the curve a constant speed, so distance and parameter are proportional.
  // From (0, 0) to (30, 0) the inner points are at 10 and 20.
  return {x0, y0, x0 + (x1 - x0) / 3, y0 + (y1 - y0) / 3, x0 + 2 * (x1 - x0) / 3, y0 + 2 * (y1 - y0) / 3, x1, y1};
}

TEST(Bezier, AStraightSegmentOfLength100MapsDistancesLinearly) {
  std::vector<float> points = straight(10, 20, 70, 100);  // 60 by 80
  KBezier path;
  path.setCurve(1, points.data());
  EXPECT_TRUE(path._bBuilt);
  EXPECT_NEAR(path.getLength(), 100.0f, 0.01f);
  // Distances below 0 or past the end are held to the ends, and NaN counts as the start. A
  // distance of 25 is a quarter of the way: 10 + 60 / 4 = 25 and 20 + 80 / 4 = 40.
  struct Case {
    float fDistance, fT, fX, fY;
  } cases[] = {{50, 0.5f, 40, 60}, {0, 0, 10, 20}, {-5, 0, 10, 20}, {100, 1, 70, 100}, {1e9f, 1, 70, 100},
               {25, 0.25f, 25, 40}, {NAN, 0, 10, 20}};
  for (const Case &c : cases) {
    int32_t nSegment = -1;
    float fT = -1, fX, fY, fDX, fDY;
    ASSERT_TRUE(path.getSegmentAtDistance(c.fDistance, nSegment, fT));
    EXPECT_EQ(nSegment, 0);
    EXPECT_NEAR(fT, c.fT, 0.001f) << c.fDistance;
    path.getPointAtDistance(c.fDistance, fX, fY, fDX, fDY, nSegment);
    EXPECT_NEAR(fX, c.fX, 0.05f) << c.fDistance;
    EXPECT_NEAR(fY, c.fY, 0.05f) << c.fDistance;
    // The tangent points back along the path.
    EXPECT_LT(fDX, 0);
    EXPECT_LT(fDY, 0);
    // The cross product with the direction (60, 80) is 0 when the tangent is parallel to the
    // segment, whatever its length.
    EXPECT_NEAR(fDX * 80 - fDY * 60, 0, 0.01f);
  }
}

TEST(Bezier, EmptyAndRefusedPathsAnswerTheRestPoint) {
  std::vector<float> points = straight(0, 0, 100, 0);
  // A count of 0 is a valid way to empty a path and is not logged, with or without points. A
  // negative count, missing points or too many segments are logged.
  struct Case {
    int32_t nSegments;
    const float *lpPoints;
    bool bLogged;
  } cases[] = {{0, nullptr, false}, {0, points.data(), false}, {-1, points.data(), true}, {3, nullptr, true},
               {K_BEZIER_MAXSEGMENTS + 1, points.data(), true}};
  for (const Case &c : cases) {
    LogCapture log;
    KBezier path;
    path.setCurve(1, points.data());  // a path before, which the refusal empties
    path.setCurve(c.nSegments, c.lpPoints);
    EXPECT_EQ(path.getSegmentCount(), 0);
    EXPECT_EQ(path.getLength(), 0.0f);
    EXPECT_EQ(log.count("KBezier::setCurve()"), c.bLogged ? 1 : 0) << c.nSegments;
    // The outputs start at 7 to show that they are written even when the answer is false.
    int32_t nSegment = 7;
    float fT = 7, fX = 7, fY = 7, fDX = 7, fDY = 7;
    EXPECT_FALSE(path.getSegmentAtDistance(10, nSegment, fT));
    EXPECT_EQ(nSegment, 0);
    EXPECT_EQ(fT, 0.0f);
    path.getPointAtDistance(10, fX, fY, fDX, fDY, nSegment);
    EXPECT_EQ(fX, 0.0f);
    EXPECT_EQ(fY, 0.0f);
    EXPECT_EQ(fDX, 1.0f);
    EXPECT_EQ(fDY, 1.0f);
  }
}

TEST(Bezier, ASegmentOfOnePointHasLengthZeroAndEveryDistanceEndsIt) {
  float points[8] = {5, 5, 5, 5, 5, 5, 5, 5};
  KBezier path;
  path.setCurve(1, points);
  EXPECT_EQ(path.getLength(), 0.0f);
  // With no length to divide by, the parameter is 1 throughout, even for a negative distance,
  // which on a longer path would give 0.
  for (float fDistance : {-1.0f, 0.0f, 3.0f}) {
    int32_t nSegment;
    float fT;
    ASSERT_TRUE(path.getSegmentAtDistance(fDistance, nSegment, fT));
    EXPECT_EQ(nSegment, 0);
    EXPECT_EQ(fT, 1.0f);
  }
}

TEST(Bezier, TheJointOfTwoSegmentsBelongsToTheFirst) {
  std::vector<float> points = straight(0, 0, 30, 0);
  std::vector<float> second = straight(30, 0, 30, 50);
  // The second segment leaves out its first point, which it shares with the end of the first. A
  // path of n segments therefore has 2 + 6n numbers, here 14.
  points.insert(points.end(), second.begin() + 2, second.end());
  KBezier path;
  path.setCurve(2, points.data());
  float fFirst = path.getLengthAtSegmentEnd(0);
  EXPECT_NEAR(fFirst, 30, 0.01f);
  EXPECT_NEAR(path.getLength(), 80, 0.01f);
  EXPECT_EQ(path._lpTable[K_BEZIER_STRIDE + 8], fFirst) << "the second segment starts where the first ends";
  int32_t nSegment;
  float fT;
  // The distance equals the joint exactly, so it could be read as the end of one segment or the
  // start of the next; the first one wins.
  ASSERT_TRUE(path.getSegmentAtDistance(fFirst, nSegment, fT));
  EXPECT_EQ(nSegment, 0);
  EXPECT_EQ(fT, 1.0f);
  // 55 is 25 past the joint at 30, half of the second segment's 50.
  ASSERT_TRUE(path.getSegmentAtDistance(55, nSegment, fT));
  EXPECT_EQ(nSegment, 1);
  EXPECT_NEAR(fT, 0.5f, 0.001f);
}

TEST(Bezier, ACuspGivesFiniteIncreasingLengths) {
  // The path turns back on itself: its speed is 0 at the turn.
  float points[8] = {0, 0, 100, 0, 0, 0, 100, 0};
  KBezier path;
  path.setCurve(1, points);
  // The lengths at the samples start at index 8 of a segment's part of the table.
  const float *s = path._lpTable + 8;
  for (int k = 0; k < K_BEZIER_SAMPLES; k++) {
    ASSERT_TRUE(isfinite(s[k])) << k;
    if (k) {
      // Finding a segment by distance relies on lengths that do not fall from one sample to the
      // next.
      EXPECT_GE(s[k], s[k - 1]) << k;
    }
  }
  EXPECT_GT(path.getLength(), 100.0f);
  int32_t nSegment;
  float fT, fX, fY, fDX, fDY;
  path.getPointAtDistance(path.getLength(), fX, fY, fDX, fDY, nSegment);
  EXPECT_NEAR(fX, 100, 0.01f);
  // Half the length lies near x = 50, where the speed is 0 and neighbouring lengths almost
  // coincide, so this is where a division could give infinity or NaN.
  ASSERT_TRUE(path.getSegmentAtDistance(path.getLength() / 2, nSegment, fT));
  EXPECT_TRUE(isfinite(fT));
}

TEST(Bezier, SearchesInTheLastSegmentStayInItsTable) {
  // Distances in every group of the last of many segments: the sanitizer
  // reports any read past the table.
  std::vector<float> points = {0, 0};
  for (int j = 0; j < 5; j++) {
    std::vector<float> segment = straight(j * 10.0f, 0, j * 10.0f + 10, 0);
    points.insert(points.end(), segment.begin() + 2, segment.end());
  }
  KBezier path;
  path.setCurve(5, points.data());
  // The walk starts at the joint at 40 and goes on past the end at 50, in steps fine enough to
  // land between neighbouring samples.
  for (float fDistance = 40; fDistance <= 50.5f; fDistance += 0.01f) {
    int32_t nSegment;
    float fT;
    ASSERT_TRUE(path.getSegmentAtDistance(fDistance, nSegment, fT));
    // A distance up to and including the joint still belongs to segment 3.
    EXPECT_EQ(nSegment, fDistance <= path.getLengthAtSegmentEnd(3) ? 3 : 4);
    EXPECT_GE(fT, 0.0f);
    EXPECT_LE(fT, 1.0f);
  }
  // A new count of the same size reuses the table.
  path.setCurve(5, points.data());
  // The same points must give the same length again, so nothing of the earlier use may be added to
  // the new lengths.
  EXPECT_NEAR(path.getLength(), 50, 0.01f);
}

}  // namespace
