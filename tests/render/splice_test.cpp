/*
 * Tests the splice functions of KGraphic: cutting a picture into pieces on square textures,
 * turning pieces into a draw list, reading a caller's list and clipping triangles to a piece.
 * Layouts and draw lists reach the tests as vectors through two small helpers, so whole lists
 * compare with one EXPECT_EQ. The strongest check writes a synthetic picture into texture memory
 * through its layout and reads it back through the draw list. One hand-written table for 800 x 600
 * serves the layout, draw list and clipping tests alike.
 */
#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <limits>
#include <vector>

#include "render/KGraphic.h"

// Found by argument lookup: the record lives in the global namespace.
bool operator==(const SplicePiece &a, const SplicePiece &b) {
  // Floats are compared exactly, so a NaN field makes a record unequal even to itself.
  return a.fX1 == b.fX1 && a.fY1 == b.fY1 && a.fX2 == b.fX2 && a.fY2 == b.fY2 && a.nTexture == b.nTexture &&
         a.fTexX == b.fTexX && a.fTexY == b.fTexY;
}

// Lets gtest print a failed record as numbers; it has to be global for the same lookup reason.
std::ostream &operator<<(std::ostream &out, const SplicePiece &p) {
  return out << "(" << p.fX1 << ", " << p.fY1 << ", " << p.fX2 << ", " << p.fY2 << ") t" << p.nTexture << " at ("
             << p.fTexX << ", " << p.fTexY << ")";
}

