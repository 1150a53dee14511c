// Encoding and decoding again, and the layout of what the encoders write.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "image/KImage.h"
#include "image/KImageCodec.h"
#include "image_test_util.h"

namespace {

// A picture with gradients, noise and every kind of alpha.
std::vector<uint32_t> testPicture(int32_t nWidth, int32_t nHeight, bool bGrey) {
  std::vector<uint32_t> pixels;
  uint32_t nSeed = 99;
  for (int32_t y = 0; y < nHeight; y++) {
    for (int32_t x = 0; x < nWidth; x++) {
      // Unsigned arithmetic wraps, so the fixed seed gives the same noise on every run and
      // platform.
      nSeed = nSeed * 1103515245u + 12345u;
      // Dividing by the side less one makes the gradients reach 255 at the last column and row, so
      // both sides must be at least 2.
      uint32_t r = x * 255 / (nWidth - 1), g = y * 255 / (nHeight - 1), b = (nSeed >> 16) & 255;
      // Columns 0 to 2 are opaque and the last two fully transparent, 27 and 28 at width 29. The
      // columns between mix x and y, so alpha varies along rows and columns.
      uint32_t a = x < 3 ? 255 : x > nWidth - 3 ? 0 : (x * 13 + y * 7) & 255;
      if (bGrey) r = b = g;
      pixels.push_back(r | g << 8 | b << 16 | a << 24);
    }
  }
  return pixels;
}

// What a format keeps of a pixel: alpha only when the image has it, and the
// green byte in all three colours for grey images.
uint32_t keptPixel(uint32_t nPixel, bool bHasAlpha, bool bGrey) {
  // The green byte is copied down to red and up to blue while alpha stays: 0x80332211 becomes
  // 0x80222222.
  if (bGrey) nPixel = (nPixel & 0xff00ff00u) | ((nPixel >> 8) & 0xff) | ((nPixel & 0xff00) << 8);
  return bHasAlpha ? nPixel : nPixel | 0xff000000u;
}

struct LosslessCase {
  int32_t nFormat;
  bool bHasAlpha, bGreyscale;
  bool bKeepsGreyscale;  // the decoded image says grey again
};

TEST(RoundTrip, LosslessFormatsGiveThePixelsBack) {
  const LosslessCase cases[] = {
      {K_IMAGE_PNG, true, false, false},  {K_IMAGE_PNG, false, false, false}, {K_IMAGE_PNG, true, true, true},
      {K_IMAGE_PNG, false, true, true},   {K_IMAGE_TGA, true, false, false},  {K_IMAGE_TGA, false, false, false},
      {K_IMAGE_BMP, true, false, false},  {K_IMAGE_BMP, false, false, false}, {K_IMAGE_JEM, true, false, false},
      {K_IMAGE_JEM, false, false, false}, {K_IMAGE_JEM, false, true, true},
  };
  // At 3 bytes a pixel, 29 pixels take 87 bytes, so a BMP row needs one byte of padding.
  const int32_t nWidth = 29, nHeight = 11;  // odd: BMP row padding
  for (const LosslessCase &c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.nFormat << " alpha " << c.bHasAlpha << " grey " << c.bGreyscale);
    // Grey images may carry any red and blue: only green is stored.
    std::vector<uint32_t> source = testPicture(nWidth, nHeight, false);
    KImage image;
    setPixels(&image, nWidth, nHeight, source, c.bHasAlpha, c.bGreyscale);
    Bytes file = encodeImage(c.nFormat, &image);
    ASSERT_FALSE(file.empty());
    KImage decoded;
    ASSERT_TRUE(decodeBytes(c.nFormat, file, &decoded));
    EXPECT_EQ(decoded._nWidth, nWidth);
    EXPECT_EQ(decoded._nHeight, nHeight);
    EXPECT_EQ(decoded._bHasAlpha, c.bHasAlpha);
    EXPECT_EQ(decoded._bGreyscale, c.bKeepsGreyscale);
    std::vector<uint32_t> expected;
    // Green is spread only when the image was marked grey and its format keeps that mark.
    // Otherwise red and blue must come back as they went in.
    for (uint32_t p : source) expected.push_back(keptPixel(p, c.bHasAlpha, c.bGreyscale && c.bKeepsGreyscale));
    EXPECT_EQ(pixelsOf(decoded), expected);
  }
}

