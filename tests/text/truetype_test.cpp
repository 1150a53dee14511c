// The TrueType font on DejaVu Sans, against FreeType's own answers for the
// same face and size.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include <freetype/ftglyph.h>
#include <freetype/internal/tttypes.h>

#include "tests/support/log_capture.h"
#include "tests/support/test_files.h"
#include "tests/text/text_test_support.h"
#include "text/KTextEncoding.h"
#include "text/KTrueText.h"

namespace {

// FreeType on its own, for the reference answers.
class Reference {
public:
  // A size of 0 leaves the face unscaled, which is enough for walking its character map. render()
  // and rise() need a pixel size first.
  explicit Reference(const std::string &path, int32_t nPixels = 0) {
    EXPECT_EQ(FT_Init_FreeType(&_lpLibrary), 0);
    EXPECT_EQ(FT_New_Face(_lpLibrary, path.c_str(), 0, &face), 0);
    if (nPixels) FT_Set_Pixel_Sizes(face, 0, (FT_UInt)nPixels);
  }
  ~Reference() {
    // The face goes before its library: FT_Done_FreeType() also destroys the faces still open in
    // it, so the other order would leave a dangling handle here.
    FT_Done_Face(face);
    FT_Done_FreeType(_lpLibrary);
  }
  // Renders the character as FreeType does by default.
  FT_GlyphSlot render(int32_t nChar) {
    EXPECT_EQ(FT_Load_Char(face, (FT_ULong)nChar, FT_LOAD_RENDER), 0);
    // The slot belongs to the face and is overwritten by the next load, so a caller must read what
    // it needs before rendering another character.
    return face->glyph;
  }
  // The largest rise of a glyph of the character set above the ascender.
  int32_t rise() {
    // FreeType gives the ascender in 1/64 pixel, hence the division. The rise starts at 0, so a
    // set that stays under the ascender gives 0 and not a negative number. With an ascender of 15,
    // a bitmap top of 18 gives a rise of 3. The answer depends on the character set in force at
    // the call.
    int32_t nAscender = (int32_t)(face->size->metrics.ascender / 64), nRise = 0;
    for (int32_t i = 0; i < KTrueText::getCharacterSetCount(); i++) {
      FT_GlyphSlot g = render(KTrueText::getCharacterSet()[i]);
      if (g->bitmap_top - nAscender > nRise) nRise = g->bitmap_top - nAscender;
    }
    return nRise;
  }
  FT_Face face = nullptr;

private:
  FT_Library _lpLibrary = nullptr;
};

// Answers null for a character that has no glyph of its own. The replacement glyph is not
// substituted here, so tests can tell the two cases apart.
const KTrueTextGlyph *glyphOf(KTrueText &font, int32_t nChar) {
  int32_t nIndex = font.findGlyph(nChar);
  return nIndex >= 0 ? &font.getGlyphs()[nIndex] : nullptr;
}

RecordingGraphic *pageOf(KTrueText &font, const KTrueTextGlyph *lpGlyph) {
  // The cast holds because the graphics in these tests come from the recording device. The glyph
  // must not be null, so tests whose character may be missing check it first.
  return (RecordingGraphic *)font.getPage(lpGlyph->nPage);
}

class TrueTypeTest : public testing::Test {
protected:
  // The character set is static and shared by every KTrueText. Some tests replace it, so it is set
  // again before each one to keep the results independent of the order they run in.
  void SetUp() override {
    textDevice().reset();
    // The default set: U+FFFD and U+0020..U+00FF.
    std::string latin;
    // Only the upper half is passed: U+FFFD and U+0020..U+007F are in the set whatever the texts
    // hold.
    for (int c = 0x80; c <= 0xFF; c++) latin += (char)c;
    const char *lpszLatin = latin.c_str();
    KTrueText::setCharacterSet(1, &lpszLatin, K_ENCODING_ANSI);
  }
};

TEST_F(TrueTypeTest, MetricsMatchFreeType) {
  const char *lpszText = "Hello, World! AVWay 0123 jq";
  for (int32_t nPixels : {12, 16, 20, 30}) {
    KTrueText font;
    ASSERT_TRUE(font.loadFontFile(dejaVuPath().c_str()));
    font.setPixelHeight(nPixels);
    Reference ref(dejaVuPath(), nPixels);
    int32_t nRise = ref.rise(), nAscender = (int32_t)(ref.face->size->metrics.ascender / 64);
    // The line is taller than FreeType's by the rise, which makes room for capitals with accents
    // that stand above the ascender.
    EXPECT_EQ(font.getHeight(), (int32_t)(ref.face->size->metrics.height / 64) + nRise) << nPixels;
    float fWidth = 0;
    for (const char *p = lpszText; *p; p++) {
      FT_GlyphSlot g = ref.render(*p);
      const KTrueTextGlyph *lpGlyph = glyphOf(font, *p);
      ASSERT_NE(lpGlyph, nullptr);
      EXPECT_EQ(font.getCharAdvance(*p, 0), (float)(g->advance.x / 64)) << *p << " at " << nPixels;
      EXPECT_EQ(lpGlyph->fXOffset, (float)g->bitmap_left) << *p;
      // The offset is counted down from the top of the line, which lies the rise above the
      // ascender. With an ascender of 15 and a rise of 3, a bitmap top of 18 gives 0 and a top of
      // 11 gives 7.
      EXPECT_EQ(lpGlyph->fYOffset, (float)(nAscender - g->bitmap_top + nRise)) << *p;
      EXPECT_EQ(lpGlyph->fX2 - lpGlyph->fX1, (float)g->bitmap.width) << *p;
      EXPECT_EQ(lpGlyph->fY2 - lpGlyph->fY1, (float)g->bitmap.rows) << *p;
      fWidth += (float)(g->advance.x / 64);
    }
    // The text holds pairs such as A, V that could kern, yet the width is the plain sum of the
    // advances, because a font does not kern by default.
    EXPECT_EQ(font.getStringWidth(lpszText, 0, 1, K_ENCODING_ANSI, nullptr, true), fWidth) << nPixels;
    // The answer is 0 even though the glyph's own fXOffset carries FreeType's left bearing, as
    // compared in the loop above.
    EXPECT_EQ(font.getCharXOffset('j'), 0.0f);
  }
}

TEST_F(TrueTypeTest, PagesHoldFreeTypeCoverageByteForByte) {
  KTrueText font;
  ASSERT_TRUE(font.loadFontFile(dejaVuPath().c_str()));
  font.setPixelHeight(16);
  Reference ref(dejaVuPath(), 16);
  for (int32_t c : {0x48, 0x65, 0x6C, 0x6F, 0x67, 0x40, 0xE9, 0xFFFD}) {
    FT_GlyphSlot g = ref.render(c);
    const KTrueTextGlyph *lpGlyph = glyphOf(font, c);
    ASSERT_NE(lpGlyph, nullptr);
    RecordingGraphic *lpPage = pageOf(font, lpGlyph);
    ASSERT_NE(lpPage, nullptr);
    // Mismatches are counted and checked once per character, so a wrong page gives one failure and
    // not one for every pixel.
    int nMismatches = 0;
    for (unsigned y = 0; y < g->bitmap.rows; y++)
      for (unsigned x = 0; x < g->bitmap.width; x++) {
        const unsigned char *p = lpPage->pixel((int32_t)lpGlyph->fX1 + (int32_t)x, (int32_t)lpGlyph->fY1 + (int32_t)y);
        // Rows are stepped by the pitch and not by the width, since FreeType may pad a row.
        unsigned char nCoverage = g->bitmap.buffer[y * g->bitmap.pitch + x];
        // Alpha must equal the coverage everywhere. The colour must be white only where something
        // is covered; under an alpha of 0 it is left open.
        if (p[3] != nCoverage || (nCoverage && (p[0] != 255 || p[1] != 255 || p[2] != 255))) nMismatches++;
      }
    EXPECT_EQ(nMismatches, 0) << c;
  }
  EXPECT_TRUE(((RecordingGraphic *)font.getPage(0))->bTrueColorUpload);
}

TEST_F(TrueTypeTest, DrawingPlacesGlyphsAtFreeTypePenPositions) {
  KTrueText font;
  ASSERT_TRUE(font.loadFontFile(dejaVuPath().c_str()));
  font.setPixelHeight(20);
  Reference ref(dejaVuPath(), 20);
  font.drawString("Hello", 10, 30, 0, K_ENCODING_ANSI);
  // A font without effects draws one quad for each glyph, in text order, which lets the loop pair
  // quad i with letter i.
  ASSERT_EQ(textDevice().quads.size(), 5u);
  // The pen moves by whole advances while each quad is shifted by its own left bearing. With a
  // bearing of 2 and an advance of 15, the first quad would lie at 12 and the pen would go on to
  // 25.
  int32_t nPen = 10;
  for (int i = 0; i < 5; i++) {
    FT_GlyphSlot g = ref.render("Hello"[i]);
    EXPECT_EQ(textDevice().quads[i].dx, (float)(nPen + g->bitmap_left)) << i;
    nPen += (int32_t)(g->advance.x / 64);
  }
}

TEST_F(TrueTypeTest, TwelvePointsAreSixteenPixels) {
  KTrueText font;
  ASSERT_TRUE(font.loadFontFile(dejaVuPath().c_str()));
  font.setPointHeight(12);
  // A point is 1/72 inch, so 12 points come to 16 pixels at 96 pixels to the inch: 12 * 96 / 72.
  EXPECT_EQ(font.getFace()->size->metrics.x_ppem, 16);
  // Without a size the pages are built at 12 points.
  KTrueText unsized;
  ASSERT_TRUE(unsized.loadFontFile(dejaVuPath().c_str()));
  // Both measurements have to work although no size was ever set on this font.
  EXPECT_GT(unsized.getHeight(), 0);
  EXPECT_GT(unsized.getStringWidth("A", 0, 1, K_ENCODING_ANSI, nullptr, false), 0.0f);
  EXPECT_EQ(unsized.getFace()->size->metrics.x_ppem, 16);
}

TEST_F(TrueTypeTest, ByteOrderMarksDrawNothingAndMissingCharactersDrawTheReplacement) {
  KTrueText font;
  ASSERT_TRUE(font.loadFontFile(dejaVuPath().c_str()));
  font.setPixelHeight(16);
  EXPECT_FALSE(font.hasCharacter(0xFEFF));
  // hasCharacter() asks the face and not the character set: U+0416 is outside the set here and
  // still answers true.
  EXPECT_TRUE(font.hasCharacter(0x416));
  // The literal is split before the B because B is a hexadecimal digit and would otherwise be read
  // as part of the escape. The three bytes are U+FEFF in UTF-8, so just A and B leave quads.
  font.drawString("A\xEF\xBB\xBF" "B", 0, 0, 0, K_ENCODING_UTF8);
  EXPECT_EQ(textDevice().quads.size(), 2u);
  textDevice().reset();
  font.drawString("\xD0\x96", 0, 0, 0, K_ENCODING_UTF8);  // U+0416 is not in the set
  ASSERT_EQ(textDevice().quads.size(), 1u);
  const KTrueTextGlyph *lpReplacement = glyphOf(font, 0xFFFD);
  ASSERT_NE(lpReplacement, nullptr);
  // The source rectangle tells which glyph was drawn, so equal corners mean the replacement was
  // taken from the page.
  EXPECT_EQ(textDevice().quads[0].sx1, lpReplacement->fX1);
  EXPECT_EQ(textDevice().quads[0].sy1, lpReplacement->fY1);
}

// The font's bytes with every character map relabelled Macintosh Roman
// (platform 1, encoding 0), and no glyph names to make a Unicode map from.
std::string withRomanCharacterMaps(const std::string &font) {
  std::string bytes = font;
  // Numbers in a font file are big-endian. The casts to unsigned char matter where char is signed:
  // a byte of 0x80 or more would otherwise extend its sign over the higher bits.
  auto be16 = [&](size_t at) { return (size_t)((unsigned char)bytes[at] << 8 | (unsigned char)bytes[at + 1]); };
  auto be32 = [&](size_t at) { return be16(at) << 16 | be16(at + 2); };
  size_t nTables = be16(4);
  // The table records start at byte 12 and take 16 bytes each: the tag, a checksum, the table's
  // offset at byte 8 and its length.
  for (size_t i = 0; i < nTables; i++) {
    size_t nRecord = 12 + i * 16;
    if (bytes.compare(nRecord, 4, "post") == 0) {
      size_t nPost = be32(nRecord + 8);
      // The four bytes make version 3.0 of the table, the one that stores no glyph names.
      bytes[nPost] = 0;
      bytes[nPost + 1] = 3;
      bytes[nPost + 2] = 0;
      bytes[nPost + 3] = 0;
    }
    if (bytes.compare(nRecord, 4, "cmap") != 0) continue;
    // The map count is at byte 2 of the table and the entries start at byte 4, 8 bytes each:
    // platform, encoding and offset. Only the first two are overwritten, so each map keeps its
    // contents and its place.
    size_t nCmap = be32(nRecord + 8), nSubtables = be16(nCmap + 2);
    for (size_t k = 0; k < nSubtables; k++) {
      size_t nEntry = nCmap + 4 + k * 8;
      bytes[nEntry] = 0;
      bytes[nEntry + 1] = 1;
      bytes[nEntry + 2] = 0;
      bytes[nEntry + 3] = 0;
    }
  }
  return bytes;
}

TEST_F(TrueTypeTest, AFaceWithoutAUnicodeMapDrawsThroughAppleRoman) {
  std::string path = workFile("roman.ttf");
  ASSERT_TRUE(writeFile(path, withRomanCharacterMaps(readFile(dejaVuPath()))));
  KTrueText font;
  ASSERT_TRUE(font.loadFontFile(path.c_str()));
  ASSERT_NE(font.getFace()->charmap, nullptr);
  // This shows the fallback was really taken. Without it the drawing below could succeed through a
  // Unicode map and prove nothing.
  EXPECT_EQ(font.getFace()->charmap->encoding, FT_ENCODING_APPLE_ROMAN);
  font.setPixelHeight(16);
  font.drawString("Hi", 0, 0, 0, K_ENCODING_ANSI);
  ASSERT_EQ(textDevice().quads.size(), 2u);
  // Different widths mean two different glyphs. If the lookup failed, both letters would draw the
  // same replacement box.
  EXPECT_NE(textDevice().quads[0].sx2 - textDevice().quads[0].sx1, textDevice().quads[1].sx2 - textDevice().quads[1].sx1);
  EXPECT_GT(font.getCharAdvance('H', 0), font.getCharAdvance('i', 0));
}

TEST_F(TrueTypeTest, KerningPairsMatchFreeTypesDefaultKerning) {
  Reference ref(dejaVuPath(), 16);
  // With a null second argument the reader stores nothing and just counts the pairs, so the caller
  // can learn the number first.
  EXPECT_EQ(KTrueText::readKernSubtables(ref.face, nullptr), 2727);
  for (int32_t nPixels : {12, 16, 30}) {
    // The values are scaled to the face's current size, so the pairs are loaded anew for each
    // size, while their count stays the same.
    FT_Set_Pixel_Sizes(ref.face, 0, (FT_UInt)nPixels);
    int32_t nCount = 0;
    KTrueTextKernPair *lpPairs = nullptr;
    ASSERT_EQ(KTrueText::loadKerningPairs(ref.face, &nCount, &lpPairs), 0);
    ASSERT_EQ(nCount, 2727);
    int nMismatches = 0, nNonZero = 0;
    for (int32_t i = 0; i < nCount; i++) {
      FT_Vector kerning;
      FT_Get_Kerning(ref.face, lpPairs[i].nLeft, lpPairs[i].nRight, FT_KERNING_DEFAULT, &kerning);
      nMismatches += kerning.x != lpPairs[i].nValue;
      nNonZero += lpPairs[i].nValue != 0;
    }
    EXPECT_EQ(nMismatches, 0) << nPixels;
    // Guards the comparison above, which a run of zeros on both sides would also pass.
    EXPECT_GT(nNonZero, 100) << nPixels;
    // The array belongs to the caller once loadKerningPairs() has answered 0.
    delete[] lpPairs;
  }
  int32_t nCount;
  KTrueTextKernPair *lpPairs;
  // A missing face and a missing count pointer are told apart by their codes; 0 is kept for
  // success.
  EXPECT_EQ(KTrueText::loadKerningPairs(nullptr, &nCount, &lpPairs), 35);
  EXPECT_EQ(KTrueText::loadKerningPairs(ref.face, nullptr, &lpPairs), 6);

  // Through the font, kerning is off unless asked for.
  KTrueText font;
  ASSERT_TRUE(font.loadFontFile(dejaVuPath().c_str()));
  font.setPixelHeight(30);
  EXPECT_EQ(font.getKerning('A', 'V'), 0.0f);
  font._bKerning = true;
  // The flag is a plain field, so setting it does not touch what is already built. The font has to
  // be marked before the next measurement takes the change in.
  font.markPagesForRebuild();
  FT_Set_Pixel_Sizes(ref.face, 0, 30);
  FT_Vector kerning;
  FT_Get_Kerning(ref.face, FT_Get_Char_Index(ref.face, 'A'), FT_Get_Char_Index(ref.face, 'V'), FT_KERNING_DEFAULT,
                 &kerning);
  // With a kerning of 0 the next check would hold even if the font ignored the pair.
  ASSERT_NE(kerning.x, 0);
  // The kerning is in 1/64 pixel: a value of -128 would make the string 2 pixels narrower than its
  // two advances.
  EXPECT_EQ(font.getStringWidth("AV", 0, 1, K_ENCODING_ANSI, nullptr, false),
            font.getCharAdvance('A', 0) + font.getCharAdvance('V', 0) + kerning.x / 64.0f);
}

TEST_F(TrueTypeTest, TheKernReaderStaysInsideADamagedTable) {
  Reference ref(dejaVuPath(), 16);
  TT_Face lpTT = (TT_Face)ref.face;
  // The face's own table is kept and put back at the end, because FreeType releases it together
  // with the face and must not be handed the vector's memory. Until then only EXPECT is used: an
  // ASSERT would return before the fields are restored.
  FT_Byte *lpSaved = lpTT->kern_table;
  FT_ULong nSavedSize = lpTT->kern_table_size;
  // One format-0 subtable claiming 1000 pairs in a table that holds 2.
  std::vector<FT_Byte> table = {0, 0, 0, 1,  0, 0, 0, 26, 0, 1,  0x03, 0xE8, 0, 0, 0, 0,
                                0, 0, 0, 4, 0, 5, 0xFF, 0xF0, 0, 6, 0, 7, 0, 9};
  lpTT->kern_table = table.data();
  lpTT->kern_table_size = table.size();
  EXPECT_EQ(KTrueText::readKernSubtables(ref.face, nullptr), 2);
  // A length that runs past the end is cut to it; a zero length ends the reading.
  table[7] = 200;
  // Byte 7 is the low byte of the subtable's length. A length of 200 would end at byte 204 of 30,
  // so the cut brings back the same two pairs.
  EXPECT_EQ(KTrueText::readKernSubtables(ref.face, nullptr), 2);
  table[7] = 0;
  EXPECT_EQ(KTrueText::readKernSubtables(ref.face, nullptr), 0);
  // Three bytes are too short even for the table's header of 4.
  lpTT->kern_table_size = 3;
  EXPECT_EQ(KTrueText::readKernSubtables(ref.face, nullptr), 0);
  lpTT->kern_table = lpSaved;
  lpTT->kern_table_size = nSavedSize;
}

TEST_F(TrueTypeTest, TheCharacterSetGrowsFromTheTextsAndStopsWhenFull) {
  // The second text is U+00E9, U+4E00, the byte order mark and U+FFFD. The mark is left out and
  // U+FFFD is in the set already, so two characters are new. The null entry is skipped.
  const char *texts[] = {"abc", "\xC3\xA9\xE4\xB8\x80\xEF\xBB\xBF\xEF\xBF\xBD", nullptr};
  EXPECT_TRUE(KTrueText::setCharacterSet(3, texts, K_ENCODING_UTF8));
  // The 97 are U+FFFD and the 96 characters U+0020..U+007F. The Latin letters from SetUp() are
  // gone: a call replaces the set and does not add to it.
  EXPECT_EQ(KTrueText::getCharacterSetCount(), 97 + 2);  // U+00E9 and U+4E00
  const int32_t *lpSet = KTrueText::getCharacterSet();
  // Strictly rising order also shows that no character is in the set twice.
  for (int32_t i = 1; i < KTrueText::getCharacterSetCount(); i++) EXPECT_LT(lpSet[i - 1], lpSet[i]);
  KTrueText font;
  // A font made after the call takes over the encoding of the texts as its own.
  EXPECT_EQ(font.getEncoding(), K_ENCODING_UTF8);

  // More code points than the set holds.
  std::vector<int32_t> many;
  for (int32_t c = 0x4E00; c < 0x4E00 + 2100; c++) many.push_back(c);
  many.push_back(0);
  const char *lpszMany = (const char *)many.data();
  // The answer is false because characters were dropped, yet the set stays usable and is filled to
  // its limit.
  EXPECT_FALSE(KTrueText::setCharacterSet(1, &lpszMany, K_ENCODING_UTF32));
  EXPECT_EQ(KTrueText::getCharacterSetCount(), K_TRUETEXT_MAXCHARSET);
}

TEST_F(TrueTypeTest, TheGlyphTableFollowsTheSetOfEachBuild) {
  KTrueText font;  // made while the set is small
  ASSERT_TRUE(font.loadFontFile(dejaVuPath().c_str()));
  font.setPixelHeight(12);
  // The default set has 225 characters; the Cyrillic one below asks for 97 + 256 = 353.
  int32_t nSmall = font.getGlyphCount();
  std::vector<int32_t> cyrillic;
  for (int32_t c = 0x400; c < 0x500; c++) cyrillic.push_back(c);
  cyrillic.push_back(0);
  const char *lpszText = (const char *)cyrillic.data();
  KTrueText::setCharacterSet(1, &lpszText, K_ENCODING_UTF32);
  // Changing the shared set does not reach a font that is already built, so the font has to be
  // marked.
  font.markPagesForRebuild();
  EXPECT_GT(font.getCharAdvance(0x416, 0), 0.0f);
  EXPECT_GT(font.getGlyphCount(), nSmall);
  // Differing indices show that the letter has a glyph of its own. An advance above 0 alone could
  // come from the replacement.
  EXPECT_NE(font.findGlyph(0x416), font.findGlyph(0xFFFD));
}

// A set of n code points that DejaVu Sans maps, after the basic ones.
void useManyCharacters(int32_t nCount) {
  Reference ref(dejaVuPath());
  std::vector<int32_t> codes;
  FT_UInt nIndex;
  // FreeType reports the end of the map with a glyph index of 0, which also ends the loop if the
  // face has fewer characters than asked for.
  for (FT_ULong c = FT_Get_First_Char(ref.face, &nIndex); nIndex && (int32_t)codes.size() < nCount;
       c = FT_Get_Next_Char(ref.face, c, &nIndex))
    if (c > 0x7F) codes.push_back((int32_t)c);
  codes.push_back(0);
  const char *lpszText = (const char *)codes.data();
  // The basic characters come on top of these, so asking for the full limit offers more than fits
  // and leaves the set full.
  KTrueText::setCharacterSet(1, &lpszText, K_ENCODING_UTF32);
}

TEST_F(TrueTypeTest, PagesArePackedAgainOnLargerPagesWhenTheyWouldBeTooMany) {
  useManyCharacters(K_TRUETEXT_MAXCHARSET);
  LogCapture log;
  {
    KTrueText font;  // 12 pixels: would need a 6th page of 256
    ASSERT_TRUE(font.loadFontFile(dejaVuPath().c_str()));
    font.setPixelHeight(12);
    // The page size doubles when the glyphs need too many pages, from 256 to 512 and then to 1024,
    // and the packing starts again at the new size.
    EXPECT_EQ(font.getPageSize(), 512);
    EXPECT_LE(font.getPageCount(), 5);
    EXPECT_EQ(font.getGlyphCount(), K_TRUETEXT_MAXCHARSET);
  }
  {
    KTrueText font;  // 20 pixels with wide margins: would need a 9th page of 512
    ASSERT_TRUE(font.loadFontFile(dejaVuPath().c_str()));
    // The margin is set before the size, so that the first build already counts it.
    font._fGlyphMargin = 12;
    font.setPixelHeight(20);
    EXPECT_EQ(font.getPageSize(), 1024);
    EXPECT_EQ(font.getGlyphCount(), K_TRUETEXT_MAXCHARSET);
  }
  EXPECT_EQ(log.count("maximum graphics per font reached"), 0);
  {
    KTrueText font;  // too much even on 1024 pixels
    ASSERT_TRUE(font.loadFontFile(dejaVuPath().c_str()));
    font._fGlyphMargin = 30;
    font.setPixelHeight(30);
    // There is no larger page to go to, so the font stops at 8 pages and leaves out the glyphs
    // that did not fit.
    EXPECT_EQ(font.getPageCount(), 8);
    EXPECT_LT(font.getGlyphCount(), K_TRUETEXT_MAXCHARSET);
    // The warning comes once for the font, not once for each character left out.
    EXPECT_EQ(log.count("KTrueText: " + dejaVuPath() +
                        ": maximum graphics per font reached, some characters will be missing, WARNING."),
              1);
    // The glyphs never overlap: every rectangle of a page is apart from the others.
    const KTrueTextGlyph *g = font.getGlyphs();
    int nOverlaps = 0;
    // Each pair is compared once. The comparisons are strict, so boxes that only touch are apart:
    // 0..10 and 10..20 do not overlap.
    for (int32_t i = 0; i < font.getGlyphCount(); i++)
      for (int32_t j = i + 1; j < font.getGlyphCount(); j++)
        if (g[i].nPage == g[j].nPage && g[i].fX1 < g[j].fX2 && g[j].fX1 < g[i].fX2 && g[i].fY1 < g[j].fY2 &&
            g[j].fY1 < g[i].fY2)
          nOverlaps++;
    EXPECT_EQ(nOverlaps, 0);
  }
}

TEST_F(TrueTypeTest, GradientRowsTakeTheStopsColours) {
  KTrueText font;
  ASSERT_TRUE(font.loadFontFile(dejaVuPath().c_str()));
  font._nGradientStops = 2;
  // A stop is a position from 0 at the top to 1 at the bottom, followed by red, green, blue and
  // alpha. Here red runs into blue.
  font._gradient[0] = {0, {1, 0, 0, 1}};
  font._gradient[1] = {1, {0, 0, 1, 1}};
  font.setPixelHeight(30);
  const KTrueTextGlyph *lpGlyph = glyphOf(font, 'I');
  RecordingGraphic *lpPage = pageOf(font, lpGlyph);
  const unsigned char *lpTop = lpPage->pixel((int32_t)lpGlyph->fX1 + 1, (int32_t)lpGlyph->fY1);
  const unsigned char *lpBottom = lpPage->pixel((int32_t)lpGlyph->fX1 + 1, (int32_t)lpGlyph->fY2 - 1);
  EXPECT_GT(lpTop[0], 150);
  EXPECT_LT(lpTop[2], 100);
  EXPECT_GT(lpBottom[2], lpBottom[0]);
  // Neither stop has any green, so no mixture of them may show some.
  EXPECT_EQ(lpTop[1], 0);
}

TEST_F(TrueTypeTest, GlowAndShadowGrowGlyphBoxesAndWidths) {
  KTrueText plain, glowing, shadowed;
  for (KTrueText *lpFont : {&plain, &glowing, &shadowed}) ASSERT_TRUE(lpFont->loadFontFile(dejaVuPath().c_str()));
  glowing._nGlowRadius = 3;
  glowing._fGlowColor[0] = glowing._fGlowColor[3] = 1;
  shadowed._nShadowSpread = 1;
  shadowed._nShadowX = 4;
  shadowed._nShadowY = 2;
  shadowed._fShadowColor[3] = 1;
  for (KTrueText *lpFont : {&plain, &glowing, &shadowed}) lpFont->setPixelHeight(20);
  const KTrueTextGlyph *p = glyphOf(plain, 'A'), *g = glyphOf(glowing, 'A'), *s = glyphOf(shadowed, 'A');
  // Glow 3: 5 pixels on every side. Shadow (4, 2) spread 1: 7 across, 5 up and down.
  EXPECT_EQ(g->fX2 - g->fX1, p->fX2 - p->fX1 + 10);
  EXPECT_EQ(g->fY2 - g->fY1, p->fY2 - p->fY1 + 10);
  // The offset moves left by the same 5 pixels, which keeps the letter itself where the plain font
  // draws it.
  EXPECT_EQ(g->fXOffset, p->fXOffset - 5);
  EXPECT_EQ(s->fX2 - s->fX1, p->fX2 - p->fX1 + 14);
  EXPECT_EQ(s->fY2 - s->fY1, p->fY2 - p->fY1 + 10);
  EXPECT_EQ(glowing.getStringWidth("A", 0, 1, K_ENCODING_ANSI, nullptr, false),
            plain.getStringWidth("A", 0, 1, K_ENCODING_ANSI, nullptr, false));
  glowing.setMetricsMode(1);
  // Metrics mode 1 counts the effect's reach in the width, but on one side only: 5 more and not
  // 10.
  EXPECT_EQ(glowing.getStringWidth("A", 0, 1, K_ENCODING_ANSI, nullptr, false),
            plain.getStringWidth("A", 0, 1, K_ENCODING_ANSI, nullptr, false) + 5);
  // The glow's colour surrounds the glyph on its page.
  RecordingGraphic *lpPage = nullptr;
  const KTrueTextGlyph *h = glyphOf(glowing, 'H');
  lpPage = pageOf(glowing, h);
  // The box begins 5 pixels left of the letter, so column 4 is the last one before the stem, and
  // half the height is well within it.
  const unsigned char *lpEdge = lpPage->pixel((int32_t)h->fX1 + 4, (int32_t)(h->fY1 + h->fY2) / 2);
  EXPECT_GT(lpEdge[3], 0);
  // The fill is white, with equal red and green; more red than green can come only from the glow.
  EXPECT_GT(lpEdge[0], lpEdge[1]);
}

TEST_F(TrueTypeTest, ShaderOutlinePagesHoldFillInRedAndStrokeInGreen) {
  KTrueText font;
  ASSERT_TRUE(font.loadFontFile(dejaVuPath().c_str()));
  font._bShaderOutline = true;
  font._fOutlineThickness = 1.5f;
  font.setPixelHeight(20);
  Reference ref(dejaVuPath(), 20);
  FT_GlyphSlot slot = ref.render('O');
  const KTrueTextGlyph *lpGlyph = glyphOf(font, 'O');
  RecordingGraphic *lpPage = pageOf(font, lpGlyph);
  int nMismatches = 0, nStrokeOnly = 0;
  for (unsigned y = 0; y < slot->bitmap.rows; y++)
    for (unsigned x = 0; x < slot->bitmap.width; x++) {
      const unsigned char *p = lpPage->pixel((int32_t)lpGlyph->fX1 + (int32_t)x, (int32_t)lpGlyph->fY1 + (int32_t)y);
      nMismatches += p[0] != slot->bitmap.buffer[y * slot->bitmap.pitch + x];
      // Pixels with stroke but no fill inside the letter's own box. The hollow of the O has them,
      // which is why this letter is used.
      nStrokeOnly += p[0] == 0 && p[1] > 0;
    }
  EXPECT_EQ(nMismatches, 0);
  EXPECT_GT(nStrokeOnly, 0);
  // The stroke reaches beyond the fill's box.
  const unsigned char *lpOutside = lpPage->pixel((int32_t)lpGlyph->fX1 - 1, (int32_t)(lpGlyph->fY1 + lpGlyph->fY2) / 2);
  // The O is widest at half its height, so a stroke of 1.5 pixels reaches the column just left of
  // the box there.
  EXPECT_GT(lpOutside[1], 0);
  EXPECT_EQ(lpOutside[0], 0);
}

TEST_F(TrueTypeTest, StringHeightsByMetricsMode) {
  KTrueText font;
  ASSERT_TRUE(font.loadFontFile(dejaVuPath().c_str()));
  font.setPixelHeight(20);
  const KTrueTextGlyph *lpGlyph = glyphOf(font, 'g');
  // The offset plus the box height is how far the glyph reaches below the top of the line: an
  // offset of 8 and a box of 15 give 23.
  float fExtent = lpGlyph->fY2 - lpGlyph->fY1 + lpGlyph->fYOffset;
  EXPECT_EQ(font.getStringHeight("g", K_ENCODING_ANSI), (float)font.getHeight());
  font.setMetricsMode(2);
  EXPECT_EQ(font.getStringHeight("g", K_ENCODING_ANSI), fExtent);
  font.setMetricsMode(1);
  // Mode 1 takes the larger of the two heights, so a glyph that reaches below the line is still
  // counted in full.
  EXPECT_EQ(font.getStringHeight("g", K_ENCODING_ANSI), fExtent > font.getHeight() ? fExtent : font.getHeight());
}

TEST_F(TrueTypeTest, FilesThatAreNotFontsAreRefused) {
  LogCapture log;
  KTrueText font;
  EXPECT_FALSE(font.loadFontFile(workFile("absent.ttf").c_str()));
  ASSERT_TRUE(writeFile(workFile("text.ttf"), "not a font at all"));
  EXPECT_FALSE(font.loadFontFile(workFile("text.ttf").c_str()));
  // The first 300 bytes still begin like a font, so this file gets past a check of its start and
  // has to fail on what is cut off.
  std::string cut = readFile(dejaVuPath()).substr(0, 300);
  ASSERT_TRUE(writeFile(workFile("cut.ttf"), cut));
  EXPECT_FALSE(font.loadFontFile(workFile("cut.ttf").c_str()));
  EXPECT_EQ(font.getHeight(), 0);
  // A font that failed to load can still be measured and drawn with; it has no height and leaves
  // no quads.
  font.drawString("abc", 0, 0, 0);
  EXPECT_TRUE(textDevice().quads.empty());
  // One entry for each refused file. Drawing with the empty font adds none.
  EXPECT_EQ(log.entries().size(), 3u);
}

TEST_F(TrueTypeTest, AFailedSeekIsAnError) {
  KTrueText font;
  ASSERT_TRUE(font.loadFontFile(dejaVuPath().c_str()));
  FT_Stream lpStream = font.getFace()->stream;
  // By FreeType's stream rules a count of 0 asks for a seek alone, and anything but 0 is an error.
  // The offset is one above the largest signed 32-bit number.
  EXPECT_NE(KTrueText::streamRead(lpStream, 0x80000000ul, nullptr, 0), 0ul);
  unsigned char bytes[4];
  // With a count above 0 the result is the number of bytes read. The stream still works after the
  // failed seek.
  EXPECT_EQ(KTrueText::streamRead(lpStream, 0, bytes, 4), 4ul);
  // This offset fits in 31 bits but lies far past the end of the file, so the read answers 0
  // bytes.
  EXPECT_EQ(KTrueText::streamRead(lpStream, 0x7FFFFFF0ul, bytes, 4), 0ul);
}

}  // namespace
