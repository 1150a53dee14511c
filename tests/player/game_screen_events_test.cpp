// The mini-game's screen in a scene of its own: the start's layout for the
// window, the user events of its buttons, window events and presses on its
// sprites, each called as the player calls them, observed on the state
// block, the sprites' states, the settings, the log, the sounds and music.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/KMusicCommands.h"
#include "player/CPlayer.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/sprites/CJukebox.h"
#include "player/sprites/CSprite.h"
#include "player/sprites/CUIGameScreen.h"
#include "render/KEvent.h"
#include "tests/player/sprite_action_support.h"
#include "ui/KUIRichText.h"

namespace {

// Three keys at 0, 100 and 200 ms, all at one point; played only when asked.
std::string threeKeys(int x, int y) {
  std::string keys = "keys=3\nnoautoplaykeys=1\n";
  for (int k = 1; k <= 3; k++) {
    std::string n = std::to_string(k);
    // Key 3 gets time 200. targetKeyOf divides by the same 100 ms to turn a target time back into
    // a key index from 0, so a change of this spacing must be made there too.
    keys += "key" + n + "time=" + std::to_string((k - 1) * 100) + "\nkey" + n + "anchorx=" + std::to_string(x) +
            "\nkey" + n + "anchory=" + std::to_string(y) + "\n";
  }
  return keys;
}

// The screen's scene: the screen itself and the sprites it drives by name,
// laid out for 1024 x 768. Brush 0x10 is a 32 x 32 image centred on its
// anchor, brush 0x11 a font.
struct SceneBuilder {
  // Gathers the text of a scene file. Sections and ids both count up from 1, but ids are written
  // in hexadecimal, as the scene file has them: the tenth sprite has id=a.
  std::string text;
  int nSection = 0;
  uint32_t nId = 1;

  // Appends one sprite and returns its id for parent(). The default brush is left out when extra
  // names one, so that a section does not hold the key twice.
  uint32_t add(const std::string &name, int x, int y, const std::string &extra = "") {
    char szId[16];
    snprintf(szId, sizeof(szId), "%x", (unsigned)nId);
    text += "[sprite" + std::to_string(++nSection) + "]\nname=" + name + "\nid=" + szId + "\n" +
            (extra.find("brush=") == std::string::npos ? "brush=10\n" : "") + threeKeys(x, y) + extra;
    return nId++;
  }
  // Writes an id in the same hexadecimal form as add(). The parent has to be added first, since
  // its id comes from that call.
  static std::string parent(uint32_t nParent) {
    char szId[16];
    snprintf(szId, sizeof(szId), "%x", (unsigned)nParent);
    return std::string("parent=") + szId + "\n";
  }
};

// The places of a few sprites matter to the tap tests: perso at x 512 divides left from right, and
// VolumeToggle, jukeButton and BottomButtonsContainer are hit by position. The others driven by
// name can share one point.
std::string gameScene() {
  SceneBuilder scene;
  scene.add("screen", 0, 0, "displayhandler=display_gamescreen\n");
  scene.add("Playfield", 0, 0);
  scene.add("perso", 512, 600);
  scene.add("VolumeToggle", 40, 40);
  for (const char *lpszName : {"GameOverPopup", "PausedMessage", "StartMessage", "ScoresButton", "container",
                               "PopupBlanket", "JukeboxBlanket", "JukeboxCover", "jukebox_bg", "nuages_tile",
                               "fade_bas", "JukeButtonContainer", "tap_circle", "coeur"})
    scene.add(lpszName, 300, 300);
  // The nineteenth sprite, so its children are written with parent=13.
  uint32_t nHud = scene.add("HUD", 0, 0);
  scene.add("Meters", 900, 20, SceneBuilder::parent(nHud));
  scene.add("persohud", 960, 20, SceneBuilder::parent(nHud));
  scene.add("ShareButtonText", 700, 740, "brush=11\n");
  scene.add("BottomButtonsContainer", 512, 740);
  scene.add("jukeButton", 900, 100);
  for (int32_t i = 0; i < CGAME_TRACKS; i++) {
    // Each track has two sprites at the same place, the button and a twin with an x after its
    // name. Which of them shows tells whether the track is chosen.
    scene.add(CJukebox::buttonName(i), 100 + 40 * i, 400);
    scene.add(std::string(CJukebox::buttonName(i)) + "x", 100 + 40 * i, 400);
  }
  // The flag is what sets this sprite apart from perso in the click test.
  scene.add("clicker", 600, 200, "flags=10000\n");
  return scene.text;
}

// Brush ids are hexadecimal like sprite ids: this is the 0x11 that showGame passes to show() and
// that ShareButtonText uses.
const char kFontBrush[] =
    "[brush3]\nid=11\nname=font\nframes=1\ntexsrcx1=0\ntexsrcy1=0\ntexsrcx2=32\ntexsrcy2=32\n"
    "texpivotx=16\ntexpivoty=16\n";

// The media commands the music sends, instead of a device.
std::vector<std::string> g_musicCommands;
// Reports success with an empty answer. The answer buffer is ended at its first byte so that the
// caller does not read what was in it before, and left alone when it is null or has no room.
bool recordMusicCommand(const char *lpszCommand, char *lpszAnswer, size_t nAnswerSize, char *, size_t) {
  g_musicCommands.push_back(lpszCommand);
  if (lpszAnswer && nAnswerSize) lpszAnswer[0] = 0;
  return true;
}

// Drives the screen through its public calls and reads the results from its state block and from
// the sprites. Each test calls showGame() first, which fills scene and screen for the helpers.
class GameScreenEvents : public SpriteActionsTest {
protected:
  void SetUp() override {
    SpriteActionsTest::SetUp();
    // The size the layout was made for, so a test that sets nothing else sees no offsets. A test
    // that wants another size must set it before showGame(), because the screen reads it when it
    // starts.
    g_windowScript.nWidth = 1024;
    g_windowScript.nHeight = 768;
    g_musicCommands.clear();
    kSetMusicCommandSender(recordMusicCommand);
  }
  void TearDown() override {
    // The base class goes first, so that music commands sent while the game is taken down still
    // reach the recorder.
    SpriteActionsTest::TearDown();
    kSetMusicCommandSender(nullptr);
  }

