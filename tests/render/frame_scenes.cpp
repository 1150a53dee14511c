// The window's frame on the renderer: clear colour, world views, the clip,
// the stencil, gamma and saving the back buffer.
#include <math.h>

#include <string>

#include "image/KImage.h"
#include "tests/render/renderer_scene.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_files.h"

namespace {

class RendererFrame : public RendererScene {
protected:
  RendererFrame() : RendererScene(true) {}
  // A red 10 x 10 quad at game (x, y) in the current view.
  void redSquare(float x, float y) { solidQuad(x, y, x + 10, y + 10, 1, 0, 0, 1); }
};

TEST_F(RendererFrame, ClearColourWorldViewAndClipReadBack) {
  _lpWindow->setClearColor(0, 0, 1, 1);
  _lpWindow->setWorldView(0, 0, 0, 1, true);
  redSquare(100, 50);
  BackBuffer b = readBack();
  ASSERT_EQ(b.nWidth, 800);
  EXPECT_EQ(b.at(0, 0), 0x0000ffu);
  EXPECT_EQ(b.at(105, 55), 0xff0000u);
  EXPECT_EQ(b.at(99, 55), 0x0000ffu);
  EXPECT_EQ(b.at(110, 55), 0x0000ffu);

  struct {
    float tx, ty, angle, zoom;
    int32_t x, y;  // a pixel inside the square drawn at game (100, 50)
  } views[] = {
      {30, -20, 0, 1, 135, 75},   // translation (device y is negated)
      {0, 0, 0, 2, -1, -1},       // zoom 2 about the centre: (100, 50) lands at (-200, -200), off screen
      {0, 0, 90, 1, 155, 595},    // a quarter turn about the centre, counter-clockwise
  };
  for (const auto &v : views) {
    _lpWindow->setWorldView(v.tx, v.ty, v.angle, v.zoom, true);
    redSquare(100, 50);
    if (v.zoom == 2) redSquare(350, 275);  // lands at (300, 250), 20 pixels wide
    b = readBack();
    if (v.x >= 0) {
      EXPECT_EQ(b.at(v.x, v.y), 0xff0000u) << v.angle << " " << v.tx;
    } else {
      EXPECT_EQ(b.at(318, 268), 0xff0000u);
      EXPECT_EQ(b.at(321, 268), 0x0000ffu);
    }
  }

  _lpWindow->setWorldView(0, 0, 0, 1, true);
  _lpWindow->setClipRect(true, 100, 50, 20, 10);
  solidQuad(0, 0, 800, 600, 0, 1, 0, 1);
  b = readBack();
  EXPECT_EQ(b.at(20, 10), 0x00ff00u);
  EXPECT_EQ(b.at(99, 49), 0x00ff00u);
  EXPECT_EQ(b.at(100, 49), 0x0000ffu);
  EXPECT_EQ(b.at(19, 10), 0x0000ffu);
  // Fractional edges: Direct3D 9 and 11 round the far ones, OpenGL and
  // Direct3D 8 truncate them.
  _lpWindow->setWorldView(0, 0, 0, 1, true);
  _lpWindow->setClipRect(true, 20.5f, 10, 100.6f, 50.7f);
  solidQuad(0, 0, 800, 600, 0, 1, 0, 1);
  b = readBack();
  Erenderer eRenderer = suiteRenderer().eRenderer;
  uint32_t nFarEdge = eRenderer == K_DIRECTX9 || eRenderer == K_DIRECTX11 ? 0x00ff00u : 0x0000ffu;
  EXPECT_EQ(b.at(20, 10), 0x00ff00u);
  EXPECT_EQ(b.at(99, 49), 0x00ff00u);
  EXPECT_EQ(b.at(100, 30), nFarEdge);
  EXPECT_EQ(b.at(60, 50), nFarEdge);
  EXPECT_EQ(b.at(101, 30), 0x0000ffu);
  // A new world view ends the clip.
  _lpWindow->setWorldView(0, 0, 0, 1, false);
  solidQuad(0, 0, 800, 600, 0, 1, 0, 1);
  EXPECT_EQ(readBack().at(500, 500), 0x00ff00u);
}

TEST_F(RendererFrame, StencilLimitsDrawingToMarkedPixels) {
  _lpWindow->setClearColor(0, 0, 0, 1);
  _lpWindow->setWorldView(0, 0, 0, 1, true);
  _lpWindow->beginStencil(true, true, 0.5f, false);
  solidQuad(0, 0, 100, 100, 1, 1, 1, 1);
  solidQuad(200, 0, 300, 100, 1, 1, 1, 0.25f);  // below the threshold: no mark
  _lpWindow->beginStencil(false, false, 0, false);
  solidQuad(0, 0, 800, 600, 0, 1, 0, 1);
  BackBuffer b = readBack();
  EXPECT_EQ(b.at(50, 50), 0x00ff00u);
  EXPECT_EQ(b.at(250, 50), 0u);
  EXPECT_EQ(b.at(150, 50), 0u);
  _lpWindow->beginStencil(false, false, 0, true);
  solidQuad(0, 0, 800, 600, 1, 0, 0, 1);
  _lpWindow->endStencil();
  b = readBack();
  EXPECT_EQ(b.at(50, 50), 0x00ff00u);
  EXPECT_EQ(b.at(250, 50), 0xff0000u);
}

// A channel of 0xRRGGBB darkened by the gamma: the frame end's black quad of
// alpha 1 - gamma leaves gamma times each channel.
int32_t darkened(uint32_t nRGB, int nShift, float fGamma) { return (int32_t)lround((nRGB >> nShift & 255) * fGamma); }

TEST_F(RendererFrame, GammaDarkensThePresentedFrame) {
  const SuiteRenderer &renderer = suiteRenderer();
  if (!renderer.lpFlipAndReadPresented) GTEST_SKIP() << renderer.lpszName << " brings no read of the presented frame";
  const uint32_t kClear = 0xc08040, kSquare = 0xffffff;
  // Back to 1 last: the frame is as drawn again.
  for (float fGamma : {1.0f, 0.5f, 0.25f, 0.0f, 1.0f}) {
    SCOPED_TRACE(fGamma);
    clear(kClear);
    solidQuad(100, 100, 200, 200, 1, 1, 1, 1);
    _lpWindow->setGamma(fGamma);
    BackBuffer b = renderer.lpFlipAndReadPresented(_lpWindow);
    ASSERT_EQ(b.nWidth, 800);
    ASSERT_EQ(b.nHeight, 600);
    // The whole frame darkens, its edges too, and what was drawn in it.
    struct {
      int32_t x, y;
      uint32_t nDrawn;
    } pixels[] = {{0, 0, kClear}, {799, 599, kClear}, {400, 300, kClear}, {150, 150, kSquare}};
    for (const auto &p : pixels) {
      uint32_t nPixel = b.at(p.x, p.y);
      for (int nShift : {16, 8, 0})
        EXPECT_NEAR((int32_t)(nPixel >> nShift & 255), darkened(p.nDrawn, nShift, fGamma), 2)
            << p.x << "," << p.y << " is " << std::hex << nPixel;
    }
    // Evenly: every pixel around the square as the corner.
    uint32_t nCorner = b.at(0, 0);
    EXPECT_EQ(b.countOther(0, 0, 800, 100, nCorner) + b.countOther(0, 200, 800, 600, nCorner) +
                  b.countOther(0, 100, 100, 200, nCorner) + b.countOther(200, 100, 800, 200, nCorner),
              0);
  }
  _lpWindow->setGamma(1);
}

TEST_F(RendererFrame, SaveBackBufferWritesThePictureAsPng) {
  _lpWindow->setClearColor(0, 0, 1, 1);
  _lpWindow->setWorldView(0, 0, 0, 1, true);
  solidQuad(0, 0, 400, 300, 1, 0, 0, 1);
  std::string path = workFile("back.png");
  ASSERT_TRUE(_lpWindow->saveBackBuffer(path.c_str(), K_IMAGE_PNG, 0, 0));
  std::string bytes = readFile(path);
  KImage image;
  ASSERT_TRUE(image.decode(K_IMAGE_PNG, (const unsigned char *)bytes.data(), bytes.size()));
  EXPECT_EQ(image._nWidth, 800);
  EXPECT_EQ(image._nHeight, 600);
  EXPECT_EQ(image._lpPixels[10 * 800 + 10] & 0xffffff, 0x0000ffu);           // R, G, B in memory order
  EXPECT_EQ(image._lpPixels[500 * 800 + 700] & 0xffffff, 0xff0000u);

  LogCapture log;
  EXPECT_FALSE(_lpWindow->saveBackBuffer(workFile("no/such/folder/back.png").c_str(), K_IMAGE_PNG));
  EXPECT_EQ(log.count(line("couldn't write '")), 1) << log.text();
  EXPECT_FALSE(_lpWindow->saveBackBuffer(path.c_str(), K_IMAGE_PNG, 100000, 100000));
  EXPECT_EQ(log.count(line("picture size 100000x100000 refused for saveBackBuffer, ERROR")), 1);
}

// A PNG that saveBackBuffer wrote, read back; at() gives 0xRRGGBB.
struct SavedPicture {
  KImage image;
  bool read(const std::string &path) {
    std::string bytes = readFile(path);
    return image.decode(K_IMAGE_PNG, (const unsigned char *)bytes.data(), bytes.size());
  }
  uint32_t at(int32_t x, int32_t y) const {
    uint32_t p = image._lpPixels[y * image._nWidth + x];  // R, G, B, A in memory order
    return (p & 255) << 16 | (p >> 8 & 255) << 8 | (p >> 16 & 255);
  }
};

// Scripts run in the game's tick, after one frame was presented and before
// the next is drawn: a save there holds the frame the flip presented. A save
// after drawing and before the flip still holds what was just drawn.
TEST_F(RendererFrame, SaveBackBufferBetweenFramesHoldsTheFinishedFrame) {
  struct Frame {
    uint32_t nClear;
    float r, g, b;  // a quad at (100, 100)-(300, 200), another at (500, 400)-(700, 500) in white
  } frames[] = {{0x204080, 1, 0, 0}, {0x806020, 0, 1, 0}};
  for (const Frame &f : frames) {
    SCOPED_TRACE(testing::Message() << "clear " << std::hex << f.nClear);
    clear(f.nClear);
    solidQuad(100, 100, 300, 200, f.r, f.g, f.b, 1);
    solidQuad(500, 400, 700, 500, 1, 1, 1, 1);
    uint32_t nQuad = (uint32_t)(f.r * 255) << 16 | (uint32_t)(f.g * 255) << 8 | (uint32_t)(f.b * 255);
    struct {
      int32_t x, y;
      uint32_t nRGB;
    } expected[] = {{0, 0, f.nClear},  {799, 599, f.nClear}, {150, 150, nQuad},   {299, 199, nQuad},
                    {300, 150, f.nClear}, {600, 450, 0xffffff}, {499, 450, f.nClear}};
    for (bool bFlipped : {false, true}) {
      SCOPED_TRACE(bFlipped ? "saved after the flip" : "saved before the flip");
      if (bFlipped) _lpWindow->flipBackBuffer(false, false);
      std::string path = workFile(bFlipped ? "between.png" : "before.png");
      ASSERT_TRUE(_lpWindow->saveBackBuffer(path.c_str(), K_IMAGE_PNG, 0, 0));
      SavedPicture saved;
      ASSERT_TRUE(saved.read(path));
      ASSERT_EQ(saved.image._nWidth, 800);
      ASSERT_EQ(saved.image._nHeight, 600);
      for (const auto &e : expected) EXPECT_EQ(saved.at(e.x, e.y), e.nRGB) << e.x << "," << e.y;
    }
  }
}

// A game's sprites come from pictures with alpha, drawn blended over an
// opaque background: a save between frames holds them in the colours they
// were painted, red where red was, as the screen shows them.
TEST_F(RendererFrame, SaveBackBufferBetweenFramesHoldsSpritesOfPicturesWithAlpha) {
  // Four flat 16 x 16 squares: red, blue and green opaque, white at half alpha.
  const uint32_t kSquares[4] = {0xffd02020u, 0xff2070d0u, 0xff30c030u, 0x80ffffffu};  // 0xAARRGGBB
  RefPicture sprites;
  sprites.nWidth = sprites.nHeight = 32;
  for (int32_t y = 0; y < 32; y++)
    for (int32_t x = 0; x < 32; x++) {
      uint32_t c = kSquares[(y / 16) * 2 + x / 16];
      sprites.rgba.push_back((c >> 16 & 255) | (c & 0xff00) | (c & 255) << 16 | (c & 0xff000000u));
    }
  KGraphic *g = make(sprites, true);
  // The same kind of picture from files: colours beside a grey mask.
  KGraphic *m = newGraphic();
  ASSERT_TRUE(m->loadPictureWithMask(pictureFile("colour_16x8.png").c_str(), pictureFile("mask_16x8.png").c_str(), true,
                                     false, K_LOAD_DECODE_UPLOAD, nullptr));
  RefPicture masked = patternPicture(16, 8);  // its colours; the mask's last column is opaque
  const uint32_t kBackground = 0x204060;
  // Two frames, the sprites elsewhere in the second: the save holds the last.
  for (int32_t nFrame = 0; nFrame < 2; nFrame++) {
    SCOPED_TRACE(nFrame);
    int32_t x0 = 100 + 300 * nFrame, y0 = 100 + 200 * nFrame;
    clear(kBackground);
    g->blitRectBlended(0, 0, 32, 32, (short)x0, (short)y0, false, false);
    m->blitRectBlended(0, 0, 16, 8, (short)x0, (short)(y0 + 64), false, false);
    _lpWindow->flipBackBuffer(false, false);
    std::string path = workFile("sprites.png");
    ASSERT_TRUE(_lpWindow->saveBackBuffer(path.c_str(), K_IMAGE_PNG, 0, 0));
    SavedPicture saved;
    ASSERT_TRUE(saved.read(path));
    ASSERT_EQ(saved.image._nWidth, 800);
    ASSERT_EQ(saved.image._nHeight, 600);
    uint32_t nHalfWhite = 0;
    for (int nShift : {16, 8, 0}) nHalfWhite |= (uint32_t)((255 * 128 + (kBackground >> nShift & 255) * 127) / 255) << nShift;
    struct {
      int32_t x, y;
      uint32_t nRGB;
    } expected[] = {{x0 + 8, y0 + 8, 0xd02020},       {x0 + 24, y0 + 8, 0x2070d0},
                    {x0 + 8, y0 + 24, 0x30c030},      {x0 + 24, y0 + 24, nHalfWhite},
                    {x0 + 15, y0 + 67, masked.argbAt(15, 3) & 0xffffff},
                    {x0 + 40, y0 + 16, kBackground},  {x0 + 8, y0 + 90, kBackground}};
    for (const auto &e : expected) {
      uint32_t nPixel = saved.at(e.x, e.y);
      for (int nShift : {16, 8, 0})
        EXPECT_NEAR((int32_t)(nPixel >> nShift & 255), (int32_t)(e.nRGB >> nShift & 255), 2)
            << e.x << "," << e.y << " is " << std::hex << nPixel << ", not " << e.nRGB;
    }
  }
}

}  // namespace