TEST(RoundTrip, JpegStaysCloseAndGreyStaysGrey) {
  const int32_t nWidth = 40, nHeight = 24;
  for (bool bGrey : {false, true}) {
    SCOPED_TRACE(bGrey ? "grey" : "colour");
    // A smooth picture: JPEG keeps it within a few levels.
    std::vector<uint32_t> source;
    for (int32_t y = 0; y < nHeight; y++)
      for (int32_t x = 0; x < nWidth; x++) {
        // The largest values are 132 for green, 186 for red and 200 for blue, so no channel spills
        // into its neighbour when they are packed below.
        uint32_t g = 40 + y * 4, r = bGrey ? g : 30 + x * 4, b = bGrey ? g : 200 - x * 2;
        // The source is half transparent on purpose: JPEG has no alpha, so the decoded pixels must
        // still come back with 255.
        source.push_back(r | g << 8 | b << 16 | 0x7f000000u);
      }
    KImage image;
    setPixels(&image, nWidth, nHeight, source, true, bGrey);
    Bytes file = encodeImage(K_IMAGE_JPG, &image);
    ASSERT_GT(file.size(), 4u);
    EXPECT_EQ(file[0], 0xff);
    EXPECT_EQ(file[1], 0xd8);
    // The frame header names one component for grey, three for colour.
    size_t nSof = 0;
    // The search starts past the two-byte start marker, so 0 can stand for "not found". A baseline
    // frame header holds marker, length, precision, height and width in 9 bytes, which puts the
    // component count at offset 9.
    for (size_t i = 2; i + 9 < file.size() && !nSof; i++)
      if (file[i] == 0xff && file[i + 1] == 0xc0) nSof = i;
    ASSERT_NE(nSof, 0u);
    EXPECT_EQ(file[nSof + 9], bGrey ? 1 : 3);

    KImage decoded;
    ASSERT_TRUE(decodeBytes(K_IMAGE_JPG, file, &decoded));
    EXPECT_EQ(decoded._bGreyscale, bGrey);
    EXPECT_FALSE(decoded._bHasAlpha);
    int nWorst = 0;
    for (size_t i = 0; i < source.size(); i++) {
      // Shifts 0, 8 and 16 visit red, green and blue. Both bytes become int before the
      // subtraction, so a darker result gives a negative difference and not a huge unsigned one.
      for (int nShift = 0; nShift < 24; nShift += 8)
        nWorst =
            std::max(nWorst, abs((int)((decoded._lpPixels[i] >> nShift) & 255) - (int)((source[i] >> nShift) & 255)));
      EXPECT_EQ(decoded._lpPixels[i] >> 24, 255u);
    }
    EXPECT_LE(nWorst, 6);
  }
}

TEST(RoundTrip, OneGreyPixelGivesGreyPngAndOneComponentJpeg) {
  KImage image;
  // Red is 0x99, green 0x66 and blue 0x33. The three differ so that the 0x66 expected below can
  // only come from green.
  setPixels(&image, 1, 1, {0xff336699u}, false, true);
  Bytes png = encodeImage(K_IMAGE_PNG, &image);
  // The 8-byte signature, chunk length, chunk type, width and height fill bytes 0 to 23, so bit
  // depth is at 24 and colour type at 25.
  ASSERT_GT(png.size(), 26u);
  EXPECT_EQ(png[24], 8);  // bit depth
  EXPECT_EQ(png[25], 0);  // colour type grey
  Bytes jpeg = encodeImage(K_IMAGE_JPG, &image);
  KImage decoded;
  ASSERT_TRUE(decodeBytes(K_IMAGE_JPG, jpeg, &decoded));
  EXPECT_TRUE(decoded._bGreyscale);
  EXPECT_NEAR((int)(decoded._lpPixels[0] & 255), 0x66, 1);
}

TEST(RoundTrip, PngColourTypeFollowsTheFlags) {
  struct Case {
    bool bHasAlpha, bGreyscale;
    int nColourType;
  };
  // PNG numbers its colour types 0 for grey, 2 for RGB, 4 for grey with alpha and 6 for RGBA.
  const Case cases[] = {{true, true, 4}, {true, false, 6}, {false, true, 0}, {false, false, 2}};
  for (const Case &c : cases) {
    KImage image;
    setPixels(&image, 2, 2, {1, 2, 3, 4}, c.bHasAlpha, c.bGreyscale);
    Bytes png = encodeImage(K_IMAGE_PNG, &image);
    ASSERT_GT(png.size(), 29u);
    EXPECT_EQ(png[25], c.nColourType);
    EXPECT_EQ(png[28], 0);  // not interlaced
  }
}

