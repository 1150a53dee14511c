// The started player with the real action language, scenes of the test's
// own read from files, and Lua scripts that record what they are called with
// and can delete the sprite that calls them.
#ifndef SPRITE_ACTION_SUPPORT_H
#define SPRITE_ACTION_SUPPORT_H

#include <string>
#include <vector>

#include "player/sprites/CSpriteEventAction.h"
#include "tests/player/player_test_support.h"

class CScene;
class CSprite;
struct lua_State;

// Every record(text) of the scripts, in order.
extern std::vector<std::string> g_recorded;
// A module opener for the scripts: the test's functions with the real module
// `engine`, as the game's scripts get it (the fixture opens the test's alone).
int openTestModuleWithEngine(lua_State *L);

class SpriteActionsTest : public PlayerTest {
protected:
  void SetUp() override;
  void TearDown() override;

  // The scene with the sprite sections and the brushes after brush 1 (the
  // streamed background), its script the Lua text given; loaded, and shown
  // in the layer unless nLayer is -1. Brush ids whose "font" the test
  // lists get a font with no pages, so their sprites are rich texts.
  CScene *show(const std::string &name, const std::string &sprites, const std::string &brushes,
               const std::string &script = "", int32_t nLayer = 1, const std::vector<int> &fontBrushes = {});
  // The first sprite of the scene with the name.
  CSprite *sprite(CScene *lpScene, const char *lpszName);
  // Runs one action for the sprite (as an action of a key that became current: bKeyAction).
  void act(CSprite *lpSprite, int32_t nType, const char *lpszParam, bool bKeyAction = false);
  // The game's log lines that begin with the prefix, in order.
  std::vector<std::string> lines(const std::string &prefix = "Game: ");
  // The records of the scene's action log, as "kind sprite-id text1".
  std::vector<std::string> records(CScene *lpScene);
};

// A sprite section: "[sprite<n>]" named s<id> with the hexadecimal id.
std::string spriteSection(int n, const std::string &id, const std::string &extra);
// Brush 10: a plain 32 x 32 image brush with its pivot at the centre.
extern const char kPlainBrush[];

#endif
