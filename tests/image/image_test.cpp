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
    std::vector<uint32_t> expected;
  };
  const Case cases[] = {
      {4, 4, 2, 2, {0x07ff0300, 0x5ed60b40, 0xa4f97f13, 0x99d87548}},
      {3,
       2,
       5,
       3,
       {0x07ff0300, 0x13f90409, 0x2ced061b, 0x45e2092e, 0x5ed60b40, 0x1dfe1402, 0x4df22918, 0x4df22918, 0x7fdb2e3d,
        0x7fdb2e3d, 0x4afc3808, 0x4df22918, 0x4df22918, 0x7fdb2e3d, 0x7fdb2e3d}},
      {5, 3, 2, 2, {0x07ff0300, 0x77cb0e53, 0x77fb5b0d, 0x8bc17a6d}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.nWidth << "x" << c.nHeight << " to " << c.nNewWidth << "x" << c.nNewHeight);
    KImage image;
    fillTestPicture(&image, c.nWidth, c.nHeight);
    image.resample(c.nNewWidth, c.nNewHeight);
    EXPECT_EQ(image._nWidth, c.nNewWidth);
    EXPECT_EQ(image._nHeight, c.nNewHeight);
    EXPECT_EQ(pixelsOf(image), c.expected);
  }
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
    std::vector<uint32_t> expected;
  };
  const Case cases[] = {
      {3, 1, 2, 1, {0x20f30512, 0x6bd10d4a}},  // the last pixel averages with itself
      {3, 3, 2, 2, {0x4df22918, 0x98cf304f, 0xd4ed9328, 0x1fcb9b60}},
      {4, 2, 2, 1, {0x4df22918, 0xb1c43362}},
      {1, 1, 1, 1, {testPixel(0, 0)}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.nWidth << "x" << c.nHeight);
    KImage image;
    fillTestPicture(&image, c.nWidth, c.nHeight);
    image.halve();
    EXPECT_EQ(image._nWidth, c.nNewWidth);
    EXPECT_EQ(image._nHeight, c.nNewHeight);
    EXPECT_EQ(pixelsOf(image), c.expected);
  }
}

}  // namespace
