// What the player made, scripts may change but never free: game scripts with
// the real module take the player's elements out of the tree, put them under
// holders of their own and clean the orphans and the tree up, in the middle
// of a frame; the game then plays on through frames, a scene switch, F10,
// F11 and its end. And what a scene owns dies with it: its sprites' elements
// wherever scripts put them, with leave actions and finalizers that try to
// free or show what is being taken apart. Under the address sanitizer any
// element freed while the player held it stops the program.
#include <algorithm>
#include <string>
#include <vector>

#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/CScript.h"
#include "player/sprites/CSprite.h"
#include "player/sprites/CSpriteHandle.h"
#include "render/KEvent.h"
#include "render/KInput.h"
#include "render/KWindow.h"
#include "tests/player/sprite_action_support.h"
#include "tests/render/input_test_support.h"
#include "ui/KUIElement.h"

namespace {

const int32_t kVkF9 = 0x78, kVkF10 = 0x79, kVkF11 = 0x7A;

// The lobby's script runs what the test arms when a sprite's flags change.
const char kLobbyScript[] =
    "armed = nil\n"
    "function onNewSpriteFlags(s) if armed then local f = armed armed = nil f() record('done') end end\n";

class HeldElements : public SpriteActionsTest {
protected:
  void SetUp() override {
    SpriteActionsTest::SetUp();
    CScript::setModuleOpener(openTestModuleWithEngine);
    KInput::setPointer(&pointer);
  }
  void TearDown() override {
    SpriteActionsTest::TearDown();
    KInput::setPointer(nullptr);
  }

  // The game started again after a case ended it, as the fixture starts it.
  bool startAgain() {
    if (!start()) return false;
    player->_bFirstTickInputBlock = false;
    player->_bActionLog = true;
    return true;
  }
  void frames(int n) {
    for (int i = 0; i < n; i++) player->renderFrame();
  }
  void press(int32_t nKey) {
    pointer.keysDown = {nKey};
    frames(1);
    pointer.keysDown = {};
    frames(1);
  }
  // The lobby with a plain sprite, an inline picture's sprite, the rich text
  // showing it and a slider (layer 1, where the gesture area drives its
  // container); an overlay in layer 2; the mini-game's screen in layer 3;
  // the scene the lobby switches to, loaded.
  // Brush ids are hexadecimal: the rich text's brush, 11, is 0x11. Sections
  // given are added to the lobby's and the overlay's.
  CScene *showScenes(const std::string &lobbySprites = "", const std::string &veilSprites = "") {
    const std::string brushes = std::string(kPlainBrush) + "[brush3]\nid=11\nname=face\n" +
                                "[brush4]\nid=12\nname=slide\nmode=hslide\nframes=1\ntexsrcx2=32\ntexsrcy2=32\n";
    CScene *lpLobby = show("lobby",
                           spriteSection(1, "1", "brush=10\n") + "[sprite2]\nname=__texttag_star\nid=2\nbrush=10\n" +
                               spriteSection(3, "3", "brush=11\nkeys=1\nkey1rectx2=200\nkey1recty2=40\n") +
                               spriteSection(4, "4", "brush=12\n") + lobbySprites,
                           brushes, kLobbyScript, 1, {0x11});
    if (CSprite *lpText = sprite(lpLobby, "s3")) {
      EXPECT_NE(lpText->lpRichText, nullptr);
      lpText->setText("a star <img name=\"star\"/> here");
    }
    show("veil", spriteSection(1, "1", "brush=10\n") + veilSprites, kPlainBrush, "", 2);
    show("arcade", "[sprite1]\nname=screen\nid=1\nbrush=10\ndisplayhandler=display_gamescreen\n", kPlainBrush, "", 3);
    show("next", spriteSection(1, "1", "brush=10\n"), kPlainBrush, "", -1);
    return lpLobby;
  }

