// Decoding files made by other tools, compared with those tools' own decoding.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "image/KImage.h"
#include "image/KImageSize.h"
#include "image_test_util.h"

namespace {

const int32_t kWidth = 37, kHeight = 23;  // the size of every fixture

// GIF transparency is not applied: the GIF references are the tool's
// decoding with the alpha channel off, every pixel its palette colour.
enum Compare {
  kAllChannels,  // every byte within the tolerance
  k555,          // 5 bits a channel, widened by a shift where the reference scales
  k565,          // the same with 6 bits of green
};

// The reference byte as the engine widens it: the channel's bits shifted left.
int shiftedFromScaled(int nValue, int nBits) {
  int nMax = (1 << nBits) - 1;
  return ((nValue * nMax + 127) / 255) << (8 - nBits);
}

struct FixtureCase {
  const char *lpszName;
  int32_t nFormat;
  bool bHasAlpha, bGreyscale;
  int nTolerance;
  Compare eCompare;
};

const FixtureCase kCases[] = {
    {"png/rgba.png", K_IMAGE_PNG, true, false, 0, kAllChannels},
    {"png/rgb.png", K_IMAGE_PNG, false, false, 0, kAllChannels},
    {"png/palette.png", K_IMAGE_PNG, false, false, 0, kAllChannels},
    {"png/palette_trns.png", K_IMAGE_PNG, true, false, 0, kAllChannels},
    {"png/grey.png", K_IMAGE_PNG, false, true, 0, kAllChannels},
    {"png/grey2.png", K_IMAGE_PNG, false, true, 0, kAllChannels},
    {"png/grey_alpha.png", K_IMAGE_PNG, true, true, 0, kAllChannels},
    {"png/rgba16.png", K_IMAGE_PNG, true, false, 0, kAllChannels},
    {"png/rgb16.png", K_IMAGE_PNG, false, false, 0, kAllChannels},
    {"png/interlaced.png", K_IMAGE_PNG, true, false, 0, kAllChannels},
    {"jpg/baseline.jpg", K_IMAGE_JPG, false, false, 1, kAllChannels},
    {"jpg/baseline420.jpg", K_IMAGE_JPG, false, false, 1, kAllChannels},
    {"jpg/progressive.jpg", K_IMAGE_JPG, false, false, 1, kAllChannels},
    {"jpg/grey.jpg", K_IMAGE_JPG, false, true, 1, kAllChannels},
    {"tga/rgb_raw.tga", K_IMAGE_TGA, false, false, 0, kAllChannels},
    {"tga/rgba_raw.tga", K_IMAGE_TGA, true, false, 0, kAllChannels},
    {"tga/rgb_rle.tga", K_IMAGE_TGA, false, false, 0, kAllChannels},
    {"tga/rgba_rle.tga", K_IMAGE_TGA, true, false, 0, kAllChannels},
    {"tga/rgb_raw_top.tga", K_IMAGE_TGA, false, false, 0, kAllChannels},
    {"tga/rgba_rle_top.tga", K_IMAGE_TGA, true, false, 0, kAllChannels},
    {"tga/palette.tga", K_IMAGE_TGA, false, false, 0, kAllChannels},
    {"tga/grey.tga", K_IMAGE_TGA, false, false, 0, kAllChannels},
    {"bmp/mono.bmp", K_IMAGE_BMP, false, false, 0, kAllChannels},
    {"bmp/palette4.bmp", K_IMAGE_BMP, false, false, 0, kAllChannels},
    {"bmp/palette8.bmp", K_IMAGE_BMP, false, false, 0, kAllChannels},
    {"bmp/rle8.bmp", K_IMAGE_BMP, false, false, 0, kAllChannels},
    {"bmp/rgb24.bmp", K_IMAGE_BMP, false, false, 0, kAllChannels},
    {"bmp/rgba32.bmp", K_IMAGE_BMP, true, false, 0, kAllChannels},
    {"bmp/rgba32_plain.bmp", K_IMAGE_BMP, true, false, 0, kAllChannels},
    {"bmp/rgb565.bmp", K_IMAGE_BMP, false, false, 0, k565},
    {"bmp/rgb555.bmp", K_IMAGE_BMP, false, false, 0, k555},
    {"gif/plain.gif", K_IMAGE_GIF, false, false, 0, kAllChannels},
    {"gif/transparent.gif", K_IMAGE_GIF, false, false, 0, kAllChannels},
    {"gif/interlaced.gif", K_IMAGE_GIF, false, false, 0, kAllChannels},
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const FixtureCase &c, std::ostream *lpOut) { *lpOut << c.lpszName; }

class FixtureTest : public testing::TestWithParam<FixtureCase> {};

TEST_P(FixtureTest, DecodesLikeTheToolThatMadeIt) {
  const FixtureCase &c = GetParam();
  Bytes file = readBytes(fixturePath(c.lpszName));
  Bytes reference = readBytes(fixturePath(std::string("ref/") + (strrchr(c.lpszName, '/') + 1) + ".rgba"));
  ASSERT_FALSE(file.empty());
  ASSERT_EQ(reference.size(), (size_t)kWidth * kHeight * 4);

  KImage image;
  ASSERT_TRUE(decodeBytes(c.nFormat, file, &image));
  ASSERT_EQ(image._nWidth, kWidth);
  ASSERT_EQ(image._nHeight, kHeight);
  EXPECT_EQ(image._bHasAlpha, c.bHasAlpha);
  EXPECT_EQ(image._bGreyscale, c.bGreyscale);

  const unsigned char *lpDecoded = reinterpret_cast<const unsigned char *>(image._lpPixels);
  int nWorst = 0, nMismatches = 0;
  for (size_t i = 0; i < reference.size(); i += 4) {
    for (size_t nChannel = 0; nChannel < 4; nChannel++) {
      int nExpected = reference[i + nChannel];
      if ((c.eCompare == k555 || c.eCompare == k565) && nChannel < 3)
        nExpected = shiftedFromScaled(nExpected, c.eCompare == k565 && nChannel == 1 ? 6 : 5);
      int nDifference = abs(lpDecoded[i + nChannel] - nExpected);
      if (nDifference > nWorst) nWorst = nDifference;
      if (nDifference > c.nTolerance && nMismatches++ < 5)
        ADD_FAILURE() << "pixel " << i / 4 << " channel " << nChannel << ": " << (int)lpDecoded[i + nChannel]
                      << " instead of " << nExpected;
    }
  }
  EXPECT_LE(nWorst, c.nTolerance);
}

// A file in memory, read as kReadImageSize reads one.
size_t readBytesAt(void *lpUser, uint64_t nOffset, unsigned char *lpBuffer, size_t nLength) {
  const Bytes &file = *static_cast<const Bytes *>(lpUser);
  if (nOffset >= file.size()) return 0;
  size_t nRead = std::min(nLength, file.size() - (size_t)nOffset);
  memcpy(lpBuffer, file.data() + nOffset, nRead);
  return nRead;
}

// The size a file's header gives is the one its decoder finds; a header cut
// short gives none.
TEST_P(FixtureTest, HeaderGivesTheDecodedSize) {
  const FixtureCase &c = GetParam();
  Bytes file = readBytes(fixturePath(c.lpszName));
  int64_t nWidth = 0, nHeight = 0;
  ASSERT_TRUE(kReadImageSize(c.nFormat, readBytesAt, &file, &nWidth, &nHeight));
  EXPECT_EQ(nWidth, kWidth);
  EXPECT_EQ(nHeight, kHeight);
  file.resize(c.nFormat == K_IMAGE_JPG ? 20 : 6);
  EXPECT_FALSE(kReadImageSize(c.nFormat, readBytesAt, &file, &nWidth, &nHeight));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<FixtureCase> &info) {
                           std::string name = info.param.lpszName;
                           for (char &ch : name)
                             if (!isalnum((unsigned char)ch)) ch = '_';
                           return name;
                         });

