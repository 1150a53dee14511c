// The mini-game's rules on its state block: ticks and clocks, the item bag,
// what items do, the score, steering, the jukebox table, and the mending of a
// block read back from a damaged save file.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <limits>
#include <set>
#include <string>

#include "core/KRandom.h"
#include "player/sprites/CGameRules.h"
#include "player/sprites/CJukebox.h"

namespace {

// Damaged values for the mending cases near the end. kInf is a double, so the case that puts it in
// the float fSpeed casts it, and it stays infinite.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Gives each test its own block in the state of a new game. Some reset values come out of a range,
// so tests that depend on chance seed KRandom before calling this.
CGameScreenState freshState() {
  CGameScreenState state;
  CGameRules::resetState(state);
  return state;
}

TEST(GameRules, ResetGivesTheValuesOfANewGame) {
  KRandom::seed(7);
  CGameScreenState state = freshState();
  EXPECT_EQ(state.nMode, CGAME_MODE_NEW);
  EXPECT_EQ(state.nTrack, -1);
  EXPECT_EQ(state.fSpeed, 1.0f);
  EXPECT_EQ(state.nHeartCounter, 1);
  EXPECT_EQ(state.nCloudsAtOnce, 5);
  EXPECT_EQ(state.nBagSize, 15);
  EXPECT_EQ(state.nPreviousEntry, -1);
  // The first item time and the leaf countdown vary with the random draw, so just their ranges are
  // checked: 2000 up to but not including 3000, and 100 to 150 with both ends allowed.
  EXPECT_GE(state.dNextItem, 2000.0);
  EXPECT_LT(state.dNextItem, 3000.0);
  EXPECT_GE(state.fLeafCountdown, 100.0f);
  EXPECT_LE(state.fLeafCountdown, 150.0f);
  // The fade holds the window gamma at 1 until the game closes.
  EXPECT_EQ(state.fFadeFrom, 1.0f);
  EXPECT_EQ(state.fFadeTo, 1.0f);
  EXPECT_EQ(state.fFadeCurrent, 1.0f);
  EXPECT_EQ(state.bFadeDone, 0);
  // An empty bag after a reset means that the first draw has to fill it. With nPreviousEntry at -1
  // no entry is held back from that fill.
  for (uint8_t nFlag : state.bBag) EXPECT_EQ(nFlag, 0);
}

TEST(GameRules, TheBlockHasTheSameBytesOnEveryBuild) {
  // A few fields written through the structure land at their fixed offsets.
  CGameScreenState state;
  memset(&state, 0, sizeof(state));
  // Four different bytes show the position and the byte order at once: the lowest, 0x04, must be
  // at offset 4 and the highest, 0x01, at offset 7.
  state.nTrack = 0x01020304;
  state.dNextItem = 1.0;
  state.nBagSize = 15;
  state.bFadeDone = 1;
  const uint8_t *lpBytes = reinterpret_cast<const uint8_t *>(&state);
  // Blocks are read back from save files, so a new, moved or resized field that changes the size
  // or these offsets would make older saves line up wrongly.
  EXPECT_EQ(sizeof(state), 224u);
  EXPECT_EQ(lpBytes[4], 0x04);
  EXPECT_EQ(lpBytes[7], 0x01);
  // 1.0 is 0x3FF0000000000000, so finding 0x3f at byte 63 puts the start of dNextItem at offset
  // 56.
  EXPECT_EQ(lpBytes[63], 0x3f);  // the high byte of 1.0 as a little-endian double
  EXPECT_EQ(lpBytes[104], 15);
  EXPECT_EQ(lpBytes[220], 1);
}

// The accumulator counts down: elapsed time is subtracted and each tick adds 10 back, so waiting
// time shows as a negative number. From 0, 25 ms gives -25, and two ticks bring it to -5. At 500
// ms, 50 ticks would be due, but 20 are run and the other 300 ms are dropped, not carried into the
// next frame.
TEST(GameRules, TicksOfTenMillisecondsAreRunAndTheRestKept) {
  struct Case {
    const char *lpszName;
    double dAccumulator;
    double dElapsed;
    int32_t nTicks;
    double dKept;
  } cases[] = {
      {"25 ms: two ticks, 5 ms kept", 0, 25, 2, -5},
      {"the kept 5 ms and 5 more: one tick", -5, 5, 1, 0},
      {"500 ms run at most 20 ticks", 0, 500, 20, 0},
      {"no time: no tick", -3, 0, 0, -3},
      {"a broken frame time counts as none", -3, std::numeric_limits<double>::quiet_NaN(), 0, -3},
      {"a broken accumulator starts over", std::numeric_limits<double>::infinity(), 10, 1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    // ticksDue changes the accumulator it is given, so it gets a copy and the table entry stays as
    // it was.
    double dAccumulator = c.dAccumulator;
    EXPECT_EQ(CGameRules::ticksDue(dAccumulator, c.dElapsed), c.nTicks);
    EXPECT_DOUBLE_EQ(dAccumulator, c.dKept);
  }
}

TEST(GameRules, ClocksAndTheClimb) {
  KRandom::seed(1);
  CGameScreenState state = freshState();
  // The bob clock wraps at 1000 ms: 990 + 20 = 1010 becomes 10. Invincibility runs the other way,
  // 30 - 20 = 10, and stops at 0.
  state.dBobClock = 990;
  state.dInvincibility = 30;
  CGameRules::advanceClocks(state, 20);
  EXPECT_DOUBLE_EQ(state.dBobClock, 10);
  EXPECT_DOUBLE_EQ(state.dInvincibility, 10);
  CGameRules::advanceClocks(state, 10);  // not above the frame: over
  EXPECT_DOUBLE_EQ(state.dInvincibility, 0);

  // One tick of play adds the speed to the distance. Both come from the reset, so 0 + 1.0 = 1.0.
  state.nMode = CGAME_MODE_PLAYING;
  CGameRules::runTick(state);
  EXPECT_FLOAT_EQ(state.fDistance, 1.0f);
  // Falling, the climb slows by 0.1 a tick down to a stop.
  state.nMode = CGAME_MODE_FALLING;
  // The speed is lowered before it is added to the distance: 0.25 becomes 0.15, then 0.05, and
  // those two are what the climb gains. Adding first would also count the 0.25. The third tick
  // would give -0.05 and is held at exactly 0, so the character does not sink.
  state.fSpeed = 0.25f;
  CGameRules::runTick(state);
  CGameRules::runTick(state);
  EXPECT_FLOAT_EQ(state.fSpeed, 0.05f);
  CGameRules::runTick(state);
  EXPECT_EQ(state.fSpeed, 0.0f);
  EXPECT_FLOAT_EQ(state.fDistance, 1.0f + 0.15f + 0.05f);
}

TEST(GameRules, TheBagGivesEveryEntryOnceAndNeverOneTwiceInARow) {
  KRandom::seed(12345);
  CGameScreenState state = freshState();
  // The first fill gives all 15 entries; every refill holds back the entry
  // drawn last, so it gives the other 14, each once.
  int32_t nLast = -1;
  for (int32_t nRound = 0; nRound < 20; nRound++) {
    size_t nRoundSize = nRound == 0 ? 15 : 14;
    std::set<int32_t> drawn;
    // nLast changes with each draw, while nHeldBack keeps the final entry of the round before.
    // That entry must be missing from the whole round, not just from its first draw.
    int32_t nHeldBack = nLast;
    for (size_t i = 0; i < nRoundSize; i++) {
      int32_t nEntry = CGameRules::drawFromBag(state);
      ASSERT_GE(nEntry, 0);
      ASSERT_LT(nEntry, 15);
      EXPECT_NE(nEntry, nLast);
      EXPECT_NE(nEntry, nHeldBack);
      nLast = nEntry;
      drawn.insert(nEntry);
    }
    // A set drops duplicates, so its size equals the number of draws only if no entry came twice.
    EXPECT_EQ(drawn.size(), nRoundSize) << "round " << nRound;
  }
}

TEST(GameRules, BagEdges) {
  CGameScreenState state = freshState();
  state.nBagSize = 0;
  EXPECT_EQ(CGameRules::drawFromBag(state), 0);
  // A negative size gives -1, which itemKind passes on as no item. A size of 0 still gives entry
  // 0.
  state.nBagSize = -3;
  EXPECT_EQ(CGameRules::drawFromBag(state), -1);
  // With a single entry the previous one cannot be held back, because the refilled bag would then
  // have nothing to give.
  state.nBagSize = 1;
  EXPECT_EQ(CGameRules::drawFromBag(state), 0);
  EXPECT_EQ(CGameRules::drawFromBag(state), 0);  // one entry: it repeats
  // A damaged size never reads past the bag.
  state.nBagSize = 1000;
  EXPECT_LT(CGameRules::drawFromBag(state), 15);
  // A pick takes the set entries in ascending order; a draw of 1 wraps to the first.
  state = freshState();
  // The draw is scaled by the number of set entries, here three: 0.5 gives 1.5 and so the second,
  // 0.99 gives 2.97 and so the third. Picking leaves the bag unchanged; had the first pick cleared
  // entry 2, the 0.5 would give 9 instead of 5.
  state.bBag[2] = state.bBag[5] = state.bBag[9] = 1;
  EXPECT_EQ(CGameRules::pickFromBag(state, 0.0f), 2);
  EXPECT_EQ(CGameRules::pickFromBag(state, 0.5f), 5);
  EXPECT_EQ(CGameRules::pickFromBag(state, 0.99f), 9);
  EXPECT_EQ(CGameRules::pickFromBag(state, 1.0f), 2);
}

// The drawn entry maps to a kind as its remainder by 5, so entries 0, 5 and 10 are hearts and 7 is
// a chest (2). The kinds are 0 heart, 1 coin, 2 chest, 3 stone and 4 spikes.
TEST(GameRules, HeartsAlternateWithSpikesAndBecomeCoinsWhileInvincible) {
  CGameScreenState state = freshState();
  struct Step {
    int32_t nDrawn;
    double dInvincibility;
    int32_t nKind;
  } steps[] = {
      {3, 0, 3},      // not a heart: as drawn
      {10, 0, 4},     // the first heart after a reset is spikes
      {5, 0, 0},      // the next is a heart
      {0, 0, 4},      // spikes again
      {0, 5000, 1},   // a heart while invincible: a coin
      {7, 0, 2},
      {-1, 0, -1},    // no draw: no item
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.nDrawn);
    // Invincibility is set anew for each step, but the heart counter in the block carries over.
    // The order of the steps therefore matters: it decides which heart turns into spikes.
    state.dInvincibility = s.dInvincibility;
    EXPECT_EQ(CGameRules::itemKind(state, s.nDrawn), s.nKind);
  }
}

// Two separate questions: a name is a drop if it begins with "_Drop" in upper or lower case, but
// it has a kind only if exactly one digit from 0 to 4 follows. "_Drop12" is thus a drop without a
// kind, and a null name is neither.
TEST(GameRules, OnlyTheGamesOwnDropNamesAreItems) {
  struct Case {
    const char *lpszName;
    bool bDrop;
    int32_t nKind;
  } cases[] = {
      {"_Drop0", true, 0}, {"_drop4", true, 4}, {"_DROP2", true, 2}, {"_Drop5", true, -1},
      {"_Drop-1", true, -1}, {"_Drop", true, -1}, {"_Drop12", true, -1}, {"_DropX", true, -1},
      {"_Dro", false, -1}, {"Drop1", false, -1}, {"", false, -1}, {nullptr, false, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName ? c.lpszName : "(null)");
    EXPECT_EQ(CGameRules::isDropName(c.lpszName), c.bDrop);
    EXPECT_EQ(CGameRules::dropKindOfName(c.lpszName), c.nKind);
  }
}

// A coin is worth 1 and a chest 10. Coins are capped at 1000000000: 2147483640 + 10 would pass the
// 32-bit limit of 2147483647, so the sum must not be formed in 32 bits before the cap is applied.
TEST(GameRules, CatchingItems) {
  struct Case {
    const char *lpszName;
    int32_t nKind;
    double dInvincibility;
    int32_t nCoinsBefore;
    bool bFalls;
    int32_t nCoins;
    double dInvincibilityAfter;
  } cases[] = {
      {"a heart gives seven seconds", 0, 0, 0, false, 0, 7000},
      {"a coin", 1, 0, 4, false, 5, 0},
      {"a chest", 2, 0, 4, false, 14, 0},
      {"a stone ends the run", 3, 0, 0, true, 0, 0},
      {"spikes too", 4, 0, 0, true, 0, 0},
      {"not while invincible", 4, 100, 0, false, 0, 100},
      {"no such kind", 5, 0, 0, false, 0, 0},
      {"coins do not overflow", 2, 0, 2147483640, false, 1000000000, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    CGameScreenState state = freshState();
    state.nMode = CGAME_MODE_PLAYING;
    state.dInvincibility = c.dInvincibility;
    state.nCoins = c.nCoinsBefore;
    // The return value says whether the catch ends the run, and the same call has already switched
    // the mode to falling. An unknown kind changes nothing.
    EXPECT_EQ(CGameRules::applyCatch(state, c.nKind), c.bFalls);
    EXPECT_EQ(state.nMode, c.bFalls ? CGAME_MODE_FALLING : CGAME_MODE_PLAYING);
    EXPECT_EQ(state.nCoins, c.nCoins);
    EXPECT_DOUBLE_EQ(state.dInvincibility, c.dInvincibilityAfter);
  }
}

TEST(GameRules, AContinueCostsOneHundredCoins) {
  CGameScreenState state = freshState();
  state.nMode = CGAME_MODE_GAMEOVER;
  // One coin short: the refusal must leave both the coins and the game-over mode untouched.
  state.nCoins = 99;
  EXPECT_FALSE(CGameRules::spendForContinue(state));
  EXPECT_EQ(state.nCoins, 99);
  EXPECT_EQ(state.nMode, CGAME_MODE_GAMEOVER);
  state.nCoins = 250;
  // A fall brings the speed down to 0, so a continue has to set it back to 1 or the resumed run
  // would not climb.
  state.fSpeed = 0;
  EXPECT_TRUE(CGameRules::spendForContinue(state));
  EXPECT_EQ(state.nCoins, 150);
  EXPECT_EQ(state.nMode, CGAME_MODE_PLAYING);
  EXPECT_EQ(state.fSpeed, 1.0f);
}

// Metres are the distance minus the start, cut to whole hundreds: 350.5 - 50 = 300.5 gives 300,
// and 99 gives 0. Huge values stop at 2147483600 either way, the largest multiple of 100 that fits
// in 32 bits.
TEST(GameRules, ScoreTexts) {
  struct Case {
    float fDistance;
    float fStart;
    int32_t nMeters;
  } cases[] = {
      {9999, 0, 9900}, {10000, 0, 10000}, {350.5f, 50, 300}, {99, 0, 0}, {1.0e30f, 0, 2147483600},
      {0, 1.0e30f, -2147483600},
  };
  for (const Case &c : cases) {
    CGameScreenState state = freshState();
    state.fDistance = c.fDistance;
    state.fStartDistance = c.fStart;
    EXPECT_EQ(CGameRules::metersClimbed(state), c.nMeters) << c.fDistance;
  }
  char szText[64];
  struct Text {
    int32_t nCoins;
    const char *lpszRecords;
  } texts[] = {{0, "0 record"}, {1, "1 record"}, {2, "2 records"}, {150, "150 records"}};
  // Zero takes the singular here, so the plural starts at 2.
  for (const Text &t : texts) {
    CGameRules::formatRecords(szText, sizeof(szText), t.nCoins);
    EXPECT_STREQ(szText, t.lpszRecords);
  }
  CGameRules::formatMeters(szText, sizeof(szText), 9900);
  EXPECT_STREQ(szText, "9900 meters");
  // The two ends fit steps of 10000: 5000 + 9 * 10000 = 95000.
  EXPECT_EQ(CGameRules::achievementThreshold(0), 5000);
  EXPECT_EQ(CGameRules::achievementThreshold(9), 95000);
}

TEST(GameRules, PlacesAndSteering) {
  // Items fall left or right of the stalk, never on it.
  for (float r : {0.0f, 0.25f, 0.4999f, 0.5f, 0.75f, 1.0f}) {
    // The stalk takes the gap from 462 to 562. A draw of 0.5 already belongs to the right side,
    // and 612 is allowed because the draw may be exactly 1.
    float fX = CGameRules::itemX(r);
    EXPECT_TRUE((fX >= 412 && fX < 462) || (fX >= 562 && fX <= 612)) << r << " -> " << fX;
  }
  EXPECT_FLOAT_EQ(CGameRules::leafX(CGameRules::leafSide(0.2f)), 392.0f);
  EXPECT_FLOAT_EQ(CGameRules::leafX(CGameRules::leafSide(0.5f)), 662.0f);
  // Both results fit the remainder by 1000 with a floor of 100: 1042 leaves 42, which is raised to
  // 100, and 1850 leaves 850.
  EXPECT_EQ(CGameRules::cloudSpeed(1042), 100);
  EXPECT_EQ(CGameRules::cloudSpeed(1850), 850);
  EXPECT_EQ(CGameRules::cloudVariant(5), 2);

  // Two taps on the right give full speed; a third changes nothing.
  float fSteering = CGameRules::steerAfterTap(0, true);
  fSteering = CGameRules::steerAfterTap(fSteering, true);
  EXPECT_EQ(fSteering, 1.0f);
  EXPECT_EQ(CGameRules::steerAfterTap(fSteering, true), 1.0f);
  // A tap to the left from -0.75 stops at -1. The mending of a restored block holds steering to
  // the same range.
  EXPECT_EQ(CGameRules::steerAfterTap(-0.75f, false), -1.0f);

  // The limits apply to the position, not to the offset: from 500 the character may reach 610 on
  // the right and 410 on the left, hence offsets of 110 and -90.
  EXPECT_FLOAT_EQ(CGameRules::clampCharacterOffsetX(500, 200), 110);
  EXPECT_FLOAT_EQ(CGameRules::clampCharacterOffsetX(500, -200), -90);
  EXPECT_FLOAT_EQ(CGameRules::clampCharacterOffsetX(500, 30), 30);

  // 250 is a quarter of the bob clock's 1000 ms, and 7000 is the full time that a heart gives.
  EXPECT_NEAR(CGameRules::bobOffset(250), -5, 1e-9);
  EXPECT_NEAR(CGameRules::glowLightness(7000), 1.5, 1e-9);
}

TEST(GameRules, TheClosingFadeRunsToBlackIn250Milliseconds) {
  CGameScreenState state = freshState();
  CGameRules::startClosingFade(state);
  EXPECT_EQ(state.fFadeCurrent, 1.0f);
  EXPECT_EQ(state.bFadeDone, 0);
  // Half of the 250 ms gives half the gamma, so the closing fade is linear. The done flag is set
  // by the same call that reaches 0, not by the one after it.
  CGameRules::advanceFade(state, 125);
  EXPECT_FLOAT_EQ(state.fFadeCurrent, 0.5f);
  EXPECT_EQ(state.bFadeDone, 0);
  CGameRules::advanceFade(state, 125);
  EXPECT_EQ(state.fFadeCurrent, 0.0f);
  EXPECT_EQ(state.bFadeDone, 1);
}

TEST(Jukebox, TracksButtonsAndTexts) {
  // Indexes on either side of 0 to 15 fall back to the in-game music, so -1 for no track needs no
  // check by the caller.
  EXPECT_STREQ(CJukebox::musicOf(-1), "ingame");
  EXPECT_STREQ(CJukebox::musicOf(16), "ingame");
  std::set<std::string> stems;
  int32_t nUntitled = -1;
  for (int32_t i = 0; i < 16; i++) {
    stems.insert(CJukebox::musicOf(i));
    EXPECT_EQ(CJukebox::buttonOfName(CJukebox::buttonName(i)), i);
    // Remembers a track without a title for the text checks below.
    if (!CJukebox::track(i)->lpszTitle[0]) nUntitled = i;
  }
  EXPECT_EQ(stems.size(), 16u);
  EXPECT_STREQ(CJukebox::buttonName(0), "jukebox_a1");
  EXPECT_STREQ(CJukebox::buttonName(15), "jukebox_c6");
  // Case is ignored, but the whole name must match. With b3 at 6 and c6 at 15, the numbering fits
  // rows of 4, 6 and 6 buttons.
  EXPECT_EQ(CJukebox::buttonOfName("JUKEBOX_B3"), 6);
  EXPECT_EQ(CJukebox::buttonOfName("jukebox_a1x"), -1);
  EXPECT_EQ(CJukebox::buttonOfName(nullptr), -1);

  const char *lpszFirst;
  const char *lpszSecond;
  CJukebox::texts(-1, lpszFirst, lpszSecond);
  EXPECT_STREQ(lpszFirst, "");
  EXPECT_STREQ(lpszSecond, "");
  CJukebox::texts(0, lpszFirst, lpszSecond);
  EXPECT_STREQ(lpszFirst, CJukebox::track(0)->lpszTitle);
  EXPECT_STREQ(lpszSecond, CJukebox::track(0)->lpszPerformer);
  // Stops the test here if no track is untitled, since the lines below would otherwise look up
  // track -1 and read through the result.
  ASSERT_GE(nUntitled, 0);
  CJukebox::texts(nUntitled, lpszFirst, lpszSecond);
  // Without a title the performer moves up to the first line and the second stays empty.
  EXPECT_STREQ(lpszFirst, CJukebox::track(nUntitled)->lpszPerformer);
  EXPECT_STREQ(lpszSecond, "");

  // Next and previous wrap; from no track they give the first and the last.
  EXPECT_EQ(CJukebox::musicOf(CGameRules::nextTrack(-1)), CJukebox::musicOf(0));
  EXPECT_EQ(CGameRules::nextTrack(15), 0);
  EXPECT_EQ(CGameRules::nextTrack(3), 4);
  EXPECT_EQ(CGameRules::previousTrack(-1), 15);
  EXPECT_EQ(CGameRules::previousTrack(0), 15);
  EXPECT_EQ(CGameRules::previousTrack(7), 6);
}

// Each case starts from a valid block, damages it with one function and checks the repair with the
// other. Most bad fields go back to a fixed value, but the item time gets a new one from 2000 to
// 3000, and steering is moved to the nearer limit.
TEST(GameRules, ARestoredBlockIsMendedAndAValidOneLeftAlone) {
  struct Case {
    const char *lpszName;
    void (*damage)(CGameScreenState &);
    bool (*mended)(const CGameScreenState &);
  } cases[] = {
      {"mode 2", [](CGameScreenState &s) { s.nMode = 2; }, [](const CGameScreenState &s) { return s.nMode == 0; }},
      {"mode 8", [](CGameScreenState &s) { s.nMode = 8; }, [](const CGameScreenState &s) { return s.nMode == 0; }},
      {"track 16", [](CGameScreenState &s) { s.nTrack = 16; }, [](const CGameScreenState &s) { return s.nTrack == -1; }},
      {"track -2", [](CGameScreenState &s) { s.nTrack = -2; }, [](const CGameScreenState &s) { return s.nTrack == -1; }},
      {"bag size 16 refills the bag",
       [](CGameScreenState &s) {
         // The bag holds at most 15, so 16 is out of range and all entries are set again. The
         // previous entry, 3, is valid for the new size and must survive.
         s.nBagSize = 16;
         s.nPreviousEntry = 3;
       },
       [](const CGameScreenState &s) {
         for (int32_t i = 0; i < 15; i++)
           if (!s.bBag[i]) return false;
         return s.nBagSize == 15 && s.nPreviousEntry == 3;
       }},
      {"previous entry outside the bag",
       [](CGameScreenState &s) {
         // A size of 4 is valid and stays. Its entries are 0 to 3, so a previous entry of 4 is the
         // first one outside and becomes -1.
         s.nBagSize = 4;
         s.nPreviousEntry = 4;
       },
       [](const CGameScreenState &s) { return s.nPreviousEntry == -1 && s.nBagSize == 4; }},
      {"fade easing 4", [](CGameScreenState &s) { s.nFadeEasing = 4; },
       [](const CGameScreenState &s) { return s.nFadeEasing == 0; }},
      {"steering beyond the right", [](CGameScreenState &s) { s.fSteering = 3; },
       [](const CGameScreenState &s) { return s.fSteering == 1.0f; }},
      {"steering beyond the left", [](CGameScreenState &s) { s.fSteering = -3; },
       [](const CGameScreenState &s) { return s.fSteering == -1.0f; }},
      {"distance not a number", [](CGameScreenState &s) { s.fDistance = kNaN; },
       [](const CGameScreenState &s) { return s.fDistance == 0.0f; }},
      {"distance beyond 32 bits", [](CGameScreenState &s) { s.fDistance = 1.0e20f; },
       [](const CGameScreenState &s) { return s.fDistance == 0.0f; }},
      {"speed infinite", [](CGameScreenState &s) { s.fSpeed = (float)kInf; },
       [](const CGameScreenState &s) { return s.fSpeed == 1.0f; }},
      {"fade values", [](CGameScreenState &s) { s.fFadeFrom = s.fFadeTo = s.fFadeCurrent = kNaN; },
       [](const CGameScreenState &s) { return s.fFadeFrom == 1 && s.fFadeTo == 1 && s.fFadeCurrent == 1; }},
      {"fade times", [](CGameScreenState &s) { s.dFadeDelay = s.dFadeDuration = s.dFadeElapsed = -kInf; },
       [](const CGameScreenState &s) { return s.dFadeDelay == 0 && s.dFadeDuration == 0 && s.dFadeElapsed == 0; }},
      {"fade run for less than nothing",
       [](CGameScreenState &s) {
         // A tiny positive duration is valid and is kept, so the negative elapsed time has to be
         // mended by itself. Left in, elapsed over duration would be -1e306, far beyond the range
         // of a float.
         s.dFadeDuration = 1e-300;
         s.dFadeElapsed = -1e6;
       },
       [](const CGameScreenState &s) { return s.dFadeElapsed == 0 && s.dFadeDuration == 1e-300; }},
      {"clocks", [](CGameScreenState &s) { s.dBobClock = s.dInvincibility = s.dNextCloud = kInf; },
       [](const CGameScreenState &s) { return s.dBobClock == 0 && s.dInvincibility == 0 && s.dNextCloud == 0; }},
      {"item time", [](CGameScreenState &s) { s.dNextItem = kInf; },
       [](const CGameScreenState &s) { return s.dNextItem >= 2000 && s.dNextItem < 3000; }},
      {"negative coins", [](CGameScreenState &s) { s.nCoins = -5; },
       [](const CGameScreenState &s) { return s.nCoins == 0; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    // Seeding in each case makes the result independent of the cases before it, as the reset and
    // the new item time both depend on chance.
    KRandom::seed(3);
    CGameScreenState state = freshState();
    c.damage(state);
    // The return value counts the repairs. It is checked as at least 1 because some cases damage
    // several fields.
    EXPECT_GE(CGameRules::mendRestoredState(state), 1);
    EXPECT_TRUE(c.mended(state));
    // Mended, the block is valid: a second pass changes nothing.
    CGameScreenState mended = state;
    EXPECT_EQ(CGameRules::mendRestoredState(state), 0);
    // Comparing bytes also covers the fields that the case itself does not look at.
    EXPECT_EQ(memcmp(&mended, &state, sizeof(state)), 0);
  }

  // A valid block in the middle of a run is left byte for byte.
  KRandom::seed(4);
  CGameScreenState state = freshState();
  // Several fields sit right at the edge of what is valid: the last track, steering fully left, an
  // empty bag size and, below, the highest easing that is accepted. A check that is too strict by
  // one would change the block.
  state.nMode = CGAME_MODE_JUKEBOX;
  state.nTrack = 15;
  state.fSteering = -1;
  state.fDistance = 123456;
  state.nCoins = 250;
  state.nBagSize = 0;
  state.nPreviousEntry = -1;
  CGameRules::startClosingFade(state);
  // Set after the fade is started, so that 3 stands whatever the start writes to the fade fields.
  state.nFadeEasing = 3;
  CGameScreenState before = state;
  EXPECT_EQ(CGameRules::mendRestoredState(state), 0);
  EXPECT_EQ(memcmp(&before, &state, sizeof(state)), 0);
}

}  // namespace
