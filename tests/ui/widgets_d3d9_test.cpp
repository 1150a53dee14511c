// The text and rich-text elements drawn on a real Direct3D 9 device under
// Wine, read back and compared with FreeType's own coverage of the glyphs.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <vector>

#include "core/KMiscTools.h"
#include "resource/KResource.h"
#include "tests/render/d3d9/d3d9_harness.h"
#include "tests/support/test_files.h"
#include "tests/text/freetype_coverage.h"
#include "tests/ui/test_game.h"
#include "text/KTrueText.h"
#include "ui/KUIRichText.h"
#include "ui/KUIText.h"

namespace {

// Wine maps drive Z: to the root of the host's file system.
const char kFont[] = "Z:/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const int32_t kWidth = 640, kHeight = 480;

class WidgetsD3D9 : public testing::Test {
protected:
  static void SetUpTestSuite() {
    KMiscTools::initMiscTools();
    KResource::createDirectArchive();
  }
  void SetUp() override {
    _lpWindow = openWindow(kWidth, kHeight);
    ASSERT_NE(_lpWindow, nullptr);
    KQEL::_renderer = K_DIRECTX9;
    KUIElement::initialize(_lpWindow);
    _lpWindow->setClearColor(0, 0, 0, 1);
    _lpWindow->setWorldView(0, 0, 0, 1, true);
    ASSERT_TRUE(_freeType.isOpen());
  }
  void TearDown() override {
    // The elements and the font state are released while the window and its device still exist.
    KUIElement::cleanup();
    KTrueText::cleanup();
    delete _lpWindow;
  }

  // The baseline of a text drawn from the top of the box.
  int32_t firstBaseline(KTrueText *lpFont) {
    // FreeType gives these metrics in 64ths of a pixel, hence the division.
    int32_t nAscender = (int32_t)(lpFont->getFace()->size->metrics.ascender / 64);
    // Any height the font has beyond the face's own line lies above the baseline: with a font
    // height of 30, a face line of 28 and an ascender of 22, the baseline is at 24.
    return lpFont->getHeight() - (int32_t)(lpFont->getFace()->size->metrics.height / 64) + nAscender;
  }
  // A shift of 16 selects red, 8 green and 0 blue.
  static int channel(uint32_t nPixel, int nShift) { return (int)(nPixel >> nShift & 0xff); }

  // An outlined "Ox" in red with a blue outline of 2 pixels: red reads as
  // the glyphs' coverage, and blue covers a ring around them and nothing
  // farther out.
  void expectBlueRingAroundRedGlyphs(KTrueText *lpFont) {
    BackBuffer buffer = readBackBuffer(_lpWindow);
    // The reference is drawn at x = 2, the outline's thickness, and in a buffer as wide as the
    // window, so both are compared pixel for pixel.
    std::vector<int> fill = _freeType.draw("Ox", 2, firstBaseline(lpFont), 24, kWidth, kHeight);
    int nWorstRed = 0, nRing = 0, nFarBlue = 0;
    for (int32_t y = 0; y < 100; y++)
      for (int32_t x = 0; x < 200; x++) {
        uint32_t nPixel = buffer.at(x, y);
        nWorstRed = std::max(nWorstRed, abs(channel(nPixel, 16) - fill[(size_t)y * kWidth + x]));
        // The value 99 remains when nothing covered is within 4 pixels, and so counts as far away
        // below.
        int nNearest = 99;  // Chebyshev distance to the nearest covered pixel, up to 4
        for (int32_t dy = -4; dy <= 4; dy++)
          for (int32_t dx = -4; dx <= 4; dx++) {
            int32_t px = x + dx, py = y + dy;
            // Only the left and top edges need a check: the scan reaches at most x = 203 and y =
            // 103, well inside 640 by 480.
            if (px >= 0 && py >= 0 && fill[(size_t)py * kWidth + px] > 0)
              nNearest = std::min(nNearest, std::max(abs(dx), abs(dy)));
          }
        // Blue is demanded up to distance 2 and forbidden beyond 4; pixels at 3 and 4 are left
        // unjudged, which leaves room for soft edges.
        if (fill[(size_t)y * kWidth + x] == 0 && nNearest <= 2 && channel(nPixel, 0) > 128) nRing++;
        if (nNearest > 4 && channel(nPixel, 0) > 0) nFarBlue++;
      }
    EXPECT_LE(nWorstRed, 3);
    EXPECT_GT(nRing, 100);
    EXPECT_EQ(nFarBlue, 0);
  }

