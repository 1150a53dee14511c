// The mini-game's screen on the started player: made by its factory, its
// saved block, the achievements in the settings, its sounds and music.
#include <gtest/gtest.h>

#include <string.h>

#include <limits>
#include <string>

#include "core/KAsciiText.h"
#include "player/CPlayer.h"
#include "player/CSounds.h"
#include "player/sprites/CUIGameScreen.h"
#include "tests/player/player_test_support.h"
#include "ui/KUIElement.h"

namespace {

// Exercises one mini-game screen by calling its methods directly and reading the results back from
// its state block, the settings, the sound bank and the log; no frame is rendered. Each test calls
// start() before makeScreen(), because the factory is looked up on the started player. Tests that
// depend on stored values call forgetSettings() before start(), so earlier runs cannot leak in.
// Where a value must outlive the session, the test stops the player, starts it again and reads the
// setting once more.
class GameScreen : public PlayerTest {
protected:
  // A screen as the element builder makes it: from the factory, then reset.
  CUIGameScreen *makeScreen() {
    CDisplayHandlerFactory lpFactory = player->findDisplayHandler("display_gamescreen");
    if (!lpFactory) return nullptr;
    KUIElement *lpElement = lpFactory(KUIElement::getRootElement());
    // The factory returns a plain element pointer, so the class is checked before the static_cast.
    // Failures come back as null, which the callers' ASSERT_NE turns into a stop of the test.
    if (!lpElement || !lpElement->isOfClass("CUIGameScreen")) return nullptr;
    CUIGameScreen *lpScreen = static_cast<CUIGameScreen *>(lpElement);
    lpScreen->reset();
    return lpScreen;
  }

