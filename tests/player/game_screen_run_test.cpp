// The mini-game played whole in the sample game, every input a record handed
// to the window (and so through the player's callback, the screen's input,
// the element tree, the scene's messages and the buttons' user events):
// F8 to the game, a tap to start, taps to steer, catches, a stone, the fall
// and the game over, the continue, the close and its fade, a second run saved
// and loaded with F9 and F10 through a real save file. Frames of a fixed
// 20 ms, the engine generator seeded; the window records its gamma.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/KAsciiText.h"
#include "core/KRandom.h"
#include "core/KRectangle.h"
#include "player/CPlayer.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/sprites/CSprite.h"
#include "player/sprites/CUIGameScreen.h"
#include "tests/player/player_test_support.h"
#include "tests/player/window_input_support.h"
#include "tests/support/test_files.h"
#include "ui/KUIElement.h"
#include "ui/KUIRichText.h"

namespace {

// Windows virtual-key codes of the function keys the run presses.
const int32_t kVkF2 = 0x71, kVkF8 = 0x77, kVkF9 = 0x78, kVkF10 = 0x79;
// The engine key code of Page Up.
const int32_t kPageUpKey = 98;
// Two whole ticks a frame: no part of a tick is owed from one frame to the next.
const double kFrameTime = 20;

// Where a kind of item is copied from, as the game drops them.
const char *const kItemTemplates[] = {"coeur", "piece", "coffre", "pierre", "piquants"};
enum { kHeart, kCoin, kChest, kStone };

struct WindowSize {
  int32_t nWidth, nHeight;
};

class GameScreenRun : public SampleGameTest, public testing::WithParamInterface<WindowSize> {
protected:
  void SetUp() override {
    SampleGameTest::SetUp();
    g_windowScript.nWidth = GetParam().nWidth;
    g_windowScript.nHeight = GetParam().nHeight;
    g_windowScript.dFrameTime = kFrameTime;
    ASSERT_TRUE(start());
    window = static_cast<PlayerTestWindow *>(player->getKWindow());
    input.attach(window);
  }
  void TearDown() override {
    input.detach();
    SampleGameTest::TearDown();
  }

  void frames(int n) {
    for (int i = 0; i < n; i++) player->renderFrame();
  }
  // Frames until the screen is in the mode; false after the limit.
  bool framesUntilMode(int32_t nMode, int nLimit) {
    for (int i = 0; i < nLimit && screen->_state.nMode != nMode; i++) player->renderFrame();
    return screen->_state.nMode == nMode;
  }
  // A function key held for one frame, as the player polls it.
  void pressFunctionKey(int32_t nVirtualKey) {
    input.hold(nVirtualKey, true);
    player->renderFrame();
    input.hold(nVirtualKey, false);
  }

  // F8 jumps to the mini-game; frames run until its scene shows in the
  // main layer with the screen on its title and the switch's fade is over.
  void jumpToGame() {
    pressFunctionKey(kVkF8);
    for (int i = 0; i < 3000 && !findScreen(); i++) {
      player->renderFrame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the scene loads on a thread of its own
    }
    ASSERT_NE(findScreen(), nullptr);
    ASSERT_TRUE(framesUntilMode(CGAME_MODE_TITLE, 10));
    frames(30);
  }
  // The screen of the mini-game's scene, once it is shown in the main layer.
  CUIGameScreen *findScreen() {
    scene = player->findScene("gamescreen");
    screen = nullptr;
    if (!scene || scene->nLayer != 0 || scene->nLoadState.load() != CSCENE_INSERTED) return nullptr;
    CSprite *lpSprite = CScene::findSpriteByName(scene, "Screen");
    if (lpSprite && lpSprite->lpDisplayHandler && lpSprite->lpDisplayHandler->isOfClass("CUIGameScreen"))
      screen = static_cast<CUIGameScreen *>(lpSprite->lpDisplayHandler);
    return screen;
  }

