// What the player made, scripts may change but never free: game scripts with
// the real module take the player's elements out of the tree, put them under
// holders of their own and clean the orphans and the tree up, in the middle
// of a frame; the game then plays on through frames, a scene switch, F10,
// F11 and its end. Under the address sanitizer any element freed while the
// player held it stops the program.
#include <string>
#include <vector>

#include "player/CScene.h"
#include "player/CScript.h"
#include "player/sprites/CSprite.h"
#include "player/sprites/CSpriteHandle.h"
#include "render/KInput.h"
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
  CScene *showScenes() {
    const std::string brushes = std::string(kPlainBrush) + "[brush3]\nid=11\nname=face\n" +
                                "[brush4]\nid=12\nname=slide\nmode=hslide\nframes=1\ntexsrcx2=32\ntexsrcy2=32\n";
    CScene *lpLobby = show("lobby",
                           spriteSection(1, "1", "brush=10\n") + "[sprite2]\nname=__texttag_star\nid=2\nbrush=10\n" +
                               spriteSection(3, "3", "brush=11\nkeys=1\nkey1rectx2=200\nkey1recty2=40\n") +
                               spriteSection(4, "4", "brush=12\n"),
                           brushes, kLobbyScript, 1, {11});
    if (CSprite *lpText = sprite(lpLobby, "s3")) lpText->setText("a star <img name=\"star\"/> here");
    show("veil", spriteSection(1, "1", "brush=10\n"), kPlainBrush, "", 2);
    show("arcade", "[sprite1]\nname=screen\nid=1\nbrush=10\ndisplayhandler=display_gamescreen\n", kPlainBrush, "", 3);
    show("next", spriteSection(1, "1", "brush=10\n"), kPlainBrush, "", -1);
    return lpLobby;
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
      ASSERT_TRUE(start());
      player->_bFirstTickInputBlock = false;
      player->_bActionLog = true;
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

}  // namespace