  // The scene shown in layer 1, which starts the screen.
  CUIGameScreen *showGame() {
    // Returns null when the sprite or its display handler is missing, which the tests assert on
    // before they use screen. The cast below rests on the displayhandler line that gameScene()
    // gives this sprite.
    scene = show("minigame", gameScene(), kPlainBrush + std::string(kFontBrush), "", 1, {0x11});
    CSprite *lpScreen = CScene::findSpriteByName(scene, "screen");
    if (!lpScreen || !lpScreen->lpDisplayHandler) return nullptr;
    screen = static_cast<CUIGameScreen *>(lpScreen->lpDisplayHandler);
    return screen;
  }

  // Null when the scene has no such sprite. Most tests use the result directly, so a name they
  // pass has to be in gameScene().
  CSpriteState *state(const char *lpszName) {
    CSprite *lpSprite = sprite(scene, lpszName);
    return lpSprite ? lpSprite->lpState : nullptr;
  }
  // The key the sprite was last sent to, and the key it plays toward (-1: freely).
  int32_t keyOf(const char *lpszName) { return state(lpszName) ? state(lpszName)->nCurrentKey : -2; }
  // A target time of 200 gives key 2. Rounding absorbs the small error of a float time, and -2
  // stands for a missing sprite so that it cannot be taken for the -1 of free play.
  int32_t targetKeyOf(const char *lpszName) {
    CSpriteState *lpState = state(lpszName);
    if (!lpState) return -2;
    return lpState->fTargetTime < 0 ? -1 : (int32_t)lround(lpState->fTargetTime / 100);
  }
  // Whether a sound played since the last call (each call stops them all).
  bool played(const char *lpszSound) {
    // The state is read before the stop, so the answer covers the time since the last call and the
    // next call starts from silence.
    bool bPlayed = player->isSoundPlaying(lpszSound);
    player->stopSound(lpszSound);
    return bPlayed;
  }
  // Fills the mouse and the touch position alike, so one helper serves both kinds of event, and
  // zeroes what a test does not set. With bThroughPlayer the event takes the player's whole route;
  // otherwise it goes straight to the screen.
  void event(int32_t nType, int32_t x = 0, int32_t y = 0, int32_t nTouchType = 0, int32_t nKey = 0) {
    KEvent e;
    memset(&e, 0, sizeof(e));
    e.type = nType;
    e.mouseX = e.touchX = x;
    e.mouseY = e.touchY = y;
    e.touchType = nTouchType;
    e.qelKey = (EKeyboardLayout)nKey;
    if (bThroughPlayer) player->handleEvent(&e);
    else screen->onInputEvent(&e);
  }
  // Each sprite jumped to its first key and plays toward its second.
  struct KeyPlay {
    // For example {"JukeboxCover", 0, 2} means that the cover was put on key 0 and now plays
    // toward key 2, at 200 ms. Equal numbers mean that it was put on a key and stays there.
    const char *lpszName;
    int32_t nFrom, nTo;
  };
  void expectPlays(std::initializer_list<KeyPlay> plays) {
    for (const KeyPlay &p : plays) {
      EXPECT_EQ(keyOf(p.lpszName), p.nFrom) << p.lpszName;
      EXPECT_EQ(targetKeyOf(p.lpszName), p.nTo) << p.lpszName;
    }
  }
  // Closing plays the blanket from key 1 and the popup from key 2 back to key 0. Continuing a run
  // and closing the popup both end this way.
  void expectPopupHidden() {
    expectPlays({{"PopupBlanket", 1, 0}, {"GameOverPopup", 2, 0}, {"BottomButtonsContainer", 1, 0}});
  }
  // Compares case, and counts a template sprite together with its copies. The tests therefore
  // expect 1 for tap_circle when no tap has left a circle.
  int32_t countNamed(const char *lpszName) {
    int32_t n = 0;
    for (CSprite *lpSprite = scene->sprites.getHead(); lpSprite; lpSprite = KList<CSprite>::next(lpSprite))
      if (!strcmp(lpSprite->szName, lpszName)) n++;
    return n;
  }
  std::string volumes() {
    return std::string(player->readSetting("musicvolume")) + "," + player->readSetting("sfxvolume") + "," +
           player->readSetting("ambientvolume");
  }