namespace {

// The buffer has room for one record past the maximum, as a layout may be followed by an all-zero
// end record. The count is checked with EXPECT because ASSERT can't be used in a function that
// returns a value.
std::vector<SplicePiece> layoutOf(uint32_t nWidth, uint32_t nHeight) {
  SplicePiece pieces[K_MAXSPLICEPIECES + 1];
  int32_t nCount = KGraphic::getSpliceLayout(nWidth, nHeight, pieces);
  EXPECT_GE(nCount, 1);
  EXPECT_LE(nCount, K_MAXSPLICEPIECES);
  return std::vector<SplicePiece>(pieces, pieces + nCount);
}

std::vector<SplicePiece> drawListOf(const std::vector<SplicePiece> &layout, float fWidth, float fHeight) {
  SplicePiece out[K_MAXSPLICEPIECES];
  int32_t nCount = KGraphic::getPiecesInRect((int32_t)layout.size(), layout.data(), fWidth, fHeight, out);
  return std::vector<SplicePiece>(out, out + nCount);
}

// Neighbours share one pixel: the first piece ends at row 512 and the second starts at row 511.
// The one-pixel-high records are gutters: {511, 421, 733, 422} puts a copy of picture row 421 at
// texel row 90, just above the piece that starts at texel row 91.
const std::vector<SplicePiece> g_tableA = {
    {0, 0, 512, 512, 0, 0, 0},       {0, 511, 512, 600, 1, 0, 0},     {511, 0, 800, 422, 1, 0, 90},
    {511, 421, 733, 600, 1, 290, 91}, {511, 421, 733, 422, 1, 290, 90}, {732, 421, 800, 600, 1, 290, 272},
    {732, 421, 800, 422, 1, 290, 271},
};

TEST(SpliceLayout, KnownSizes) {
  struct Case {
    uint32_t nWidth, nHeight;
    std::vector<SplicePiece> expected;
  };
  // A side that doesn't fill its texture gets a gutter repeating its last row or column: 100 x 100
  // stores row 99 again at texel row 100. In 640 x 480 the second piece starts at the shared
  // column 511 and is 640 - 511 = 129 wide, so its gutter lies at texel column 129. In the last
  // case both the size and the expected literal round to 4294967296 as floats, so they compare
  // equal.
  const Case cases[] = {
      {800, 600, g_tableA},
      {1024, 768,
       {{0, 0, 512, 512, 0, 0, 0}, {512, 0, 1024, 512, 1, 0, 0}, {0, 512, 512, 768, 2, 0, 0},
        {512, 512, 1024, 768, 3, 0, 0}}},
      {512, 512, {{0, 0, 512, 512, 0, 0, 0}}},
      {100, 100, {{0, 0, 100, 100, 0, 0, 0}, {0, 99, 100, 100, 0, 0, 100}, {99, 0, 100, 100, 0, 100, 0}}},
      {640, 480,
       {{0, 0, 512, 480, 0, 0, 0}, {0, 479, 512, 480, 0, 0, 480}, {511, 0, 640, 480, 1, 0, 0},
        {511, 479, 640, 480, 1, 0, 480}, {639, 0, 640, 480, 1, 129, 0}}},
      {4096, 4096, {{0, 0, 4096, 4096, 0, 0, 0}}},  // more than 32 textures: one whole piece
      {0, 0, {{0, 0, 0, 0, 0, 0, 0}}},
      {0, 700, {{0, 0, 0, 700, 0, 0, 0}}},
      {300, 0, {{0, 0, 300, 0, 0, 0, 0}}},
      {0xffffffffu, 0xffffffffu, {{0, 0, 4294967295.0f, 4294967295.0f, 0, 0, 0}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.nWidth << " x " << c.nHeight);
    EXPECT_EQ(layoutOf(c.nWidth, c.nHeight), c.expected);
  }
  // The fixed table belongs to 800 x 600 only; the swapped size must not pick it.
  EXPECT_NE(layoutOf(600, 800), g_tableA);

  // 2048 x 2048: sixteen whole textures, no shared rows or columns, no gutters.
  std::vector<SplicePiece> grid = layoutOf(2048, 2048);
  ASSERT_EQ(grid.size(), 16u);
  // One bit per texture and per grid cell. With exactly sixteen pieces, 0xffff in both masks
  // proves that none is used twice.
  uint32_t nTextures = 0, nCells = 0;
  for (const SplicePiece &p : grid) {
    EXPECT_TRUE(p.fX2 - p.fX1 == 512 && p.fY2 - p.fY1 == 512 && p.fTexX == 0 && p.fTexY == 0) << p;
    EXPECT_TRUE((int32_t)p.fX1 % 512 == 0 && (int32_t)p.fY1 % 512 == 0) << p;
    nTextures |= 1u << p.nTexture;
    // Cells count row by row, four to a row: a piece at (1024, 512) sets bit 1 * 4 + 2 = 6.
    nCells |= 1u << ((int32_t)p.fY1 / 512 * 4 + (int32_t)p.fX1 / 512);
  }
  EXPECT_EQ(nTextures, 0xffffu);
  EXPECT_EQ(nCells, 0xffffu);
  // The fixed tables are followed by one all-zero record.
  SplicePiece pieces[K_MAXSPLICEPIECES];
  // Filled with non-zero bytes first, so that zeros in record 7 can only come from the call.
  memset(pieces, 0xff, sizeof(pieces));
  KGraphic::getSpliceLayout(800, 600, pieces);
  EXPECT_EQ(pieces[7], (SplicePiece{0, 0, 0, 0, 0, 0, 0}));
}

TEST(SpliceLayout, DrawListOfTheFixedTable) {
  // Gutters are gone and shared pixels are drawn once: {511, 0, 800, 422} at texel (0, 90) becomes
  // {512, 0, 800, 422} at (1, 90), position and texel moving together. The order counts too: the
  // bottom left piece, second in the layout, comes last here.
  const std::vector<SplicePiece> expected = {
      {0, 0, 512, 512, 0, 0, 0},       {512, 0, 800, 422, 1, 1, 90},   {512, 422, 733, 600, 1, 291, 92},
      {733, 422, 800, 600, 1, 291, 273}, {0, 512, 512, 600, 1, 0, 1},
  };
  EXPECT_EQ(drawListOf(g_tableA, 800, 600), expected);
  EXPECT_TRUE(drawListOf(g_tableA, 0, 600).empty());
  EXPECT_TRUE(drawListOf(g_tableA, 800, -1).empty());
}

// A picture whose every pixel is told apart from its neighbours.
const uint32_t kColumnStep = 0x9E3779B1u;
// The column and row parts are joined by exclusive or, so pixelAt(x, y) equals pixelAt(x, 0) ^
// pixelAt(0, y). checkLayout relies on this to step along a row with one addition per pixel.
uint32_t pixelAt(int32_t x, int32_t y) { return (uint32_t)x * kColumnStep ^ (uint32_t)y * 0x85EBCA77u; }

// Checks one layout against the picture size: pieces inside the picture and
// their textures; every piece's texels hold its own pixels once all pieces
// (gutters included) are written; the draw list covers each pixel once and
// samples it back exactly.
void checkLayout(uint32_t nWidth, uint32_t nHeight, std::vector<uint32_t> &textures) {
  SCOPED_TRACE(testing::Message() << nWidth << " x " << nHeight);
  std::vector<SplicePiece> layout = layoutOf(nWidth, nHeight);
  // A single piece is the fall-back only when a side exceeds 512; a 512 x 512 picture also has one
  // piece but goes through the full check.
  if (layout.size() == 1 && (nWidth > 512 || nHeight > 512)) {
    EXPECT_EQ(layout[0], (SplicePiece{0, 0, (float)nWidth, (float)nHeight, 0, 0, 0}));
    return;  // the single-piece fall-back: the uploading graphic sizes one texture for it
  }
  const int32_t S = K_SPLICETEXTURESIZE;
  // ASSERT, not EXPECT: the loops below index the texture memory through raw pointers, so a record
  // out of range must end the check here.
  for (const SplicePiece &p : layout) {
    ASSERT_TRUE(p.fX1 >= 0 && p.fX1 < p.fX2 && p.fX2 <= nWidth && p.fY1 >= 0 && p.fY1 < p.fY2 && p.fY2 <= nHeight)
        << p;
    ASSERT_TRUE(p.nTexture >= 0 && p.nTexture < K_MAXSPLICEPIECES) << p;
    ASSERT_TRUE(p.fTexX >= 0 && p.fTexY >= 0 && p.fTexX + (p.fX2 - p.fX1) <= S && p.fTexY + (p.fY2 - p.fY1) <= S) << p;
  }
  // Row by row with the pixel stepped along it: some 300 million texels in
  // all, in a build without optimisation.
  auto texelRow = [&](int32_t t, int32_t u, int32_t v) { return textures.data() + ((size_t)t * S + v) * S + u; };
  for (const SplicePiece &p : layout)
    for (int32_t y = (int32_t)p.fY1; y < (int32_t)p.fY2; y++) {
      uint32_t *lpTexel = texelRow(p.nTexture, (int32_t)p.fTexX, (int32_t)p.fTexY + y - (int32_t)p.fY1);
      const uint32_t nRow = pixelAt(0, y);
      uint32_t nColumn = pixelAt((int32_t)p.fX1, 0);
      for (int32_t x = (int32_t)p.fX1; x < (int32_t)p.fX2; x++, nColumn += kColumnStep) *lpTexel++ = nColumn ^ nRow;
    }
  int nBadTexels = 0;
  // A second pass, begun only after every piece is written; checking while writing would miss a
  // later piece landing on an earlier one.
  for (const SplicePiece &p : layout)
    for (int32_t y = (int32_t)p.fY1; y < (int32_t)p.fY2; y++) {
      const uint32_t *lpTexel = texelRow(p.nTexture, (int32_t)p.fTexX, (int32_t)p.fTexY + y - (int32_t)p.fY1);
      const uint32_t nRow = pixelAt(0, y);
      uint32_t nColumn = pixelAt((int32_t)p.fX1, 0);
      for (int32_t x = (int32_t)p.fX1; x < (int32_t)p.fX2; x++, nColumn += kColumnStep)
        nBadTexels += *lpTexel++ != (nColumn ^ nRow);
    }
  EXPECT_EQ(nBadTexels, 0) << "a piece's texels were overwritten by another piece";

  // One counter per picture pixel. A byte is enough, as a draw list holds at most 32 entries.
  std::vector<uint8_t> covered((size_t)nWidth * nHeight, 0);
  int nBadSamples = 0;
  for (const SplicePiece &e : drawListOf(layout, (float)nWidth, (float)nHeight))
    for (int32_t y = (int32_t)e.fY1; y < (int32_t)e.fY2; y++) {
      uint8_t *lpCovered = covered.data() + (size_t)y * nWidth + (size_t)e.fX1;
      const uint32_t *lpTexel = texelRow(e.nTexture, (int32_t)e.fTexX, y - (int32_t)e.fY1 + (int32_t)e.fTexY);
      const uint32_t nRow = pixelAt(0, y);
      uint32_t nColumn = pixelAt((int32_t)e.fX1, 0);
      for (int32_t x = (int32_t)e.fX1; x < (int32_t)e.fX2; x++, nColumn += kColumnStep) {
        (*lpCovered++)++;
        nBadSamples += *lpTexel++ != (nColumn ^ nRow);
      }
    }
  EXPECT_EQ(nBadSamples, 0);
  size_t nNotOnce = 0;
  // Catches gaps (0) as well as overlaps (2 or more).
  for (uint8_t n : covered) nNotOnce += n != 1;
  EXPECT_EQ(nNotOnce, 0u) << "pixels not drawn exactly once";
}

TEST(SpliceLayout, EverySizeRoundTripsThroughItsTextures) {
  // The sides straddle the multiples of the texture size, where shared pixels and gutters come and
  // go.
  const uint32_t sides[] = {1, 2, 3, 100, 257, 511, 512, 513, 640, 1000, 1023, 1024, 1025, 1500, 2100};
  // Memory for the most textures a layout may use, allocated once and shared by all sizes.
  std::vector<uint32_t> textures((size_t)K_MAXSPLICEPIECES * K_SPLICETEXTURESIZE * K_SPLICETEXTURESIZE);
  for (uint32_t nWidth : sides)
    for (uint32_t nHeight : sides) checkLayout(nWidth, nHeight, textures);
  checkLayout(800, 600, textures);
  checkLayout(1024, 768, textures);
}

TEST(SpliceLayout, ExtremeShapesEnd) {
  // Reaching the end is part of the test: sizes up to 0xffffffff must neither loop on nor give
  // more than 32 pieces.
  const uint32_t sizes[][2] = {{1, 100000}, {100000, 1}, {1, 16384}, {8192, 2}, {65536, 65536}, {1, 0xffffffffu}};
  for (const auto &size : sizes) {
    SCOPED_TRACE(testing::Message() << size[0] << " x " << size[1]);
    std::vector<SplicePiece> layout = layoutOf(size[0], size[1]);
    for (const SplicePiece &p : layout)
      EXPECT_TRUE(p.fX1 >= 0 && p.fX2 <= size[0] && p.fY1 >= 0 && p.fY2 <= size[1]) << p;
  }
}

TEST(SpliceList, CallerListsAreReadSafely) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char *lpszName;
    std::vector<SplicePiece> given;
    int32_t nExpected;
  };
  const SplicePiece good = {0, 0, 10, 10, 0, 0, 0};
  // Two outcomes are told apart: a record whose x2 is not greater than x1 ends the list, while one
  // with a bad texture or an infinite value is skipped and reading goes on. NaN as x2 fails the
  // comparison and so ends the list, leaving the good record after it uncounted.
  const Case cases[] = {
      {"ends at x2 <= x1", {good, good, {5, 0, 5, 10, 0, 0, 0}, good}, 2},
      {"texture 32 and -1 left out", {good, {0, 0, 10, 10, 32, 0, 0}, {0, 0, 10, 10, -1, 0, 0}, good}, 2},
      {"texture 31 kept", {{0, 0, 10, 10, 31, 0, 0}, {0, 0, 0, 0, 0, 0, 0}}, 1},
      {"infinite values left out", {{0, 0, inf, 10, 0, 0, 0}, {0, 0, 10, 10, 0, inf, 0}, good, {}}, 1},
      {"NaN x2 ends the list", {good, {0, 0, nan, 10, 0, 0, 0}, good}, 1},
      {"NaN texel position left out", {{0, 0, 10, 10, 0, 0, nan}, good, {}}, 1},
      {"at most 32", std::vector<SplicePiece>(40, good), 32},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    std::vector<SplicePiece> given = c.given;
    // Forty good records never reach this end record; there the limit of 32 stops the reading.
    given.push_back({0, 0, 0, 0, 0, 0, 0});  // the end of a list shorter than 32
    SplicePiece out[K_MAXSPLICEPIECES];
    EXPECT_EQ(KGraphic::readSpliceList(given.data(), out), c.nExpected);
  }
  SplicePiece out[K_MAXSPLICEPIECES];
  EXPECT_EQ(KGraphic::readSpliceList(nullptr, out), 0);
}

