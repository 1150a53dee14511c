// The streamed image on a real Direct3D 9 device under Wine, read back from
// the back buffer: tiles read from the tile stream through the resource layer
// and decoded by the device's graphics, against ImageMagick's decoding of each
// tile, tinted here.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <string>

#include "core/KQEL.h"
#include "player/sprites/CUIStreamedImage.h"
#include "render/d3d9/KGraphicD3D9.h"
#include "tests/player/sprites/tile_test_support.h"
#include "tests/render/d3d9/d3d9_harness.h"
#include "tests/support/test_files.h"

namespace {

// The clear colour of drawTree as 0xRRGGBB; a pixel that no tile covers reads back as exactly this
// value.
const uint32_t kRed = 0xff0000;

// ImageMagick's pixel of a tile as 0xRRGGBB.
uint32_t referencePixel(const std::string &rgba, int32_t x, int32_t y) {
  // Rows hold 16 pixels of four bytes without padding, so pixel (3, 2) begins at byte (2 * 16 + 3)
  // * 4 = 140.
  const uint8_t *p = reinterpret_cast<const uint8_t *>(rgba.data()) + (y * 16 + x) * 4;
  return (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
}

// Each channel of the source scaled by its tint, over red with the alpha.
uint32_t blended(uint32_t nSource, const float *lpTint, float fAlpha) {
  uint32_t nResult = 0;
  for (int i = 0; i < 3; i++) {
    // Shifts of 16, 8 and 0 pick red, green and blue; the shift binds tighter than the mask, so no
    // brackets are needed below.
    int nShift = 16 - 8 * i;
    float fSource = (float)(nSource >> nShift & 255) * lpTint[i];
    float fBack = (float)(kRed >> nShift & 255);
    // Adding 0.5 before the cast rounds to nearest. A red of 200 with tint 1 and alpha 0.5 gives
    // 100 + 127.5 + 0.5 = 228; the same value in green gives 100, as the background has none.
    nResult |= (uint32_t)(fSource * fAlpha + fBack * (1 - fAlpha) + 0.5f) << nShift;
  }
  return nResult;
}

// Puts a 3 x 3 grid of 16-pixel tiles at (100, 50) in a real window, so the image covers x 100 to
// 147 and y 50 to 97. The expected positions in the tests are worked out from these numbers.
class D3D9StreamedImage : public testing::Test {
protected:
  void SetUp() override {
    resetResourceLayer();
    _lpWindow = static_cast<KWindowD3D9 *>(KQEL::createKWindow(K_DIRECTX9, false, false));
    ASSERT_NE(_lpWindow, nullptr);
    ASSERT_TRUE(_lpWindow->createGameWindow(800, 600, 32, true, "streamed image test"));
    pumpMessages(50);
    // The element tree needs the window first, and the image below needs the root element that
    // this call sets up.
    KUIElement::initialize(_lpWindow);
    _lpImage = new CUIStreamedImage(KUIElement::getRootElement());
    _lpImage->setPosition(100, 50);
    _lpImage->setSize(48, 48);
    _lpImage->load(tileFixture("tiles/bg.dat").c_str());
    ASSERT_EQ(_lpImage->_nColumns, 3);
  }
  // Runs even when an ASSERT in SetUp stopped the test. The elements go before the window they
  // were initialized with.
  void TearDown() override {
    KUIElement::cleanup();
    delete _lpWindow;
    KResource::cleanup();
  }
  // Clears to red, draws the tree and reads the back buffer.
  BackBuffer drawTree() {
    _lpWindow->setClearColor(1, 0, 0, 1);
    _lpWindow->setWorldView(0, 0, 0, 1, true);
    KUIElement::blitAll(0);
    return readBackBuffer(_lpWindow);
  }
  // Puts a tile on the device by hand, as a loader of tiles would.
  void upload(int32_t nTile) {
    KGraphic *lpGraphic = KQEL::createKGraphic();
    std::string name = std::string(_lpImage->_szTilePrefix) + std::to_string(nTile) + ".jpg";
    // A failed ASSERT only leaves this function, not the calling test; the tile then stays absent
    // and the caller's own checks fail too.
    ASSERT_TRUE(lpGraphic->loadPicture(name.c_str(), true, true, false, K_LOAD_DECODE_UPLOAD, nullptr)) << name;
    _lpImage->_lpTiles[nTile]._lpGraphic = lpGraphic;
    _lpImage->_lpTiles[nTile]._nState = K_STREAMEDTILE_UPLOADED;
    // The count has to rise with each tile set by hand, because the image lowers it when it lets a
    // tile go.
    _lpImage->_nResident++;
  }
  KWindowD3D9 *_lpWindow = nullptr;
  CUIStreamedImage *_lpImage = nullptr;
};

TEST_F(D3D9StreamedImage, DrawsNoTileOfItsOwnAccord) {
  // Two frames, because the first draw after a load is a special case that restarts the frame
  // loop; the second shows that ordinary draws leave the tiles absent as well.
  for (int nFrame = 0; nFrame < 2; nFrame++) {
    BackBuffer b = drawTree();
    // Samples each third pixel from 10 pixels outside the top left corner to beyond the bottom
    // right one.
    for (int32_t y = 40; y < 110; y += 3)
      for (int32_t x = 90; x < 160; x += 3) ASSERT_EQ(b.at(x, y), kRed) << x << "," << y;
  }
  EXPECT_EQ(_lpImage->_nResident, 0);
}

TEST_F(D3D9StreamedImage, TilesOnTheDeviceDrawAtTheirPlaceTinted) {
  const struct {
    float fColor[4];
    float fLightness;
    float fBlend;
  } cases[] = {
      {{1, 1, 1, 1}, 1, 1},
      {{1, 0.5f, 0.25f, 1}, 0.8f, 1},
      {{1, 1, 1, 0.5f}, 1, 1},
      {{0.5f, 1, 1, 1}, 1, 0.5f},
  };
  // The diagonal of the grid; the other six tiles stay absent and must show the clear colour.
  const int32_t kOnDevice[] = {0, 4, 8};
  for (int32_t n : kOnDevice) upload(n);
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.fColor[1] << " " << c.fColor[3] << " " << c.fLightness << " " << c.fBlend);
    _lpImage->setColor(c.fColor[0], c.fColor[1], c.fColor[2], c.fColor[3]);
    _lpImage->setLightness(c.fLightness);
    _lpImage->setBlend(c.fBlend);
    // Lightness scales only the colour and blend only the alpha: the second case tints by 0.8, 0.4
    // and 0.2 at full alpha, the last one draws at alpha 0.5.
    const float fTint[3] = {c.fColor[0] * c.fLightness, c.fColor[1] * c.fLightness, c.fColor[2] * c.fLightness};
    const float fAlpha = c.fColor[3] * c.fBlend;
    BackBuffer b = drawTree();
    for (int32_t n = 0; n < 9; n++) {
      SCOPED_TRACE(n);
      bool bDrawn = std::count(std::begin(kOnDevice), std::end(kOnDevice), n) > 0;
      std::string rgba = readFile(tileFixture("tiles/tile" + std::to_string(n) + ".rgba"));
      // Tiles are numbered row by row: tile 5 is column 2 of row 1, so it starts at (132, 66).
      int32_t nLeft = 100 + (n % 3) * 16, nTop = 50 + (n / 3) * 16;
      int nWrong = 0;
      for (int32_t y = 0; y < 16; y++)
        for (int32_t x = 0; x < 16; x++) {
          uint32_t nExpected = bDrawn ? blended(referencePixel(rgba, x, y), fTint, fAlpha) : kRed;
          // A distance up to 4 passes, which leaves room for differences in decoding and blending.
          // The counter moves only for wrong pixels, so the first three are printed and all are
          // counted.
          if (channelDistance(b.at(nLeft + x, nTop + y), nExpected) > 4 && nWrong++ < 3)
            ADD_FAILURE() << "pixel " << x << "," << y << std::hex << " is " << b.at(nLeft + x, nTop + y) << " not "
                          << nExpected;
        }
      EXPECT_EQ(nWrong, 0);
    }
    // One pixel to the left of the grid and the first one to its right, 100 + 48 = 148.
    EXPECT_EQ(b.at(99, 60), kRed);
    EXPECT_EQ(b.at(148, 60), kRed);
  }
}

