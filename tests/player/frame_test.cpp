// The started player's frame: window events (focus, the input lock) and the
// function keys and Ctrl+Enter, pressed through the scripted pointer.
#include <stdio.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/KMiscTools.h"
#include "core/KMusicCommands.h"
#include "media/KSound.h"
#include "render/KEvent.h"
#include "render/KInput.h"
#include "tests/player/player_test_support.h"
#include "tests/render/input_test_support.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/sprites/CSprite.h"
#include "ui/KUIElement.h"
#include "ui/KUIImage.h"

namespace {

const int32_t kVkReturn = 0x0D, kVkShift = 0x10, kVkControl = 0x11, kVkF1 = 0x70;

std::vector<std::string> g_musicCommands;

bool recordMusicCommand(const char *lpszCommand, char *lpszAnswer, size_t nAnswerSize, char *, size_t) {
  g_musicCommands.push_back(lpszCommand);
  if (lpszAnswer && nAnswerSize) lpszAnswer[0] = 0;
  return true;
}

class Frame : public PlayerTest {
protected:
  void SetUp() override {
    PlayerTest::SetUp();
    KInput::setPointer(&pointer);
  }
  void TearDown() override {
    PlayerTest::TearDown();
    KInput::setPointer(nullptr);
    kSetMusicCommandSender(nullptr);
  }
  void send(int32_t nType) {
    KEvent event;
    KInput::clearEvent(&event, nType);
    player->handleEvent(&event);
  }
  // One poll of the keys with these held.
  void poll(std::initializer_list<int32_t> keys) {
    pointer.keysDown = keys;
    player->handleFunctionKeys();
  }

