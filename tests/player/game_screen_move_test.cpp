// The mini-game's frame on a scene of its named sprites read from files:
// frames of fixed lengths with a seeded generator, the state block, the
// sprites' states, the copies, the HUD texts, the settings, the sounds,
// the log and the window's gamma. The screen is made by its factory and
// given its scene directly, as the element builder would.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/KAsciiText.h"
#include "core/KRandom.h"
#include "player/CPlayer.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/sprites/CGameRules.h"
#include "player/sprites/CSprite.h"
#include "player/sprites/CUIGameScreen.h"
#include "tests/player/sprite_action_support.h"
#include "ui/KUIElement.h"
#include "ui/KUIRichText.h"

namespace {

const float kPi = 3.14159265358979f;

// Brushes: 10 a 32 x 32 picture (pivot at its centre), 11 the character's
// 100 x 100 (pivot 50, 50), 12 a leaf of 120 x 40 (pivot 60, 20), 20 texts.
const char kBrushes[] =
    "[brush3]\nid=11\nname=character\nframes=1\ntexsrcx1=0\ntexsrcy1=0\ntexsrcx2=100\ntexsrcy2=100\n"
    "texpivotx=50\ntexpivoty=50\n"
    "[brush4]\nid=12\nname=leaf\nframes=1\ntexsrcx1=0\ntexsrcy1=0\ntexsrcx2=120\ntexsrcy2=40\n"
    "texpivotx=60\ntexpivoty=20\n"
    "[brush5]\nid=20\n";

std::string keys(int nKeys, float fAnchorX = 0, float fAnchorY = 0) {
  std::string text = "keys=" + std::to_string(nKeys) + "\nnoautoplaykeys=1\nkey1anchorx=" + std::to_string(fAnchorX) +
                     "\nkey1anchory=" + std::to_string(fAnchorY) + "\n";
  for (int i = 2; i <= nKeys; i++) text += "key" + std::to_string(i) + "time=" + std::to_string(100 * (i - 1)) + "\n";
  return text;
}

struct SpriteRow {
  const char *lpszName;
  const char *lpszBrush;
  const char *lpszParent;  // id, or null
  int nKeys;               // 0: no keys at all
  float fAnchorX, fAnchorY;
};

// The sprites the screen drives, at ids 0x101 on.
const SpriteRow kSprites[] = {
    {"Playfield", "10", nullptr, 1, 0, 0},
    {"perso", "11", nullptr, 1, 512, 700},
    {"mirabet", "11", nullptr, 1, 512, 0},
    {"nuages_tile", "10", nullptr, 0, 0, 0},  // no keys: the constant key's scale
    {"nuage", "10", nullptr, 3, 0, 0},
    {"coeur", "10", nullptr, 1, 0, 0},
    {"piece", "10", nullptr, 1, 0, 0},
    {"coffre", "10", nullptr, 1, 0, 0},
    {"pierre", "10", nullptr, 1, 0, 0},
    {"piquants", "10", nullptr, 1, 0, 0},
    {"feuille_g", "12", nullptr, 1, 0, 0},
    {"feuille_d", "12", nullptr, 1, 0, 0},
    {"HeartHitParticles", "10", nullptr, 2, 0, 0},
    {"CoinHitParticles", "10", nullptr, 2, 0, 0},
    {"HUD", "10", nullptr, 1, 0, 0},
    {"Coins", "20", "10f", 1, 0, 0},
    {"Meters", "20", "10f", 1, 0, 0},
    {"GameOverPopup", "10", nullptr, 3, 0, 0},
    {"ContinueButton", "10", "112", 1, 0, 0},
    {"ContinueButtonText", "20", "113", 1, 0, 0},
    {"GameOverStats", "20", nullptr, 1, 0, 0},
    {"PopupBlanket", "10", nullptr, 2, 0, 0},
    {"BottomButtonsContainer", "10", nullptr, 2, 0, 0},
    {"StartMessage", "10", nullptr, 2, 0, 0},
    {"JukeButtonContainer", "10", nullptr, 2, 0, 0},
    {"JukeboxCover", "10", nullptr, 3, 0, 0},
    {"jukebox_text1", "20", nullptr, 1, 0, 0},
    {"jukebox_text2", "20", nullptr, 1, 0, 0},
};

class GameScreenMove : public SpriteActionsTest {
protected:
  void SetUp() override {
    SpriteActionsTest::SetUp();
    std::string sections;
    int n = 1;
    for (const SpriteRow &row : kSprites) {
      char szId[8];
      snprintf(szId, sizeof(szId), "%x", 0x100 + n);
      std::string extra = std::string("brush=") + row.lpszBrush + "\n";
      if (row.lpszParent) extra += std::string("parent=") + row.lpszParent + "\n";
      if (row.nKeys) extra += keys(row.nKeys, row.fAnchorX, row.fAnchorY);
      sections += "[sprite" + std::to_string(n) + "]\nname=" + row.lpszName + "\nid=" + szId + "\n" + extra;
      n++;
    }
    scene = show("gamescreen", sections, std::string(kPlainBrush) + kBrushes, "", 1, {0x20});
    ASSERT_NE(scene, nullptr);
    CDisplayHandlerFactory lpFactory = player->findDisplayHandler("display_gamescreen");
    ASSERT_NE(lpFactory, nullptr);
    screen = static_cast<CUIGameScreen *>(lpFactory(KUIElement::getRootElement()));
    ASSERT_TRUE(screen && screen->isOfClass("CUIGameScreen"));
    screen->_lpScene = scene;
    KRandom::seed(44);
    screen->reset();
    screen->loadSounds();
    window = static_cast<PlayerTestWindow *>(player->getKWindow());
    window->gammas.clear();
  }

