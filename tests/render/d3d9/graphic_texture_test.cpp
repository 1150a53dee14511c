// Textures of the Direct3D 9 graphic: formats, sizes, bleeding, keys,
// editable pictures and loading, read back from the real device.
#include <string.h>

#include "graphic_d3d9_support.h"
#include "render/KWindowCaps.h"
#include "tests/support/log_capture.h"

namespace {

// Packs a pixel with red in the lowest byte and alpha in the highest, the order the picture arrays
// use: opaque red is 0xff0000ff. Channels are not masked, so each argument must be 0..255 or it
// spills into the next byte.
uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | (g << 8) | (b << 16) | (a << 24); }

// The tests steer the choice of texture format and size by overwriting the window's capability
// flags, which must happen before a picture is made. TearDown restores the saved flags before the
// base teardown, so no override outlives its test.
class D3D9Texture : public D3D9Graphic {
protected:
  // Offers only the given texture format (and none of the others).
  void offerOnly(int32_t nFormat) {
    // Writes every flag, so a second call replaces the choice of the first; a format that is not
    // among the probed ones leaves them all off.
    for (int32_t i = 0; i < K_PROBED_FORMAT_COUNT; i++) _lpWindow->_bTextureFormats[i] = g_nProbedFormats[i] == nFormat;
  }
  void TearDown() override {
    memcpy(_lpWindow->_bTextureFormats, _savedTextureFormats, sizeof(_savedTextureFormats));
    _lpWindow->_bNonSquareTextures = _savedNonSquare;
    D3D9Graphic::TearDown();
  }
};

TEST_F(D3D9Texture, EachFormatConvertsAndReadsBack) {
  RefPicture picture;
  picture.nWidth = 4;
  picture.nHeight = 1;
  // The first pixel tells the formats apart: green 0x84 survives six bits (0x84 >> 2 << 2) but
  // becomes 0x80 in five, while 0xf8 and 0x18 survive both. The full 255 reads back as 0xf8,
  // because the lost low bits come back as zeros.
  picture.rgba = {rgba(0xf8, 0x84, 0x18, 0xff), rgba(0x10, 0x20, 0x30, 0x80), rgba(255, 0, 0, 255),
                  rgba(0, 0, 0, 0)};
  struct Case {
    int32_t nFormat;
    bool bTrueColor, bAlpha, bOneBit;
    // Formats without alpha read back as 255. So does A1R5G5B5, even for the clear pixel, where
    // the bled red (0xf8, 0, 0) is what shows that it was treated as transparent.
    std::vector<uint32_t> expected;
  } cases[] = {
      {K_FORMAT_A8R8G8B8, true, true, false,
       {picture.rgba[0], picture.rgba[1], picture.rgba[2], rgba(255, 0, 0, 0)}},  // the clear one bleeds
      {K_FORMAT_X8R8G8B8, true, false, false,
       {rgba(0xf8, 0x84, 0x18, 255), rgba(0x10, 0x20, 0x30, 255), rgba(255, 0, 0, 255), rgba(0, 0, 0, 255)}},
      {K_FORMAT_R5G6B5, false, false, false,
       {rgba(0xf8, 0x84, 0x18, 255), rgba(0x10, 0x20, 0x30, 255), rgba(0xf8, 0, 0, 255), rgba(0, 0, 0, 255)}},
      {K_FORMAT_X1R5G5B5, false, false, false,
       {rgba(0xf8, 0x80, 0x18, 255), rgba(0x10, 0x20, 0x30, 255), rgba(0xf8, 0, 0, 255), rgba(0, 0, 0, 255)}},
      {K_FORMAT_A1R5G5B5, false, true, true,
       {rgba(0xf8, 0x80, 0x18, 255), rgba(0x10, 0x20, 0x30, 255), rgba(0xf8, 0, 0, 255), rgba(0xf8, 0, 0, 255)}},
  };
  for (const Case &c : cases) {
    offerOnly(c.nFormat);
    KGraphicD3D9 g;
    g.setOneBitAlpha(c.bOneBit);
    ASSERT_TRUE(g.makePictureFromArray(picture.rgba.data(), 4, 1, c.bTrueColor, c.bAlpha, false, nullptr));
    EXPECT_EQ(g._textures[0].nFormat, c.nFormat);
    // A filler that matches no expected texel, so a pixel getPixels leaves unwritten fails the
    // comparison.
    std::vector<uint32_t> out(4, 0x12345678u);
    // The arguments after the buffer are the source rectangle (left, top, right, bottom), the
    // destination x and y, and the buffer's row length in pixels.
    g.getPixels(g.getDeviceTexture(0), out.data(), 0, 0, 4, 1, 0, 0, 4);
    EXPECT_EQ(out, c.expected) << c.nFormat;
  }

  // A4R4G4B4 cannot be read back: logged, nothing written.
  offerOnly(K_FORMAT_A4R4G4B4);
  KGraphicD3D9 g;
  ASSERT_TRUE(g.makePictureFromArray(picture.rgba.data(), 4, 1, false, true, false, nullptr));
  EXPECT_EQ(g._textures[0].nFormat, K_FORMAT_A4R4G4B4);
  LogCapture log;
  std::vector<uint32_t> out(4, 7u);
  g.getPixels(g.getDeviceTexture(0), out.data(), 0, 0, 4, 1, 0, 0, 4);
  EXPECT_EQ(out, std::vector<uint32_t>(4, 7u));
  EXPECT_EQ(log.count("D3D9: unsupported texture format 0x1A in getPixels, ERROR"), 1);
}

