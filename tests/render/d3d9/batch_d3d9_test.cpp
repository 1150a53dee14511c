// Direct3D 9 batches on a real device under Wine, read back from the back
// buffer against references computed here.
#include <gtest/gtest.h>

#include <vector>

#include "d3d9_harness.h"
#include "d3d9_textures.h"
#include "render/d3d9/KBatchD3D9.h"
#include "tests/support/log_capture.h"

namespace {

// A 16 x 16 picture whose every texel differs.
std::vector<uint32_t> patternPixels() {
  std::vector<uint32_t> pixels(256);
  for (uint32_t y = 0; y < 16; y++)
    for (uint32_t x = 0; x < 16; x++) pixels[y * 16 + x] = 0xff000000u | (x * 16 + 8) << 16 | (y * 16 + 8) << 8 | 0x40;
  return pixels;
}

class D3D9Batch : public testing::Test {
protected:
  void SetUp() override {
    _lpWindow = openWindow(800, 600);
    ASSERT_NE(_lpWindow, nullptr);
    _lpWindow->setClearColor(0, 0, 0, 1);
    _lpWindow->setWorldView(0, 0, 0, 1, true);
    _lpGraphic = makeGraphic(patternPixels(), 16, 16);
    ASSERT_NE(_lpGraphic, nullptr);
  }
  void TearDown() override {
    delete _lpGraphic;
    delete _lpWindow;
  }
  KWindowD3D9 *_lpWindow = nullptr;
  KGraphicD3D9 *_lpGraphic = nullptr;
};

struct Sprite {
  float sx, sy, dx, dy;
};

// 1,000 sprites of 8 x 8 texels, each its own corner of the picture, in a
// grid over the window.
std::vector<Sprite> spriteGrid() {
  std::vector<Sprite> sprites;
  for (int i = 0; i < 1000; i++) {
    float sx = (float)(i % 2) * 8, sy = (float)(i / 2 % 2) * 8;
    sprites.push_back({sx, sy, (float)(i % 40) * 20, (float)(i / 40) * 24});
  }
  return sprites;
}

TEST_F(D3D9Batch, ThousandQuadsMatchTheReference) {
  KBatch *lpBatch = new KBatchD3D9();
  lpBatch->allocateQuads(100);  // the ring wraps ten times
  std::vector<Sprite> sprites = spriteGrid();
  lpBatch->beginBatch(_lpGraphic);
  for (const Sprite &s : sprites) lpBatch->blitRect(s.sx, s.sy, s.sx + 8, s.sy + 8, s.dx, s.dy, false, false);
  lpBatch->endBatch();
  BackBuffer b = readBackBuffer(_lpWindow);
  ASSERT_EQ(b.nWidth, 800);
  std::vector<uint32_t> texels = patternPixels();
  int nWrong = 0;
  for (const Sprite &s : sprites)
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++) {
        uint32_t want = texels[(size_t)(s.sy + y) * 16 + (size_t)(s.sx + x)] & 0xffffff;
        nWrong += b.at((int32_t)s.dx + x, (int32_t)s.dy + y) != want;
      }
  EXPECT_EQ(nWrong, 0);
  // Between the sprites the clear colour stays.
  EXPECT_EQ(b.at(10, 10), 0u);
  EXPECT_EQ(b.at(799, 599), 0u);
  // The same sprites blitted one by one give the same picture.
  _lpWindow->setWorldView(0, 0, 0, 1, true);
  for (const Sprite &s : sprites)
    _lpGraphic->blitRect(s.sx, s.sy, s.sx + 8, s.sy + 8, (short)s.dx, (short)s.dy, false, false);
  EXPECT_TRUE(readBackBuffer(_lpWindow).pixels == b.pixels);
  delete lpBatch;
}

TEST_F(D3D9Batch, ScreenKindUnderAspectMapping) {
  KBatch *lpBatch = new KBatchD3D9();
  ASSERT_TRUE(lpBatch->allocateBuffer(60, K_BATCH_DYNTL));
  KGraphicD3D9::_screenMapping = {true, 0.5f, 0.5f, 100.0f, 50.0f};
  // Untextured operations sample texel (0, 0) of the bound graphic: white here.
  KGraphicD3D9 *lpWhite = makeGraphic(std::vector<uint32_t>(4, 0xffffffffu), 2, 2);
  lpBatch->beginBatch(lpWhite);
  lpBatch->drawRect(0, 0, 100, 100, 1, 0, 0, 1);
  lpBatch->endBatch();
  lpBatch->beginBatch(_lpGraphic);
  lpBatch->blitRect(0, 0, 16, 16, 200, 0, false, false);  // to (200, 50)-(208, 58), every other texel
  lpBatch->endBatch();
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
  EXPECT_TRUE(lpBatch->isBufferLost());
  EXPECT_FALSE(lpBatch->isBufferLost());
  // The re-created buffer draws.
  _lpWindow->setWorldView(0, 0, 0, 1, true);
  lpBatch->beginBatch(_lpGraphic);
  lpBatch->blitRect(0, 0, 16, 16, 10, 10, false, false);
  lpBatch->endBatch();
  EXPECT_EQ(readBackBuffer(_lpWindow).at(25, 25), patternPixels()[15 * 16 + 15] & 0xffffff);
  delete lpBatch;
}

TEST_F(D3D9Batch, StaticBufferOfTwoTriangles) {
  KBatch *lpBatch = new KBatchD3D9();
  ASSERT_TRUE(lpBatch->allocateBuffer(6, K_BATCH_STAT3D));
  lpBatch->lockStaticBuffer();
  // Game (100, 100)-(200, 200) in world terms (y up), the picture stretched over it.
  float corners[6][4] = {{99.5f, -99.5f, 0, 0},  {199.5f, -99.5f, 1, 0}, {99.5f, -199.5f, 0, 1},
                         {199.5f, -99.5f, 1, 0}, {199.5f, -199.5f, 1, 1}, {99.5f, -199.5f, 0, 1}};
  for (int i = 0; i < 6; i++)
    lpBatch->setStaticVertex(i, corners[i][0], corners[i][1], 0, 0, 0, -1, corners[i][2], corners[i][3]);
  lpBatch->unlockStaticBuffer();
  lpBatch->drawStaticBuffer(0, 6, _lpGraphic);
  BackBuffer b = readBackBuffer(_lpWindow);
  std::vector<uint32_t> texels = patternPixels();
  EXPECT_EQ(b.at(103, 103), texels[0] & 0xffffff);
  EXPECT_EQ(b.at(196, 196), texels[255] & 0xffffff);
  EXPECT_EQ(b.at(150, 99), 0u);
  EXPECT_EQ(b.at(201, 150), 0u);
  delete lpBatch;
}

TEST_F(D3D9Batch, RefusedVertexBufferIsLoggedAndDrawsNothing) {
  LogCapture log;
  KBatchD3D9::_nRefusedBuffers = 1;
  KBatch *lpBatch = new KBatchD3D9();
  lpBatch->allocateQuads(100);
  EXPECT_EQ(log.count("D3D9: CreateVertexBuffer returned 0x8876017C for 600 DYNL vertices, error"), 1);
  lpBatch->beginBatch(_lpGraphic);
  lpBatch->drawRect(0, 0, 800, 600, 1, 1, 1, 1);
  lpBatch->endBatch();
  EXPECT_EQ(readBackBuffer(_lpWindow).at(400, 300), 0u);
  delete lpBatch;
}

}  // namespace
