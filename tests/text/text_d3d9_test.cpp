// Fonts drawn on a real Direct3D 9 device under Wine, read back and compared
// with FreeType's own rendering at FreeType's pen positions.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/KMiscTools.h"
#include "render/KPixelShader.h"
#include "resource/KResource.h"
#include "tests/render/d3d9/d3d9_harness.h"
#include "tests/text/freetype_coverage.h"
#include "text/KTextEncoding.h"
#include "text/KTrueText.h"

namespace {

const char kFont[] = "Z:/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class TextD3D9 : public testing::Test {
protected:
  static void SetUpTestSuite() {
    KMiscTools::initMiscTools();
    KResource::createDirectArchive();
  }
  void SetUp() override {
    _lpWindow = openWindow(640, 480);
    ASSERT_NE(_lpWindow, nullptr);
    KQEL::_renderer = K_DIRECTX9;
    _lpWindow->setClearColor(0, 0, 0, 1);
    _lpWindow->setWorldView(0, 0, 0, 1, true);
    ASSERT_TRUE(_freeType.isOpen());
    _lpFace = _freeType.face();
  }
  void TearDown() override {
    delete _lpWindow;  // its clean-up releases the fonts' batch
  }
  void clear() { _lpWindow->setWorldView(0, 0, 0, 1, true); }

  // FreeType's coverage of the string drawn from the pen at (x, baseline y),
  // as a picture of the window's size.
  std::vector<int> reference(const char *lpszText, int32_t nX, int32_t nBaseline, int32_t nPixels) {
    return _freeType.draw(lpszText, nX, nBaseline, nPixels, 640, 480);
  }
  // The largest difference between one channel of the back buffer and the reference.
  int largestDifference(const std::vector<int> &picture, int nShift) {
    BackBuffer buffer = readBackBuffer(_lpWindow);
    int nWorst = 0;
    for (int32_t y = 0; y < 480; y++)
      for (int32_t x = 0; x < 640; x++) {
        int nValue = (int)(buffer.at(x, y) >> nShift & 0xff);
        nWorst = std::max(nWorst, abs(nValue - picture[(size_t)y * 640 + x]));
      }
    return nWorst;
  }
  // The first column with any light in it.
  int32_t firstLitColumn() {
    BackBuffer buffer = readBackBuffer(_lpWindow);
    for (int32_t x = 0; x < buffer.nWidth; x++)
      for (int32_t y = 0; y < buffer.nHeight; y++)
        if (buffer.at(x, y)) return x;
    return -1;
  }

  KWindowD3D9 *_lpWindow = nullptr;
  FreeTypeCoverage _freeType{kFont};
  FT_Face _lpFace = nullptr;
};

TEST_F(TextD3D9, HelloMatchesFreeTypeCoverage) {
  KTrueText font;
  ASSERT_TRUE(font.loadFontFile(kFont));
  font.setPixelHeight(20);
  clear();
  font.drawString("Hello", 50, 60, 0, K_ENCODING_ANSI);
  int32_t nAscender = (int32_t)(font.getFace()->size->metrics.ascender / 64);
  int32_t nRise = font.getHeight() - (int32_t)(font.getFace()->size->metrics.height / 64);
  EXPECT_LE(largestDifference(reference("Hello", 50, 60 + nAscender + nRise, 20), 8), 2);
}

TEST_F(TextD3D9, RightAlignedAndCentredStringsLandAtTheirX) {
  KTrueText font;
  ASSERT_TRUE(font.loadFontFile(kFont));
  font.setPixelHeight(16);
  FT_Set_Pixel_Sizes(_lpFace, 0, 16);
  int32_t nWidth = 0;
  for (const char *p = "Hello"; *p; p++) {
    FT_Load_Char(_lpFace, (FT_ULong)*p, FT_LOAD_DEFAULT);
    nWidth += (int32_t)(_lpFace->glyph->advance.x / 64);
  }
  FT_Load_Char(_lpFace, 'H', FT_LOAD_RENDER);
  int32_t nLeftBearing = _lpFace->glyph->bitmap_left;

  clear();
  font.drawStringFromRight("Hello", 400, 100, 0);
  EXPECT_EQ(firstLitColumn(), 400 - nWidth + nLeftBearing);
  clear();
  font.drawStringCentered("Hello", 100, 300, 100, 0);
  EXPECT_EQ(firstLitColumn(), 100 + (300 - nWidth - 100) / 2 + nLeftBearing);
  clear();
  font.drawStringCenteredF("Hello", 100, 300, 100, 0);
  EXPECT_EQ(firstLitColumn(), (int32_t)((300 - 100 - nWidth) * 0.5f + 100) + nLeftBearing);
}

TEST_F(TextD3D9, TheShadersDrawFillAndOutlineCoverage) {
  KTextFace::createTextShaders();
  ASSERT_NE(KTextFace::getTextShader(), nullptr);
  ASSERT_NE(KTextFace::getOutlineShader(), nullptr);
  {
    KTrueText font;
    ASSERT_TRUE(font.loadFontFile(kFont));
    font._bShaderOutline = true;
    font._fOutlineThickness = 2;
    font.setPixelHeight(24);
    int32_t nAscender = (int32_t)(font.getFace()->size->metrics.ascender / 64);
    int32_t nRise = font.getHeight() - (int32_t)(font.getFace()->size->metrics.height / 64);

    // The text program: the fill's coverage in the font's colour (green here).
    font.setColor(0, 1, 0, 1);
    clear();
    _lpWindow->setPixelShader(KTextFace::getTextShader());
    font.drawString("Ox", 40, 40, 0, K_ENCODING_ANSI);
    _lpWindow->setPixelShader(nullptr);
    EXPECT_LE(largestDifference(reference("Ox", 40, 40 + nAscender + nRise, 24), 8), 2);
    EXPECT_EQ(largestDifference(std::vector<int>(640 * 480, 0), 16), 0);  // no red

    // The outline program: the stroke's coverage, reaching outside the fill.
    clear();
    _lpWindow->setPixelShader(KTextFace::getOutlineShader());
    font.drawString("Ox", 40, 40, 0, K_ENCODING_ANSI);
    _lpWindow->setPixelShader(nullptr);
    BackBuffer buffer = readBackBuffer(_lpWindow);
    std::vector<int> fill = reference("Ox", 40, 40 + nAscender + nRise, 24);
    int nOutside = 0;
    for (int32_t y = 0; y < 480; y++)
      for (int32_t x = 0; x < 640; x++)
        if ((buffer.at(x, y) >> 8 & 0xff) > 128 && fill[(size_t)y * 640 + x] == 0) nOutside++;
    EXPECT_GT(nOutside, 20);
  }
  // The fonts' clean-up, once no font is left, ends the shaders too.
  KTrueText::cleanup();
  EXPECT_EQ(KTextFace::getTextShader(), nullptr);
}

}  // namespace
