/*
 * Checks the CPU pixel copies of KGraphic: plain, masked, bordered, and masked with border. Small
 * letter grids and hand-picked colours pin down the exact results of borders and masks. The plain
 * copy is then compared with a slow reference over chosen extreme rectangles and 3000 generated
 * ones. The other forms run on the same rectangles without a comparison, to exercise their bounds.
 */
#include <gtest/gtest.h>

#include <stdint.h>

#include <algorithm>
#include <string>
#include <vector>

#include "render/KGraphic.h"

namespace {

// A grid as rows of letters: '.' is 0, 'A' 1, 'B' 2 and so on.
std::vector<uint32_t> grid(const std::vector<std::string> &rows) {
  // Rows are joined without separators, so they must have equal length for y * width + x to find a
  // pixel.
  std::vector<uint32_t> pixels;
  for (const std::string &row : rows)
    for (char c : row) pixels.push_back(c == '.' ? 0 : (uint32_t)(c - 'A' + 1));
  return pixels;
}

// The inverse of grid for values up to 26. The pixel count must be a multiple of nWidth, or the
// last row would read past the end.
std::vector<std::string> rowsOf(const std::vector<uint32_t> &pixels, int32_t nWidth) {
  std::vector<std::string> rows;
  for (size_t i = 0; i < pixels.size(); i += nWidth) {
    std::string row;
    for (int32_t x = 0; x < nWidth; x++) row += pixels[i + x] ? (char)('A' + pixels[i + x] - 1) : '.';
    rows.push_back(row);
  }
  return rows;
}

// The border reaches three pixels straight out from each edge but just one diagonally at a corner.
// At 4, 4 the top row reads .AAAAB, with three copies of A to the left, and the lone A above them
// is the corner. At 2, 2 the target ends after two. At -1, -1 only D lands inside, yet its border
// still spreads right and down.
TEST(PixelCopy, BorderedCopyReplicatesEdgesAndCorners) {
  struct Case {
    int32_t x, y;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {2, 2, {"..AB..", ".AABB.", "AAABBB", "CCCDDD", ".CCDD.", "..CD.."}},
      {0, 0, {"ABBBB.", "CDDDD.", "CDD...", "CD....", "CD....", "......"}},
      {4, 4, {"......", "....AB", "....AB", "...AAB", ".AAAAB", ".CCCCD"}},
      {-1, -1, {"DDDD..", "DD....", "D.....", "D.....", "......", "......"}},
  };
  const std::vector<uint32_t> source = grid({"AB", "CD"});
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    std::vector<uint32_t> dest(36, 0);
    KGraphic::copyPixelRectWithBorder(source.data(), 2, 2, 0, 0, 2, 2, dest.data(), 6, 6, c.x, c.y);
    EXPECT_EQ(rowsOf(dest, 6), c.expected);
  }
}

// Alpha is bits 8 to 15 of the mask, and the colour's own alpha is dropped: mask 0xff00ab00 turns
// 0x11223344 into 0xab223344. Mask bits elsewhere have no effect, so 0x000000ff gives alpha 0.
TEST(PixelCopy, MaskGivesAlphaFromItsSecondByte) {
  const uint32_t colour[4] = {0x11223344u, 0xff000001u, 0x00abcdefu, 0x12345678u};
  const uint32_t mask[4] = {0xff00ab00u, 0x000000ffu, 0x0000ff00u, 0x00ff0000u};
  uint32_t dest[4] = {};
  KGraphic::copyPixelRectWithMask(colour, mask, 2, 2, 0, 0, 2, 2, dest, 2, 2, 0, 0);
  EXPECT_EQ(dest[0], 0xab223344u);
  EXPECT_EQ(dest[1], 0x00000001u);
  EXPECT_EQ(dest[2], 0xffabcdefu);
  EXPECT_EQ(dest[3], 0x00345678u);

  uint32_t bordered[16] = {};
  KGraphic::copyPixelRectWithMaskAndBorder(colour, mask, 2, 2, 0, 0, 1, 1, bordered, 4, 4, 1, 1);
  // In the 4 by 4 target, index 5 is the pixel itself, 1 and 4 are border above and to the left, 0
  // and 8 are corners.
  for (int i : {0, 1, 4, 5, 8}) EXPECT_EQ(bordered[i], 0xab223344u) << i;
}

// What a copy must do, pixel by pixel: each source pixel of the rectangle
// that exists goes where it lands, when that place exists.
void referenceCopy(const std::vector<uint32_t> &src, int32_t nSrcW, int32_t nSrcH, int64_t x1, int64_t y1, int64_t x2,
                   int64_t y2, std::vector<uint32_t> &dst, int32_t nDstW, int32_t nDstH, int64_t x, int64_t y) {
  // The source range is clipped first, so extreme rectangles do not loop over billions of pixels.
  // The 64-bit arithmetic matters below: with x1 at the 32-bit minimum, source column 0 lands at
  // 2147483648, which an int32_t cannot hold.
  for (int64_t sy = std::max<int64_t>(y1, 0); sy < std::min<int64_t>(y2, nSrcH); sy++)
    for (int64_t sx = std::max<int64_t>(x1, 0); sx < std::min<int64_t>(x2, nSrcW); sx++) {
      int64_t dx = x + sx - x1, dy = y + sy - y1;
      if (dx >= 0 && dx < nDstW && dy >= 0 && dy < nDstH) dst[dy * nDstW + dx] = src[sy * nSrcW + sx];
    }
}