// The fixtures really have the forms they are named after.
TEST(Fixtures, HaveTheirNamedForms) {
  Bytes interlacedPng = readBytes(fixturePath("png/interlaced.png"));
  ASSERT_GT(interlacedPng.size(), 29u);
  EXPECT_EQ(interlacedPng[28], 1);  // IHDR interlace method: Adam7
  Bytes progressive = readBytes(fixturePath("jpg/progressive.jpg"));
  bool bSof2 = false;
  for (size_t i = 0; i + 1 < progressive.size(); i++) bSof2 |= progressive[i] == 0xff && progressive[i + 1] == 0xc2;
  EXPECT_TRUE(bSof2);
  Bytes rle = readBytes(fixturePath("tga/rgba_rle_top.tga"));
  ASSERT_GT(rle.size(), 18u);
  EXPECT_EQ(rle[2], 10);
  EXPECT_EQ(rle[17] & 0x20, 0x20);
  Bytes gif = readBytes(fixturePath("gif/interlaced.gif"));
  bool bInterlaced = false;
  for (size_t i = 13 + 96; i + 9 < gif.size(); i++)
    if (gif[i] == 0x2c) {
      bInterlaced = (gif[i + 9] & 0x40) != 0;
      break;
    }
  EXPECT_TRUE(bInterlaced);
  // The transparent GIF marks a transparent index that some pixels use.
  Bytes transparent = readBytes(fixturePath("gif/transparent.gif"));
  ASSERT_GT(transparent.size(), 13u);
  size_t nAfterTable = 13 + (transparent[10] & 0x80 ? 3u * (2u << (transparent[10] & 7)) : 0);
  ASSERT_GT(transparent.size(), nAfterTable + 8);
  EXPECT_EQ(transparent[nAfterTable], 0x21);
  EXPECT_EQ(transparent[nAfterTable + 1], 0xf9);
  EXPECT_EQ(transparent[nAfterTable + 3] & 1, 1);
  Bytes withAlpha = readBytes(fixturePath("ref/transparent.gif.alpha.rgba"));
  size_t nClear = 0;
  for (size_t i = 3; i < withAlpha.size(); i += 4) nClear += withAlpha[i] == 0;
  EXPECT_GT(nClear, 100u);
}