  CScene *scene = nullptr;
  CUIGameScreen *screen = nullptr;
  bool bThroughPlayer = false;  // events go to the player's window handler
};

// The layout is 1024 x 768 and the screen spreads what the window has beyond that. At 1280 x 800
// the surplus is 256 x 32: centred sprites move by half of it, 128 and 16, and those tied to the
// right or bottom edge by all of it. At 1025 x 769 half of 1 is cut to 0.
TEST_F(GameScreenEvents, TheStartFitsTheLayoutToTheWindow) {
  struct Case {
    int32_t nWidth, nHeight;
    // Half the surplus in each direction, then the whole of it.
    float cx, cy, fRight, fBottom;
  } cases[] = {
      {1024, 768, 0, 0, 0, 0},
      {1280, 800, 128, 16, 256, 32},
      {1025, 769, 0, 0, 1, 1},  // halves are whole pixels
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.nWidth);
    g_windowScript.nWidth = c.nWidth;
    g_windowScript.nHeight = c.nHeight;
    log->take();
    ASSERT_NE(showGame(), nullptr);
    char szLine[64];
    snprintf(szLine, sizeof(szLine), "Game: adjust for usable screen: %dx%d", (int)c.nWidth, (int)c.nHeight);
    EXPECT_EQ(log->count(szLine), 1);

    EXPECT_EQ(state("Playfield")->fOffsetX, c.cx);
    EXPECT_EQ(state("VolumeToggle")->fOffsetX, c.cx);
    for (const char *lpszName : {"GameOverPopup", "PausedMessage", "StartMessage"}) {
      EXPECT_EQ(state(lpszName)->fOffsetX, c.cx) << lpszName;
      EXPECT_EQ(state(lpszName)->fOffsetY, c.cy) << lpszName;
    }
    for (const char *lpszName : {"Meters", "persohud", "ScoresButton"})
      EXPECT_EQ(state(lpszName)->fOffsetX, c.fRight) << lpszName;
    // These cover the window, so they grow instead of moving: the right and bottom sides of the
    // rectangle are pushed out and the offset stays 0.
    for (const char *lpszName : {"container", "PopupBlanket", "JukeboxBlanket", "nuages_tile"}) {
      EXPECT_EQ(state(lpszName)->fRectAdjust[2], c.fRight) << lpszName;
      EXPECT_EQ(state(lpszName)->fRectAdjust[3], c.fBottom) << lpszName;
      EXPECT_EQ(state(lpszName)->fOffsetX, 0) << lpszName;
    }
    EXPECT_EQ(state("fade_bas")->fOffsetY, c.fBottom);
    EXPECT_EQ(state("BottomButtonsContainer")->fOffsetY, c.fBottom);
    // Centred in height and raised by a further 100, so a window 800 high gives 16 - 100 = -84.
    EXPECT_EQ(state("JukeButtonContainer")->fOffsetY, c.cy - 100);
    EXPECT_EQ(state("JukeButtonContainer")->fOffsetX, 0);
    // Takes the scene out so that the next case starts a new screen with its own window size.
    player->removeScene(scene);
  }
}

TEST_F(GameScreenEvents, TheStartSetsTheButtonsTheTextTheMusicAndTheSounds) {
  ASSERT_NE(showGame(), nullptr);
  CSprite *lpShare = sprite(scene, "ShareButtonText");
  ASSERT_NE(lpShare->lpRichText, nullptr);
  EXPECT_STREQ(static_cast<KUIRichText *>(lpShare->lpRichText)->getText(), "Like me");
  for (int32_t i = 0; i < CGAME_TRACKS; i++) {
    std::string name = CJukebox::buttonName(i);
    // With no track chosen, each plain button shows and takes presses while its twin is invisible
    // and blocked. The two lie on the same spot, so leaving the twin open would put two sprites
    // under one press.
    EXPECT_EQ(state(name.c_str())->fColorMul[4], 1.0f) << name;
    EXPECT_EQ(state(name.c_str())->bInputBlocked, 0) << name;
    EXPECT_EQ(state((name + "x").c_str())->fColorMul[4], 0.0f) << name;
    EXPECT_EQ(state((name + "x").c_str())->bInputBlocked, 1) << name;
  }
  EXPECT_NE(strstr(player->sounds().currentMusic(), "ingame"), nullptr) << player->sounds().currentMusic();
  EXPECT_EQ(player->sounds().musicPercent(), 100);
  // The list of sounds ends with a null pointer. Each name is played once to show that the start
  // has made it available.
  for (int32_t i = 0; CUIGameScreen::kSounds[i]; i++) {
    player->playSound(CUIGameScreen::kSounds[i], false, 100);
    EXPECT_TRUE(played(CUIGameScreen::kSounds[i])) << CUIGameScreen::kSounds[i];
  }

  // Taken out of its layer, the screen lets its sounds and music go.
  player->removeScene(scene);
  EXPECT_STREQ(player->sounds().currentMusic(), "");
  // The same call played the sound in the loop above; after the removal it must have no effect.
  player->playSound("tap", false, 100);
  EXPECT_FALSE(played("tap"));
}