TEST_F(D3D9Texture, SizesFollowTheDeviceAndTheMipmapFlag) {
  RefPicture picture = pattern(100, 30);
  struct Case {
    bool bNonSquare, bMipmaps, bSplice;
    // Sizes round up to powers of two: 100 x 30 needs 128 x 32, but becomes 128 x 128 when the
    // device wants square textures or when mipmaps are on. Splicing lays out its own texture, here
    // 128 x 64.
    float fWidth, fHeight;
  } cases[] = {{false, false, false, 128, 128}, {true, false, false, 128, 32}, {true, true, false, 128, 128},
               {false, true, false, 128, 128}, {true, false, true, 128, 64}};
  for (const Case &c : cases) {
    _lpWindow->_bNonSquareTextures = c.bNonSquare;
    KGraphicD3D9 g;
    g.setMipmaps(c.bMipmaps);
    ASSERT_TRUE(g.makePictureFromArray(picture.rgba.data(), 100, 30, true, false, c.bSplice, nullptr));
    EXPECT_EQ(g._textures[0].fWidth, c.fWidth) << c.bNonSquare << c.bMipmaps << c.bSplice;
    EXPECT_EQ(g._textures[0].fHeight, c.fHeight) << c.bNonSquare << c.bMipmaps << c.bSplice;
    // The graphic reports the picture's width, not the 128 of its texture.
    EXPECT_EQ(g.getWidth(), 100);
  }
}

// A picture whose pieces fit no texture of the device: its size kept, logged
// once, no texture, and the load fails as a refused texture's does.
TEST_F(D3D9Texture, SplicedPictureBeyondTheTexturesIsLogged) {
  ASSERT_GT(_lpWindow->_nMaxTextureWidth, 0);
  // This is the 1048576 of the expected log line; a single row keeps the array at 4 MB.
  const int32_t nWidth = 1 << 20;
  std::vector<uint32_t> pixels((size_t)nWidth, 0xff00ff00u);
  LogCapture log;
  KGraphicD3D9 g;
  EXPECT_FALSE(g.makePictureFromArray(pixels.data(), nWidth, 1, true, false, true, nullptr));
  EXPECT_EQ(log.count("D3D9: cannot place a 1048576x1 picture in textures, nothing drawn, WARNING"), 1)
      << log.text();
  // Counts all entries, so the failed load may not add a second message of its own.
  EXPECT_EQ(log.entries().size(), 1u) << log.text();
  EXPECT_EQ(g.getDeviceTexture(0), nullptr);
  EXPECT_EQ(g.getWidth(), nWidth);
}

