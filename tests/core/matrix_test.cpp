/*
 * Checks KMatrix against hand-worked numbers, either element by element or by moving points. The
 * 16 floats are four rows one after another and a point is a row vector, so a move sits in
 * elements 12 to 14 and a.multiply(b) applies a first, then b. Tests build matrices with fromRows
 * or the setters and compare through expectMatrix, exact unless told otherwise, and expectPoint,
 * which allows a small error.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/KMatrix.h"

namespace {

// Expects 16 values, row by row; the loop reads that many whatever the size of the list.
KMatrix fromRows(std::vector<float> values) {
  KMatrix matrix;
  for (int i = 0; i < 16; i++) matrix.m[i] = values[i];
  return matrix;
}

// With the default tolerance of 0 a value passes when the difference is exactly 0, so 0 and -0
// still count as equal.
void expectMatrix(const KMatrix &actual, std::vector<float> expected, float fTolerance = 0.0f) {
  for (int i = 0; i < 16; i++) EXPECT_NEAR(actual.m[i], expected[i], fTolerance) << "element " << i;
}

void expectPoint(const KVector3 &actual, float x, float y, float z, float fTolerance = 1e-6f) {
  EXPECT_NEAR(actual.x, x, fTolerance);
  EXPECT_NEAR(actual.y, y, fTolerance);
  EXPECT_NEAR(actual.z, z, fTolerance);
}

const float kQuarterTurn = 1.57079632679489661923f;  // pi / 2
const std::vector<float> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TEST(KMatrix, StartsAsTheIdentity) { expectMatrix(KMatrix(), kIdentity); }

TEST(KMatrix, MultiplyAppliesThisFirstThenOther) {
  // Worked by hand: row r of the product is row r of A times B.
  KMatrix a = fromRows({1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1});
  KMatrix b = fromRows({2, 0, 0, 0, 1, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1});
  // The last row shows it: (3, 4, 5, 1) times b gives 3*2 + 4*1 = 10, 4*3 = 12, 5*4 = 20 and 1.
  // The swapped product on the next line differs, so a reversed order cannot pass.
  expectMatrix(a.multiply(b), {4, 6, 0, 0, 1, 3, 0, 0, 0, 0, 4, 0, 10, 12, 20, 1});
  expectMatrix(b.multiply(a), {2, 4, 0, 0, 1, 5, 0, 0, 0, 0, 4, 0, 3, 4, 5, 1});

  KMatrix c = a;
  // Returns the matrix itself, not a copy, so calls can be chained.
  EXPECT_EQ(&c.multiplyInPlace(b), &c);
  expectMatrix(c, {4, 6, 0, 0, 1, 3, 0, 0, 0, 0, 4, 0, 10, 12, 20, 1});
}

TEST(KMatrix, TranslationThenScaleDoublesTheMove) {
  KMatrix a, s;
  a.setTranslation(1, 2, 3);
  s.setScale(2, 2, 2);
  expectPoint(a.transformPoint({0, 0, 0}), 1, 2, 3);
  // Moved to (1, 2, 3) and then doubled. In the other order (1, 1, 1) is doubled to (2, 2, 2)
  // first and the move is added unscaled, giving (3, 4, 5).
  expectPoint(a.multiply(s).transformPoint({0, 0, 0}), 2, 4, 6);
  expectPoint(s.multiply(a).transformPoint({1, 1, 1}), 3, 4, 5);
}

TEST(KMatrix, SettersBuildTheirMatrices) {
  // Filled with nines so that an element a setter forgets to write shows up.
  KMatrix matrix = fromRows({9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
  matrix.setScale(2, 3, 4);
  expectMatrix(matrix, {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1});
  matrix.setTranslation(5, 6, 7);
  expectMatrix(matrix, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1});
  matrix.setOrtho(800, 600, 0, 1);
  expectMatrix(matrix, {2.0f / 800, 0, 0, 0, 0, 2.0f / 600, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  matrix.setOrtho(100, 100, 10, 20);
  // Depth from 10 to 20 maps onto 0 to 1: the scale is 1 / (20 - 10) = 0.1 and the offset -10 *
  // 0.1 = -1, so 10 gives 0 and 20 gives 1.
  EXPECT_FLOAT_EQ(matrix.m[10], 0.1f);
  EXPECT_FLOAT_EQ(matrix.m[14], -1.0f);
  matrix.setIdentity();
  expectMatrix(matrix, kIdentity);
}

TEST(KMatrix, RotationTurnsTheXAxisOntoTheYAxis) {
  KMatrix matrix;
  matrix.setRotationZ(kQuarterTurn);
  expectPoint(matrix.transformPoint({1, 0, 0}), 0, 1, 0);
  expectPoint(matrix.transformPoint({0, 1, 0}), -1, 0, 0);
  // The tolerance is needed because the float nearest to pi / 2 has a cosine that is tiny but not
  // 0.
  expectMatrix(matrix, {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 1e-7f);
}

TEST(KMatrix, RotateTurnsBeforeTheGivenMatrix) {
  KMatrix move;
  move.setTranslation(10, 20, 30);
  // Equals turn.multiply(move): the turn comes first, so the move row stays 10, 20, 30 and is not
  // turned itself. The point (1, 0, 0) turns to (0, 1, 0) and then moves to (10, 21, 30).
  KMatrix turned = KMatrix::rotate(move, kQuarterTurn);
  KMatrix turn;
  turn.setRotationZ(kQuarterTurn);
  expectMatrix(turned, {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1}, 1e-7f);
  for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(turned.m[i], turn.multiply(move).m[i]);
  expectPoint(turned.transformPoint({1, 0, 0}), 10, 21, 30, 1e-5f);

  // No element is 0, so the last column and last row must be carried through too, which a plain
  // move would not reveal.
  KMatrix any = fromRows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  KMatrix half = KMatrix::rotate(any, 0.5f);
  turn.setRotationZ(0.5f);
  for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(half.m[i], turn.multiply(any).m[i]);
}

TEST(KMatrix, OrthoMapsTheViewCornerToOne) {
  KMatrix matrix;
  matrix.setOrtho(800, 600, 0, 1);
  // Half the width and height reach the edge: 400 * 2 / 800 = 1 and 300 * 2 / 600 = 1, with the
  // origin in the middle of the view.
  expectPoint(matrix.transformPoint({400, 300, 0}), 1, 1, 0);
  expectPoint(matrix.transformPoint({-400, -300, 1}), -1, -1, 1);
}

TEST(KMatrix, TransformDividesByWOnlyWhenItIsNotZero) {
  KMatrix projective = fromRows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0});  // w = z
  // Here w equals the point's z: 2 divides (2, 4, 2) down to (1, 2, 1). With z = 0 the division is
  // left out and the point comes back as it was.
  expectPoint(projective.transformPoint({2, 4, 2}), 1, 2, 1);
  expectPoint(projective.transformPoint({2, 4, 0}), 2, 4, 0);
  KMatrix flat = fromRows({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 1, 1, 0});  // w = 0 everywhere
  expectPoint(flat.transformPoint({1, 1, 1}), 3, 4, 5);
}

TEST(KMatrix, InverseOfHandWorkedCases) {
  struct Case {
    const char *lpszName;
    std::vector<float> matrix, inverse;
  };
  // A matrix without an inverse gives the identity, not an error or infinities; the last three
  // rows cover this with a zero row in two places and a repeated one. In "scale then move" the
  // move is undone at the new scale: -4 / 2 = -2, -6 / 2 = -3, -8 / 2 = -4.
  const Case cases[] = {
      {"translation", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1},
       {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, -3, 1}},
      {"scale", {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1},
       {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}},
      {"scale then move", {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 4, 6, 8, 1},
       {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, -2, -3, -4, 1}},
      {"shear", {1, 0, 0, 0, 3, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {1, 0, 0, 0, -3, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
      {"zero row", {1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 9, 1, 2, 3}, kIdentity},
      {"zero last row", {1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3, 0, 0, 0, 0}, kIdentity},
      {"equal rows", {1, 2, 3, 4, 1, 2, 3, 4, 0, 0, 1, 0, 0, 0, 0, 1}, kIdentity},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    expectMatrix(fromRows(c.matrix).inverse(), c.inverse, 1e-6f);
  }
}

TEST(KMatrix, InverseUndoesAGeneralMatrix) {
  KMatrix matrix = fromRows({2, -1, 0, 0.5f, 1, 3, -2, 0, 0, 1, 4, 1, 5, -3, 2, 1});
  // Checked from both sides, with a wider tolerance since rounding errors of the inverse and the
  // product add up.
  expectMatrix(matrix.multiply(matrix.inverse()), kIdentity, 1e-5f);
  expectMatrix(matrix.inverse().multiply(matrix), kIdentity, 1e-5f);
}

}  // namespace