TEST(RoundTrip, BmpLayout) {
  KImage image;
  setPixels(&image, 3, 2, {0x00030201, 0x00060504, 0x00090807, 0x000c0b0a, 0x000f0e0d, 0x00121110});
  Bytes bmp = encodeImage(K_IMAGE_BMP, &image);
  // Three pixels take 9 bytes, padded to 12, and two such rows after the 54-byte header make 78,
  // the file size stored at byte 2 of the header.
  ASSERT_EQ(bmp.size(), 54u + 2 * 12);
  const unsigned char header[54] = {'B', 'M', 78, 0, 0, 0, 0,    0,    0, 0, 54,   0,    0,  0, 40, 0,
                                    0,   0,   3,  0, 0, 0, 2,    0,    0, 0, 1,    0,    24, 0, 0,  0,
                                    0,   0,   0,  0, 0, 0, 0x13, 0x0b, 0, 0, 0x13, 0x0b, 0,  0};
  EXPECT_EQ(Bytes(bmp.begin(), bmp.begin() + 54), Bytes(header, header + 54));
  // Bottom row first, B G R, each row 9 bytes of pixels and 3 zero bytes.
  const unsigned char rows[] = {12, 11, 10, 15, 14, 13, 18, 17, 16, 0, 0, 0, 3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0};
  EXPECT_EQ(Bytes(bmp.begin() + 54, bmp.end()), Bytes(rows, rows + sizeof(rows)));

  // With alpha, a row is 3 * 4 = 12 bytes and needs no padding. The file is again 78 bytes long,
  // so only the bit count at byte 28 tells the two layouts apart.
  image._bHasAlpha = true;
  bmp = encodeImage(K_IMAGE_BMP, &image);
  ASSERT_EQ(bmp.size(), 54u + 24);
  EXPECT_EQ(bmp[28], 32);
  EXPECT_EQ(bmp[54 + 3], 0);  // alpha of the first stored pixel
}

TEST(RoundTrip, TgaLayout) {
  KImage image;
  setPixels(&image, 2, 2, {0x80030201, 0x81060504, 0x82090807, 0x830c0b0a}, true);
  Bytes tga = encodeImage(K_IMAGE_TGA, &image);
  // An 18-byte header says uncompressed true colour, 2 x 2, 32 bits. The bottom row follows first
  // as B G R A, so 0x82090807 is stored as 9, 8, 7, 0x82.
  const unsigned char expected[] = {0, 0, 2, 0, 0,    0,  0,  0,  0,    0, 0, 0, 2,    0, 2, 0, 32,
                                    0, 9, 8, 7, 0x82, 12, 11, 10, 0x83, 3, 2, 1, 0x80, 6, 5, 4, 0x81};
  EXPECT_EQ(tga, Bytes(expected, expected + sizeof(expected)));
  image._bHasAlpha = false;
  tga = encodeImage(K_IMAGE_TGA, &image);
  // TGA rows are not padded: 2 * 2 pixels of 3 bytes make 12.
  EXPECT_EQ(tga.size(), 18u + 12);
  EXPECT_EQ(tga[16], 24);
}

TEST(RoundTrip, EncodersRefuseEmptyImages) {
  for (int32_t nFormat : {K_IMAGE_BMP, K_IMAGE_JPG, K_IMAGE_TGA, K_IMAGE_PNG, K_IMAGE_JEM}) {
    KImage image;
    // A new capture for each format keeps one encoder's message from satisfying the check on the
    // next.
    LogCapture log;
    EXPECT_TRUE(encodeImage(nFormat, &image).empty()) << nFormat;
    EXPECT_NE(log.text().find("no picture to encode"), std::string::npos) << nFormat;
  }
}

TEST(Jem, HeaderAndDeltaChoice) {
  struct Case {
    const char *lpszName;
    int32_t nWidth, nHeight;
    bool bHasAlpha, bGreyscale;
    bool bGradient;
    int nFormatByte;
  };
  // The low bits of the format byte are the channels stored, 4, 3 or 1, and 0x20 is added when the
  // delta form was chosen.
  const Case cases[] = {
      {"one RGBA pixel", 1, 1, true, false, false, 4},  // one pixel: delta is never smaller
      {"gradient", 64, 16, false, false, true, 3 | 0x20},
      {"grey gradient", 64, 16, false, true, true, 1 | 0x20},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    std::vector<uint32_t> pixels;
    uint32_t nSeed = 5;
    for (int32_t y = 0; y < c.nHeight; y++)
      for (int32_t x = 0; x < c.nWidth; x++) {
        nSeed = nSeed * 1103515245u + 12345u;
        // The gradient steps by 4 along a row and ends at 63 * 4 = 252, so it never wraps within a
        // byte. Its differences are constant, which makes delta pay off.
        uint32_t v = c.bGradient ? (uint32_t)(x * 4) : nSeed >> 8;
        pixels.push_back(c.bGradient ? (v | v << 8 | v << 16 | 0xff000000u) : v * 2654435761u);
      }
    KImage image;
    setPixels(&image, c.nWidth, c.nHeight, pixels, c.bHasAlpha, c.bGreyscale);
    Bytes jem = encodeImage(K_IMAGE_JEM, &image);
    ASSERT_GE(jem.size(), 21u);
    EXPECT_EQ(Bytes(jem.begin(), jem.begin() + 3), Bytes({'J', 'E', 'M'}));
    EXPECT_EQ(jem[3], c.nFormatByte);
    // The top byte is cast before its shift because a value of 128 or more would otherwise reach
    // the sign bit of an int.
    uint32_t nLzmaPart = jem[4] | jem[5] << 8 | jem[6] << 16 | (uint32_t)jem[7] << 24;
    // The stored length counts the 5 LZMA property bytes as well as the stream. With 16 bytes
    // before them, a length of 30 would mean a file of 46 bytes.
    EXPECT_EQ(jem.size(), 21u + nLzmaPart - 5);
    EXPECT_EQ(jem[8] | jem[9] << 8, c.nWidth);
    EXPECT_EQ(jem[12] | jem[13] << 8, c.nHeight);
    // The properties pack as (pb * 5 + lp) * 9 + lc, here (2 * 5 + 0) * 9 + 3 = 93.
    EXPECT_EQ(jem[16], 0x5d);  // lc 3, lp 0, pb 2
    EXPECT_EQ(jem[20], 0x04);  // dictionary 2^26

    KImage decoded;
    ASSERT_TRUE(decodeBytes(K_IMAGE_JEM, jem, &decoded));
    std::vector<uint32_t> expected;
    for (uint32_t p : pixels) expected.push_back(keptPixel(p, c.bHasAlpha, c.bGreyscale));
    EXPECT_EQ(pixelsOf(decoded), expected);
  }
}