TEST_F(GameScreenEvents, StopWithoutMusicLeavesTheMusicAlone) {
  ASSERT_NE(showGame(), nullptr);
  player->stopMusic();
  // An empty music name with a volume of 40 is a state that the screen did not make. If stop()
  // acted without checking for music, it would show as a changed percentage or as a command sent.
  player->sounds().rememberMusic("", 40);
  g_musicCommands.clear();
  screen->stop();
  EXPECT_TRUE(g_musicCommands.empty());
  EXPECT_EQ(player->sounds().musicPercent(), 40);
  EXPECT_STREQ(player->sounds().currentMusic(), "");
}

TEST_F(GameScreenEvents, TheSoundSwitchStartsAsStoredAndFlips) {
  // Stored before the scene is shown, because the start reads it: "1" means silence, with the
  // three volumes at 0 and the switch on key 1. "0" gives 70 for each and key 0.
  player->writeSetting("gamedata6", "1");
  ASSERT_NE(showGame(), nullptr);
  EXPECT_EQ(volumes(), "0,0,0");
  expectPlays({{"VolumeToggle", 1, 1}});

  // The first flip goes by way of the player's broadcast, whose result must count at least one
  // receiver; the second calls the screen itself.
  EXPECT_GT(player->broadcastUserEvent("volumetoggle_down"), 0);
  EXPECT_STREQ(player->readSetting("gamedata6"), "0");
  EXPECT_EQ(volumes(), "70,70,70");
  expectPlays({{"VolumeToggle", 0, 0}});

  screen->onUserEvent("VOLUMETOGGLE_DOWN");  // names match in any case
  EXPECT_STREQ(player->readSetting("gamedata6"), "1");
  EXPECT_EQ(volumes(), "0,0,0");
  EXPECT_EQ(keyOf("VolumeToggle"), 1);
  // The switch went to the settings file.
  stop();
  // The player is started afresh, so the value can come only from what was stored.
  ASSERT_TRUE(start());
  EXPECT_STREQ(player->readSetting("gamedata6"), "1");
}

TEST_F(GameScreenEvents, TheJukeboxChoosesMarksAndPlaysTracks) {
  ASSERT_NE(showGame(), nullptr);
  // Checks all the pairs and not just the chosen one, so a mark left on the track before is
  // noticed. The chosen button is hidden and blocked, its twin is shown, and the twins stay
  // blocked either way.
  auto expectChosen = [&](int32_t nTrack) {
    EXPECT_EQ(screen->_state.nTrack, nTrack);
    for (int32_t i = 0; i < CGAME_TRACKS; i++) {
      std::string name = CJukebox::buttonName(i);
      bool bChosen = i == nTrack;
      EXPECT_EQ(state(name.c_str())->fColorMul[4], bChosen ? 0.0f : 1.0f) << name;
      EXPECT_EQ(state(name.c_str())->bInputBlocked, bChosen ? 1 : 0) << name;
      EXPECT_EQ(state((name + "x").c_str())->fColorMul[4], bChosen ? 1.0f : 0.0f) << name;
      EXPECT_EQ(state((name + "x").c_str())->bInputBlocked, 1) << name;
    }
    const char *lpszMusic = player->sounds().currentMusic();
    EXPECT_NE(strstr(lpszMusic, CJukebox::musicOf(nTrack)), nullptr) << lpszMusic;
  };
  // Each step goes on from the track the last one left: none, 0, 15, 0, 6, 5, 15. A step has
  // either an event or a pressed sprite, the other being null.
  struct Step {
    const char *lpszEvent;  // or a sprite pressed
    const char *lpszPressed;
    int32_t nTrack;
  } steps[] = {
      {"jukebox_next_up", nullptr, 0},   // from no track
      {"jukebox_prev_up", nullptr, 15},  // wraps below 0
      {"jukebox_next_up", nullptr, 0},   // wraps above 15
      {nullptr, "jukebox_b3", 6},
      {"Jukebox_Prev_Up", nullptr, 5},
      {nullptr, "jukebox_c6", 15},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.nTrack);
    if (s.lpszEvent) screen->onUserEvent(s.lpszEvent);
    else screen->onSpriteDown(sprite(scene, s.lpszPressed));
    expectChosen(s.nTrack);
  }
  // With no track chosen, going back lands on the last track. Plain wrapping of -1 - 1 over 16
  // tracks would give 14, so this case has to be kept apart.
  screen->_state.nTrack = -1;
  screen->onUserEvent("jukebox_prev_up");
  expectChosen(15);

  // Started again, the screen keeps the chosen track marked and playing.
  screen->_state.nTrack = 9;
  screen->stop();
  screen->start();
  expectChosen(9);
}