TEST_F(D3D9Texture, BleedingAndColourKeyOnTheDevice) {
  const uint32_t blue = rgba(0, 0, 255, 255), red = rgba(255, 0, 0, 255);
  std::vector<uint32_t> column = {blue, rgba(0, 255, 0, 0), red};
  KGraphicD3D9 g;
  ASSERT_TRUE(g.makePictureFromArray(column.data(), 1, 3, true, true, false, nullptr));
  // The clear middle pixel has blue above and red below; it takes the colour from below and keeps
  // alpha 0.
  EXPECT_EQ(readTexels(&g, 1, 3)[1], rgba(255, 0, 0, 0));

  // Pure red keyed out (red is the picture's lowest byte, so k3).
  std::vector<uint32_t> pixels = {red, rgba(0, 255, 0, 255)};
  struct Case {
    int32_t nFormat;
    bool bAlpha;
    // With an alpha format the keyed red turns clear and takes its neighbour's green. Without one
    // the key has no visible effect and red stays, cut to 0xf8.
    uint32_t nExpected;  // what the keyed pixel reads back as
  } cases[] = {{K_FORMAT_A8R8G8B8, true, rgba(0, 255, 0, 0)},
               {K_FORMAT_A1R5G5B5, true, rgba(0, 0xf8, 0, 255)},  // alpha bit not read back
               {K_FORMAT_R5G6B5, false, rgba(0xf8, 0, 0, 255)},
               {K_FORMAT_X1R5G5B5, false, rgba(0xf8, 0, 0, 255)}};
  for (const Case &c : cases) {
    offerOnly(c.nFormat);
    KGraphicD3D9 keyed;
    keyed.setColorKey(true, 0, 0, 255);
    keyed.setOneBitAlpha(true);
    ASSERT_TRUE(keyed.makePictureFromArray(pixels.data(), 2, 1, c.nFormat == K_FORMAT_A8R8G8B8, c.bAlpha, false,
                                           nullptr));
    ASSERT_EQ(keyed._textures[0].nFormat, c.nFormat);
    EXPECT_EQ(readTexels(&keyed, 2, 1)[0], c.nExpected) << c.nFormat;
  }
}

TEST_F(D3D9Texture, EditablePictureTakesLoadsAndShowsInItsViews) {
  KGraphicD3D9 editable;
  editable.makeEditablePicture(64, 32, false);
  EXPECT_TRUE(editable._bEditable);
  RefPicture picture = pattern(40, 20);
  KGraphicD3D9 view, second;
  // The view's place in the editable picture may be negative: at (-10, 5) the first ten columns
  // are cut off and row 0 lands on row 5.
  view.setSourceGraphic(&editable, -10, 5, 0, 0);
  ASSERT_TRUE(view.makePictureFromArray(picture.rgba.data(), 40, 20, true, false, false, nullptr));
  EXPECT_EQ(view.getSourceGraphic(), &editable);
  // Clipped on every side: a picture reaching past the right and bottom.
  second.setSourceGraphic(&editable, 50, 25, 0, 0);
  ASSERT_TRUE(second.makePictureFromArray(picture.rgba.data(), 40, 20, true, false, false, nullptr));
  EXPECT_EQ(editable._lpEditablePixels[5 * 64 + 0], picture.rgba[10]);     // column 10 at column 0
  // The view's last pixel (39, 19) lands at (29, 24), inside the 64 x 32 picture.
  EXPECT_EQ(editable._lpEditablePixels[24 * 64 + 29], picture.rgba[19 * 40 + 39]);
  // The corner (63, 31) less the offset (50, 25) is pixel (13, 6); everything beyond it is
  // clipped.
  EXPECT_EQ(editable._lpEditablePixels[31 * 64 + 63], picture.rgba[6 * 40 + 13]);

  // Only the first commit uploads; repeating it returns false.
  EXPECT_TRUE(editable.commitEditablePicture());
  EXPECT_FALSE(editable.commitEditablePicture());
  ASSERT_NE(view.getDeviceTexture(0), nullptr);
  // The view has no texture of its own but hands out its source's.
  EXPECT_EQ(view.getDeviceTexture(0), editable.getDeviceTexture(0));
  std::vector<uint32_t> texels = readTexels(&editable, 64, 32);
  // Only the colour is compared, since the picture was made without alpha.
  EXPECT_EQ(texels[5 * 64] & 0xffffff, picture.rgba[10] & 0xffffff);

  // A later load into the committed picture fails instead of writing freed memory.
  LogCapture log;
  KGraphicD3D9 late;
  late.setSourceGraphic(&editable, 0, 0, 0, 0);
  EXPECT_FALSE(late.makePictureFromArray(picture.rgba.data(), 40, 20, true, false, false, nullptr));
  EXPECT_EQ(log.count("already committed"), 1);

  // Freeing the source makes its views forget the texture.
  editable.freePicture();
  EXPECT_EQ(view.getDeviceTexture(0), nullptr);
}

