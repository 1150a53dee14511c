// Apple's premultiplied PNG variant, built here from plain pixels: a "CgBI"
// chunk first, B, G, R, A samples with premultiplied colour, and IDAT chunks
// holding one raw deflate stream.
#include <gtest/gtest.h>
#include <zlib.h>

#include "image/KImage.h"
#include "image_test_util.h"
#include "tests/support/raw_deflate.h"

namespace {

void appendChunk(Bytes *lpOut, const char *lpszType, const Bytes &data) {
  appendBe32(lpOut, (uint32_t)data.size());
  Bytes typed(lpszType, lpszType + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  lpOut->insert(lpOut->end(), typed.begin(), typed.end());
  appendBe32(lpOut, (uint32_t)crc32(0, typed.data(), (uInt)typed.size()));
}

struct CgbiOptions {
  uint32_t nCgbiLength = 4;
  int nIdatChunks = 1;
  bool bAlpha = true;
  bool bZlibStream = false;  // a standard zlib stream, as a plain PNG has
};

// stored: the samples as the file holds them, B, G, R (and A), row after row.
Bytes makeCgbi(int32_t nWidth, int32_t nHeight, const Bytes &stored, const CgbiOptions &options) {
  const int nChannels = options.bAlpha ? 4 : 3;
  Bytes raw;
  for (int32_t y = 0; y < nHeight; y++) {
    raw.push_back(0);  // filter: none
    raw.insert(raw.end(), stored.begin() + y * nWidth * nChannels, stored.begin() + (y + 1) * nWidth * nChannels);
  }
  Bytes compressed;
  if (options.bZlibStream) {
    uLongf nSize = compressBound((uLong)raw.size());
    compressed.resize(nSize);
    compress(compressed.data(), &nSize, raw.data(), (uLong)raw.size());
    compressed.resize(nSize);
  } else {
    compressed = deflateRaw(raw, 9);
  }

  Bytes file = {137, 80, 78, 71, 13, 10, 26, 10};
  appendChunk(&file, "CgBI", Bytes(options.nCgbiLength, 0x20));
  Bytes header;
  appendBe32(&header, (uint32_t)nWidth);
  appendBe32(&header, (uint32_t)nHeight);
  header.insert(header.end(), {8, (unsigned char)(options.bAlpha ? 6 : 2), 0, 0, 0});
  appendChunk(&file, "IHDR", header);
  size_t nPart = compressed.size() / options.nIdatChunks + 1;
  for (size_t nAt = 0; nAt < compressed.size(); nAt += nPart)
    appendChunk(&file, "IDAT",
                Bytes(compressed.begin() + nAt, compressed.begin() + std::min(nAt + nPart, compressed.size())));
  appendChunk(&file, "IEND", Bytes());
  return file;
}

uint32_t unpremultiplied(const unsigned char *lpStored) {
  uint32_t a = lpStored[3], rgb[3] = {lpStored[2], lpStored[1], lpStored[0]};
  for (uint32_t &c : rgb)
    if (a) c = std::min<uint32_t>(c * 255 / a, 255);
  return rgb[0] | rgb[1] << 8 | rgb[2] << 16 | a << 24;
}

TEST(PngCgbi, HalfTransparentRedPixel) {
  KImage image;
  ASSERT_TRUE(decodeBytes(K_IMAGE_PNG, makeCgbi(1, 1, {0, 0, 128, 128}, CgbiOptions()), &image));
  EXPECT_EQ(pixelsOf(image), std::vector<uint32_t>{0x800000ffu});  // R 255, G 0, B 0, A 128
  EXPECT_TRUE(image._bHasAlpha);
}

TEST(PngCgbi, BuiltFromAPlainPngPicture) {
  // The pixels of the RGBA fixture, premultiplied and stored B, G, R, A.
  Bytes source = readBytes(fixturePath("ref/rgba.png.rgba"));
  const int32_t nWidth = 37, nHeight = 23;
  ASSERT_EQ(source.size(), (size_t)nWidth * nHeight * 4);
  Bytes stored;
  for (size_t i = 0; i < source.size(); i += 4) {
    uint32_t a = source[i + 3];
    for (int c : {2, 1, 0}) stored.push_back((unsigned char)((source[i + c] * a + 127) / 255));
    stored.push_back((unsigned char)a);
  }
  CgbiOptions options;
  options.nIdatChunks = 3;
  KImage image;
  ASSERT_TRUE(decodeBytes(K_IMAGE_PNG, makeCgbi(nWidth, nHeight, stored, options), &image));
  ASSERT_EQ(image._nWidth, nWidth);
  ASSERT_EQ(image._nHeight, nHeight);
  EXPECT_TRUE(image._bHasAlpha);
  KImage plain;
  ASSERT_TRUE(decodeBytes(K_IMAGE_PNG, readBytes(fixturePath("png/rgba.png")), &plain));
  for (size_t i = 0; i < source.size() / 4; i++) {
    ASSERT_EQ(image._lpPixels[i], unpremultiplied(&stored[i * 4])) << "pixel " << i;
    if (source[i * 4 + 3] == 255) {
      ASSERT_EQ(image._lpPixels[i], plain._lpPixels[i]) << "opaque pixel " << i;
    }
  }
}

TEST(PngCgbi, WithoutAlphaOnlyRedAndBlueSwap) {
  CgbiOptions options;
  options.bAlpha = false;
  KImage image;
  ASSERT_TRUE(decodeBytes(K_IMAGE_PNG, makeCgbi(2, 1, {1, 2, 3, 40, 50, 60}, options), &image));
  EXPECT_EQ(pixelsOf(image), (std::vector<uint32_t>{0xff010203u, 0xff28323cu}));
  EXPECT_FALSE(image._bHasAlpha);
}

TEST(PngCgbi, DamagedColourAboveAlphaSaturates) {
  KImage image;
  ASSERT_TRUE(decodeBytes(K_IMAGE_PNG, makeCgbi(2, 1, {200, 10, 100, 100, 7, 8, 9, 0}, CgbiOptions()), &image));
  // 100 * 255 / 100 = 255; 200 over alpha 100 saturates; alpha 0 keeps the bytes.
  EXPECT_EQ(pixelsOf(image), (std::vector<uint32_t>{0x64ff19ffu, 0x00070809u}));
}

TEST(PngCgbi, ChunkOfAnotherLengthIsSkippedWithAWarning) {
  CgbiOptions options;
  options.nCgbiLength = 8;
  options.bZlibStream = true;  // the file is a plain PNG apart from the chunk
  LogCapture log;
  KImage image;
  ASSERT_TRUE(decodeBytes(K_IMAGE_PNG, makeCgbi(1, 1, {10, 20, 30, 40}, options), &image));
  EXPECT_EQ(pixelsOf(image), std::vector<uint32_t>{0x281e140au});  // as stored: no swap, no division
  EXPECT_NE(log.text().find("PNG: library warning: Incorrect CgBI chunk length"), std::string::npos);
}

TEST(PngCgbi, DamagedChunksFail) {
  Bytes good = makeCgbi(1, 1, {0, 0, 128, 128}, CgbiOptions());
  struct Case {
    const char *lpszName;
    size_t nByte;  // flipped
    const char *lpszLog;
  };
  const size_t nIdatData = 8 + 16 + 25 + 8;
  const Case cases[] = {
      {"CgBI data", 8 + 8, "CgBI: CRC error"},
      {"IDAT data", nIdatData, "IDAT: CRC error"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    Bytes file = good;
    file[c.nByte] ^= 0x40;
    KImage image;
    setPixels(&image, 1, 1, {42});
    LogCapture log;
    EXPECT_FALSE(decodeBytes(K_IMAGE_PNG, file, &image));
    EXPECT_NE(log.text().find(c.lpszLog), std::string::npos) << log.text();
    EXPECT_EQ(pixelsOf(image), std::vector<uint32_t>{42});
  }
}

TEST(Png, LibraryErrorsAreLoggedAndLeaveTheImage) {
  Bytes file = readBytes(fixturePath("png/rgb.png"));
  ASSERT_GT(file.size(), 100u);
  file.resize(file.size() - 40);  // inside the image data
  KImage image;
  setPixels(&image, 1, 1, {42});
  LogCapture log;
  EXPECT_FALSE(decodeBytes(K_IMAGE_PNG, file, &image));
  EXPECT_NE(log.text().find("PNG: library error: "), std::string::npos) << log.text();
  EXPECT_EQ(pixelsOf(image), std::vector<uint32_t>{42});
  EXPECT_EQ(image._nWidth, 1);
}

// The chunks after the 8-byte signature and the 25-byte header chunk.
Bytes withChunksAfterHeader(const Bytes &file, const Bytes &chunks) {
  Bytes out(file.begin(), file.begin() + 33);
  out.insert(out.end(), chunks.begin(), chunks.end());
  out.insert(out.end(), file.begin() + 33, file.end());
  return out;
}

TEST(Png, AncillaryChunksAreSkipped) {
  const Bytes file = readBytes(fixturePath("png/rgb.png"));
  KImage plain;
  ASSERT_TRUE(decodeBytes(K_IMAGE_PNG, file, &plain));

  Bytes text;
  appendChunk(&text, "tEXt", Bytes{'T', 'i', 't', 'l', 'e', 0, 'x'});
  appendChunk(&text, "zTXt", Bytes{'k', 0, 0, 0x78, 0x9c, 0x03, 0, 0, 0, 0, 1});  // empty, damaged check value
  KImage withText;
  ASSERT_TRUE(decodeBytes(K_IMAGE_PNG, withChunksAfterHeader(file, text), &withText));
  EXPECT_EQ(pixelsOf(withText), pixelsOf(plain));

  // A text chunk claiming 1.5 GB swallows the rest of the file: the picture
  // fails like any truncated one, without the library reserving that much.
  Bytes huge;
  appendBe32(&huge, 0x60000000u);
  huge.insert(huge.end(), {'t', 'E', 'X', 't', 'k', 0, 'v'});
  KImage damaged;
  LogCapture log;
  EXPECT_FALSE(decodeBytes(K_IMAGE_PNG, withChunksAfterHeader(file, huge), &damaged));
  EXPECT_NE(log.text().find("PNG: "), std::string::npos) << log.text();
}

}  // namespace
