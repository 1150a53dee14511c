// Direct3D 9 pixel shaders under Wine: the built-in programs drawn through a
// batch against their formulas computed here, and the shader lifecycle.
#include <gtest/gtest.h>

#include <math.h>

#include <string>
#include <vector>

#include "d3d9_harness.h"
#include "d3d9_textures.h"
#include "render/d3d9/KBatchD3D9.h"
#include "render/d3d9/KPixelShaderD3D9.h"
#include "shaders/KBuiltinShaders.h"
#include "tests/resource/resource_test_support.h"
#include "tests/support/build_paths.h"

namespace {

class D3D9Shader : public testing::Test {
protected:
  void SetUp() override {
    _lpWindow = openWindow(800, 600);
    ASSERT_NE(_lpWindow, nullptr);
    _lpWindow->setClearColor(0, 0, 0, 1);
    _lpWindow->setWorldView(0, 0, 0, 1, true);
    _lpBatch = new KBatchD3D9();
    _lpBatch->allocateQuads(20);
  }
  void TearDown() override {
    _lpWindow->setPixelShader(nullptr);
    delete _lpBatch;
    delete _lpWindow;
  }
  // One 8 x 8 quad of a single texel at (x, y) through the shader, under the
  // blit colour, over black; the pixel read back.
  uint32_t drawTexel(KPixelShader *lpShader, uint32_t nTexel, float fR, float fG, float fB, float fA, int32_t x,
                     int32_t y) {
    KGraphicD3D9 *lpGraphic = makeGraphic(std::vector<uint32_t>(4, nTexel), 2, 2);
    lpGraphic->setBlitColor(fR, fG, fB, fA);
    _lpWindow->setPixelShader(lpShader);
    _lpBatch->beginBatch(lpGraphic);
    _lpBatch->blitRectFx(0, 0, 2, 2, (float)x, (float)y, 0, 4, 1, false, false, -1, -1);
    _lpBatch->endBatch();
    _lpWindow->setPixelShader(nullptr);
    uint32_t nPixel = readBackBuffer(_lpWindow).at(x + 3, y + 3);
    delete lpGraphic;
    return nPixel;
  }
  KPixelShader *loaded(const unsigned char *lpData, size_t nSize) {
    KPixelShader *lpShader = new KPixelShaderD3D9();
    EXPECT_TRUE(lpShader->loadShaderFromPtr(lpData, (int32_t)nSize));
    return lpShader;
  }
  KWindowD3D9 *_lpWindow = nullptr;
  KBatch *_lpBatch = nullptr;
};

void expectNear(uint32_t nPixel, int r, int g, int b, int nTolerance, const char *lpszWhat) {
  int channels[3] = {(int)(nPixel >> 16 & 0xff), (int)(nPixel >> 8 & 0xff), (int)(nPixel & 0xff)};
  int wanted[3] = {r, g, b};
  for (int i = 0; i < 3; i++)
    EXPECT_LE(abs(channels[i] - wanted[i]), nTolerance) << lpszWhat << " channel " << i << ": " << std::hex << nPixel;
}

TEST_F(D3D9Shader, TextAndOutlineTakeAlphaFromOneChannel) {
  KPixelShader *lpText = loaded(textshader, sizeof(textshader));
  KPixelShader *lpOutline = loaded(outlineshader, sizeof(outlineshader));
  // Red 128: the text program draws vertex green at half alpha over black.
  expectNear(drawTexel(lpText, 0xff800000u, 0, 1, 0, 1, 100, 100), 0, 128, 0, 1, "text");
  // The outline program reads green; a texel with red only draws nothing.
  expectNear(drawTexel(lpOutline, 0xff008000u, 0, 1, 0, 1, 120, 100), 0, 128, 0, 1, "outline");
  expectNear(drawTexel(lpOutline, 0xffff0000u, 0, 1, 0, 1, 140, 100), 0, 0, 0, 0, "outline on red");
  // Without a shader the same texel draws its own colour, modulated.
  expectNear(drawTexel(nullptr, 0xff800000u, 1, 1, 1, 1, 160, 100), 128, 0, 0, 1, "no shader");
  // Immediate blits: blended for a graphic with alpha; a graphic without
  // alpha drawn at full alpha turns blending off, so the shader's alpha is not applied.
  for (bool bAlpha : {true, false}) {
    KGraphicD3D9 *lpGraphic = makeGraphic(std::vector<uint32_t>(4, 0xff800000u), 2, 2, bAlpha);
    lpGraphic->setBlitColor(0, 1, 0, 1);
    _lpWindow->setPixelShader(lpText);
    lpGraphic->blitRectBlendedF(0, 0, 2, 2, 180, 100, false, false);
    _lpWindow->setPixelShader(nullptr);
    expectNear(readBackBuffer(_lpWindow).at(181, 101), 0, bAlpha ? 128 : 255, 0, 1, bAlpha ? "blit with alpha" : "blit without alpha");
    delete lpGraphic;
  }
  delete lpText;
  delete lpOutline;
}

// The video program's formula, over black at full alpha.
void yuvReference(int y, int u, int v, int *lpRGB) {
  double fY = y / 255.0 - 0.0625, fU = u / 255.0 - 0.5, fV = v / 255.0 - 0.5;
  double rgb[3] = {1.1643 * fY + 1.5958 * fV, 1.1643 * fY - 0.39173 * fU - 0.8129 * fV, 1.1643 * fY + 2.017 * fU};
  for (int i = 0; i < 3; i++) lpRGB[i] = (int)lround(fmin(fmax(rgb[i], 0.0), 1.0) * 255);
}

TEST_F(D3D9Shader, YuvToRgbFollowsItsFormula) {
  KPixelShader *lpVideo = loaded(yuvtorgb, sizeof(yuvtorgb));
  struct {
    int y, u, v;
    const char *lpszName;
  } colours[] = {{128, 128, 128, "mid-grey"}, {81, 90, 240, "red"}, {145, 54, 34, "green"}, {41, 240, 110, "blue"}};
  int x = 100;
  for (const auto &c : colours) {
    // Texels pack u, v, y as red, green, blue.
    uint32_t nTexel = 0xff000000u | (uint32_t)c.u << 16 | (uint32_t)c.v << 8 | (uint32_t)c.y;
    int rgb[3];
    yuvReference(c.y, c.u, c.v, rgb);
    expectNear(drawTexel(lpVideo, nTexel, 1, 1, 1, 1, x, 200), rgb[0], rgb[1], rgb[2], 2, c.lpszName);
    x += 20;
  }
  // Alpha is the texel's times the vertex's; red, green and blue times the vertex colour's.
  int rgb[3];
  yuvReference(128, 128, 128, rgb);
  uint32_t nHalf = drawTexel(lpVideo, 0x80808080u, 1, 1, 1, 1, x, 200);
  expectNear(nHalf, rgb[0] / 2, rgb[1] / 2, rgb[2] / 2, 2, "texel alpha 0.5");
  uint32_t nTinted = drawTexel(lpVideo, 0xff808080u, 1, 0.5f, 0, 0.5f, x + 20, 200);
  expectNear(nTinted, rgb[0] / 2, rgb[1] / 4, 0, 2, "vertex colour and alpha");
  delete lpVideo;
}

// ps_2_0 with an opcode no model has: framed correctly, refused by the device.
const uint32_t g_refusedProgram[] = {0xffff0200, 0x0100bad0, 0x800f0800, 0x0000ffff};

TEST_F(D3D9Shader, Lifecycle) {
  KPixelShaderD3D9 *lpShader = new KPixelShaderD3D9();
  EXPECT_FALSE(lpShader->loadShaderFromPtr(textshader, 0));
  EXPECT_FALSE(lpShader->loadShaderFromPtr(nullptr, 16));
  EXPECT_EQ(lpShader->_lpBytecode, nullptr);

  // The support line is logged once however many shaders are made.
  KPixelShaderD3D9::_bSupportLogged = false;
  LogCapture log;
  EXPECT_TRUE(lpShader->loadShaderFromPtr(textshader, sizeof(textshader)));
  KPixelShader *lpOther = new KPixelShaderD3D9();
  EXPECT_TRUE(lpOther->loadShaderFromPtr(yuvtorgb, sizeof(yuvtorgb)));
  EXPECT_EQ(log.count("D3D9: pixel shaders are supported"), 1);
  // A second program replaces the first.
  EXPECT_TRUE(lpShader->loadShaderFromPtr(outlineshader, sizeof(outlineshader)));
  EXPECT_EQ(lpShader->_nBytecodeSize, (int32_t)sizeof(outlineshader));
  EXPECT_EQ(memcmp(lpShader->_lpBytecode, outlineshader, sizeof(outlineshader)), 0);
  EXPECT_NE(lpShader->_lpShader, nullptr);

  // Refused by the device: true, logged, nothing to bind, tried again at the next reset.
  EXPECT_TRUE(lpShader->loadShaderFromPtr(g_refusedProgram, sizeof(g_refusedProgram)));
  EXPECT_EQ(log.count("D3D9: CreatePixelShader returned 0x"), 1);
  EXPECT_EQ(lpShader->_lpShader, nullptr);
  EXPECT_NE(lpShader->_lpBytecode, nullptr);
  _lpWindow->setPixelShader(lpShader);
  expectNear(drawTexel(nullptr, 0xff800000u, 1, 1, 1, 1, 100, 100), 128, 0, 0, 1, "refused shader not bound");

  // Damaged streams never reach the device and are not kept.
  const uint32_t damaged[][4] = {
      {0xfffe0200, 0x02000001, 0x800f0800, 0x0000ffff},  // a vertex-shader version
      {0xffff0200, 0x0020fffe, 0x00000000, 0x0000ffff},  // a comment running past the end
      {0xffff0200, 0x02000001, 0x800f0800, 0x90e40000},  // no end token
  };
  KPixelShaderD3D9 *lpDamaged = new KPixelShaderD3D9();
  for (const auto &stream : damaged) {
    EXPECT_TRUE(lpDamaged->loadShaderFromPtr(stream, sizeof(stream)));
    EXPECT_EQ(lpDamaged->_lpBytecode, nullptr);
  }
  EXPECT_TRUE(lpDamaged->loadShaderFromPtr(textshader, sizeof(textshader) - 2));
  EXPECT_EQ(log.count("D3D9: pixel shader of "), 4);

  // A reset re-creates what can be made and tries the refused one again.
  log.take();
  _lpWindow->setMaxFrameRate(0);
  _lpWindow->setMaxFrameRate(-1);
  std::vector<std::string> lines = log.take();
  int nRetries = 0;
  for (const std::string &line : lines) nRetries += line.find("D3D9: CreatePixelShader returned 0x") != std::string::npos;
  EXPECT_EQ(nRetries, 1);
  EXPECT_NE(((KPixelShaderD3D9 *)lpOther)->_lpShader, nullptr);
  _lpWindow->setWorldView(0, 0, 0, 1, true);
  expectNear(drawTexel(lpOther, 0xff808080u, 1, 1, 1, 1, 200, 100), 130, 130, 130, 3, "after the reset");
  delete lpDamaged;
  delete lpOther;
  delete lpShader;
}

TEST_F(D3D9Shader, LoadsFromAnArchive) {
  KResource::cleanup();
  KResource::createDirectArchive();
  ASSERT_EQ(KResource::addArchive(SHADER_ZIP), 0);
  KPixelShaderD3D9 *lpShader = new KPixelShaderD3D9();
  EXPECT_TRUE(lpShader->loadShader("textshader.pso"));
  EXPECT_EQ(lpShader->_nBytecodeSize, (int32_t)sizeof(textshader));
  EXPECT_NE(lpShader->_lpShader, nullptr);
  expectNear(drawTexel(lpShader, 0xff800000u, 0, 1, 0, 1, 100, 100), 0, 128, 0, 1, "text from the archive");
  EXPECT_FALSE(lpShader->loadShader("missing.pso"));
  EXPECT_EQ(lpShader->_lpBytecode, nullptr);
  EXPECT_FALSE(lpShader->loadShader("empty.pso"));
  EXPECT_FALSE(lpShader->loadShader("large.pso"));  // 64 KB: refused unread
  delete lpShader;
  KResource::cleanup();
}

}  // namespace