// The four samples of a CMYK file land in the pixel bytes as the file stores
// them: Adobe's inverted C, M, Y, K, where convert reports the true values.
TEST(Fixtures, CmykJpegBytesLandAsStored) {
  Bytes cmyk = readBytes(fixturePath("ref/cmyk.jpg.cmyk"));
  ASSERT_EQ(cmyk.size(), (size_t)kWidth * kHeight * 4);
  KImage image;
  ASSERT_TRUE(decodeBytes(K_IMAGE_JPG, readBytes(fixturePath("jpg/cmyk.jpg")), &image));
  EXPECT_FALSE(image._bHasAlpha);
  EXPECT_FALSE(image._bGreyscale);
  const unsigned char *lpDecoded = reinterpret_cast<const unsigned char *>(image._lpPixels);
  for (size_t i = 0; i < cmyk.size(); i++) ASSERT_NEAR(lpDecoded[i], 255 - cmyk[i], 1) << "byte " << i;
}

// JEM files from another LZMA coder (Python's, with an end marker after the
// data), compared with the picture they were made from.
TEST(Fixtures, JemFromAnotherLzmaCoder) {
  struct Case {
    const char *lpszName;
    int nBytesPerPixel;
  };
  const Case cases[] = {{"jem/rgba.jem", 4},
                        {"jem/rgba_delta.jem", 4},
                        {"jem/rgb_delta.jem", 3},
                        {"jem/grey.jem", 1},
                        {"jem/grey_delta.jem", 1}};
  Bytes source = readBytes(fixturePath("ref/rgba.png.rgba"));
  ASSERT_EQ(source.size(), (size_t)kWidth * kHeight * 4);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    KImage image;
    ASSERT_TRUE(decodeBytes(K_IMAGE_JEM, readBytes(fixturePath(c.lpszName)), &image));
    ASSERT_EQ(image._nWidth, kWidth);
    ASSERT_EQ(image._nHeight, kHeight);
    EXPECT_EQ(image._bHasAlpha, c.nBytesPerPixel == 4);
    EXPECT_EQ(image._bGreyscale, c.nBytesPerPixel == 1);
    const unsigned char *lpDecoded = reinterpret_cast<const unsigned char *>(image._lpPixels);
    for (size_t i = 0; i < source.size(); i += 4) {
      unsigned char expected[4] = {source[i], source[i + 1], source[i + 2], source[i + 3]};
      if (c.nBytesPerPixel == 1) expected[0] = expected[2] = source[i + 1];
      if (c.nBytesPerPixel != 4) expected[3] = 255;
      ASSERT_EQ(memcmp(lpDecoded + i, expected, 4), 0) << "pixel " << i / 4;
    }
  }
}

}  // namespace

// The header sizes of the game's own format, and of a JPEG whose frame
// header lies past segments longer than any read at once.
TEST(Fixtures, HeaderSizesOfJemAndOfAJpegWithLongSegments) {
  int64_t nWidth = 0, nHeight = 0;
  for (const char *lpszName : {"jem/grey.jem", "jem/rgb_delta.jem", "jem/rgba.jem"}) {
    SCOPED_TRACE(lpszName);
    Bytes file = readBytes(fixturePath(lpszName));
    ASSERT_TRUE(kReadImageSize(K_IMAGE_JEM, readBytesAt, &file, &nWidth, &nHeight));
    EXPECT_EQ(nWidth, kWidth);
    EXPECT_EQ(nHeight, kHeight);
  }
  Bytes jpeg = readBytes(fixturePath("jpg/baseline.jpg"));
  Bytes padded(jpeg.begin(), jpeg.begin() + 2);
  for (int n = 0; n < 3; n++) {
    const unsigned char segment[] = {0xff, 0xe1, 0xff, 0xff};  // an application segment of 65,535 bytes
    padded.insert(padded.end(), segment, segment + sizeof(segment));
    padded.resize(padded.size() + 0xffff - 2, 0xa5);
  }
  padded.insert(padded.end(), jpeg.begin() + 2, jpeg.end());
  ASSERT_TRUE(kReadImageSize(K_IMAGE_JPG, readBytesAt, &padded, &nWidth, &nHeight));
  EXPECT_EQ(nWidth, kWidth);
  EXPECT_EQ(nHeight, kHeight);
  KImage image;
  ASSERT_TRUE(decodeBytes(K_IMAGE_JPG, padded, &image));
  EXPECT_EQ(image._nWidth, kWidth);
}