TEST_F(D3D9Texture, BadSizesAndSmallMasksFail) {
  LogCapture log;
  KGraphicD3D9 g;
  uint32_t pixel = 0;
  EXPECT_FALSE(g.makePictureFromArray(&pixel, 0, 1, true, false, false, nullptr));
  EXPECT_FALSE(g.makePictureFromArray(&pixel, 1, -1, true, false, false, nullptr));
  // The array holds one pixel, so the size has to be refused before any pixel is read. The
  // product, 10,000,000,000, does not fit in 32 bits.
  EXPECT_FALSE(g.makePictureFromArray(&pixel, 100000, 100000, true, false, true, nullptr));
  EXPECT_FALSE(g.makeRenderTarget(0, 10, true, true, false));
  g.makeEditablePicture(-5, 5, false);
  EXPECT_FALSE(g._bEditable);
  // One line for each of the five refused calls above, the render target and the editable picture
  // included.
  EXPECT_EQ(log.count("is out of range, ERROR"), 5);

  // A mask narrower than its picture is refused; a larger one loads.
  std::vector<unsigned char> colour = pictureBytes("colour_16x8.png"), small = pictureBytes("mask_15x8.png"),
                             large = pictureBytes("mask_20x9.png");
  EXPECT_FALSE(g.loadPictureWithMaskFromPtr("a.png", colour.data(), colour.size(), "m.png", small.data(), small.size(),
                                            true, false, K_LOAD_DECODE_UPLOAD, nullptr));
  EXPECT_EQ(log.count("smaller than its picture 16x8"), 1);
  EXPECT_TRUE(g.loadPictureWithMaskFromPtr("a.png", colour.data(), colour.size(), "m.png", large.data(), large.size(),
                                           true, false, K_LOAD_DECODE_UPLOAD, nullptr));
  // The size comes from the colour picture, not from the 20 x 9 mask.
  EXPECT_EQ(g.getWidth(), 16);
  // Decode on its own, upload later.
  KGraphicD3D9 later;
  EXPECT_TRUE(later.loadPictureFromPtr("a.png", colour.data(), colour.size(), true, true, false, K_LOAD_DECODE, nullptr));
  EXPECT_EQ(later.getDeviceTexture(0), nullptr);
  // No file data is needed here: the upload works from the pixels the decode step left in the
  // graphic.
  EXPECT_TRUE(later.loadPictureFromPtr("a.png", nullptr, 0, true, true, false, K_LOAD_UPLOAD, nullptr));
  EXPECT_NE(later.getDeviceTexture(0), nullptr);
  // The upload used up the decoded pixels, so another one fails without a new decode.
  EXPECT_FALSE(later.loadPictureFromPtr("a.png", nullptr, 0, true, true, false, K_LOAD_UPLOAD, nullptr));
}

}  // namespace