  CSprite *named(const char *lpszName) {
    CSprite *lpSprite = CScene::findSpriteByName(scene, lpszName);
    if (!lpSprite) ADD_FAILURE() << "no sprite " << lpszName;
    return lpSprite;
  }
  // Where the sprite's element is in the window.
  KRectangle onScreen(const char *lpszName) {
    CSprite *lpSprite = named(lpszName);
    if (!lpSprite || !lpSprite->lpContainer) return KRectangle(0, 0, 0, 0);
    return lpSprite->lpContainer->getAbsBoundingRect();
  }
  float characterX() {
    KRectangle rect = onScreen("perso");
    return (rect.x1 + rect.x2) / 2;
  }
  // A click in the middle of the sprite's element.
  void clickOn(const char *lpszName) {
    KRectangle rect = onScreen(lpszName);
    input.click((int32_t)((rect.x1 + rect.x2) / 2), (int32_t)((rect.y1 + rect.y2) / 2));
  }
  std::string textOf(const char *lpszName) {
    CSprite *lpSprite = named(lpszName);
    if (!lpSprite || !lpSprite->lpRichText) return "<no text>";
    return static_cast<KUIRichText *>(lpSprite->lpRichText)->getText();
  }
  // Whether the sound played since the last call (each call stops it).
  bool played(const char *lpszSound) {
    bool bPlayed = player->isSoundPlaying(lpszSound);
    player->stopSound(lpszSound);
    return bPlayed;
  }
  void forgetSounds() {
    for (int32_t i = 0; CUIGameScreen::kSounds[i]; i++) player->stopSound(CUIGameScreen::kSounds[i]);
  }
  int32_t countCopies(const char *lpszPrefix) {
    int32_t n = 0;
    for (CSprite *lpSprite = scene->sprites.getHead(); lpSprite; lpSprite = KList<CSprite>::next(lpSprite))
      if (kAsciiEqualNoCaseN(lpSprite->szName, lpszPrefix, strlen(lpszPrefix))) n++;
    return n;
  }

  // The run's items are the test's own: nothing is dropped and no leaf grows
  // for the next ten million frames.
  void holdOffDrops() {
    screen->_state.dNextItem = 1e9;
    screen->_state.fLeafCountdown = 1e9f;
  }
  // An item copied as the game drops it, at a point of the playfield.
  void dropItem(int32_t nKind, float fX, float fY) {
    char szName[16];
    snprintf(szName, sizeof(szName), "_Drop%d", (int)nKind);
    CSprite *lpItem = player->copyAt(named(kItemTemplates[nKind]), false, true, szName, fX, fY);
    ASSERT_NE(lpItem, nullptr);
    lpItem->setParam(1, 5);
    player->playKeyRange(lpItem, 0, -1, 0);
  }
  // An item right on the character, and the frame that catches it.
  void dropOnCharacter(int32_t nKind) {
    CSprite *lpCharacter = named("perso");
    const CSpriteKey &key = lpCharacter->getKey(0);
    dropItem(nKind, key.fAnchorX + lpCharacter->lpState->fOffsetX, key.fAnchorY + lpCharacter->lpState->fOffsetY);
    player->renderFrame();
  }
  // A tap away from every button.
  void tapToStart() { input.click(200, 300); }
  // Taps beside the character, right or left.
  void steer(bool bRight, int nTaps) {
    int32_t x = (int32_t)characterX() + (bRight ? 150 : -150);
    for (int i = 0; i < nTaps; i++) input.click(x, 300);
  }
  // The meters the popup and the HUD show for the block now.
  int32_t metersNow() {
    return (int32_t)trunc(screen->_state.fDistance - screen->_state.fStartDistance) / 100 * 100;
  }
  int32_t bestStored() { return atoi(player->readSetting("gamedata")); }
  // The game-over popup's text for the meters and the best.
  static std::string statsText(int32_t nMeters, int32_t nBest) {
    return std::to_string(nMeters) + " meters, best " + std::to_string(nBest);
  }
  // A stone caught, the fall, and the game over that follows; the popup
  // shown in full.
  void fallOnAStone() {
    forgetSounds();
    dropOnCharacter(kStone);
    EXPECT_EQ(screen->_state.nMode, CGAME_MODE_FALLING);
    EXPECT_TRUE(played("hit_obstacle_2"));
    EXPECT_TRUE(played("death"));
    ASSERT_TRUE(framesUntilMode(CGAME_MODE_GAMEOVER, 300));
    frames(20);
  }

  // A run going on from a point: the generator seeded, items dropped from
  // the first frame on, a tap right and two left; the character's x in each
  // frame, the items where they are at the end, and the block at the end.
  struct Trace {
    std::vector<float> characterX;
    std::vector<std::string> items;
    CGameScreenState state;
  };
  void goOn(Trace &trace) {
    KRandom::seed(7);
    screen->_state.dNextItem = 0;
    for (int i = 0; i < 150; i++) {
      if (i == 10) steer(true, 1);
      if (i == 60) steer(false, 2);
      player->renderFrame();
      trace.characterX.push_back(characterX());
    }
    for (CSprite *lpSprite = scene->sprites.getHead(); lpSprite; lpSprite = KList<CSprite>::next(lpSprite)) {
      if (!kAsciiEqualNoCaseN(lpSprite->szName, "_Drop", 5) || !lpSprite->lpState) continue;
      char szItem[96];
      snprintf(szItem, sizeof(szItem), "%s %g %g", lpSprite->szName, lpSprite->lpState->fOffsetX,
               lpSprite->lpState->fOffsetY);
      trace.items.push_back(szItem);
    }
    trace.state = screen->_state;
  }

