// The layout engine on the bitmap font of fixed metrics: 10 pixels a
// character (ideographs 20), 20 a line, boxes 100 wide. Line widths count
// the first glyph's x offset of 1, as the drawn glyphs do.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "tests/text/text_test_support.h"
#include "text/KTextEncoding.h"
#include "text/KTextFaceSpan.h"

namespace {

// Each test gets a fresh face, so a spacing, colour or metrics mode set in one does not reach the
// next. The recording device is shared by the whole program, which is why SetUp empties it. Tests
// check either the numbers the engine returns or the quads the device recorded.
class LayoutTest : public testing::Test {
protected:
  void SetUp() override { textDevice().reset(); }

  // Per-line widths (mode 5) of a UTF-32 text in a box of the width.
  std::vector<float> lineWidths(const std::u32string &text, int32_t nFlow = K_TEXTFLOW_LEFT, float fWidth = 100) {
    // Kept in a variable because the call reads the zero-terminated units through a pointer.
    std::vector<int32_t> units = utf32(text);
    float widths[32];
    int32_t nLines = 0;
    layoutString(&font, K_ENCODING_UTF32, 0, (const char *)units.data(), 0, fWidth, 0, nFlow, 0, 0, 0, -1, 0,
                 K_TEXTLAYOUT_WIDTH, nullptr, nullptr, nullptr, nullptr, nullptr, 0, &nLines, 32, widths);
    // nLines also counts lines that did not fit in the array, so the copy stops at 32.
    return std::vector<float>(widths, widths + (nLines < 32 ? nLines : 32));
  }
  // The glyphs drawn, as x positions per line top.
  std::map<float, std::vector<float>> drawnLines() {
    std::map<float, std::vector<float>> lines;
    // The key is the glyph's top, not the line's: with the face's y offset of 2, successive lines
    // appear under 2, 22 and so on.
    for (const GlyphQuad &q : textDevice().quads) lines[q.dy].push_back(q.dx);
    return lines;
  }

