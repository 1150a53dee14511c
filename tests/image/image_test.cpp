// The KImage record: the handler registry, format detection, resampling and
// halving.
#include <gtest/gtest.h>

#include "image/KImage.h"
#include "image_test_util.h"

namespace {

// Distinct bytes in every channel, so that each average shows.
uint32_t testPixel(int x, int y) {
  uint32_t r = (x * 37 + y * 11) & 255, g = (x * 5 + y * 71 + 3) & 255, b = (255 - x * 23 - y * 3) & 255,
           a = (x * 50 + y * 90 + 7) & 255;
  return r | g << 8 | b << 16 | a << 24;
}

void fillTestPicture(KImage *lpImage, int32_t nWidth, int32_t nHeight) {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < nHeight; y++)
    for (int x = 0; x < nWidth; x++) pixels.push_back(testPixel(x, y));
  setPixels(lpImage, nWidth, nHeight, pixels, true);
}

// The two filters' rules, written out one output pixel at a time.

// Each byte (R, G, B and A alike) is the sum over four samples divided by 4,
// rounded down.
uint32_t averageOfFour(const uint32_t samples[4]) {
  uint32_t nResult = 0;
  for (int nByte = 0; nByte < 4; nByte++) {
    uint32_t nSum = 0;
    for (int i = 0; i < 4; i++) nSum += (samples[i] >> (8 * nByte)) & 255;
    nResult |= nSum / 4 << (8 * nByte);
  }
  return nResult;
}

// Resampling W x H to w x h: in 16.16 fixed point the steps are W * 65536 / w
// and H * 65536 / h, and output pixel (x, y) samples at u = 0.5 + x * step,
// v = 0.5 + y * step. Its four samples are the source pixels at columns
// floor(u) - 1 and floor(u), rows floor(v) - 1 and floor(v); a sample outside
// the picture is replaced by the pixel nearest the point,
// (floor(u - 0.5), floor(v - 0.5)).
uint32_t resampledPixel(int32_t nWidth, int32_t nHeight, int32_t nNewWidth, int32_t nNewHeight, int32_t x, int32_t y) {
  const int64_t u = 0x8000 + x * ((int64_t)nWidth * 65536 / nNewWidth);
  const int64_t v = 0x8000 + y * ((int64_t)nHeight * 65536 / nNewHeight);
  const int64_t nColumn = u >> 16, nRow = v >> 16;
  auto sample = [&](int64_t nSampleColumn, int64_t nSampleRow) {
    if (nSampleColumn < 0 || nSampleColumn >= nWidth || nSampleRow < 0 || nSampleRow >= nHeight)
      return testPixel((int)((u - 0x8000) >> 16), (int)((v - 0x8000) >> 16));
    return testPixel((int)nSampleColumn, (int)nSampleRow);
  };
  const uint32_t samples[4] = {sample(nColumn - 1, nRow - 1), sample(nColumn, nRow - 1), sample(nColumn - 1, nRow),
                               sample(nColumn, nRow)};
  return averageOfFour(samples);
}

// Halving: output pixel (x, y) averages the source pixels (2x, 2y), (2x + 1,
// 2y), (2x, 2y + 1) and (2x + 1, 2y + 1); a column or row past the edge is the
// last one.
uint32_t halvedPixel(int32_t nWidth, int32_t nHeight, int32_t x, int32_t y) {
  const int x1 = 2 * x + 1 < nWidth ? 2 * x + 1 : nWidth - 1, y1 = 2 * y + 1 < nHeight ? 2 * y + 1 : nHeight - 1;
  const uint32_t samples[4] = {testPixel(2 * x, 2 * y), testPixel(x1, 2 * y), testPixel(2 * x, y1), testPixel(x1, y1)};
  return averageOfFour(samples);
}

TEST(KImage, ConstructedEmpty) {
  KImage image;
  EXPECT_EQ(image._nWidth, 0);
  EXPECT_EQ(image._nHeight, 0);
  EXPECT_FALSE(image._bGreyscale);
  EXPECT_FALSE(image._bHasAlpha);
  EXPECT_EQ(image._lpPixels, nullptr);
}