  // References held on the effect whose file is the stem plus ".wav", compared without case. Zero
  // means either that no such effect is in the list or that nobody holds it.
  int32_t soundRefs(const char *lpszStem) {
    std::string name = std::string(lpszStem) + ".wav";
    for (CSound *lpSound = player->sounds().firstEffect(); lpSound; lpSound = KList<CSound>::next(lpSound))
      if (kAsciiEqualNoCase(lpSound->szName, name.c_str())) return lpSound->nRefCount;
    return 0;
  }
};

TEST_F(GameScreen, TheFactoryMakesAScreenThatListensAndSaves) {
  ASSERT_TRUE(start());
  CUIGameScreen *lpScreen = makeScreen();
  ASSERT_NE(lpScreen, nullptr);
  EXPECT_EQ(CUIDisplayHandler::fromElement(lpScreen), lpScreen);
  const char *const kExpected[] = {
      "popup_blanket_up", "gameover_close_up", "gameover_continue_up", "gameover_share_up",
      "show_achievements_up", "show_scores_up", "volumetoggle_down", "showjukebox_up",
      "jukebox_next_up", "jukebox_prev_up", "splash_website",
  };
  const char *const *lpEvents = lpScreen->listenedEvents();
  // Compared index by index, so the order of the names is fixed as well as their spelling.
  for (size_t i = 0; i < sizeof(kExpected) / sizeof(kExpected[0]); i++) EXPECT_STREQ(lpEvents[i], kExpected[i]);
  // Eleven names fill indices 0 to 10; the null after them ends the list.
  EXPECT_EQ(lpEvents[11], nullptr);

  // The block is saved as raw bytes, so adding, removing or resizing a field can change the save
  // layout; this number makes such a change show up.
  EXPECT_EQ(lpScreen->savedStateSize(), 224);
  ASSERT_EQ(lpScreen->savedStateData(), &lpScreen->_state);
  EXPECT_EQ(lpScreen->_state.nMode, CGAME_MODE_NEW);
  EXPECT_EQ(lpScreen->_state.nTrack, -1);
}

TEST_F(GameScreen, ARestoredBlockIsMendedWithOneLogLine) {
  ASSERT_TRUE(start());
  CUIGameScreen *lpScreen = makeScreen();
  ASSERT_NE(lpScreen, nullptr);
  // The bytes of a valid block, written as a save file restore writes them.
  CGameScreenState valid = lpScreen->_state;
  valid.nMode = CGAME_MODE_PLAYING;
  valid.fDistance = 4321;
  valid.nCoins = 12;
  memcpy(lpScreen->savedStateData(), &valid, sizeof(valid));
  log->take();
  lpScreen->afterRestore();
  // A block with nothing wrong must pass through afterRestore byte for byte and log nothing.
  EXPECT_EQ(memcmp(&lpScreen->_state, &valid, sizeof(valid)), 0);
  EXPECT_EQ(log->count("bad fields"), 0);

  // Three fields are spoiled and the rest left valid. Each bad field falls back to its own default
  // (mode new, track -1, speed 1), while the good distance of 4321 survives, so one bad field does
  // not reset the whole block.
  CGameScreenState damaged = valid;
  damaged.nMode = 2;
  damaged.nTrack = 99;
  damaged.fSpeed = std::numeric_limits<float>::infinity();
  memcpy(lpScreen->savedStateData(), &damaged, sizeof(damaged));
  lpScreen->afterRestore();
  EXPECT_EQ(lpScreen->_state.nMode, CGAME_MODE_NEW);
  EXPECT_EQ(lpScreen->_state.nTrack, -1);
  EXPECT_EQ(lpScreen->_state.fSpeed, 1.0f);
  EXPECT_EQ(lpScreen->_state.fDistance, 4321.0f);
  EXPECT_EQ(log->count("Game: saved mini-game state had 3 bad fields, mended"), 1);
}

TEST_F(GameScreen, AnAchievementIsWrittenAndLoggedOnce) {
  forgetSettings();
  ASSERT_TRUE(start());
  player->_bActionLog = true;
  CUIGameScreen *lpScreen = makeScreen();
  ASSERT_NE(lpScreen, nullptr);
  EXPECT_FALSE(lpScreen->isAchievementUnlocked(3));
  lpScreen->unlockAchievement(3);
  lpScreen->unlockAchievement(3);
  EXPECT_TRUE(lpScreen->isAchievementUnlocked(3));
  // The setting holds a bit mask in hexadecimal without a prefix: achievement 3 is bit 3, so "8".
  // Adding 9 below sets 0x200 and gives "208". The repeated unlock changes no bit and logs no
  // second line.
  EXPECT_STREQ(player->readSetting("gamedata2"), "8");
  EXPECT_EQ(log->count("System: unlock achievement #3"), 1);
  lpScreen->unlockAchievement(9);
  EXPECT_STREQ(player->readSetting("gamedata2"), "208");
  // Only ten achievements exist.
  lpScreen->unlockAchievement(10);
  lpScreen->unlockAchievement(-1);
  EXPECT_STREQ(player->readSetting("gamedata2"), "208");
  EXPECT_FALSE(lpScreen->isAchievementUnlocked(10));
  EXPECT_FALSE(lpScreen->isAchievementUnlocked(-1));

  // The settings file was saved: the next start reads the bits back.
  stop();
  ASSERT_TRUE(start());
  EXPECT_STREQ(player->readSetting("gamedata2"), "208");
}

TEST_F(GameScreen, DistancesUnlockTheirAchievements) {
  forgetSettings();
  ASSERT_TRUE(start());
  player->_bActionLog = true;
  CUIGameScreen *lpScreen = makeScreen();
  ASSERT_NE(lpScreen, nullptr);
  // The steps run on one screen, so bits and log lines accumulate. 4900 is just short of the first
  // unlock and 5000 reaches it; 14900 adds nothing; 25000 adds two at once (mask 7); repeating it
  // adds none; 95000 adds the last seven, giving 3ff with all ten bits set.
  struct Step {
    int32_t nMeters;
    const char *lpszBits;
    int nLines;  // unlock lines so far
  } steps[] = {
      {4900, "0", 0}, {5000, "1", 1}, {14900, "1", 1}, {25000, "7", 3}, {25000, "7", 3}, {95000, "3ff", 10},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.nMeters);
    lpScreen->unlockReachedAchievements(s.nMeters);
    EXPECT_STREQ(player->readSetting("gamedata2"), s.lpszBits);
    // The text stops before the number, so this counts the unlock lines of every achievement so
    // far.
    EXPECT_EQ(log->count("System: unlock achievement #"), s.nLines);
  }
}