TEST_F(GameScreenEvents, TheJukeboxOpensOnTheTitleAndClosesOnItsBlanket) {
  ASSERT_NE(showGame(), nullptr);
  // The jukebox opens from the title alone; during a run the event leaves the mode and the cover
  // as they were.
  screen->_state.nMode = CGAME_MODE_PLAYING;
  screen->onUserEvent("showjukebox_up");
  EXPECT_EQ(screen->_state.nMode, CGAME_MODE_PLAYING);
  EXPECT_EQ(targetKeyOf("JukeboxCover"), -1);

  screen->_state.nMode = CGAME_MODE_TITLE;
  screen->onSpriteDown(sprite(scene, "JukeboxBlanket"));  // closed already: nothing
  EXPECT_EQ(targetKeyOf("JukeboxCover"), -1);
  screen->onUserEvent("showjukebox_up");
  EXPECT_EQ(screen->_state.nMode, CGAME_MODE_JUKEBOX);
  // The cover travels to key 2 and the other two to key 1. Closing starts from those keys and
  // plays back to 0.
  expectPlays({{"JukeboxBlanket", 0, 1}, {"JukeboxCover", 0, 2}, {"jukebox_bg", 0, 1}});
  screen->onSpriteDown(sprite(scene, "JukeboxBlanket"));
  EXPECT_EQ(screen->_state.nMode, CGAME_MODE_TITLE);
  expectPlays({{"JukeboxBlanket", 1, 0}, {"JukeboxCover", 2, 0}, {"jukebox_bg", 1, 0}});
}

TEST_F(GameScreenEvents, APressOnAFlaggedSpriteClicks) {
  ASSERT_NE(showGame(), nullptr);
  // The unflagged sprite is pressed first, to show that the click does not belong to every press.
  screen->onSpriteDown(sprite(scene, "perso"));
  EXPECT_FALSE(played("click"));
  screen->onSpriteDown(sprite(scene, "clicker"));
  EXPECT_TRUE(played("click"));
  // A press on a sprite that is not a track button leaves the jukebox without a choice.
  EXPECT_EQ(screen->_state.nTrack, -1);
}

TEST_F(GameScreenEvents, TheContinueCostsHundredCoinsAndClearsTheItems) {
  ASSERT_NE(showGame(), nullptr);
  CSprite *lpHeart = sprite(scene, "coeur");
  // Items as the game drops them, one with a copy of its own below it that
  // goes with it, and a sprite whose name only looks alike.
  CSprite *lpDrop = player->copySpriteWithNewId(lpHeart, nullptr, true, "_Drop0", 0, nullptr);
  ASSERT_NE(lpDrop, nullptr);
  // Made as a child of _Drop0, so deleting the parent takes this one along. Code that clears the
  // items must not hold on to it as the next one to visit. Its name differs in case as well.
  ASSERT_NE(player->copySpriteWithNewId(lpHeart, lpDrop, true, "_drop1", 0, nullptr), nullptr);
  // A negative number after the prefix still makes it an item, while Drop2 below lacks the
  // underscore and has to survive.
  ASSERT_NE(player->copySpriteWithNewId(lpHeart, nullptr, true, "_Drop-1", 0, nullptr), nullptr);
  ASSERT_NE(player->copySpriteWithNewId(lpHeart, nullptr, true, "Drop2", 0, nullptr), nullptr);
  CSprite *lpCharacter = sprite(scene, "perso");
  // The two refusals come first because the items can be cleared only once. The last step pays 100
  // of 250 coins and keeps 150.
  struct Step {
    const char *lpszName;
    int32_t nMode, nCoins;
    int32_t nModeAfter, nCoinsAfter;
  } steps[] = {
      {"99 coins are not enough", CGAME_MODE_GAMEOVER, 99, CGAME_MODE_GAMEOVER, 99},
      {"only the popup continues", CGAME_MODE_CLOSING, 250, CGAME_MODE_CLOSING, 250},
      {"250 coins leave 150", CGAME_MODE_GAMEOVER, 250, CGAME_MODE_PLAYING, 150},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.lpszName);
    screen->_state.nMode = s.nMode;
    screen->_state.nCoins = s.nCoins;
    screen->_state.fSpeed = 0;
    // Values a continued run must reset: the character's offset and its parameter 1 go to 0 and
    // the speed from 0 to 1. A refused one must leave each of them as set here.
    lpCharacter->lpState->fOffsetX = 30;
    lpCharacter->lpState->fOffsetY = -700;
    lpCharacter->setParam(1, 55);
    screen->onUserEvent("gameover_continue_up");
    EXPECT_EQ(screen->_state.nMode, s.nModeAfter);
    EXPECT_EQ(screen->_state.nCoins, s.nCoinsAfter);
    bool bContinued = s.nModeAfter == CGAME_MODE_PLAYING;
    EXPECT_EQ(screen->_state.fSpeed, bContinued ? 1.0f : 0.0f);
    EXPECT_EQ(lpCharacter->lpState->fOffsetX, bContinued ? 0.0f : 30.0f);
    EXPECT_EQ(lpCharacter->lpState->fOffsetY, bContinued ? 0.0f : -700.0f);
    EXPECT_EQ(lpCharacter->getParam(1), bContinued ? 0 : 55);
    // All three or none: a refused continue must not clear part of the items.
    EXPECT_EQ(countNamed("_Drop0") + countNamed("_drop1") + countNamed("_Drop-1"), bContinued ? 0 : 3);
    EXPECT_EQ(countNamed("Drop2"), 1);
    if (bContinued) {
      expectPopupHidden();
    } else {
      EXPECT_EQ(targetKeyOf("GameOverPopup"), -1);
    }
  }
}

