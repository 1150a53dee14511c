// Image elements drawn by the tree on a real Direct3D 9 device under Wine,
// read back from the back buffer against references computed here from the
// picture's texels.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <functional>
#include <vector>

#include "core/KQEL.h"
#include "render/KInput.h"
#include "render/d3d9/KGraphicD3D9.h"
#include "tests/render/d3d9/d3d9_harness.h"
#include "tests/render/input_test_support.h"
#include "ui/KUIImage.h"

namespace {

const int32_t kSize = 16;

// 16 x 16 opaque texels that all differ: red and green tell x and y.
uint32_t texel(int32_t x, int32_t y) { return (uint32_t)(x * 16 + 8) << 16 | (uint32_t)(y * 16 + 8) << 8 | 0x40; }

// A graphic of w x h texels given as 0xAARRGGBB words, nearest sampling.
KGraphic *makeGraphic(const std::vector<uint32_t> &argb, int32_t nWidth, int32_t nHeight, bool bSplice = false) {
  std::vector<uint32_t> rgba;
  for (uint32_t n : argb) rgba.push_back((n & 0xff00ff00u) | (n >> 16 & 0xff) | (n & 0xff) << 16);
  KGraphic *lpGraphic = KQEL::createKGraphic();
  if (!lpGraphic->makePictureFromArray(rgba.data(), nWidth, nHeight, true, true, bSplice, nullptr)) {
    delete lpGraphic;
    return nullptr;
  }
  return lpGraphic;
}

KGraphic *makePattern(bool bSplice = false) {
  std::vector<uint32_t> pixels;
  for (int32_t y = 0; y < kSize; y++)
    for (int32_t x = 0; x < kSize; x++) pixels.push_back(0xff000000u | texel(x, y));
  return makeGraphic(pixels, kSize, kSize, bSplice);
}

KGraphic *makeFlat(uint32_t nArgb, int32_t nWidth = kSize, int32_t nHeight = kSize) {
  return makeGraphic(std::vector<uint32_t>((size_t)nWidth * nHeight, nArgb), nWidth, nHeight);
}

class D3D9Image : public testing::Test {
protected:
  void SetUp() override {
    _lpWindow = static_cast<KWindowD3D9 *>(KQEL::createKWindow(K_DIRECTX9, false, false));
    ASSERT_NE(_lpWindow, nullptr);
    ASSERT_TRUE(_lpWindow->createGameWindow(800, 600, 32, true, "image test"));
    pumpMessages(50);
    KUIElement::initialize(_lpWindow);
    _lpPattern = makePattern();
    ASSERT_NE(_lpPattern, nullptr);
  }
  void TearDown() override {
    KUIElement::cleanup();
    delete _lpPattern;
    delete _lpWindow;
  }
  // An image of the pattern at (x, y) of the given size.
  KUIImage *image(float fX, float fY, float fWidth, float fHeight, KGraphic *lpGraphic = nullptr) {
    KUIImage *lpImage = new KUIImage(KUIElement::getRootElement());
    lpImage->setPosition(fX, fY);
    lpImage->setSize(fWidth, fHeight);
    lpImage->setGraphic(lpGraphic ? lpGraphic : _lpPattern, 0, 0, kSize, kSize);
    return lpImage;
  }
  // Clears to black, draws the tree and reads the back buffer.
  BackBuffer drawTree() {
    _lpWindow->setClearColor(0, 0, 0, 1);
    _lpWindow->setWorldView(0, 0, 0, 1, true);
    KUIElement::blitAll(0);
    return readBackBuffer(_lpWindow);
  }
  // Counts the pixels of the rectangle that differ from the reference.
  static int wrongPixels(const BackBuffer &b, int32_t nX, int32_t nY, int32_t nWidth, int32_t nHeight,
                         const std::function<uint32_t(int32_t, int32_t)> &reference, int nTolerance = 0) {
    int nWrong = 0;
    for (int32_t y = 0; y < nHeight; y++)
      for (int32_t x = 0; x < nWidth; x++)
        if (channelDistance(b.at(nX + x, nY + y), reference(x, y)) > nTolerance && nWrong++ < 3)
          ADD_FAILURE() << "pixel " << x << "," << y << std::hex << " is " << b.at(nX + x, nY + y) << " not "
                        << reference(x, y);
    return nWrong;
  }
  KWindowD3D9 *_lpWindow = nullptr;
  KGraphic *_lpPattern = nullptr;
};

TEST_F(D3D9Image, NineSliceKeepsItsCornersAndStretchesTheBands) {
  KUIImage *lpImage = image(100, 50, 200, 100);
  lpImage->setFrameStretching(0, true, 4, 12, true, 4, 12);
  BackBuffer b = drawTree();
  // The four 4 x 4 corners are the source's, pixel for pixel.
  EXPECT_EQ(wrongPixels(b, 100, 50, 4, 4, [](int32_t x, int32_t y) { return texel(x, y); }), 0);
  EXPECT_EQ(wrongPixels(b, 296, 50, 4, 4, [](int32_t x, int32_t y) { return texel(12 + x, y); }), 0);
  EXPECT_EQ(wrongPixels(b, 100, 146, 4, 4, [](int32_t x, int32_t y) { return texel(x, 12 + y); }), 0);
  EXPECT_EQ(wrongPixels(b, 296, 146, 4, 4, [](int32_t x, int32_t y) { return texel(12 + x, 12 + y); }), 0);
  // The middle shows band texels only; outside the element stays black.
  for (int32_t y = 54; y < 146; y += 7)
    for (int32_t x = 104; x < 296; x += 11) {
      uint32_t c = b.at(x, y);
      int32_t tx = (int32_t)(c >> 16 & 255) / 16, ty = (int32_t)(c >> 8 & 255) / 16;
      ASSERT_EQ(c, texel(tx, ty)) << x << "," << y;
      EXPECT_TRUE(tx >= 4 && tx < 12 && ty >= 4 && ty < 12) << x << "," << y;
    }
  EXPECT_EQ(b.at(99, 100), 0u);
  EXPECT_EQ(b.at(300, 100), 0u);
  EXPECT_EQ(b.at(200, 150), 0u);
}

TEST_F(D3D9Image, TilesAreCutAtTheFarEdgesAndFlipped) {
  KUIImage *lpNormal = image(10, 10, 40, 24);
  lpNormal->setFrameTiling(0, true);
  KUIImage *lpReverse = image(110, 10, 40, 24);
  lpReverse->setFrameTiling(0, true, true);
  KUIImage *lpFlipped = image(210, 10, 40, 24);
  lpFlipped->setFrameTiling(0, true);
  lpFlipped->setFrameFlipping(0, true, true);
  BackBuffer b = drawTree();
  EXPECT_EQ(wrongPixels(b, 10, 10, 40, 24, [](int32_t x, int32_t y) { return texel(x % 16, y % 16); }), 0);
  // Reverse: whole tiles end at the bottom-right; the cut ones show the source's far part.
  EXPECT_EQ(wrongPixels(b, 110, 10, 40, 24, [](int32_t x, int32_t y) { return texel((x + 8) % 16, (y + 8) % 16); }),
            0);
  EXPECT_EQ(wrongPixels(b, 210, 10, 40, 24, [](int32_t x, int32_t y) { return texel(15 - x % 16, 15 - y % 16); }), 0);
  EXPECT_EQ(b.at(50, 20), 0u);
  EXPECT_EQ(b.at(20, 34), 0u);
}

TEST_F(D3D9Image, FlipsCropAndAnArbitraryQuad) {
  KUIImage *lpFlipped = image(10, 10, 16, 16);
  lpFlipped->setFrameFlipping(0, true, false);
  image(40, 10, 10, 12);  // cropped by its own size
  KUIImage *lpTurned = image(70, 10, 16, 16);
  lpTurned->setFrameSrcZAngle(0, 90);
  KUIImage *lpMoved = image(100, 10, 16, 16);
  // Twice as wide: the source quad is given first, else it follows the destination.
  lpMoved->setFrameSrcCoord(0, 0, 0, 16, 0, 16, 16, 0, 16);
  lpMoved->setFrameDstQuad(0, 0, 0, 32, 0, 32, 16, 0, 16);
  BackBuffer b = drawTree();
  EXPECT_EQ(wrongPixels(b, 10, 10, 16, 16, [](int32_t x, int32_t y) { return texel(15 - x, y); }), 0);
  EXPECT_EQ(wrongPixels(b, 40, 10, 10, 12, [](int32_t x, int32_t y) { return texel(x, y); }), 0);
  EXPECT_EQ(b.at(50, 15), 0u);
  EXPECT_EQ(b.at(45, 22), 0u);
  // Turned a quarter about its centre: the destination's top-left shows the
  // source's top-right corner, and going right goes down the source.
  EXPECT_EQ(wrongPixels(b, 70, 10, 16, 16, [](int32_t x, int32_t y) { return texel(15 - y, x); }), 0);
  EXPECT_EQ(wrongPixels(b, 100, 10, 32, 16, [](int32_t x, int32_t y) { return texel(x / 2, y); }), 0);
}

TEST_F(D3D9Image, OverBrightnessAndCrossBlend) {
  KGraphic *lpGrey = makeFlat(0xff808080), *lpRed = makeFlat(0xffff0000), *lpBlue = makeFlat(0xff0000ff);
  KUIImage *lpBright = image(10, 10, 16, 16, lpGrey);
  lpBright->setOverBrightness(0.5f);
  KUIImage *lpBlend = image(40, 10, 16, 16, lpRed);
  lpBlend->setFrameGraphic(1, lpBlue, 0, 0, kSize, kSize);
  lpBlend->setVisualCurrentFrame(nullptr, 0, 1, 0.5f);
  BackBuffer b = drawTree();
  EXPECT_EQ(wrongPixels(b, 10, 10, 16, 16, [](int32_t, int32_t) { return 0xc0c0c0u; }, 2), 0);
  EXPECT_EQ(wrongPixels(b, 40, 10, 16, 16, [](int32_t, int32_t) { return 0x800080u; }, 2), 0);
  KUIElement::cleanup();
  KUIElement::initialize(_lpWindow);
  delete lpGrey;
  delete lpRed;
  delete lpBlue;
}

TEST_F(D3D9Image, AMaskedFrameTakesItsAlphaFromTheMask) {
  // Left half of the mask opaque, right half transparent.
  std::vector<uint32_t> maskPixels;
  for (int32_t y = 0; y < kSize; y++)
    for (int32_t x = 0; x < kSize; x++) maskPixels.push_back(x < 8 ? 0xffffffffu : 0x00000000u);
  KGraphic *lpMask = makeGraphic(maskPixels, kSize, kSize);
  ASSERT_NE(lpMask, nullptr);
  KUIImage *lpImage = image(10, 10, 16, 16);
  lpImage->setFrameMaskGraphic(0, lpMask, 0, 0, kSize, kSize);
  BackBuffer b = drawTree();
  EXPECT_EQ(wrongPixels(b, 10, 10, 16, 16, [](int32_t x, int32_t y) { return x < 8 ? texel(x, y) : 0u; }, 2), 0);
  KUIElement::cleanup();
  KUIElement::initialize(_lpWindow);
  delete lpMask;
}

TEST_F(D3D9Image, BatchedAndDirectDrawingGiveTheSamePixels) {
  KGraphic *lpSpliced = makePattern(true);
  ASSERT_NE(lpSpliced, nullptr);
  ASSERT_TRUE(lpSpliced->isSpliced());
  ASSERT_FALSE(_lpPattern->isSpliced());
  // Each set-up on both graphics, one after the other.
  const std::vector<std::function<void(KUIImage *)>> setUps = {
      [](KUIImage *i) {},
      [](KUIImage *i) { i->setFrameStretching(0, true, 4, 12, true, 4, 12); },
      [](KUIImage *i) {
        i->setFrameTiling(0, true, true);
        i->setFrameFlipping(0, true, false);
      },
      [](KUIImage *i) {
        i->setFrameFlipping(0, false, true);
        i->setColor(1, 0.5f, 0.5f, 0.75f);
      },
      [](KUIImage *i) {
        i->setFrameSrcCoord(0, 0, 0, 16, 0, 16, 16, 0, 16);
        i->setFrameDstQuad(0, 4, 0, 40, 6, 36, 30, 0, 24);
        i->setQuadSubdivisions(3);
      },
  };
  for (size_t i = 0; i < setUps.size(); i++) {
    BackBuffer pictures[2];
    for (int nDirect = 0; nDirect < 2; nDirect++) {
      KUIImage *lpImage = image(30, 20, 44, 36, nDirect ? lpSpliced : _lpPattern);
      lpImage->setZAngle(20);
      setUps[i](lpImage);
      pictures[nDirect] = drawTree();
      delete lpImage;
    }
    int nDiffer = 0;
    for (size_t p = 0; p < pictures[0].pixels.size(); p++)
      nDiffer += (pictures[0].pixels[p] & 0xffffff) != (pictures[1].pixels[p] & 0xffffff);
    EXPECT_EQ(nDiffer, 0) << "set-up " << i;
  }
  KUIElement::cleanup();
  KUIElement::initialize(_lpWindow);
  delete lpSpliced;
}

// An element that counts its presses.
class PressCounter : public KUIElement {
public:
  explicit PressCounter(KUIElement *lpParent) : KUIElement(lpParent) {}
  void onDown() override { nDowns++; }
  int nDowns = 0;
};
class PressedImage : public KUIImage {
public:
  explicit PressedImage(KUIElement *lpParent) : KUIImage(lpParent) {}
  void onDown() override { nDowns++; }
  int nDowns = 0;
};

bool routeToTree(KEvent *lpEvent) { return KUIElement::dispatchEvent(lpEvent); }

TEST_F(D3D9Image, AClickOnATransparentPixelOfAMaskedFrameReachesTheElementBehind) {
  TestPointer pointer;
  KInput::setPointer(&pointer);
  HWND hWnd = (HWND)_lpWindow->getWindowHandle();
  _lpWindow->setCallBack(onlyPostedPointerMessages);
  _lpWindow->setQELCallBack(routeToTree);
  PressCounter *lpBehind = new PressCounter(KUIElement::getRootElement());
  lpBehind->setPosition(100, 100);
  lpBehind->setSize(64, 64);
  lpBehind->enableElementInput(true);
  // The left half of the picture is solid, the right half clear; drawn twice
  // as large.
  std::vector<unsigned char> hitMask((size_t)kSize * kSize / 8);
  for (int32_t y = 0; y < kSize; y++) hitMask[(size_t)y * 2] = 0xff;
  PressedImage *lpImage = new PressedImage(KUIElement::getRootElement());
  lpImage->setPosition(100, 100);
  lpImage->setSize(32, 32);
  lpImage->setGraphic(_lpPattern, 0, 0, kSize, kSize, hitMask.data());
  lpImage->setFrameStretching(0, true, 0, kSize, true, 0, kSize);
  lpImage->enableElementInput(true);
  drawTree();
  KUIElement::moveAll();
  auto click = [&](int32_t x, int32_t y) {
    pointer.nClientX = x;
    pointer.nClientY = y;
    for (UINT nMessage : {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP}) {
      pointer.bLeftDown = nMessage == WM_LBUTTONDOWN;
      PostMessageW(hWnd, nMessage, nMessage == WM_LBUTTONDOWN ? MK_LBUTTON : 0, kPostedMark);
      _lpWindow->processEvents();
    }
  };
  click(104, 110);  // a solid pixel
  EXPECT_EQ(lpImage->nDowns, 1);
  EXPECT_EQ(lpBehind->nDowns, 0);
  click(124, 110);  // a clear one: the press goes through
  EXPECT_EQ(lpImage->nDowns, 1);
  EXPECT_EQ(lpBehind->nDowns, 1);
  // Unstretched and flipped, the mask is read mirrored.
  lpImage->setSize(16, 16);
  lpImage->setFrameStretching(0, false, 0, 0, false, 0, 0);
  lpImage->setFrameFlipping(0, true, false);
  KUIElement::moveAll();
  click(104, 110);
  EXPECT_EQ(lpBehind->nDowns, 2);
  KUIElement::cleanup();
  KUIElement::initialize(_lpWindow);
  KInput::setPointer(nullptr);
}

}  // namespace
