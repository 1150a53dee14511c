// Hand-made TGA, BMP, GIF and JEM files for the rules that the fixtures of
// other tools do not reach, and damaged files of every format.
#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>

#include "image/KImage.h"
#include "image_test_util.h"

namespace {

// Writes the low byte first. The casts drop everything above bit 15, so callers may pass a wider
// value: 0x12345678 appends 78 56.
void appendLe16(Bytes *lpOut, uint32_t v) {
  lpOut->push_back((unsigned char)v);
  lpOut->push_back((unsigned char)(v >> 8));
}

// Passes v whole for the low half, relying on appendLe16 to keep just 16 bits; 0x12345678 appends
// 78 56 34 12.
void appendLe32(Bytes *lpOut, uint32_t v) {
  appendLe16(lpOut, v);
  appendLe16(lpOut, v >> 16);
}

// Joins byte strings so that a file can be written as header + table + data. The left side is
// taken by value, so the caller's bytes stay unchanged and shared pieces can be used in several
// cases.
Bytes operator+(Bytes a, const Bytes &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// What one decode gave, copied out so that it outlives the image and the log capture it came from.
struct Decoded {
  bool bOk;
  std::vector<uint32_t> pixels;
  int32_t nWidth, nHeight;
  bool bHasAlpha;
  std::string log;
};

// Decodes into a fresh image. The capture is created before the decode so that it is in place when
// messages are written, and its text is taken before it goes out of scope. The fields are filled
// in after a failed decode too, so callers check bOk before they trust the pixels.
Decoded decodeLogged(int32_t nFormat, const Bytes &file) {
  LogCapture log;
  KImage image;
  Decoded result;
  result.bOk = decodeBytes(nFormat, file, &image);
  result.pixels = pixelsOf(image);
  result.nWidth = image._nWidth;
  result.nHeight = image._nHeight;
  result.bHasAlpha = image._bHasAlpha;
  result.log = log.text();
  return result;
}

// An opaque pixel as the tests compare it: red in the lowest byte, alpha 255 in the highest.
// rgb(3, 2, 1) is 0xff010203.
uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16 | 0xff000000u; }

// A file that decodes to the given pixels.
struct PixelCase {
  const char *lpszName;
  Bytes file;
  std::vector<uint32_t> expected;
  bool bHasAlpha;
};

// The ASSERT returns from this helper alone: after a file that does not decode, the remaining
// cases are skipped, but the calling test goes on.
void expectPixels(int32_t nFormat, const std::vector<PixelCase> &cases) {
  for (const PixelCase &c : cases) {
    SCOPED_TRACE(c.lpszName);
    Decoded d = decodeLogged(nFormat, c.file);
    ASSERT_TRUE(d.bOk) << d.log;
    EXPECT_EQ(d.pixels, c.expected);
    EXPECT_EQ(d.bHasAlpha, c.bHasAlpha);
  }
}

// A file that fails with the given log line.
struct FailureCase {
  const char *lpszName;
  Bytes file;
  // Searched for as part of the captured log, so other text may stand around it.
  const char *lpszLog;
};

// Uses only EXPECT checks, so one wrong case does not hide those after it.
void expectFailures(int32_t nFormat, const std::vector<FailureCase> &cases) {
  for (const FailureCase &c : cases) {
    SCOPED_TRACE(c.lpszName);
    Decoded d = decodeLogged(nFormat, c.file);
    EXPECT_FALSE(d.bOk);
    EXPECT_NE(d.log.find(c.lpszLog), std::string::npos) << d.log;
  }
}

// ---- TGA

Bytes tgaHeader(int nImageType, int nWidth, int nHeight, int nDepth, int nDescriptor, int nMapLength = 0,
                int nMapBits = 0) {
  // Byte 0 is the ID length, which withId changes later. The colour map flag follows from
  // nMapLength, so a header has a map exactly when a length is given. The last two zeros are the
  // index of the first map entry.
  Bytes h = {0, (unsigned char)(nMapLength ? 1 : 0), (unsigned char)nImageType, 0, 0};
  appendLe16(&h, nMapLength);
  h.push_back((unsigned char)nMapBits);
  // The X and Y origin, two bytes each. With the fields after them the header comes to 18 bytes.
  h.insert(h.end(), {0, 0, 0, 0});
  appendLe16(&h, nWidth);
  appendLe16(&h, nHeight);
  h.push_back((unsigned char)nDepth);
  h.push_back((unsigned char)nDescriptor);
  return h;
}

// Sets the length field only. The caller appends the ID bytes, or leaves them out to make a file
// whose ID runs past its end.
Bytes withId(Bytes header, int nIdLength) {
  header[0] = (unsigned char)nIdLength;
  return header;
}

TEST(Tga, RowOrderAndMirroringFollowTheDescriptor) {
  // Stored pixels, B G R: 1 2 / 3 4 in file order.
  const Bytes stored = {0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4};
  struct Case {
    int nDescriptor;
    std::vector<uint32_t> expected;
  };
  // Bit 0x20 puts the top row first and bit 0x10 stores each row right to left. With 0x10 alone,
  // the stored 1 2 / 3 4 is flipped to 3 4 / 1 2 and then mirrored to 4 3 / 2 1.
  const Case cases[] = {
      {0x00, {rgb(3, 0, 0), rgb(4, 0, 0), rgb(1, 0, 0), rgb(2, 0, 0)}},  // bottom row first
      {0x20, {rgb(1, 0, 0), rgb(2, 0, 0), rgb(3, 0, 0), rgb(4, 0, 0)}},  // top row first
      {0x30, {rgb(2, 0, 0), rgb(1, 0, 0), rgb(4, 0, 0), rgb(3, 0, 0)}},  // and right to left
      {0x10, {rgb(4, 0, 0), rgb(3, 0, 0), rgb(2, 0, 0), rgb(1, 0, 0)}},
  };
  for (const Case &c : cases) {
    Decoded d = decodeLogged(K_IMAGE_TGA, tgaHeader(2, 2, 2, 24, c.nDescriptor) + stored);
    ASSERT_TRUE(d.bOk) << d.log;
    EXPECT_EQ(d.pixels, c.expected) << "descriptor " << c.nDescriptor;
    EXPECT_FALSE(d.bHasAlpha);
  }
}

TEST(Tga, PixelDepthsAndColourMap) {
  Bytes map = {10, 20, 30, 40, 50, 60};  // two B G R entries
  // Five-bit channels are widened by a shift, so 0x7c00 gives red 31 << 3 = 248. The second 16-bit
  // pixel, 0x801f, has its top bit set and still must not report alpha. In the RLE case 0x82
  // repeats one pixel 0x02 + 1 = 3 times and 0x01 announces two raw pixels, which fills the row of
  // five.
  expectPixels(
      K_IMAGE_TGA,
      {
          {"16-bit",
           tgaHeader(2, 2, 1, 16, 0x20) + Bytes{0x00, 0x7c, 0x1f, 0x80},
           {rgb(248, 0, 0), rgb(0, 0, 248)},
           false},
          {"15-bit", tgaHeader(2, 1, 1, 15, 0x20) + Bytes{0xe0, 0x03}, {rgb(0, 248, 0)}, false},
          {"32-bit", tgaHeader(2, 1, 1, 32, 0x20) + Bytes{1, 2, 3, 4}, {0x04010203u}, true},
          {"colour map",
           tgaHeader(1, 3, 1, 8, 0x20, 2, 24) + map + Bytes{1, 0, 1},
           {rgb(60, 50, 40), rgb(30, 20, 10), rgb(60, 50, 40)},
           false},
          {"grey without a map",
           tgaHeader(3, 2, 1, 8, 0x20) + Bytes{0, 200},
           {rgb(0, 0, 0), rgb(200, 200, 200)},
           false},
          {"RLE repeat and raw",
           tgaHeader(10, 5, 1, 24, 0x20) + Bytes{0x82, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9},
           {rgb(3, 2, 1), rgb(3, 2, 1), rgb(3, 2, 1), rgb(6, 5, 4), rgb(9, 8, 7)},
           false},
          {"ID skipped", withId(tgaHeader(2, 1, 1, 24, 0), 2) + Bytes{0xee, 0xee, 1, 2, 3}, {rgb(3, 2, 1)}, false},
      });
}

TEST(Tga, DamagedFilesFailWithTheirMessage) {
  // Several cases miss by little: 17 bytes for a header of 18, and 47 for 4 x 4 x 3 = 48 bytes of
  // raw pixels. In the row end case two raw pixels are followed by 0x84, a run of five, which
  // would reach column 7 of a row of 5; the message names the position 2,0 where that packet
  // starts.
  expectFailures(
      K_IMAGE_TGA,
      {
          {"short header", Bytes(17, 0), "TGA: file is too short"},
          {"ID past the end", withId(tgaHeader(2, 1, 1, 24, 0), 30), "TGA: file is too short"},
          {"16-bit map", tgaHeader(1, 1, 1, 8, 0, 2, 16) + Bytes(5, 0),
           "TGA: unsupported color map entry size of 16 bits"},
          {"map past the end", tgaHeader(1, 1, 1, 8, 0, 200, 24) + Bytes(5, 0), "TGA: file is too short"},
          {"depth 12", tgaHeader(2, 1, 1, 12, 0) + Bytes(4, 0), "TGA: unsupported pixel depth of 12"},
          {"packet past the row end", tgaHeader(10, 5, 2, 24, 0x20) + Bytes{0x01, 1, 1, 1, 2, 2, 2, 0x84, 3, 3, 3},
           "TGA: decompressing past the end of the current scanline at 2,0; length was 5"},
          {"packet past the data", tgaHeader(10, 4, 1, 24, 0x20) + Bytes{0x03, 1, 1, 1, 2, 2},
           "TGA: end of file met while decompressing"},
          {"raw pixels past the data", tgaHeader(2, 4, 4, 24, 0) + Bytes(47, 0), "TGA: file is too short"},
      });
}

// ---- BMP

// A BMP with a 40-byte info header; masks (when given) follow it, then the
// colour table, then the pixel bytes.
Bytes makeBmp(int32_t nWidth, int32_t nHeight, int nBits, uint32_t nCompression, const Bytes &table,
              const Bytes &pixels, const Bytes &masks = Bytes()) {
  Bytes info;
  appendLe32(&info, 40);
  // A negative size keeps its two's complement bits through the cast, which is how a top-down
  // height of -2 gets into the header.
  appendLe32(&info, (uint32_t)nWidth);
  appendLe32(&info, (uint32_t)nHeight);
  appendLe16(&info, 1);
  appendLe16(&info, nBits);
  appendLe32(&info, nCompression);
  // Twenty bytes are written so far. The other twenty, among them the image size, the resolution
  // and the colour counts, stay zero.
  info.resize(40, 0);
  // The pixel offset counts from the start of the file: 14 bytes of file header, then the info
  // header, masks and table. It has to follow the order in which the pieces are joined below.
  uint32_t nOffset = (uint32_t)(14 + info.size() + masks.size() + table.size());
  Bytes file = {'B', 'M'};
  appendLe32(&file, nOffset + (uint32_t)pixels.size());
  appendLe32(&file, 0);
  appendLe32(&file, nOffset);
  return file + info + masks + table + pixels;
}

// The three 32-bit masks in the order red, green, blue, 12 bytes in all, for the masks argument of
// makeBmp.
Bytes masks(uint32_t r, uint32_t g, uint32_t b) {
  Bytes m;
  appendLe32(&m, r);
  appendLe32(&m, g);
  appendLe32(&m, b);
  return m;
}

TEST(Bmp, RowOrderFollowsTheSignOfTheHeight) {
  // Two pixels take 6 bytes, and BMP rows are padded to a multiple of four, so each row has two
  // zero bytes at its end. The same bytes serve both directions; only the sign of the height
  // differs.
  const Bytes rows = {1, 0, 0, 2, 0, 0, 0, 0, 3, 0, 0, 4, 0, 0, 0, 0};  // two 24-bit rows, padded
  Decoded topDown = decodeLogged(K_IMAGE_BMP, makeBmp(2, -2, 24, 0, Bytes(), rows));
  ASSERT_TRUE(topDown.bOk) << topDown.log;
  EXPECT_EQ(topDown.pixels, (std::vector<uint32_t>{rgb(0, 0, 1), rgb(0, 0, 2), rgb(0, 0, 3), rgb(0, 0, 4)}));
  Decoded bottomUp = decodeLogged(K_IMAGE_BMP, makeBmp(2, 2, 24, 0, Bytes(), rows));
  ASSERT_TRUE(bottomUp.bOk);
  EXPECT_EQ(bottomUp.pixels, (std::vector<uint32_t>{rgb(0, 0, 3), rgb(0, 0, 4), rgb(0, 0, 1), rgb(0, 0, 2)}));
  EXPECT_EQ(bottomUp.nHeight, 2);
}

TEST(Bmp, PixelLayouts) {
  const Bytes twoEntries = {10, 20, 30, 0, 40, 50, 60, 0};
  Bytes sixteen;
  // Entry i has blue i and nothing else, so the expected pixels show directly which index was
  // read.
  for (int i = 0; i < 16; i++) sixteen.insert(sixteen.end(), {(unsigned char)i, 0, 0, 0});
  // 0xa0 starts with the bits 1 0 1, and 0x5c 0x20 holds the indices 5, 12 and 2. Six bits of
  // green give 63 << 2 = 252 where five give 248. In the R G B X case the bytes 9 1 2 3 form
  // 0x03020109, so the masks pick 3, 2 and 1 and the 9 is ignored. In the B G R A case the byte
  // outside the masks becomes the alpha.
  expectPixels(K_IMAGE_BMP,
               {
                   {"1 bit, most significant first",
                    makeBmp(3, 1, 1, 0, twoEntries, {0xa0, 0, 0, 0}),
                    {rgb(60, 50, 40), rgb(30, 20, 10), rgb(60, 50, 40)},
                    false},
                   {"4 bits, high nibble first",
                    makeBmp(3, 1, 4, 0, sixteen, {0x5c, 0x20, 0, 0}),
                    {rgb(0, 0, 5), rgb(0, 0, 12), rgb(0, 0, 2)},
                    false},
                   {"16 bits 5-5-5",
                    makeBmp(2, 1, 16, 0, Bytes(), {0x00, 0x7c, 0xe0, 0x03}),
                    {rgb(248, 0, 0), rgb(0, 248, 0)},
                    false},
                   {"32 bits keep their alpha", makeBmp(1, 1, 32, 0, Bytes(), {1, 2, 3, 0}), {0x00010203u}, true},
                   {"bit fields 5-6-5",
                    makeBmp(2, 1, 16, 3, Bytes(), {0x00, 0xf8, 0xe0, 0x07}, masks(0xf800, 0x07e0, 0x001f)),
                    {rgb(248, 0, 0), rgb(0, 252, 0)},
                    false},
                   {"bit fields 5-5-5",
                    makeBmp(1, 1, 16, 3, Bytes(), {0x1f, 0x00, 0, 0}, masks(0x7c00, 0x03e0, 0x001f)),
                    {rgb(0, 0, 248)},
                    false},
                   {"bit fields R G B X",
                    makeBmp(1, 1, 32, 3, Bytes(), {9, 1, 2, 3}, masks(0xff000000u, 0x00ff0000, 0x0000ff00)),
                    {rgb(3, 2, 1)},
                    false},
                   {"bit fields B G R A",
                    makeBmp(1, 1, 32, 3, Bytes(), {1, 2, 3, 4}, masks(0x00ff0000, 0x0000ff00, 0x000000ff)),
                    {0x04010203u},
                    true},
               });
}

TEST(Bmp, CoreHeaderWithThreeByteEntries) {
  // The file header, with a pixel offset of 32: 14 bytes here, 12 of core header and two table
  // entries of three bytes.
  Bytes file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0, 0};
  appendLe32(&file, 12);
  appendLe16(&file, 2);  // width
  appendLe16(&file, 1);  // height
  appendLe16(&file, 1);  // planes
  appendLe16(&file, 1);  // bits
  // 0x40 holds the bits 0 and 1, so the two pixels use entry 0 and then entry 1, both stored as B
  // G R.
  file = file + Bytes{1, 2, 3, 4, 5, 6} + Bytes{0x40, 0, 0, 0};
  Decoded d = decodeLogged(K_IMAGE_BMP, file);
  ASSERT_TRUE(d.bOk) << d.log;
  EXPECT_EQ(d.pixels, (std::vector<uint32_t>{rgb(3, 2, 1), rgb(6, 5, 4)}));
}