// Half the absolute cross product of two edges, so the winding doesn't matter: (1, 1), (9, 1), (1,
// 9) gives 8 * 8 / 2 = 32.
double triangleArea(const float *t) {
  return fabs((double)(t[2] - t[0]) * (t[5] - t[1]) - (double)(t[4] - t[0]) * (t[3] - t[1])) / 2;
}

TEST(SpliceClip, TrianglesAgainstARectangle) {
  struct Case {
    const char *lpszName;
    float triangle[6];
    int32_t nExpected;  // -1: any number
    double fArea;       // area of the triangle inside the rectangle (0, 0)-(10, 10)
  };
  // With one corner out, the whole area is 36 and the tip beyond x = 10 is the triangle scaled by
  // 4 / 12, so 36 / 9 = 4 is lost and the remaining quad takes two triangles. With two corners
  // out, the cut at half height leaves a quarter of 50.
  const Case cases[] = {
      {"inside", {1, 1, 9, 1, 1, 9}, 1, 32},
      {"on the edges", {0, 0, 10, 0, 0, 10}, 1, 50},
      {"outside", {11, 11, 20, 11, 11, 20}, 0, 0},
      {"one corner out across the right edge", {2, 2, 14, 6, 2, 8}, 2, 36 - 4},
      {"two corners out across the bottom", {5, 5, 0, 15, 10, 15}, 1, 12.5},
      {"covering the whole rectangle", {-100, -100, 300, -100, -100, 300}, -1, 100},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    // Room for 16 triangles of three x, y corners each.
    float out[16 * 6];
    int32_t nCount = KGraphic::clipQuadToPiece(out, c.triangle, 0, 0, 10, 10);
    if (c.nExpected >= 0) {
      EXPECT_EQ(nCount, c.nExpected);
    }
    EXPECT_LE(nCount, 16);
    double fArea = 0;
    for (int32_t i = 0; i < nCount; i++) {
      fArea += triangleArea(out + i * 6);
      for (int k = 0; k < 6; k++) EXPECT_TRUE(out[i * 6 + k] >= 0 && out[i * 6 + k] <= 10) << out[i * 6 + k];
    }
    EXPECT_NEAR(fArea, c.fArea, 1e-3);
  }
  float out[16 * 6];
  const float inside[6] = {1, 1, 9, 1, 1, 9};
  ASSERT_EQ(KGraphic::clipQuadToPiece(out, inside, 0, 0, 10, 10), 1);
  // A triangle wholly inside comes back with the same values in the same corner order.
  for (int k = 0; k < 6; k++) EXPECT_EQ(out[k], inside[k]);
}

