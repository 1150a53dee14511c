/*
 * Writes a small game of two scenes to disk, starts it through the base fixture and drives it by
 * frames and key presses. startGame writes the scenes with their brushes and scripts, starts the
 * player and only then attaches the window input, which needs the player's window; endGame
 * detaches it again before stopping. Scripts report through the Lua function record, which appends
 * to the static list that SetUp empties. The module opener is installed before the game starts and
 * removed after it has ended, so the game's scripts find it in place.
 */
#include "tests/player/started_game_support.h"

#include "bindings/KBindingModule.h"
#include "lauxlib.h"
#include "lua.h"
#include "player/CScene.h"
#include "player/CScript.h"
#include "player/sprites/CSprite.h"
#include "render/KInput.h"

std::vector<std::string> StartedGameTest::recorded;
void (*StartedGameTest::lpOpenMore)(lua_State *L) = nullptr;

namespace {

// The Windows virtual-key code of F1. The other function keys follow it in order, so kF5 = 4 gives
// 0x74.
const int kVkF1 = 0x70;

// A plain 32 x 32 image brush, its pivot at the centre.
const char kBrushes[] =
    "[brush1]\nid=1\n[brush2]\nid=10\nname=plain\nframes=1\ntexsrcx1=0\ntexsrcy1=0\ntexsrcx2=32\ntexsrcy2=32\n"
    "texpivotx=16\ntexpivoty=16\n";

// Every scene and sprite script starts with these; the global script has
// neither, so a line a sprite runs that names them runs in its scene's script
// or its own, as a game's would.
const char kPrelude[] =
    "-- A call of the game's life cycle, recorded before and after with its result.\n"
    "function try(name, ...)\n"
    "  local g = engine.KGame_getGame()\n"
    "  record('call ' .. name)\n"
    "  local r = g[name](g, ...)\n"
    "  record('back ' .. name .. ' ' .. tostring(r))\n"
    "end\n"
    "function hop(name) engine.switchScene(engine.getCallerSprite(), name) end\n";

// A number is taken as its text; any other value that is not a string raises a Lua error before
// anything is appended.
int recordCall(lua_State *L) {
  StartedGameTest::recorded.push_back(luaL_checkstring(L, 1));
  return 0;
}

// The module as the game's entry opens it, and the test's functions.
int openGameModule(lua_State *L) {
  luaopen_engine(L);
  // Drops the argument and whatever the module left, so lpOpenMore starts on an empty stack.
  lua_settop(L, 0);
  lua_register(L, "record", recordCall);
  if (StartedGameTest::lpOpenMore) StartedGameTest::lpOpenMore(L);
  return 0;
}

}  // namespace

void StartedGameTest::writeScene(const std::string &name, const std::string &sprites, const std::string &script,
                                 const std::string &brushes) {
  writeGameFile("data/scenes/" + name + ".ini", "[scene]\nbrushes=" + name + "_brushes\nscript1=" + name +
                                                    ".lua\nstreambackground=1\n" + sprites);
  writeGameFile("data/brushes/" + name + "_brushes.ini", kBrushes + brushes);
  writeGameFile("data/scripts/" + name + ".lua", kPrelude + script + "\n");
}

void StartedGameTest::SetUp() {
  PlayerTest::SetUp();
  recorded.clear();
  CScript::setModuleOpener(openGameModule);
  // Fewer frames for a scene's fade.
  g_windowScript.dFrameTime = 50;
  writeGameFile("data/game/game.ini", "[config]\nstartscene=room\n[debug]\njumpto1=next\njumpto2=room\n");
}

void StartedGameTest::TearDown() {
  endGame();
  PlayerTest::TearDown();
  CScript::setModuleOpener(nullptr);
}

bool StartedGameTest::startGame(const GameScripts &scripts) {
  std::string sprite = "[sprite1]\nname=s1\nid=1\nbrush=10\nscript1=probe.lua\n" + scripts.keys;
  // This has to come before roomSprites, which may open [sprite2]: lines after that header would
  // belong to the other sprite.
  if (!scripts.keyAction.empty()) sprite += "key2actiontype=8\nkey2actionparam=" + scripts.keyAction + "\n";
  writeScene("room", sprite + scripts.roomSprites, scripts.room, scripts.roomBrushes);
  writeScene("next", "[sprite1]\nname=s2\nid=2\nbrush=10\n" + scripts.nextSprites, scripts.next);
  writeGameFile("data/scripts/probe.lua", kPrelude + scripts.sprite + "\n");
  if (!start()) return false;
  input.attach(player->getKWindow());
  player->_bFirstTickInputBlock = false;
  return true;
}

void StartedGameTest::frames(int nCount) {
  // The player is tested before each frame, so a missing one runs none.
  for (int i = 0; i < nCount && player; i++) player->renderFrame();
}

void StartedGameTest::pressFunctionKey(int nIndex) {
  input.hold(kVkF1 + nIndex, true);
  frames(1);
  input.hold(kVkF1 + nIndex, false);
  frames(1);
}

// Takes 90 frames: 80 plain ones and two for each of the five keys. The save is made after the 20
// frames that follow F5, and loaded 20 frames after the jump back.
void StartedGameTest::playOn() {
  frames(10);
  pressFunctionKey(kF5);
  frames(20);
  pressFunctionKey(kF9);
  pressFunctionKey(kF6);
  frames(20);
  pressFunctionKey(kF10);
  frames(20);
  pressFunctionKey(kF11);
  frames(10);
}

bool StartedGameTest::stillPlaying() {
  if (!player || !player->getKWindow()) return false;
  // An empty layer name is not looked up, and a scene that is found but not yet inserted does not
  // count as playing.
  const char *lpszMain = player->persistentState().layerScene(0);
  CScene *lpMain = lpszMain[0] ? player->findScene(lpszMain) : nullptr;
  return lpMain && lpMain->nLoadState.load() == CSCENE_INSERTED;
}

void StartedGameTest::endGame() {
  if (!player) return;
  input.detach();
  stop();
}

CSprite *StartedGameTest::roomSprite() {
  CScene *lpRoom = player ? player->findScene("room") : nullptr;
  return lpRoom ? CScene::findSpriteByName(lpRoom, "s1") : nullptr;
}

std::vector<std::string> StartedGameTest::lines(const std::string &prefix) {
  std::vector<std::string> found;
  for (const std::string &entry : log->entries()) {
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix;
    // an empty one returns the whole log.
    if (entry.rfind(prefix, 0) == 0) found.push_back(entry);
  }
  return found;
}