TEST(Bmp, RunLengthEscapes) {
  Bytes table = {10, 20, 30, 99};  // entry 0 as stored: B G R and the reserved byte
  for (int i = 1; i < 16; i++) table.insert(table.end(), {(unsigned char)i, (unsigned char)i, (unsigned char)i, 0});
  // Pixels that no run paints hold entry 0 just as the table stores it: 10 stays in the lowest
  // byte instead of moving to blue, and the reserved 99 ends up as alpha.
  const uint32_t nUnfilled = 10 | 20 << 8 | 30 << 16 | 99u << 24;  // entry 0's bytes unconverted
  const uint32_t c1 = rgb(1, 1, 1), c2 = rgb(2, 2, 2), c3 = rgb(3, 3, 3), c5 = rgb(5, 5, 5);
  struct Case {
    const char *lpszName;
    int nBits;
    uint32_t nCompression;
    Bytes data;
    std::vector<uint32_t> expected;  // 4 x 3, top row first; the file's first row is the bottom one
  };
  // In the first case 3,1 paints three pixels of the bottom row and 0,0 moves up a row. 0,2,1,1
  // then steps one right and one up, to column 1 of the top row, where 0,3 copies the indices 2,
  // 3, 5 and skips a byte that pads them to an even count. In the second case a run of six paints
  // four pixels and loses two. In the RLE4 case 3,0x12 paints 1, 2, 1.
  const Case cases[] = {
      {"RLE8 run, end of row, delta, absolute, end",
       8,
       1,
       {3, 1, 0, 0, 0, 2, 1, 1, 0, 3, 2, 3, 5, 0, 0, 1},
       {nUnfilled, c2, c3, c5, nUnfilled, nUnfilled, nUnfilled, nUnfilled, c1, c1, c1, nUnfilled}},
      {"RLE8 runs past the row end are dropped",
       8,
       1,
       {6, 2, 0, 0, 2, 3, 0, 1},
       {nUnfilled, nUnfilled, nUnfilled, nUnfilled, c3, c3, nUnfilled, nUnfilled, c2, c2, c2, c2}},
      {"RLE4 nibbles alternate",
       4,
       2,
       {3, 0x12, 0, 0, 0, 3, 0x35, 0x10, 0, 1},
       {nUnfilled, nUnfilled, nUnfilled, nUnfilled, c3, c5, c1, nUnfilled, c1, c2, c1, nUnfilled}},
      {"data end before the end escape",
       8,
       1,
       {2, 5, 1},
       {nUnfilled, nUnfilled, nUnfilled, nUnfilled, nUnfilled, nUnfilled, nUnfilled, nUnfilled, c5, c5, nUnfilled,
        nUnfilled}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    // Eight-bit files get a full table of 256 entries: the 16 above and 240 zero ones. Without
    // them the pixel data would not start where such a table ends.
    Bytes fullTable = c.nBits == 8 ? table + Bytes(240 * 4, 0) : table;
    Decoded d = decodeLogged(K_IMAGE_BMP, makeBmp(4, 3, c.nBits, c.nCompression, fullTable, c.data));
    ASSERT_TRUE(d.bOk) << d.log;
    EXPECT_EQ(d.pixels, c.expected);
  }
}

TEST(Bmp, UnsupportedFormsFailWithTheirMessage) {
  Bytes shortInfo = makeBmp(1, 1, 24, 0, Bytes(), Bytes(4, 0));
  // Byte 14 is the lowest byte of the info header's size field, so the header now claims 20 bytes
  // instead of 40.
  shortInfo[14] = 20;
  // Each file breaks one rule. For the RLE and bit field methods it is the pairing of method and
  // depth that is refused, with a message naming both. The rows of the 4 x 4 file need 4 x 12 = 48
  // bytes and get 47.
  expectFailures(
      K_IMAGE_BMP,
      {
          {"not BM", Bytes{'B', 'X'} + Bytes(60, 0), "BMP: not a bitmap file"},
          {"info header of 20 bytes", shortInfo, "BMP: unsupported info header size 20"},
          {"2 bits", makeBmp(1, 1, 2, 0, Bytes(16, 0), Bytes(4, 0)),
           "BMP: unsupported bit depth of 2 for uncompressed data"},
          {"RLE8 of 4 bits", makeBmp(1, 1, 4, 1, Bytes(64, 0), Bytes(4, 0)),
           "BMP: unsupported bit depth of 4 for RLE8 method"},
          {"RLE4 of 8 bits", makeBmp(1, 1, 8, 2, Bytes(1024, 0), Bytes(4, 0)),
           "BMP: unsupported bit depth of 8 for RLE4 method"},
          {"bit fields of 24 bits", makeBmp(1, 1, 24, 3, Bytes(), Bytes(4, 0), masks(0xff, 0xff00, 0xff0000)),
           "BMP: unsupported bit depth of 24 for bitfields method"},
          {"other masks", makeBmp(1, 1, 16, 3, Bytes(), Bytes(4, 0), masks(0xf, 0xf0, 0xf00)),
           "BMP: unsupported bit field masks"},
          {"compression 4", makeBmp(1, 1, 24, 4, Bytes(), Bytes(4, 0)), "BMP: unsupported compression method 4"},
          {"rows past the data", makeBmp(4, 4, 24, 0, Bytes(), Bytes(47, 0)), "BMP: file is too short"},
          {"negative width", makeBmp(-1, 1, 24, 0, Bytes(), Bytes(4, 0)), "BMP: invalid size"},
      });
  // The last row may lack its padding.
  Decoded unpadded = decodeLogged(K_IMAGE_BMP, makeBmp(1, 2, 24, 0, Bytes(), {1, 2, 3, 0, 4, 5, 6}));
  // Two rows of three bytes with one padding byte between them make 7 bytes, where a fully padded
  // file has 8.
  EXPECT_TRUE(unpadded.bOk) << unpadded.log;
}

// ---- GIF

// LZW data that only holds literal codes: a clear code after every second
// literal keeps the code size at minimum + 1.
Bytes lzwLiterals(int nMinCodeSize, const std::vector<int> &codes) {
  // With a minimum size of 2 the clear code is 4, the end code 5 and the first free code 6, all
  // written in 3 bits.
  const int nClear = 1 << nMinCodeSize, nBits = nMinCodeSize + 1;
  std::vector<int> stream = {nClear};
  int nSinceClear = 0;
  for (int nCode : codes) {
    // The first literal after a clear adds no table entry and the second adds one. With a minimum
    // size of 2 a third would take code 7, the last that fits 3 bits, and the decoder would move
    // on to 4-bit codes.
    if (nSinceClear == 2) {
      stream.push_back(nClear);
      nSinceClear = 0;
    }
    stream.push_back(nCode);
    nSinceClear++;
  }
  stream.push_back(nClear + 1);
  Bytes packed;
  uint32_t nBuffer = 0;
  int nCount = 0;
  for (int nCode : stream) {
    // GIF packs codes from the lowest bit up, so a new code goes above the bits still waiting. The
    // codes 4, 1, 5 in 3 bits make 0x14c, written as 4c 01.
    nBuffer |= (uint32_t)nCode << nCount;
    for (nCount += nBits; nCount >= 8; nCount -= 8, nBuffer >>= 8) packed.push_back((unsigned char)nBuffer);
  }
  // The last code can end inside a byte; its remaining bits go out with zeros above them.
  if (nCount) packed.push_back((unsigned char)nBuffer);
  Bytes data = {(unsigned char)nMinCodeSize};
  // GIF image data come in blocks of at most 255 bytes, each led by its length, and a block of
  // length zero ends them.
  for (size_t i = 0; i < packed.size(); i += 255) {
    size_t n = std::min<size_t>(255, packed.size() - i);
    data.push_back((unsigned char)n);
    data.insert(data.end(), packed.begin() + i, packed.begin() + i + n);
  }
  data.push_back(0);
  return data;
}

Bytes gifScreen(int nWidth, int nHeight, int nBackground, const Bytes &globalTable) {
  Bytes g = {'G', 'I', 'F', '8', '9', 'a'};
  appendLe16(&g, nWidth);
  appendLe16(&g, nHeight);
  int nFlags = 0;
  if (!globalTable.empty()) {
    // The low three flag bits hold n for a table of 2 << n entries. Four colours give n = 1 and
    // the flags 0x81. The entry count must be a power of two, at least 2, for the flags to match
    // the bytes appended.
    int nEntries = (int)globalTable.size() / 3, nBits = 0;
    while ((2 << nBits) < nEntries) nBits++;
    nFlags = 0x80 | nBits;
  }
  g.insert(g.end(), {(unsigned char)nFlags, (unsigned char)nBackground, 0});
  return g + globalTable;
}

// Unlike gifScreen, this does not derive the flags from the table: a caller that passes a local
// table must set 0x80 and its size bits itself. 0x40 marks interlaced rows.
Bytes gifImage(int nLeft, int nTop, int nWidth, int nHeight, int nFlags, const Bytes &localTable, const Bytes &lzw) {
  Bytes d = {0x2c};
  appendLe16(&d, nLeft);
  appendLe16(&d, nTop);
  appendLe16(&d, nWidth);
  appendLe16(&d, nHeight);
  d.push_back((unsigned char)nFlags);
  return d + localTable + lzw;
}

// Indices 0 to 2 are red, green and blue. Index 3 is a dark grey that stands out as the background
// in the expected pixels.
const Bytes kFourColours = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};

