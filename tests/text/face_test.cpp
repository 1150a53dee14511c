// The single-line rules every font shares, on the bitmap font of fixed metrics.
#include <gtest/gtest.h>

#include <vector>

#include "render/KBatch.h"
#include "render/KTextBatchRelease.h"
#include "tests/text/text_test_support.h"
#include "text/KTextEncoding.h"

namespace {

// The numbers expected below come from the metrics of FixedFace: advance 10, x offset 1, y offset
// 2, height 20, and kerning -3 for A before V. Its table is indexed by the character minus 0x20,
// and a change made there shows in the font without another load.
class FaceTest : public testing::Test {
protected:
  void SetUp() override { textDevice().reset(); }
  std::vector<float> quadXs() {
    std::vector<float> xs;
    for (const GlyphQuad &q : textDevice().quads) xs.push_back(q.dx);
    return xs;
  }
  FixedFace face;
  KText &font = face.font;
};

TEST_F(FaceTest, MetricsOfTheTable) {
  EXPECT_EQ(font.getHeight(), 20);
  // Until setLineHeight is called the line height is the font's height.
  EXPECT_EQ(font.getLineHeight(), 20.0f);
  font.setLineHeight(26);
  EXPECT_EQ(font.getLineHeight(), 26.0f);
  // The spacing 2 is added to the advance 10, but only for a character the font has: the two below
  // give 0, not 2.
  EXPECT_EQ(font.getCharAdvance('A', 2), 12.0f);
  EXPECT_EQ(font.getCharAdvance(0, 2), 0.0f);
  EXPECT_EQ(font.getCharAdvance(0x3000, 2), 0.0f);
  EXPECT_EQ(font.getCharXOffset('A'), 1.0f);
  EXPECT_TRUE(font.hasCharacter(0x4E00));
  EXPECT_FALSE(font.hasCharacter(0x4E06));
  EXPECT_EQ(font.getKerning('A', 'V'), -3.0f);
  EXPECT_EQ(font.getKerning('V', 'A'), 0.0f);
  // -1 stands for "no previous character" and kerns with nothing.
  EXPECT_EQ(font.getKerning(-1, 'V'), 0.0f);
  EXPECT_TRUE(font.isOfClass("KText"));
  EXPECT_FALSE(font.isOfClass("KTrueText"));
}

TEST_F(FaceTest, WidthsAddOffsetKerningSpacingAndScale) {
  // First glyph's x offset (no previous character), kerning A-V, overhang never positive here.
  EXPECT_EQ(font.getStringWidth("AV", 0, 1, K_ENCODING_ANSI, nullptr, true), 1 + 10 - 3 + 10.0f);
  // The scale multiplies the offset, the spacing and the kerning as well: 22 * 2 = 44.
  EXPECT_EQ(font.getStringWidth("AV", 2, 2, K_ENCODING_ANSI, nullptr, false), (1 + 12 - 3 + 12) * 2.0f);
  // With a previous character given, the x offset is not added and the kerning is: 10 - 3 = 7. The
  // call then leaves its own last character there for the next piece of text.
  int32_t nPrev = 'A';
  EXPECT_EQ(font.getStringWidth("V", 0, 1, K_ENCODING_ANSI, &nPrev, false), 7.0f);
  EXPECT_EQ(nPrev, 'V');
  // A character the font lacks adds nothing but breaks the pair.
  EXPECT_EQ(font.getStringWidth("A\x01V", 0, 1, K_ENCODING_ANSI, nullptr, false), 21.0f);
  // Only the first two of the four characters count: 1 + 10 + 10.
  EXPECT_EQ(font.getNCharWidth("ABCD", 2, 0, 1), 21.0f);
  // A glyph wider than its advance overhangs at the end.
  face.table['W' - 0x20].fX2 = face.table['W' - 0x20].fX1 + 14;
  // The cell is 14 wide and the advance 10, so 4 are added, and only when the last argument asks
  // for the overhang.
  EXPECT_EQ(font.getStringWidth("W", 0, 1, K_ENCODING_ANSI, nullptr, true), 1 + 10 + 4.0f);
  EXPECT_EQ(font.getStringWidth("W", 0, 1, K_ENCODING_ANSI, nullptr, false), 11.0f);
}

TEST_F(FaceTest, HeightFollowsTheMetricsMode) {
  EXPECT_EQ(font.getStringHeight("Ag", K_ENCODING_ANSI), 20.0f);
  // In this mode the glyphs' own cells decide the height, not the 20 of the font.
  font.setMetricsMode(1);
  face.table['g' - 0x20].fYOffset = 10;  // 15 rows below an offset of 10
  EXPECT_EQ(font.getStringHeight("Ag", K_ENCODING_ANSI), 25.0f);
  std::vector<int32_t> text = utf32(U"Ag");
  // The same two letters measure one row more in UTF-32 than in single bytes.
  EXPECT_EQ(font.getStringHeight((const char *)text.data(), K_ENCODING_UTF32), 26.0f);
}

TEST_F(FaceTest, DrawPlacesSnappedGlyphsThroughOneBatch) {
  int32_t nPrev = -1, nEnd = 0;
  // The advance with spacing is 10.5, less 3 between A and V. Halves snap upwards, 107.5 to 108
  // and 128.5 to 129, and the space gets a quad like any other glyph.
  font.drawString("AV A", 100, 50, 0.5f, K_ENCODING_ANSI, &nPrev, &nEnd);
  // Pens 100, 107.5 (kerned), 118, 128.5: snapped, plus the x offset.
  EXPECT_EQ(quadXs(), (std::vector<float>{101, 109, 119, 130}));
  const GlyphQuad &a = textDevice().quads[0];
  const KTextCharacter &cell = face.table['A' - 0x20];
  EXPECT_EQ(a.sx1, cell.fX1);
  // The right and bottom edges of a cell are inclusive, so the source rectangle ends one further.
  EXPECT_EQ(a.sx2, cell.fX2 + 1);
  EXPECT_EQ(a.sy2, cell.fY2 + 1);
  EXPECT_EQ(a.dy, 52.0f);
  EXPECT_EQ(a.fAlpha, 1.0f);
  EXPECT_EQ(nPrev, 'A');
  // The end is the pen after the last glyph and its spacing: 128.5 + 10.5 = 139.
  EXPECT_EQ(nEnd, 139);
  // Four glyphs of one page share a single begin and end.
  EXPECT_EQ(textDevice().nBegins, 1);
  EXPECT_EQ(textDevice().nEnds, 1);
}

TEST_F(FaceTest, PageChangesRestartTheBatchAndPagesAddTheirOffsets) {
  face.table['B' - 0x20].nPage = 1;
  font.loadPage(1, false, false);
  font._fPageAdvance[1] = 5;
  font._fPageYOffset[1] = 3;
  font.drawString("ABA", 0, 0, 0);
  // The page's extra advance counts after its glyph: the second A has its pen at 10 + 10 + 5 = 25
  // and is drawn at 26.
  EXPECT_EQ(quadXs(), (std::vector<float>{1, 11, 26}));
  // The glyph's y offset 2 and the page's 3.
  EXPECT_EQ(textDevice().quads[1].dy, 5.0f);
  EXPECT_NE(textDevice().quads[0].lpPage, textDevice().quads[1].lpPage);
  // The page changes twice in "ABA", which makes three runs.
  EXPECT_EQ(textDevice().nBegins, 3);
  EXPECT_EQ(textDevice().nEnds, 3);
}

TEST_F(FaceTest, WordSpacingWidensDrawingNotMeasuring) {
  font.setWordSpacing(7);
  font.drawString("A B", 0, 0, 0);
  // The space widens from 10 to 17, so B has its pen at 27.
  EXPECT_EQ(quadXs(), (std::vector<float>{1, 11, 28}));
  // Measured without the 7: 1 + 3 * 10.
  EXPECT_EQ(font.getStringWidth("A B", 0, 1, K_ENCODING_ANSI, nullptr, false), 31.0f);
}

TEST_F(FaceTest, RightAlignedAndCentredForms) {
  // Quads come in drawing order, which is the last character first.
  font.drawStringFromRight("VAV", 100, 0, 0);
  // From the right: V at 90, A at 80 - kerning(A, V) = 83, V at 73.
  EXPECT_EQ(quadXs(), (std::vector<float>{91, 84, 74}));
  textDevice().reset();
  font.drawStringCentered("AB", 0, 100, 0, 0);
  // Width 21: x = (100 - 21) / 2 = 39.
  EXPECT_EQ(quadXs(), (std::vector<float>{40, 50}));
  textDevice().reset();
  // The whole-pixel form above halves 79 to 39; this one keeps 39.5 and adds the x offset 1.
  font.drawStringCenteredF("AB", 0, 100, 0, 0);
  EXPECT_EQ(quadXs(), (std::vector<float>{40.5f, 50.5f}));
  textDevice().reset();
  font.drawStringFromRightF("AB", 99.5f, 0, 0);
  // B has its pen at 89.5 and A at 79.5; nothing is snapped.
  EXPECT_EQ(quadXs(), (std::vector<float>{90.5f, 80.5f}));
}

TEST_F(FaceTest, NumbersAreDrawnAsDigits) {
  font.drawNumber(-42, 0, 0, 0);
  // The minus sign is a glyph too, so the 4 is the second quad.
  ASSERT_EQ(textDevice().quads.size(), 3u);
  EXPECT_EQ(textDevice().quads[1].sx1, face.table['4' - 0x20].fX1);
  textDevice().reset();
  font.drawNumberFromRight(7, 50, 0, 0);
  EXPECT_EQ(quadXs(), (std::vector<float>{41}));
  textDevice().reset();
  font.drawNumberCentered(10, 0, 41, 0, 0);
  // "10" is 21 wide, (41 - 21) / 2 = 10, and the x offset makes 11.
  EXPECT_EQ(quadXs(), (std::vector<float>{11, 21}));
}

TEST_F(FaceTest, ScaledFloatDrawingZoomsEveryGlyph) {
  font.drawStringF("AB", 10, 20, 0, 2);
  ASSERT_EQ(textDevice().quads.size(), 2u);
  EXPECT_EQ(textDevice().quads[0].fZoom, 2.0f);
  // The offsets are zoomed with the glyph: 10 + 1 * 2 = 12, and 20 + 2 * 2 = 24 below. The next
  // glyph follows at 10 + 20 + 2 = 32.
  EXPECT_EQ(textDevice().quads[0].dx, 12.0f);
  EXPECT_EQ(textDevice().quads[0].dy, 24.0f);
  EXPECT_EQ(textDevice().quads[1].dx, 32.0f);
}

TEST_F(FaceTest, BlendPresetsAndColourReachThePages) {
  struct Preset {
    int32_t nPreset;
    eVaxelAlphaOp src, dst;
  };
  // 0, 4 and the unlisted 9 all give the same pair, so a number without an entry of its own falls
  // back to it.
  const Preset presets[] = {{1, K_ALPHAOP_SRCALPHA, K_ALPHAOP_INVSRCALPHA}, {2, K_ALPHAOP_ONE, K_ALPHAOP_INVSRCALPHA},
                            {3, K_ALPHAOP_ZERO, K_ALPHAOP_INVSRCALPHA},     {5, K_ALPHAOP_ZERO, K_ALPHAOP_SRCCOLOR},
                            {0, K_ALPHAOP_SRCALPHA, K_ALPHAOP_ONE},         {4, K_ALPHAOP_SRCALPHA, K_ALPHAOP_ONE},
                            {9, K_ALPHAOP_SRCALPHA, K_ALPHAOP_ONE}};
  // The settings are read from the page's graphic, not from the font, to show that they arrive
  // there.
  KGraphic *lpPage = textDevice().graphics.back();
  for (const Preset &p : presets) {
    font.setBlendPreset(p.nPreset);
    EXPECT_EQ(lpPage->getSrcAlphaOp(), p.src) << p.nPreset;
    EXPECT_EQ(lpPage->getDstAlphaOp(), p.dst) << p.nPreset;
  }
  font.setColor(0.5f, 0.25f, 1, 0.75f);
  float rgba[4];
  lpPage->getBlitColor(rgba);
  EXPECT_EQ(rgba[1], 0.25f);
  EXPECT_EQ(rgba[3], 0.75f);
  font.getColor(rgba);
  EXPECT_EQ(rgba[0], 0.5f);
  font.setBlitAlpha(0.5f);
  font.drawString("A", 0, 0, 0);
  // The quad has the 0.5 as it was set, not multiplied by the colour's alpha 0.75.
  EXPECT_EQ(textDevice().quads[0].fAlpha, 0.5f);
}

// What the cursor callback saw.
struct CursorCall {
  int32_t nPhase;
  float x1, y1, x2, y2;
  // How many quads were drawn when the call came; this shows whether the cursor goes under or over
  // its glyph.
  size_t nQuadsBefore;
};
// Shared by the callback and the test, so it is cleared before each drawing that is checked.
std::vector<CursorCall> g_calls;
bool recordCursor(KTextFace *, void *, int32_t nPhase, float x1, float y1, float x2, float y2) {
  g_calls.push_back({nPhase, x1, y1, x2, y2, textDevice().quads.size()});
  // False in phases 0 and 1 does not stop the calls: phase 2 still follows.
  return nPhase == 2;
}

TEST_F(FaceTest, ClippedDrawingCutsGlyphsAndCallsTheCursorInPhases) {
  g_calls.clear();
  int32_t nEnd = 0;
  // Box 100..125 wide: the third glyph starts at 121 and is cut to 4 columns, the fourth starts past the box.
  bool bResult = font.drawStringClipped("ABCD", 100, 10, 125, 40, 0, 0, 0, 1, recordCursor, nullptr, K_ENCODING_ANSI,
                                        nullptr, &nEnd);
  EXPECT_TRUE(bResult);
  ASSERT_EQ(textDevice().quads.size(), 3u);
  EXPECT_EQ(textDevice().quads[2].dx, 121.0f);
  // The glyph would cover more than the 125 - 121 = 4 columns left in the box, so its source is
  // cut and not squeezed.
  EXPECT_EQ(textDevice().quads[2].sx2 - textDevice().quads[2].sx1, 4.0f);
  ASSERT_EQ(g_calls.size(), 3u);
  EXPECT_EQ(g_calls[0].nPhase, 0);
  EXPECT_EQ(g_calls[0].nQuadsBefore, 1u);  // before the cursor's glyph
  EXPECT_EQ(g_calls[1].nPhase, 1);
  EXPECT_EQ(g_calls[1].nQuadsBefore, 2u);  // after it
  EXPECT_EQ(g_calls[2].nPhase, 2);
  // The cursor's cell starts at the glyph, pen 110 and x offset 1, and is one advance wide. Its
  // height is the font's 20, not the box's 30.
  EXPECT_EQ(g_calls[0].x1, 111.0f);
  EXPECT_EQ(g_calls[0].x2, 121.0f);
  EXPECT_EQ(g_calls[0].y1, 10.0f);
  EXPECT_EQ(g_calls[0].y2, 30.0f);
  // Counted from the left edge of the box: three advances, as the fourth glyph is not reached.
  EXPECT_EQ(nEnd, 30);

  // A glyph above the box is left out; the cursor past the end takes a space's cell.
  g_calls.clear();
  textDevice().reset();
  // The text is moved up by 40, so its rows start at 60, above the box's top at 100. The cursor is
  // still reported.
  EXPECT_TRUE(font.drawStringClipped("AB", 0, 100, 200, 130, 0, -40, 0, 2, recordCursor, nullptr));
  EXPECT_TRUE(textDevice().quads.empty());
  ASSERT_EQ(g_calls.size(), 3u);
  // Two advances of 10; the x offset that made 111 above is not added past the end.
  EXPECT_EQ(g_calls[0].x1, 20.0f);
  EXPECT_EQ(g_calls[0].x2, 30.0f);
  // Without reaching the cursor the result is false and there is no call.
  g_calls.clear();
  // Index 5 lies beyond the place just behind the two characters, so no cell belongs to it.
  EXPECT_FALSE(font.drawStringClipped("AB", 0, 0, 200, 30, 0, 0, 0, 5, recordCursor, nullptr));
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(FaceTest, ExtentsAndHitsRoundTrip) {
  const char *lpszText = "AVAB C";
  // The text has six characters, so index 6 is the place behind the last one; the true passed to
  // getCharExtent allows it.
  for (int32_t i = 0; i <= 6; i++) {
    int32_t nLeft, nRight;
    ASSERT_TRUE(font.getCharExtent(lpszText, 10, 0, 5, 0, i, &nLeft, &nRight, K_ENCODING_ANSI, true)) << i;
    EXPECT_EQ(nRight - nLeft, 10) << i;
    // The middle of a cell must lead back to its own index, also across the kerned pair at the
    // start.
    EXPECT_EQ(font.getCharIndexAt(lpszText, 10, 0, 5, 0, (nLeft + nRight) / 2, false, K_ENCODING_ANSI), i) << i;
    float fLeft, fRight;
    ASSERT_TRUE(font.getCharExtentF(lpszText, 10, 0, 5, 0, i, &fLeft, &fRight, K_ENCODING_ANSI, true));
    EXPECT_EQ(font.getCharIndexAtF(lpszText, 10, 0, 5, 0, (fLeft + fRight) / 2, false, K_ENCODING_ANSI), i);
  }
  int32_t nLeft = -1, nRight = -1;
  // With false the place behind the end is no character; both edges are then set to the start of
  // the text, x 10.
  EXPECT_FALSE(font.getCharExtent(lpszText, 10, 0, 5, 0, 6, &nLeft, &nRight, K_ENCODING_ANSI, false));
  EXPECT_EQ(nLeft, 10);
  EXPECT_EQ(nRight, 10);
  // A point beyond the text gives -1, or with true the nearest place: 6 behind the end, and 0 for
  // a point left of the start.
  EXPECT_EQ(font.getCharIndexAt(lpszText, 10, 0, 0, 0, 500, false, K_ENCODING_ANSI), -1);
  EXPECT_EQ(font.getCharIndexAt(lpszText, 10, 0, 0, 0, 500, true, K_ENCODING_ANSI), 6);
  EXPECT_EQ(font.getCharIndexAt(lpszText, 10, 0, 0, 0, 0, true, K_ENCODING_ANSI), 0);
}

TEST_F(FaceTest, AFontWithoutATableAnswersNothing) {
  KText empty;
  EXPECT_EQ(empty.getHeight(), 0);
  EXPECT_EQ(empty.getStringWidth("abc", 0, 1, K_ENCODING_ANSI, nullptr, true), 0.0f);
  empty.drawString("abc", 0, 0, 0);
  EXPECT_EQ(empty.getMultilineHeight("abc", 0, 100, 0, 0, 0), 0);
  // -1 here, since 0 would mean the first character.
  EXPECT_EQ(empty.getMultilineCharIndexAt("abc", 0, 0, 100, 100, 0, 0, 0, 0, 1, 1), -1);
  EXPECT_TRUE(textDevice().quads.empty());
}

TEST_F(FaceTest, TheSharedBatchIsMadeAgainAfterTheDeviceReleasesIt) {
  KBatch *lpFirst = KTextFace::getTextBatch();
  ASSERT_NE(lpFirst, nullptr);
  // Room for six vertices a quad, that is two triangles.
  EXPECT_EQ(lpFirst->_nCapacity, K_TEXTFACE_BATCHQUADS * 6);
  int nMade = textDevice().nBatches;
  // lpFirst must not be used from here on; the next drawing has to make a new batch by itself, and
  // exactly one.
  kReleaseTextBatch();
  font.drawString("A", 0, 0, 0);
  EXPECT_EQ(textDevice().nBatches, nMade + 1);
  EXPECT_EQ(textDevice().quads.size(), 1u);
}

}  // namespace