TEST_F(GameScreenEvents, ClosingThePopupStartsTheFadeAndCountsTheClose) {
  ASSERT_NE(showGame(), nullptr);
  // Outside the popup nothing closes.
  screen->_state.nMode = CGAME_MODE_PLAYING;
  screen->onUserEvent("popup_blanket_up");
  EXPECT_EQ(screen->_state.nMode, CGAME_MODE_PLAYING);
  EXPECT_STREQ(player->readSetting("gamedata3"), "0");

  struct Step {
    // Three ways to close, each starting again from the game-over mode. The stored count runs on
    // through the loop, so each way must add exactly one.
    const char *lpszHow;
    const char *lpszCount;
  } steps[] = {{"popup_blanket_up", "1"}, {"gameover_close_up", "2"}, {"page up", "3"}};
  for (const Step &s : steps) {
    SCOPED_TRACE(s.lpszHow);
    screen->_state.nMode = CGAME_MODE_GAMEOVER;
    // A finished fade at full strength. Closing has to take this current value as its starting
    // point, go to 0 over 250 ms without delay, and clear the done mark, or the new fade would
    // pass for one already ended.
    screen->_state.fFadeCurrent = 1;
    screen->_state.bFadeDone = 1;
    g_windowCalls.clear();
    if (strcmp(s.lpszHow, "page up")) screen->onUserEvent(s.lpszHow);
    else event(K_EVENT_KEYDOWN, 0, 0, 0, 98);  // sent to every listener
    // The same key minimises the window in other modes; with the popup open it closes the popup
    // instead.
    EXPECT_TRUE(g_windowCalls.empty());
    EXPECT_EQ(screen->_state.nMode, CGAME_MODE_CLOSING);
    EXPECT_EQ(screen->_state.fFadeFrom, 1.0f);
    EXPECT_EQ(screen->_state.fFadeTo, 0.0f);
    EXPECT_EQ(screen->_state.dFadeDuration, 250.0);
    EXPECT_EQ(screen->_state.dFadeDelay, 0.0);
    EXPECT_EQ(screen->_state.nFadeEasing, 0);
    EXPECT_EQ(screen->_state.bFadeDone, 0);
    EXPECT_STREQ(player->readSetting("gamedata3"), s.lpszCount);
    expectPopupHidden();
  }
  stop();
  ASSERT_TRUE(start());
  // The count is read back by a newly started player, so each close was stored and not just held
  // in memory.
  EXPECT_STREQ(player->readSetting("gamedata3"), "3");
}

// Key 98 minimises without touching the mode, in the title, in a run and in the jukebox. Key 97
// adds no second window call.
TEST_F(GameScreenEvents, PageUpOutsideThePopupMinimises) {
  ASSERT_NE(showGame(), nullptr);
  for (int32_t nMode : {CGAME_MODE_TITLE, CGAME_MODE_PLAYING, CGAME_MODE_JUKEBOX}) {
    screen->_state.nMode = nMode;
    g_windowCalls.clear();
    event(K_EVENT_KEYDOWN, 0, 0, 0, 98);
    EXPECT_EQ(g_windowCalls, std::vector<std::string>{"minimize()"}) << nMode;
    event(K_EVENT_KEYDOWN, 0, 0, 0, 97);
    EXPECT_EQ(g_windowCalls.size(), 1u);
    EXPECT_EQ(screen->_state.nMode, nMode);
  }
}

TEST_F(GameScreenEvents, LosingTheFocusPausesARunAndATapResumesIt) {
  ASSERT_NE(showGame(), nullptr);
  // Sends the events the way the window does, so the test also covers that the player passes focus
  // events and presses on to the screen.
  bThroughPlayer = true;
  screen->_state.nMode = CGAME_MODE_TITLE;
  // Outside a run there is nothing to pause, so losing the focus on the title has no effect.
  event(K_EVENT_DEACTIVATED);
  EXPECT_EQ(screen->_state.bPaused, 0);

  screen->_state.nMode = CGAME_MODE_PLAYING;
  event(K_EVENT_DEACTIVATED);
  EXPECT_EQ(screen->_state.bPaused, 1);
  expectPlays({{"PausedMessage", 1, 1}});

  // Back in the window, the tap only resumes; the next one steers.
  event(K_EVENT_ACTIVATED);
  // Getting the focus back does not resume by itself; the run waits for a tap.
  EXPECT_EQ(screen->_state.bPaused, 1);
  event(K_EVENT_MOUSEDOWN, 900, 500);
  EXPECT_TRUE(played("tap"));
  EXPECT_EQ(screen->_state.bPaused, 0);
  // The tap that resumes lies right of the character and would have steered to 0.5, as the same
  // tap does a few lines below.
  EXPECT_EQ(screen->_state.fSteering, 0.0f);
  expectPlays({{"PausedMessage", 0, 0}});
  EXPECT_EQ(countNamed("tap_circle"), 1);  // no tap circle
  event(K_EVENT_MOUSEDOWN, 900, 500);
  EXPECT_EQ(screen->_state.fSteering, 0.5f);
}

