#include <gtest/gtest.h>

#include <vector>

#include "render/KFrameClock.h"

namespace {

// A clock the test moves by hand; every sleep moves it by the time slept.
int32_t g_nNow = 0;
int32_t g_nSleeps = 0;
int32_t fakeNow() { return g_nNow; }
void fakeSleep(int32_t nMillis) {
  g_nNow += nMillis;
  g_nSleeps++;
}

class FrameClock : public testing::Test {
protected:
  void SetUp() override {
    g_nNow = 1000;
    g_nSleeps = 0;
    KFrameClock::setClock(fakeNow, fakeSleep);
  }
  void TearDown() override { KFrameClock::setClock(nullptr, nullptr); }

  // One frame of work taking nWork ms, then the limiter and the frame end as
  // the flip runs them; returns the frame's length.
  int32_t frame(KFrameClock &clock, int32_t nRate, int32_t nWork) {
    int32_t nStart = clock._nLastFrameTime;
    g_nNow += nWork;
    int32_t nNow = clock.limit(nRate, KFrameClock::now());
    clock.endFrame(nNow);
    return nNow - nStart;
  }
};

TEST_F(FrameClock, FrameTimeIsTheAverageOfTheHistory) {
  KFrameClock clock;
  EXPECT_EQ(clock.getFrameTime(), 16.666666666666668);
  EXPECT_EQ(clock.getElapsed(g_nNow), 0);

  clock.endFrame(1000);  // the first frame counts as 0
  EXPECT_EQ(clock._nHistoryCount, 1);
  EXPECT_EQ(clock.getFrameTime(), 16.666666666666668);
  clock.endFrame(1010);
  clock.endFrame(1030);
  clock.endFrame(1060);
  EXPECT_EQ(clock.getFrameTime(), (0 + 10 + 20 + 30) / 4.0);

  clock.reset();
  EXPECT_EQ(clock.getFrameTime(), 16.666666666666668);
  clock.endFrame(5000);
  clock.endFrame(5010);
  clock.endFrame(5025);
  EXPECT_EQ(clock.getFrameTime(), (0 + 10 + 15) / 3.0);
  clock.endFrame(10025);  // a 5 s stall counts as 2000
  EXPECT_EQ(clock._fHistory[7], 2000.0);
  for (int i = 0; i < 8; i++) clock.endFrame(10025 + 4 * (i + 1));
  EXPECT_EQ(clock._nHistoryCount, 8);
  EXPECT_EQ(clock.getFrameTime(), 4.0);
}

TEST_F(FrameClock, ElapsedIsZeroWithoutALastFrameOrWhenTheClockGoesBack) {
  KFrameClock clock;
  EXPECT_EQ(clock.getElapsed(123456), 0);
  clock.endFrame(500);
  EXPECT_EQ(clock.getElapsed(530), 30);
  EXPECT_EQ(clock.getElapsed(400), 0);
  clock.endFrame(400);
  EXPECT_EQ(clock._fHistory[7], 0.0);
  // Across the 32-bit wrap of the millisecond clock.
  clock.endFrame(INT32_MAX - 5);
  EXPECT_EQ(clock.getElapsed(INT32_MIN + 4), 10);
}

TEST_F(FrameClock, SixtyFramesASecondTakeSixteenOrSeventeenMilliseconds) {
  KFrameClock clock;
  clock.endFrame(KFrameClock::now());
  std::vector<int32_t> lengths;
  int32_t nStart = g_nNow;
  for (int i = 0; i < 60; i++) lengths.push_back(frame(clock, 60, 3));
  for (int32_t nLength : lengths) EXPECT_TRUE(nLength == 16 || nLength == 17) << nLength;
  EXPECT_NEAR(g_nNow - nStart, 1000, 1);
  EXPECT_GT(g_nSleeps, 0);
}

TEST_F(FrameClock, NoLimitAtRateZeroNegativeOrBeforeTheFirstFrame) {
  KFrameClock clock;
  EXPECT_EQ(clock.limit(60, g_nNow), g_nNow);  // no last frame yet
  clock.endFrame(g_nNow);
  EXPECT_EQ(frame(clock, 0, 2), 2);
  EXPECT_EQ(frame(clock, -1, 2), 2);
  EXPECT_EQ(g_nSleeps, 0);
}

TEST_F(FrameClock, AStallIsNotFollowedByUnthrottledFrames) {
  KFrameClock clock;
  clock.endFrame(g_nNow);
  for (int i = 0; i < 5; i++) frame(clock, 50, 1);
  frame(clock, 50, 5000);
  // The debt of the stall is at most one period: one short frame, then the pace.
  int32_t nShort = frame(clock, 50, 1);
  EXPECT_LE(nShort, 20);
  for (int i = 0; i < 10; i++) {
    int32_t nLength = frame(clock, 50, 1);
    EXPECT_TRUE(nLength == 19 || nLength == 20) << nLength;
  }
}

}  // namespace
