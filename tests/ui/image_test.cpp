// The image element's frames, visuals, frame step, hit mask, bounds and
// template copy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/log_capture.h"
#include "tests/ui/image_test_support.h"

namespace {

// TEST_F names the suite after its fixture, so the alias makes these tests report as ImageTest
// while running on ImageTree.
typedef ImageTree ImageTest;

// An image that counts its visual handlers and can run a test's code in them.
class CountingImage : public KUIImage {
public:
  explicit CountingImage(KUIElement *lpParent) : KUIImage(lpParent) {}
  // The argument is the visual's index, not its name: an entry of 0 means the visual in slot 0.
  // The base handler still runs, so recording does not replace the image's own handling.
  void onAnimEnded(int32_t nVisual) override {
    ended.push_back(nVisual);
    KUIImage::onAnimEnded(nVisual);
  }
  void onFrameReached(int32_t nVisual) override {
    reached.push_back(nVisual);
    KUIImage::onFrameReached(nVisual);
  }
  std::vector<int32_t> ended, reached;
};

// The callback is a plain function with nowhere to keep a test's state, so the messages go to a
// global. It outlives a test, so one that reads it must clear it first.
std::vector<std::string> g_messages;
// Stores "number:text", such as "1802071297:walk". A null text is written as "(null)", because a
// std::string must not be built from a null pointer.
void recordMessage(KUIMessage *lpMessage) {
  g_messages.push_back(std::to_string(lpMessage->nMessage) + ":" +
                       (lpMessage->lpszParam4 ? lpMessage->lpszParam4 : "(null)"));
}

// The current frame after each of n frames of the tree's pass.
std::vector<int32_t> framesOver(KUIImage *lpImage, int nFrames) {
  std::vector<int32_t> frames;
  for (int i = 0; i < nFrames; i++) {
    KUIElement::moveAll();
    // A null name asks for the current visual. The read follows the step, so the first entry is
    // the frame after one step and not the frame the visual started on.
    frames.push_back(lpImage->getVisualCurrentFrame(nullptr));
  }
  return frames;
}

TEST_F(ImageTest, ANewImageIsEmptyAndSharesTheBatch) {
  KUIImage *lpImage = new KUIImage(KUIElement::getRootElement());
  EXPECT_TRUE(KUIImage::isImage(lpImage));
  EXPECT_FALSE(KUIImage::isImage(KUIElement::getRootElement()));
  EXPECT_FALSE(KUIImage::isImage(nullptr));
  EXPECT_FALSE(lpImage->_bWorldMatrix);
  EXPECT_EQ(lpImage->getFrameCount(), 0);
  EXPECT_EQ(lpImage->_nVisuals, 0);
  EXPECT_EQ(lpImage->getCurrentVisual(), nullptr);
  EXPECT_EQ(lpImage->getAlphaSrcAlphaOp(), -1);
  EXPECT_EQ(lpImage->getSrcAlphaOp(), 4);
  EXPECT_EQ(lpImage->getDstAlphaOp(), 5);
  float color[4];
  lpImage->getColor(color);
  EXPECT_EQ(color[3], 1);
  EXPECT_FALSE(lpImage->_bColorSet);
  // Overbrightness is capped at 1 and does not count as setting a colour, while lightness, raised
  // to 0 from below, does.
  lpImage->setOverBrightness(2);
  EXPECT_EQ(lpImage->getOverBrightness(), 1);
  EXPECT_FALSE(lpImage->_bColorSet);
  lpImage->setLightness(-1);
  EXPECT_EQ(lpImage->getLightness(), 0);
  EXPECT_TRUE(lpImage->_bColorSet);
  // An operation outside the known values falls back to -1, the same value a new image has, while
  // the valid one beside it is still taken.
  lpImage->setAlphaOp(K_ALPHAOP_ONE, K_ALPHAOP_ONE, (eVaxelAlphaOp)-7, K_ALPHAOP_ZERO);
  EXPECT_EQ(lpImage->getAlphaSrcAlphaOp(), -1);
  EXPECT_EQ(lpImage->getAlphaDstAlphaOp(), 0);
  // The file constructors without a game leave the world matrix on.
  KUIImage *lpFile = new KUIImage(KUIElement::getRootElement(), 5, 6, "file", nullptr, "none.png");
  EXPECT_TRUE(lpFile->_bWorldMatrix);
  // The picture cannot be loaded here, yet the frame, the position, the name and a "default"
  // visual in use are all set up, even with a null visual name.
  EXPECT_EQ(lpFile->getFrameCount(), 1);
  EXPECT_EQ(lpFile->getAlphaSrcAlphaOp(), 4);
  EXPECT_EQ(lpFile->getPositionX(), 5);
  EXPECT_STREQ(lpFile->getName(), "file");
  KUIImageVisual visual;
  ASSERT_TRUE(lpFile->getVisualData("default", &visual));
  EXPECT_TRUE(visual.bInUse);
  delete lpFile;
  delete lpImage;
}

TEST_F(ImageTest, FrameSettersGrowTheArrayAndClearWhatTheyReplace) {
  QuadGraphic graphic(64, 64), mask(64, 64);
  KUIImage *lpImage = new KUIImage(KUIElement::getRootElement());
  // A negative index is ignored and must not make the array grow.
  lpImage->setFrameGraphic(-1, &graphic, 0, 0, 8, 8);
  EXPECT_EQ(lpImage->getFrameCount(), 0);
  // The rectangle (2, 4)-(10, 20) also fills the quad fields: corner 2 is its bottom right, the
  // anchor its centre, ((2 + 10) / 2, (4 + 20) / 2) = (6, 12), and the target quad its size, 8 by
  // 16, starting from 0.
  lpImage->setFrameGraphic(0, &graphic, 2, 4, 10, 20);
  EXPECT_EQ(lpImage->getFrameCount(), 1);
  EXPECT_EQ(lpImage->appendFrameGraphic(&graphic, 0, 0, 4, 4), 1);
  // Index 2 is one past the last frame; a setter that touches a missing frame creates it, not only
  // the graphic setters.
  lpImage->setFrameTiling(2, true);
  EXPECT_EQ(lpImage->getFrameCount(), 3);
  KUIImageFrame frame;
  EXPECT_FALSE(lpImage->getFrameData(3, &frame));
  EXPECT_FALSE(lpImage->getFrameData(-1, &frame));
  ASSERT_TRUE(lpImage->getFrameData(0, &frame));
  EXPECT_EQ(frame.vQuadSrcCoord[2].x, 10);
  EXPECT_EQ(frame.vQuadSrcCoord[2].y, 20);
  EXPECT_EQ(frame.vQuadSrcAnchor.x, 6);
  EXPECT_EQ(frame.vQuadSrcAnchor.y, 12);
  EXPECT_EQ(frame.vQuadDstCoord[2].x, 8);
  EXPECT_EQ(frame.vQuadDstCoord[2].y, 16);
  EXPECT_EQ(frame.fQuadSrcScaleX, 1);
  // No mask size was passed, and -1 records that.
  EXPECT_EQ(frame.nHitMaskWidth, -1);
  // setFrameCount makes a visual that is not in use.
  EXPECT_EQ(lpImage->_nVisuals, 0);
  lpImage->setFrameCount(3);
  ASSERT_EQ(lpImage->_nVisuals, 1);
  EXPECT_FALSE(lpImage->_lpVisual[0].bInUse);
  EXPECT_EQ(lpImage->_lpVisual[0].nEndFrameIdx, 2);

  // Each mode clears the others.
  lpImage->setFrameMaskGraphic(0, &mask, 0, 0, 8, 8);
  // A mask and stretching exclude each other, so turning on stretching drops the mask graphic set
  // just above.
  lpImage->setFrameStretching(0, true, 1, 2, false, 0, 0, true);
  ASSERT_TRUE(lpImage->getFrameData(0, &frame));
  EXPECT_EQ(frame.lpMaskGraphic, nullptr);
  EXPECT_TRUE(frame.bStretchSides);
  lpImage->setFrameFlipping(0, true, true);
  // Source corners switch the frame to quad mode, which ends stretching but leaves the flip alone,
  // as flipping is not one of the competing modes.
  lpImage->setFrameSrcCoord(0, 2, 4, 12, 4, 12, 24, 2, 24);
  ASSERT_TRUE(lpImage->getFrameData(0, &frame));
  EXPECT_TRUE(frame.bArbitraryQuadEnabled && frame.bQuadSrcCoordDefined && frame.bXFlip);
  EXPECT_FALSE(frame.bEnableXStretching || frame.bStretchSides);
  EXPECT_EQ(frame.vQuadDstCoord[2].x, 10);  // the corners less the source's top-left
  EXPECT_EQ(frame.vQuadDstCoord[2].y, 20);
  // Only the target corners change. Had no source quad been given, there would be nothing here to
  // keep.
  lpImage->setFrameDstQuad(0, 0, 0, 1, 0, 1, 1, 0, 1);
  ASSERT_TRUE(lpImage->getFrameData(0, &frame));
  EXPECT_EQ(frame.vQuadSrcCoord[2].x, 12);  // the source quad was given: kept
  // The new rectangle would put corner 2 at x = 30; the explicit corner at 12 must win for as long
  // as quad mode is on.
  lpImage->setFrameGraphic(0, &graphic, 0, 0, 30, 30);
  ASSERT_TRUE(lpImage->getFrameData(0, &frame));
  EXPECT_EQ(frame.vQuadSrcCoord[2].x, 12);  // quad mode keeps its corners
  // A mask ends quad mode completely: the flags for given source and target corners go too, so old
  // corners cannot come back into force later.
  lpImage->setFrameMaskGraphic(0, &mask, 0, 0, 8, 8);
  ASSERT_TRUE(lpImage->getFrameData(0, &frame));
  EXPECT_FALSE(frame.bArbitraryQuadEnabled || frame.bQuadSrcCoordDefined || frame.bQuadDstCoordDefined);
  lpImage->setFrameTiling(0, true, true);
  ASSERT_TRUE(lpImage->getFrameData(0, &frame));
  EXPECT_EQ(frame.lpMaskGraphic, nullptr);
  EXPECT_TRUE(frame.bReverseTiling);

  // Lowering the count keeps the records; growing again gives new frames.
  lpImage->setFrameCount(1);
  EXPECT_EQ(lpImage->getFrameCount(), 1);
  lpImage->setFrameCount(3);
  ASSERT_TRUE(lpImage->getFrameData(2, &frame));
  // Frame 2 was set to tile near the start of this test; the setting must not show through from
  // the old record.
  EXPECT_FALSE(frame.bEnableTiling);
  delete lpImage;
}

TEST_F(ImageTest, IndexesNoImageNeedsAreRefusedWithALogLine) {
  QuadGraphic graphic(8, 8);
  KUIImage *lpImage = new KUIImage(KUIElement::getRootElement());
  // The capture has to be in place before the calls below, since each refusal is known only by its
  // log line.
  LogCapture log;
  lpImage->setFrameGraphic(1000000000, &graphic, 0, 0, 8, 8);
  // As an index, the maximum is already one too many; as a count, the maximum itself is still
  // allowed, so the next line has to go one higher.
  lpImage->setFrameTiling(K_UIIMAGE_MAXENTRIES, true);
  lpImage->setFrameCount(K_UIIMAGE_MAXENTRIES + 1);
  // Returning index 0 proves that the three refused calls left the array empty.
  EXPECT_EQ(lpImage->appendFrameGraphic(&graphic, 0, 0, 8, 8), 0);
  EXPECT_EQ(lpImage->getFrameCount(), 1);
  EXPECT_EQ(log.count("refuses"), 3);
  // The highest valid index grows the array to exactly its limit.
  lpImage->setFrameOffset(K_UIIMAGE_MAXENTRIES - 1, {1, 1});
  EXPECT_EQ(lpImage->getFrameCount(), K_UIIMAGE_MAXENTRIES);
  delete lpImage;
}

TEST_F(ImageTest, VisualsStepOneFramePerFrame) {
  CountingImage *lpImage = new CountingImage(KUIElement::getRootElement());
  lpImage->setMessageCallBack(recordMessage);
  g_messages.clear();
  // The frame time equals the frame duration, so each pass of the tree moves the visual by exactly
  // one frame.
  window->dFrameTime = 10;
  lpImage->setFrameCount(6);
  lpImage->setVisualSequence("walk", 2, 4, 10, true, true, false);
  // The free record setFrameCount made is taken with its frame.
  EXPECT_EQ(lpImage->getVisualIndex("walk"), 0);
  EXPECT_EQ(lpImage->getVisualCurrentFrame("walk"), 0);
  // Setting the sequence going forward did not move the visual into it, so the test places it on
  // the first frame, 2.
  lpImage->setVisualCurrentFrame("walk", 2);
  EXPECT_FALSE(lpImage->isVisualAnimating("walk"));
  lpImage->startVisualAnim("walk");
  EXPECT_STREQ(lpImage->getCurrentVisual(), "walk");
  // After frame 4, the last of the sequence, a looping visual goes back to 2 and not to the
  // image's frame 0.
  EXPECT_EQ(framesOver(lpImage, 5), (std::vector<int32_t>{3, 4, 2, 3, 4}));

  // Ping-pong turns at each end.
  lpImage->setVisualSequence("walk", 2, 4, 10, true, true, true);
  lpImage->setVisualCurrentFrame("walk", 2);
  lpImage->startVisualAnim(nullptr);
  std::vector<int32_t> frames;
  std::vector<bool> forward;
  // Written out instead of using framesOver() because the direction has to be read after each step
  // as well.
  for (int i = 0; i < 6; i++) {
    KUIElement::moveAll();
    frames.push_back(lpImage->getVisualCurrentFrame(nullptr));
    KUIImageVisual visual;
    lpImage->getVisualData(nullptr, &visual);
    forward.push_back(visual.bGoForward);
  }
  EXPECT_EQ(frames, (std::vector<int32_t>{3, 4, 3, 2, 3, 4}));
  // The direction turns on the step that leaves an end, not on arrival: at frame 4 it is still
  // forward, and it is backward once the visual is at 3. The same holds at frame 2.
  EXPECT_EQ(forward, (std::vector<bool>{true, true, false, false, true, true}));

  // A frame time of three durations moves one frame only.
  lpImage->setVisualSequence("walk", 0, 5, 10, true, false, false);
  lpImage->setVisualCurrentFrame("walk", 0);
  lpImage->startVisualAnim("walk");
  window->dFrameTime = 30;
  EXPECT_EQ(framesOver(lpImage, 1), (std::vector<int32_t>{1}));
  KUIImageVisual visual;
  lpImage->getVisualData("walk", &visual);
  // The frame timer must come to rest within one duration, above 0 and at most 10, although 30 has
  // passed and only one frame was stepped.
  EXPECT_GT(visual.fCurFrameMillis, 0);
  EXPECT_LE(visual.fCurFrameMillis, 10);

  // A non-looping visual ends once, handler first, and stays on its last frame.
  window->dFrameTime = 10;
  // From frame 4 the first pass reaches 5, the last frame. The passes after it have nowhere to go,
  // and must report the end once and not on each pass.
  lpImage->setVisualCurrentFrame("walk", 4);
  EXPECT_EQ(framesOver(lpImage, 4), (std::vector<int32_t>{5, 5, 5, 5}));
  EXPECT_EQ(lpImage->ended, (std::vector<int32_t>{0}));
  EXPECT_EQ(g_messages, (std::vector<std::string>{std::to_string(K_UIIMAGE_MSGANIMENDED) + ":walk"}));
  EXPECT_FALSE(lpImage->isVisualAnimating("walk"));
  EXPECT_EQ(K_UIIMAGE_MSGANIMENDED, 1802071297);
  EXPECT_EQ(K_UIIMAGE_MSGFRAMEREACHED, 1802071298);

  // The trigger fires when the frame changes to it, once per change.
  g_messages.clear();
  lpImage->setVisualSequence("walk", 0, 2, 10, true, true, false);
  lpImage->setVisualTriggerFrame("walk", 9);
  EXPECT_EQ(lpImage->getVisualTriggerFrame("walk"), 2);  // clamped
  // The visual is put on the trigger frame by hand, which does not fire it. The six steps then
  // arrive at frame 2 twice, hence two handler calls and two messages.
  lpImage->setVisualCurrentFrame("walk", 2);
  lpImage->startVisualAnim("walk");
  framesOver(lpImage, 6);  // 0 1 2 0 1 2
  EXPECT_EQ(lpImage->reached, (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(g_messages.size(), 2u);
  // Asking also clears the flag. It is not a counter: two arrivals give one true answer, then
  // false.
  EXPECT_TRUE(lpImage->isVisualTriggerFrameReached("walk"));
  EXPECT_FALSE(lpImage->isVisualTriggerFrameReached("walk"));

  // A duration of 0 still steps, one frame per frame; an idle frame time too.
  lpImage->setVisualSequence("walk", 0, 5, 0, true, false, false);
  lpImage->setVisualCurrentFrame("walk", 0);
  lpImage->startVisualAnim("walk");
  window->dFrameTime = 0;
  EXPECT_EQ(framesOver(lpImage, 3), (std::vector<int32_t>{1, 2, 3}));
  // The visual is not placed again, so it goes on from frame 3, where the last steps left it, to
  // 4. A negative duration steps just as 0 does.
  lpImage->setVisualSequence("walk", 0, 5, -5, true, false, false);
  lpImage->startVisualAnim("walk");
  EXPECT_EQ(framesOver(lpImage, 1), (std::vector<int32_t>{4}));
  delete lpImage;
}

TEST_F(ImageTest, VisualsAreFoundByNameAndAddedWhenMissing) {
  KUIImage *lpImage = new KUIImage(KUIElement::getRootElement());
  // A null name can neither be found nor added.
  EXPECT_EQ(lpImage->findOrAddVisual(nullptr), -1);
  lpImage->addVisual("run");
  // addVisual() does not look for the name first, so there are now two records called "run", and a
  // search returns the one in the lower slot. Names are matched with their case.
  lpImage->addVisual("run");
  EXPECT_EQ(lpImage->_nVisuals, 2);
  EXPECT_EQ(lpImage->getVisualIndex("run"), 0);
  EXPECT_EQ(lpImage->getVisualIndex("Run"), -1);
  lpImage->setVisualSequence("run", 3, 6, 40, false, false, false);
  EXPECT_EQ(lpImage->getVisualCurrentFrame("run"), 6);  // going backward starts at the end
  // The frame is brought up to the sequence's start, 3. The cross-blend frame is stored as given,
  // even though 7 lies past the sequence's end at 6.
  lpImage->setVisualCurrentFrame("run", -4, 7, 0.5f);
  EXPECT_EQ(lpImage->getVisualCurrentFrame("run"), 3);
  KUIImageVisual visual;
  ASSERT_TRUE(lpImage->getVisualData("run", &visual));
  EXPECT_EQ(visual.nCrossBlendFrameIdx, 7);
  EXPECT_FALSE(lpImage->getVisualData("jump", &visual));
  // An unknown name gives frame 0, which a caller cannot tell from a visual really on frame 0;
  // getVisualData() does tell them apart.
  EXPECT_EQ(lpImage->getVisualCurrentFrame("jump"), 0);
  EXPECT_FALSE(lpImage->isVisualAnimating("jump"));

  // Removing frees the slot, which the next new name takes.
  lpImage->removeVisual("run");
  // The second "run" keeps slot 1 instead of moving down, so indexes held for other visuals stay
  // valid after a removal.
  EXPECT_EQ(lpImage->getVisualIndex("run"), 1);
  // Making an unknown name current adds it. It goes into slot 0, freed above, so the record count
  // stays at 2.
  lpImage->setCurrentVisual("jump");
  EXPECT_EQ(lpImage->getVisualIndex("jump"), 0);
  EXPECT_STREQ(lpImage->getCurrentVisual(), "jump");
  EXPECT_EQ(lpImage->_nVisuals, 2);
  // A long name is kept cut, and still finds its visual.
  std::string longName(150, 'a');
  lpImage->addVisual(longName.c_str());
  // The name keeps 99 characters and its terminator. The search has to cut the 150 characters it
  // is given in the same way, or the visual could never be found again.
  EXPECT_EQ(strlen(lpImage->_lpVisual[2].szVisualName), 99u);
  EXPECT_EQ(lpImage->getVisualIndex(longName.c_str()), 2);
  delete lpImage;
}

TEST_F(ImageTest, HitMasksFollowFlipsAndStretching) {
  // A 4 x 2 mask: row 0 = 1 0 0 1, row 1 = 0 1 1 0 (bits 0, 3, 5, 6).
  static const unsigned char mask[] = {0x69};
  QuadGraphic graphic(4, 2);
  KUIImage *lpImage = new KUIImage(KUIElement::getRootElement());
  lpImage->setSize(4, 2);
  EXPECT_TRUE(lpImage->checkMask(0.5f, 0.5f));  // nothing to test
  lpImage->setGraphic(&graphic, 0, 0, 4, 2, mask);
  // Without a flip, the left edge is inside and the right edge is not: x = 4.0 on a width of 4
  // misses, as does anything below 0.
  const struct {
    bool bFlipX, bFlipY;
    float fX, fY;
    bool bHit;
  } points[] = {{false, false, 0.5f, 0.5f, true},  {false, false, 1.5f, 0.5f, false}, {false, false, 1.5f, 1.5f, true},
                {false, false, 4.0f, 0.5f, false}, {false, false, -0.5f, 0.5f, false}, {true, false, 1.5f, 0.5f, false},
                {true, false, 0.2f, 1.5f, false},  {true, false, 3.2f, 0.5f, true},    {false, true, 0.5f, 0.2f, false},
                {false, true, 1.5f, 0.2f, true}};
  for (const auto &p : points) {
    // A flip mirrors the point before the mask is read. With x flipped, 1.5 becomes 4 - 1.5 = 2.5,
    // column 2 of row 0, which is clear; with y flipped, 0.2 becomes 1.8, so row 1 is read.
    lpImage->setFrameFlipping(0, p.bFlipX, p.bFlipY);
    EXPECT_EQ(lpImage->checkMask(p.fX, p.fY), p.bHit) << p.bFlipX << p.bFlipY << " " << p.fX << "," << p.fY;
  }
  lpImage->setFrameFlipping(0, false, false);
  EXPECT_FALSE(lpImage->onHit(1.5f, 0.5f));
  EXPECT_TRUE(lpImage->onHit(3.5f, 0.5f));

  // Stretched to 40 wide with the band 1..3: the right part maps back to the
  // source's right column, the middle onto the band.
  lpImage->setSize(40, 2);
  // The sides keep their one column each, so the right part covers 39..40 and 39.5 reads source
  // 3.5. The 38 between them map onto the band's 2: x = 20 gives 1 + 19 / 38 * 2 = 2.
  lpImage->setFrameStretching(0, true, 1, 3, false, 0, 0);
  EXPECT_TRUE(lpImage->checkMask(39.5f, 0.5f));   // source x 3.5
  EXPECT_FALSE(lpImage->checkMask(20.0f, 0.5f));  // source x 2
  EXPECT_TRUE(lpImage->checkMask(0.5f, 0.5f));
  EXPECT_TRUE(lpImage->checkMask(20.0f, 1.5f));

  // Squeezed below the sides, the right part starts where the band would.
  lpImage->setSize(2, 2);
  // The two sides use up the whole width of 2 and the band gets nothing, so x = 1 jumps straight
  // to source column 3.
  EXPECT_TRUE(lpImage->checkMask(1.0f, 0.5f));  // source x 3
  // A mask size larger than the graphic reads nothing outside it.
  lpImage->setGraphic(&graphic, 0, 0, 4, 2, mask, 1000, 1000);
  lpImage->setSize(4, 2);
  EXPECT_TRUE(lpImage->checkMask(3.5f, 0.5f));
  EXPECT_FALSE(lpImage->checkMask(1.5f, 0.5f));
  delete lpImage;
}

TEST_F(ImageTest, FrameBoundsBecomeTheElementsAndAreFreedOnce) {
  QuadGraphic graphic(8, 8);
  KUIImage *lpImage = new KUIImage(KUIElement::getRootElement());
  EXPECT_EQ(lpImage->getBounds(), nullptr);
  // Merely asking for the bounds has created frame 0, so that there is a frame to hold them.
  EXPECT_EQ(lpImage->getFrameCount(), 1);
  // The image takes over the two made with new and frees them itself. The third lives on the
  // stack, so it must be passed with the keep flag, as freeing it would be an error.
  KUIBounds *lpFirst = new KUIBounds, *lpSecond = new KUIBounds, kept;
  lpFirst->_shape.setRectangle(0, 0, 4, 4);
  lpSecond->_shape.setCircle(0, 0, 2);
  lpImage->setBounds(lpFirst);
  EXPECT_EQ(lpImage->getBounds(), lpFirst);
  EXPECT_EQ(lpImage->_lpBounds, lpFirst);
  lpImage->setFrameBounds(1, lpSecond);
  lpImage->setFrameBounds(2, &kept, true);
  lpImage->setVisualSequence("default", 0, 2, 10, true, true, false);
  lpImage->setCurrentVisual("default");
  lpImage->setVisualCurrentFrame("default", 0);
  lpImage->startVisualAnim("default");
  window->dFrameTime = 10;
  // The visual moves from frame 0 to 1, and the element's own bounds pointer has to follow the
  // frame.
  runFrames(1);
  EXPECT_EQ(lpImage->_lpBounds, lpSecond);
  runFrames(1);
  EXPECT_EQ(lpImage->_lpBounds, &kept);
  // Replacing the current frame's bounds frees the old ones once.
  KUIBounds *lpThird = new KUIBounds;
  // The visual is on frame 2 now, so the element is using kept while frame 1 changes hands;
  // lpSecond must not be touched after this. The next step wraps round to frame 0 and its bounds.
  lpImage->setFrameBounds(1, lpThird);
  runFrames(1);
  EXPECT_EQ(lpImage->_lpBounds, lpFirst);
  delete lpImage;  // frees lpFirst and lpThird, not kept
}

TEST_F(ImageTest, TemplatesCopyFramesAndVisualsOnlyFromImages) {
  QuadGraphic graphic(64, 64);
  KUIImage *lpTemplate = new KUIImage(KUIElement::getRootElement());
  lpTemplate->setSize(30, 20);
  lpTemplate->setColor(1, 0, 0, 0.5f);
  lpTemplate->setAlphaMode(0);
  lpTemplate->setOverBrightness(0.5f);
  lpTemplate->setGraphic(&graphic, 0, 0, 16, 16);
  lpTemplate->setFrameStretching(1, true, 2, 6, false, 0, 0, true);
  // Giving the frame its graphic after the stretching must not undo it; the copy is later expected
  // to show both, together with the flip.
  lpTemplate->setFrameGraphic(1, &graphic, 16, 0, 32, 16);
  lpTemplate->setFrameFlipping(1, true, false);
  // Setting an angle is enough to create frame 2 and put it in quad mode.
  lpTemplate->setFrameSrcZAngle(2, 45);
  lpTemplate->setNormalizedFrameSrcAnchor(2, 0.5f, 0.25f);
  lpTemplate->setVisualSequence("blink", 0, 2, 20, true, true, false);
  lpTemplate->setVisualCurrentFrame("blink", 1, 2, 0.5f);
  lpTemplate->startVisualAnim("blink");
  lpTemplate->setBounds(new KUIBounds);

  KUIImage *lpCopy = new KUIImage(KUIElement::getRootElement());
  lpCopy->copyFromTemplate(lpTemplate);
  EXPECT_EQ(lpCopy->getWidth(), 30);
  EXPECT_TRUE(lpCopy->_bColorSet);
  EXPECT_EQ(lpCopy->_fColor[3], 0.5f);
  // The target operation comes from the template's setAlphaMode(0); a new image would have 5 here.
  EXPECT_EQ(lpCopy->getDstAlphaOp(), 1);
  EXPECT_EQ(lpCopy->getOverBrightness(), 0);  // not copied
  EXPECT_EQ(lpCopy->getFrameCount(), 3);
  KUIImageFrame frame;
  ASSERT_TRUE(lpCopy->getFrameData(1, &frame));
  EXPECT_EQ(frame.rcSrcCoord.x1, 16);
  EXPECT_TRUE(frame.bEnableXStretching && frame.bStretchSides && frame.bXFlip);
  EXPECT_EQ(frame.lpBounds, nullptr);  // bounds stay with the template
  ASSERT_TRUE(lpCopy->getFrameData(2, &frame));
  EXPECT_TRUE(frame.bArbitraryQuadEnabled && frame.bNormalizedAnchorDefined);
  EXPECT_EQ(frame.fQuadSrcZAngle, 45);
  EXPECT_EQ(frame.vNormalizedQuadSrcAnchor.y, 0.25f);
  EXPECT_STREQ(lpCopy->getCurrentVisual(), "blink");
  KUIImageVisual visual;
  ASSERT_TRUE(lpCopy->getVisualData("blink", &visual));
  EXPECT_EQ(visual.nCurFrameIdx, 1);
  EXPECT_EQ(visual.nCrossBlendFrameIdx, 2);
  EXPECT_EQ(visual.nTriggerFrameIdx, -1);
  EXPECT_EQ(visual.nEndFrameIdx, 2);
  // The copy takes over the position within the visual but not the running state, so it stands
  // still until it is started.
  EXPECT_FALSE(lpCopy->isVisualAnimating("blink"));

  // A plain element template gives only the element part.
  KUIElement *lpPlain = new KUIElement(KUIElement::getRootElement());
  lpPlain->setSize(7, 9);
  KUIImage *lpOther = new KUIImage(KUIElement::getRootElement());
  // The colour is set first to show that the copy also resets what the image had, here the flag
  // for a set colour.
  lpOther->setColor(0, 1, 0, 1);
  lpOther->copyFromTemplate(lpPlain);
  EXPECT_EQ(lpOther->getWidth(), 7);
  EXPECT_FALSE(lpOther->_bColorSet);
  EXPECT_EQ(lpOther->getFrameCount(), 0);
  delete lpOther;
  delete lpPlain;
  delete lpCopy;
  delete lpTemplate;
}

TEST_F(ImageTest, SetGraphicAndSetStretchingMakeOneFrameAndOneVisual) {
  QuadGraphic graphic(64, 64);
  KUIImage *lpImage = new KUIImage(KUIElement::getRootElement());
  lpImage->setFrameCount(4);
  lpImage->addVisual("a");
  lpImage->addVisual("b");
  // Four frames and a current visual other than the first make sure that setGraphic() really has
  // something to throw away.
  lpImage->setCurrentVisual("b");
  lpImage->setGraphic(&graphic, 0, 0, 32, 32);
  EXPECT_EQ(lpImage->getFrameCount(), 1);
  EXPECT_EQ(lpImage->_nVisuals, 1);
  EXPECT_STREQ(lpImage->getCurrentVisual(), "default");
  EXPECT_EQ(lpImage->getVisualCurrentFrame(nullptr), 0);
  // Works on the frame setGraphic() left and keeps its graphic; the stretching of the sides stays
  // off because it was not asked for.
  lpImage->setStretching(true, 4, 28, false, 0, 0);
  KUIImageFrame frame;
  ASSERT_TRUE(lpImage->getFrameData(0, &frame));
  EXPECT_TRUE(frame.bEnableXStretching);
  EXPECT_FALSE(frame.bStretchSides);
  EXPECT_EQ(frame.lpGraphic, &graphic);
  delete lpImage;
}

}  // namespace
