#ifndef KBATCH_H
#define KBATCH_H

#include <stdint.h>

#include "core/KObjectBase.h"

class KGraphic;

// Batch kinds of allocateBuffer.
enum {
  K_BATCH_NONE = -1,   // no buffer allocated yet
  K_BATCH_DYNTL = 0,   // screen positions: x, y, z, rhw, colour, u, v (28 bytes)
  K_BATCH_DYNL = 1,    // world positions, y up: x, y, z, colour, u, v (24 bytes)
  K_BATCH_STAT3D = 2,  // static 3D buffer: x, y, z, nx, ny, nz, u, v (32 bytes)
};

// Many small primitives sharing one graphic, collected on the CPU and drawn
// with one call; also a static 3D vertex buffer filled once and drawn by
// ranges. Source points are picture pixels of the bound graphic, destinations
// game pixels; colours 0..1; angles in degrees. Batches come only from
// KQEL::createKBatch.
class KBatch : public KObjectListable {
public:
  KBatch();
  ~KBatch() override;                                                    // 0 frees the buffers
  virtual void allocateQuads(int32_t nQuads);                            // 1 common: allocateBuffer(6 per quad, K_BATCH_DYNL)
  virtual bool allocateBuffer(int32_t nVertices, int32_t nKind) = 0;     // 2 false for an unknown kind
  virtual void freeBuffer() = 0;                                         // 3
  virtual void beginBatch(KGraphic *lpGraphic) = 0;                      // 4 bind a graphic and start collecting
  virtual void endBatch() = 0;                                           // 5 draw what is pending
  virtual void drawLine(float fX1, float fY1, float fX2, float fY2, float fR, float fG, float fB, float fA) = 0;  // 6
  virtual void drawTriangle(float fX1, float fY1, float fX2, float fY2, float fX3, float fY3, float fR, float fG,
                            float fB, float fA) = 0;  // 7
  virtual void drawRect(float fX1, float fY1, float fX2, float fY2, float fR, float fG, float fB, float fA) = 0;  // 8
  virtual void blitRect(float fSX1, float fSY1, float fSX2, float fSY2, float fDestX, float fDestY, bool bFlipX,
                        bool bFlipY) = 0;  // 9
  virtual void blitRectFx(float fSX1, float fSY1, float fSX2, float fSY2, float fDestX, float fDestY, float fAngle,
                          float fZoom, float fAlpha, bool bFlipX, bool bFlipY, float fCenterX, float fCenterY) = 0;  // 10 turned and zoomed
  virtual void blitTransformed(float fSX1, float fSY1, float fSX2, float fSY2, float fX1, float fY1, float fX2,
                               float fY2, const float *lpMatrix, float fAngle, float fScaleX, float fScaleY,
                               float fSkewX, float fSkewY, float fAlpha, bool bFlipX, bool bFlipY, float fCenterX,
                               float fCenterY);  // 11 common: projected corners through blitQuad; 16 matrix floats
  virtual void blitRectZoom(float fSX1, float fSY1, float fSX2, float fSY2, float fDestX, float fDestY, float fZoom,
                            float fAlpha, float fCenterX, float fCenterY) = 0;  // 12
  virtual void blitQuad(float fSX1, float fSY1, float fSX2, float fSY2, float fSX3, float fSY3, float fSX4, float fSY4,
                        float fX1, float fY1, float fX2, float fY2, float fX3, float fY3, float fX4, float fY4,
                        float fAlpha) = 0;  // 13
  virtual void blitQuadColors(float fSX1, float fSY1, float fSX2, float fSY2, float fSX3, float fSY3, float fSX4,
                              float fSY4, float fX1, float fY1, float fX2, float fY2, float fX3, float fY3, float fX4,
                              float fY4, float fR1, float fG1, float fB1, float fA1, float fR2, float fG2, float fB2,
                              float fA2, float fR3, float fG3, float fB3, float fA3, float fR4, float fG4, float fB4,
                              float fA4) = 0;  // 14 one colour per corner
  virtual void blitTriangleProjected(float fSX1, float fSY1, float fSX2, float fSY2, float fSX3, float fSY3, float fX1,
                                     float fY1, float fZ1, float fW1, float fX2, float fY2, float fZ2, float fW2,
                                     float fX3, float fY3, float fZ3, float fW3) = 0;  // 15 kind 0 only
  virtual void blitTriangleProjectedShaded(float fSX1, float fSY1, float fSX2, float fSY2, float fSX3, float fSY3,
                                           float fX1, float fY1, float fZ1, float fW1, float fShade1, float fX2,
                                           float fY2, float fZ2, float fW2, float fShade2, float fX3, float fY3,
                                           float fZ3, float fW3, float fShade3) = 0;  // 16
  virtual void blitTriangleProjectedColors(float fSX1, float fSY1, float fSX2, float fSY2, float fSX3, float fSY3,
                                           float fX1, float fY1, float fZ1, float fW1, float fR1, float fG1, float fB1,
                                           float fX2, float fY2, float fZ2, float fW2, float fR2, float fG2, float fB2,
                                           float fX3, float fY3, float fZ3, float fW3, float fR3, float fG3,
                                           float fB3) = 0;  // 17
  virtual void lockStaticBuffer() = 0;                                   // 18 kind 2: start filling
  virtual void setStaticVertex(int32_t nIndex, float fX, float fY, float fZ, float fNX, float fNY, float fNZ, float fU,
                               float fV) = 0;                            // 19
  virtual void unlockStaticBuffer() = 0;                                 // 20
  virtual void drawStaticBuffer(int32_t nFirst, int32_t nCount, KGraphic *lpGraphic) = 0;  // 21 triangles of a range
  virtual bool isBufferLost();                                           // 22 common: lost since the last call (the buffer came back empty)

  // Common state every back end's batch starts with.
  int32_t _nCapacity;  // vertices, 0 until allocated
  int32_t _nKind;      // K_BATCH_*, K_BATCH_NONE until allocated
  bool _bBufferLost;
};

#endif
