// The game started as the entry starts it, on two scenes of the test's own
// ("room", the start scene, and "next") whose scripts reach the real module
// and record(text); frames, function keys and window input as the player
// gives them, and the rest of a round of play after whatever the test did.
#ifndef STARTED_GAME_SUPPORT_H
#define STARTED_GAME_SUPPORT_H

#include <string>
#include <vector>

#include "tests/player/player_test_support.h"
#include "tests/player/window_input_support.h"

class CScene;
class CSprite;
struct lua_State;

// What the scenes' Lua is, placed where the player runs it.
struct GameScripts {
  std::string room;         // functions of the start scene's script
  std::string next;         // lines of the other scene's script
  std::string sprite;       // functions of the script of room's sprite "s1"
  std::string keyAction;    // a Lua action of s1's key 2 (a key action)
  std::string keys = "keys=3\nkey2time=100\nkey3time=200\nkey2flags=1\n";  // s1's keys
  std::string roomSprites;  // more sprite sections of the start scene, from [sprite2] on
  std::string nextSprites;  // more sprite sections of the other scene, from [sprite2] on
  std::string roomBrushes;  // more brush sections of the start scene, from [brush3] on
};

class StartedGameTest : public PlayerTest {
protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the scenes and starts the game on "room"; false when it did not start.
  bool startGame(const GameScripts &scripts);
  void frames(int nCount);
  // F1 + nIndex down for one frame and up for the next.
  void pressFunctionKey(int nIndex);
  enum { kF5 = 4, kF6 = 5, kF9 = 8, kF10 = 9, kF11 = 10 };
  // The rest of a round of play: frames, a jump to the other scene (F5),
  // a save (F9), a jump back (F6), the save's load (F10), the game state's
  // reset (F11), frames.
  void playOn();
  // A window and a main scene shown in its layer.
  bool stillPlaying();
  // Ends the game as the entry does.
  void endGame();
  CSprite *roomSprite();
  std::vector<std::string> lines(const std::string &prefix);
  // A scene of the test's own beside those two: its file, brushes and script
  // (the prelude, then the lines given).
  static void writeScene(const std::string &name, const std::string &sprites, const std::string &script,
                         const std::string &brushes = "");

  WindowInput input;

public:
  // Every record(text) of the scripts, in order.
  static std::vector<std::string> recorded;
  // Called with every game script's state after the module is opened.
  static void (*lpOpenMore)(lua_State *L);
};

#endif
