#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include "d3d9_harness.h"
#include "image/KImage.h"

namespace {

const uint32_t kRed = 0xff0000ffu, kGreen = 0xff00ff00u, kBlue = 0xffff0000u, kWhite = 0xffffffffu;
const uint32_t kForceIconic = 7, kHasIconicBitmap = 10;  // the composition attributes

// 4 x 4 pixels in four quadrants: red, green above; blue, white below.
void makeQuadrants(KImage *lpImage) {
  lpImage->_nWidth = lpImage->_nHeight = 4;
  lpImage->_lpPixels = new uint32_t[16];
  for (int32_t y = 0; y < 4; y++)
    for (int32_t x = 0; x < 4; x++)
      lpImage->_lpPixels[y * 4 + x] = y < 2 ? (x < 2 ? kRed : kGreen) : (x < 2 ? kBlue : kWhite);
}

// The task bar asks for a thumbnail of w x h: width in the high word.
LRESULT askThumbnail(HWND hWnd, int32_t nWidth, int32_t nHeight) {
  return SendMessageW(hWnd, WM_DWMSENDICONICTHUMBNAIL, 0, MAKELPARAM(nHeight, nWidth));
}

bool allBlack(const CompositionBitmap &bitmap) {
  for (uint32_t p : bitmap.pixels)
    if (p) return false;
  return !bitmap.pixels.empty();
}

class D3D9Preview : public testing::Test {
protected:
  void TearDown() override {
    if (_lpWindow) endCompositionRecording(_lpWindow);
    delete _lpWindow;
  }
  KWindowD3D9 *_lpWindow = nullptr;
};

TEST_F(D3D9Preview, ThumbnailShowsThePreviewImage) {
  KWindowD3D9 *lpWindow = _lpWindow = openWindow(800, 600);
  ASSERT_NE(lpWindow, nullptr);
  HWND hWnd = (HWND)lpWindow->getWindowHandle();
  recordComposition(lpWindow);

  // No preview yet: a black thumbnail of the size asked for.
  EXPECT_EQ(askThumbnail(hWnd, 64, 32), 0);
  ASSERT_EQ(g_composition.thumbnails.size(), 1u);
  EXPECT_EQ(g_composition.thumbnails[0].nWidth, 64);
  EXPECT_EQ(abs(g_composition.thumbnails[0].nHeight), 32);
  EXPECT_TRUE(allBlack(g_composition.thumbnails[0]));

  // A windowed game keeps the system's own previews.
  KImage image;
  makeQuadrants(&image);
  lpWindow->setPreviewImage(&image);
  EXPECT_EQ(g_composition.attributes,
            (std::vector<std::pair<uint32_t, BOOL>>{{kForceIconic, FALSE}, {kHasIconicBitmap, FALSE}}));
  // The window keeps its own copy.
  memset(image._lpPixels, 0, 16 * 4);

  EXPECT_EQ(askThumbnail(hWnd, 64, 32), 0);
  ASSERT_EQ(g_composition.thumbnails.size(), 2u);
  // Top-down: the first rows in memory are the top of the picture.
  const CompositionBitmap &thumb = g_composition.thumbnails[1];
  ASSERT_EQ(thumb.pixels.size(), 64u * 32u);
  EXPECT_EQ(thumb.at(8, 4), 0xff0000u);
  EXPECT_EQ(thumb.at(56, 4), 0x00ff00u);
  EXPECT_EQ(thumb.at(8, 28), 0x0000ffu);
  EXPECT_EQ(thumb.at(56, 28), 0xffffffu);

  // The live preview is a black bottom-up bitmap of the client area.
  EXPECT_EQ(SendMessageW(hWnd, WM_DWMSENDICONICLIVEPREVIEWBITMAP, 0, 0), 0);
  ASSERT_EQ(g_composition.livePreviews.size(), 1u);
  EXPECT_EQ(g_composition.livePreviews[0].nWidth, 800);
  EXPECT_EQ(abs(g_composition.livePreviews[0].nHeight), 600);
  EXPECT_TRUE(allBlack(g_composition.livePreviews[0]));

  // A size beyond the pixel cap is refused without a bitmap.
  EXPECT_EQ(askThumbnail(hWnd, 0xffff, 0xffff), 0);
  EXPECT_EQ(g_composition.thumbnails.size(), 2u);

  lpWindow->setPreviewImage(nullptr);
  askThumbnail(hWnd, 16, 16);
  ASSERT_EQ(g_composition.thumbnails.size(), 3u);
  EXPECT_TRUE(allBlack(g_composition.thumbnails[2]));
}

}  // namespace
