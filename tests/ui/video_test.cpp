// The video element with a scripted video that answers chosen frame numbers,
// times and ends: its triggers fire once when passed from below, and its
// picture is drawn with the element's colour and blend operations.
#include <gtest/gtest.h>

#include <vector>

#include "media/KVideoBase.h"
#include "ui/KUIImage.h"
#include "ui/KUIVideo.h"
#include "tests/ui/widget_test_support.h"

namespace {

// Each readFrame steps to the next scripted position; the last one stays.
class ScriptedVideo : public KVideoBase {
public:
  // What the video reports at one step of its script: getFrame, getTime and isEndReached all read
  // the current entry, so one read can pass several triggers at once.
  struct Position {
    int32_t nFrame;
    double dTime;
    bool bEnded;
  };
  explicit ScriptedVideo(std::vector<Position> positions) : positions(positions) {}

  bool openVideo(const char *, bool, KVideo *, KSound *, bool, bool, int32_t) override { return true; }
  float getFrameWidth() override { return 64; }
  float getFrameHeight() override { return 32; }
  KGraphic *getKGraphic() override { return lpGraphic; }
  void readFrame() override {
    nReads++;
    // The index stops at the last entry: with three positions, successive reads give 1, 2, 2, 2.
    // The position at index 0 is never the result of a first read when more follow; it is what the
    // element sees when the video is bound.
    if (nAt + 1 < positions.size()) nAt++;
  }
  // This and the other position getters index without a check, so a script needs at least one
  // entry.
  bool isEndReached() override { return positions[nAt].bEnded; }
  bool isFrameAvailable() override { return true; }
  void rewind() override {}
  void pause() override {}
  void resume() override {}
  bool isPaused() override { return false; }
  double getTime() override { return positions[nAt].dTime; }
  double getTotalTime() override { return 0; }
  void seekToTime(double) override {}
  int32_t getFrame() override { return positions[nAt].nFrame; }
  int32_t getTotalFrames() override { return 0; }
  void seekToFrame(uint32_t) override {}
  KSound *getKSound() override { return nullptr; }

