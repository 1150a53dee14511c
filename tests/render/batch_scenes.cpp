// Batches on the renderer, read back from the back buffer against the same
// sprites blitted one by one.
#include <string>
#include <vector>

#include "core/KQEL.h"
#include "render/KBatch.h"
#include "tests/render/renderer_scene.h"

namespace {

class RendererBatch : public DrawingScene {
protected:
  void SetUp() override {
    DrawingScene::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    _lpWindow->setClearColor(0, 0, 0, 1);
    _lpWindow->setWorldView(0, 0, 0, 1, true);
    // Picture words hold red, green, blue, alpha in memory order.
    RefPicture picture;
    picture.nWidth = picture.nHeight = 16;
    for (uint32_t n : texelGrid()) picture.rgba.push_back((n & 0xff00ff00u) | (n >> 16 & 0xff) | (n & 0xff) << 16);
    _lpGraphic = make(picture, true);
  }
  KGraphic *_lpGraphic = nullptr;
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

// Pixels of the sprites that differ from their texels.
int countWrongSpritePixels(const BackBuffer &b, const std::vector<Sprite> &sprites) {
  std::vector<uint32_t> texels = texelGrid();
  int nWrong = 0;
  for (const Sprite &s : sprites)
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++) {
        uint32_t want = texels[(size_t)(s.sy + y) * 16 + (size_t)(s.sx + x)] & 0xffffff;
        nWrong += b.at((int32_t)s.dx + x, (int32_t)s.dy + y) != want;
      }
  return nWrong;
}

TEST_F(RendererBatch, ThousandQuadsMatchTheReference) {
  KBatch *lpBatch = KQEL::createKBatch();
  lpBatch->allocateQuads(100);  // the ring wraps ten times
  std::vector<Sprite> sprites = spriteGrid();
  lpBatch->beginBatch(_lpGraphic);
  for (const Sprite &s : sprites) lpBatch->blitRect(s.sx, s.sy, s.sx + 8, s.sy + 8, s.dx, s.dy, false, false);
  lpBatch->endBatch();
  BackBuffer b = readBack();
  ASSERT_EQ(b.nWidth, 800);
  EXPECT_EQ(countWrongSpritePixels(b, sprites), 0);
  // Between the sprites the clear colour stays.
  EXPECT_EQ(b.at(10, 10), 0u);
  EXPECT_EQ(b.at(799, 599), 0u);
  // The same sprites blitted one by one give the same picture.
  _lpWindow->setWorldView(0, 0, 0, 1, true);
  for (const Sprite &s : sprites)
    _lpGraphic->blitRect(s.sx, s.sy, s.sx + 8, s.sy + 8, (short)s.dx, (short)s.dy, false, false);
  EXPECT_TRUE(readBack().pixels == b.pixels);
  delete lpBatch;
}

// Three runs in one frame, the second appended after the first in the
// device buffer, the third starting it again; in the middle of each run,
// while the batch holds its vertices (in its device buffer, on back ends
// that write them there), the game blits a picture immediately. Every sprite
// and every immediate square comes out.
TEST_F(RendererBatch, ImmediateBlitsWhileABatchCollects) {
  RefPicture white;
  white.nWidth = white.nHeight = 8;
  white.rgba.assign(64, 0xffffffffu);
  KGraphic *lpWhite = make(white);
  KBatch *lpBatch = KQEL::createKBatch();
  lpBatch->allocateQuads(8);  // room for two runs of four
  clear(0x000000);
  std::vector<Sprite> sprites;
  for (int nRun = 0; nRun < 3; nRun++) {
    float fY = (float)(nRun * 30 + 10);
    lpBatch->beginBatch(_lpGraphic);
    for (int i = 0; i < 4; i++) {
      Sprite s = {(float)(i % 2) * 8, (float)(i / 2) * 8, (float)(i * 20 + 10), fY};
      if (i == 2) lpWhite->blitRect(0, 0, 8, 8, 200, (short)fY, false, false);
      lpBatch->blitRect(s.sx, s.sy, s.sx + 8, s.sy + 8, s.dx, s.dy, false, false);
      sprites.push_back(s);
    }
    lpBatch->endBatch();
  }
  BackBuffer b = readBack();
  EXPECT_EQ(countWrongSpritePixels(b, sprites), 0);
  for (int nRun = 0; nRun < 3; nRun++) {
    int32_t nY = nRun * 30 + 10;
    EXPECT_EQ(b.countOther(200, nY, 208, nY + 8, 0xffffffu), 0) << "run " << nRun;
    EXPECT_EQ(b.countOther(90, nY, 200, nY + 8, 0), 0) << "run " << nRun;
  }
  delete lpBatch;
}

// Coloured rectangles and triangles of either vertex kind, with a graphic
// whose texture is white and with one that has no picture at all (the
// player's letterbox bars): each covers its pixels in its own colour.
TEST_F(RendererBatch, ColouredShapesWithAndWithoutATexture) {
  RefPicture white;
  white.nWidth = white.nHeight = 4;
  white.rgba.assign(16, 0xffffffffu);
  KGraphic *lpWhite = make(white), *lpNone = newGraphic();
  KBatch *lpBatch = KQEL::createKBatch();
  for (int32_t nKind : {K_BATCH_DYNTL, K_BATCH_DYNL}) {
    for (KGraphic *lpGraphic : {lpWhite, lpNone}) {
      std::string what = std::string("kind ") + std::to_string(nKind) + (lpGraphic == lpNone ? ", no texture" : "");
      ASSERT_TRUE(lpBatch->allocateBuffer(60, nKind)) << what;
      clear(0x000000);
      lpBatch->beginBatch(lpGraphic);
      lpBatch->drawRect(10, 10, 50, 40, 1, 0, 0, 1);
      lpBatch->drawRect(60, 10, 100, 40, 0, 0, 1, 1);
      // Two triangles making the rectangle (110, 10)-(150, 40).
      lpBatch->drawTriangle(110, 10, 150, 10, 150, 40, 0, 1, 0, 1);
      lpBatch->drawTriangle(110, 10, 150, 40, 110, 40, 0, 1, 0, 1);
      lpBatch->endBatch();
      BackBuffer b = readBack();
      EXPECT_EQ(b.countOther(10, 10, 50, 40, 0xff0000u), 0) << what;
      EXPECT_EQ(b.countOther(60, 10, 100, 40, 0x0000ffu), 0) << what;
      EXPECT_EQ(b.countOther(110, 10, 150, 40, 0x00ff00u), 0) << what;
      // Nothing past the edges.
      EXPECT_EQ(b.countOther(0, 0, 200, 10, 0), 0) << what;
      EXPECT_EQ(b.countOther(0, 40, 200, 60, 0), 0) << what;
      EXPECT_EQ(b.countOther(50, 10, 60, 40, 0), 0) << what;
      EXPECT_EQ(b.countOther(150, 10, 160, 40, 0), 0) << what;
    }
  }
  delete lpBatch;
}

}  // namespace