  TestPointer pointer;
};

TEST_F(Frame, FocusChangesMuteAndRestoreTheMusicAndSaveTheSettings) {
  kSetMusicCommandSender(recordMusicCommand);
  writeGameFile("music_mp3/theme.mp3", "ID3");
  ASSERT_TRUE(start());
  player->playMusic("theme", 100);
  player->writeSetting("musicvolume", "150");  // stored as given
  remove(stateFile("settings.ini").c_str());
  g_musicCommands.clear();
  send(K_EVENT_DEACTIVATED);
  ASSERT_FALSE(g_musicCommands.empty());
  EXPECT_NE(g_musicCommands.back().find("volume to 0"), std::string::npos) << g_musicCommands.back();
  EXPECT_TRUE(KSound::isSuspended());
  EXPECT_TRUE(KMiscTools::fileExists(stateFile("settings.ini").c_str()));
  send(K_EVENT_ACTIVATED);
  EXPECT_FALSE(KSound::isSuspended());
  // 150 is clamped to 100 (device scale 1000), never sent as 150 %.
  EXPECT_NE(g_musicCommands.back().find("volume to 1000"), std::string::npos) << g_musicCommands.back();
}

// F9 saves and F10 restores: slot 1 alone, 2 with Shift, 10 with Control.
TEST_F(Frame, SaveAndRestoreKeysChooseTheirSlotByModifier) {
  ASSERT_TRUE(start());
  const char *const kSlots[] = {"game01.sav", "game02.sav", "game10.sav"};
  for (const char *lpszSlot : kSlots) remove(stateFile(lpszSlot).c_str());
  const int32_t kF9 = kVkF1 + 8, kF10 = kVkF1 + 9;
  poll({kF9});
  poll({});
  poll({kVkShift, kF9});
  poll({});
  poll({kVkControl, kVkShift, kF9});
  poll({});
  for (const char *lpszSlot : kSlots) EXPECT_TRUE(KMiscTools::fileExists(stateFile(lpszSlot).c_str())) << lpszSlot;

  // A restore of a slot that is gone resets the game; the others restore.
  const char *const kFailed = "Game: failed to restore state, resetting";
  remove(stateFile("game02.sav").c_str());
  poll({kVkShift, kF10});
  EXPECT_EQ(log->count(kFailed), 1);
  poll({});
  poll({kF10});
  poll({});
  poll({kVkControl, kF10});
  EXPECT_EQ(log->count(kFailed), 1);
}

// A save file is data: F10 brings a saved table back without the code it
// held, which F9 names when it saves with the game log on.
TEST_F(Frame, RestoreKeyRunsNothingOfTheSave) {
  ASSERT_TRUE(start());
  player->_bActionLog = true;
  const int32_t kF9 = kVkF1 + 8, kF10 = kVkF1 + 9;
  ASSERT_TRUE(player->_lpGlobalScript->execute(
      "_Global.kept = 1 _Global.trap = setmetatable({}, {__persist = function() "
      "return function() trapped = true return {} end end})"));
  poll({kF9});
  poll({});
  EXPECT_EQ(log->count("the table '_Global' of the script 'global' holds a function"), 1);
  ASSERT_TRUE(player->_lpGlobalScript->execute("_Global = {}"));
  poll({kF10});
  EXPECT_EQ(log->count("Lua ERROR: global: the table '_Global' from "), 1);
  EXPECT_EQ(log->count("game01.sav holds code, which was left out"), 1);
  EXPECT_TRUE(player->_lpGlobalScript->execute("assert(trapped == nil and _Global.kept == 1 and _Global.trap == nil)"));
}

TEST_F(Frame, FunctionKeysActOncePerPress) {
  ASSERT_TRUE(start());
  poll({kVkF1});
  poll({kVkF1});  // the second poll of the same frame: still held
  EXPECT_TRUE(player->_bMouseOverBounds);
  poll({});
  poll({kVkF1});
  EXPECT_FALSE(player->_bMouseOverBounds);
  EXPECT_EQ(log->count("Game: show mouseover bounds on"), 1);
  EXPECT_EQ(log->count("Game: show mouseover bounds off"), 1);

  poll({kVkF1 + 1});
  EXPECT_TRUE(player->_bActionLog);
  EXPECT_EQ(log->count("Game: action log on"), 1);

  poll({kVkF1 + 2});
  EXPECT_TRUE(player->isTouchMode());
  EXPECT_EQ(log->count("Game: switch to touch mode"), 1);
  poll({});
  poll({kVkF1 + 2});
  EXPECT_FALSE(player->isTouchMode());
  EXPECT_EQ(log->count("Game: switch to desktop mode"), 1);

  // F5 with no jump-to name does nothing; with one it starts a switch.
  poll({});
  poll({kVkF1 + 4});
  EXPECT_EQ(log->count("Game: switch scene in layer"), 0);
  player->config().setJumpTo(1, "cellar");
  poll({kVkF1 + 5});
  EXPECT_EQ(log->count("Game: switch scene in layer 0 from hall to cellar"), 1);

  // F11 resets the whole game state and gives the shown scene a new one.
  player->setGlobalVariable("door", "open");
  poll({});
  poll({kVkF1 + 10});
  EXPECT_EQ(player->persistentState().globalVariableCount(), 0);
  CScene *lpHall = player->findScene("hall");
  ASSERT_NE(lpHall, nullptr);
  EXPECT_NE(lpHall->lpSceneState, nullptr);
  EXPECT_FALSE(lpHall->lpSceneState->szPendingTarget[0]);  // the switch F6 started is gone with the state
}

TEST_F(Frame, ASwitchInLayerZeroShowsAFrameBeforeItSwaps) {
  writeGameFile("data/scenes/cellar.ini", "[scene]\n");
  ASSERT_TRUE(start());
  CScene *lpHall = player->findScene("hall");
  ASSERT_NE(lpHall, nullptr);
  ASSERT_EQ(lpHall->nLayer, 0);
  player->switchSceneInLayer(lpHall, player->getSceneState("hall"), "cellar", 0, -1);
  EXPECT_TRUE(player->updateScene(lpHall, 0));  // the cut is done; the next update swaps
  // The frame drawn before the swap polls the function keys: F1 held now acts there.
  pointer.keysDown = {kVkF1};
  EXPECT_FALSE(player->updateScene(lpHall, 0));
  EXPECT_TRUE(player->_bMouseOverBounds);
  CScene *lpCellar = player->findScene("cellar");
  ASSERT_NE(lpCellar, nullptr);
  EXPECT_EQ(lpCellar->nLoadState.load(), CSCENE_INSERTED);
  EXPECT_EQ(lpCellar->nLayer, 0);
  EXPECT_STREQ(player->persistentState().layerScene(0), "cellar");
  EXPECT_EQ(lpHall->nLayer, -1);
}

TEST_F(Frame, AResetOrRestoreInTheFrameBeforeASwapEndsTheSwap) {
  // F11 and F10 (a save of the same main scene) in the frame a layer-0
  // switch draws free the state the switch belongs to: the switch ends there.
  writeGameFile("data/scenes/cellar.ini", "[scene]\n");
  ASSERT_TRUE(start());
  CScene *lpHall = player->findScene("hall");
  ASSERT_NE(lpHall, nullptr);
  poll({});
  poll({kVkF1 + 8});  // the save F10 reads back
  for (int32_t nKey : {kVkF1 + 10, kVkF1 + 9}) {
    poll({});
    ASSERT_EQ(lpHall->nLoadState.load(), CSCENE_INSERTED) << nKey;
    player->switchSceneInLayer(lpHall, player->getSceneState("hall"), "cellar", 0, -1);
    EXPECT_TRUE(player->updateScene(lpHall, 0)) << nKey;
    pointer.keysDown = {nKey};
    EXPECT_FALSE(player->updateScene(lpHall, 0)) << nKey;
    pointer.keysDown = {};
    EXPECT_EQ(lpHall->nLoadState.load(), CSCENE_INSERTED) << nKey;
    EXPECT_EQ(lpHall->nLayer, 0) << nKey;
    EXPECT_STREQ(player->persistentState().layerScene(0), "hall");
    ASSERT_NE(lpHall->lpSceneState, nullptr) << nKey;
    EXPECT_FALSE(lpHall->lpSceneState->szPendingTarget[0]) << nKey;
  }
}

TEST_F(Frame, ASceneReadAgainWhileHeldIsFreedAtTheNextFrame) {
  // A scene file grown newer is read again; the old object stays readable
  // for whoever holds it until the next frame begins.
  ASSERT_TRUE(start());
  writeGameFile("data/scenes/attic.ini", "[scene]\n");
  CScene *lpOld = player->requestScene("attic");
  player->finishSceneLoad(lpOld);
  ASSERT_EQ(lpOld->nLoadState.load(), CSCENE_FINISHED);
  lpOld->nFileTime -= 10;  // as if the file had been written since
  CScene *lpNew = player->requestScene("attic");
  ASSERT_NE(lpNew, nullptr);
  EXPECT_NE(lpNew, lpOld);
  EXPECT_EQ(player->findScene("attic"), lpNew);
  EXPECT_EQ(lpOld->nLoadState.load(), CSCENE_NEW);  // emptied, not freed
  EXPECT_EQ(lpOld->sprites.getHead(), nullptr);
  EXPECT_EQ(player->deferredDeletes().retiredSceneCount(), 1);
  player->finishSceneLoad(lpNew);
  player->renderFrame();
  EXPECT_EQ(player->deferredDeletes().retiredSceneCount(), 0);
}

TEST_F(Frame, CtrlEnterTogglesFullScreenOncePerPress) {
  ASSERT_TRUE(start());
  const char *lpszStart = player->readSetting("fullscreen");
  std::string first = lpszStart;
  std::string other = first == "0" ? "1" : "0";
  struct Step {
    std::vector<int32_t> keys;
    std::string expected;
  } steps[] = {
      {{kVkControl, kVkReturn}, other},  // pressed
      {{kVkControl, kVkReturn}, other},  // held: no second toggle
      {{kVkControl}, other},             // Enter let go, Ctrl held
      {{kVkControl, kVkReturn}, first},  // pressed again
  };
  for (const Step &step : steps) {
    pointer.keysDown = std::set<int32_t>(step.keys.begin(), step.keys.end());
    player->renderFrame();
    EXPECT_EQ(player->readSetting("fullscreen"), step.expected);
  }
}

// An element that counts the key releases the tree hands it.
class KeyCounter : public KUIElement {
public:
  using KUIElement::KUIElement;
  bool handleEvent(KEvent *lpEvent) override {
    if (lpEvent->type == K_EVENT_KEYUP) nKeysUp++;
    return false;
  }
  int32_t nKeysUp = 0;
};

TEST_F(Frame, UnderTheInputLockPointerEventsDoNotReachTheTreeButKeysDo) {
  ASSERT_TRUE(start());
  player->_bFirstTickInputBlock = false;
  KeyCounter *lpButton = new KeyCounter(KUIElement::getRootElement());
  lpButton->setSize(100, 100);
  lpButton->enableElementInput(true);
  struct Case {
    bool bLock;
    KUIElement *lpDown;
  } cases[] = {{true, nullptr}, {false, lpButton}};
  for (const Case &c : cases) {
    player->persistentState().setInputLock(c.bLock);
    pointer.nClientX = pointer.nClientY = 50;
    pointer.bLeftDown = true;
    KEvent down = mouseRecord(K_EVENT_MOUSEDOWN, 50, 50, K_LBUTTON);
    player->handleEvent(&down);
    EXPECT_EQ(KUIElement::getDownElement(), c.lpDown) << c.bLock;
    pointer.bLeftDown = false;
    KEvent up = mouseRecord(K_EVENT_MOUSEUP, 50, 50, K_LBUTTON);
    player->handleEvent(&up);
    int32_t nKeysUp = lpButton->nKeysUp;
    send(K_EVENT_KEYUP);
    EXPECT_EQ(lpButton->nKeysUp, nKeysUp + 1) << c.bLock;
  }
  delete lpButton;
}

TEST_F(Frame, TheClearIsSkippedOnlyWhenTheMainPictureCoversTheWindow) {
  // Its background, made at build time, is the size of the test window.
  writeGameFile("data/scenes/meadow.ini", "[scene]\nbrushes=meadow_brushes\n[sprite1]\nbrush=1\nid=1\n");
  writeGameFile("data/brushes/meadow_brushes.ini", "[brush1]\nid=1\n");
  ASSERT_TRUE(start());
  CScene *lpHall = player->findScene("hall");
  player->onFlagsGoing(lpHall);
  player->removeScene(lpHall);
  CScene *lpMeadow = player->requestScene("meadow");
  player->finishSceneLoad(lpMeadow);
  player->insertScene(lpMeadow, 0, true);
  player->persistentState().setLayerScene(0, "meadow");
  ASSERT_NE(lpMeadow->lpBackground, nullptr);
  ASSERT_NE(lpMeadow->lpMainSprite, nullptr);
  EXPECT_TRUE(player->backgroundCoversWindow(lpMeadow));  // no image element: nothing to check

  // The main sprite's picture placed by its image element.
  KUIImage *lpImage = new KUIImage(lpMeadow->lpContainer);
  lpMeadow->lpMainSprite->lpImage = lpImage;
  struct Case {
    float fX, fY;
    bool bCovers;
  } cases[] = {{0, 0, true}, {0.005f, 0, true}, {10, 0, false}, {0, -10, false}};
  for (const Case &c : cases) {
    lpImage->setPosition(c.fX, c.fY);
    EXPECT_EQ(player->backgroundCoversWindow(lpMeadow), c.bCovers) << c.fX << ", " << c.fY;
  }
  lpMeadow->lpMainSprite->lpImage = nullptr;
  delete lpImage;
  EXPECT_FALSE(player->backgroundCoversWindow(player->findScene("hall")));  // no background
}

}  // namespace
