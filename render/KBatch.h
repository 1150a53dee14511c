#ifndef KBATCH_H
#define KBATCH_H

#include <stdint.h>

#include "core/KObjectBase.h"
#include "render/KColor.h"

class KGraphic;

// Batch kinds of allocateBuffer.
enum {
  K_BATCH_NONE = -1,   // no buffer allocated yet
  K_BATCH_DYNTL = 0,   // screen positions: x, y, z, rhw, colour, u, v (28 bytes)
  K_BATCH_DYNL = 1,    // world positions, y up: x, y, z, colour, u, v (24 bytes)
  K_BATCH_STAT3D = 2,  // static 3D buffer: x, y, z, nx, ny, nz, u, v (32 bytes)
};

// One vertex of each kind, laid out as the devices read them.
struct KBatchVertexTL {  // kind 0: screen position
  float x, y, z, rhw;
  uint32_t nColor;  // ARGB, or red first (KBatchDeviceAnswers)
  float u, v;
};
struct KBatchVertexL {  // kind 1: world position, y up
  float x, y, z;
  uint32_t nColor;
  float u, v;
};
struct KBatchVertex3D {  // kind 2: position, normal, texture coordinates
  float x, y, z, nx, ny, nz, u, v;
};

// Where kind 0 vertices land: x -> fScaleX x + fOffsetX (and y alike) while
// enabled; the window's aspect correction outside render targets.
struct KBatchScreenMapping {
  bool bEnabled;
  float fScaleX, fScaleY, fOffsetX, fOffsetY;
};

// What a back end's device asks of the vertices the core writes, given once
// by its batch's constructor.
struct KBatchDeviceAnswers {
  // Added to every position, so that a game pixel's square covers one pixel:
  // -0.5 where pixel centres lie at whole coordinates (Direct3D 9 and 8), 0
  // where they lie at half coordinates (OpenGL, Direct3D 11).
  float fPixelShift;
  // setStaticVertex stores each triangle's three vertices in reverse order
  // (the Direct3D back ends) rather than in index order (OpenGL).
  bool bReversedStatics;
  // Vertex colours stored red first (bytes R, G, B, A in memory, as Direct3D
  // 11 reads them) rather than as 0xAARRGGBB words.
  bool bRedFirstColors;
};

// Pending primitive types.
enum { K_BATCH_PRIM_NONE = 0, K_BATCH_PRIM_LINES = 1, K_BATCH_PRIM_TRIANGLES = 2 };