  KWindowD3D9 *_lpWindow = nullptr;
  FreeTypeCoverage _freeType{kFont};
};

// The text has no parent, so the caller deletes it, and does so before the font it points to goes
// out of scope.
KUIText *outlinedText(KTextFace *lpFont) {
  KUIText *lpText = new KUIText(nullptr);
  lpText->setTextFont(lpFont);
  lpText->setSize(200, 100);
  lpText->setText("Ox");
  lpText->setTextColor(1, 0, 0, 1);
  lpText->setTextOutlineColor(0, 0, 1, 1);
  lpText->setTextOutlineThickness(2);
  return lpText;
}

TEST_F(WidgetsD3D9, AnOutlineByCopiesRingsTheText) {
  KTrueText font;
  ASSERT_TRUE(font.loadFontFile(kFont));
  font.setPixelHeight(24);
  KUIText *lpText = outlinedText(&font);
  lpText->blit(1, nullptr);
  expectBlueRingAroundRedGlyphs(&font);

  // Without a thickness there is no blue at all.
  _lpWindow->setWorldView(0, 0, 0, 1, true);
  lpText->setTextOutlineThickness(0);
  lpText->blit(1, nullptr);
  BackBuffer buffer = readBackBuffer(_lpWindow);
  int nBlue = 0;
  for (int32_t y = 0; y < 100; y++)
    for (int32_t x = 0; x < 200; x++) nBlue += channel(buffer.at(x, y), 0) > 0;
  EXPECT_EQ(nBlue, 0);
  delete lpText;
}

TEST_F(WidgetsD3D9, AnOutlineByTheShaderRingsTheText) {
  KTrueText font;
  ASSERT_TRUE(font.loadFontFile(kFont));
  font._bShaderOutline = true;
  // The font's thickness equals the 2 pixels that outlinedText sets on the element, so the same
  // ring check serves both ways of outlining.
  font._fOutlineThickness = 2;
  font.setPixelHeight(24);
  KUIText *lpText = outlinedText(&font);
  ASSERT_TRUE(lpText->enableTextShader(true));
  lpText->blit(1, nullptr);
  expectBlueRingAroundRedGlyphs(&font);
  delete lpText;
}

TEST_F(WidgetsD3D9, ATextMadeFromAFontFileTakesTheSizeOfItsLine) {
  // Copies the font into the work directory, so that the text can be made from the bare name
  // Sans.ttf.
  ASSERT_TRUE(writeFile(workFile("Sans.ttf"), readFile(kFont)));
  TestGame *lpGame = new TestGame();
  KUIText *lpText = new KUIText(nullptr, 10, 20, "title", "Hello", "Sans.ttf", 24);
  KTextFace *lpFont = lpText->getTextFont();
  ASSERT_NE(lpFont, nullptr);
  EXPECT_GT(lpText->getWidth(), 40.0f);
  EXPECT_EQ(lpText->getWidth(), lpFont->getStringWidth("Hello", 0, 1, -1, nullptr, true));
  EXPECT_EQ(lpText->getHeight(), (float)lpFont->getHeight());
  EXPECT_STREQ(lpText->getText(), "Hello");

  // Drawn at the origin, the text lies inside its box.
  lpText->blit(1, nullptr);
  BackBuffer buffer = readBackBuffer(_lpWindow);
  int nInside = 0, nOutside = 0;
  for (int32_t y = 0; y < 100; y++)
    for (int32_t x = 0; x < 200; x++) {
      // Any nonzero pixel counts as drawn, so this relies on the cleared background reading back
      // as exactly 0.
      if (!buffer.at(x, y)) continue;
      if (x < lpText->getWidth() && y < lpText->getHeight())
        nInside++;
      else
        nOutside++;
    }
  EXPECT_GT(nInside, 50);
  EXPECT_EQ(nOutside, 0);
  delete lpText;
  // The text made from the file was the font's only user, so deleting it must also empty the
  // game's font list; the game is deleted only after that has been read.
  EXPECT_EQ(lpGame->getFonts()->getCount(), 0);
  delete lpGame;
}

TEST_F(WidgetsD3D9, TheRedWordOfARichTextReads240) {
  KTrueText font;
  ASSERT_TRUE(font.loadFontFile(kFont));
  font.setPixelHeight(32);
  KUIRichText *lpRich = new KUIRichText(nullptr);
  lpRich->setTextFont(&font);
  lpRich->setSize(400, 100);
  lpRich->setText("HH <font color=\"#F00\">HH</font> HH");
  // One span for the text before the tag, one for the red word and one for the rest.
  ASSERT_EQ(lpRich->_nSpans, 3);
  lpRich->blit(1, nullptr);
  BackBuffer buffer = readBackBuffer(_lpWindow);
  int nRed = 0, nWhite = 0, nBrightestRed = 0;
  for (int32_t y = 0; y < 100; y++)
    for (int32_t x = 0; x < 400; x++) {
      uint32_t nPixel = buffer.at(x, y);
      int r = channel(nPixel, 16), g = channel(nPixel, 8);
      // White text has as much green as red even on its soft edges, so a pixel with red and no
      // green can only come from the coloured word.
      if (g == 0 && r > 0) {
        nRed++;
        nBrightestRed = std::max(nBrightestRed, r);
      }
      if (g == 255 && r == 255) nWhite++;
    }
  EXPECT_GT(nRed, 50);
  EXPECT_GT(nWhite, 100);
  // The digit F comes out as 15 * 16 = 240, not 255, and the brightest pixel of the word shows it.
  EXPECT_NEAR(nBrightestRed, 240, 2);
  delete lpRich;
}

}  // namespace