// One colour everywhere compresses the most; the decoder still takes it,
// however small the file is beside the pixels.
TEST(Jem, UniformPictureComesBack) {
  // The pixels come to 2048 * 2048 * 4 bytes, or 16 MiB.
  const int32_t nSide = 2048;
  KImage image;
  setPixels(&image, nSide, nSide, std::vector<uint32_t>((size_t)nSide * nSide, 0x80402010u), true);
  Bytes jem = encodeImage(K_IMAGE_JEM, &image);
  ASSERT_FALSE(jem.empty());
  KImage decoded;
  ASSERT_TRUE(decodeBytes(K_IMAGE_JEM, jem, &decoded));
  EXPECT_EQ(pixelsOf(decoded), pixelsOf(image));
}

// A 32-bit process may not get the blocks that the largest dictionary needs
// (about 577 MiB): the encoder halves the dictionary until they fit, and
// fails only when 64 KiB does not fit either.
TEST(Jem, DictionaryShrinksWhenMemoryIsShort) {
  // The limit outlives a single encode, and a failed ASSERT returns from the test early. The
  // destructor lifts the limit on every way out, so later tests are not affected.
  struct LimitScope {
    ~LimitScope() { setJemAllocationLimit(SIZE_MAX); }
  } scope;
  KImage image;
  setPixels(&image, 64, 16, testPicture(64, 16, false), true);
  auto dictionaryOf = [](const Bytes &jem) {
    return (uint32_t)jem[17] | (uint32_t)jem[18] << 8 | (uint32_t)jem[19] << 16 | (uint32_t)jem[20] << 24;
  };
  // Starting from the full size makes the first limit force at least one halving. Each later,
  // smaller limit must then shrink the dictionary further.
  uint32_t nLargerLimitDictionary = 1u << 26;
  for (size_t nLimit : {(size_t)256 << 20, (size_t)32 << 20, (size_t)4 << 20}) {
    SCOPED_TRACE(nLimit);
    setJemAllocationLimit(nLimit);
    Bytes jem = encodeImage(K_IMAGE_JEM, &image);
    ASSERT_FALSE(jem.empty());
    const uint32_t nDictionary = dictionaryOf(jem);
    // A power of two has a single bit set, so it shares none with the number below it: 0x400000 &
    // 0x3fffff is 0.
    EXPECT_EQ(nDictionary & (nDictionary - 1), 0u) << nDictionary;  // halved from 2^26
    EXPECT_GE(nDictionary, 1u << 16);
    EXPECT_LT(nDictionary, nLargerLimitDictionary);
    // Under the 4 MiB limit, for example, this allows a dictionary of at most 1 MiB.
    EXPECT_LE((size_t)nDictionary * 4, nLimit);  // the match finder keeps two references per byte
    nLargerLimitDictionary = nDictionary;
    KImage decoded;
    ASSERT_TRUE(decodeBytes(K_IMAGE_JEM, jem, &decoded));
    EXPECT_EQ(pixelsOf(decoded), pixelsOf(image));
  }

  // Even the smallest dictionary, 64 KiB, needs more than this in total, so no halving can help.
  setJemAllocationLimit(64 << 10);
  // Capturing starts after the successful encodes, so the text can only come from the failing one.
  LogCapture log;
  EXPECT_TRUE(encodeImage(K_IMAGE_JEM, &image).empty());
  EXPECT_NE(log.text().find("JEM: lzma compression error 2"), std::string::npos) << log.text();
}

}  // namespace