TEST(KImage, DetectFormatByExtension) {
  struct Case {
    const char *lpszPath;
    int32_t nFormat;
  };
  const Case cases[] = {
      {"data/graphics/A.PNG", K_IMAGE_PNG},
      {"x.bmp", K_IMAGE_BMP},
      {"photo.jpg", K_IMAGE_JPG},
      {"photo.jpeg", K_IMAGE_UNKNOWN},  // only "jpg" is known
      {"a.b/c.Tga", K_IMAGE_TGA},
      {"anim.GIF", K_IMAGE_GIF},
      {"data/graphics/back.jem", K_IMAGE_JEM},
      {"noextension", K_IMAGE_UNKNOWN},
      {"folder.png/file", K_IMAGE_UNKNOWN},
      {"trailingdot.", K_IMAGE_UNKNOWN},
      {"", K_IMAGE_UNKNOWN},
  };
  for (const Case &c : cases) EXPECT_EQ(KImage::detectFormat(c.lpszPath), c.nFormat) << c.lpszPath;

  // Only the first 259 characters count.
  std::string longName(255, 'a');
  EXPECT_EQ(KImage::detectFormat((longName + ".png").c_str()), K_IMAGE_PNG);
  EXPECT_EQ(KImage::detectFormat((longName + "a.png").c_str()), K_IMAGE_UNKNOWN);  // cut to ".pn"
}

TEST(KImage, HandlersComeBackAfterUnregistering) {
  KImage::registerHandlers();
  KImage::registerHandlers();  // once only
  KImage::unregisterHandlers();
  KImage::unregisterHandlers();
  EXPECT_EQ(KImage::detectFormat("a.tga"), K_IMAGE_TGA);  // registered again on use

  KImage image;
  setPixels(&image, 1, 1, {0xff0000ffu});
  EXPECT_FALSE(encodeImage(K_IMAGE_BMP, &image).empty());
  KImage::unregisterHandlers();
  EXPECT_FALSE(encodeImage(K_IMAGE_TGA, &image).empty());
}

TEST(KImage, UnknownFormatsFail) {
  KImage image;
  setPixels(&image, 1, 1, {0xff0000ffu});
  unsigned char *lpData = reinterpret_cast<unsigned char *>(1);
  size_t nSize = 7;
  EXPECT_FALSE(image.encode(K_IMAGE_UNKNOWN, &lpData, &nSize));
  EXPECT_EQ(lpData, nullptr);
  EXPECT_EQ(nSize, 0u);
  EXPECT_FALSE(image.encode(6, &lpData, &nSize));
  Bytes bytes(64, 0);
  EXPECT_FALSE(decodeBytes(K_IMAGE_UNKNOWN, bytes, &image));
  EXPECT_EQ(pixelsOf(image), std::vector<uint32_t>{0xff0000ffu});
}

TEST(KImage, GifDoesNotEncode) {
  KImage image;
  setPixels(&image, 2, 1, {1, 2});
  LogCapture log;
  EXPECT_TRUE(encodeImage(K_IMAGE_GIF, &image).empty());
  EXPECT_NE(log.text().find("GIF: encoding isn't supported"), std::string::npos);
}

TEST(KImage, FreePixelsKeepsTheSize) {
  KImage image;
  setPixels(&image, 2, 3, {1, 2, 3, 4, 5, 6});
  image.freePixels();
  EXPECT_EQ(image._lpPixels, nullptr);
  EXPECT_EQ(image._nWidth, 2);
  EXPECT_EQ(image._nHeight, 3);
}

TEST(KImageResample, AveragesFourSamplesAroundEachPoint) {
  struct Case {
    int32_t nWidth, nHeight, nNewWidth, nNewHeight;
  };
  // Shrinking, growing, both at once, and steps that do not divide evenly.
  const Case cases[] = {{4, 4, 2, 2}, {3, 2, 5, 3}, {5, 3, 2, 2}, {7, 5, 3, 9}, {2, 6, 7, 4}, {9, 1, 4, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.nWidth << "x" << c.nHeight << " to " << c.nNewWidth << "x" << c.nNewHeight);
    KImage image;
    fillTestPicture(&image, c.nWidth, c.nHeight);
    image.resample(c.nNewWidth, c.nNewHeight);
    EXPECT_EQ(image._nWidth, c.nNewWidth);
    EXPECT_EQ(image._nHeight, c.nNewHeight);
    std::vector<uint32_t> expected;
    for (int32_t y = 0; y < c.nNewHeight; y++)
      for (int32_t x = 0; x < c.nNewWidth; x++)
        expected.push_back(resampledPixel(c.nWidth, c.nHeight, c.nNewWidth, c.nNewHeight, x, y));
    EXPECT_EQ(pixelsOf(image), expected);
  }
}