// A quad drawn over a spliced picture, clipped against every entry of its
// draw list, keeps its whole area.
TEST(SpliceClip, DrawListEntriesShareAQuadsArea) {
  std::vector<SplicePiece> entries = drawListOf(g_tableA, 800, 600);
  // Every corner lies outside the 800 x 600 picture, so the outer edges clip as well as the seams.
  const float quad[4][2] = {{-20, 30}, {790, -10}, {810, 580}, {40, 620}};
  const float tris[2][6] = {{quad[0][0], quad[0][1], quad[1][0], quad[1][1], quad[2][0], quad[2][1]},
                            {quad[0][0], quad[0][1], quad[2][0], quad[2][1], quad[3][0], quad[3][1]}};
  double fInside = 0;
  // The entries don't overlap, so their clipped areas must add up to the whole: a gap at a seam
  // would lower the sum, a doubled strip would raise it.
  for (const SplicePiece &e : entries)
    for (const auto &tri : tris) {
      float out[16 * 6];
      int32_t nCount = KGraphic::clipQuadToPiece(out, tri, e.fX1, e.fY1, e.fX2, e.fY2);
      for (int32_t i = 0; i < nCount; i++) fInside += triangleArea(out + i * 6);
    }
  // The same quad clipped to the whole picture.
  double fWhole = 0;
  for (const auto &tri : tris) {
    float out[16 * 6];
    int32_t nCount = KGraphic::clipQuadToPiece(out, tri, 0, 0, 800, 600);
    for (int32_t i = 0; i < nCount; i++) fWhole += triangleArea(out + i * 6);
  }
  EXPECT_NEAR(fInside, fWhole, fWhole * 1e-5);
  // Keeps the comparison above from passing with both sums at zero; the picture's full area is
  // 480,000.
  EXPECT_GT(fWhole, 400000);
}

}  // namespace