  // The pointer over the sprite's element, handed to the window as a move,
  // with the input layer started on the window so that the frames' pointer
  // walks find it there too; true when the element is then the one under
  // the pointer. The input layer stops with the game (stop below).
  bool hover(CSprite *lpSprite) {
    if (!lpSprite || !lpSprite->lpContainer) return false;
    KInput::initialize(player->getKWindow());
    KRectangle rc = lpSprite->lpContainer->getAbsBoundingRect();
    pointer.nClientX = (int32_t)((rc.x1 + rc.x2) / 2);
    pointer.nClientY = (int32_t)((rc.y1 + rc.y2) / 2);
    KInput::markPointerStale();
    KEvent move = mouseRecord(K_EVENT_MOUSEMOVE, pointer.nClientX, pointer.nClientY);
    player->getKWindow()->dispatchEvent(&move);
    return KUIElement::getMousedOverElement() == lpSprite->lpContainer;
  }
  void stop() {
    KInput::cleanup();
    SpriteActionsTest::stop();
  }
  // The elements named for the scene's sprites ("sprite_<scene>_...") at or
  // below the element (null: the root).
  static int elementsOf(const char *lpszScene, KUIElement *lpFrom = nullptr) {
    const std::string prefix = std::string("sprite_") + lpszScene + "_";
    int nFound = 0;
    std::vector<KUIElement *> pending = {lpFrom ? lpFrom : KUIElement::getRootElement()};
    while (!pending.empty()) {
      KUIElement *lpElement = pending.back();
      pending.pop_back();
      if (!lpElement) continue;
      if (std::string(lpElement->getName()).rfind(prefix, 0) == 0) nFound++;
      for (KUIElement *lpChild = lpElement->getFirstChildElement(); lpChild; lpChild = lpChild->getNextSiblingElement())
        pending.push_back(lpChild);
    }
    return nFound;
  }

