// The batch core every renderer shares, against a back end that records what
// it is asked to draw.
#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "render/KBatch.h"
#include "render/KPlaceholders.h"
#include "tests/support/log_capture.h"

namespace {

class RecordingBatch : public KBatch {
public:
  struct Draw {
    int32_t nStart, nCount, nPrimitive;
    bool bDiscard;
  };
  // The Direct3D answers unless a test gives others.
  explicit RecordingBatch(const KBatchDeviceAnswers &answers = {-0.5f, true, false}) : KBatch(answers) {}
  ~RecordingBatch() override { freeBuffer(); }

  void lockStaticBuffer() override {
    if (_nKind == K_BATCH_STAT3D && !_lpStaticVertices) _lpStaticVertices = staticBuffer.data();
  }
  void unlockStaticBuffer() override { _lpStaticVertices = nullptr; }
  // Records the quads handed on by blitTransformed (set bRecordQuads).
  void blitQuad(float fSX1, float fSY1, float fSX2, float fSY2, float fSX3, float fSY3, float fSX4, float fSY4,
                float fX1, float fY1, float fX2, float fY2, float fX3, float fY3, float fX4, float fY4,
                float fAlpha) override {
    if (!bRecordQuads) {
      KBatch::blitQuad(fSX1, fSY1, fSX2, fSY2, fSX3, fSY3, fSX4, fSY4, fX1, fY1, fX2, fY2, fX3, fY3, fX4, fY4, fAlpha);
      return;
    }
    quads.push_back({fSX1, fSY1, fSX2, fSY2, fSX3, fSY3, fSX4, fSY4, fX1, fY1, fX2, fY2, fX3, fY3, fX4, fY4, fAlpha});
  }