// A tap moves the steering by 0.5 toward its side of the character and the result is held between
// -1 and 1. The cases run on from each other: 0.5, 1, 1, then 0.5, 0, -0.5, -1, -1.
TEST_F(GameScreenEvents, TapsSteerTheCharacter) {
  g_windowScript.nWidth = 1280;  // the playfield moves right by 128
  g_windowScript.nHeight = 800;
  ASSERT_NE(showGame(), nullptr);
  screen->_state.nMode = CGAME_MODE_PLAYING;
  // The character stands at 512 in the playfield, at 640 in the window.
  struct Tap {
    const char *lpszName;
    int32_t nType, x, y, nTouchType;
    float fSteering;
    bool bSound;
  } taps[] = {
      {"right", K_EVENT_MOUSEDOWN, 640, 500, 0, 0.5f, true},
      {"right again: full speed", K_EVENT_TOUCH, 900, 500, K_TOUCHBEGINS, 1.0f, true},
      {"a third changes nothing", K_EVENT_MOUSEDOWN, 700, 500, 0, 1.0f, true},
      {"the sound switch is its own", K_EVENT_MOUSEDOWN, 128 + 40, 40, 0, 1.0f, false},
      {"a touch that goes on is ignored", K_EVENT_TOUCH, 100, 500, K_TOUCHCONTINUES, 1.0f, false},
      {"a touch that ends is ignored", K_EVENT_TOUCH, 100, 500, K_TOUCHENDS, 1.0f, false},
      {"left of the character", K_EVENT_TOUCH, 639, 500, K_TOUCHBEGINS, 0.5f, true},
      {"left", K_EVENT_MOUSEDOWN, 100, 500, 0, 0.0f, true},
      {"left", K_EVENT_MOUSEDOWN, 100, 500, 0, -0.5f, true},
      {"left", K_EVENT_MOUSEDOWN, 100, 500, 0, -1.0f, true},
      {"held at -1", K_EVENT_MOUSEDOWN, 100, 500, 0, -1.0f, true},
  };
  int32_t nCircles = 0;
  for (const Tap &t : taps) {
    SCOPED_TRACE(t.lpszName);
    event(t.nType, t.x, t.y, t.nTouchType);
    EXPECT_EQ(screen->_state.fSteering, t.fSteering);
    EXPECT_EQ(played("tap"), t.bSound);
    // No update runs between the taps, so the circles add up and the expected number grows through
    // the table.
    if (t.bSound) nCircles++;
    EXPECT_EQ(countNamed("tap_circle"), 1 + nCircles);  // a tap circle per tap
  }
  EXPECT_EQ(screen->_state.nMode, CGAME_MODE_PLAYING);
}

// A tap on the title starts the run unless it hits a button. Position decides, and the kind of
// event matters too: the jukebox button holds back a mouse press but not a touch, which also makes
// the cover jump to key 2 before it plays back.
TEST_F(GameScreenEvents, ATapOnTheTitleStartsTheRun) {
  ASSERT_NE(showGame(), nullptr);
  struct Tap {
    const char *lpszName;
    int32_t nType, x, y;
    bool bStarts;
    int32_t nCoverFrom;  // the key the cover jumps to, -2 when it stays
  } taps[] = {
      {"on the bottom buttons", K_EVENT_MOUSEDOWN, 512, 740, false, -2},
      {"on the jukebox button", K_EVENT_MOUSEDOWN, 900, 100, false, -2},
      {"touched on the bottom buttons", K_EVENT_TOUCH, 500, 730, false, -2},
      {"a mouse press elsewhere", K_EVENT_MOUSEDOWN, 300, 600, true, -2},
      {"a touch on the jukebox button", K_EVENT_TOUCH, 900, 100, true, 2},
  };
  for (const Tap &t : taps) {
    SCOPED_TRACE(t.lpszName);
    screen->_state.nMode = CGAME_MODE_TITLE;
    // Different from the start distance set below, so the test can see that the run takes its
    // start from the distance reached so far.
    screen->_state.fDistance = 1234;
    screen->_state.fStartDistance = 0;
    screen->_state.fSpeed = 0;
    // Puts the cover on key 1 playing freely. A cover that stays then reads as key 1 and one that
    // jumps as key 2; the start message is likewise put back on key 0, with no target, for each
    // case.
    player->playKeyRange(sprite(scene, "JukeboxCover"), 1, -1, 1);
    player->playKeyRange(sprite(scene, "StartMessage"), 0, -1, 1);
    event(t.nType, t.x, t.y);
    EXPECT_TRUE(played("tap"));
    // These taps sound but leave no circle, so the count is the template alone, and they do not
    // steer either.
    EXPECT_EQ(countNamed("tap_circle"), 1);
    EXPECT_EQ(screen->_state.fSteering, 0.0f);
    if (!t.bStarts) {
      EXPECT_EQ(screen->_state.nMode, CGAME_MODE_TITLE);
      EXPECT_EQ(targetKeyOf("StartMessage"), -1);
      continue;
    }
    EXPECT_EQ(screen->_state.nMode, CGAME_MODE_PLAYING);
    EXPECT_EQ(screen->_state.fStartDistance, 1234.0f);
    EXPECT_EQ(screen->_state.fSpeed, 1.0f);
    expectPlays({{"StartMessage", 1, 0}, {"JukeButtonContainer", 1, 0}, {"BottomButtonsContainer", 1, 0},
                 {"JukeboxCover", t.nCoverFrom == -2 ? 1 : t.nCoverFrom, 0}});
  }
}

