/*
 * Builds 4 x 4 transforms and combines them for row vectors. The set methods overwrite all sixteen
 * elements, whereas multiply, inverse and rotate leave their sources alone and return a new
 * matrix. Transforms are chained by multiplying in the order in which they should act, and
 * transformPoint then applies the product to a point. Matrices share no state.
 */
#include "core/KMatrix.h"

#include <math.h>
#include <string.h>

void KMatrix::setIdentity() {
  memset(m, 0, sizeof(m));
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

KMatrix KMatrix::multiply(const KMatrix &other) const {
  // The sums go into a separate matrix, so both factors stay intact until the last element is
  // done. multiplyInPlace relies on this, even when other is the matrix itself.
  KMatrix result;
  for (int r = 0; r < 4; r++) {
    for (int c = 0; c < 4; c++) {
      float fSum = 0.0f;
      for (int k = 0; k < 4; k++) fSum += m[r * 4 + k] * other.m[k * 4 + c];
      result.m[r * 4 + c] = fSum;
    }
  }
  return result;
}

KMatrix &KMatrix::multiplyInPlace(const KMatrix &other) {
  *this = multiply(other);
  return *this;
}

KMatrix KMatrix::inverse() const {
  // Cofactors in double precision; inv holds the adjugate (the transposed
  // cofactor matrix), so that the determinant is row 0 of m times column 0.
  double a[16], inv[16];
  for (int i = 0; i < 16; i++) a[i] = m[i];

  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  // inv[4] is row 1, column 0, so it holds the cofactor of a[1] (row 0, column 1): built from rows
  // 1 to 3 and columns 0, 2 and 3, and negated because 0 + 1 is odd.
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] + a[13] * a[2] * a[7] -
           a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] - a[9] * a[2] * a[7] +
           a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] + a[8] * a[2] * a[7] -
           a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] - a[8] * a[1] * a[7] +
            a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] -
            a[8] * a[2] * a[5];

  KMatrix result;
  // For the scale (2, 4, 5), inv[0] is 4 * 5 * 1 = 20 and the determinant 2 * 20 = 40, so m[0] of
  // the result is 20 / 40 = 0.5.
  double fDet = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  // Keeps the loop below from dividing by zero; result still holds the identity its constructor
  // gave it.
  if (fDet == 0.0) return result;
  for (int i = 0; i < 16; i++) result.m[i] = (float)(inv[i] / fDet);
  return result;
}

void KMatrix::setTranslation(float x, float y, float z) {
  setIdentity();
  m[12] = x;
  m[13] = y;
  m[14] = z;
}

void KMatrix::setScale(float x, float y, float z) {
  memset(m, 0, sizeof(m));
  m[0] = x;
  m[5] = y;
  m[10] = z;
  m[15] = 1.0f;
}

void KMatrix::setRotationZ(float fAngle) {
  setIdentity();
  float fCos = (float)cos((double)fAngle), fSin = (float)sin((double)fAngle);
  // A positive angle turns +x towards +y: at a quarter turn m[0] is about 0 and m[1] is 1, so (1,
  // 0, 0) goes to (0, 1, 0).
  m[0] = fCos;
  m[1] = fSin;
  m[4] = -fSin;
  m[5] = fCos;
}

KMatrix KMatrix::rotate(const KMatrix &matrix, float fAngle) {
  float fCos = (float)cos((double)fAngle), fSin = (float)sin((double)fAngle);
  KMatrix result = matrix;
  // A z turn mixes only rows 0 and 1, so rows 2 and 3, the translation included, stay as copied.
  // Both lines read from matrix, not result, because row 0 of result is already overwritten when
  // row 1 needs the old values.
  for (int c = 0; c < 4; c++) {
    result.m[c] = fCos * matrix.m[c] + fSin * matrix.m[4 + c];
    result.m[4 + c] = -fSin * matrix.m[c] + fCos * matrix.m[4 + c];
  }
  return result;
}

// The width and height must not be 0 and near must differ from far, since all are divided by
// unchecked. With near 1 and far 5, m[10] is 0.25 and m[14] is -0.25, so z = 1 gives 0 and z = 5
// gives 1.
void KMatrix::setOrtho(float fWidth, float fHeight, float fNear, float fFar) {
  memset(m, 0, sizeof(m));
  m[0] = 2.0f / fWidth;
  m[5] = 2.0f / fHeight;
  m[10] = 1.0f / (fFar - fNear);
  m[14] = fNear / (fNear - fFar);
  m[15] = 1.0f;
}

KVector3 KMatrix::transformPoint(const KVector3 &point) const {
  float x = point.x, y = point.y, z = point.z;
  KVector3 result = {x * m[0] + y * m[4] + z * m[8] + m[12], x * m[1] + y * m[5] + z * m[9] + m[13],
                     x * m[2] + y * m[6] + z * m[10] + m[14]};
  float w = x * m[3] + y * m[7] + z * m[11] + m[15];
  // After the set methods w is 1 and the division changes nothing; it matters when the last column
  // is not (0, 0, 0, 1). At w = 0 the undivided coordinates are returned.
  if (w != 0.0f) {
    result.x /= w;
    result.y /= w;
    result.z /= w;
  }
  return result;
}
