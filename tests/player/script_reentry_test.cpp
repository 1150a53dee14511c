// Game scripts that run the game's life cycle (a frame, the load, the
// teardown, the window) from inside a frame, a load or a handler: each call
// is refused with one log line and changes nothing, the script goes on, and
// the game plays on through frames, scene switches, a save, its load, a reset
// and its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "player/CScene.h"
#include "player/sprites/CSprite.h"
#include "render/KEvent.h"
#include "tests/player/started_game_support.h"

namespace {

using ScriptReentry = StartedGameTest;

std::string refusal(const std::string &name) {
  return "Lua: " + name + " is refused: the game is in a frame, a load or a handler, WARNING";
}

struct ReentryCase {
  const char *lpszWhat;
  GameScripts scripts;
  std::vector<std::string> results;  // "back ..." records that must be among those made
};

// Scripts with the one piece given, placed where the member says.
GameScripts with(std::string GameScripts::*lpPiece, const std::string &lua) {
  GameScripts scripts;
  scripts.*lpPiece = lua;
  return scripts;
}

TEST_F(ScriptReentry, TheLifeCycleIsRefusedFromInsideTheGame) {
  GameScripts leaving;
  leaving.room = "function onLeaveScene() try('renderFrame') end";
  leaving.next = leaving.room;
  auto keyAction = &GameScripts::keyAction, sprite = &GameScripts::sprite, room = &GameScripts::room,
       next = &GameScripts::next;
  const ReentryCase cases[] = {
      // The nested frames would finish the switch and close the script's own state under it.
      {"a key action switches the scene and renders 60 frames",
       with(keyAction, "hop('next') for i = 1, 60 do try('renderFrame') end"), {"back renderFrame nil"}},
      {"a sprite's script runs the game as its flags change",
       with(sprite, "function onNewSpriteFlags(f) if f ~= '' then try('run') end end"), {"back run nil"}},
      {"a posted call loads the game", with(room, "function later() try('loadGame') end"), {"back loadGame false"}},
      {"a drop unloads the game", with(room, "function onDropSource(n) try('unloadGame') end"),
       {"back unloadGame nil"}},
      {"a scene's first lines open a window", with(next, "try('createGameWindow')"), {"back createGameWindow nil"}},
      {"entering a scene destroys the window",
       with(next, "function onEnterScene() try('destroyGameWindow', engine.KGame_getGame():getKWindow()) end"),
       {"back destroyGameWindow nil"}},
      {"leaving a scene, also at the game's end, renders a frame", leaving, {"back renderFrame nil"}},
      {"a key action starts, sets up and takes down the game",
       with(keyAction, "try('main') try('initialize') try('cleanup')"),
       {"back main nil", "back initialize false", "back cleanup nil"}},
  };
  for (const ReentryCase &c : cases) {
    SCOPED_TRACE(c.lpszWhat);
    recorded.clear();
    log->take();
    ASSERT_TRUE(startGame(c.scripts));
    // Key 2 (a key action, new flags) comes in the second frame.
    frames(4);
    player->postCallToSceneScript(player->findScene("room"), "later", nullptr);
    frames(2);
    // A dragged sprite is dropped by the next press (a window event).
    CSprite *lpSprite = roomSprite();
    ASSERT_NE(lpSprite, nullptr);
    player->dragSprite(lpSprite, "gem");
    input.mouse(K_EVENT_MOUSEDOWN, 400, 500);
    input.mouse(K_EVENT_MOUSEUP, 400, 500);
    playOn();
    EXPECT_TRUE(stillPlaying());
    EXPECT_TRUE(player->_bGameLoaded);
    endGame();

    // Every call was refused once and the script went on after it.
    std::vector<std::string> calls;
    for (const std::string &record : recorded) {
      if (record.rfind("call ", 0) == 0) calls.push_back(record.substr(5));
    }
    EXPECT_FALSE(calls.empty());
    for (const char *lpszName : {"main", "initialize", "cleanup", "createGameWindow", "loadGame", "run", "renderFrame",
                                 "unloadGame", "destroyGameWindow"}) {
      const std::string name = lpszName;
      long nCalls = std::count(calls.begin(), calls.end(), name);
      EXPECT_EQ((long)lines(refusal(name)).size(), nCalls) << name;
      long nBacks = std::count_if(recorded.begin(), recorded.end(), [&](const std::string &record) {
        return record.rfind("back " + name + " ", 0) == 0;
      });
      EXPECT_EQ(nBacks, nCalls) << name;
    }
    for (const std::string &result : c.results)
      EXPECT_NE(std::find(recorded.begin(), recorded.end(), result), recorded.end()) << result;
    EXPECT_TRUE(lines("Lua ERROR").empty()) << lines("Lua ERROR")[0];
  }
}

}  // namespace