// 4 x 4 to 2 x 2 worked by hand: the steps are 2 pixels, so the sample points
// lie at 0.5 and 2.5, and the samples at columns and rows -1 and 0, or 1 and 2.
TEST(KImageResample, WorkedExample) {
  KImage image;
  std::vector<uint32_t> pixels(16);
  for (uint32_t i = 0; i < 16; i++) pixels[i] = i * 4;  // red byte only: row 0 is 0 4 8 12, row 1 16 20 24 28...
  setPixels(&image, 4, 4, pixels);
  image.resample(2, 2);
  // (0, 0): three samples outside, replaced by the nearest pixel (0, 0): 0.
  // (1, 0): (1, 0) and (2, 0) inside, the two in row -1 become (2, 0):
  // (4 + 8 + 8 + 8) / 4 = 7. (0, 1): (0, 1) and (0, 2), twice (0, 2):
  // (16 + 32 + 32 + 32) / 4 = 28. (1, 1): (20 + 24 + 36 + 40) / 4 = 30.
  EXPECT_EQ(pixelsOf(image), (std::vector<uint32_t>{0, 7, 28, 30}));
}

TEST(KImageResample, OnePixelBecomesFourCopies) {
  KImage image;
  setPixels(&image, 1, 1, {0x80402010u});
  image.resample(2, 2);
  EXPECT_EQ(pixelsOf(image), std::vector<uint32_t>(4, 0x80402010u));
}

TEST(KImageResample, NothingHappensWithoutPixelsOrNewSize) {
  struct Case {
    int32_t nNewWidth, nNewHeight;
  };
  const Case cases[] = {{0, 2}, {2, 0}, {-1, 2}, {3, 2}};  // the last keeps the size
  for (const Case &c : cases) {
    KImage image;
    fillTestPicture(&image, 3, 2);
    std::vector<uint32_t> before = pixelsOf(image);
    uint32_t *lpBuffer = image._lpPixels;
    image.resample(c.nNewWidth, c.nNewHeight);
    EXPECT_EQ(image._lpPixels, lpBuffer);
    EXPECT_EQ(image._nWidth, 3);
    EXPECT_EQ(pixelsOf(image), before);
  }
  KImage empty;
  empty._nWidth = 4;
  empty._nHeight = 4;
  empty.resample(2, 2);
  EXPECT_EQ(empty._lpPixels, nullptr);
  EXPECT_EQ(empty._nWidth, 4);
}

TEST(KImageHalve, BoxFilterClampsAtOddEdges) {
  struct Case {
    int32_t nWidth, nHeight, nNewWidth, nNewHeight;
  };
  const Case cases[] = {{3, 1, 2, 1}, {3, 3, 2, 2}, {4, 2, 2, 1}, {1, 1, 1, 1}, {5, 4, 3, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.nWidth << "x" << c.nHeight);
    KImage image;
    fillTestPicture(&image, c.nWidth, c.nHeight);
    image.halve();
    EXPECT_EQ(image._nWidth, c.nNewWidth);
    EXPECT_EQ(image._nHeight, c.nNewHeight);
    std::vector<uint32_t> expected;
    for (int32_t y = 0; y < c.nNewHeight; y++)
      for (int32_t x = 0; x < c.nNewWidth; x++) expected.push_back(halvedPixel(c.nWidth, c.nHeight, x, y));
    EXPECT_EQ(pixelsOf(image), expected);
  }
  // 3 x 1: the second pixel is the last source pixel averaged with itself.
  KImage image;
  setPixels(&image, 3, 1, {0x04, 0x08, 0x10});
  image.halve();
  EXPECT_EQ(pixelsOf(image), (std::vector<uint32_t>{0x06, 0x10}));
}

}  // namespace
