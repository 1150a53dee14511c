/*
 * Checks how picture pixels become texture texels and come back, and how a textured rectangle is
 * laid out for drawing. The texel cases build a KTexelSource from a small vector of pixels, run it
 * through encodeTexels and compare raw texel values, which pins the bit layout of the formats.
 * Quicker or partial routes, such as refreshing a copy, are compared with a plain encoding of the
 * same source. The geometry cases check the order of corners and count how often the spliced parts
 * cover each picture pixel. The helpers here keep no state between cases.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "render/KBlitGeometry.h"
#include "render/KGraphic.h"
#include "render/KTexels.h"
#include "render/KWindowCaps.h"

namespace {

// Packs a pixel as the image holds it, red in the lowest byte and alpha in the highest. Nothing is
// masked, so each argument must stay within 0 to 255 or it spills into the next channel.
uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | (g << 8) | (b << 16) | (a << 24); }

// Builds the support table of a device that offers just the given formats. A format that is not
// among the probed ones sets no entry and is silently ignored.
KTexelSupport only(std::vector<int32_t> formats) {
  KTexelSupport support = {};
  // The entries are combined with |= because the inner loop visits the whole table for each
  // format; a plain assignment would let a later format clear the entry of an earlier one.
  for (int32_t f : formats)
    for (int32_t i = 0; i < K_PROBED_FORMAT_COUNT; i++) support.bFormats[i] |= g_nProbedFormats[i] == f;
  return support;
}

// Each row gives the picture's needs and the supported formats. The rows with an empty or
// unsuitable list show that a format always comes back: an opaque true-colour picture with nothing
// supported still gets X1R5G5B5. One-bit alpha matters too: with only 25 supported, a picture with
// full alpha gets A4R4G4B4 and not A1R5G5B5.
TEST(Texels, FormatFollowsTheTableAndNeverPicksTwentyFourBits) {
  struct Case {
    bool bTrueColor, bAlpha, bOneBit;
    std::vector<int32_t> supported;
    int32_t nExpected;
  } cases[] = {
      {true, false, false, {20, 21, 22, 23, 24, 25, 26}, K_FORMAT_X8R8G8B8},
      {true, false, false, {20, 23}, K_FORMAT_R5G6B5},
      {true, false, false, {}, K_FORMAT_X1R5G5B5},
      {true, true, false, {21}, K_FORMAT_A8R8G8B8},
      {true, true, true, {25}, K_FORMAT_A1R5G5B5},
      {true, true, false, {25}, K_FORMAT_A4R4G4B4},
      {false, true, true, {21, 25}, K_FORMAT_A1R5G5B5},
      {false, true, true, {21}, K_FORMAT_A4R4G4B4},
      {false, false, false, {21, 22, 23}, K_FORMAT_R5G6B5},
      {false, false, false, {22}, K_FORMAT_X1R5G5B5},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(chooseTexelFormat(c.bTrueColor, c.bAlpha, c.bOneBit, only(c.supported)), c.nExpected)
        << c.bTrueColor << c.bAlpha << c.bOneBit;
  }
}

TEST(Texels, TextureSizesArePowersOfTwo) {
  // 100 rounds up to 128 and 30 to 32. With both flags false the smaller side is raised to the
  // larger one, giving 128x128; the first flag alone permits 128x32, and the second flag makes it
  // square again.
  KTextureSize size = getPictureTextureSize(100, 30, false, false);
  EXPECT_EQ(size.nWidth, 128);
  EXPECT_EQ(size.nHeight, 128);
  size = getPictureTextureSize(100, 30, true, false);
  EXPECT_EQ(size.nWidth, 128);
  EXPECT_EQ(size.nHeight, 32);
  size = getPictureTextureSize(100, 30, true, true);
  EXPECT_EQ(size.nHeight, 128);
  // The minimum size also keeps each side at 64 or more here: 30 would round to 32 but becomes 64,
  // and a width of 10 becomes 64 rather than 16.
  size = getMinimumTextureSize(100, 30, true);
  EXPECT_EQ(size.nWidth, 128);
  EXPECT_EQ(size.nHeight, 64);
  size = getMinimumTextureSize(10, 3, false);
  EXPECT_EQ(size.nWidth, 64);
  EXPECT_EQ(powerOfTwoAtLeast(1), 1);
  EXPECT_EQ(powerOfTwoAtLeast(513), 1024);
}

// Encodes a picture whole into texels and decodes them back as pixels.
std::vector<uint8_t> encode(const std::vector<uint32_t> &pixels, int32_t w, int32_t h, int32_t nFormat,
                            const uint32_t *lpMask = nullptr, bool bKey = false, uint32_t nKey = 0) {
  // Four bytes are reserved per texel whatever the format, so the buffer is large enough for the
  // widest one. The 0xcd filler keeps unwritten bytes from passing as zero texels.
  std::vector<uint8_t> texels((size_t)w * h * 4, 0xcd);
  KTexelSource source = {pixels.data(), lpMask, w, h, bKey, nKey};
  // The pitch is the packed row size of the format, so 16-bit texels fill only the front half of
  // the buffer and texel i lies at i times the texel size. A refused encoding is reported here,
  // but the filler is still returned.
  EXPECT_TRUE(encodeTexels(source, 0, 0, w, h, nFormat, texels.data(), w * getTexelBytes(nFormat)));
  return texels;
}

// Reads texel i, counted in texels and not bytes. Copying with memcpy avoids reading a byte buffer
// through a pointer of another type.
uint32_t texel32(const std::vector<uint8_t> &t, int i) {
  uint32_t v;
  memcpy(&v, &t[(size_t)i * 4], 4);
  return v;
}
// The same for formats of two bytes; it is only meaningful on rows encoded with a 16-bit format.
uint16_t texel16(const std::vector<uint8_t> &t, int i) {
  uint16_t v;
  memcpy(&v, &t[(size_t)i * 2], 2);
  return v;
}

TEST(Texels, ConversionsOfEachFormat) {
  // The channel values survive some reductions and not others: red 0xf8 >> 3 is 0x1f, green 0x84
  // is 0x21 in six bits but 0x10 in five, and blue 0x18 >> 3 is 0x03. In four bits each, alpha
  // first, they give 0x9f81.
  std::vector<uint32_t> pixel = {rgba(0xf8, 0x84, 0x18, 0x90)};
  EXPECT_EQ(texel32(encode(pixel, 1, 1, K_FORMAT_A8R8G8B8), 0), 0x90f88418u);
  // The unused byte of X8R8G8B8 still carries the source's alpha, so these texels equal those of
  // A8R8G8B8. The decoder is what ignores it.
  EXPECT_EQ(texel32(encode(pixel, 1, 1, K_FORMAT_X8R8G8B8), 0), 0x90f88418u);
  EXPECT_EQ(texel16(encode(pixel, 1, 1, K_FORMAT_R5G6B5), 0), (0x1f << 11) | (0x21 << 5) | 0x03);
  EXPECT_EQ(texel16(encode(pixel, 1, 1, K_FORMAT_X1R5G5B5), 0), (0x1f << 10) | (0x10 << 5) | 0x03);
  EXPECT_EQ(texel16(encode(pixel, 1, 1, K_FORMAT_A1R5G5B5), 0), 0x8000 | (0x1f << 10) | (0x10 << 5) | 0x03);
  EXPECT_EQ(texel16(encode(pixel, 1, 1, K_FORMAT_A4R4G4B4), 0), 0x9f81);

  // Back: 32-bit exactly, 16-bit shifted up with opaque alpha, A4R4G4B4 refused.
  uint32_t out = 0;
  std::vector<uint8_t> t = encode(pixel, 1, 1, K_FORMAT_A8R8G8B8);
  ASSERT_TRUE(decodeTexels(t.data(), 4, K_FORMAT_A8R8G8B8, 1, 1, &out, 1));
  EXPECT_EQ(out, pixel[0]);
  // The same bytes are read under the other format's name: the stored 0x90 is replaced by an
  // opaque 255.
  ASSERT_TRUE(decodeTexels(t.data(), 4, K_FORMAT_X8R8G8B8, 1, 1, &out, 1));
  EXPECT_EQ(out, rgba(0xf8, 0x84, 0x18, 255));
  t = encode(pixel, 1, 1, K_FORMAT_R5G6B5);
  ASSERT_TRUE(decodeTexels(t.data(), 2, K_FORMAT_R5G6B5, 1, 1, &out, 1));
  EXPECT_EQ(out, rgba(0xf8, 0x84, 0x18, 255));
  t = encode(pixel, 1, 1, K_FORMAT_A1R5G5B5);
  ASSERT_TRUE(decodeTexels(t.data(), 2, K_FORMAT_A1R5G5B5, 1, 1, &out, 1));
  // Green comes back as 0x80 and not 0x84, since 0x84 >> 3 is 0x10 and 0x10 << 3 is 0x80. The
  // sixth green bit of R5G6B5 is what kept 0x84 whole above.
  EXPECT_EQ(out, rgba(0xf8, 0x80, 0x18, 255));
  EXPECT_FALSE(decodeTexels(t.data(), 2, K_FORMAT_A4R4G4B4, 1, 1, &out, 1));
  EXPECT_FALSE(decodeTexels(t.data(), 3, K_FORMAT_R8G8B8, 1, 1, &out, 1));
  std::vector<uint8_t> none(4);
  KTexelSource source = {pixel.data(), pixel.data(), 1, 1, false, 0};
  EXPECT_FALSE(encodeTexels(source, 0, 0, 1, 1, K_FORMAT_R5G6B5, none.data(), 2));  // no mask in 5-6-5
}

TEST(Texels, TransparentPixelsBleedFromBelowFirstAndStayTransparent) {
  const uint32_t blue = rgba(0, 0, 255, 255), red = rgba(255, 0, 0, 255), clear = rgba(9, 9, 9, 0);
  // Column of three: blue above, red below the clear one.
  std::vector<uint32_t> column = {blue, clear, red};
  std::vector<uint8_t> t = encode(column, 1, 3, K_FORMAT_A8R8G8B8);
  // Only the colour is borrowed. The alpha stays 0, so the texel is still invisible, but filtering
  // at the edge blends with red and not with the clear pixel's own colour.
  EXPECT_EQ(texel32(t, 1), 0x00ff0000u);
  // Last row: from above; with nothing above or below, left then right.
  std::vector<uint32_t> bottom = {blue, clear};
  EXPECT_EQ(texel32(encode(bottom, 1, 2, K_FORMAT_A8R8G8B8), 1), 0x000000ffu);
  std::vector<uint32_t> row = {clear, clear, red};
  t = encode(row, 3, 1, K_FORMAT_A8R8G8B8);
  // The left neighbour is clear as well, so the search goes on to the right one and finds red.
  EXPECT_EQ(texel32(t, 1), 0x00ff0000u);
  // Borrowed colour does not travel on: the texel beside this one took red, yet its source pixel
  // is clear and so lends nothing.
  EXPECT_EQ(texel32(t, 0), 0x00090909u);  // no neighbour with alpha: its own colour
  // Opaque formats take no bleeding.
  EXPECT_EQ(texel32(encode(column, 1, 3, K_FORMAT_X8R8G8B8), 1), 0x00090909u);
}

// The common case goes four texels at a time: for every width and start
// column, with transparent pixels in every lane, it gives what the
// pixel-by-pixel conversion gives (taken here through a colour key that
// matches nothing). Texels in the image's own byte order are those, with red
// and blue exchanged, on either road.
TEST(Texels, FourAtATimeMatchesPixelByPixel) {
  // A width of 13 is three groups of four and one left over, so the ranges below cover whole
  // groups as well as every size of remainder.
  const int32_t w = 13, h = 3;
  std::vector<uint32_t> pixels;
  // Every fifth pixel is clear. As 13 is not a multiple of 5, the clear columns shift from row to
  // row: 0, 5, 10, then 2, 7, 12, then 4, 9.
  for (int32_t i = 0; i < w * h; i++) pixels.push_back(rgba(i * 19 % 256, i * 7 % 256, i * 3 % 256, i % 5 ? 200 : 0));
  KTexelSource fast = {pixels.data(), nullptr, w, h, false, 0};
  // The key needs a blue of 0xfe, while the largest blue above is 38 * 3 = 114, so no pixel can
  // match it.
  KTexelSource slow = {pixels.data(), nullptr, w, h, true, 0xfefefe};
  for (int32_t nFormat : {K_FORMAT_A8R8G8B8, K_FORMAT_X8R8G8B8})
    for (int32_t x1 = 0; x1 < 4; x1++)
      for (int32_t x2 = x1 + 1; x2 <= w; x2++) {
        // Both buffers start filled with 1 and are compared whole, so a texel written outside the
        // rectangle shows up as well as a wrong one inside it.
        std::vector<uint32_t> a((size_t)w * h, 1), b((size_t)w * h, 1);
        ASSERT_TRUE(encodeTexels(fast, x1, 0, x2, h, nFormat, (uint8_t *)a.data(), w * 4));
        ASSERT_TRUE(encodeTexels(slow, x1, 0, x2, h, nFormat, (uint8_t *)b.data(), w * 4));
        EXPECT_EQ(a, b) << nFormat << " " << x1 << ".." << x2;
        if (nFormat != K_FORMAT_A8R8G8B8) continue;
        // The rectangle is written from the start of each output row, whatever x1 is, so the first
        // x2 - x1 texels are exchanged. Going further would turn the filler 1 into 0x10000 and no
        // longer match.
        for (int32_t y = 0; y < h; y++) swapRedAndBlue(&a[(size_t)y * w], (size_t)(x2 - x1));
        for (const KTexelSource &source : {fast, slow}) {
          std::vector<uint32_t> c((size_t)w * h, 1);
          encodeTexelsRGBA(source, x1, 0, x2, h, (uint8_t *)c.data(), w * 4);
          EXPECT_EQ(a, c) << "image order " << x1 << ".." << x2 << (source.bKeyEnabled ? " keyed" : "");
        }
      }
}

// Refreshing a texel copy writes only what changed and answers its bounds,
// including a transparent texel whose colour comes from a changed neighbour.
TEST(Texels, RefreshAnswersTheChangedRectangle) {
  const int32_t w = 6, h = 5;
  struct {
    const char *lpszName;
    std::vector<int32_t> changed;  // indexes of changed pixels
    // The right and bottom edges are exclusive: index 2 * 6 + 3 is column 3, row 2, and gives {3,
    // 2, 4, 3}. When nothing changed the answer is inverted, {w, h, 0, 0}, so test for emptiness
    // before using it as an area.
    KTexelRect want;
  } cases[] = {
      {"none", {}, {w, h, 0, 0}},
      {"one", {2 * w + 3}, {3, 2, 4, 3}},
      {"corners", {0, w * h - 1}, {0, 0, w, h}},
      {"right column", {w - 1, 3 * w - 1}, {w - 1, 0, w, 3}},
      {"below a transparent pixel", {4 * w + 1}, {1, 3, 2, 5}},
  };
  for (const auto &c : cases) {
    std::vector<uint32_t> pixels;
    for (int32_t i = 0; i < w * h; i++) pixels.push_back(rgba(i, 2 * i, 3 * i, 255));
    pixels[3 * w + 1] = rgba(1, 1, 1, 0);  // takes the colour of the pixel below
    KTexelSource source = {pixels.data(), nullptr, w, h, false, 0};
    std::vector<uint32_t> copy((size_t)w * h);
    encodeTexels(source, 0, 0, w, h, K_FORMAT_A8R8G8B8, (uint8_t *)copy.data(), w * 4);
    // Inverting the colour bits guarantees a different pixel while leaving alpha alone, so the
    // clear pixel's borrowing rule is the same before and after.
    for (int32_t i : c.changed) pixels[(size_t)i] ^= 0x00ffffffu;
    KTexelRect r = refreshTexels(source, K_FORMAT_A8R8G8B8, copy.data());
    EXPECT_TRUE(r.nX1 == c.want.nX1 && r.nY1 == c.want.nY1 && r.nX2 == c.want.nX2 && r.nY2 == c.want.nY2)
        << c.lpszName << ": " << r.nX1 << "," << r.nY1 << " " << r.nX2 << "," << r.nY2;
    // The bounds alone could be right over stale texels, so the refreshed copy must also equal a
    // fresh encoding of the changed picture.
    std::vector<uint32_t> whole((size_t)w * h);
    encodeTexels(source, 0, 0, w, h, K_FORMAT_A8R8G8B8, (uint8_t *)whole.data(), w * 4);
    EXPECT_EQ(copy, whole) << c.lpszName;
  }
}

TEST(Texels, ColourKeyPerFormat) {
  const uint32_t red = rgba(255, 0, 0, 255);
  std::vector<uint32_t> pixels = {red, rgba(0, 255, 0, 255)};
  // The key carries no alpha, yet it matches the opaque red pixel 0xff0000ff, so only the three
  // colour bytes are compared.
  const uint32_t nKey = 0x0000ff;  // red is the lowest byte
  EXPECT_EQ(texel32(encode(pixels, 2, 1, K_FORMAT_A8R8G8B8, nullptr, true, nKey), 0) >> 24, 0u);
  EXPECT_EQ(texel16(encode(pixels, 2, 1, K_FORMAT_A1R5G5B5, nullptr, true, nKey), 0) & 0x8000, 0);
  EXPECT_EQ(texel16(encode(pixels, 2, 1, K_FORMAT_A4R4G4B4, nullptr, true, nKey), 0) & 0xf000, 0);
  // The keyed pixel takes its neighbour's colour rather than the key's.
  EXPECT_EQ(texel32(encode(pixels, 2, 1, K_FORMAT_A8R8G8B8, nullptr, true, nKey), 0), 0x0000ff00u);
  // Formats without alpha cannot show the key, so the keyed pixel keeps its own red: 0x1f << 11 is
  // 0xf800 here and 0x1f << 10 is 0x7c00 below.
  EXPECT_EQ(texel16(encode(pixels, 2, 1, K_FORMAT_R5G6B5, nullptr, true, nKey), 0), 0xf800);
  EXPECT_EQ(texel16(encode(pixels, 2, 1, K_FORMAT_X1R5G5B5, nullptr, true, nKey), 0), 0x7c00);
}

TEST(Texels, MaskGivesTheAlphaFromItsSecondByte) {
  std::vector<uint32_t> pixels = {rgba(10, 20, 30, 255), rgba(200, 100, 50, 0)};
  uint32_t mask[2] = {0x00002000u, 0x0000ff00u};
  std::vector<uint8_t> t = encode(pixels, 2, 1, K_FORMAT_A8R8G8B8, mask);
  EXPECT_EQ(texel32(t, 0) >> 24, 0x20u);
  // The mask replaces the picture's own alpha: this pixel has alpha 0, but its mask byte 0xff
  // makes it opaque, and 200, 100, 50 appear as c8, 64, 32.
  EXPECT_EQ(texel32(t, 1), 0xffc86432u);
  t = encode(pixels, 2, 1, K_FORMAT_X1R5G5B5, mask);
  // With a mask, the top bit of X1R5G5B5 is put to use: 0x20 leaves it clear and 0xff sets it.
  // Without a mask that bit stays 0.
  EXPECT_EQ(texel16(t, 0) & 0x8000, 0);
  EXPECT_EQ(texel16(t, 1) & 0x8000, 0x8000);
}

TEST(BlitGeometry, StripFlipsPositionsNotTextureCoordinates) {
  KBlitCorner strip[4];
  // The horizontal flip exchanges the x positions only. The first corner moves to the right edge,
  // 41.5, and still samples u = 0, which mirrors the picture on screen.
  makeBlitStrip(9.5f, -19.5f, 41.5f, -35.5f, 0, 0, 1, 1, true, false, strip);
  EXPECT_EQ(strip[0].x, 41.5f);
  EXPECT_EQ(strip[0].u, 0.0f);
  EXPECT_EQ(strip[3].x, 9.5f);
  EXPECT_EQ(strip[3].v, 1.0f);
}

TEST(BlitGeometry, SplicedPartsCoverTheRectangleOnce) {
  SplicePiece pieces[K_MAXSPLICEPIECES];
  int32_t nPieces = KGraphic::getSpliceLayout(800, 600, pieces);
  struct Case {
    // The cases take the whole picture, an inner area, a single pixel, and an area that starts
    // outside the picture at the top left.
    float sx1, sy1, sx2, sy2;
  } cases[] = {{0, 0, 800, 600}, {100, 400, 700, 550}, {511, 421, 512, 422}, {-20, -10, 300, 200}};
  for (const Case &c : cases) {
    KSplicedPart parts[K_MAXSPLICEPIECES];
    int32_t nParts = getSplicedParts(nPieces, pieces, 800, 600, c.sx1, c.sy1, c.sx2, c.sy2, 0, 0, false, false, parts);
    // The area's origin limited to the picture. Nothing left of or above the picture has pixels to
    // sample, so coverage is expected only from here on.
    float x0 = c.sx1 < 0 ? 0 : c.sx1, y0 = c.sy1 < 0 ? 0 : c.sy1;
    std::vector<int> covered((size_t)800 * 600, 0);
    for (int32_t i = 0; i < nParts; i++) {
      // Each part samples the same picture pixels as it covers.
      const SplicePiece *lpPiece = nullptr;
      for (int32_t p = 0; p < nPieces; p++) {
        if (pieces[p].nTexture != parts[i].nTexture) continue;
        // Turns a part's position back into a picture position; it amounts to adding sx1 and sy1.
        // With sx1 = -20, the part covering picture column 0 has fX = 20, and 20 + 0 - 20 is 0.
        float px = parts[i].fX + x0 - (c.sx1 < 0 ? -c.sx1 : 0), py = parts[i].fY + y0 - (c.sy1 < 0 ? -c.sy1 : 0);
        // The texture number alone is not enough: the part must also begin inside the piece, and
        // its texture position must have the same offset from the piece's corner as its picture
        // position.
        if (px >= pieces[p].fX1 && px < pieces[p].fX2 && py >= pieces[p].fY1 && py < pieces[p].fY2 &&
            parts[i].fTexX == px - pieces[p].fX1 + pieces[p].fTexX && parts[i].fTexY == py - pieces[p].fY1 + pieces[p].fTexY) {
          lpPiece = &pieces[p];
        }
      }
      EXPECT_NE(lpPiece, nullptr) << i;
      for (int y = 0; y < (int)parts[i].fHeight; y++)
        for (int x = 0; x < (int)parts[i].fWidth; x++)
          covered[(size_t)(parts[i].fY + y0 - (c.sy1 < 0 ? -c.sy1 : 0) + y) * 800 +
                  (size_t)(parts[i].fX + x0 - (c.sx1 < 0 ? -c.sx1 : 0) + x)]++;
    }
    for (int y = 0; y < 600; y++)
      for (int x = 0; x < 800; x++) {
        int expected = x >= x0 && x < c.sx2 && y >= y0 && y < c.sy2;
        // Exactly 1 is wanted inside and 0 outside, so both gaps and overlaps between parts fail.
        // ASSERT stops at the first bad pixel, as one wrong part could otherwise report many
        // thousands.
        ASSERT_EQ(covered[(size_t)y * 800 + x], expected) << x << "," << y << " case " << c.sx1;
      }
  }
}

}  // namespace