  bool bDeviceBuffer = true;  // createVertexBuffer succeeds
  bool bDrawable = true;      // submitPending draws
  bool bRecordQuads = false;
  KBatchScreenMapping mapping = {false, 1, 1, 0, 0};
  float fDepth = 0;
  std::vector<Draw> draws;
  std::vector<std::vector<float>> quads;
  std::vector<std::vector<int32_t>> staticDraws;
  std::vector<KBatchVertex3D> staticBuffer;
  bool bHasBuffer = false;

protected:
  bool createVertexBuffer() override {
    bHasBuffer = _nCapacity > 0 && bDeviceBuffer;
    if (_nKind == K_BATCH_STAT3D) staticBuffer.assign((size_t)_nCapacity, KBatchVertex3D{});
    return bHasBuffer || _nCapacity == 0;
  }
  void releaseVertexBuffer() override {
    bHasBuffer = false;
    _lpStaticVertices = nullptr;
  }
  bool hasVertexBuffer() override { return bHasBuffer; }
  bool submitPending(bool bDiscard) override {
    if (!bDrawable) return false;
    draws.push_back({_nRingStart, _nPending, _nPendingPrimitive, bDiscard});
    return true;
  }
  void drawStaticTriangles(int32_t nFirst, int32_t nTriangles, KGraphic *lpGraphic) override {
    staticDraws.push_back({nFirst, nTriangles});
  }
  KBatchScreenMapping getScreenMapping() override { return mapping; }
  float getBlitDepth() override { return fDepth; }

public:
  // As the Direct3D back ends: the depth read where it is kept, so that a
  // blitRect continuing a run takes the core's in-line road.
  void keepDepthInPlace() { _lpBlitDepth = &fDepth; }
};

// A graphic with one texture of the given size and nothing else.
class TexturedGraphic : public KGraphicPlaceholder {
public:
  explicit TexturedGraphic(float fWidth = 256, float fHeight = 128) {
    _nTextureCount = 1;
    _textures[0].fWidth = fWidth;
    _textures[0].fHeight = fHeight;
  }
  void blitQuad(float fSX1, float fSY1, float fSX2, float fSY2, float fSX3, float fSY3, float fSX4, float fSY4,
                float fDX1, float fDY1, float fDX2, float fDY2, float fDX3, float fDY3, float fDX4, float fDY4,
                float fAlpha) override {
    quads.push_back({fSX1, fSY1, fSX2, fSY2, fSX3, fSY3, fSX4, fSY4, fDX1, fDY1, fDX2, fDY2, fDX3, fDY3, fDX4, fDY4,
                     fAlpha});
  }
  std::vector<std::vector<float>> quads;
};

TEST(BatchCore, AllocationKindsAndBadCounts) {
  RecordingBatch b;
  b.allocateQuads(200);
  EXPECT_EQ(b._nKind, K_BATCH_DYNL);
  EXPECT_EQ(b._nCapacity, 1200);
  EXPECT_NE(b._lpVerticesL, nullptr);
  EXPECT_EQ(b._lpVerticesTL, nullptr);

  EXPECT_FALSE(b.allocateBuffer(10, 3));  // an unknown kind frees what was there
  EXPECT_EQ(b._lpVerticesL, nullptr);
  EXPECT_FALSE(b.bHasBuffer);

  struct {
    int32_t nCount, nKind;
    bool bResult;
  } cases[] = {
      {-1, K_BATCH_DYNL, false},
      {INT32_MAX / 28 + 1, K_BATCH_DYNTL, false},  // bytes past 32 bits
      {INT32_MAX / 24 + 1, K_BATCH_DYNL, false},
      {INT32_MAX / 32 + 1, K_BATCH_STAT3D, false},
      {0, K_BATCH_DYNL, true},  // valid, but no device buffer
      {7, K_BATCH_DYNTL, true},
      {9, K_BATCH_STAT3D, true},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(b.allocateBuffer(c.nCount, c.nKind), c.bResult) << c.nCount;
    EXPECT_EQ(b.bHasBuffer, c.bResult && c.nCount > 0) << c.nCount;
    if (c.bResult) {
      EXPECT_EQ(b._nCapacity, c.nCount);
    } else {
      EXPECT_TRUE(b._lpVerticesL == nullptr && b._lpVerticesTL == nullptr);
    }
  }
  b.allocateQuads(INT32_MAX / 6 + 1);  // six vertices per quad pass 32 bits
  EXPECT_EQ(b._lpVerticesL, nullptr);

  // A failed device buffer still answers true, and the batch draws nothing.
  TexturedGraphic g;
  b.bDeviceBuffer = false;
  EXPECT_TRUE(b.allocateBuffer(60, K_BATCH_DYNL));
  b.beginBatch(&g);
  EXPECT_FALSE(b._bActive);
}

TEST(BatchCore, FlushOrderAndActiveState) {
  RecordingBatch b;
  TexturedGraphic g;
  b.allocateQuads(10);
  b.beginBatch(&g);
  b.endBatch();  // nothing pending: stays active
  EXPECT_TRUE(b._bActive);
  EXPECT_TRUE(b.draws.empty());

  b.blitRect(0, 0, 10, 10, 0, 0, false, false);
  b.drawLine(0, 0, 5, 5, 1, 1, 1, 1);  // lines after triangles: the triangles go first
  ASSERT_EQ(b.draws.size(), 1u);
  EXPECT_EQ(b.draws[0].nPrimitive, K_BATCH_PRIM_TRIANGLES);
  EXPECT_EQ(b.draws[0].nCount, 6);
  EXPECT_EQ(b._nPendingPrimitive, K_BATCH_PRIM_LINES);
  EXPECT_EQ(b._nPending, 2);
  EXPECT_EQ(b._nRingStart, 0);  // the flush wrapped the ring to 0 for the line
  b.endBatch();
  EXPECT_FALSE(b._bActive);
  ASSERT_EQ(b.draws.size(), 2u);
  EXPECT_EQ(b.draws[1].nPrimitive, K_BATCH_PRIM_LINES);

  // Without alpha, zoom or activity nothing is collected.
  b.drawRect(0, 0, 5, 5, 1, 1, 1, 1);
  b.beginBatch(&g);
  b.drawRect(0, 0, 5, 5, 1, 1, 1, 0);
  b.drawLine(0, 0, 5, 5, 1, 1, 1, -1);
  b.blitRectFx(0, 0, 5, 5, 0, 0, 0, 0, 1, false, false, 0, 0);
  b.blitRectZoom(0, 0, 5, 5, 0, 0, 1, 0, 0, 0);
  EXPECT_EQ(b._nPending, 0);
}

TEST(BatchCore, RingAppendsWithoutOverwritingAndDiscardsAtZero) {
  RecordingBatch b;
  TexturedGraphic g;
  b.allocateQuads(3);  // 18 vertices
  for (int i = 0; i < 2; i++) {
    b.beginBatch(&g);
    b.blitRect(0, 0, 4, 4, 0, 0, false, false);
    b.endBatch();
  }
  b.beginBatch(&g);
  b.blitRect(0, 0, 4, 4, 0, 0, false, false);  // fills 12..17
  b.blitRect(0, 0, 4, 4, 10, 0, false, false);  // no room: flush, then from 0
  b.endBatch();
  ASSERT_EQ(b.draws.size(), 4u);
  int32_t starts[] = {0, 6, 12, 0};
  bool discards[] = {true, false, false, true};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(b.draws[i].nStart, starts[i]) << i;
    EXPECT_EQ(b.draws[i].bDiscard, discards[i]) << i;
    EXPECT_EQ(b.draws[i].nCount, 6);
  }
  EXPECT_FLOAT_EQ(b._lpVerticesL[0].x, 9.5f);  // the second quad's first corner, at 0
  EXPECT_EQ(b._nRingStart, 6);
}

