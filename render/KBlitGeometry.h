#ifndef KBLITGEOMETRY_H
#define KBLITGEOMETRY_H

// Device-free geometry of textured blits, shared by the back ends: the
// corners of a rectangle quad with their texture coordinates, the turn of the
// transformed blits, and the parts a spliced picture is drawn in.

#include <stdint.h>

#include "render/SplicePiece.h"

// One corner of a textured quad: position and texture coordinates.
struct KBlitCorner {
  float x, y, u, v;
};

// Where a back end's blit vertices go, y upward: a game pixel position (x, y)
// becomes (x - fShiftX, fTopY - y). Direct3D 9 and 8 sample pixel centres at
// whole coordinates and shift by half a pixel; Direct3D 11 and OpenGL
// sample them at half coordinates and do not.
struct KBlitSpace {
  float fShiftX;
  float fTopY;
};

// What a bound texture's coordinates are: texels divided by these.
struct KTexelDivisors {
  float fU, fV;
};

// The turn and zoom of a transformed blit about (fX, fY), in the back end's
// y-up space: a positive angle in degrees turns counter-clockwise on screen.
struct KBlitTurn {
  float fAngle, fZoom, fX, fY;
  // As a world matrix of row vectors: zoom, then the turn, then the move.
  void getMatrix(float lpMatrix[16]) const;
};

// One corner of the masked blit: position, then the picture's and the
// mask's texture coordinates.
struct KMaskedCorner {
  float x, y, u, v, mu, mv;
};

// The strip top-left, top-right, bottom-left, bottom-right of the rectangle
// (fLeft, fTop)-(fRight, fBottom), texture corners (u1, v1)-(u2, v2). A flip
// swaps the positions of its two sides and keeps the texture coordinates, so
// the picture is mirrored.
void makeBlitStrip(float fLeft, float fTop, float fRight, float fBottom, float fU1, float fV1, float fU2, float fV2,
                   bool bFlipX, bool bFlipY, KBlitCorner lpStrip[4]);

// The strip of a fWidth x fHeight rectangle whose top-left corner is
// (fLeft, fTop) in a y-up space, as makeBlitStrip.
void makeRectStrip(float fLeft, float fTop, float fWidth, float fHeight, float fU1, float fV1, float fU2, float fV2,
                   bool bFlipX, bool bFlipY, KBlitCorner lpStrip[4]);

// One part of a spliced blit: a rectangle at (fX, fY) in local screen terms
// (relative to the pivot, y downward), nTexture's texels from (fTexX, fTexY).
struct KSplicedPart {
  int32_t nTexture;
  float fX, fY, fWidth, fHeight;
  float fTexX, fTexY;
};

// The parts that draw the source rectangle (sx1, sy1)-(sx2, sy2) of a spliced
// picture of fWidth x fHeight, turned about (hx, hy) from the rectangle's
// top-left corner. A negative sx1 or sy1 starts the rectangle at 0 and moves
// the drawing right or down by as much; flips mirror each part's place inside
// the rectangle. Every picture pixel is drawn once where pieces overlap.
// Writes at most 32 parts and returns their number.
int32_t getSplicedParts(int32_t nPieceCount, const SplicePiece *lpPieces, float fWidth, float fHeight, float fSX1,
                        float fSY1, float fSX2, float fSY2, float fHalfX, float fHalfY, bool bFlipX, bool bFlipY,
                        KSplicedPart *lpParts);

// One triangle of a quad blit of a spliced picture, inside one piece:
// destination corners in game pixels and texture points in the piece's
// texture (texels, before any view offset or scale).
struct KQuadPieceTriangle {
  float fDestX[3], fDestY[3];
  float fTexX[3], fTexY[3];
};
// The triangles (1, 2, 3) and (1, 3, 4) of the source quad lpSource (x, y
// of four corners) cut to the piece's source rectangle, each mapped onto the
// matching destination triangle of lpDest. Pieces one pixel wide or high or
// less give none. Writes at most 32 triangles and returns their number.
int32_t getQuadPieceTriangles(const float lpSource[8], const float lpDest[8], const SplicePiece &piece,
                              KQuadPieceTriangle *lpTriangles);

#endif