  CSprite *named(const char *lpszName) { return CScene::findSpriteByName(scene, lpszName); }
  CSpriteState *stateOf(const char *lpszName) {
    CSprite *lpSprite = named(lpszName);
    return lpSprite ? lpSprite->lpState : nullptr;
  }
  std::string textOf(CSprite *lpSprite) {
    if (!lpSprite || !lpSprite->lpRichText) return "<no text>";
    return static_cast<KUIRichText *>(lpSprite->lpRichText)->getText();
  }
  std::string textOf(const char *lpszName) { return textOf(named(lpszName)); }

  // The names of the sprites whose name begins with the prefix (any case), in list order.
  std::vector<std::string> copies(const char *lpszPrefix) {
    std::vector<std::string> found;
    for (CSprite *lpSprite = scene->sprites.getHead(); lpSprite; lpSprite = KList<CSprite>::next(lpSprite))
      if (kAsciiEqualNoCaseN(lpSprite->szName, lpszPrefix, strlen(lpszPrefix))) found.push_back(lpSprite->szName);
    return found;
  }

  // A run under way: past the title, no cloud or item or leaf due soon.
  void startRun() {
    screen->moveFrame(0);
    screen->_state.nMode = CGAME_MODE_PLAYING;
    screen->_state.nCloudsAtOnce = 0;
    screen->_state.dNextCloud = 1e9;
    screen->_state.dNextItem = 1e9;
    screen->_state.fLeafCountdown = 1e9f;
  }

  // The character's narrowed box centre: its key anchor and offset.
  void characterCentre(float &fX, float &fY) {
    CSpriteState *lpState = stateOf("perso");
    fX = 512 + lpState->fOffsetX;
    fY = 700 + lpState->fOffsetY;
  }

  // Which of the seven sounds play now; each is stopped after.
  std::vector<std::string> soundsPlayed() {
    std::vector<std::string> played;
    for (int32_t i = 0; CUIGameScreen::kSounds[i]; i++) {
      if (player->isSoundPlaying(CUIGameScreen::kSounds[i])) played.push_back(CUIGameScreen::kSounds[i]);
      player->stopSound(CUIGameScreen::kSounds[i]);
    }
    return played;
  }

