// The frame's end every back end shares, run on a back end that records its
// steps, with a clock the test moves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/KFrameEnd.h"

namespace {

// Lets the plain function recordEvent reach the steps of the RecordingFrameEnd constructed last;
// valid only while that object lives.
std::vector<std::string> *g_lpSteps = nullptr;
// In milliseconds. It moves only when the tests set it or when a sleep or a waited message adds to
// it, so frame lengths come out the same on every run.
int32_t g_nTestClock = 0;
int32_t nowForTest() { return g_nTestClock; }
void sleepForTest(int32_t nMillis) { g_nTestClock += nMillis; }

// Events go into the same list as the other steps, so their place among them can be checked.
bool recordEvent(KEvent *lpEvent) {
  g_lpSteps->push_back(lpEvent->type == K_EVENT_DRAW_DECORATIONS ? "decorations event" : "other event");
  return true;
}

// A back end without a device. Overrides that would do work note a step, and those that ask a
// question mostly answer from the public fields, which a test sets before it calls endFrame. The
// list then shows what endFrame called and in which order.
class RecordingFrameEnd : public KFrameEnd {
public:
  std::vector<std::string> steps;
  bool bDevice = true;
  bool bSceneOpen = true;
  bool bUsable = true;
  int32_t nRate = 0;
  bool bWaits = true;
  int32_t nBackgroundMessages = 0;  // messages before the game is in front again
  // Zero or less never counts down; a quit that is there from the start is set through bQuit.
  int32_t nQuitAfter = -1;          // messages before a quit arrives
  bool bQuit = false;
  // 200 wider than the 800 x 600 layout, which leaves room for a bar of 100 on either side.
  int32_t nBackBufferWidth = 1000, nBackBufferHeight = 600;