TEST(BatchCore, OperationsThatCannotFitAreDropped) {
  RecordingBatch b;
  TexturedGraphic g;
  b.allocateBuffer(2, K_BATCH_DYNL);  // a rectangle needs 6: the sanitizer sees any write past 2
  b.beginBatch(&g);
  b.drawRect(0, 0, 10, 10, 1, 1, 1, 1);
  b.drawTriangle(0, 0, 1, 0, 0, 1, 1, 1, 1, 1);
  EXPECT_EQ(b._nPending, 0);
  b.drawLine(0, 0, 1, 1, 1, 1, 1, 1);
  EXPECT_EQ(b._nPending, 2);

  // A flush that cannot draw keeps its vertices and leaves the batch
  // inactive; with the device buffer gone the next operation finds no room.
  b.allocateBuffer(6, K_BATCH_DYNTL);
  b.beginBatch(&g);
  b.blitRect(0, 0, 4, 4, 0, 0, false, false);
  b.bDrawable = false;
  b.bHasBuffer = false;
  b.blitRect(0, 0, 4, 4, 0, 0, false, false);
  EXPECT_FALSE(b._bActive);
  EXPECT_LE(b._nRingStart + b._nPending, b._nCapacity);
  EXPECT_TRUE(b.draws.empty());

  // Kind 2 has no vertex array; projected triangles need kind 0.
  b.allocateBuffer(12, K_BATCH_STAT3D);
  b.beginBatch(&g);
  b.drawRect(0, 0, 10, 10, 1, 1, 1, 1);
  EXPECT_EQ(b._nPending, 0);
  b.allocateQuads(2);
  b.beginBatch(&g);
  b.blitTriangleProjected(0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1);
  EXPECT_EQ(b._nPending, 0);
}

TEST(BatchCore, PositionsByKindAndScreenMapping) {
  RecordingBatch b;
  TexturedGraphic g;
  b.fDepth = 0.25f;
  b.mapping = {true, 2.0f, 0.5f, 10.0f, 20.0f};
  b.allocateBuffer(6, K_BATCH_DYNTL);
  b.beginBatch(&g);
  b.drawRect(10, 10, 20, 30, 1, 0, 0, 1);
  const KBatchVertexTL &tl = b._lpVerticesTL[0];
  EXPECT_FLOAT_EQ(tl.x, 2.0f * 9.5f + 10);
  EXPECT_FLOAT_EQ(tl.y, 0.5f * 9.5f + 20);
  EXPECT_FLOAT_EQ(tl.z, 0.25f);
  EXPECT_FLOAT_EQ(tl.rhw, 1.0f);
  EXPECT_EQ(tl.nColor, 0xffff0000u);
  EXPECT_FLOAT_EQ(b._lpVerticesTL[4].x, 2.0f * 19.5f + 10);  // the second triangle's BR
  EXPECT_FLOAT_EQ(b._lpVerticesTL[4].y, 0.5f * 29.5f + 20);

  b.mapping.bEnabled = false;
  b.allocateBuffer(6, K_BATCH_DYNL);  // kind 1 ignores the mapping and turns y up
  b.beginBatch(&g);
  b.drawRect(10, 10, 20, 30, 0, 0.5f, 1, 0.5f);
  const KBatchVertexL &l = b._lpVerticesL[0];
  EXPECT_FLOAT_EQ(l.x, 9.5f);
  EXPECT_FLOAT_EQ(l.y, -9.5f);
  EXPECT_FLOAT_EQ(l.z, 0.25f);
  EXPECT_EQ(l.nColor, 0x7f007fffu);
  // Vertex order: TL, TR, BL, TR, BR, BL.
  float xs[6] = {9.5f, 19.5f, 9.5f, 19.5f, 19.5f, 9.5f}, ys[6] = {-9.5f, -9.5f, -29.5f, -9.5f, -29.5f, -29.5f};
  for (int i = 0; i < 6; i++) {
    EXPECT_FLOAT_EQ(b._lpVerticesL[i].x, xs[i]) << i;
    EXPECT_FLOAT_EQ(b._lpVerticesL[i].y, ys[i]) << i;
  }
}