// A touch is ignored in the jukebox while a mouse press steers and sounds as in a run, without
// leaving the mode.
TEST_F(GameScreenEvents, InTheJukeboxOnlyTheMouseSteers) {
  ASSERT_NE(showGame(), nullptr);
  screen->_state.nMode = CGAME_MODE_JUKEBOX;
  event(K_EVENT_TOUCH, 900, 500, K_TOUCHBEGINS);
  EXPECT_FALSE(played("tap"));
  EXPECT_EQ(screen->_state.fSteering, 0.0f);
  event(K_EVENT_MOUSEDOWN, 900, 500);
  EXPECT_TRUE(played("tap"));
  EXPECT_EQ(screen->_state.fSteering, 0.5f);
  EXPECT_EQ(screen->_state.nMode, CGAME_MODE_JUKEBOX);
  // In the other modes taps do nothing.
  for (int32_t nMode : {CGAME_MODE_NEW, CGAME_MODE_FALLING, CGAME_MODE_GAMEOVER, CGAME_MODE_CLOSING}) {
    screen->_state.nMode = nMode;
    event(K_EVENT_MOUSEDOWN, 900, 500);
    event(K_EVENT_TOUCH, 900, 500, K_TOUCHBEGINS);
    EXPECT_FALSE(played("tap")) << nMode;
    // Still the 0.5 from the mouse press above: the modes in this loop must neither add to the
    // steering nor reset it.
    EXPECT_EQ(screen->_state.fSteering, 0.5f);
  }
}

#ifndef _WIN32
// Natively the system has no page handler: the request shows in the log.
TEST_F(GameScreenEvents, TheButtonsOpenTheirPages) {
  ASSERT_NE(showGame(), nullptr);
  struct Case {
    const char *lpszEvent;
    // The website event opens its page during a run too, so it is not tied to the title as a start
    // is.
    int32_t nMode;
    const char *lpszUrl;  // null: none
  } cases[] = {
      {"show_achievements_up", CGAME_MODE_TITLE, CUIGameScreen::kAchievementsPageUrl},
      {"splash_website", CGAME_MODE_PLAYING, CUIGameScreen::kAchievementsPageUrl},
      {"show_scores_up", CGAME_MODE_TITLE, CUIGameScreen::kSharePageUrl},
      {"gameover_share_up", CGAME_MODE_GAMEOVER, nullptr},  // the table has no "SOCIAL_STORY"
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszEvent);
    screen->_state.nMode = c.nMode;
    log->take();
    screen->onUserEvent(c.lpszEvent);
    // Counts both addresses together, quotes included, so that a wrong page or a second one fails
    // here; the check below then tells which page it was.
    int nOpened = log->count(std::string("'") + CUIGameScreen::kAchievementsPageUrl + "'") +
                  log->count(std::string("'") + CUIGameScreen::kSharePageUrl + "'");
    EXPECT_EQ(nOpened, c.lpszUrl ? 1 : 0);
    if (c.lpszUrl) {
      EXPECT_EQ(log->count(std::string("'") + c.lpszUrl + "'"), 1);
    }
  }
}

TEST_F(GameScreenEvents, TheShareButtonNeedsItsStory) {
  // The player is stopped while the text table is written and started again to read it. With
  // SOCIAL_STORY present the share button can open its page.
  stop();
  writeGameFile("data/game/english.txt", "HELLO hello\nSOCIAL_STORY I climbed\n");
  ASSERT_TRUE(start());
  ASSERT_NE(showGame(), nullptr);
  for (int32_t nMode : {CGAME_MODE_PLAYING, CGAME_MODE_GAMEOVER}) {
    screen->_state.nMode = nMode;
    log->take();
    screen->onUserEvent("gameover_share_up");
    // The comparison gives 1 or 0, so the page opens once from the game-over popup and not at all
    // during a run.
    EXPECT_EQ(log->count(std::string("'") + CUIGameScreen::kSharePageUrl + "'"), nMode == CGAME_MODE_GAMEOVER)
        << nMode;
  }
}
#endif

}  // namespace
