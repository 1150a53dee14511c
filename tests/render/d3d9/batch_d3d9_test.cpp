// Direct3D 9 batches on a real device under Wine, read back from the back
// buffer against references computed here.
#include <gtest/gtest.h>

#include <vector>

#include "d3d9_harness.h"
#include "d3d9_textures.h"
#include "render/d3d9/KBatchD3D9.h"
#include "tests/support/log_capture.h"

namespace {

// Each test gets its own window cleared to opaque black and a 16 x 16 graphic of known texels. The
// clear colour is set before setWorldView, so an untouched pixel reads as 0.
class D3D9Batch : public testing::Test {
protected:
  void SetUp() override {
    _lpWindow = openWindow(800, 600);
    ASSERT_NE(_lpWindow, nullptr);
    _lpWindow->setClearColor(0, 0, 0, 1);
    _lpWindow->setWorldView(0, 0, 0, 1, true);
    _lpGraphic = makeGraphic(texelGrid(), 16, 16);
    ASSERT_NE(_lpGraphic, nullptr);
  }
  // gtest runs this even when an assertion in SetUp fails, which the null initial pointers allow
  // for. The graphic goes before the window whose device it was made on.
  void TearDown() override {
    delete _lpGraphic;
    delete _lpWindow;
  }
  KWindowD3D9 *_lpWindow = nullptr;
  KGraphicD3D9 *_lpGraphic = nullptr;
};

TEST_F(D3D9Batch, ScreenKindUnderAspectMapping) {
  KBatch *lpBatch = new KBatchD3D9();
  ASSERT_TRUE(lpBatch->allocateBuffer(60, K_BATCH_DYNTL));
  // Halves game coordinates, then adds (100, 50): the rectangle (0, 0)-(100, 100) must land on
  // (100, 50)-(150, 100), so x 148 is inside and x 150 is out.
  KGraphicD3D9::_screenMapping = {true, 0.5f, 0.5f, 100.0f, 50.0f};
  // Untextured operations sample texel (0, 0) of the bound graphic: white here.
  KGraphicD3D9 *lpWhite = makeGraphic(std::vector<uint32_t>(4, 0xffffffffu), 2, 2);
  lpBatch->beginBatch(lpWhite);
  lpBatch->drawRect(0, 0, 100, 100, 1, 0, 0, 1);
  lpBatch->endBatch();
  lpBatch->beginBatch(_lpGraphic);
  lpBatch->blitRect(0, 0, 16, 16, 200, 0, false, false);  // to (200, 50)-(208, 58), every other texel
  lpBatch->endBatch();
  // The mapping is static and would otherwise carry over into whatever is drawn next, later tests
  // included.
  KGraphicD3D9::_screenMapping = {false, 1, 1, 0, 0};
  BackBuffer b = readBackBuffer(_lpWindow);
  EXPECT_EQ(b.at(101, 51), 0xff0000u);
  EXPECT_EQ(b.at(148, 98), 0xff0000u);
  EXPECT_EQ(b.at(99, 51), 0u);
  EXPECT_EQ(b.at(150, 75), 0u);
  EXPECT_EQ(b.at(101, 101), 0u);
  EXPECT_EQ(b.at(201, 51) & 0xff, 0x40u);
  EXPECT_EQ(b.at(209, 51), 0u);
  delete lpBatch;
  delete lpWhite;
}

TEST_F(D3D9Batch, BufferLostOnceAcrossAReset) {
  KBatch *lpBatch = new KBatchD3D9();
  lpBatch->allocateQuads(10);
  EXPECT_FALSE(lpBatch->isBufferLost());
  _lpWindow->setMaxFrameRate(0);
  _lpWindow->setMaxFrameRate(-1);  // the presentation interval changes: the device is reset
  // Asking also clears the flag: the first call after the reset reports the loss, the second does
  // not.
  EXPECT_TRUE(lpBatch->isBufferLost());
  EXPECT_FALSE(lpBatch->isBufferLost());
  // The re-created buffer draws.
  _lpWindow->setWorldView(0, 0, 0, 1, true);
  lpBatch->beginBatch(_lpGraphic);
  lpBatch->blitRect(0, 0, 16, 16, 10, 10, false, false);
  lpBatch->endBatch();
  // Pixel 25 is 10 + 15, the sprite's last column and row, hence texel 15 * 16 + 15 = 255. The
  // mask drops the alpha byte.
  EXPECT_EQ(readBackBuffer(_lpWindow).at(25, 25), texelGrid()[15 * 16 + 15] & 0xffffff);
  delete lpBatch;
}

TEST_F(D3D9Batch, StaticBufferOfTwoTriangles) {
  KBatch *lpBatch = new KBatchD3D9();
  ASSERT_TRUE(lpBatch->allocateBuffer(6, K_BATCH_STAT3D));
  lpBatch->lockStaticBuffer();
  // Game (100, 100)-(200, 200) in world terms (y up), the picture stretched over it.
  float corners[6][4] = {{99.5f, -99.5f, 0, 0},  {199.5f, -99.5f, 1, 0}, {99.5f, -199.5f, 0, 1},
                         {199.5f, -99.5f, 1, 0}, {199.5f, -199.5f, 1, 1}, {99.5f, -199.5f, 0, 1}};
  // Each corner lies half a pixel up and left because Direct3D 9 puts pixel centres on whole
  // coordinates: game x 100 becomes 99.5, and game y 100 becomes -99.5.
  for (int i = 0; i < 6; i++)
    lpBatch->setStaticVertex(i, corners[i][0], corners[i][1], 0, 0, 0, -1, corners[i][2], corners[i][3]);
  lpBatch->unlockStaticBuffer();
  lpBatch->drawStaticBuffer(0, 6, _lpGraphic);
  BackBuffer b = readBackBuffer(_lpWindow);
  std::vector<uint32_t> texels = texelGrid();
  // One texel covers 100 / 16 = 6.25 pixels, so 3 pixels in is still texel 0, and 96 pixels in is
  // texel 15 on both axes, index 255.
  EXPECT_EQ(b.at(103, 103), texels[0] & 0xffffff);
  EXPECT_EQ(b.at(196, 196), texels[255] & 0xffffff);
  EXPECT_EQ(b.at(150, 99), 0u);
  EXPECT_EQ(b.at(201, 150), 0u);
  delete lpBatch;
}

TEST_F(D3D9Batch, RefusedVertexBufferIsLoggedAndDrawsNothing) {
  LogCapture log;
  // Has to be set before allocateQuads, which creates the buffer. The 600 vertices in the message
  // are 100 quads of two triangles, six vertices each.
  KBatchD3D9::_nRefusedBuffers = 1;
  KBatch *lpBatch = new KBatchD3D9();
  lpBatch->allocateQuads(100);
  EXPECT_EQ(log.count("D3D9: CreateVertexBuffer returned 0x8876017C for 600 DYNL vertices, error"), 1);
  lpBatch->beginBatch(_lpGraphic);
  // A white rectangle over the whole window: had anything been drawn without the buffer, the
  // centre pixel would no longer be black.
  lpBatch->drawRect(0, 0, 800, 600, 1, 1, 1, 1);
  lpBatch->endBatch();
  EXPECT_EQ(readBackBuffer(_lpWindow).at(400, 300), 0u);
  delete lpBatch;
}

}  // namespace