TEST(Gif, ExtensionsImageAndCanvas) {
  struct Case {
    const char *lpszName;
    Bytes file;
    int32_t nWidth, nHeight;
    std::vector<uint32_t> expected;
  };
  const uint32_t r = rgb(255, 0, 0), g = rgb(0, 255, 0), b = rgb(0, 0, 255), bg = rgb(9, 9, 9);
  const Bytes gce = {0x21, 0xf9, 4, 1, 0, 0, 2, 0};  // transparent index 2, which is not applied
  // Two data blocks, of 3 and 2 bytes, so a decoder has to follow the chain to the zero length
  // rather than skip a single block.
  const Bytes comment = {0x21, 0xfe, 3, 'a', 'b', 'c', 2, 'd', 'e', 0};
  // Only the first file has a trailer; the others must decode without one. The interlaced codes 0,
  // 1, 2, 3, 1 go to rows 0, 4, 2, 1, 3, which from the top reads 0, 3, 2, 1, 1. An image of 2 x 1
  // placed at 1,1 stretches a 1 x 1 screen to 3 x 2. The local table has two entries, so index 3
  // still comes from the global one.
  const Case cases[] = {
      {"plain",
       gifScreen(2, 2, 3, kFourColours) + gce + comment + gifImage(0, 0, 2, 2, 0, {}, lzwLiterals(2, {0, 1, 2, 0})) +
           Bytes{0x3b},
       2,
       2,
       {r, g, b, r}},
      {"interlaced rows 0, 4, 2, 1, 3",
       gifScreen(1, 5, 0, kFourColours) + gifImage(0, 0, 1, 5, 0x40, {}, lzwLiterals(2, {0, 1, 2, 3, 1})),
       1,
       5,
       {r, bg, b, g, g}},
      {"image past the screen grows the canvas",
       gifScreen(1, 1, 3, kFourColours) + gifImage(1, 1, 2, 1, 0, {}, lzwLiterals(2, {1, 2})),
       3,
       2,
       {bg, bg, bg, bg, g, b}},
      {"local table replaces the first entries",
       gifScreen(2, 1, 0, kFourColours) + gifImage(0, 0, 2, 1, 0x80, {1, 2, 3, 4, 5, 6}, lzwLiterals(2, {1, 3})),
       2,
       1,
       {rgb(4, 5, 6), bg}},
      {"no global table: grey levels",
       gifScreen(2, 1, 0, Bytes()) + gifImage(0, 0, 2, 1, 0, {}, lzwLiterals(2, {3, 1})),
       2,
       1,
       {rgb(3, 3, 3), rgb(1, 1, 1)}},
      {"pixels after the data's end keep the background",  // clear, then the literal 0
       gifScreen(3, 1, 3, kFourColours) + gifImage(0, 0, 3, 1, 0, {}, Bytes{2, 1, 0x04}),
       3,
       1,
       {r, bg, bg}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    Decoded d = decodeLogged(K_IMAGE_GIF, c.file);
    ASSERT_TRUE(d.bOk) << d.log;
    EXPECT_EQ(d.nWidth, c.nWidth);
    EXPECT_EQ(d.nHeight, c.nHeight);
    EXPECT_EQ(d.pixels, c.expected);
    EXPECT_FALSE(d.bHasAlpha);
  }
}

TEST(Gif, DamagedFiles) {
  struct Case {
    const char *lpszName;
    Bytes file;
    // Broken structure makes the decode fail, while broken LZW data are logged and the decode
    // still succeeds.
    bool bOk;
    const char *lpszLog;
  };
  const Bytes screen = gifScreen(2, 1, 0, kFourColours);
  // The codes 4, 1, 5 pack to 4c 01 behind the code size and block length bytes. The third code
  // has its low two bits at the top of byte 2 and its high bit in byte 3, so the two lines below
  // turn the end code 5 into 7.
  Bytes badCode = lzwLiterals(2, {1});
  badCode[2] |= 7 << 6;  // the code after the first literal: 7, above the next free code 6
  badCode[3] |= 1;
  // The shortened screen keeps 15 bytes: the 13 of signature and screen descriptor and two of the
  // 12 table bytes.
  const Case cases[] = {
      {"unknown block", screen + Bytes{0x55}, false, "GIF: unknown block 0x55"},
      {"trailer first", screen + Bytes{0x3b}, false, "GIF: no image in the file"},
      {"nothing after the screen", screen, false, "GIF: no image in the file"},
      {"extension never ends", screen + Bytes{0x21, 0xfe, 5, 1, 2}, false, "GIF: file is too short"},
      {"global table past the end", Bytes(screen.begin(), screen.begin() + 15), false, "GIF: file is too short"},
      {"not GIF", Bytes{'P', 'N', 'G'} + Bytes(20, 0), false, "GIF: not a GIF file"},
      {"code out of range", screen + gifImage(0, 0, 2, 1, 0, {}, badCode), true, "GIF: invalid LZW code"},
      {"code size 12", screen + gifImage(0, 0, 2, 1, 0, {}, Bytes{12, 1, 0, 0}), true, "GIF: invalid LZW code size 12"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    Decoded d = decodeLogged(K_IMAGE_GIF, c.file);
    EXPECT_EQ(d.bOk, c.bOk);
    EXPECT_NE(d.log.find(c.lpszLog), std::string::npos) << d.log;
  }
}

// ---- JEM

TEST(Jem, DamagedFilesFailWithTheirMessage) {
  KImage source;
  setPixels(&source, 2, 2, {1, 2, 3, 4}, true);
  const Bytes good = encodeImage(K_IMAGE_JEM, &source);
  // The 16-byte header and five bytes of LZMA properties make 21. The edits below need those
  // bytes, and truncatedData needs at least one byte of data after them.
  ASSERT_GT(good.size(), 21u);
  // Gives a copy of the good file with some bytes overwritten in place. The length never changes,
  // so each case differs from a valid file in one field only.
  auto changed = [&](size_t nAt, std::initializer_list<unsigned char> bytes) {
    Bytes file = good;
    std::copy(bytes.begin(), bytes.end(), file.begin() + nAt);
    return file;
  };
  Bytes truncatedData = good;
  truncatedData.resize(22);
  truncatedData[4] = 6;  // the size field agrees: one byte of LZMA data
  // The size field, at offset 4, counts the properties and the data, so 4 cannot even hold the
  // five property bytes, and ff 7f raises its low half to 32,767. The width is read as signed, so
  // four ff bytes give -1. The first property byte of LZMA has to be below 9 x 5 x 5 = 225.
  expectFailures(K_IMAGE_JEM,
                 {
                     {"20 bytes", Bytes(good.begin(), good.begin() + 20), "JEM: file size (20 bytes) is too small"},
                     {"signature", changed(0, {'J', 'P', 'G'}), "JEM: invalid signature 0x4a 0x50 0x47"},
                     {"negative width", changed(8, {0xff, 0xff, 0xff, 0xff}), "JEM: invalid size, -1 x 2"},
                     {"2 bytes a pixel", changed(3, {2}), "JEM: invalid format, 2 bytes/pixel"},
                     {"size field past the end", changed(4, {0xff, 0x7f}), "JEM: file is too short"},
                     {"size field below the properties", changed(4, {4, 0, 0, 0}), "JEM: file is too short"},
                     {"LZMA data end early", truncatedData, "JEM: lzma decompression error 6"},
                     {"bad LZMA properties", changed(16, {225}), "JEM: lzma decompression error 4"},
                     {"more pixels than the data can give", changed(8, {0, 8, 0, 0, 0, 8, 0, 0}),
                      "JEM: image data too short for 2048 x 2048 pixels"},
                 });
  // Bits 6 and 7 of the format byte are ignored.
  Decoded flagged = decodeLogged(K_IMAGE_JEM, changed(3, {(unsigned char)(good[3] | 0xc0)}));
  EXPECT_TRUE(flagged.bOk) << flagged.log;
  EXPECT_EQ(flagged.pixels, (std::vector<uint32_t>{1, 2, 3, 4}));
}

// ---- Every format

// The decode fails with a log line holding the text and leaves the image as it was.
void expectRefusedKeepingTheImage(int32_t nFormat, const Bytes &file, const char *lpszLog) {
  KImage image;
  // A picture of one known pixel. If the refused decode had cleared or resized the image, the last
  // check would see it.
  setPixels(&image, 1, 1, {42});
  LogCapture log;
  EXPECT_FALSE(decodeBytes(nFormat, file, &image));
  // Checked apart from the search below, because find() accepts an empty lpszLog even when nothing
  // was logged.
  EXPECT_FALSE(log.text().empty());
  EXPECT_NE(log.text().find(lpszLog), std::string::npos) << log.text();
  EXPECT_EQ(pixelsOf(image), std::vector<uint32_t>{42});
}

// Headers that claim 65535 x 65535 pixels on a few bytes.
TEST(BadInput, HugeSizesOnFewBytesFailBeforeAllocating) {
  // The PNG signature and an IHDR chunk: length 13, width and height 65535, 8 bits a channel,
  // colour type 6 with alpha. The last four bytes are room for the CRC.
  Bytes png = {137, 80,   78,   71, 13, 10,   26,   10, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0,
               0,   0xff, 0xff, 0,  0,  0xff, 0xff, 8,  6, 0, 0, 0,  0,   0,   0,   0};
  png[29] = 0xb6;  // IHDR CRC of these bytes
  png[30] = 0x05;
  png[31] = 0xd9;
  png[32] = 0x50;
  // The size field is 5, so it covers the properties and no compressed data at all.
  Bytes jem = Bytes{'J', 'E', 'M', 4, 5, 0, 0, 0, 0xff, 0xff, 0, 0, 0xff, 0xff, 0, 0, 0x5d, 0, 0, 0, 4} + Bytes(19, 0);
  // A frame header with one component, followed directly by the end marker: there is no scan to
  // take pixels from.
  Bytes jpeg = {0xff, 0xd8, 0xff, 0xc0, 0, 11, 8, 0xff, 0xff, 0xff, 0xff, 1, 1, 0x11, 0, 0xff, 0xd9};
  struct Case {
    const char *lpszName;
    int32_t nFormat;
    Bytes file;
  };
  // 65535 x 65535 pixels of four bytes are 17,179,344,900 bytes, which does not fit 32 bits, so a
  // size computed in 32 bits would wrap to a smaller one. The height of -2^31 is a case of its own
  // because its positive value does not exist in int32_t.
  const Case cases[] = {
      {"TGA raw", K_IMAGE_TGA, tgaHeader(2, 65535, 65535, 32, 0) + Bytes(22, 0)},
      {"TGA RLE", K_IMAGE_TGA, tgaHeader(10, 65535, 65535, 32, 0) + Bytes(22, 0xff)},
      {"BMP", K_IMAGE_BMP, makeBmp(65535, 65535, 32, 0, Bytes(), Bytes())},
      {"BMP RLE", K_IMAGE_BMP, makeBmp(65535, 65535, 8, 1, Bytes(1024, 0), Bytes{0, 1})},
      {"BMP height -2^31", K_IMAGE_BMP, makeBmp(1, INT32_MIN, 8, 1, Bytes(1024, 0), Bytes{0, 1})},
      {"GIF", K_IMAGE_GIF, gifScreen(65535, 65535, 0, Bytes()) + gifImage(0, 0, 65535, 65535, 0, {}, Bytes{2, 0})},
      {"JEM", K_IMAGE_JEM, jem},
      {"PNG", K_IMAGE_PNG, png + Bytes{0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xaf, 0x06, 0x1e}},
      {"JPEG", K_IMAGE_JPG, jpeg},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    expectRefusedKeepingTheImage(c.nFormat, c.file, "");
  }
}

// The length field counts the data alone, while the CRC covers the type and the data, so both are
// joined before it is computed. lpszType must have at least four characters.
void appendPngChunk(Bytes *lpOut, const char *lpszType, const Bytes &data) {
  appendBe32(lpOut, (uint32_t)data.size());
  Bytes typed = Bytes(lpszType, lpszType + 4) + data;
  *lpOut = *lpOut + typed;
  appendBe32(lpOut, (uint32_t)crc32(0, typed.data(), (uInt)typed.size()));
}

// A real JPEG whose frame header is changed to the given size and whose data
// end right after the scan header.
Bytes jpegClaiming(uint32_t nWidth, uint32_t nHeight) {
  KImage image;
  setPixels(&image, 16, 16, std::vector<uint32_t>(256, 0xff336699u));
  Bytes file = encodeImage(K_IMAGE_JPG, &image);
  // The bound keeps i + 8, the last byte written below, inside the file.
  for (size_t i = 0; i + 9 < file.size(); i++) {
    // A baseline frame header. Behind the marker come two bytes of length and one of precision,
    // then the height at i + 5 and the width at i + 7, high byte first.
    if (file[i] == 0xff && file[i + 1] == 0xc0) {
      file[i + 5] = (unsigned char)(nHeight >> 8);
      file[i + 6] = (unsigned char)nHeight;
      file[i + 7] = (unsigned char)(nWidth >> 8);
      file[i + 8] = (unsigned char)nWidth;
    }
    if (file[i] == 0xff && file[i + 1] == 0xda) {
      // The length in the scan header includes its own two bytes, so the cut falls right after the
      // header and no compressed pixel data remain.
      file.resize(i + 2 + (file[i + 2] << 8 | file[i + 3]));
      break;
    }
  }
  return file;
}

// 8192 x 8192 pixels (256 MiB) is within the size limit: what refuses these
// files is the bound each format puts on the pixels its data can give.
TEST(BadInput, PicturesBeyondTheirDataFailBeforeAllocating) {
  const int32_t nSide = 8192;
  Bytes ihdr;
  appendBe32(&ihdr, nSide);
  appendBe32(&ihdr, nSide);
  // 8 bits a channel and colour type 6, so four bytes a pixel; the other three are the
  // compression, filter and interlace methods.
  ihdr = ihdr + Bytes{8, 6, 0, 0, 0};
  Bytes png = {137, 80, 78, 71, 13, 10, 26, 10};
  appendPngChunk(&png, "IHDR", ihdr);
  appendPngChunk(&png, "IDAT", Bytes{0x78, 0xda, 0xed, 0xc1, 0x01, 0x0d, 0, 0, 0});
  appendPngChunk(&png, "IEND", Bytes());
  Bytes jem = Bytes{'J', 'E', 'M', 4, 5 + 12, 0, 0, 0, 0, 0x20, 0, 0, 0, 0x20, 0, 0, 0x5d, 0, 0, 0, 4} + Bytes(12, 0);
  // 1,080 bytes: the headers, a colour table and the end escape.
  Bytes rle8 = makeBmp(nSide, nSide, 8, 1, Bytes(1024, 7), Bytes{0, 1});
  // One pixel painted on an 8192 x 8192 screen.
  Bytes tinyGif = gifScreen(nSide, nSide, 0, Bytes()) + gifImage(0, 0, 1, 1, 0, {}, lzwLiterals(2, {1}));
  struct Case {
    const char *lpszName;
    int32_t nFormat;
    Bytes file;
    const char *lpszLog;
  };
  // In the TGA RLE file each 0xff packet takes 5 bytes and gives 128 pixels, so 64 bytes give
  // fewer than 1,700 of the 67,108,864 claimed. The 1-bit BMP needs 1,024 bytes a row and has 64
  // in all. In the first GIF the image matches its data and it is the screen that is too large; in
  // the second it is the image.
  const Case cases[] = {
      {"TGA RLE", K_IMAGE_TGA, tgaHeader(10, nSide, nSide, 32, 0) + Bytes(64, 0xff),
       "TGA: image data too short for 8192 x 8192 pixels"},
      {"TGA raw", K_IMAGE_TGA, tgaHeader(2, nSide, nSide, 32, 0) + Bytes(64, 0), "TGA: file is too short"},
      {"BMP RLE8", K_IMAGE_BMP, rle8, "BMP: image data too short for 8192 x 8192 pixels"},
      {"BMP RLE4", K_IMAGE_BMP, makeBmp(nSide, nSide, 4, 2, Bytes(64, 7), Bytes{0, 0, 0, 1}),
       "BMP: image data too short for 8192 x 8192 pixels"},
      {"BMP 1 bit", K_IMAGE_BMP, makeBmp(nSide, nSide, 1, 0, Bytes(8, 7), Bytes(64, 0)), "BMP: file is too short"},
      {"GIF screen around one pixel", K_IMAGE_GIF, tinyGif,
       "GIF: screen of 8192 x 8192 is too large for an image of 1 x 1"},
      {"GIF image", K_IMAGE_GIF, gifScreen(1, 1, 0, Bytes()) + gifImage(0, 0, nSide, nSide, 0, {}, lzwLiterals(2, {1, 2})),
       "GIF: image data too short for 8192 x 8192 pixels"},
      {"JPEG cut after its scan header", K_IMAGE_JPG, jpegClaiming(nSide, nSide),
       "Jpeg: image data too short for 8192 x 8192 pixels"},
      {"PNG", K_IMAGE_PNG, png, "PNG: image data too short for 8192 x 8192 pixels"},
      {"JEM", K_IMAGE_JEM, jem, "JEM: image data too short for 8192 x 8192 pixels"},
  };
  EXPECT_EQ(rle8.size(), 1080u);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    expectRefusedKeepingTheImage(c.nFormat, c.file, c.lpszLog);
  }
  // The same forms at a size their data can give still decode.
  KImage image;
  // The same cut file with a smaller claim must pass, which shows that the bound weighs the size
  // against the data and does not refuse every JPEG without scan data.
  EXPECT_TRUE(decodeBytes(K_IMAGE_JPG, jpegClaiming(256, 256), &image));
  EXPECT_EQ(image._nWidth, 256);
  Bytes smallGif = gifScreen(4, 4, 0, Bytes()) + gifImage(0, 0, 1, 1, 0, {}, lzwLiterals(2, {1}));
  // Decodes into the image that still holds the JPEG, so a width of 4 also shows that the new
  // picture replaced the old one.
  EXPECT_TRUE(decodeBytes(K_IMAGE_GIF, smallGif, &image));
  EXPECT_EQ(image._nWidth, 4);
}

// Every prefix of every fixture: a decode either fails and leaves the image as
// it was, or gives a whole picture. The sanitizer build sees any stray access.
TEST(BadInput, TruncatedFixtures) {
  struct Case {
    const char *lpszName;
    int32_t nFormat;
  };
  const Case cases[] = {
      {"png/rgba.png", K_IMAGE_PNG},        {"png/palette.png", K_IMAGE_PNG},    {"png/interlaced.png", K_IMAGE_PNG},
      {"jpg/progressive.jpg", K_IMAGE_JPG}, {"tga/rgba_rle.tga", K_IMAGE_TGA},   {"tga/palette.tga", K_IMAGE_TGA},
      {"bmp/rle8.bmp", K_IMAGE_BMP},        {"bmp/palette4.bmp", K_IMAGE_BMP},   {"bmp/rgba32.bmp", K_IMAGE_BMP},
      {"gif/interlaced.gif", K_IMAGE_GIF},  {"jem/rgba_delta.jem", K_IMAGE_JEM}, {"jem/grey.jem", K_IMAGE_JEM},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    Bytes file = readBytes(fixturePath(c.lpszName));
    ASSERT_FALSE(file.empty());
    // JPEG decodes every prefix (the end is faked), writing a line for each: fewer of them.
    size_t nStep = c.nFormat == K_IMAGE_JPG ? file.size() / 16 : 1;
    // Starts with no bytes at all and stops short of the whole file. A JPEG of 3,200 bytes would
    // be tried at 0, 200, 400 and so on up to 3,000.
    for (size_t nLength = 0; nLength < file.size(); nLength += nStep) {
      // A block of exactly the prefix's length, so that a read one byte too far leaves the
      // allocation and the sanitizer reports it. A vector could have spare capacity behind its
      // data. The empty prefix gets one byte, to have a real address to pass.
      std::unique_ptr<unsigned char[]> lpExact(new unsigned char[nLength ? nLength : 1]);
      std::copy(file.begin(), file.begin() + nLength, lpExact.get());
      KImage image;
      setPixels(&image, 1, 1, {42});
      // Calls decode directly, so that it works on this exact block.
      if (image.decode(c.nFormat, lpExact.get(), nLength)) {
        // A prefix that is accepted must have the full 37 x 23 size of the fixtures, not just the
        // rows that were there. The pixels are not compared, as the missing part has no expected
        // value.
        ASSERT_EQ(image._nWidth, 37) << nLength;
        ASSERT_EQ(image._nHeight, 23) << nLength;
      } else {
        ASSERT_EQ(pixelsOf(image), std::vector<uint32_t>{42}) << nLength;
        ASSERT_EQ(image._nWidth, 1);
      }
    }
  }
}

}  // namespace