TEST(BatchCore, BlitRectFxCornersColoursAndFlips) {
  RecordingBatch b;
  TexturedGraphic g(64, 64);
  g.setBlitColor(1, 1, 1, 0.5f);
  b.allocateBuffer(12, K_BATCH_DYNTL);
  b.beginBatch(&g);
  // Zoom 2 about the centre of a 10 x 20 source at (100, 100): (95, 90)-(115, 130),
  // then a quarter turn counter-clockwise about (105, 110).
  b.blitRectFx(0, 0, 10, 20, 100, 100, 90, 2, 0.5f, true, false, 0, 0);
  struct {
    int i;
    float x, y, u, v;
  } corners[] = {
      {0, 85, 120, 10.0f / 64, 0},           // TL, flipped in x
      {1, 85, 100, 0, 0},                    // TR
      {4, 125, 100, 0, 20.0f / 64},          // BR
      {5, 125, 120, 10.0f / 64, 20.0f / 64}, // BL
  };
  for (const auto &c : corners) {
    EXPECT_NEAR(b._lpVerticesTL[c.i].x, c.x - 0.5f, 1e-4) << c.i;
    EXPECT_NEAR(b._lpVerticesTL[c.i].y, c.y - 0.5f, 1e-4) << c.i;
    EXPECT_FLOAT_EQ(b._lpVerticesTL[c.i].u, c.u) << c.i;
    EXPECT_FLOAT_EQ(b._lpVerticesTL[c.i].v, c.v) << c.i;
    EXPECT_EQ(b._lpVerticesTL[c.i].nColor, 0x3fffffffu);  // 0.5 x 0.5 alpha
  }
  // No angle: blitRectZoom's rectangle, turned by nothing.
  b.blitRectZoom(0, 0, 10, 20, 100, 100, 2, 1, 5, 0);
  EXPECT_FLOAT_EQ(b._lpVerticesTL[6].x, 100 + 10 - 20 - 0.5f);
  EXPECT_FLOAT_EQ(b._lpVerticesTL[6].y, 100 + 10 - 20 - 0.5f);
  EXPECT_FLOAT_EQ(b._lpVerticesTL[10].x, 90 + 20 - 0.5f);
  EXPECT_EQ(b._lpVerticesTL[6].nColor, 0x7fffffffu);
}