  PlayerTestWindow *window = nullptr;
  WindowInput input;
  CScene *scene = nullptr;
  CUIGameScreen *screen = nullptr;
};

TEST_P(GameScreenRun, AWholeRunFromTheFirstTapToTheCloseAndASecondRunThatIsSavedAndLoaded) {
  forgetSettings();
  // The log lines of play below are written with the action log on.
  pressFunctionKey(kVkF2);
  ASSERT_TRUE(player->_bActionLog);
  ASSERT_NO_FATAL_FAILURE(jumpToGame());
  char szLayout[64];
  snprintf(szLayout, sizeof(szLayout), "Game: adjust for usable screen: %dx%d", (int)GetParam().nWidth,
           (int)GetParam().nHeight);
  EXPECT_EQ(log->count(szLayout), 1);
  EXPECT_NE(strstr(player->sounds().currentMusic(), "ingame"), nullptr) << player->sounds().currentMusic();
  KRandom::seed(44);

  // A tap starts the run where the plant has grown to.
  float fDistance = screen->_state.fDistance;
  tapToStart();
  ASSERT_EQ(screen->_state.nMode, CGAME_MODE_PLAYING);
  EXPECT_EQ(screen->_state.fStartDistance, fDistance);
  holdOffDrops();
  frames(10);
  EXPECT_GT(screen->_state.fDistance, fDistance + 19);

  // Taps right of the character take it right, taps left take it back.
  float fX = characterX();
  steer(true, 2);
  EXPECT_EQ(screen->_state.fSteering, 1.0f);
  frames(20);
  float fRight = characterX();
  EXPECT_GT(fRight, fX + 50);
  steer(false, 3);
  EXPECT_LT(screen->_state.fSteering, 0.0f);
  frames(20);
  EXPECT_LT(characterX(), fRight - 50);

  // Out of the window the run waits; back in, a tap only resumes it.
  input.send(K_EVENT_DEACTIVATED);
  EXPECT_EQ(screen->_state.bPaused, 1);
  fDistance = screen->_state.fDistance;
  frames(10);
  EXPECT_EQ(screen->_state.fDistance, fDistance);
  input.send(K_EVENT_ACTIVATED);
  float fSteering = screen->_state.fSteering;
  steer(true, 1);
  EXPECT_EQ(screen->_state.bPaused, 0);
  EXPECT_EQ(screen->_state.fSteering, fSteering);
  // Page Up outside the game-over popup puts the window away.
  g_windowCalls.clear();
  input.keyDown(kPageUpKey);
  EXPECT_EQ(g_windowCalls, std::vector<std::string>{"minimize()"});
  EXPECT_EQ(screen->_state.nMode, CGAME_MODE_PLAYING);

  // A coin gives one, a chest ten; their sparkles end.
  forgetSounds();
  int32_t nSparkles = countCopies("CoinHitParticles");
  dropOnCharacter(kCoin);
  EXPECT_EQ(screen->_state.nCoins, 1);
  EXPECT_TRUE(played("catch_coin"));
  EXPECT_EQ(countCopies("CoinHitParticles"), nSparkles + 1);
  for (int i = 0; i < 10; i++) {
    dropOnCharacter(kChest);
    EXPECT_TRUE(played("catch_chest"));
  }
  EXPECT_FALSE(played("catch_coin"));
  EXPECT_EQ(screen->_state.nCoins, 101);
  EXPECT_EQ(textOf("Coins"), "101 records");

  // A stone ends the run: the best so far is the run's.
  frames(300);
  EXPECT_EQ(textOf("Meters"), std::to_string(metersNow()) + " meters");
  log->take();
  ASSERT_NO_FATAL_FAILURE(fallOnAStone());
  int32_t nFirst = metersNow();
  EXPECT_GE(nFirst, 600);
  EXPECT_EQ(bestStored(), nFirst);
  EXPECT_EQ(textOf("GameOverStats"), statsText(nFirst, nFirst));
  EXPECT_EQ(log->count("System: publish score " + std::to_string(nFirst)), 1);
  EXPECT_EQ(textOf("ContinueButtonText"), "Continue for 100");

  // The continue spends a hundred coins and the run goes on from there.
  clickOn("ContinueButton");
  ASSERT_EQ(screen->_state.nMode, CGAME_MODE_PLAYING);
  EXPECT_EQ(screen->_state.nCoins, 1);
  fDistance = screen->_state.fDistance;
  frames(200);
  EXPECT_GT(screen->_state.fDistance, fDistance + 390);
  ASSERT_NO_FATAL_FAILURE(fallOnAStone());
  int32_t nSecond = metersNow();
  EXPECT_GT(nSecond, nFirst);
  EXPECT_EQ(bestStored(), nSecond);
  EXPECT_EQ(textOf("GameOverStats"), statsText(nSecond, nSecond));
  EXPECT_EQ(textOf("ContinueButtonText"), "Not enough coins");
  clickOn("ContinueButton");
  EXPECT_EQ(screen->_state.nMode, CGAME_MODE_GAMEOVER);

  // The close fades the window out and back in on the title.
  window->gammas.clear();
  clickOn("CloseButton");
  ASSERT_EQ(screen->_state.nMode, CGAME_MODE_CLOSING);
  EXPECT_STREQ(player->readSetting("gamedata3"), "1");
  ASSERT_TRUE(framesUntilMode(CGAME_MODE_TITLE, 50));
  ASSERT_GE(window->gammas.size(), 3u);
  for (size_t i = 1; i + 1 < window->gammas.size(); i++) EXPECT_LT(window->gammas[i], window->gammas[i - 1]) << i;
  EXPECT_LT(window->gammas[window->gammas.size() - 2], 0.1f);
  EXPECT_EQ(window->gammas.back(), 1.0f);
  EXPECT_EQ(screen->_state.fDistance, 0.0f);
  EXPECT_EQ(countCopies("_Drop"), 0);

  // A second run, saved part way and loaded again: the block is as it was
  // saved, and the run goes on as the one that was not loaded did.
  frames(20);
  tapToStart();
  ASSERT_EQ(screen->_state.nMode, CGAME_MODE_PLAYING);
  holdOffDrops();
  frames(40);
  // A chest falls beside the character when the game is saved.
  dropItem(kChest, named("perso")->getKey(0).fAnchorX + 200, -screen->_state.fDistance - 80);
  frames(10);
  // The sparkles of the first run's catches are over: no copy of them stays.
  EXPECT_EQ(countCopies("CoinHitParticles"), nSparkles);
  pressFunctionKey(kVkF9);
  CGameScreenState saved = screen->_state;
  EXPECT_FALSE(readFile(stateFile("game01.sav")).empty());
  Trace unsaved, loaded;
  goOn(unsaved);
  pressFunctionKey(kVkF10);
  ASSERT_NE(findScreen(), nullptr);
  EXPECT_EQ(memcmp(&screen->_state, &saved, sizeof(saved)), 0);
  goOn(loaded);
  EXPECT_FALSE(unsaved.items.empty());
  EXPECT_EQ(loaded.characterX, unsaved.characterX);
  EXPECT_EQ(loaded.items, unsaved.items);
  EXPECT_EQ(memcmp(&loaded.state, &unsaved.state, sizeof(unsaved.state)), 0);

  // The shorter run leaves the best as it was.
  while (screen->_state.nMode == CGAME_MODE_PLAYING && screen->_state.dInvincibility > 0) frames(1);
  if (screen->_state.nMode == CGAME_MODE_PLAYING) {
    ASSERT_NO_FATAL_FAILURE(fallOnAStone());
  }
  ASSERT_TRUE(framesUntilMode(CGAME_MODE_GAMEOVER, 300));
  int32_t nThird = metersNow();
  EXPECT_LT(nThird, nSecond);
  EXPECT_EQ(bestStored(), nSecond);
  EXPECT_EQ(textOf("GameOverStats"), statsText(nThird, nSecond));
}

// The layout the game was made for, and a wider window it is centred in.
INSTANTIATE_TEST_SUITE_P(Windows, GameScreenRun, testing::Values(WindowSize{1024, 768}, WindowSize{1280, 800}),
                         [](const testing::TestParamInfo<WindowSize> &info) {
                           return std::to_string(info.param.nWidth) + "x" + std::to_string(info.param.nHeight);
                         });

}  // namespace