  CScene *scene = nullptr;
  CUIGameScreen *screen = nullptr;
  PlayerTestWindow *window = nullptr;
};

TEST_F(GameScreenMove, TheFirstFrameShowsTheTitleAndAPauseStopsEverything) {
  EXPECT_EQ(screen->_state.nMode, CGAME_MODE_NEW);
  screen->moveFrame(10);
  EXPECT_EQ(screen->_state.nMode, CGAME_MODE_TITLE);
  EXPECT_EQ(stateOf("StartMessage")->fTargetTime, 100);
  ASSERT_EQ(window->gammas, std::vector<float>({1.0f}));
  // On the title the plant grows under the character, which bobs in place
  // on the screen: the world scrolls down as far as it climbs.
  screen->moveFrame(250);
  EXPECT_EQ(screen->_state.fDistance, 21);
  EXPECT_EQ(stateOf("Playfield")->fOffsetY + stateOf("perso")->fOffsetY, 1024 - 768);
  float fX, fY;
  named("perso")->getAnchorOffset(1, fX, fY);
  EXPECT_NEAR(fY, -5 * sin(260 * 2 * kPi / 1000), 1e-4);

  startRun();
  screen->_state.bPaused = 1;
  size_t nGammas = window->gammas.size();
  CGameScreenState before = screen->_state;
  screen->moveFrame(100);
  EXPECT_EQ(memcmp(&before, &screen->_state, sizeof(before)), 0);
  EXPECT_EQ(window->gammas.size(), nGammas);
}

TEST_F(GameScreenMove, FramesRunWholeTicksOfTenMilliseconds) {
  startRun();
  struct Frame {
    double dElapsed;
    float fDistance;  // after the frame
  } frames[] = {
      {25, 2},  {5, 3},     // 5 ms kept for the next frame
      {9, 3},   {1, 4},     // no tick before 10 ms have passed
      {500, 24},            // at most 20 ticks
      {0, 24},
  };
  for (const Frame &f : frames) {
    SCOPED_TRACE(f.dElapsed);
    screen->moveFrame(f.dElapsed);
    EXPECT_EQ(screen->_state.fDistance, f.fDistance);
    EXPECT_EQ(stateOf("Playfield")->fOffsetY, f.fDistance);
    EXPECT_EQ(stateOf("perso")->fOffsetY, 1024 - 768 - f.fDistance);
  }
}

TEST_F(GameScreenMove, TheBackgroundsRepeatAsTheWorldScrolls) {
  startRun();
  struct Case {
    float fDistance;
    float fClouds;  // fmod(distance / 5, 32) - 32: a fifth of the speed, repeating
    float fPlant;   // -(floor(distance / 100) x 100 + 100): whole pictures
  } cases[] = {{0, -32, -100}, {1234, 22.8f - 32, -1300}, {99.5f, 19.9f - 32, -100}, {160, 0 - 32, -200}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fDistance);
    screen->_state.fDistance = c.fDistance;
    screen->moveFrame(0);
    EXPECT_NEAR(stateOf("nuages_tile")->fOffsetY, c.fClouds, 1e-3);
    EXPECT_EQ(stateOf("mirabet")->fOffsetY, c.fPlant);
  }
}

