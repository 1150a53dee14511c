// The mipmap chain made on the processor: how many levels, and the first one.
#include <gtest/gtest.h>

#include "render/KMipChain.h"

namespace {

TEST(MipChain, LevelsStopAt64) {
  // 64 is the last size here with a single level; from 128 to 1024 each doubling adds one.
  const struct {
    int32_t nSize, nLevels;
  } cases[] = {{1, 1}, {50, 1}, {64, 1}, {65, 2}, {128, 2}, {256, 3}, {512, 4}, {1024, 5}};
  for (const auto &c : cases) EXPECT_EQ(countMipLevels(c.nSize), c.nLevels) << c.nSize;
}

TEST(MipChain, TheFirstLevelTakesItsAlphaFromTheMasksGreen) {
  const uint32_t pixels[2] = {0xff112233u, 0x00445566u};
  // The mask's own alpha is the opposite of the expected answer for the first pixel: alpha 0x00
  // but green 0xcc, so reading the wrong channel fails.
  const uint32_t mask[2] = {0x0000cc00u, 0xff00ffffu};
  KImage image;
  ASSERT_TRUE(makeMipBase(pixels, mask, 2, 1, &image));
  EXPECT_EQ(image._lpPixels[0], 0xcc112233u);
  EXPECT_EQ(image._lpPixels[1], 0xff445566u);
  ASSERT_TRUE(makeMipBase(pixels, nullptr, 2, 1, &image));
  EXPECT_EQ(image._lpPixels[1], 0x00445566u);
  // A zero width is refused.
  EXPECT_FALSE(makeMipBase(pixels, nullptr, 0, 1, &image));
}

}  // namespace