// Many small primitives sharing one graphic, collected on the CPU and drawn
// with one call; also a static 3D vertex buffer filled once and drawn by
// ranges. Source points are picture pixels of the bound graphic, destinations
// game pixels; colours 0..1; angles in degrees. Everything but the device
// calls is common to every renderer; batches come only from
// KQEL::createKBatch.
class KBatch : public KObjectListable {
public:
  explicit KBatch(const KBatchDeviceAnswers &answers);
  ~KBatch() override;                                                    // 0 frees the vertex arrays (a back end frees its device buffer first)
  virtual void allocateQuads(int32_t nQuads);                            // 1 allocateBuffer(6 per quad, K_BATCH_DYNL)
  virtual bool allocateBuffer(int32_t nVertices, int32_t nKind);         // 2 false for an unknown kind or a bad count; true even when the device buffer failed
  virtual void freeBuffer();                                             // 3 device buffer and vertex arrays; capacity and kind stay
  virtual void beginBatch(KGraphic *lpGraphic);                          // 4 draw what waits (unless views of one page), bind a graphic (untextured without a texture) and start collecting
  virtual void endBatch();                                               // 5 draw what is pending
  virtual void drawLine(float fX1, float fY1, float fX2, float fY2, float fR, float fG, float fB, float fA);  // 6
  virtual void drawTriangle(float fX1, float fY1, float fX2, float fY2, float fX3, float fY3, float fR, float fG,
                            float fB, float fA);  // 7
  virtual void drawRect(float fX1, float fY1, float fX2, float fY2, float fR, float fG, float fB, float fA);  // 8
  virtual void blitRect(float fSX1, float fSY1, float fSX2, float fSY2, float fDestX, float fDestY, bool bFlipX,
                        bool bFlipY);  // 9
  virtual void blitRectFx(float fSX1, float fSY1, float fSX2, float fSY2, float fDestX, float fDestY, float fAngle,
                          float fZoom, float fAlpha, bool bFlipX, bool bFlipY, float fCenterX, float fCenterY);  // 10 turned and zoomed
  virtual void blitTransformed(float fSX1, float fSY1, float fSX2, float fSY2, float fX1, float fY1, float fX2,
                               float fY2, const float *lpMatrix, float fAngle, float fScaleX, float fScaleY,
                               float fSkewX, float fSkewY, float fAlpha, bool bFlipX, bool bFlipY, float fCenterX,
                               float fCenterY);  // 11 projected corners through blitQuad; 16 matrix floats
  virtual void blitRectZoom(float fSX1, float fSY1, float fSX2, float fSY2, float fDestX, float fDestY, float fZoom,
                            float fAlpha, float fCenterX, float fCenterY);  // 12
  virtual void blitQuad(float fSX1, float fSY1, float fSX2, float fSY2, float fSX3, float fSY3, float fSX4, float fSY4,
                        float fX1, float fY1, float fX2, float fY2, float fX3, float fY3, float fX4, float fY4,
                        float fAlpha);  // 13
  virtual void blitQuadColors(float fSX1, float fSY1, float fSX2, float fSY2, float fSX3, float fSY3, float fSX4,
                              float fSY4, float fX1, float fY1, float fX2, float fY2, float fX3, float fY3, float fX4,
                              float fY4, float fR1, float fG1, float fB1, float fA1, float fR2, float fG2, float fB2,
                              float fA2, float fR3, float fG3, float fB3, float fA3, float fR4, float fG4, float fB4,
                              float fA4);  // 14 one colour per corner
  virtual void blitTriangleProjected(float fSX1, float fSY1, float fSX2, float fSY2, float fSX3, float fSY3, float fX1,
                                     float fY1, float fZ1, float fW1, float fX2, float fY2, float fZ2, float fW2,
                                     float fX3, float fY3, float fZ3, float fW3);  // 15 kind 0 only
  virtual void blitTriangleProjectedShaded(float fSX1, float fSY1, float fSX2, float fSY2, float fSX3, float fSY3,
                                           float fX1, float fY1, float fZ1, float fW1, float fShade1, float fX2,
                                           float fY2, float fZ2, float fW2, float fShade2, float fX3, float fY3,
                                           float fZ3, float fW3, float fShade3);  // 16
  virtual void blitTriangleProjectedColors(float fSX1, float fSY1, float fSX2, float fSY2, float fSX3, float fSY3,
                                           float fX1, float fY1, float fZ1, float fW1, float fR1, float fG1, float fB1,
                                           float fX2, float fY2, float fZ2, float fW2, float fR2, float fG2, float fB2,
                                           float fX3, float fY3, float fZ3, float fW3, float fR3, float fG3,
                                           float fB3);  // 17
  virtual void lockStaticBuffer() = 0;                                   // 18 kind 2: start filling
  virtual void setStaticVertex(int32_t nIndex, float fX, float fY, float fZ, float fNX, float fNY, float fNZ, float fU,
                               float fV);                                // 19 in the back end's triangle order
  virtual void unlockStaticBuffer() = 0;                                 // 20
  virtual void drawStaticBuffer(int32_t nFirst, int32_t nCount, KGraphic *lpGraphic);  // 21 triangles of a range, clamped to the buffer
  virtual bool isBufferLost();                                           // 22 lost since the last call (the buffer came back empty)