  TestPointer pointer;
};

TEST_F(HeldElements, ScriptsMayMoveThePlayersElementsButNeverFreeThem) {
  struct Case {
    const char *lpszName;
    const char *lpszScript;  // run with the sprite s1 of the lobby as the caller
    bool bKeyAction;         // run by a key action, not by the flags' callback
    std::vector<std::string> lines;  // logged, "UI: " lines; one ending in '*' is matched up to it
    const char *lpszParent;  // the name of the parent s1's element has then ("": the root)
  };
  const std::string kSpriteHeld = "UI: element 'sprite_lobby_s1' is held by its maker and stays in the tree, ignored";
  const Case cases[] = {
      {"detached and the orphans cleaned",
       "local c = engine.getCallerElement() c:setParentElement(nil) engine.KUIElement_cleanupOrphans()", false,
       {kSpriteHeld}, "scenecontainer_lobby"},
      {"the same from a key action",
       "local c = engine.getCallerElement() c:setParentElement(nil) engine.KUIElement_cleanupOrphans()", true,
       {kSpriteHeld}, "scenecontainer_lobby"},
      {"moved under the root, its scene's container detached",
       "local c = engine.getCallerElement() local s = c:getParentElement() "
       "c:setParentElement(engine.KUIElement_getRootElement()) s:setParentElement(nil) engine.KUIElement_cleanupOrphans()",
       false, {"UI: element 'scenecontainer_lobby' is held in place by its maker, ignored"}, ""},
      {"put under a holder of the script's, collected",
       "local h = engine.KUIElement(nil) engine.getCallerElement():setParentElement(h) h = nil collectgarbage('collect')",
       false, {kSpriteHeld}, "scenecontainer_lobby"},
      {"put under a holder in the tree, which leaves it",
       "local h = engine.KUIElement(engine.KUIElement_getRootElement()) h:setName('holder') "
       "engine.getCallerElement():setParentElement(h) h:setParentElement(nil) h = nil collectgarbage('collect') "
       "engine.KUIElement_cleanupOrphans()",
       false, {"UI: element 'holder' holds 'sprite_lobby_s1', held by its maker, and stays in the tree, ignored"}, "holder"},
      {"put inside the overlay's sprite",
       "engine.getCallerElement():setParentElement(engine.KUIElement_getElementByName('sprite_veil_s1'))", false, {},
       "sprite_veil_s1"},
      {"put inside a slider's part, the slider then rebuilt",
       "local s = engine.KUISlider_isSlider(engine.KUIElement_getElementByName('sprite_lobby_s4')) "
       "engine.getCallerElement():setParentElement(s:getFirstChildElement()) "
       "engine.applyBrush(engine.getSprite('lobby', 's4'), engine.getSprite('lobby', 's1'))",
       false, {}, "scenecontainer_lobby"},
      {"the cursor container",
       "engine.KUIElement_getElementByName('__cursor_container'):setParentElement(nil) engine.KUIElement_cleanupOrphans()",
       false, {"UI: element '__cursor_container' is held in place by its maker, ignored"}, "scenecontainer_lobby"},
      {"the overlay's sprite and container",
       "engine.KUIElement_getElementByName('sprite_veil_s1'):setParentElement(nil) "
       "engine.KUIElement_getElementByName('scenecontainer_veil'):setParentElement(nil) engine.KUIElement_cleanupOrphans()",
       false,
       {"UI: element 'sprite_veil_s1' is held by its maker and stays in the tree, ignored",
        "UI: element 'scenecontainer_veil' is held in place by its maker, ignored"},
       "scenecontainer_lobby"},
      {"the rich text's inline sprite",
       "engine.KUIElement_getElementByName('sprite_lobby___texttag_star'):setParentElement(nil) "
       "engine.KUIElement_cleanupOrphans()",
       false, {"UI: element 'sprite_lobby___texttag_star' is held by its maker and stays in the tree, ignored"},
       "scenecontainer_lobby"},
      {"the mini-game's screen",
       "engine.KUIElement_getElementByName('sprite_arcade_screen'):setParentElement(nil) engine.KUIElement_cleanupOrphans()",
       false, {"UI: element 'sprite_arcade_screen' is held by its maker and stays in the tree, ignored"},
       "scenecontainer_lobby"},
      {"the whole tree cleaned up", "engine.KUIElement_cleanup()", false, {"UI: element '' holds '*"},
       "scenecontainer_lobby"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    if (!player) {
      ASSERT_TRUE(startAgain());
    }
    CScene *lpLobby = showScenes();
    press(kVkF9);  // a save for F10 to read back
    CSpriteHandle s1(sprite(lpLobby, "s1"));
    ASSERT_TRUE(s1.get() && s1.get()->lpContainer);

    g_recorded.clear();
    log->take();
    if (c.bKeyAction) {
      act(s1.get(), 8, c.lpszScript, true);
    } else {
      lpLobby->lpScripts[0]->execute((std::string("armed = function() ") + c.lpszScript + " end").c_str());
      s1.get()->nFlags ^= 1;  // heard in the next frame's update
    }
    frames(3);
    EXPECT_EQ(g_recorded, c.bKeyAction ? std::vector<std::string>{} : std::vector<std::string>{"done"});
    std::vector<std::string> logged = lines("UI: ");
    ASSERT_EQ(logged.size(), c.lines.size());
    for (size_t i = 0; i < logged.size(); i++) {
      const std::string &want = c.lines[i];
      if (want.back() == '*') EXPECT_EQ(logged[i].substr(0, want.size() - 1), want.substr(0, want.size() - 1));
      else EXPECT_EQ(logged[i], want);
    }
    // The game plays on: the sprite keeps its element where the script left it.
    CSprite *lpSprite = s1.get();
    ASSERT_NE(lpSprite, nullptr);
    ASSERT_NE(lpSprite->lpContainer, nullptr);
    KUIElement *lpParent = lpSprite->lpContainer->getParentElement();
    ASSERT_NE(lpParent, nullptr);
    EXPECT_STREQ(lpParent->getName(), c.lpszParent);
    for (const char *lpszName : {"__cursor_container", "scenecontainer_lobby", "sprite_lobby___texttag_star",
                                 "sprite_lobby_s4", "scenecontainer_veil", "sprite_veil_s1", "sprite_arcade_screen"})
      EXPECT_NE(KUIElement::getElementByName(lpszName), nullptr) << lpszName;

    // The lobby leaves: its sprites' elements go with it, wherever a script put them.
    player->switchSceneInLayer(lpLobby, lpLobby->lpSceneState, "next", 0, -1);
    frames(3);
    EXPECT_NE(lpLobby->nLoadState.load(), CSCENE_INSERTED);
    EXPECT_EQ(player->findScene("next")->nLoadState.load(), CSCENE_INSERTED);
    EXPECT_EQ(KUIElement::getElementByName("sprite_lobby_s1"), nullptr);
    EXPECT_EQ(KUIElement::getElementByName("scenecontainer_lobby"), nullptr);
    press(kVkF10);
    press(kVkF11);
    frames(2);
    stop();  // the game's end
  }
}

// A scene that leaves its layer or is released takes every element of its
// sprites along, wherever scripts put them, and nothing of another scene:
// other scenes' sprites inside go home first. No game code runs while it is
// taken apart: the pointer lets go of its sprites before, and its scripts'
// finalizers cannot show it again while it is released. After each case
// the game plays on: frames, the lobby back, F9, F10 and the game's end.
TEST_F(HeldElements, ALeavingSceneTakesItsSpritesElementsAlongAndNothingElse) {
  enum Leave { kSwitch, kClose, kRestore, kEnd, kOverlayCloses };
  struct Case {
    const char *lpszName;
    const char *lpszScript;  // run in the lobby's script before the leave
    Leave leave;
    bool bHover;             // the pointer over s5, whose leave action frees s1's element
    bool bVeilHome;          // the overlay's s1 must be home afterwards, with nothing of the lobby
    bool bFinalizer;         // s8's script keeps a value whose finalizer shows the lobby
  };
  // s6 under s9 and s7 under s6; s5 a clickable sprite whose leave action
  // takes s1's element out of the tree and cleans the orphans; s8's script
  // may keep a value whose finalizer plays the overlay's s2, whose second
  // key shows the lobby.
  const std::string lobbySprites =
      spriteSection(5, "5", "brush=10\nkey1anchorx=600\nkey1anchory=600\neventaction2type=8\neventaction2param="
                            "local e = engine.KUIElement_getElementByName('sprite_lobby_s1') "
                            "if e then e:setParentElement(nil) engine.KUIElement_cleanupOrphans() end record('left')\n") +
      spriteSection(6, "6", "brush=10\nparent=9\n") + spriteSection(7, "7", "brush=10\nparent=6\n") +
      spriteSection(8, "8", "brush=10\nscript1=finalizer.lua\n") + spriteSection(9, "9", "brush=10\n");
  const std::string veilSprites =
      spriteSection(2, "2", "brush=10\nkeys=2\nkey2time=100\nkey2actiontype=15\nkey2actionparam=lobby:1\n");
  const char kFinalizer[] =
      "keep = newproxy(true)\n"
      "getmetatable(keep).__gc = function() engine.playKeys(engine.getSprite('veil', 's2'), 2, 2) "
      "record('finalized') end\n";
  const char kIntoOverlay[] =
      "local v = engine.KUIElement_getElementByName('sprite_veil_s1') "
      "v:setParentElement(engine.KUIElement_getElementByName('scenecontainer_lobby')) "
      "engine.KUIElement_getElementByName('sprite_lobby_%s'):setParentElement(v)";
  char szRichText[400], szPlain[400];
  snprintf(szRichText, sizeof(szRichText), kIntoOverlay, "s3");
  snprintf(szPlain, sizeof(szPlain), kIntoOverlay, "s1");
  // s6 in the overlay's container with a chain of the script's below it, as
  // deep as the tree goes: its way home, under s9, is one level too deep.
  const char kDeepInOverlay[] =
      "local e = engine.KUIElement_getElementByName('sprite_lobby_s6') "
      "e:setParentElement(engine.KUIElement_getElementByName('scenecontainer_veil')) "
      "for i = 1, 1021 do e = engine.KUIElement(e) end";
  const char kStray[] =
      "engine.KUIElement_getElementByName('sprite_lobby_s1'):setParentElement(engine.KUIElement_getRootElement())";
  const Case cases[] = {
      {"an overlay's sprite in the lobby's container holds the lobby's rich text", szRichText, kSwitch, false, true, false},
      {"the same with a plain image", szPlain, kSwitch, false, true, false},
      {"the same with the rich text: a restore", szRichText, kRestore, false, true, false},
      {"a lobby sprite's way home refused: it lets go, its child goes home", kDeepInOverlay, kOverlayCloses, false, false,
       false},
      {"a stray, the pointer over a sprite whose leave frees it: a close", kStray, kClose, true, false, false},
      {"the same: a restore", kStray, kRestore, true, false, false},
      {"the same: the game's end", kStray, kEnd, true, false, false},
      {"a finalizer shows the lobby while it is released", "", kSwitch, false, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    if (!player) {
      ASSERT_TRUE(startAgain());
    }
    writeGameFile("data/scripts/finalizer.lua", c.bFinalizer ? kFinalizer : "keep = nil\n");
    CScene *lpLobby = showScenes(lobbySprites, veilSprites);
    CScene *lpVeil = player->findScene("veil");
    ASSERT_NE(lpVeil, nullptr);
    player->persistentState().setLayerScene(1, "lobby");  // as if switched to: saved and restored there
    frames(1);
    press(kVkF9);  // a save with the lobby in its layer
    g_recorded.clear();
    log->take();
    const int nVeilChildren = KUIElement::getElementByName("sprite_veil_s1")->getChildrenCount();
    if (c.lpszScript[0]) lpLobby->lpScripts[0]->execute(c.lpszScript);
    if (c.bHover) {
      ASSERT_TRUE(hover(sprite(lpLobby, "s5")));
    }

    switch (c.leave) {
      case kSwitch:
        player->switchSceneInLayer(lpLobby, lpLobby->lpSceneState, "next", 0, -1);
        frames(3);
        break;
      case kClose:
        lpLobby->lpSceneState->bCloseRequested = 1;
        frames(3);

        break;
      case kRestore:
        // The lobby goes out and in again.
        press(kVkF10);
        break;
      case kEnd:
        stop();
        EXPECT_EQ(std::count(g_recorded.begin(), g_recorded.end(), "left"), 1);
        continue;
      case kOverlayCloses:
        lpVeil->lpSceneState->bCloseRequested = 1;
        frames(3);
        break;
    }
    EXPECT_EQ(std::count(g_recorded.begin(), g_recorded.end(), "left"), c.bHover ? 1 : 0);
    if (c.bFinalizer) {
      // The lobby's finalizer ran as it was released, and could not show it.
      EXPECT_EQ(std::count(g_recorded.begin(), g_recorded.end(), "finalized"), 1);
      EXPECT_EQ(lines("Game: scene lobby is being released"),
                std::vector<std::string>{"Game: scene lobby is being released, not shown"});

    }
    if (c.leave == kOverlayCloses) {
      EXPECT_NE(lpVeil->nLoadState.load(), CSCENE_INSERTED);
      CSprite *lpS6 = sprite(lpLobby, "s6"), *lpS7 = sprite(lpLobby, "s7");
      ASSERT_TRUE(lpS6 && lpS7);
      EXPECT_EQ(lpS6->lpContainer, nullptr);
      EXPECT_EQ(KUIElement::getElementByName("sprite_lobby_s7"), lpS7->lpContainer);
      ASSERT_NE(lpS7->lpContainer, nullptr);
      EXPECT_STREQ(lpS7->lpContainer->getParentElement()->getName(), "scenecontainer_lobby");
      // And now the lobby leaves too.
      player->switchSceneInLayer(lpLobby, lpLobby->lpSceneState, "next", 0, -1);
      frames(3);
    }
    if (c.leave != kRestore) {
      EXPECT_NE(lpLobby->nLoadState.load(), CSCENE_INSERTED);
      EXPECT_EQ(elementsOf("lobby"), 0);
    }
    if (c.bVeilHome) {
      KUIElement *lpHome = KUIElement::getElementByName("sprite_veil_s1");
      ASSERT_NE(lpHome, nullptr);
      EXPECT_STREQ(lpHome->getParentElement()->getName(), "scenecontainer_veil");
      EXPECT_EQ(lpHome->getChildrenCount(), nVeilChildren);
      EXPECT_EQ(elementsOf("lobby", lpHome), 0);
    }
    frames(2);
    // The lobby comes back, and the game plays on to its end.
    if (CScene *lpNext = player->findScene("next"); lpNext && lpNext->nLoadState.load() == CSCENE_INSERTED) {
      player->switchSceneInLayer(lpNext, lpNext->lpSceneState, "lobby", 0, -1);
      frames(3);
    } else if (lpLobby->nLoadState.load() != CSCENE_INSERTED) {
      player->finishSceneLoad(player->requestScene("lobby"));
      player->insertScene(lpLobby, 1, true);
    }
    EXPECT_EQ(player->findScene("lobby")->nLoadState.load(), CSCENE_INSERTED);
    EXPECT_NE(KUIElement::getElementByName("sprite_lobby_s1"), nullptr);
    press(kVkF9);
    press(kVkF10);
    frames(2);
    stop();
  }
}

}  // namespace