  // Must be declared before font, which is bound to its member during construction.
  FixedFace face;
  KText &font = face.font;
};

TEST_F(LayoutTest, BreaksAtSpacesAndDropsThem) {
  // "hello world" would need 111, so the first line is "hello", 5 * 10 + 1 = 51. "world foo" keeps
  // its inner space and takes 91.
  EXPECT_EQ(lineWidths(U"hello world foo"), (std::vector<float>{51, 91}));
  EXPECT_EQ(font.getMultilineHeight("hello world foo", 0, 100, 0, 0, 0), 40);
  // n lines of height H with spacing g: n H + (n - 1) g.
  font.setLineSpacing(5);
  EXPECT_EQ(font.getMultilineHeight("aaaa bbbb cccc dddd eeee", 0, 100, 7, 0, 0), 3 * 20 + 2 * 5);
  // A single line has no gap after it, so the spacing of 5 adds nothing to the 30 passed as the
  // last argument.
  EXPECT_EQ(font.getMultilineHeight("aaaa", 0, 100, 7, 0, 0, 30), 30);
}

TEST_F(LayoutTest, AWordWiderThanTheBoxStaysWhole) {
  // Fifteen letters make 151 in a box of 100; the break waits for the space, and "xy" follows with
  // 21.
  EXPECT_EQ(lineWidths(U"abcdefghijklmno xy"), (std::vector<float>{151, 21}));
}

TEST_F(LayoutTest, BreakingAnywhereSkipsACharacterWiderThanTheBox) {
  EXPECT_EQ(lineWidths(U"ab", K_TEXTFLOW_WRAP, 5), (std::vector<float>{0, 0}));
  // Justified by (100 - 101) / 9 per character, measured with it after every character.
  std::vector<float> widths = lineWidths(U"abcdefghijkl", K_TEXTFLOW_WRAP);
  // Stops here on a wrong count, since the checks below index both lines. Ten characters fill the
  // first line; the last two are not justified and measure 21.
  ASSERT_EQ(widths.size(), 2u);
  EXPECT_NEAR(widths[0], 101 - 10 / 9.0f, 1e-4);
  EXPECT_EQ(widths[1], 21.0f);
}

TEST_F(LayoutTest, JustifiedLinesSpreadTheirWordsButNotTheLastLine) {
  font.drawMultiline("aa bb cc dd", 0, 100, 0, K_TEXTFLOW_JUSTIFIED, 0);
  std::map<float, std::vector<float>> lines = drawnLines();
  ASSERT_EQ(lines.size(), 2u);
  // "aa bb cc" is 81 wide and leaves 19 for two gaps, 9.5 each: the first b moves from 31 to 40.5,
  // expected as 41, and the first c from 61 to 80. Spaces are recorded as quads too, hence eight
  // positions.
  EXPECT_EQ(lines[2], (std::vector<float>{1, 11, 21, 41, 51, 61, 80, 90}));
  EXPECT_EQ(lines[22], (std::vector<float>{1, 11}));
  // Breaking anywhere spreads the characters instead.
  textDevice().reset();
  font.drawMultiline("abcdefghijklm", 0, 105, 0, K_TEXTFLOW_WRAP, 0);
  lines = drawnLines();
  // Ten characters take 101 of 105, so each of the nine gaps gets 4 / 9: the second glyph is at
  // 11.44, expected as 11.
  EXPECT_EQ(lines[2][1], 11.0f);
  EXPECT_EQ(lines[22], (std::vector<float>{1, 11, 21}));
}

TEST_F(LayoutTest, IdeographsLetTheRestOfTheLineBreakAnywhere) {
  // Three narrow characters and three ideographs make 30 + 60 + 1 = 91; a fourth ideograph would
  // reach 111. Breaking only at the space would have left "ab" alone on its line.
  EXPECT_EQ(lineWidths(U"ab \u4E00\u4E01\u4E02\u4E03\u4E04\u4E05"), (std::vector<float>{91, 61}));
  // General punctuation does not: the dash keeps its word whole.
  EXPECT_EQ(lineWidths(U"aaaa\u2014bbbbbbbb cc"), (std::vector<float>{131, 21}));
  // The flag holds for one source line only.
  EXPECT_EQ(lineWidths(U"\u4E00\nabcdefgh ijk"), (std::vector<float>{21, 81, 31}));
}

TEST_F(LayoutTest, WidthArrayShorterThanTheLinesStillCountsThemAll) {
  // The -1 in the third entry shows whether the call writes past the capacity of 2 it is given.
  float widths[3] = {-1, -1, -1};
  EXPECT_EQ(font.getMultilineWidthArray("a b c", 0, 10, 0, K_TEXTFLOW_CENTER, 2, widths, 0), 3);
  EXPECT_EQ(widths[0], 11.0f);
  EXPECT_EQ(widths[1], 11.0f);
  EXPECT_EQ(widths[2], -1.0f);
  // The lines are "ab" with 21 and "cdef" with 41; the widest is returned.
  EXPECT_EQ(font.getMultilineWidth("ab cdef", 0, 50, 0, K_TEXTFLOW_LEFT, 0), 41);
}

TEST_F(LayoutTest, RightAndCentredLinesLandAtTheirX) {
  font.drawMultiline("ab", 0, 100, 0, K_TEXTFLOW_RIGHT, 0);
  // The line measures 21 with its first offset, so the pen starts at 79 and the first glyph lands
  // at 80.
  EXPECT_EQ(drawnLines()[2], (std::vector<float>{80, 90}));
  textDevice().reset();
  font.drawMultiline("abc", 0, 100, 0, K_TEXTFLOW_CENTER, 0);
  // (100 - 30) / 2 = 35.
  EXPECT_EQ(drawnLines()[2], (std::vector<float>{36, 46, 56}));
}

TEST_F(LayoutTest, LineFeedsAndControlCharacters) {
  EXPECT_EQ(lineWidths(U"ab\ncd"), (std::vector<float>{21, 21}));
  // A line feed at the end opens one more line, empty and 0 wide.
  EXPECT_EQ(lineWidths(U"ab\n"), (std::vector<float>{21, 0}));
  // The tab, the control character and U+FEFF add no width, leaving three letters: 31.
  EXPECT_EQ(lineWidths(U"a\tb\x01\uFEFF" U"c"), (std::vector<float>{31}));
}

TEST_F(LayoutTest, CharacterRectanglesAndHitsRoundTrip) {
  const char *lpszText = "hello world foo bar";
  // Index 19 is the terminating zero, so the position after the last character has a rectangle
  // too. The spaces dropped at line breaks, 5 and 15, must also map back to themselves.
  for (int32_t i = 0; i <= 19; i++) {
    int32_t x1, y1, x2, y2;
    ASSERT_TRUE(font.getMultilineCharRect(lpszText, 10, 5, 110, 200, K_TEXTFLOW_LEFT, 0, 0, 0, i, &x1, &y1, &x2, &y2))
        << i;
    EXPECT_EQ(y2 - y1, 20) << i;
    EXPECT_EQ(font.getMultilineCharIndexAt(lpszText, 10, 5, 110, 200, K_TEXTFLOW_LEFT, 0, 0, 0, (x1 + x2) / 2,
                                           (y1 + y2) / 2),
              i)
        << i;
  }
  int32_t x1, y1, x2, y2;
  // Rectangles are relative to the box's corner at (10, 5): the results are 11 and 20, not 21 and
  // 25. The hit test above takes points in the same coordinates.
  ASSERT_TRUE(font.getMultilineCharRect(lpszText, 10, 5, 110, 200, 0, 0, 0, 0, 7, &x1, &y1, &x2, &y2));
  EXPECT_EQ(y1, 20);  // second line
  EXPECT_EQ(x1, 11);  // 'o' after 'w'
  EXPECT_FALSE(font.getMultilineCharRect(lpszText, 10, 5, 110, 200, 0, 0, 0, 0, 40, &x1, &y1, &x2, &y2));
  // A point below the last line hits nothing.
  EXPECT_EQ(font.getMultilineCharIndexAt(lpszText, 10, 5, 110, 200, 0, 0, 0, 0, 5, 500), -1);
}

TEST_F(LayoutTest, TheDrawLimitCutsRuns) {
  KTextFaceSpan span;
  initSpan(&span);
  setSpanFace(&span, -1, -1, &font);
  span.lpszText = "abc\ndef";
  drawSpans(1, &span, 100, 100, 0, 0, 0, 0, 0, 0, 0, 5, 1, 1, 1, 1, nullptr);
  // a, b, c, the line feed (index 3), d: five positions below the limit.
  EXPECT_EQ(textDevice().quads.size(), 4u);
  textDevice().reset();
  // A limit of -1 draws everything; the line feed itself never makes a quad.
  drawSpans(1, &span, 100, 100, 0, 0, 0, 0, 0, 0, 0, -1, 1, 1, 1, 1, nullptr);
  EXPECT_EQ(textDevice().quads.size(), 6u);
}

TEST_F(LayoutTest, RunsShareALineBoxAndGetTheirColoursBack) {
  FixedFace other;
  KTextFaceSpan spans[3];
  initSpan(&spans[0]);
  setSpanFace(&spans[0], -1, -1, &font);
  spans[0].lpszText = "ab";
  spans[0].bColorSet[1] = 1;
  spans[0].fColor[1][0] = 1;
  spans[0].fColor[1][3] = 1;
  initSpan(&spans[1]);
  setSpanFace(&spans[1], 30, 30, &other.font);
  spans[1].lpszText = "cd";
  // Stands in the line as a run of its own, 12 wide and 30 high, and is drawn as one quad after
  // the four letters.
  RecordingGraphic picture;
  initSpan(&spans[2]);
  spans[2].lpGraphic = &picture;
  spans[2].lpszText = "*";
  spans[2].fSrcX2 = 12;
  spans[2].fSrcY2 = 30;
  spans[2].fHeight = spans[2].fLineHeight = 30;
  font.setColor(0.2f, 0.4f, 0.6f, 0.8f);
  int32_t nLines = 0;
  KTextLayoutParams params;
  params.fX2 = 200;
  params.fY2 = 100;
  params.nMode = K_TEXTLAYOUT_DRAW;
  params.lpLineCount = &nLines;
  params.nPass = 1;
  params.fColor[0] = 0.5f;
  layoutSpans(3, spans, params);
  EXPECT_EQ(nLines, 1);
  ASSERT_EQ(textDevice().quads.size(), 5u);
  // The shorter run moves down by the difference of the line heights.
  EXPECT_EQ(textDevice().quads[0].dy, 12.0f);
  EXPECT_EQ(textDevice().quads[2].dy, 2.0f);
  EXPECT_EQ(textDevice().quads[2].dx, 21.0f);
  EXPECT_EQ(textDevice().quads[4].lpPage, &picture);
  EXPECT_EQ(textDevice().quads[4].dx, 40.0f);
  float rgba[4];
  font.getColor(rgba);
  // The first run's own colour and the colour in params must not remain in the font after drawing.
  EXPECT_EQ(rgba[1], 0.4f);
  EXPECT_EQ(measureSpans(3, spans, 200, 0, 0, 0, 0), 30);
}

TEST_F(LayoutTest, TheLastLineAddsWhatItsGlyphsOvershoot) {
  font.setMetricsMode(1);
  // The table starts at the space, so a printable ASCII character's entry is at its code minus
  // 0x20.
  face.table['g' - 0x20].fYOffset = 10;
  EXPECT_EQ(font.getMultilineHeight("ag", 0, 100, 0, 0, 0), 26);
  // Here g is on the first line, where its overshoot does not count: two lines of 20.
  EXPECT_EQ(font.getMultilineHeight("g\na", 0, 100, 0, 0, 0), 40);
}

// What the callback records: the phases in call order and the box received in phase 0. With
// bNested set, each call also runs a layout on the same font while the outer one is still drawing.
struct Cursor {
  KText *lpFont;
  std::vector<int32_t> phases;
  float box[4];
  bool bNested;
};

bool cursorCallback(KTextFace *, void *lpUser, int32_t nPhase, float x1, float y1, float x2, float y2) {
  Cursor *lpCursor = (Cursor *)lpUser;
  lpCursor->phases.push_back(nPhase);
  if (nPhase == 0) {
    lpCursor->box[0] = x1;
    lpCursor->box[1] = y1;
    lpCursor->box[2] = x2;
    lpCursor->box[3] = y2;
  }
  // A callback may lay out text of its own.
  if (lpCursor->bNested) {
    // Each word is 41 wide and two would need 91, so a box of 50 gives four lines of 20.
    EXPECT_EQ(lpCursor->lpFont->getMultilineHeight("zzzz zzzz zzzz zzzz", 0, 50, 0, 0, 0), 80);
  }
  return true;
}

TEST_F(LayoutTest, ClippedDrawingCallsTheCursorOnItsLineAndIsReentrant) {
  Cursor cursor = {&font, {}, {0, 0, 0, 0}, false};
  font.drawMultilineClipped("hello world foo", 0, 0, 100, 100, 0, 0, 0, 0, 7, cursorCallback, &cursor);
  EXPECT_EQ(cursor.phases, (std::vector<int32_t>{0, 1, 2}));
  // Index 7 is the 'o' of "world", the second character of the second line, so its box is 11 to 21
  // across and 20 to 40 down.
  EXPECT_EQ(cursor.box[0], 11.0f);
  EXPECT_EQ(cursor.box[1], 20.0f);
  EXPECT_EQ(cursor.box[2], 21.0f);
  EXPECT_EQ(cursor.box[3], 40.0f);
  // Copied before the reset below, as the reference for the nested run, which must draw the same
  // quads.
  std::vector<GlyphQuad> plain = textDevice().quads;

  textDevice().reset();
  cursor = {&font, {}, {0, 0, 0, 0}, true};
  font.drawMultilineClipped("hello world foo", 0, 0, 100, 100, 0, 0, 0, 0, 7, cursorCallback, &cursor);
  ASSERT_EQ(textDevice().quads.size(), plain.size());
  for (size_t i = 0; i < plain.size(); i++) {
    EXPECT_EQ(textDevice().quads[i].dx, plain[i].dx);
    EXPECT_EQ(textDevice().quads[i].dy, plain[i].dy);
  }
  // A line scrolled out of the box is not drawn.
  textDevice().reset();
  font.drawMultilineClipped("hello world foo", 0, 0, 100, 20, 0, 0, 0, 0, -1, nullptr, nullptr);
  EXPECT_EQ(drawnLines().size(), 1u);
}

}  // namespace
