/*
 * Checks the input layer's mapping between client and game pixels, its key codes, button reads and
 * pointer visibility, and the embedded arrow picture. Tests on the InputTest fixture set raw state
 * in a TestPointer, call KInput's static functions and compare what comes back. KInput keeps its
 * window, transform and simulated touch between calls, so the order of calls inside a test
 * matters: initialize resets the transform, and a mapping set before it is lost.
 */
#include <gtest/gtest.h>

#include "core/KQEL.h"
#include "image/KImage.h"
#include "render/KInput.h"
#include "tests/render/input_test_support.h"

// Declared outside the unnamed namespace, which would give the names internal linkage and leave
// them without a definition. The array type carries no length here, hence the separate size.
extern const unsigned char kArrowCursorPng[];
extern const size_t kArrowCursorPngSize;

namespace {

TEST_F(InputTest, WithoutAWindowPointerReadsAreZero) {
  pointer.nClientX = 300;
  pointer.nClientY = 400;
  EXPECT_EQ(KInput::getMouseX(), 0);
  EXPECT_EQ(KInput::getMouseY(), 0);
  EXPECT_EQ(KInput::getCursorX(), 0);
  EXPECT_EQ(KInput::getCursorY(), 0);
  KInput::setMousePosition(10, 10);
  EXPECT_EQ(pointer.nMoves, 0);
}

TEST_F(InputTest, PointerMapsIntoGamePixelsTruncatingTowardZero) {
  TestWindow window(768, 1024);
  // Must precede setMouseTransform, since initialisation puts offsets and scales back to 0 and 1.
  KInput::initialize(&window);
  // A 768-wide game shown 810 pixels wide, 555 pixels in.
  KInput::setMouseTransform(555, 32, 768.0f / 810.0f, 1.25f);
  // The mouse value scales the pixel's corner, the cursor value fits its centre. Client x 556
  // gives 1 * 0.948 = 0.948, so 0, against 1.5 * 0.948 = 1.42, so 1. Left of the picture, 500
  // gives -55 * 0.948 = -52.1, which truncates to -52 where flooring would give -53.
  struct Case {
    int32_t nClient;
    short nMouse, nCursor;
  } xs[] = {{555, 0, 0}, {556, 0, 1}, {1364, 767, 767}, {500, -52, -51}},
    ys[] = {{32, 0, 0}, {33, 1, 1}, {34, 2, 3}, {0, -40, -39}};
  for (const Case &c : xs) {
    pointer.nClientX = c.nClient;
    EXPECT_EQ(KInput::getMouseX(), c.nMouse) << "client x " << c.nClient;
    EXPECT_EQ(KInput::getCursorX(), c.nCursor) << "client x " << c.nClient;
  }
  for (const Case &c : ys) {
    pointer.nClientY = c.nClient;
    EXPECT_EQ(KInput::getMouseY(), c.nMouse) << "client y " << c.nClient;
    EXPECT_EQ(KInput::getCursorY(), c.nCursor) << "client y " << c.nClient;
  }
  KInput::cleanup();
  EXPECT_EQ(KInput::getMouseX(), 0) << "cleanup forgets the window";
}

// The result tells whether a stored offset or scale really changed, so repeating the same values
// gives false. A change in a single value, such as the x offset going from 0 to 1, is enough for
// true.
TEST_F(InputTest, TransformChangesAreReported) {
  TestWindow window(768, 1024);
  KInput::setMouseTransform(5, 6, 2.0f, 3.0f);
  KInput::initialize(&window);
  EXPECT_FALSE(KInput::setMouseScale(1.0f)) << "initialisation sets offsets 0 and scales 1";
  EXPECT_TRUE(KInput::setMouseTransform(0, 0, 1.0f, 2.0f));
  EXPECT_FALSE(KInput::setMouseTransform(0, 0, 1.0f, 2.0f));
  EXPECT_TRUE(KInput::setMouseTransform(1, 0, 1.0f, 2.0f));
  EXPECT_TRUE(KInput::setMouseScale(2.0f));
  EXPECT_FALSE(KInput::setMouseScale(2.0f));
  EXPECT_TRUE(KInput::setMouseTransform(0, 0, 2.0f, 2.5f));
}

// Going out, a game coordinate is divided by the scale and then offset: 10 / 0.5 + 100 = 120 and
// 20 / 2 + 50 = 60. Reading back gives 10 and 20 again. A zero scale on one axis blocks the move
// on both, so the move count stays at 1.
TEST_F(InputTest, SetMousePositionGoesThroughTheInverseTransform) {
  TestWindow window(768, 1024);
  KInput::initialize(&window);
  KInput::setMouseTransform(100, 50, 0.5f, 2.0f);
  KInput::setMousePosition(10, 20);
  EXPECT_EQ(pointer.nClientX, 120);
  EXPECT_EQ(pointer.nClientY, 60);
  EXPECT_EQ(KInput::getMouseX(), 10);
  EXPECT_EQ(KInput::getMouseY(), 20);
  // A zero scale has no inverse: the pointer stays.
  KInput::setMouseTransform(100, 50, 0.0f, 2.0f);
  KInput::setMousePosition(30, 40);
  KInput::setMouseTransform(100, 50, 1.0f, 0.0f);
  KInput::setMousePosition(30, 40);
  EXPECT_EQ(pointer.nMoves, 1);
  EXPECT_EQ(pointer.nClientX, 120);
}

// Code 102 is the answer for keys without a mapping, including values outside 0 to 255 such as -1
// and 300. The other cases probe the ends of runs: 65 to 90 maps onto 25 to 50 without a gap,
// while 108 is skipped, so 109 gives 73 and not 74.
TEST_F(InputTest, VirtualKeysTranslateThroughTheKeyMap) {
  struct Case {
    int32_t nVirtualKey, nCode;
  } cases[] = {
      {37, 0},   {40, 2},   {39, 3},   {32, 4},   {16, 6},   {13, 7},    {17, 9},    {112, 10},  {123, 21},
      {27, 24},  {65, 25},  {90, 50},  {48, 51},  {96, 61},  {109, 73},  {111, 75},  {18, 77},   {145, 81},
      {186, 82}, {192, 88}, {222, 92}, {35, 93},  {44, 97},  {33, 98},   {34, 99},   {164, 100}, {165, 101},
      {7, 102},  {0, 102},  {255, 102}, {300, 102}, {-1, 102}, {108, 102}, {20, 102},
  };
  for (const Case &c : cases) EXPECT_EQ(KInput::translateVirtualKey(c.nVirtualKey), c.nCode) << c.nVirtualKey;
}

TEST_F(InputTest, LeftButtonIsThePrimaryButtonOrTheSimulatedTouch) {
  struct Case {
    bool bSwapped, bLeft, bRight, bExpected;
  } cases[] = {
      {false, false, false, false}, {false, true, false, true}, {false, false, true, false},
      {true, true, false, false},   {true, false, true, true},
  };
  for (const Case &c : cases) {
    pointer.bSwapped = c.bSwapped;
    pointer.bLeftDown = c.bLeft;
    pointer.bRightDown = c.bRight;
    EXPECT_EQ(KInput::getLeftButton(), c.bExpected) << c.bSwapped << c.bLeft << c.bRight;
  }

  TestWindow window(768, 1024);
  KInput::initialize(&window);
  // The loop above leaves the buttons swapped, so both are set and the primary one is down either
  // way. The false result below can then come only from the simulated touch.
  pointer.bLeftDown = pointer.bRightDown = true;
  pointer.nClientX = 200;
  KInput::setTouchSimulation(true);
  KInput::setSimulatedTouch(31, 41);
  EXPECT_FALSE(KInput::getLeftButton());
  KInput::setSimulatedTouchDown(true);
  pointer.bLeftDown = pointer.bRightDown = false;
  EXPECT_TRUE(KInput::getLeftButton());
  EXPECT_EQ(KInput::getMouseX(), 31);
  EXPECT_EQ(KInput::getMouseY(), 41);
  // The cursor position still follows the real pointer while the mouse position comes from the
  // touch.
  EXPECT_EQ(KInput::getCursorX(), 200);
}

// The count is stepped until it reaches a fixed value, whatever it was before: hiding goes from 2
// down to -1, showing from -3 up to 0. One step each would leave the pointer in its old state
// here.
TEST_F(InputTest, ShowAndHideSettleTheDisplayCount) {
  pointer.nDisplayCount = 2;
  KInput::hidePointer();
  EXPECT_EQ(pointer.nDisplayCount, -1);
  EXPECT_TRUE(KInput::isPointerHidden());
  pointer.nDisplayCount = -3;
  KInput::showPointer();
  EXPECT_EQ(pointer.nDisplayCount, 0);
  EXPECT_FALSE(KInput::isPointerHidden());
}

TEST(CursorPicture, TheEmbeddedArrowIsA16By23PictureWithAlpha) {
  // Loaded through the ".png" hint: the image layer must take it as PNG.
  ASSERT_EQ(KImage::detectFormat(".png"), K_IMAGE_PNG);
  KImage image;
  ASSERT_TRUE(image.decode(K_IMAGE_PNG, kArrowCursorPng, kArrowCursorPngSize));
  // The size checks are fatal because the lookup below indexes rows with a fixed stride of 16.
  ASSERT_EQ(image._nWidth, 16);
  ASSERT_EQ(image._nHeight, 23);
  EXPECT_TRUE(image._bHasAlpha);
  auto pixel = [&](int x, int y) { return image._lpPixels[y * 16 + x]; };
  EXPECT_EQ(pixel(0, 0), 0xff000000u) << "the tip is opaque black";
  EXPECT_EQ(pixel(1, 2), 0xffffffffu) << "the body is opaque white";
  EXPECT_EQ(pixel(15, 0) >> 24, 0u) << "beside the arrow is transparent";
}

TEST_F(InputTest, NoCursorPictureWithoutARenderer) {
  // No window was ever requested here, so the factories make nothing: the
  // pointer picture is not drawn, and the game's world view stays as it is.
  class CountingWindow : public TestWindow {
  public:
    CountingWindow() : TestWindow(768, 1024) {}
    void setWorldView(float, float, float, float, bool) override { nWorldViews++; }
    int nWorldViews = 0;
  } window;
  KGraphic *lpGraphic = KQEL::createKGraphic();
  ASSERT_EQ(lpGraphic, nullptr);
  KInput::initialize(&window);
  KInput::drawSoftwareCursor();
  KInput::cleanup();
  // Drawing after cleanup, with no window set, must be harmless too.
  KInput::drawSoftwareCursor();
  EXPECT_EQ(window.nWorldViews, 0);
}

}  // namespace
