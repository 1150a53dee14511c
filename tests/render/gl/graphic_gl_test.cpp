// The OpenGL graphic where only OpenGL shows it, on Mesa under Wine: texture
// sides and targets, RGB render targets on pbuffers (alpha ones do not draw
// under the virtual display), ARB programs against their formulas, and
// saving. Read back with the tests' own GL calls.
#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <vector>

#include "core/KQEL.h"
#include "core/KSysThread.h"
#include "gl_harness.h"
#include "media/KVideoShaderCode.h"
#include "render/KPixelShader.h"
#include "render/gl/KGraphicGL.h"
#include "render/gl/KPixelShaderGL.h"
#include "tests/render/reference_raster.h"
#include "tests/render/renderer_scene.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_files.h"
#include "text/KTextShaderCode.h"

namespace {

class GLGraphic : public RendererScene {
protected:
  KWindowGL *window() { return static_cast<KWindowGL *>(_lpWindow); }
  // A picture of one colour (bytes R, G, B, A).
  KGraphic *solid(int32_t w, int32_t h, uint32_t nRGBA, bool bAlpha = false) {
    RefPicture picture;
    picture.nWidth = w;
    picture.nHeight = h;
    picture.rgba.assign((size_t)w * h, nRGBA);
    return make(picture, bAlpha);
  }
  KGraphic *rgbTarget(int32_t w, int32_t h) {
    KGraphic *lpTarget = newGraphic();
    EXPECT_TRUE(lpTarget->makeRenderTarget(w, h, true, false, false));
    return lpTarget;
  }
  KPixelShader *newShader(const void *lpText, int32_t nSize) {
    KPixelShader *lpShader = KQEL::createKPixelShader();
    _shaders.push_back(lpShader);
    EXPECT_TRUE(lpShader->loadShaderFromPtr(lpText, nSize));
    return lpShader;
  }
  void TearDown() override {
    if (_lpWindow) _lpWindow->setPixelShader(nullptr);
    for (KPixelShader *lpShader : _shaders) delete lpShader;
    RendererScene::TearDown();
  }
  std::vector<KPixelShader *> _shaders;
};

TEST_F(GLGraphic, TexturesTakeTheirSidesAndTarget) {
  bool bRectangles = window()->_caps.bRectangleTextures;
  struct Case {
    int32_t w, h;
    bool bForceSquare, bSplice;
    int32_t nTextureWidth, nTextureHeight;
  } cases[] = {
      {300, 100, false, false, 512, bRectangles ? 128 : 512},
      {300, 100, true, false, 512, 512},
      {768, 1024, false, false, 1024, 1024},
      {10, 10, false, false, 16, 16},
      {10, 10, false, true, 64, 64},
  };
  for (const Case &c : cases) {
    KGraphic *g = newGraphic();
    g->setForceSquareTextures(c.bForceSquare);
    RefPicture picture = patternPicture(c.w, c.h);
    ASSERT_TRUE(g->makePictureFromArray(picture.rgba.data(), c.w, c.h, true, false, c.bSplice, nullptr));
    EXPECT_EQ(g->getTextureWidth(), (float)c.nTextureWidth) << c.w << "x" << c.h;
    EXPECT_EQ(g->getTextureHeight(), (float)c.nTextureHeight) << c.w << "x" << c.h;
    // The raw sizes divide texture coordinates: texels count on the rectangle target.
    bool bRectangle = c.nTextureWidth != c.nTextureHeight;
    EXPECT_EQ(g->getRawTextureWidth(), bRectangle ? 1.0f : (float)c.nTextureWidth) << c.w << "x" << c.h;
    EXPECT_EQ(g->getRawTextureHeight(), bRectangle ? 1.0f : (float)c.nTextureHeight) << c.w << "x" << c.h;
    // Drawn whole, the picture shows its own corners on either target.
    clear(0x000000);
    g->blitRect(0, 0, (float)c.w, (float)c.h, 0, 0, false, false);
    BackBuffer b = readBack();
    int32_t x2 = c.w < 800 ? c.w - 1 : 799, y2 = c.h < 600 ? c.h - 1 : 599;
    EXPECT_EQ(b.at(0, 0), picture.argbAt(0, 0) & 0xffffff) << c.w << "x" << c.h;
    EXPECT_EQ(b.at(x2, y2), picture.argbAt(x2, y2) & 0xffffff) << c.w << "x" << c.h;
  }
}

TEST_F(GLGraphic, DestinationsAre16BitAndShadedQuadsSwitchTheBlitColourOff) {
  KGraphic *g = solid(10, 10, 0xff0000ff);
  clear(0x000000);
  // 40000 wraps through the 16-bit argument to -25536: off the window.
  g->blitRect(0, 0, 10, 10, (short)40000, 0, false, false);
  g->blitRectF(0, 0, 10, 10, 40000.0f - 39990.0f, 20, false, false);
  BackBuffer b = readBack();
  EXPECT_EQ(b.countOther(0, 0, 800, 10, 0x000000), 0);
  EXPECT_EQ(b.at(12, 25), 0xff0000u);

  // The shaded quad is not tinted, and switches the blit colour off: the
  // blits after it draw untinted while the colour set is still reported,
  // until it is set again.
  g->setBlitColor(0.5f, 1, 1, 1);
  clear(0x000000);
  g->blitRect(0, 0, 10, 10, 0, 0, false, false);
  g->fillShadedQuad(20, 0, 30, 0, 30, 10, 20, 10, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1);
  g->blitRect(0, 0, 10, 10, 40, 0, false, false);
  g->blitRectTransformedBlended(0, 0, 10, 10, 60, 0, 0, 1, 1, false, false, 0, 0);
  float color[4];
  g->getBlitColor(color);
  EXPECT_EQ(std::vector<float>(color, color + 4), (std::vector<float>{0.5f, 1, 1, 1}));
  g->setBlitColor(color[0], color[1], color[2], color[3]);
  g->blitRect(0, 0, 10, 10, 80, 0, false, false);
  b = readBack();
  EXPECT_NEAR((int)(b.at(5, 5) >> 16), 128, 1);
  EXPECT_EQ(b.at(25, 5), 0xffffffu);
  EXPECT_EQ(b.at(45, 5), 0xff0000u);
  EXPECT_EQ(b.at(65, 5), 0xff0000u);
  EXPECT_NEAR((int)(b.at(85, 5) >> 16), 128, 1);
}

TEST_F(GLGraphic, SavedPicturesRoundTrip) {
  RefPicture picture = patternPicture(37, 21, 200);
  KGraphic *g = make(picture, true);
  std::string path = workFile("gl_round_trip.png");
  ASSERT_TRUE(g->savePicture(path.c_str(), K_IMAGE_PNG));
  KGraphic *loaded = newGraphic();
  ASSERT_TRUE(loaded->loadPicture(path.c_str(), true, true, false, K_LOAD_DECODE_UPLOAD, nullptr));
  std::string saved = workFile("gl_round_trip_again.png");
  ASSERT_TRUE(loaded->savePicture(saved.c_str(), K_IMAGE_PNG));
  EXPECT_EQ(readFile(path), readFile(saved));
  std::string bytes = readFile(path);
  KImage image;
  ASSERT_TRUE(image.decode(K_IMAGE_PNG, (const unsigned char *)bytes.data(), bytes.size()));
  ASSERT_EQ(image._nWidth, 37);
  EXPECT_EQ(image._lpPixels[20 * 37 + 36], picture.rgba[20 * 37 + 36]);
  // GIF has no encoder.
  LogCapture log;
  EXPECT_FALSE(g->savePicture(workFile("gl_round_trip.gif").c_str(), K_IMAGE_GIF));
  EXPECT_EQ(log.count("OpenGL: failed to encode image in format 4 for savePicture"), 1);
}

TEST_F(GLGraphic, AnAtlasViewSavesItsOwnRectangle) {
  KGraphic *atlas = newGraphic();
  atlas->makeEditablePicture(64, 64, false);
  RefPicture picture = patternPicture(16, 16);
  KGraphic *piece = newGraphic();
  piece->setSourceGraphic(atlas, 24, 8, 0, 0);
  ASSERT_TRUE(piece->makePictureFromArray(picture.rgba.data(), 16, 16, true, false, false, nullptr));
  ASSERT_TRUE(atlas->commitEditablePicture());
  std::string path = workFile("gl_atlas_view.png");
  ASSERT_TRUE(piece->savePicture(path.c_str(), K_IMAGE_PNG));
  std::string bytes = readFile(path);
  KImage saved;
  ASSERT_TRUE(saved.decode(K_IMAGE_PNG, (const unsigned char *)bytes.data(), bytes.size()));
  ASSERT_EQ(saved._nWidth, 16);
  ASSERT_EQ(saved._nHeight, 16);
  for (int i : {0, 5 * 16 + 7, 255}) EXPECT_EQ(saved._lpPixels[i] | 0xff000000u, picture.rgba[i] | 0xff000000u) << i;
  // Drawn, the view shows its own rectangle of the atlas too.
  clear(0x000000);
  piece->blitRect(0, 0, 16, 16, 50, 50, false, false);
  EXPECT_EQ(readBack().at(57, 55), picture.argbAt(7, 5) & 0xffffff);
}

// What a loader thread does beside the main thread's drawing: decodes
// pictures, tries device work (refused), and deletes an uploaded graphic
// (its texture waits for the window's next flip).
struct Loader {
  std::vector<KGraphic *> decoded;
  std::string file;
  const RefPicture *lpPicture = nullptr;
  KGraphic *lpUploaded = nullptr;
  bool bDecoded = true, bUploaded = false;
};

void loaderWork(void *lpUser, int32_t) {
  Loader *lpLoader = static_cast<Loader *>(lpUser);
  for (KGraphic *lpGraphic : lpLoader->decoded) {
    lpLoader->bDecoded &= lpGraphic->loadPictureFromPtr("x.png", (const unsigned char *)lpLoader->file.data(),
                                                        lpLoader->file.size(), true, true, false, K_LOAD_DECODE,
                                                        nullptr);
  }
  KGraphic *lpOwn = KQEL::createKGraphic();
  const RefPicture &picture = *lpLoader->lpPicture;
  lpLoader->bUploaded = lpOwn->makePictureFromArray(picture.rgba.data(), picture.nWidth, picture.nHeight, true, false,
                                                    false, nullptr);
  lpOwn->blitRect(0, 0, 8, 8, 0, 0, false, false);
  delete lpOwn;
  delete lpLoader->lpUploaded;
}

TEST_F(GLGraphic, LoaderThreadsDecodeWhileTheMainThreadDraws) {
  RefPicture picture = patternPicture(16, 16);
  KGraphic *source = make(picture, true);
  std::string path = workFile("gl_loader.png");
  ASSERT_TRUE(source->savePicture(path.c_str(), K_IMAGE_PNG));
  Loader loader;
  loader.file = readFile(path);
  loader.lpPicture = &picture;
  for (int i = 0; i < 16; i++) loader.decoded.push_back(newGraphic());
  loader.lpUploaded = KQEL::createKGraphic();
  ASSERT_TRUE(loader.lpUploaded->makePictureFromArray(picture.rgba.data(), 16, 16, true, false, false, nullptr));
  LogCapture log;
  {
    KSysThread thread(loaderWork, &loader, 0);
    int nFrames = 0;
    while (!thread.isDone() || nFrames < 2) {
      clear(0x000000);
      for (int i = 0; i < 40; i++) source->blitRect(0, 0, 16, 16, (short)(i * 18), 0, false, false);
      _lpWindow->flipBackBuffer(false, false);
      nFrames++;
    }
  }
  EXPECT_TRUE(loader.bDecoded);
  EXPECT_FALSE(loader.bUploaded);
  EXPECT_EQ(log.count("OpenGL: upload off the window's thread, refused"), 1) << log.text();
  EXPECT_EQ(log.count("OpenGL: drawing off the window's thread, refused"), 1) << log.text();
  _lpWindow->flipBackBuffer(false, false);
  EXPECT_EQ(_lpWindow->getQueuedReleaseCount(), 0);
  // The decoded pictures upload on the window's thread and draw.
  clear(0x000000);
  for (size_t i = 0; i < loader.decoded.size(); i++) {
    KGraphic *g = loader.decoded[i];
    ASSERT_TRUE(g->loadPictureFromPtr("x.png", nullptr, 0, true, true, false, K_LOAD_UPLOAD, nullptr));
    g->blitRect(0, 0, 16, 16, (short)(i * 20), 100, false, false);
  }
  BackBuffer b = readBack();
  EXPECT_EQ(b.at(15 * 20 + 3, 104), picture.argbAt(3, 4) & 0xffffff);
}

void deleteGraphic(void *lpGraphic, int32_t) { delete static_cast<KGraphic *>(lpGraphic); }

// A target deleted on a loader thread touches no context there: its pbuffer
// waits for the window's next flip, as its texture does.
TEST_F(GLGraphic, ATargetDeletedOnALoaderWaitsForTheFlip) {
  if (!window()->_caps.bRenderTargets) GTEST_SKIP() << "the driver has no pbuffers";
  KGraphicGL *lpTarget = static_cast<KGraphicGL *>(KQEL::createKGraphic());
  ASSERT_TRUE(lpTarget->makeRenderTarget(32, 32, true, false, false));
  int32_t nTextures = lpTarget->getTextureName(0) ? 1 : 0;
  { KSysThread thread(deleteGraphic, lpTarget, 0); }
  EXPECT_EQ(_lpWindow->getQueuedReleaseCount(), nTextures + 1);
  _lpWindow->flipBackBuffer(false, false);
  EXPECT_EQ(_lpWindow->getQueuedReleaseCount(), 0);
  // The window draws on.
  clear(0x000000);
  solidQuad(0, 0, 10, 10, 0, 1, 0, 1);
  EXPECT_EQ(readBack().at(5, 5), 0x00ff00u);
}

TEST_F(GLGraphic, RgbTargetsSizeNestClearAndEnd) {
  if (!window()->_caps.bRenderTargets) GTEST_SKIP() << "the driver has no pbuffers";
  KGraphic *tall = rgbTarget(100, 300);
  bool bRectangle = window()->_caps.bRectangleTextures;
  EXPECT_EQ(tall->getTextureWidth(), bRectangle ? 128.0f : 512.0f);
  EXPECT_EQ(tall->getTextureHeight(), 512.0f);
  EXPECT_EQ(tall->getRawTextureWidth(), bRectangle ? 1.0f : 512.0f);
  EXPECT_EQ(tall->getRawTextureHeight(), bRectangle ? 1.0f : 512.0f);
  EXPECT_FALSE(tall->isRenderTargetLost());

  // Nested: B inside A, then A again, not cleared a second time. An RGB
  // target clears to black.
  KGraphic *a = rgbTarget(32, 32), *b = rgbTarget(32, 32);
  a->beginRenderToTarget();
  a->fillRect(0, 0, 8, 8, 1, 0, 0, 1);
  b->beginRenderToTarget();
  b->fillRect(0, 0, 8, 8, 0, 1, 0, 1);
  b->endRenderToTarget();
  a->fillRect(8, 0, 16, 8, 0, 0, 1, 1);
  a->endRenderToTarget();
  clear(0xffffff);
  a->blitRect(0, 0, 32, 32, 0, 0, false, false);
  b->blitRect(0, 0, 32, 32, 100, 0, false, false);
  BackBuffer back = readBack();
  EXPECT_EQ(back.at(4, 4), 0xff0000u);
  EXPECT_EQ(back.at(12, 4), 0x0000ffu);
  EXPECT_EQ(back.at(20, 20), 0x000000u);
  EXPECT_EQ(back.at(104, 4), 0x00ff00u);
  EXPECT_EQ(back.at(120, 20), 0x000000u);

  // Five begun: the first falls off the stack, so four ends bring the window back.
  std::vector<KGraphic *> five;
  for (int i = 0; i < 5; i++) five.push_back(rgbTarget(16, 16));
  for (KGraphic *t : five) t->beginRenderToTarget();
  for (int i = 0; i < 4; i++) five[4 - i]->endRenderToTarget();
  clear(0x000000);
  solidQuad(300, 300, 310, 310, 1, 1, 0, 1);
  EXPECT_EQ(readBack().at(305, 305), 0xffff00u);

  // Targets left open are each ended at the flip, with a line apiece.
  LogCapture log;
  a->beginRenderToTarget();
  b->beginRenderToTarget();
  _lpWindow->flipBackBuffer(false, false);
  EXPECT_EQ(log.count(line("missing endRenderToTarget")), 2);
  // A graphic that is no target begins nothing.
  KGraphic *plain = solid(4, 4, 0xffffffff);
  plain->beginRenderToTarget();
  clear(0x000000);
  solidQuad(0, 0, 4, 4, 0, 1, 0, 1);
  EXPECT_EQ(readBack().at(1, 1), 0x00ff00u);
}

// Pixel shaders: ARB programs drawn over a picture, against the formula on the CPU.
class GLShader : public GLGraphic {
protected:
  void SetUp() override {
    GLGraphic::SetUp();
    if (!HasFatalFailure() && !IsSkipped() && !window()->_caps.bPixelShaders) {
      GTEST_SKIP() << "the driver has no fragment programs";
    }
  }
};

const char kTinted[] =
    "!!ARBfp1.0\n"
    "TEMP texel;\n"
    "TEX texel, fragment.texcoord[0], texture[0], 2D;\n"
    "MUL result.color, texel, program.local[0];\n"
    "END\n";

TEST_F(GLShader, ParametersReachBothTargets) {
  // Four lines writing the parameter: that colour is drawn.
  const char kFlat[] = "!!ARBfp1.0\nPARAM colour = program.local[0];\nMOV result.color, colour;\nEND\n";
  KPixelShader *flat = newShader(kFlat, (int32_t)strlen(kFlat));
  EXPECT_EQ(static_cast<KPixelShaderGL *>(flat)->_nRectProgram, -1);
  KGraphic *square = solid(16, 16, 0xffffffff), *wide = solid(32, 16, 0xffffffff);
  clear(0x000000);
  _lpWindow->setPixelShader(flat);
  float green[4] = {0, 1, 0, 1};
  _lpWindow->setPixelShaderParam(0, green);
  square->blitRect(0, 0, 16, 16, 0, 0, false, false);
  _lpWindow->setPixelShader(nullptr);
  EXPECT_EQ(readBack().at(8, 8), 0x00ff00u);

  // One program for each target: the parameter follows the switch.
  KPixelShader *tinted = newShader(kTinted, (int32_t)strlen(kTinted));
  EXPECT_GE(static_cast<KPixelShaderGL *>(tinted)->_nRectProgram, 0);
  clear(0x000000);
  _lpWindow->setPixelShader(tinted);
  float red[4] = {1, 0, 0, 1};
  _lpWindow->setPixelShaderParam(0, red);
  square->blitRect(0, 0, 16, 16, 0, 0, false, false);
  wide->blitRect(0, 0, 32, 16, 100, 0, false, false);
  square->blitRect(0, 0, 16, 16, 200, 0, false, false);
  _lpWindow->setPixelShader(nullptr);
  BackBuffer b = readBack();
  EXPECT_EQ(b.at(8, 8), 0xff0000u);
  EXPECT_EQ(b.at(116, 8), 0xff0000u);
  EXPECT_EQ(b.at(208, 8), 0xff0000u);
  // Index 7 is not a parameter.
  float blue[4] = {0, 0, 1, 1};
  static_cast<KPixelShaderGL *>(tinted)->setParameter(7, blue);
  EXPECT_FALSE(static_cast<KPixelShaderGL *>(tinted)->_bParameterSet[7]);
}

int channel(uint32_t nRGB, int nShift) { return (int)(nRGB >> nShift & 255); }

TEST_F(GLShader, BuiltInProgramsFollowTheirFormulas) {
  KTextShaderCode text;
  ASSERT_TRUE(kGetTextShaderCode(K_OPENGL, &text));
  KVideoShaderCode video;
  ASSERT_TRUE(kGetVideoShaderCode(K_OPENGL, &video));
  KPixelShader *glyphs = newShader(text.lpText, text.nTextSize);
  KPixelShader *outline = newShader(text.lpOutline, text.nOutlineSize);
  KPixelShader *yuv = newShader(video.lpProgram, video.nSize);

  // Coverage 0x99 in red, 0x44 in green; drawn in (0.2, 0.6, 1, alpha 0.8) over grey.
  KGraphic *page = solid(16, 16, 0xff204499, true);
  page->setBlitColor(0.2f, 0.6f, 1.0f, 0.8f);
  clear(0x808080);
  _lpWindow->setPixelShader(glyphs);
  page->blitRectBlended(0, 0, 16, 16, 0, 0, false, false);
  _lpWindow->setPixelShader(outline);
  page->blitRectBlended(0, 0, 16, 16, 100, 0, false, false);
  _lpWindow->setPixelShader(nullptr);
  BackBuffer b = readBack();
  auto blend = [](float fColour, float fAlpha) { return fColour * 255 * fAlpha + 128 * (1 - fAlpha); };
  const float colours[3] = {0.2f, 0.6f, 1.0f};
  for (int k = 0; k < 3; k++) {
    int nShift = 16 - 8 * k;
    EXPECT_NEAR(channel(b.at(8, 8), nShift), blend(colours[k], 0x99 / 255.0f * 0.8f), 1) << "text " << k;
    EXPECT_NEAR(channel(b.at(108, 8), nShift), blend(colours[k], 0x44 / 255.0f * 0.8f), 1) << "outline " << k;
  }

  // A video texel packs u, v, y as red, green, blue.
  const int u = 100, v = 180, y = 120;
  KGraphic *frame = solid(16, 16, 0xff000000u | (uint32_t)y << 16 | (uint32_t)v << 8 | (uint32_t)u);
  clear(0x000000);
  _lpWindow->setPixelShader(yuv);
  frame->blitRect(0, 0, 16, 16, 0, 0, false, false);
  _lpWindow->setPixelShader(nullptr);
  float fy = y / 255.0f - 0.0625f, fu = u / 255.0f - 0.5f, fv = v / 255.0f - 0.5f;
  float rgb[3] = {1.1643f * fy + 1.5958f * fv, 1.1643f * fy - 0.39173f * fu - 0.8129f * fv, 1.1643f * fy + 2.017f * fu};
  uint32_t nPixel = readBack().at(8, 8);
  for (int k = 0; k < 3; k++) {
    float fExpected = fminf(fmaxf(rgb[k], 0), 1) * 255;
    EXPECT_NEAR(channel(nPixel, 16 - 8 * k), fExpected, 2) << "video " << k;
  }
}

}  // namespace
