// Bitmap font tables and pages, written by the tests into the work folder.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>

#include "tests/support/log_capture.h"
#include "tests/support/test_files.h"
#include "tests/text/text_test_support.h"
#include "text/KTextEncoding.h"

namespace {

// Every test starts with an empty record of the device, because the tests count picture loads and
// quads from zero and would otherwise see those of the test before.
class BitmapFontTest : public testing::Test {
protected:
  void SetUp() override {
    textDevice().reset();
    textDevice().bFailLoads = false;
  }
  // Writes the table and returns its path.
  std::string table(const std::string &name, const std::string &text) {
    std::string path = workFile(name);
    EXPECT_TRUE(writeFile(path, text));
    return path;
  }
};

// The columns are the code point (65 is 'A'), the left, top, right and bottom of its cell on the
// page, the advance 10, the height 18, the page 0, and the x and y offsets 1 and 2.
const char kRecordA[] = "65 0 0 7 15 10 18 0 1 2\n";

// One font loads four tables in a row, because the rule is about what stays from the table before.
// The header gives the version, the pages, the characters and, from version 2 on, the line height.
TEST_F(BitmapFontTest, VersionOneKeepsThePreviousLineHeight) {
  KText font;
  int32_t nPages = -1, nChars = -1;
  ASSERT_TRUE(font.loadFontTable(table("v1.tbl", std::string("%ktext 1 1 1\n") + kRecordA).c_str(), &nPages,
                                 &nChars));
  EXPECT_EQ(nPages, 1);
  EXPECT_EQ(nChars, 1);
  EXPECT_EQ(font.getHeight(), 18);  // the height column of the first record
  ASSERT_TRUE(font.loadFontTable(table("v2.tbl", std::string("%ktext 2 1 1 24\r\n") + kRecordA).c_str(), nullptr,
                                 nullptr));
  EXPECT_EQ(font.getHeight(), 24);
  ASSERT_TRUE(font.loadFontTable(table("v1b.tbl", std::string("%ktext 1 1 1\n") + kRecordA).c_str(), nullptr,
                                 nullptr));
  // This table names no line height and its record says 18, but the 24 of the version 2 table
  // stays.
  EXPECT_EQ(font.getHeight(), 24);
  // A negative line height counts as none.
  ASSERT_TRUE(font.loadFontTable(table("v2n.tbl", std::string("%ktext 2 1 1 -5\n") + kRecordA).c_str(), nullptr,
                                 nullptr));
  // With -5 the font goes back to the record's 18; it does not keep the earlier 24.
  EXPECT_EQ(font.getHeight(), 18);
}

// Heights far outside int range, from a file or a caller's table, stop at
// the same billion pixels as the other metrics.
TEST_F(BitmapFontTest, HugeHeightsAreClamped) {
  struct Case {
    const char *lpszHeight;
    int32_t nExpected;
  };
  // 1 << 30 is 1073741824. The text goes through the height column of a version 1 table, where the
  // record sets the line height.
  for (const Case &c : {Case{"1000000000000", 1 << 30}, Case{"-1000000000000", -(1 << 30)}}) {
    KText font;
    const std::string text = std::string("%ktext 1 1 1\n65 0 0 7 15 10 ") + c.lpszHeight + " 0 1 2\n";
    ASSERT_TRUE(font.loadFontTable(table("huge.tbl", text).c_str(), nullptr, nullptr)) << c.lpszHeight;
    EXPECT_EQ(font.getHeight(), c.nExpected) << c.lpszHeight;
  }
  // The same limit for a table handed over in memory, which passes no text parser.
  for (float fHeight : {1e12f, -1e12f, NAN}) {
    KTextCharacter chars[2] = {};
    chars[0].nChar = 'A';
    chars[0].fHeight = fHeight;
    KText font;
    font.setFontTable(chars, nullptr, 0);
    // NaN is neither above nor below 0, so both comparisons fail and the expected height is 0.
    EXPECT_EQ(font.getHeight(), fHeight > 0 ? 1 << 30 : fHeight < 0 ? -(1 << 30) : 0) << fHeight;
  }
}

TEST_F(BitmapFontTest, PagesCountUpFromTheFirstName) {
  // The files hold a word instead of a picture: only their names and their presence matter here.
  for (const char *lpszName : {"font_1.png", "font_2.png", "font_3.png"}) writeFile(workFile(lpszName), "picture");
  KText font;
  // Three pages and two characters; 'B' lies on page 2, the last one, so drawing it shows that the
  // third file became the third page.
  std::string path = table("three.tbl", std::string("%ktext 2 3 2 20\n") + kRecordA + "66 8 0 15 15 10 18 2 0 0\n");
  ASSERT_TRUE(font.loadFontTableAndBitmap(path.c_str(), workFile("font_1.png").c_str(), false, false));
  ASSERT_EQ(textDevice().pictureLoads.size(), 3u);
  EXPECT_EQ(textDevice().pictureLoads[0], workFile("font_1.png"));
  EXPECT_EQ(textDevice().pictureLoads[1], workFile("font_2.png"));
  EXPECT_EQ(textDevice().pictureLoads[2], workFile("font_3.png"));
  font.drawString("AB", 0, 0, 0, K_ENCODING_ANSI);
  ASSERT_EQ(textDevice().quads.size(), 2u);
  // The quad of 'B' must come from the graphic made last, which is page 2.
  EXPECT_EQ(textDevice().quads[1].lpPage, textDevice().graphics[textDevice().graphics.size() - 1]);
  // A missing page stops the load.
  KText other;
  // The table still wants three pages, so counting from font_2.png arrives at font_4.png, which
  // was not written.
  ASSERT_FALSE(other.loadFontTableAndBitmap(path.c_str(), workFile("font_2.png").c_str(), false, false));
}

TEST_F(BitmapFontTest, TheFirstOfTwoEqualCodePointsWins) {
  KText font;
  // The two records for 65 differ in their advance, 10 and 30, so the answer tells which one was
  // kept. The third record is all zeros.
  ASSERT_TRUE(font.loadFontTable(
      table("dup.tbl", "%ktext 2 1 3 20\n65 0 0 7 15 10 18 0 1 2\n65 50 0 57 15 30 18 0 1 2\n0 0 0 0 0 0 0 0 0 0\n")
          .c_str(),
      nullptr, nullptr));
  EXPECT_EQ(font.getCharAdvance('A', 0), 10.0f);
  EXPECT_EQ(font.findCharacter('A'), 0);
}

TEST_F(BitmapFontTest, KerningPairsIncludingAZeroAmount) {
  KText font;
  // Version 3 adds a fifth number to the header, the count of kerning pairs. They follow the
  // character records as first code point, second code point and amount.
  ASSERT_TRUE(font.loadFontTable(table("kern.tbl", std::string("%ktext 3 1 2 20 3\n") + kRecordA +
                                                       "86 0 0 7 15 10 18 0 1 2\n65 86 -2\n86 65 0\n86 86 4\n")
                                     .c_str(),
                                 nullptr, nullptr));
  EXPECT_EQ(font.getKerning('A', 'V'), -2.0f);
  EXPECT_EQ(font.getKerning('V', 'A'), 0.0f);
  EXPECT_EQ(font.getKerning('V', 'V'), 4.0f);
  // The x offset 1 of the first glyph, then 10, -2 for A-V, 10, 0 for V-A and 10: 29 in all.
  EXPECT_EQ(font.getStringWidth("AVA", 0, 1, K_ENCODING_ANSI, nullptr, false), 1 + 10 - 2 + 10 + 0 + 10.0f);
  // Kerning pairs of a version 2 table are not read.
  ASSERT_TRUE(font.loadFontTable(table("kern2.tbl", std::string("%ktext 2 1 1 20 1\n") + kRecordA + "65 65 9\n")
                                     .c_str(),
                                 nullptr, nullptr));
  // The header's extra 1 and the line "65 65 9" would give 9 if version 2 took pairs.
  EXPECT_EQ(font.getKerning('A', 'A'), 0.0f);
}

TEST_F(BitmapFontTest, LongLinesAreReadTo255Characters) {
  // Blanks push the last number across the cut: "12345" becomes "12".
  std::string line = "65 0 0 7 15 10 18 0 1 ";
  // The start of the line has 22 characters, so 255 - 22 - 2 = 231 blanks bring it to 253. That
  // leaves room for just two of the five digits.
  line += std::string(255 - line.size() - 2, ' ') + "12345 trailing words\n";
  KText font;
  ASSERT_TRUE(font.loadFontTable(table("long.tbl", "%ktext 2 1 2 20\n" + line + "66 0 0 7 15 11 18 0 1 2\n").c_str(),
                                 nullptr, nullptr));
  // loadFontTable was given no picture, so page 0 is loaded by itself before the drawing.
  font.loadPage(0, false, false);
  font.drawString("A", 0, 0, 0, K_ENCODING_ANSI);
  ASSERT_EQ(textDevice().quads.size(), 1u);
  // The cut number is the last column, the y offset, so text drawn at y 0 puts the glyph at 12.
  EXPECT_EQ(textDevice().quads[0].dy, 12.0f);
  // What is left of the long line must not be taken for the second record: 'B' still has the
  // advance from its own line.
  EXPECT_EQ(font.getCharAdvance('B', 0), 11.0f);
}

TEST_F(BitmapFontTest, DamagedRecordsAreDroppedWithALogLine) {
  LogCapture log;
  KText font;
  // Five of the six records are dropped and the load still succeeds. The header's page count is
  // not the limit for the page column: 'D' names page 7 in a table of one page and is kept, while
  // page 9 is refused.
  ASSERT_TRUE(font.loadFontTable(table("bad.tbl", "%ktext 2 1 6 20\n"
                                                  "65 0 0 7 15 10 18 9 1 2\n"       // page 9
                                                  "66 0 0 7 15 10 18 -1 1 2\n"      // page -1
                                                  "-5 0 0 7 15 10 18 0 1 2\n"       // negative code point
                                                  "1114112 0 0 7 15 10 18 0 1 2\n"  // above U+10FFFF
                                                  "67 0 0 7\n"                      // too few numbers
                                                  "68 0 0 7 15 10 18 7 1 2\n")
                                     .c_str(),
                                 nullptr, nullptr));
  EXPECT_FALSE(font.hasCharacter('A'));
  EXPECT_FALSE(font.hasCharacter('B'));
  EXPECT_FALSE(font.hasCharacter('C'));
  EXPECT_TRUE(font.hasCharacter('D'));
  EXPECT_EQ(font.getHeight(), 20);
  // The damaged lines are counted and reported together in one log entry, not one by one.
  EXPECT_EQ(log.count("5 damaged lines"), 1);
}

TEST_F(BitmapFontTest, BadTablesAreRefused) {
  struct Case {
    const char *lpszName;
    std::string text;
  };
  // The cases are a text that ends after the first word, a first word with one letter in the wrong
  // case before an otherwise good table, the versions just outside 1 to 3, and a header without
  // numbers.
  const Case cases[] = {
      {"short.tbl", "%ktext"},
      {"magic.tbl", "%ktexT 2 1 1 20\n65 0 0 7 15 10 18 0 1 2\n"},
      {"version0.tbl", "%ktext 0 1 1 20\n"},
      {"version4.tbl", "%ktext 4 1 1 20\n"},
      {"noheader.tbl", "%ktext x\n"},
  };
  for (const Case &c : cases) {
    LogCapture log;
    KText font;
    EXPECT_FALSE(font.loadFontTable(table(c.lpszName, c.text).c_str(), nullptr, nullptr)) << c.lpszName;
    // A refused table leaves the new font without a height.
    EXPECT_EQ(font.getHeight(), 0) << c.lpszName;
    // Each refusal writes exactly one log entry, so a second message on the same path would fail
    // here.
    EXPECT_EQ(log.entries().size(), 1u) << c.lpszName;
  }
  KText font;
  EXPECT_FALSE(font.loadFontTable(workFile("absent.tbl").c_str(), nullptr, nullptr));
  // Counts beyond what the file holds, and no final line end.
  ASSERT_TRUE(font.loadFontTable(table("counts.tbl", "%ktext 3 1 100000 20 99999\n65 0 0 7 15 10 18 0 1 2").c_str(),
                                 nullptr, nullptr));
  // The header promises 100000 characters and 99999 pairs; the one record present is kept and the
  // load ends with the file.
  EXPECT_TRUE(font.hasCharacter('A'));
}

TEST_F(BitmapFontTest, PageNamesCountUpBeforeTheExtension) {
  struct Case {
    const char *lpszFrom, *lpszTo;
  };
  // Digits just before the extension count up and may grow, as 9 to 10, or keep their zeros, as
  // 099 to 100. A name without digits gets a 2. In "dir.v1/page" the dot belongs to the folder, so
  // the 2 goes to the end.
  const Case cases[] = {
      {"font_1.jem", "font_2.jem"},   {"font_9.png", "font_10.png"}, {"font.png", "font2.png"},
      {"dir.v1/page", "dir.v1/page2"}, {"a_099.x", "a_100.x"},       {"noext7", "noext8"},
  };
  for (const Case &c : cases) {
    // incrementPageName takes no argument and changes this shared buffer in place, so each case
    // has to fill it first.
    strcpy(KText::_szPageName, c.lpszFrom);
    KText::incrementPageName();
    EXPECT_STREQ(KText::_szPageName, c.lpszTo) << c.lpszFrom;
  }
  // A name that would grow past the buffer stays as it is.
  std::string full(K_MAXPATH - 6, 'x');
  // K_MAXPATH - 6 letters and five more characters make K_MAXPATH - 1, which leaves room for the
  // terminating zero only. Turning 9 into 10 would need one character more.
  full += "9.png";
  strcpy(KText::_szPageName, full.c_str());
  KText::incrementPageName();
  EXPECT_EQ(std::string(KText::_szPageName), full);
}

}  // namespace