  RecordingFrameEnd() {
    g_lpSteps = &steps;
    _layout.reset(800, 600);
  }
  // Only what the frame's end called; quads with their rectangles.
  int32_t count(const std::string &step) const {
    int32_t n = 0;
    for (const std::string &s : steps) n += s == step;
    return n;
  }

protected:
  void add(const char *lpszStep) { steps.push_back(lpszStep); }
  bool frameHasDevice() override { return bDevice; }
  void frameClearClip() override { add("clip off"); }
  void frameSetDefaultWorldView() override { add("default world view"); }
  bool frameIsSceneOpen() override { return bSceneOpen; }
  void frameCloseScene() override { add("close scene"); }
  // Records edges and alpha but not the colour, so the expected strings say nothing about it. %g
  // drops trailing zeros: 801 prints as "801" and 799.5 as "799.5".
  void frameDrawSolidQuad(const KRectangle &r, float fR, float fG, float fB, float fA) override {
    char sz[96];
    snprintf(sz, sizeof(sz), "quad %g %g %g %g alpha %g", r.x1, r.y1, r.x2, r.y2, fA);
    steps.push_back(sz);
  }
  // Marks the change to back-buffer coordinates; quads recorded from here to "picture pixels" are
  // in that space.
  void frameBeginBackBufferPixels(int32_t *lpWidth, int32_t *lpHeight) override {
    add("back-buffer pixels");
    *lpWidth = nBackBufferWidth;
    *lpHeight = nBackBufferHeight;
  }
  void frameEndBackBufferPixels() override { add("picture pixels"); }
  void frameCheckRenderTargets() override { add("check targets"); }
  void frameResetBatches() override { add("reset batches"); }
  void framePresent() override { add("present"); }
  bool frameIsDeviceUsable() override { return bUsable; }
  bool frameOpenScene() override {
    add("open scene");
    return true;
  }
  int32_t frameRateLimit() override { return nRate; }
  qelNativeCallBak frameEventHandler() override { return recordEvent; }
  bool frameCanDrawCursor() override { return true; }
  void frameDrawSoftwareCursor() override { add("cursor"); }
  void frameProcessEvents() override { add("pump"); }
  bool frameWaitsForFocus() override { return bWaits; }
  bool frameIsInBackground() override { return nBackgroundMessages > 0; }
  bool frameIsQuitting() override { return bQuit; }
  // Each message brings the game one step nearer the front, may bring the quit, and takes 100 ms.
  // With 50 messages to go and nQuitAfter 2, the second call sets bQuit, and the wait must stop
  // although 48 remain.
  bool frameWaitForMessage() override {
    add("wait message");
    nBackgroundMessages--;
    if (nQuitAfter > 0 && --nQuitAfter == 0) bQuit = true;
    g_nTestClock += 100;
    return true;
  }
  void frameClipPointer() override { add("clip pointer"); }
  bool frameSimulatesTouch() override { return false; }
  void frameRestoreFullScreen() override { add("full screen again"); }
};

// The clock functions are static in KFrameClock, so they are put back after each test; otherwise
// later tests would run on this clock.
class FrameEnd : public testing::Test {
protected:
  void SetUp() override {
    g_nTestClock = 1000;
    KFrameClock::setClock(nowForTest, sleepForTest);
  }
  void TearDown() override { KFrameClock::setClock(nullptr, nullptr); }
};

TEST_F(FrameEnd, StepsComeInOrder) {
  RecordingFrameEnd frame;
  frame._bDisplayMouse = true;
  frame._bRestoreFullScreen = true;
  // The first argument allows the wait for focus, the second runs the event pump.
  frame.endFrame(true, true);
  // The cursor has to come before the scene closes, as Direct3D draws inside an open scene, and
  // present after it. The return to full screen is last, when the next scene is already open.
  std::vector<std::string> expected = {"clip off",    "cursor",        "default world view", "close scene",
                                       "check targets", "reset batches", "present",            "pump",
                                       "clip pointer", "open scene",    "full screen again"};
  EXPECT_EQ(frame.steps, expected);
  EXPECT_FALSE(frame._bRestoreFullScreen);

  // Without the pump, the cursor or an open scene, their steps are left out;
  // the return to full screen happened once.
  frame.steps.clear();
  frame._bDisplayMouse = false;
  // With no scene open there is none to close, yet the next one is still opened.
  frame.bSceneOpen = false;
  frame.endFrame(true, false);
  expected = {"clip off", "default world view", "check targets", "reset batches", "present", "clip pointer",
              "open scene"};
  EXPECT_EQ(frame.steps, expected);
}

// Without a device endFrame leaves before its first step. With an unusable one messages are still
// pumped, but no scene opens, the clock records no frame and the return to full screen stays
// pending.
TEST_F(FrameEnd, NothingWithoutADeviceAndNoNextFrameOnAnUnusableOne) {
  RecordingFrameEnd frame;
  frame.bDevice = false;
  frame.endFrame(true, true);
  EXPECT_TRUE(frame.steps.empty());

  frame.bDevice = true;
  frame.bUsable = false;
  frame._bRestoreFullScreen = true;
  frame.endFrame(true, true);
  EXPECT_EQ(frame.steps.back(), "pump");
  EXPECT_EQ(frame._frameClock._nLastFrameTime, -1);  // no frame ended
  EXPECT_TRUE(frame._bRestoreFullScreen);
}

// One decoration event per flip, and only with bars; the gamma quad covers
// the back buffer when there are bars, the game otherwise.
TEST_F(FrameEnd, DecorationsFollowTheLayout) {
  // One layout and the steps it must give. The last field has a default, so only the row that
  // needs it has to name it.
  struct Case {
    const char *lpszName;
    bool bCorrected;
    int32_t nOffsetX, nOffsetY;
    std::vector<std::string> expected;
    bool bCentresOnHalves = false;
  };
  // The third row puts an 800 wide game at 100 in a back buffer of 1000: the bars run from -1 to
  // 100 and from 900 to 1001, reaching one unit past the outer edges. The last row adds 0.5 to
  // each edge, so 100 becomes 100.5 and 799.5 becomes 800.
  const Case cases[] = {
      {"plain", false, 0, 0, {"quad -1 -1 801 601 alpha 0.5"}},
      {"scaled without bars",
       true,
       0,
       0,
       {"quad 799.5 -1 802 601 alpha 1", "quad -1 599.5 801 602 alpha 1", "quad -1 -1 801 601 alpha 0.5"}},
      {"bars left and right",
       true,
       100,
       0,
       {"quad 799.5 -1 802 601 alpha 1", "quad -1 599.5 801 602 alpha 1", "back-buffer pixels",
        "quad -1 -1 100 601 alpha 1", "quad 900 -1 1001 601 alpha 1", "decorations event",
        "quad -1 -1 1001 601 alpha 0.5", "picture pixels"}},
      // Pixel centres on halves: every quad half a pixel on, the strips
      // clear of the last column's and row's centres (799.5, 599.5).
      {"bars, centres on halves",
       true,
       100,
       0,
       {"quad 800 -0.5 802.5 601.5 alpha 1", "quad -0.5 600 801.5 602.5 alpha 1", "back-buffer pixels",
        "quad -0.5 -0.5 100.5 601.5 alpha 1", "quad 900.5 -0.5 1001.5 601.5 alpha 1", "decorations event",
        "quad -0.5 -0.5 1001.5 601.5 alpha 0.5", "picture pixels"},
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    RecordingFrameEnd frame;
    frame._fGamma = 0.5f;
    frame._layout.bCorrected = c.bCorrected;
    frame._layout.nOffsetX = c.nOffsetX;
    frame._layout.nOffsetY = c.nOffsetY;
    frame._bCentresOnHalves = c.bCentresOnHalves;
    frame.endFrame(false, false);
    // Skips the two steps ahead of the quads, "clip off" and "default world view", and takes as
    // many as the row lists; at least that many must have been recorded.
    std::vector<std::string> drawn(frame.steps.begin() + 2, frame.steps.begin() + 2 + c.expected.size());
    EXPECT_EQ(drawn, c.expected);
    // The slice stops at the row's last step, so these counts cover the whole frame and would
    // catch a second event further on.
    EXPECT_EQ(frame.count("close scene"), 1);
    EXPECT_EQ(frame.count("decorations event"), c.nOffsetX > 0 ? 1 : 0);
  }

  // Full gamma draws nothing; no open scene, no decorations.
  RecordingFrameEnd frame;
  frame._layout.bCorrected = true;
  // This layout has bars, so it is the closed scene that holds the decorations back.
  frame._layout.nOffsetY = 20;
  frame.bSceneOpen = false;
  frame.endFrame(false, false);
  EXPECT_EQ(frame.count("decorations event"), 0);
  EXPECT_EQ(frame.count("back-buffer pixels"), 0);
}

TEST_F(FrameEnd, TheFocusWaitEndsInFrontOrOnQuit) {
  // nMessages is how many messages the wait may take: three until the game is in front, two until
  // the quit, and none when the quit is already there or either side declines to wait.
  struct Case {
    const char *lpszName;
    bool bWaitForFocus, bWaits;
    int32_t nBackground, nQuitAfter;
    int32_t nMessages;
  };
  const Case cases[] = {
      {"back in front", true, true, 3, -1, 3},
      {"quit while away", true, true, 50, 2, 2},
      {"quit before the wait", true, true, 50, 0, 0},
      {"the caller does not wait", false, true, 3, -1, 0},
      {"the window does not wait", true, false, 3, -1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    RecordingFrameEnd frame;
    frame.nBackgroundMessages = c.nBackground;
    frame.nQuitAfter = c.nQuitAfter;
    // The countdown in frameWaitForMessage starts at the first message, so a quit that precedes it
    // has to be set here.
    frame.bQuit = c.nQuitAfter == 0;
    frame.bWaits = c.bWaits;
    // Gives the clock a last frame 100 ms before the fixture's 1000, so that waiting time left in
    // would show in the average.
    frame._frameClock.endFrame(900);
    frame.endFrame(c.bWaitForFocus, true);
    EXPECT_EQ(frame.count("wait message"), c.nMessages);
    // The time spent waiting is no frame time.
    if (c.nMessages > 0) {
      // The clock reports 1000 / 60 until it has measured a frame's length, so three messages of
      // 100 ms must not turn up as a long frame.
      EXPECT_EQ(frame._frameClock.getFrameTime(), 1000.0 / 60.0);
    }
    EXPECT_EQ(frame.steps.back(), "open scene");
  }
}

// The limiter holds the rate the back end chose: 30, the refresh rate, or none.
TEST_F(FrameEnd, TheLimiterHoldsTheBackEndsRate) {
  struct Case {
    int32_t nRate;
    int32_t nFrameMillis;
  };
  // 30 frames a second is 33.3 ms each, so 33 or 34 pass; 60 is 16.7, so 16 or 17 pass. Rate 0
  // leaves just the 5 ms of work.
  const Case cases[] = {{30, 33}, {60, 16}, {0, 5}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.nRate);
    RecordingFrameEnd frame;
    frame.nRate = c.nRate;
    // The limiter needs a last frame to measure from, so this frame only sets the starting time
    // and the next one is checked.
    frame.endFrame(false, false);
    int32_t nStart = frame._frameClock._nLastFrameTime;
    // The frame's work; what is missing to the full period has to come from sleepForTest.
    g_nTestClock += 5;
    frame.endFrame(false, false);
    EXPECT_GE(frame._frameClock._nLastFrameTime - nStart, c.nFrameMillis);
    EXPECT_LE(frame._frameClock._nLastFrameTime - nStart, c.nFrameMillis + 1);
  }
}

}  // namespace
