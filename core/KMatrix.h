#ifndef KMATRIX_H
#define KMATRIX_H

// Three floats: a point or a direction in space.
struct KVector3 {
  float x;
  float y;
  float z;
};

// 4 x 4 float matrix in the row-vector convention of Direct3D: a point is the
// row vector (x, y, z, 1) multiplied on the left, so the translation sits in
// the last row (m[12], m[13], m[14]). Row-major: m[r * 4 + c]. A plain record
// of 16 floats, so that the devices can take it as it is.
class KMatrix {
public:
  // The identity.
  KMatrix() { setIdentity(); }

  void setIdentity();
  // this x other: applies this first, then other.
  KMatrix multiply(const KMatrix &other) const;
  // this = this x other.
  KMatrix &multiplyInPlace(const KMatrix &other);
  // The inverse by cofactors; the identity when the determinant is exactly 0.
  KMatrix inverse() const;
  // The identity moved by (x, y, z).
  void setTranslation(float x, float y, float z);
  // The diagonal (x, y, z, 1).
  void setScale(float x, float y, float z);
  // A turn by the angle (radians) about the z axis.
  void setRotationZ(float fAngle);
  // Rz(angle) x matrix: the z turn applied before the matrix.
  static KMatrix rotate(const KMatrix &matrix, float fAngle);
  // Left-handed orthographic projection centred on the origin; depth maps
  // near to 0 and far to 1.
  void setOrtho(float fWidth, float fHeight, float fNear, float fFar);
  // The point times the matrix, divided by w when w is not 0.
  KVector3 transformPoint(const KVector3 &point) const;

  float m[16];
};

#endif
