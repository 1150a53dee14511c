// The Direct3D 11 batch where only Direct3D 11 shows it, on Wine's device, in
// one window: screen-position vertices (kind 0) drawn through the kind-1
// programs land on their pixels, a line after shapes is drawn as a line,
// the buffer comes back after a switch to full screen and says so once, and
// a static buffer is refused with its line; a switch while a batch collects.
#include <gtest/gtest.h>

#include "core/KQEL.h"
#include "render/KBatch.h"
#include "render/d3d11/KBatchD3D11.h"
#include "render/d3d11/KWindowD3D11.h"
#include "tests/render/renderer_scene.h"
#include "tests/support/log_capture.h"

namespace {

class D3D11Batch : public RendererScene {
protected:
  void SetUp() override {
    RendererScene::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    RefPicture white;
    white.nWidth = white.nHeight = 16;
    white.rgba.assign(16 * 16, 0xffffffffu);
    _lpWhite = make(white);
  }
  // A triangle with its right angle at (100, 100), legs of 100 pixels.
  void expectTriangle(const BackBuffer &b, uint32_t nColor, const char *lpszWhat) {
    EXPECT_EQ(b.at(101, 101), nColor) << lpszWhat;
    EXPECT_EQ(b.at(101, 196), nColor) << lpszWhat;
    EXPECT_EQ(b.at(196, 101), nColor) << lpszWhat;
    EXPECT_EQ(b.at(99, 150), 0u) << lpszWhat;
    EXPECT_EQ(b.at(150, 99), 0u) << lpszWhat;
    EXPECT_EQ(b.at(160, 160), 0u) << lpszWhat;
  }
  KGraphic *_lpWhite = nullptr;
};

TEST_F(D3D11Batch, ScreenVerticesLinesAndASwitchToFullScreen) {
  KBatch *lpScreen = KQEL::createKBatch();
  ASSERT_TRUE(lpScreen->allocateBuffer(30, K_BATCH_DYNTL));
  // A filled triangle and a textured one at their screen pixels.
  clear(0x000000);
  lpScreen->beginBatch(_lpWhite);
  lpScreen->drawTriangle(100, 100, 200, 100, 100, 200, 1, 0, 0, 1);
  lpScreen->endBatch();
  expectTriangle(readBack(), 0xff0000u, "filled");
  clear(0x000000);
  lpScreen->beginBatch(_lpWhite);
  lpScreen->blitTriangleProjected(0, 0, 16, 0, 0, 16, 100, 100, 0, 1, 200, 100, 0, 1, 100, 200, 0, 1);
  lpScreen->endBatch();
  expectTriangle(readBack(), 0xffffffu, "textured");
  // The view of the other draws is back.
  _lpWhite->blitRect(0, 0, 16, 16, 300, 300, false, false);
  BackBuffer b = readBack();
  EXPECT_EQ(b.at(300, 300), 0xffffffu);
  EXPECT_EQ(b.at(315, 315), 0xffffffu);
  EXPECT_EQ(b.at(316, 316), 0u);

  // A line after a rectangle flushes the rectangle and is drawn as a line.
  KBatch *lpWorld = KQEL::createKBatch();
  lpWorld->allocateQuads(10);
  clear(0x000000);
  lpWorld->beginBatch(_lpWhite);
  lpWorld->drawRect(10, 10, 20, 20, 0, 0, 1, 1);
  lpWorld->drawLine(10, 50, 60, 50, 0, 1, 0, 1);
  lpWorld->endBatch();
  b = readBack();
  EXPECT_EQ(b.countOther(10, 10, 20, 20, 0x0000ffu), 0);
  // On the edge between two rows: the device's line rule picks one.
  EXPECT_TRUE(b.at(30, 49) == 0x00ff00u || b.at(30, 50) == 0x00ff00u);
  EXPECT_EQ(b.countOther(10, 52, 60, 60, 0), 0);

  // Through a switch the buffers are made again; each batch says so once.
  ASSERT_TRUE(static_cast<KWindowD3D11 *>(_lpWindow)->toggleFullScreen(true));
  ASSERT_TRUE(static_cast<KWindowD3D11 *>(_lpWindow)->toggleFullScreen(false));
  pumpMessages(30);
  EXPECT_TRUE(lpWorld->isBufferLost());
  EXPECT_FALSE(lpWorld->isBufferLost());
  EXPECT_TRUE(lpScreen->isBufferLost());
  clear(0x000000);
  lpScreen->beginBatch(_lpWhite);
  lpScreen->drawTriangle(100, 100, 200, 100, 100, 200, 1, 0, 0, 1);
  lpScreen->endBatch();
  expectTriangle(readBack(), 0xff0000u, "after the switch");

  // No static buffer on this back end: allocated, logged, never opened.
  LogCapture log;
  KBatch *lpStatic = KQEL::createKBatch();
  EXPECT_TRUE(lpStatic->allocateBuffer(30, K_BATCH_STAT3D));
  EXPECT_EQ(log.count("D3D11: CreateVertexBuffer returned 0x"), 1) << log.text();
  EXPECT_EQ(log.count("for 30 STAT3D vertices, error"), 1) << log.text();
  lpStatic->beginBatch(_lpWhite);
  EXPECT_FALSE(lpStatic->_bActive);
  delete lpStatic;
  delete lpWorld;
  delete lpScreen;
}

// A switch to full screen while a batch holds its vertices in its mapped
// buffer: the buffer is unmapped and made again, the vertices written into
// it are gone (nothing stale is drawn), and the batch draws again at once.
TEST_F(D3D11Batch, ASwitchWhileABatchCollects) {
  KBatch *lpBatch = KQEL::createKBatch();
  lpBatch->allocateQuads(10);
  clear(0x000000);
  lpBatch->beginBatch(_lpWhite);
  lpBatch->drawRect(10, 10, 50, 50, 1, 0, 0, 1);
  EXPECT_EQ(lpBatch->_nPending, 6);
  ASSERT_TRUE(static_cast<KWindowD3D11 *>(_lpWindow)->toggleFullScreen(true));
  ASSERT_TRUE(static_cast<KWindowD3D11 *>(_lpWindow)->toggleFullScreen(false));
  pumpMessages(30);
  EXPECT_EQ(lpBatch->_nPending, 0);
  EXPECT_FALSE(lpBatch->_bRingLocked);
  lpBatch->endBatch();
  EXPECT_TRUE(lpBatch->isBufferLost());
  clear(0x000000);
  lpBatch->beginBatch(_lpWhite);
  lpBatch->drawRect(60, 10, 100, 50, 0, 0, 1, 1);
  lpBatch->endBatch();
  BackBuffer b = readBack();
  EXPECT_EQ(b.countOther(60, 10, 100, 50, 0x0000ffu), 0);
  EXPECT_EQ(b.countOther(0, 0, 60, 60, 0), 0);
  delete lpBatch;
}

}  // namespace
