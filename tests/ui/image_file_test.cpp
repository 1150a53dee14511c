// The image element's file constructors take their pictures from the game's
// picture cache, and the image gives them back when it goes.
#include <gtest/gtest.h>

#include "tests/support/build_paths.h"
#include "tests/ui/cache_test_support.h"
#include "tests/ui/test_game.h"
#include "ui/KUIImage.h"

namespace {

// Gives the element tree an 800 by 600 window to size its root against. The pictures do not pass
// through it: they come from the cache of the fixture's game.
class TreeOnlyWindow : public KWindowPlaceholder {
public:
  TreeOnlyWindow() : KWindowPlaceholder(false, false, "Test: ") {}
  int32_t getWindowWidth() override { return 800; }
  int32_t getWindowHeight() override { return 600; }
};

class ImageFiles : public ::testing::Test {
protected:
  void SetUp() override {
    // The tests name their pictures without a path, so the cache needs its folder before the first
    // image is built.
    graphics()->setBaseFolder(CACHE_FIXTURES);
    KUIElement::initialize(&window);
  }
  void TearDown() override {
    KUIElement::cleanup();
    // The order matters: the count is read after the elements are gone but before clear(), which
    // would otherwise hide a use that an image failed to give back. Only then must no decoded
    // graphic be left alive.
    EXPECT_EQ(graphics()->getCount(), 0);
    graphics()->clear();
    EXPECT_EQ(DecodingGraphic::nLive, 0);
  }
  KManagedGraphicList *graphics() { return game.getGraphics(); }

  TestGame game;
  TreeOnlyWindow window;
};

TEST_F(ImageFiles, OnePictureWithItsHitMaskAndStencilThreshold) {
  KUIImage *lpImage =
      new KUIImage(KUIElement::getRootElement(), 10, 20, "badge", "", "circle.png", 128, true);
  EXPECT_STREQ(lpImage->getName(), "badge");
  EXPECT_EQ(lpImage->getPositionX(), 10);
  EXPECT_EQ(lpImage->getWidth(), 32);
  EXPECT_EQ(lpImage->getHeight(), 32);
  EXPECT_TRUE(lpImage->_bWorldMatrix);
  EXPECT_STREQ(lpImage->getCurrentVisual(), "default");
  KUIImageFrame frame;
  ASSERT_TRUE(lpImage->getFrameData(0, &frame));
  KGraphic *lpGraphic = graphics()->findGraphic("circle.png");
  ASSERT_NE(lpGraphic, nullptr);
  EXPECT_EQ(frame.lpGraphic, lpGraphic);
  EXPECT_EQ(frame.rcSrcCoord.x2, 32);
  EXPECT_EQ(frame.lpHitMask, graphics()->getHitMask(lpGraphic));
  EXPECT_EQ(static_cast<DecodingGraphic *>(lpGraphic)->nOwnUploads, 1);
  // The circle's inside hits, its clear corner does not.
  EXPECT_TRUE(lpImage->onHit(16, 16));
  EXPECT_FALSE(lpImage->onHit(1, 1));
  EXPECT_TRUE(lpImage->_bStencilMask);
  // The threshold of 128 is stored one step lower and scaled to 0..1: 127 / 255, about 0.498.
  EXPECT_FLOAT_EQ(lpImage->_fStencilThreshold, 127.0f / 255.0f);

  // A second image shares the picture; each gives back its own use.
  KUIImage *lpOther = new KUIImage(KUIElement::getRootElement(), 0, 0, nullptr, "still", "CIRCLE.png");
  // The name differs from the first only in case and still means the same cached picture. The hit
  // mask belongs to the frame, so this image has none although the first one does.
  ASSERT_TRUE(lpOther->getFrameData(0, &frame));
  EXPECT_EQ(frame.lpHitMask, nullptr);  // no threshold given
  EXPECT_STREQ(lpOther->getCurrentVisual(), "still");
  delete lpImage;
  EXPECT_EQ(graphics()->findGraphic("circle.png"), lpGraphic);
  delete lpOther;
  EXPECT_EQ(graphics()->findGraphic("circle.png"), nullptr);
}

TEST_F(ImageFiles, AMissingPictureLeavesOneEmptyFrameAndTakesNothing) {
  // The test takes a use of its own, so a release too many by the failing images would show as
  // this picture vanishing.
  KGraphic *lpHeld = graphics()->getGraphic("circle.png", true, true, false, -1);
  ASSERT_NE(lpHeld, nullptr);
  KUIImage *lpImage = new KUIImage(KUIElement::getRootElement(), 0, 0, "none", nullptr, "missing.png");
  // The single-picture form keeps its frame even when loading fails, but has no size to take from
  // it, and a null visual name leaves no visual current.
  EXPECT_EQ(lpImage->getFrameCount(), 1);
  EXPECT_EQ(lpImage->getWidth(), 0);
  EXPECT_EQ(lpImage->getCurrentVisual(), nullptr);
  KUIImage *lpEmpty = new KUIImage(KUIElement::getRootElement(), 0, 0, nullptr, nullptr, 3, "run.png");
  EXPECT_EQ(lpEmpty->getFrameCount(), 0);  // run4.png is missing: all or nothing
  delete lpImage;
  delete lpEmpty;
  // Nothing was given back that the images did not take.
  EXPECT_EQ(graphics()->findGraphic("circle.png"), lpHeld);
  // Balances the getGraphic() above; without it the count in TearDown would not be 0.
  graphics()->releaseGraphic(lpHeld);
}

TEST_F(ImageFiles, ANumberedSequenceBecomesTheImagesFramesAndVisual) {
  KUIImage *lpImage =
      new KUIImage(KUIElement::getRootElement(), 0, 0, "walker", "walk", 4, "walk.png", 50, true, true, false);
  EXPECT_EQ(lpImage->getFrameCount(), 4);
  EXPECT_EQ(lpImage->getWidth(), 10);
  EXPECT_EQ(lpImage->getHeight(), 7);
  EXPECT_STREQ(lpImage->getCurrentVisual(), "walk");
  KUIImageVisual visual;
  ASSERT_TRUE(lpImage->getVisualData("walk", &visual));
  // Frame indexes start at 0, so four pictures end at index 3.
  EXPECT_EQ(visual.nEndFrameIdx, 3);
  EXPECT_EQ(visual.fFrameDuration, 50);
  EXPECT_TRUE(visual.bLoops);
  ASSERT_NE(graphics()->findGraphic("walk4.png"), nullptr);
  // Frame count 0 loads until a file is missing.
  KUIImage *lpAll = new KUIImage(KUIElement::getRootElement(), 0, 0, nullptr, "run", 0, "run.png");
  EXPECT_EQ(lpAll->getFrameCount(), 3);
  delete lpImage;
  // One delete must give back the whole sequence; its first and last pictures are checked.
  EXPECT_EQ(graphics()->findGraphic("walk.png"), nullptr);
  EXPECT_EQ(graphics()->findGraphic("walk4.png"), nullptr);
  delete lpAll;
}

}  // namespace