TEST_F(D3D9StreamedImage, TilesLeavingTheViewLeaveTheDevice) {
  for (int32_t n = 0; n < 9; n++) upload(n);
  // Columns 0 and 1 lie left of the window, column 2 reaches into it.
  _lpImage->setPosition(-40, 50);
  // At x -40 the columns span -40 to -25, -24 to -9 and -8 to 7; the draw itself drops the tiles
  // that are out of view.
  BackBuffer b = drawTree();
  for (int32_t n = 0; n < 9; n++) {
    bool bKept = n % 3 == 2;
    EXPECT_EQ(_lpImage->_lpTiles[n]._nState, bKept ? K_STREAMEDTILE_UPLOADED : K_STREAMEDTILE_ABSENT) << n;
    EXPECT_EQ(_lpImage->_lpTiles[n]._lpGraphic != nullptr, bKept) << n;
  }
  EXPECT_EQ(_lpImage->_nResident, 3);
  std::string rgba = readFile(tileFixture("tiles/tile5.rgba"));
  const float fWhite[3] = {1, 1, 1};
  // Tile 5 starts at (-8, 66), so window pixel (0, 66) shows its pixel (8, 0), and x 8 is the
  // first column past the grid.
  EXPECT_LE(channelDistance(b.at(0, 66), blended(referencePixel(rgba, 8, 0), fWhite, 1)), 4);
  EXPECT_EQ(b.at(8, 66), kRed);
}

}  // namespace