TEST_F(GameScreen, TheSoundSwitchSetsTheThreeVolumes) {
  forgetSettings();
  ASSERT_TRUE(start());
  CUIGameScreen *lpScreen = makeScreen();
  ASSERT_NE(lpScreen, nullptr);
  auto volumes = [&] {
    return std::string(player->readSetting("musicvolume")) + "," + player->readSetting("sfxvolume") + "," +
           player->readSetting("ambientvolume");
  };
  // The rows depend on their order: a null switch carries on from what the row before stored.
  struct Step {
    const char *lpszName;
    const char *lpszSwitch;  // "gamedata6" before, null to leave it
    bool bToggle;            // toggle, else write the volumes for the stored switch
    bool bOff;
    const char *lpszVolumes;
    const char *lpszStored;
  } steps[] = {
      {"stored off: the volumes are muted", "1", false, true, "0,0,0", "1"},
      {"a press turns it on", nullptr, true, false, "70,70,70", "0"},
      {"a second press off again", nullptr, true, true, "0,0,0", "1"},
      {"any number but 0 is off", "7", false, true, "0,0,0", "7"},
      {"and a press turns that on", nullptr, true, false, "70,70,70", "0"},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.lpszName);
    if (s.lpszSwitch) player->writeSetting("gamedata6", s.lpszSwitch);
    if (s.bToggle) {
      // toggleSound returns the new state, true for off.
      EXPECT_EQ(lpScreen->toggleSound(), s.bOff);
    }
    else lpScreen->writeSoundVolumes(lpScreen->isSoundOff());
    EXPECT_EQ(lpScreen->isSoundOff(), s.bOff);
    EXPECT_EQ(volumes(), s.lpszVolumes);
    EXPECT_STREQ(player->readSetting("gamedata6"), s.lpszStored);
  }
  // The switch is saved: the next start finds the sound off.
  EXPECT_TRUE(lpScreen->toggleSound());
  stop();
  ASSERT_TRUE(start());
  EXPECT_STREQ(player->readSetting("gamedata6"), "1");
}

TEST_F(GameScreen, StopReleasesTheSoundsAndTheMusic) {
  ASSERT_TRUE(start());
  CUIGameScreen *lpScreen = makeScreen();
  ASSERT_NE(lpScreen, nullptr);
  lpScreen->loadSounds();
  // Loading takes one reference on each sound; the name list ends with a null.
  for (int32_t i = 0; CUIGameScreen::kSounds[i]; i++) EXPECT_EQ(soundRefs(CUIGameScreen::kSounds[i]), 1);
  lpScreen->_state.nTrack = 4;
  lpScreen->playTrackMusic();
  EXPECT_STRNE(player->sounds().currentMusic(), "");
  EXPECT_NE(strstr(player->sounds().currentMusic(), "juke_"), nullptr);

  // Stopping gives back the references taken above, clears the current music and leaves the music
  // percentage at 100.
  lpScreen->stop();
  for (int32_t i = 0; CUIGameScreen::kSounds[i]; i++) EXPECT_EQ(soundRefs(CUIGameScreen::kSounds[i]), 0);
  EXPECT_STREQ(player->sounds().currentMusic(), "");
  EXPECT_EQ(player->sounds().musicPercent(), 100);
  // A second stop has nothing left to release.
  lpScreen->stop();
  EXPECT_STREQ(player->sounds().currentMusic(), "");
}

#ifndef _WIN32
// Natively the system has no handler: the request shows in the log. Under
// Wine a real handler would start, so the pages are left to the whole-run test.
TEST_F(GameScreen, APageOpensAndTheTimeAwayIsDropped) {
  ASSERT_TRUE(start());
  CUIGameScreen *lpScreen = makeScreen();
  ASSERT_NE(lpScreen, nullptr);
  struct Case {
    void (CUIGameScreen::*open)();
    const char *lpszUrl;
  } cases[] = {
      {&CUIGameScreen::openAchievementsPage, CUIGameScreen::kAchievementsPageUrl},
      {&CUIGameScreen::openSharePage, CUIGameScreen::kSharePageUrl},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszUrl);
    // A frame is begun before each page opens; afterwards the tick count and the elapsed time must
    // both be 0, so the time spent away does not reach the game as one long step.
    player->beginFrame();
    log->take();
    (lpScreen->*c.open)();
    // The quotes around the address make the match cover the whole of it, not just the start of a
    // longer one.
    EXPECT_EQ(log->count(std::string("'") + c.lpszUrl + "'"), 1);
    EXPECT_EQ(player->getTickCount(), 0);
    EXPECT_EQ(player->getElapsedTime(), 0);
  }
}
#endif

}  // namespace