TEST_F(GameScreenMove, CloudsComeFiveAtOnceThenOnTheirTimerAndLeaveOnTheLeft) {
  // Five at once, then the timer's first, which starts at 0; then the timer waits.
  for (int i = 0; i < 8; i++) screen->moveFrame(0);
  EXPECT_EQ(copies("_Cloud").size(), 6u);
  EXPECT_EQ(screen->_state.nCloudsAtOnce, 0);
  EXPECT_GE(screen->_state.dNextCloud, 2500);
  EXPECT_LT(screen->_state.dNextCloud, 4000);
  for (CSprite *lpSprite = scene->sprites.getHead(); lpSprite; lpSprite = KList<CSprite>::next(lpSprite)) {
    if (strcmp(lpSprite->szName, "_Cloud")) continue;
    SCOPED_TRACE(lpSprite->nId);
    EXPECT_EQ(lpSprite->lpState->fOffsetX, 768 + 200);
    EXPECT_GE(lpSprite->lpState->fOffsetY, 0);
    EXPECT_LT(lpSprite->lpState->fOffsetY, 0.8f * 1024);
    EXPECT_GE(lpSprite->getParam(1), 100);
    EXPECT_LT(lpSprite->getParam(1), 1000);
    EXPECT_GE(lpSprite->lpState->nCurrentKey, 0);
    EXPECT_LE(lpSprite->lpState->nCurrentKey, 2);
  }

  // A cloud drifts by its speed / 500 per tick and goes once past 200 left of the screen.
  for (CSprite *lpSprite = scene->sprites.getHead(); lpSprite; lpSprite = KList<CSprite>::next(lpSprite)) {
    if (strcmp(lpSprite->szName, "_Cloud")) continue;
    lpSprite->lpState->fOffsetX = -199;
    lpSprite->setParam(1, 600);
  }
  CSprite *lpLast = nullptr;
  for (CSprite *lpSprite = scene->sprites.getHead(); lpSprite; lpSprite = KList<CSprite>::next(lpSprite))
    if (!strcmp(lpSprite->szName, "_Cloud")) lpLast = lpSprite;
  lpLast->setParam(1, 100);
  screen->moveFrame(10);
  ASSERT_EQ(copies("_Cloud").size(), 1u);
  EXPECT_NEAR(lpLast->lpState->fOffsetX, -199.2f, 1e-4);
}

TEST_F(GameScreenMove, HeartsAlternateWithSpikesAndTurnToCoinsWhileInvincible) {
  startRun();
  struct Drop {
    bool bInvincible;
    const char *lpszName;
  } drops[] = {{false, "_Drop4"}, {false, "_Drop0"}, {true, "_Drop4"}, {true, "_Drop1"}, {false, "_Drop4"}};
  size_t nDrops = 0;
  for (const Drop &d : drops) {
    SCOPED_TRACE(nDrops);
    // Only the bag's first entry is left: a heart is drawn.
    memset(screen->_state.bBag, 0, sizeof(screen->_state.bBag));
    screen->_state.bBag[0] = 1;
    screen->_state.dNextItem = 0;
    screen->_state.dInvincibility = d.bInvincible ? 5000 : 0;
    screen->moveFrame(10);
    float fDistance = screen->_state.fDistance;
    std::vector<std::string> dropped = copies("_Drop");
    ASSERT_EQ(dropped.size(), ++nDrops);
    CSprite *lpItem = scene->sprites.getHead();
    for (CSprite *lpSprite = lpItem; lpSprite; lpSprite = KList<CSprite>::next(lpSprite))
      if (kAsciiEqualNoCaseN(lpSprite->szName, "_Drop", 5) && lpSprite->getParam(1) == 5 + 13) lpItem = lpSprite;
    EXPECT_STREQ(lpItem->szName, d.lpszName);
    float fX = lpItem->lpState->fOffsetX;
    EXPECT_TRUE((fX >= 412 && fX < 462) || (fX >= 562 && fX < 612)) << fX;
    // Placed at -distance - 80, then one tick of falling by (5 + 13) / 100.
    EXPECT_NEAR(lpItem->lpState->fOffsetY, -fDistance - 80 + 0.18f, 1e-3);
    EXPECT_GE(screen->_state.dNextItem, 1000 - 10);
    EXPECT_LT(screen->_state.dNextItem, 4000);
  }
}