TEST(BatchCore, TextureCoordinatesFollowTheViewAndScale) {
  RecordingBatch b;
  TexturedGraphic atlas(512, 512), view1, view2, other;
  view1.setSourceGraphic(&atlas, 32, 16, 64, 64);
  view2.setSourceGraphic(&atlas, 128, 0, 64, 64);
  for (TexturedGraphic *v : {&view1, &view2}) {
    v->_textures[0].fWidth = 512;
    v->_textures[0].fHeight = 512;
  }
  b.allocateQuads(4);
  b.beginBatch(&view1);
  b.blitRect(0, 0, 8, 8, 0, 0, false, false);
  EXPECT_FLOAT_EQ(b._lpVerticesL[0].u, (view1._fSourceOffsetX + 0) / 512);
  EXPECT_FLOAT_EQ(b._lpVerticesL[4].v, (view1._fSourceOffsetY + 8) / 512);
  b.beginBatch(&view2);  // the same atlas: the pending quad stays
  EXPECT_EQ(b._nPending, 6);
  b.beginBatch(&other);  // another texture: the pending quad is drawn first
  EXPECT_EQ(b._nPending, 0);
  ASSERT_EQ(b.draws.size(), 1u);
  EXPECT_EQ(b.draws[0].nCount, 6);

  // A scaled graphic's texture size is in its logical pixels.
  other.setScale(0.5f, 0.5f, true);
  b.beginBatch(&other);
  EXPECT_FLOAT_EQ(b._fTextureWidth, 128);
  // No texture: the shapes are drawn untextured, every texture coordinate 0.
  RecordingBatch fresh;
  fresh.allocateQuads(2);
  TexturedGraphic empty(0, 0);
  fresh.beginBatch(&empty);
  EXPECT_TRUE(fresh._bActive);
  fresh.drawTriangle(0, 0, 10, 0, 0, 10, 0, 0, 0, 1);
  fresh.blitRect(4, 4, 8, 8, 0, 0, false, false);
  for (int i = 0; i < 9; i++) {
    EXPECT_EQ(fresh._lpVerticesL[i].u, 0.0f) << i;
    EXPECT_EQ(fresh._lpVerticesL[i].v, 0.0f) << i;
  }
  fresh.endBatch();
  ASSERT_EQ(fresh.draws.size(), 1u);
  EXPECT_EQ(fresh.draws[0].nCount, 9);
  RecordingBatch unbound;
  unbound.allocateQuads(1);
  unbound.beginBatch(nullptr);
  EXPECT_FALSE(unbound._bActive);
}

// Every quad collected reaches the device, whatever the order of begins and
// ends, unless the device refuses it; what it refuses is dropped with one
// line. Steps: A, B own textures; V, W views of one page; N no texture;
// q a quad; e end; x the device refuses from here on; o it draws again.
TEST(BatchCore, BeginAndEndSequencesDrawEveryQuad) {
  struct {
    const char *lpszSteps;
    int32_t nQuads;    // quads that reach the device
    int32_t nDraws;    // draw calls
    int32_t nDropLines;
  } cases[] = {
      {"Aqe", 1, 1, 0},
      {"AqAqe", 2, 2, 0},         // the same graphic again: the first quad drawn first
      {"AqqBqe", 3, 2, 0},        // another graphic
      {"VqWqe", 2, 1, 0},         // views of one page continue one run
      {"VqAqe", 2, 2, 0},
      {"AqVqWqe", 3, 2, 0},
      {"AqNqe", 2, 2, 0},         // then a graphic without a texture
      {"NqqNqe", 3, 2, 0},
      {"AqeqBqe", 2, 2, 0},       // a quad on a closed batch is ignored
      {"AqqqqqBq", 5, 2, 0},      // the ring of four quads wraps, and B's quad still waits
      {"Aqe e", 1, 1, 0},
      {"AqxBqoe", 1, 1, 1},       // refused on the way to B: A's quad dropped, B's drawn
      {"AxqeoBqe", 1, 1, 1},
      {"AxqqqqqoBqe", 2, 2, 1},  // the four refused at the wrap dropped, the fifth drawn
  };
  TexturedGraphic a, bGraphic, atlas(512, 512), v, w, none(0, 0);
  v.setSourceGraphic(&atlas, 0, 0, 64, 64);
  w.setSourceGraphic(&atlas, 64, 0, 64, 64);
  for (TexturedGraphic *lpView : {&v, &w}) lpView->_textures[0].fWidth = lpView->_textures[0].fHeight = 512;
  for (const auto &c : cases) {
    RecordingBatch b;
    b.allocateQuads(4);
    LogCapture log;
    for (const char *p = c.lpszSteps; *p; p++) {
      switch (*p) {
        case 'A': b.beginBatch(&a); break;
        case 'B': b.beginBatch(&bGraphic); break;
        case 'V': b.beginBatch(&v); break;
        case 'W': b.beginBatch(&w); break;
        case 'N': b.beginBatch(&none); break;
        case 'q': b.blitRect(0, 0, 8, 8, 0, 0, false, false); break;
        case 'e': b.endBatch(); break;
        case 'x': b.bDrawable = false; break;
        case 'o': b.bDrawable = true; break;
      }
    }
    int32_t nVertices = 0;
    for (const RecordingBatch::Draw &d : b.draws) nVertices += d.nCount;
    EXPECT_EQ(nVertices, c.nQuads * 6) << c.lpszSteps;
    EXPECT_EQ((int32_t)b.draws.size(), c.nDraws) << c.lpszSteps;
    EXPECT_EQ(log.count("Batch: "), c.nDropLines) << c.lpszSteps << "\n" << log.text();
  }
}