  std::vector<Position> positions;
  size_t nAt = 0;
  int nReads = 0;
  KGraphic *lpGraphic = nullptr;
};

// Counts each handler and records the blit the element asks of its picture.
class CountedVideo : public KUIVideo {
public:
  explicit CountedVideo(KUIElement *lpParent) : KUIVideo(lpParent) {}
  void onVideoEnded() override { nEnded++; }
  void onFrameReached() override { nFrames++; }
  void onTimeReached() override { nTimes++; }
  int nEnded = 0, nFrames = 0, nTimes = 0;
};

class VideoTest : public UITree {
protected:
  void SetUp() override {
    // The base fixture has to run first, since it creates the root element that the callback and
    // the new element are attached to.
    UITree::SetUp();
    // The log is global and would otherwise still hold messages from an earlier test.
    g_messages.clear();
    KUIElement::getRootElement()->setMessageCallBack(recordMessage);
    element = new CountedVideo(KUIElement::getRootElement());
    element->setSize(64, 32);
  }
  int messages(int32_t nMessage) {
    int n = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (int32_t nSent : g_messages) n += nSent == nMessage;
    return n;
  }
  CountedVideo *element = nullptr;
};

TEST(VideoMessages, CarryTheVideoTag) {
  // Literal numbers are used on purpose: a renumbered constant fails here even if sender and
  // receiver still agree with each other.
  EXPECT_EQ(K_UIVIDEO_MSGVIDEOENDED, 1802920961);
  EXPECT_EQ(K_UIVIDEO_MSGFRAMEREACHED, 1802920962);
  EXPECT_EQ(K_UIVIDEO_MSGTIMEREACHED, 1802920963);
}

TEST_F(VideoTest, TriggersFireOnceWhenPassedFromBelow) {
  // Each case lists the positions, the two triggers with -1 for none, and how often each handler
  // should run. A trigger fires on a step from below it to it or past it, so 8 to 12 fires frame
  // 10, while a video bound at 10 or 11 does not. Going back arms it again: 8, 12, 0, 12 crosses
  // frame 10 twice and gives 2. A trigger time of 0 cannot be approached from below, so it stays
  // silent.
  struct Case {
    const char *lpszName;
    std::vector<ScriptedVideo::Position> positions;  // the first is the bound one
    int32_t nTriggerFrame;
    double dTriggerTime;
    int nFrames, nTimes, nEnded;
  } cases[] = {
      {"frame 8 jumps to 12 past 10", {{8, 0, false}, {12, 0, false}, {13, 0, false}}, 10, -1, 1, 0, 0},
      {"frame reached exactly", {{0, 0, false}, {9, 0, false}, {10, 0, false}, {11, 0, false}}, 10, -1, 1, 0, 0},
      {"bound past the frame", {{11, 0, false}, {12, 0, false}}, 10, -1, 0, 0, 0},
      {"bound on the frame", {{10, 0, false}, {11, 0, false}}, 10, -1, 0, 0, 0},
      {"no trigger frame", {{0, 0, false}, {50, 0, false}}, -1, -1, 0, 0, 0},
      {"time passed", {{0, 0.5, false}, {0, 0.9, false}, {0, 1.2, false}, {0, 2, false}}, -1, 1.0, 0, 1, 0},
      {"time equal at binding", {{0, 1.0, false}, {0, 1.5, false}}, -1, 1.0, 0, 0, 0},
      {"time reached exactly", {{0, 0.5, false}, {0, 1.0, false}}, -1, 1.0, 0, 1, 0},
      {"time zero", {{0, 0, false}, {0, 0.1, false}}, -1, 0, 0, 0, 0},
      {"ends", {{0, 0, false}, {1, 0.1, false}, {2, 0.2, true}, {2, 0.2, true}}, -1, -1, 0, 0, 1},
      {"ended at binding", {{5, 1, true}, {5, 1, true}, {5, 1, true}}, -1, -1, 0, 0, 0},
      {"rewound after the frame", {{8, 0, false}, {12, 0, false}, {0, 0, false}, {12, 0, false}}, 10, -1, 2, 0, 0},
  };
  for (Case &c : cases) {
    ScriptedVideo video(c.positions);
    // One element serves all the cases, so the counters and the log start from zero each time.
    element->nEnded = element->nFrames = element->nTimes = 0;
    g_messages.clear();
    element->_nTriggerFrame = c.nTriggerFrame;
    element->_dTriggerTime = c.dTriggerTime;
    // Binding takes the script's first position as the starting point, before any read, which is
    // what the cases named for binding rely on.
    element->setVideo(&video, 0, 0, 64, 32);
    // Six frames outlast the longest script, which has four positions, so the last position is
    // read repeatedly and must not fire anything again.
    runFrames(6);
    EXPECT_EQ(video.nReads, 6) << c.lpszName;
    EXPECT_EQ(element->nFrames, c.nFrames) << c.lpszName;
    EXPECT_EQ(element->nTimes, c.nTimes) << c.lpszName;
    EXPECT_EQ(element->nEnded, c.nEnded) << c.lpszName;
    EXPECT_EQ(messages(K_UIVIDEO_MSGFRAMEREACHED), c.nFrames) << c.lpszName;
    EXPECT_EQ(messages(K_UIVIDEO_MSGTIMEREACHED), c.nTimes) << c.lpszName;
    EXPECT_EQ(messages(K_UIVIDEO_MSGVIDEOENDED), c.nEnded) << c.lpszName;
    // The flag has to be cleared between bindings: the second case leaves it set, and the third,
    // on the same element, expects it false.
    EXPECT_EQ(element->_bFrameReached, c.nFrames > 0) << c.lpszName;
    EXPECT_EQ(element->_bTimeReached, c.nTimes > 0) << c.lpszName;
    // The video is local to this iteration and the element outlives it, so it is unbound before it
    // is destroyed.
    element->setVideo(nullptr, 0, 0, 0, 0);
  }
  runFrames(2);  // nothing bound: nothing read
}

// Handlers run in the middle of the element's frame pass, and may remove the video or the element
// that the pass is working on. Unbinding still lets the frame message out, whereas deletion must
// stop everything that would follow.
TEST_F(VideoTest, AHandlerMayDeleteTheElementOrUnbindTheVideo) {
  class Unbinding : public KUIVideo {
  public:
    explicit Unbinding(KUIElement *lpParent) : KUIVideo(lpParent) {}
    void onFrameReached() override { setVideo(nullptr, 0, 0, 0, 0); }
    void onTimeReached() override { delete this; }
  };
  // The single step passes frame 10 and time 1 and reaches the end together, so whatever the pass
  // does after a handler would show up as an extra message.
  ScriptedVideo video({{0, 0, false}, {10, 2, true}});
  Unbinding *lpElement = new Unbinding(KUIElement::getRootElement());
  lpElement->_nTriggerFrame = 10;
  lpElement->setVideo(&video, 0, 0, 64, 32);
  runFrames(1);
  EXPECT_EQ(lpElement->getVideo(), nullptr);
  EXPECT_EQ(messages(K_UIVIDEO_MSGFRAMEREACHED), 1);
  // Puts the script back before binding again, so that the element starts from frame 0 and time 0
  // and the next read crosses the time trigger.
  video.nAt = 0;
  g_messages.clear();
  lpElement->setVideo(&video, 0, 0, 64, 32);
  // With the frame trigger off, the unbinding handler stays out of the way and the time handler is
  // reached. After the next frame lpElement is dangling and only the log may be examined.
  lpElement->_nTriggerFrame = -1;
  lpElement->_dTriggerTime = 1;
  runFrames(1);  // the time handler deletes the element: no message, no end
  EXPECT_EQ(messages(K_UIVIDEO_MSGTIMEREACHED), 0);
  EXPECT_EQ(messages(K_UIVIDEO_MSGVIDEOENDED), 0);
}

// A picture that records the colour and blend factors in force at the blit.
class WatchedGraphic : public KGraphicPlaceholder {
public:
  void blitRectTransformedBlendedF(float fX1, float fY1, float fX2, float fY2, float fDestX, float fDestY, float fAngle,
                                   float fZoom, float fAlpha, bool bFlipX, bool bFlipY, float fPivotX,
                                   float fPivotY) override {
    // The state is copied inside the call because the element puts the picture's colour and
    // operations back afterwards; reading them after the blit would show only the restored values.
    nBlits++;
    getBlitColor(fColorAtBlit);
    nSrcOpAtBlit = getSrcAlphaOp();
    fAlphaAtBlit = fAlpha;
    bFlipXAtBlit = bFlipX;
    rcAtBlit = KRectangle(fX1, fY1, fX2, fY2);
    fDestAtBlit[0] = fDestX;
    fDestAtBlit[1] = fDestY;
  }
  int nBlits = 0;
  float fColorAtBlit[4] = {};
  eVaxelAlphaOp nSrcOpAtBlit = K_ALPHAOP_ZERO;
  float fAlphaAtBlit = 0;
  bool bFlipXAtBlit = false;
  KRectangle rcAtBlit;
  float fDestAtBlit[2] = {};
};

TEST_F(VideoTest, BlitsThePictureWithItsColourAndOpsThenRestoresThem) {
  WatchedGraphic graphic;
  ScriptedVideo video({{0, 0, false}});
  element->blit(1, nullptr);  // no video
  element->setVideo(&video, 1, 2, 33, 18);
  element->blit(1, nullptr);  // no picture
  video.lpGraphic = &graphic;
  EXPECT_EQ(graphic.nBlits, 0);

  element->_bColorSet = true;
  // Lightness scales red, green and blue but not alpha: with 0.5, the colour 1, 0.5, 0.25, 0.75
  // arrives as 0.5, 0.25, 0.125, 0.75.
  element->_fColor[0] = 1, element->_fColor[1] = 0.5f, element->_fColor[2] = 0.25f, element->_fColor[3] = 0.75f;
  element->_fLightness = 0.5f;
  element->_bAlphaOpsSet = true;
  element->_nSrcAlphaOp = K_ALPHAOP_ONE;
  element->_bFlipX = true;
  element->blit(0.5f, nullptr);
  ASSERT_EQ(graphic.nBlits, 1);
  EXPECT_FLOAT_EQ(graphic.fColorAtBlit[0], 0.5f);
  EXPECT_FLOAT_EQ(graphic.fColorAtBlit[1], 0.25f);
  EXPECT_FLOAT_EQ(graphic.fColorAtBlit[2], 0.125f);
  EXPECT_FLOAT_EQ(graphic.fColorAtBlit[3], 0.75f);
  EXPECT_EQ(graphic.nSrcOpAtBlit, K_ALPHAOP_ONE);
  // The alpha given to blit travels as its own argument and is not multiplied into the colour,
  // whose fourth component stays 0.75.
  EXPECT_EQ(graphic.fAlphaAtBlit, 0.5f);
  EXPECT_TRUE(graphic.bFlipXAtBlit);
  // The four numbers given to setVideo are the corners of the source rectangle, not a position and
  // a size: 33 and 18 arrive as x2 and y2.
  EXPECT_EQ(graphic.rcAtBlit.x1, 1);
  EXPECT_EQ(graphic.rcAtBlit.y2, 18);
  EXPECT_EQ(graphic.fDestAtBlit[0], 0);
  EXPECT_EQ(graphic.fDestAtBlit[1], 0);
  // Green was 0.25 during the blit and the source operation was K_ALPHAOP_ONE, so 1 and
  // K_ALPHAOP_SRCALPHA here show that both were put back.
  float fColor[4];
  graphic.getBlitColor(fColor);
  EXPECT_EQ(fColor[1], 1);
  EXPECT_EQ(graphic.getSrcAlphaOp(), K_ALPHAOP_SRCALPHA);
}

TEST_F(VideoTest, OnlyAVideoTemplateGivesItsSettings) {
  ScriptedVideo video({{3, 0.25, false}});
  CountedVideo *lpTemplate = new CountedVideo(KUIElement::getRootElement());
  lpTemplate->setSize(10, 20);
  lpTemplate->setVideo(&video, 0, 0, 8, 8);
  lpTemplate->_bColorSet = true;
  // This value, the lightness and the operation of -1 are out of range on purpose. The copy is
  // expected to hold 1, 0 and K_ALPHAOP_ONE in their place.
  lpTemplate->_fColor[0] = 3;
  lpTemplate->_fLightness = -2;
  lpTemplate->_bAlphaOpsSet = true;
  lpTemplate->_nSrcAlphaOp = K_ALPHAOP_ONE;
  lpTemplate->_nDstAlphaOp = K_ALPHAOP_ZERO;
  lpTemplate->_nAlphaSrcAlphaOp = (eVaxelAlphaOp)-1;
  lpTemplate->_nTriggerFrame = 7;
  element->copyFromTemplate(lpTemplate);
  EXPECT_EQ(element->getVideo(), &video);
  // The copy binds the video itself and so takes the frame the video is at, 3, as its starting
  // point.
  EXPECT_EQ(element->_nLastFrame, 3);
  EXPECT_EQ(element->_fColor[0], 1);
  EXPECT_EQ(element->_fLightness, 0);
  EXPECT_EQ(element->_nAlphaSrcAlphaOp, K_ALPHAOP_ONE);
  EXPECT_EQ(element->_nAlphaDstAlphaOp, K_ALPHAOP_INVSRCALPHA);
  EXPECT_EQ(element->_nTriggerFrame, 7);
  EXPECT_EQ(element->getWidth(), 10);

  // An image as template hands over only what elements have in common: the height of 6 is taken,
  // while the video stays null and the trigger frame stays at -1. The elements made here belong to
  // the root and go with it in TearDown.
  KUIImage *lpImage = new KUIImage(KUIElement::getRootElement());
  lpImage->setSize(5, 6);
  CountedVideo *lpOther = new CountedVideo(KUIElement::getRootElement());
  lpOther->copyFromTemplate(lpImage);
  EXPECT_EQ(lpOther->getVideo(), nullptr);
  EXPECT_EQ(lpOther->_nTriggerFrame, -1);
  EXPECT_EQ(lpOther->getHeight(), 6);
}

}  // namespace