TEST_F(GameScreenMove, ACaughtItemActsOnceAndBouncesUp) {
  startRun();
  struct Case {
    const char *lpszName;
    int32_t nCoinsBefore;
    double dInvincible;
    bool bBlocked;
    int32_t nCoinsAfter;
    int32_t nMode;
    std::vector<std::string> sounds;
    const char *lpszParticles;  // a copy of it on the item, or null
  } cases[] = {
      {"_Drop1", 0, 0, false, 1, CGAME_MODE_PLAYING, {"catch_coin"}, "CoinHitParticles"},
      {"_Drop2", 1, 0, false, 11, CGAME_MODE_PLAYING, {"catch_chest"}, "CoinHitParticles"},
      {"_Drop0", 0, 0, false, 0, CGAME_MODE_PLAYING, {"catch_heart"}, "HeartHitParticles"},
      {"_Drop3", 5, 3000, false, 5, CGAME_MODE_PLAYING, {"hit_obstacle_2"}, nullptr},
      {"_Drop4", 5, 3000, false, 5, CGAME_MODE_PLAYING, {"hit_obstacle_2"}, nullptr},
      {"_Drop1", 0, 0, true, 0, CGAME_MODE_PLAYING, {}, nullptr},  // under a leaf: no effect
      {"_Drop7", 0, 0, false, 0, CGAME_MODE_PLAYING, {}, nullptr},  // no such item
      {"_Drop-1", 0, 0, false, 0, CGAME_MODE_PLAYING, {}, nullptr},
      {"_DROP1", 0, 0, false, 1, CGAME_MODE_PLAYING, {"catch_coin"}, "CoinHitParticles"},
      {"_Drop3", 5, 0, false, 5, CGAME_MODE_FALLING, {"hit_obstacle_2", "death"}, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    screen->_state.nMode = CGAME_MODE_PLAYING;
    screen->_state.nCoins = c.nCoinsBefore;
    screen->_state.dInvincibility = c.dInvincible;
    screen->_state.bBlocked = c.bBlocked;
    soundsPlayed();
    size_t nParticles = c.lpszParticles ? copies(c.lpszParticles).size() : 0;
    // The item right on the character.
    float fX, fY;
    screen->moveFrame(0);
    characterCentre(fX, fY);
    CSprite *lpItem = player->copyAt(named("piece"), false, true, c.lpszName, fX, fY);
    ASSERT_NE(lpItem, nullptr);
    lpItem->setParam(1, 5);
    screen->moveFrame(10);
    EXPECT_EQ(lpItem->getParam(2), 1);
    EXPECT_EQ(lpItem->getParam(1), -10);
    EXPECT_EQ(screen->_state.nCoins, c.nCoinsAfter);
    EXPECT_EQ(screen->_state.nMode, c.nMode);
    EXPECT_EQ(soundsPlayed(), c.sounds);
    if (c.lpszParticles) {
      EXPECT_EQ(copies(c.lpszParticles).size(), nParticles + 1);
    }
    if (!strcmp(c.lpszName, "_Drop0")) {
      EXPECT_EQ(screen->_state.dInvincibility, 7000);
    }
    // Caught once: the next ticks leave it alone.
    screen->_state.nMode = CGAME_MODE_PLAYING;
    screen->moveFrame(10);
    EXPECT_EQ(lpItem->getParam(1), 3);
    EXPECT_EQ(screen->_state.nCoins, c.nCoinsAfter);
    EXPECT_TRUE(soundsPlayed().empty());
    player->deleteSprite(lpItem);
  }
}

TEST_F(GameScreenMove, ALeafAboveTheCharacterStopsTheClimbUntilItSteersAway) {
  startRun();
  screen->_state.fSpeed = 0;
  screen->moveFrame(0);
  float fX, fY;
  characterCentre(fX, fY);
  // A right leaf whose picture ends 30 above the character's narrowed top.
  CSprite *lpLeaf = player->copyAt(named("feuille_d"), false, true, "_Leaf", fX, fY - 30);
  ASSERT_NE(lpLeaf, nullptr);
  lpLeaf->setParam(1, 1);
  screen->moveFrame(10);
  EXPECT_EQ(screen->_state.bBlocked, 1);
  EXPECT_EQ(screen->_state.fSpeed, 0);
  screen->_state.fLeafCountdown = 500;
  screen->_state.dNextItem = 500;
  float fDistance = screen->_state.fDistance;
  // Blocked: no climb, and neither the leaf countdown nor the items move on.
  screen->moveFrame(50);
  EXPECT_EQ(screen->_state.fDistance, fDistance);
  EXPECT_EQ(screen->_state.fLeafCountdown, 500);
  EXPECT_EQ(screen->_state.dNextItem, 500);

  // Steering right takes the character out from under it; the climb goes on.
  screen->_state.fSteering = 1;
  screen->moveFrame(200);
  EXPECT_EQ(stateOf("perso")->fOffsetX, 610 - 512);
  EXPECT_EQ(screen->_state.bBlocked, 0);
  EXPECT_EQ(screen->_state.fSpeed, 1);
  screen->moveFrame(10);
  EXPECT_EQ(screen->_state.fDistance, fDistance + 1);
  EXPECT_EQ(screen->_state.fLeafCountdown, 499);
}

TEST_F(GameScreenMove, TheHudShowsRecordsAndMetersAndTheMetersUnlockAchievements) {
  forgetSettings();
  startRun();
  struct Case {
    float fStart, fDistance;
    int32_t nCoins;
    const char *lpszCoins, *lpszMeters, *lpszAchievements;
  } cases[] = {
      {100, 5099, 0, "0 record", "4900 meters", "0"},
      {0, 5000, 2, "2 records", "5000 meters", "1"},
      {0, 9999, 1, "1 record", "9900 meters", "1"},
      {0, 35000.5f, 150, "150 records", "35000 meters", "f"},
      {0, 95000, 0, "0 record", "95000 meters", "3ff"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszMeters);
    screen->_state.fStartDistance = c.fStart;
    screen->_state.fDistance = c.fDistance;
    screen->_state.nCoins = c.nCoins;
    screen->moveFrame(0);
    EXPECT_EQ(textOf(CSprite::findChildByName(named("HUD"), "Coins")), c.lpszCoins);
    EXPECT_EQ(textOf(CSprite::findChildByName(named("HUD"), "Meters")), c.lpszMeters);
    EXPECT_STREQ(player->readSetting("gamedata2"), c.lpszAchievements);
  }
  EXPECT_EQ(log->count("System: unlock achievement #"), 10);
}

TEST_F(GameScreenMove, FallingOffTheScreenEndsTheRunWithTheBestDistance) {
  forgetSettings();
  player->setString("SCENE_GAMESCREEN_9584E906", "%s m (best %s)");
  player->setString("SCENE_GAMESCREEN_1DB12AE4", "Continue");
  player->setString("NOT_ENOUGH_COINS_2", "Need 100");
  startRun();
  struct Case {
    float fDistance;
    int32_t nCoins;
    bool bStrings;
    const char *lpszStats;
    const char *lpszBest;
    const char *lpszButton;
    int nPublished;  // "System: publish score" lines of this run
  } cases[] = {
      {2599.9f, 100, true, "2500 m (best 2500)", "2500", "Continue", 1},
      {1234, 99, true, "1200 m (best 2500)", "2500", "Need 100", 1},
      {99, 0, true, "0 m (best 2500)", "2500", "Need 100", 1},
      {7000, 250, false, "0 m (best 2500)", "2500", "Continue", 0},  // no table entry: the best stays
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszStats);
    if (!c.bStrings) player->removeString("SCENE_GAMESCREEN_9584E906");
    screen->_state.nMode = CGAME_MODE_FALLING;
    screen->_state.fDistance = c.fDistance;
    screen->_state.fSpeed = 0;
    screen->_state.nCoins = c.nCoins;
    named("perso")->setParam(1, 0);
    // The character's top is just above the screen's bottom.
    CSpriteState *lpCharacter = stateOf("perso");
    lpCharacter->fOffsetY = c.fDistance + 1024 - 700 + 50 - 0.1f;
    log->take();
    screen->moveFrame(10);
    EXPECT_EQ(named("perso")->getParam(1), 26);
    EXPECT_EQ(screen->_state.nMode, CGAME_MODE_GAMEOVER);
    EXPECT_EQ(textOf("GameOverStats"), c.lpszStats);
    EXPECT_STREQ(player->readSetting("gamedata"), c.lpszBest);
    EXPECT_EQ(log->count("System: publish score " + std::string(c.lpszBest)), c.nPublished);
    EXPECT_EQ(stateOf("PopupBlanket")->fTargetTime, 100);
    EXPECT_EQ(stateOf("GameOverPopup")->fTargetTime, 200);
    bool bAffordable = c.nCoins >= 100;
    EXPECT_EQ(textOf("ContinueButtonText"), c.lpszButton);
    CSpriteState *lpButton = stateOf("ContinueButton");
    EXPECT_EQ(lpButton->bInputBlocked, bAffordable ? 0 : 1);
    EXPECT_EQ(lpButton->fColorMul[0], bAffordable ? 1.0f : 0.65f);
    EXPECT_EQ(stateOf("ContinueButtonText")->fOffsetY, bAffordable ? 0.0f : -4.0f);
    // While the popup shows, the score stays as it was and nothing is dropped.
    screen->moveFrame(100);
    EXPECT_EQ(screen->_state.nMode, CGAME_MODE_GAMEOVER);
  }
  // The best distance went to the settings file.
  stop();
  ASSERT_TRUE(start());
  EXPECT_STREQ(player->readSetting("gamedata"), "2500");
}