// Every copy stays inside both buffers (the sanitizer build sees any byte
// outside them) and copies exactly what lies inside.
TEST(PixelCopy, CopiesAreClippedToBothBuffers) {
  // The source is larger than the target in both directions, so a full copy must be cut at the
  // target's edges.
  const int32_t SW = 13, SH = 9, DW = 11, DH = 7;
  std::vector<uint32_t> source(SW * SH);
  // Values start at 1, so a 0 in the target means that nothing was written there.
  for (size_t i = 0; i < source.size(); i++) source[i] = (uint32_t)i + 1;
  const int32_t big = 0x7fffffff, small = -0x7fffffff - 1;
  struct Case {
    int32_t x1, y1, x2, y2, x, y;
  };
  std::vector<Case> cases = {
      {0, 0, SW, SH, 0, 0},        {0, 0, SW, SH, -5, -3},       {0, 0, SW, SH, 8, 5},
      {-4, -2, 5, 5, 0, 0},        {3, 3, 2, 5, 0, 0},           {0, 0, SW, SH, DW, DH},
      {0, 0, big, big, 1, 1},      {small, small, 3, 3, 0, 0},   {0, 0, 4, 4, big, big},
      {0, 0, 4, 4, small, small},  {small, small, big, big, small, small}, {SW, SH, SW + 4, SH + 4, 0, 0},
      {big - 2, 0, big, 3, 0, 0},  {0, 0, 4, 4, big - 1, 0},
  };
  uint32_t nSeed = 12345;
  auto next = [&](int32_t nLow, int32_t nHigh) {
    // A fixed seed and wrapping unsigned arithmetic give the same cases on every run. The low
    // eight bits are dropped because they repeat quickly in this kind of generator.
    nSeed = nSeed * 1103515245u + 12345u;
    return nLow + (int32_t)((nSeed >> 8) % (uint32_t)(nHigh - nLow + 1));
  };
  // Corners are drawn independently, so some rectangles are reversed, with x2 below x1, and must
  // copy nothing. Braced initialisers are evaluated left to right, which keeps the sequence fixed.
  for (int i = 0; i < 3000; i++)
    cases.push_back({next(-6, 16), next(-6, 12), next(-6, 16), next(-6, 12), next(-14, 14), next(-10, 10)});

  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.x1 << ", " << c.y1 << ", " << c.x2 << ", " << c.y2 << " at " << c.x << ", "
                                    << c.y);
    std::vector<uint32_t> dest(DW * DH, 0), expected(DW * DH, 0);
    KGraphic::copyPixelRect(source.data(), SW, SH, c.x1, c.y1, c.x2, c.y2, dest.data(), DW, DH, c.x, c.y);
    referenceCopy(source, SW, SH, c.x1, c.y1, c.x2, c.y2, expected, DW, DH, c.x, c.y);
    ASSERT_EQ(dest, expected);

    // The masked and bordered forms on the same rectangles: inside the buffers.
    std::vector<uint32_t> other(DW * DH, 0);
    // These three share one target whose contents are not checked; they matter for the memory they
    // touch.
    KGraphic::copyPixelRectWithMask(source.data(), source.data(), SW, SH, c.x1, c.y1, c.x2, c.y2, other.data(), DW,
                                    DH, c.x, c.y);
    KGraphic::copyPixelRectWithBorder(source.data(), SW, SH, c.x1, c.y1, c.x2, c.y2, other.data(), DW, DH, c.x, c.y);
    KGraphic::copyPixelRectWithMaskAndBorder(source.data(), source.data(), SW, SH, c.x1, c.y1, c.x2, c.y2,
                                             other.data(), DW, DH, c.x, c.y);
  }
  // Empty or missing buffers copy nothing.
  std::vector<uint32_t> dest(DW * DH, 0);
  // Each call spoils one argument: source, target, source width, then mask. The shared target has
  // to stay zero throughout.
  KGraphic::copyPixelRect(nullptr, SW, SH, 0, 0, 4, 4, dest.data(), DW, DH, 0, 0);
  KGraphic::copyPixelRect(source.data(), SW, SH, 0, 0, 4, 4, nullptr, DW, DH, 0, 0);
  KGraphic::copyPixelRect(source.data(), 0, SH, 0, 0, 4, 4, dest.data(), DW, DH, 0, 0);
  KGraphic::copyPixelRectWithMask(source.data(), nullptr, SW, SH, 0, 0, 4, 4, dest.data(), DW, DH, 0, 0);
  EXPECT_EQ(dest, std::vector<uint32_t>(DW * DH, 0));
}

}  // namespace