  // Bytes of one vertex of a kind, and the kind's name as logs give it.
  static int32_t getVertexSize(int32_t nKind);
  static const char *getKindName(int32_t nKind);
  // The slot setStaticVertex writes vertex i to.
  int32_t getStaticSlot(int32_t nIndex) const {
    return _answers.bReversedStatics ? 3 * (nIndex / 3) + 2 - nIndex % 3 : nIndex;
  }

protected:
  // What each back end does with its device.
  virtual bool createVertexBuffer() = 0;   // capacity x vertex size bytes for the kind; false (logged) on failure
  virtual void releaseVertexBuffer() = 0;  // unlock a locked buffer and release it
  virtual bool hasVertexBuffer() = 0;
  // Copy vertices [ring start, + pending) into the device buffer (discarding
  // its contents, or promising not to touch drawn ones), unless they are
  // there already, and draw them; false when nothing was drawn (no buffer, a
  // lost device, a failed lock).
  virtual bool submitPending(bool bDiscard) = 0;
  virtual void drawStaticTriangles(int32_t nFirst, int32_t nTriangles, KGraphic *lpGraphic) = 0;
  virtual KBatchScreenMapping getScreenMapping() = 0;
  virtual float getBlitDepth() = 0;
  // A back end may hand out its device buffer locked for writing (discarding
  // its contents when bDiscard, else promising not to touch the vertices
  // before the ring start), so that each vertex is written once, in place and
  // in its final form; unlockRing ends that lock before submitPending, which
  // then finds the pending vertices in the buffer (_bPendingInBuffer). Null,
  // the default, collects them in the vertex arrays for submitPending to copy.
  virtual void *lockRing(bool bDiscard) { return nullptr; }
  virtual void unlockRing() {}
  // For a back end whose locked buffer went away (a lost device): the
  // vertices written into it are gone.
  void forgetRing();
  // Where a back end keeps its blit depth current, read there by the common
  // sprite without a call; null (the default) asks getBlitDepth.
  const float *_lpBlitDepth;

public:
  // Common state every back end's batch works on.
  int32_t _nCapacity;                // vertices, 0 until allocated
  int32_t _nKind;                    // K_BATCH_*, K_BATCH_NONE until allocated
  KBatchVertexTL *_lpVerticesTL;     // kind 0 vertex array, capacity entries
  KBatchVertexL *_lpVerticesL;       // kind 1 vertex array
  KBatchVertex3D *_lpStaticVertices; // the locked static buffer, null unless filling
  bool _bActive;                     // between beginBatch and the flush
  KGraphic *_lpGraphic;              // bound graphic (not owned)
  float _fTextureWidth;              // in picture pixels, captured by beginBatch
  float _fTextureHeight;
  float _fTexelWidth;                // 1 / texture size
  float _fTexelHeight;
  float _fSourceX;                   // the graphic's position in its source graphic, 0 for its own texture
  float _fSourceY;
  int32_t _nRingStart;               // first pending vertex
  int32_t _nPendingPrimitive;        // K_BATCH_PRIM_*
  int32_t _nPending;                 // pending vertices
  bool _bBufferLost;
  bool _bRingLocked;                 // lockRing gave the storage of the pending vertices
  bool _bPendingInBuffer;            // for submitPending: the pending vertices are already in the device buffer
  const KBatchDeviceAnswers _answers;

private:
  struct Corner {
    float x, y, u, v;
    uint32_t nColor;
  };
  // Steps 1 to 3 of every drawing operation: false drops it. Opens the ring
  // for the first vertices of a run.
  bool makeRoom(int32_t nVertices, int32_t nPrimitive);
  bool makeRoomAfterFlush(int32_t nVertices, int32_t nPrimitive);
  void openRing();
  // Empties a queue the device would not draw, with a log line.
  void dropWaiting();
  // The next nCount vertices of the pending run, where they are stored.
  KBatchVertexTL *takeScreenVertices(int32_t nCount);
  KBatchVertexL *takeWorldVertices(int32_t nCount);
  KBatchScreenMapping getEnabledMapping();  // the identity when off
  float getCurrentBlitDepth();
  // Appends primitives, positioned for the batch's kind: corners in order;
  // an unturned rectangle from its two corners; four corners as (1, 2, 4)
  // and (2, 3, 4).
  void appendCorners(const Corner *lpCorners, int32_t nCount);
  void appendRect(float fX1, float fY1, float fX2, float fY2, float fU1, float fV1, float fU2, float fV2,
                  uint32_t nColor);
  void blitRectAfterFlush(float fSX1, float fSY1, float fSX2, float fSY2, float fDestX, float fDestY, bool bFlipX,
                          bool bFlipY);  // blitRect starting or flushing a run, or of another kind
  void appendScreenRect(float fX1, float fY1, float fX2, float fY2, float fU1, float fV1, float fU2, float fV2,
                        uint32_t nColor);
  void appendQuad(const Corner &c1, const Corner &c2, const Corner &c3, const Corner &c4);
  // The corner with texture coordinates of a source point.
  Corner textured(float fX, float fY, float fSX, float fSY, uint32_t nColor);
  // A packed 0xAARRGGBB colour as the device reads it.
  uint32_t deviceColor(uint32_t nArgb) const { return _answers.bRedFirstColors ? kArgbToRgbaBytes(nArgb) : nArgb; }
  // The blit colour with its alpha times fAlpha, or times a colour.
  uint32_t blitColor(float fAlpha);
  uint32_t blitColorTimes(float fR, float fG, float fB, float fA);
  void blitRectangle(float fSX1, float fSY1, float fSX2, float fSY2, float fX1, float fY1, float fX2, float fY2,
                     float fAngle, float fPivotX, float fPivotY, float fAlpha, bool bFlipX, bool bFlipY);
  void projectedTriangle(const float *lpSource, const float *lpVertices, const uint32_t *lpColors);

  void *_lpRing;  // the storage of the pending run: the locked device buffer or the vertex array
  // The last blit colour packed, and the graphic's colour and alpha it was packed from.
  uint32_t _nPackedColor;
  float _fPackedFrom[5];
  bool _bDropReported;  // dropWaiting logged since the last draw
};

#endif