TEST_F(GameScreenMove, TheContinueButtonPulsesOnlyWhileItCannotBePaid) {
  startRun();
  screen->_state.nMode = CGAME_MODE_GAMEOVER;
  screen->_state.nCoins = 10;
  stateOf("ContinueButton")->bInputBlocked = 0;
  screen->_state.fPulsePhase = 0;
  screen->moveFrame(150);  // 140 degrees
  EXPECT_NEAR(screen->_state.fPulsePhase, 140, 1e-3);
  EXPECT_NEAR(stateOf("ContinueButton")->fScaleX, sin(140 * kPi / 180) * 0.05 + 0.95, 1e-5);
  screen->_state.nCoins = 100;
  screen->moveFrame(150);
  EXPECT_EQ(stateOf("ContinueButton")->fScaleY, 1.0f);
  // The phase stays within a turn.
  screen->moveFrame(300);
  EXPECT_NEAR(screen->_state.fPulsePhase, 560 - 360, 1e-3);
}

TEST_F(GameScreenMove, TheClosingFadeEndsOnTheTitleWithTheCopiesGone) {
  startRun();
  // Copies of every kind, a drop with a copy below it among them.
  player->copyAt(named("feuille_g"), false, true, "_Leaf", 400, -500);
  player->copySpriteWithNewId(named("nuage"), nullptr, true, "_Cloud", 0, nullptr);
  CSprite *lpDrop = player->copyAt(named("coffre"), false, true, "_Drop2", 500, -900);
  ASSERT_NE(lpDrop, nullptr);
  ASSERT_NE(player->copySpriteWithNewId(named("pierre"), lpDrop, true, "_Drop3", 0, nullptr), nullptr);
  player->copyAt(named("piece"), false, true, "kept", 10, 10);
  // With the cloud of the first frame.
  ASSERT_EQ(copies("_").size(), 5u);

  screen->_state.nMode = CGAME_MODE_CLOSING;
  screen->_state.fDistance = 777;
  screen->_state.fSpeed = 1;
  stateOf("perso")->fOffsetX = 40;
  named("perso")->setParam(1, 300);
  CGameRules::startClosingFade(screen->_state);
  window->gammas.clear();
  screen->moveFrame(100);
  screen->moveFrame(100);
  // The world slows to a stop over ten ticks.
  EXPECT_EQ(screen->_state.fSpeed, 0);
  EXPECT_EQ(screen->_state.nMode, CGAME_MODE_CLOSING);
  screen->moveFrame(100);
  ASSERT_EQ(window->gammas.size(), 3u);
  EXPECT_NEAR(window->gammas[0], 0.6f, 1e-5);
  EXPECT_NEAR(window->gammas[1], 0.2f, 1e-5);
  EXPECT_EQ(window->gammas[2], 1.0f);

  EXPECT_EQ(screen->_state.nMode, CGAME_MODE_TITLE);
  EXPECT_EQ(screen->_state.fDistance, 0);
  EXPECT_EQ(screen->_state.fSpeed, 1);
  EXPECT_EQ(screen->_state.bFadeDone, 0);
  EXPECT_EQ(stateOf("perso")->fOffsetX, 0);
  EXPECT_EQ(named("perso")->getParam(1), 0);
  EXPECT_EQ(stateOf("StartMessage")->fTargetTime, 100);
  EXPECT_TRUE(copies("_").empty());
  EXPECT_EQ(copies("kept").size(), 1u);
}

}  // namespace