TEST(BatchCore, ProjectedTrianglesKeepFiniteRhw) {
  RecordingBatch b;
  TexturedGraphic g(100, 100);
  g.setBlitColor(1, 0.5f, 1, 1);
  b.allocateBuffer(9, K_BATCH_DYNTL);
  b.beginBatch(&g);
  b.blitTriangleProjectedShaded(0, 0, 100, 0, 0, 100, 10, 10, 0.5f, -2, 0.5f, 20, 10, 0.5f, 4, 1, 10, 20, 0.5f, 1, 0);
  ASSERT_EQ(b._nPending, 3);
  EXPECT_FLOAT_EQ(b._lpVerticesTL[0].rhw, 0.5f);
  EXPECT_FLOAT_EQ(b._lpVerticesTL[1].rhw, 0.25f);
  EXPECT_FLOAT_EQ(b._lpVerticesTL[0].z, 0.5f);
  EXPECT_EQ(b._lpVerticesTL[0].nColor, 0xff7f3f7fu);  // rgb x shade 0.5
  EXPECT_EQ(b._lpVerticesTL[2].nColor, 0xff000000u);
  EXPECT_FLOAT_EQ(b._lpVerticesTL[1].u, 1.0f);
  b.blitTriangleProjected(0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 1);  // w = 0: left out
  b.blitTriangleProjectedColors(0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0, NAN, 1, 1, 1, 0, 1, 0, 1, 1, 1, 1);
  EXPECT_EQ(b._nPending, 3);
  b.blitTriangleProjectedColors(0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1);
  EXPECT_EQ(b._nPending, 6);
  EXPECT_EQ(b._lpVerticesTL[3].nColor, 0xffff0000u);
}

// Every operation that writes a colour writes it in the device's order: an
// 0xAARRGGBB word, or bytes red, green, blue, alpha in memory (Direct3D 11),
// on each road a colour takes (a blit's packed colour kept for the next
// blit, a run continued in line, a colour per corner, screen vertices).
TEST(BatchCore, ColoursAreWrittenInTheDevicesOrder) {
  struct Operation {
    const char *lpszName;
    int32_t nKind;
    void (*lpDraw)(KBatch *lpBatch);
    int32_t nVertex;             // one written by the last operation
    unsigned char rgba[4];       // its colour
  } operations[] = {
      {"drawLine", K_BATCH_DYNL, [](KBatch *b) { b->drawLine(0, 0, 5, 5, 1, 0.5f, 0, 1); }, 1, {255, 127, 0, 255}},
      {"drawTriangle", K_BATCH_DYNTL, [](KBatch *b) { b->drawTriangle(0, 0, 5, 0, 0, 5, 0, 0, 1, 0.5f); }, 2,
       {0, 0, 255, 127}},
      {"drawRect", K_BATCH_DYNL, [](KBatch *b) { b->drawRect(0, 0, 5, 5, 0.25f, 1, 0.5f, 1); }, 4, {63, 255, 127, 255}},
      {"blitRect, two in a run", K_BATCH_DYNL,
       [](KBatch *b) {
         b->blitRect(0, 0, 4, 4, 0, 0, false, false);
         b->blitRect(0, 0, 4, 4, 10, 0, false, false);
       },
       11, {255, 127, 63, 255}},
      {"blitRect of kind 0", K_BATCH_DYNTL, [](KBatch *b) { b->blitRect(0, 0, 4, 4, 0, 0, false, false); }, 0,
       {255, 127, 63, 255}},
      {"blitRectFx at half alpha", K_BATCH_DYNL,
       [](KBatch *b) { b->blitRectFx(0, 0, 4, 4, 0, 0, 30, 1, 0.5f, false, false, 0, 0); }, 3, {255, 127, 63, 127}},
      {"blitQuadColors", K_BATCH_DYNL,
       [](KBatch *b) {
         b->blitQuadColors(0, 0, 4, 0, 4, 4, 0, 4, 0, 0, 4, 0, 4, 4, 0, 4, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                           1, 1);
       },
       1, {0, 127, 63, 255}},
      {"blitTriangleProjectedColors", K_BATCH_DYNTL,
       [](KBatch *b) {
         b->blitTriangleProjectedColors(0, 0, 4, 0, 0, 4, 0, 0, 0, 1, 1, 1, 1, 4, 0, 0, 1, 1, 0, 1, 0, 4, 0, 1, 1, 1,
                                        1);
       },
       1, {255, 0, 63, 255}},
  };
  for (bool bRedFirst : {false, true}) {
    for (const Operation &op : operations) {
      std::string what = std::string(op.lpszName) + (bRedFirst ? ", red first" : ", ARGB");
      RecordingBatch b({0.0f, true, bRedFirst});
      b.keepDepthInPlace();
      TexturedGraphic g;
      g.setBlitColor(1, 0.5f, 0.25f, 1);
      ASSERT_TRUE(b.allocateBuffer(12, op.nKind)) << what;
      b.beginBatch(&g);
      op.lpDraw(&b);
      ASSERT_GT(b._nPending, op.nVertex) << what;
      uint32_t nColor =
          op.nKind == K_BATCH_DYNTL ? b._lpVerticesTL[op.nVertex].nColor : b._lpVerticesL[op.nVertex].nColor;
      const unsigned char *c = op.rgba;
      uint32_t nArgb = (uint32_t)c[3] << 24 | (uint32_t)c[0] << 16 | (uint32_t)c[1] << 8 | c[2];
      if (!bRedFirst) {
        EXPECT_EQ(nColor, nArgb) << what;
        continue;
      }
      unsigned char bytes[4];
      memcpy(bytes, &nColor, 4);
      EXPECT_TRUE(bytes[0] == c[0] && bytes[1] == c[1] && bytes[2] == c[2] && bytes[3] == c[3])
          << what << ": " << std::hex << nColor;
    }
  }
}

// A back end whose pixel centres lie at half coordinates gets positions as
// given, and one that keeps index order gets its static vertices unmoved.
TEST(BatchCore, TheBackEndsShiftAndStaticOrder) {
  RecordingBatch b({0.0f, false, false});
  TexturedGraphic g;
  b.mapping = {true, 2.0f, 0.5f, 10.0f, 20.0f};
  b.allocateBuffer(6, K_BATCH_DYNTL);
  b.beginBatch(&g);
  b.drawRect(10, 10, 20, 30, 1, 0, 0, 1);
  EXPECT_FLOAT_EQ(b._lpVerticesTL[0].x, 2.0f * 10 + 10);
  EXPECT_FLOAT_EQ(b._lpVerticesTL[0].y, 0.5f * 10 + 20);
  EXPECT_FLOAT_EQ(b._lpVerticesTL[4].x, 2.0f * 20 + 10);
  EXPECT_FLOAT_EQ(b._lpVerticesTL[4].y, 0.5f * 30 + 20);

  b.allocateBuffer(6, K_BATCH_DYNL);
  b.beginBatch(&g);
  b.drawRect(10, 10, 20, 30, 1, 0, 0, 1);
  EXPECT_FLOAT_EQ(b._lpVerticesL[0].x, 10);
  EXPECT_FLOAT_EQ(b._lpVerticesL[0].y, -10);

  b.allocateBuffer(100, K_BATCH_STAT3D);
  b.lockStaticBuffer();
  for (int32_t i : {0, 1, 2, 3, 98, 99}) {
    b.setStaticVertex(i, (float)i + 1, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(b.staticBuffer[(size_t)i].x, (float)i + 1) << i;
  }
  b.unlockStaticBuffer();
}

TEST(BatchCore, StaticSlotsAndClampedRanges) {
  RecordingBatch b;
  TexturedGraphic g;
  b.allocateBuffer(100, K_BATCH_STAT3D);
  b.setStaticVertex(0, 1, 0, 0, 0, 0, 0, 0, 0);  // not locked: ignored
  EXPECT_EQ(b.staticBuffer[2].x, 0);
  b.lockStaticBuffer();
  int32_t slots[][2] = {{0, 2}, {1, 1}, {2, 0}, {3, 5}, {98, 96}};
  for (auto &s : slots) {
    b.setStaticVertex(s[0], (float)s[0] + 1, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(b.staticBuffer[(size_t)s[1]].x, (float)s[0] + 1) << s[0];
  }
  b.setStaticVertex(99, 7, 0, 0, 0, 0, 0, 0, 0);  // slot 101: past the buffer
  b.setStaticVertex(100, 7, 0, 0, 0, 0, 0, 0, 0);
  b.setStaticVertex(-1, 7, 0, 0, 0, 0, 0, 0, 0);
  b.drawStaticBuffer(0, 3, &g);  // locked: nothing
  b.unlockStaticBuffer();
  EXPECT_TRUE(b.staticDraws.empty());

  struct {
    int32_t nFirst, nCount;
    std::vector<int32_t> drawn;  // first, triangles; empty when nothing is drawn
  } ranges[] = {
      {-5, 9, {0, 3}},
      {96, 9, {96, 1}},
      {0, INT32_MAX, {0, 33}},
      {50, INT32_MAX, {50, 16}},
      {INT32_MIN, 3, {0, 1}},
      {100, 3, {}},
      {98, 5, {}},
      {10, 0, {}},
      {10, -3, {}},
  };
  for (const auto &r : ranges) {
    b.staticDraws.clear();
    b.drawStaticBuffer(r.nFirst, r.nCount, &g);
    if (r.drawn.empty()) {
      EXPECT_TRUE(b.staticDraws.empty()) << r.nFirst << " " << r.nCount;
    } else {
      ASSERT_EQ(b.staticDraws.size(), 1u) << r.nFirst << " " << r.nCount;
      EXPECT_EQ(b.staticDraws[0], r.drawn) << r.nFirst << " " << r.nCount;
    }
  }
  b.staticDraws.clear();
  b.drawStaticBuffer(0, 3, nullptr);
  EXPECT_TRUE(b.staticDraws.empty());
}

TEST(BatchCore, BufferLostReadsOnce) {
  RecordingBatch b;
  b._bBufferLost = true;
  EXPECT_TRUE(b.isBufferLost());
  EXPECT_FALSE(b.isBufferLost());
}

TEST(BatchCore, TransformedCornersEqualTheGraphics) {
  RecordingBatch b;
  b.bRecordQuads = true;
  TexturedGraphic g;
  KMatrix shifted;
  shifted.m[12] = 30;
  shifted.m[13] = -40;
  KMatrix projected;
  projected.m[3] = 0.001f;  // w grows with x
  struct {
    float fAngle, fScaleX, fScaleY, fSkewX, fSkewY, fCX, fCY;
    bool bFlipX, bFlipY;
    KMatrix *lpMatrix;
  } cases[] = {
      {0, 1, 1, 0, 0, 0, 0, false, false, nullptr},
      {90, 1, 1, 0, 0, 0, 0, false, false, nullptr},
      {33, 2, 0.5f, 0, 0, 5, -7, true, false, &shifted},
      {-120, 1, 1, 0.3f, 0, 0, 0, false, true, nullptr},
      {10, 1.5f, 1.5f, 0, -0.2f, 3, 3, true, true, &shifted},
      {0, 1, 1, 0.1f, 0.2f, 0, 0, false, false, &projected},
  };
  for (const auto &c : cases) {
    b.quads.clear();
    g.quads.clear();
    b.blitTransformed(10, 20, 110, 70, 300, 200, 400, 250, c.lpMatrix ? c.lpMatrix->m : nullptr, c.fAngle, c.fScaleX,
                      c.fScaleY, c.fSkewX, c.fSkewY, 0.5f, c.bFlipX, c.bFlipY, c.fCX, c.fCY);
    g.blitTransformed(10, 20, 110, 70, 300, 200, 400, 250, c.lpMatrix, c.fAngle, c.fScaleX, c.fScaleY, c.fSkewX,
                      c.fSkewY, 0.5f, c.bFlipX, c.bFlipY, c.fCX, c.fCY);
    ASSERT_EQ(b.quads.size(), 1u);
    ASSERT_EQ(g.quads.size(), 1u);
    for (size_t i = 0; i < 17; i++) EXPECT_NEAR(b.quads[0][i], g.quads[0][i], 1e-3) << c.fAngle << " " << i;
  }
}

}  // namespace
