// The robustness run's seeded calls made by the game's own scripts while a
// frame is under way: a sprite's script as its flags change and a key action,
// both on keys that come round again and again, call rows of the module with
// wrong, nil, cleared and reused values (the sprite, its elements, its
// scene's container and the scenes' names among them), then the game plays
// on to its end. Each call
// returns or raises one of the fixed texts; the sanitizers of the native
// build watch for anything else.
//
// The scene run goes further on three scenes (the start scene, an overlay
// and the other scene): sprites whose hover, leave, click and keys carry
// actions drawn by the seed, scripts that move the player's elements between
// scenes, change brushes, play keys, copy, switch and queue scenes, keep
// finalizers and saved tables whose persistence calls back into the game,
// while the run moves the pointer, clicks, saves, restores, switches, makes
// a scene's file newer and ends the game.
//
// ORVANE_FRAME_MISUSE_SEEDS="1-200" runs those seeds of both runs (a range
// or one seed); the test command runs a few of each. Each seed of the scene
// run is best run in a process of its own: a fault ends the process.
// ORVANE_FRAME_MISUSE_TRACE=1 writes each call and act to the error stream
// before it is made.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <utime.h>

#include <random>
#include <string>
#include <vector>

#include "lauxlib.h"
#include "lua.h"
#include "tests/bindings/misuse.h"
#include "tests/player/started_game_support.h"

namespace {

std::mt19937 g_random;
int g_nCalls = 0;
bool g_bTrace = false;
std::vector<std::string> g_failures;

// Values only a game script has, after the palette's own.
const std::vector<std::string> kGameValues = {
    "engine.getCallerSprite()", "engine.getCallerElement()", "engine.getSprite('room', 's1')",
    "engine.getCallerElement():getParentElement()", "engine.getCallerElement():getFirstChildElement()",
    "'room'", "'next'", "game:getKWindow()",
};

// misuse(n): n calls, each of a row drawn by the seed's generator, made from
// the state of the script that runs.
int misuse(lua_State *L) {
  int nCount = (int)luaL_checkinteger(L, 1);
  MisuseBench bench(L, kGameValues);
  const std::vector<ReachedRow> &rows = MisuseBench::rowsInsideAFrame();
  for (int i = 0; i < nCount; i++) {
    const ReachedRow &row = rows[g_random() % rows.size()];
    int nArgs = MisuseBench::countAround(row, g_random() % 8 == 0 ? (int)(g_random() % 3) - 1 : 0);
    g_nCalls++;
    if (g_bTrace) fprintf(stderr, "call %d: %s with %d values\n", g_nCalls, row.reach.c_str(), nArgs);
    if (!bench.callReusing(row, nArgs, [] { return (int)(g_random() % 1000000); }))
      g_failures.push_back(row.reach + ": " + bench.lastMessage);
  }
  return 0;
}

// pick(n): 1 to n, drawn by the seed's generator.
int pick(lua_State *L) {
  lua_Integer n = luaL_checkinteger(L, 1);
  lua_pushinteger(L, n > 0 ? (lua_Integer)(g_random() % (unsigned long)n) + 1 : 1);
  return 1;
}

// The scene run's acts nest and call back into each other through the
// game: they nest a few deep, and a seed's budget ends them.
int g_nActDepth = 0, g_nActBudget = 0;
const int kMostActDepth = 3, kActBudget = 400;

// enterAct(name): true when one more act may run (it is then counted).
int enterAct(lua_State *L) {
  bool bRuns = g_nActDepth < kMostActDepth && g_nActBudget > 0;
  if (bRuns) {
    g_nActDepth++;
    g_nActBudget--;
    g_nCalls++;
    if (g_bTrace) fprintf(stderr, "act %d: %s\n", g_nCalls, luaL_optstring(L, 1, "?"));
  }
  lua_pushboolean(L, bRuns);
  return 1;
}

int leaveAct(lua_State *) {
  g_nActDepth--;
  return 0;
}

void openMisuse(lua_State *L) {
  lua_register(L, "misuse", misuse);
  lua_register(L, "pick", pick);
  lua_register(L, "enterAct", enterAct);
  lua_register(L, "leaveAct", leaveAct);
}

// The seeds asked for, or those the test command runs.
std::vector<unsigned> seeds(const std::vector<unsigned> &byDefault) {
  const char *lpszRange = getenv("ORVANE_FRAME_MISUSE_SEEDS");
  if (!lpszRange || !*lpszRange) return byDefault;
  char *lpszEnd = nullptr;
  unsigned nFirst = (unsigned)strtoul(lpszRange, &lpszEnd, 10), nLast = nFirst;
  if (*lpszEnd == '-') nLast = (unsigned)strtoul(lpszEnd + 1, nullptr, 10);
  std::vector<unsigned> all;
  for (unsigned n = nFirst; n <= nLast; n++) all.push_back(n);
  return all;
}

class FrameMisuse : public StartedGameTest {
protected:
  void SetUp() override {
    // The test rows join the module before any state opens it.
    useTestRows();
    StartedGameTest::SetUp();
    lpOpenMore = openMisuse;
  }
  void TearDown() override {
    StartedGameTest::TearDown();
    lpOpenMore = nullptr;
  }
  void startSeed(unsigned nSeed) {
    g_random.seed(nSeed);
    g_bTrace = getenv("ORVANE_FRAME_MISUSE_TRACE") != nullptr;
    g_nCalls = 0;
    g_failures.clear();
  }
  void checkSeed() {
    EXPECT_GT(g_nCalls, 0);
    for (const std::string &failure : g_failures) ADD_FAILURE() << failure;
  }
};

TEST_F(FrameMisuse, SeededCallsFromASpriteScriptAndAKeyActionInsideFrames) {
#ifdef _WIN32
  GTEST_SKIP() << "a native run, under the sanitizers";
#endif
  GameScripts scripts;
  // Keys 1 to 3 come round every 300 ms, each with new flags.
  scripts.keys = "keys=3\nkey2time=100\nkey3time=200\nkey1flags=4\nkey2flags=1\nkey3flags=2\n"
                 "key3actiontype=1\nkey3actionparam=1,3\n";
  scripts.sprite = "function onNewSpriteFlags(f) misuse(40) end";
  scripts.keyAction = "misuse(40)";
  for (unsigned nSeed : seeds({1, 2, 3, 4})) {
    SCOPED_TRACE("seed " + std::to_string(nSeed));
    startSeed(nSeed);
    ASSERT_TRUE(startGame(scripts));
    frames(30);
    playOn();
    endGame();
    checkSeed();
  }
}

// ---- The scene run ----

// Every script of the scene run has these: act(n) makes n acts drawn by the
// seed, each of them under pcall (a script's error is no fault of the game).
const char kActs[] = R"(
local sprites = {room = {'s1', 'r2', 'r3', 't4'}, over = {'o1', 'o2'},
                 next = {'s2', 'n3', 'screen', 'nuage', 'tap_circle'}}
local sceneNames = {'room', 'over', 'next'}
kept = kept or {}
function anyScene() return sceneNames[pick(#sceneNames)] end
function anySprite()
  local scene = anyScene()
  local names = sprites[scene]
  return engine.getSprite(scene, names[pick(#names)])
end
-- A sprite's element, its container or the one above that, the caller's own or the root.
function anyElement()
  local r = pick(8)
  if r == 1 then return engine.KUIElement_getRootElement() end
  if r == 2 then return engine.getCallerElement() end
  local scene = anyScene()
  local names = sprites[scene]
  local e = engine.KUIElement_getElementByName('sprite_' .. scene .. '_' .. names[pick(#names)])
  for i = 2, pick(3) do
    if e then e = e:getParentElement() end
  end
  return e
end
local acts = {
  function() misuse(pick(6)) end,
  function() anyElement():setParentElement(anyElement()) end,
  function() anyElement():setParentElement(anyElement()) end,
  function() engine.applyBrush(anySprite(), anySprite()) end,
  function() engine.playKeys(anySprite(), pick(3), pick(3)) end,
  function() engine.copyAt(anySprite(), pick(400), pick(300), pick(2) == 1, pick(2) == 1) end,
  function() engine.copyUnderPointer(anySprite()) end,
  function() engine.switchScene(anySprite(), anyScene()) end,
  function() engine.switchScene(engine.getCallerSprite(), 'gone/' .. anyScene()) end,
  function() engine.addSceneToLoadQueue(anyScene()) end,
  function() engine.dragSprite(anySprite(), 'drop') end,
  function() engine.releaseDraggedSprites() end,
  function() engine.setCursor(anySprite()) end,
  function() engine.broadcastUserEvent('cue') end,
  function() engine.callSceneScripts('onCue', nil) end,
  function() collectgarbage() end,
  function() kept = {} end,
  function()
    local p = newproxy(true)
    getmetatable(p).__gc = function() act(2) end
    kept[#kept + 1] = p
  end,
  function()
    _SavedState = setmetatable({n = pick(9)}, {__persist = function()
      act(2)
      return function() act(2) return {n = 1} end
    end})
  end,
  function()
    if pick(100) > 1 then return end
    -- The saved table gone, and a lookup of it raising.
    _SavedState = nil
    setmetatable(_G, {__index = function(t, k)
      if k == '_SavedState' then error('no saved state') end
      return engine[k]
    end})
  end,
}
function act(n)
  for i = 1, n do
    local k = pick(#acts)
    if not enterAct('act ' .. k) then return end
    pcall(acts[k])
    leaveAct()
  end
end
function onCue() act(1) end
function onEnterScene() act(2) end
function onLeaveScene() act(2) end
)";

// The actions a sprite's hover, leave, click or key may carry: "type|param".
const char *const kActions[] = {
    "25|",            // reset the scene
    "15|over:1",      // show the overlay
    "15|next:2",      // show the other scene above
    "15|room:1",      // show the start scene above
    "15|gone/room:2", // a request whose file is gone
    "14|over",        // close scenes
    "14|room",
    "14|next",
    "10|t4",          // copies of a template whose first key acts
    "12|t4",
    "3|next",         // switches
    "3|room",
    "31|next",
    "13|next:1",      // a queued scene
    "8|act(2)",       // scripts
    "8|engine.applyBrush(engine.getCallerSprite(), anySprite())",
    "8|engine.applyBrush(anySprite(), engine.getCallerSprite())",
    "8|engine.playKeys(anySprite(), 1, 3)",
    "8|engine.applyBrush(engine.getSprite('next', 'screen'), anySprite())",
    "32|",            // drag the sprite
    "34|",            // to the back
    "6|",             // stop
};
const int kActionCount = sizeof(kActions) / sizeof(kActions[0]);

// The action drawn for a slot of the file, or nothing (one time in three).
std::string drawnAction(const std::string &typeKey, const std::string &paramKey) {
  unsigned n = g_random() % (kActionCount + kActionCount / 2);
  if (n >= (unsigned)kActionCount) return "";
  std::string action = kActions[n];
  size_t nBar = action.find('|');
  return typeKey + "=" + action.substr(0, nBar) + "\n" + paramKey + "=" + action.substr(nBar + 1) + "\n";
}

// A sprite section: keys that come round with new flags, at the point
// given, its hover, leave, click, first and second keys' actions drawn.
std::string drawnSprite(int nIndex, const std::string &name, const std::string &more, int x, int y) {
  std::string section = "[sprite" + std::to_string(nIndex) + "]\nname=" + name + "\nid=" +
                        std::to_string(nIndex) + "\nbrush=10\nscript1=probe.lua\n" + more +
                        "keys=3\nkey2time=100\nkey3time=200\nkey1flags=4\nkey2flags=1\nkey3flags=2\n"
                        "key3actiontype=1\nkey3actionparam=1,3\nkey1anchorx=" + std::to_string(x) +
                        "\nkey1anchory=" + std::to_string(y) + "\nusereventname=cue\n";
  section += drawnAction("eventaction1type", "eventaction1param");
  section += drawnAction("eventaction2type", "eventaction2param");
  section += drawnAction("eventaction4type", "eventaction4param");
  section += drawnAction("eventaction5type", "eventaction5param");
  section += drawnAction("key1actiontype", "key1actionparam");
  section += drawnAction("key2action2type", "key2action2param");
  return section;
}

// Points where the sprites of the three scenes lie over one another.
const int kPoints[][2] = {{100, 100}, {130, 110}, {160, 100}, {300, 200}, {120, 90}, {600, 500}};
const int kPointCount = sizeof(kPoints) / sizeof(kPoints[0]);

class SceneMisuse : public FrameMisuse {
protected:
  // The scenes of this seed: the start scene "room", the overlay "over" and
  // the other scene "next", each sprite's actions drawn.
  GameScripts drawScenes() {
    writeGameFile("data/game/game.ini",
                  "[config]\nstartscene=room\noverlay1=over\n[debug]\njumpto1=next\njumpto2=room\n");
    GameScripts scripts;
    scripts.keys = "keys=3\nkey2time=100\nkey3time=200\nkey1flags=4\nkey2flags=1\nkey3flags=2\n"
                   "key3actiontype=1\nkey3actionparam=1,3\nkey1anchorx=100\nkey1anchory=100\n";
    scripts.room = kActs;
    scripts.next = kActs;
    scripts.sprite = std::string(kActs) + "function onNewSpriteFlags(f) act(2) end";
    scripts.keyAction = "act(3)";
    scripts.roomSprites = drawnSprite(2, "r2", "parent=1\n", 30, 10) + drawnSprite(3, "r3", "", 160, 100) +
                          drawnSprite(4, "t4", "", 300, 200);
    // The mini-game's screen copies its templates as it moves and as it is tapped.
    scripts.nextSprites = drawnSprite(2, "n3", "", 120, 90) +
                          drawnSprite(3, "screen", "displayhandler=display_gamescreen\n", 300, 200) +
                          drawnSprite(4, "nuage", "", 160, 100) + drawnSprite(5, "tap_circle", "", 100, 100);
    writeScene("over", drawnSprite(1, "o1", "", 130, 110) + drawnSprite(2, "o2", "parent=1\n", 0, 20), kActs);
    return scripts;
  }

  // The file of a scene made newer than the one read.
  void makeSceneNewer(const char *lpszName) {
    static time_t nLater = time(nullptr);
    nLater += 10;
    struct utimbuf times = {nLater, nLater};
    utime(gameFile(std::string("data/scenes/") + lpszName + ".ini").c_str(), &times);
  }

  // One step of the run between frames, drawn by the seed; false when it
  // ended the game.
  bool step() {
    static const char *const kScenes[] = {"room", "over", "next"};
    static const int kKeys[] = {kF5, kF6, kF9, kF10, kF10, kF11};
    const int *lpPoint = kPoints[g_random() % kPointCount];
    switch (g_random() % 12) {
      case 0: case 1: case 2: input.mouse(K_EVENT_MOUSEMOVE, lpPoint[0], lpPoint[1]); break;
      case 3: case 4: input.click(lpPoint[0], lpPoint[1]); break;
      case 5: case 6: pressFunctionKey(kKeys[g_random() % 6]); break;
      case 7: makeSceneNewer(kScenes[g_random() % 3]); break;
      case 8:
        if (g_random() % 4 == 0) {
          endGame();
          return false;
        }
        break;
      default: break;
    }
    frames(1 + (int)(g_random() % 4));
    return true;
  }
};

TEST_F(SceneMisuse, SeededScenesActionsAndScriptsAcrossScenes) {
#ifdef _WIN32
  GTEST_SKIP() << "a native run, under the sanitizers";
#endif
  // Six seeds that make some four hundred calls each; 2 and 9 reset a scene
  // from its own script while its switch or close is pending.
  for (unsigned nSeed : seeds({2, 5, 9, 20, 29, 30})) {
    SCOPED_TRACE("seed " + std::to_string(nSeed));
    startSeed(nSeed);
    g_nActDepth = 0;
    g_nActBudget = kActBudget;
    ASSERT_TRUE(startGame(drawScenes()));
    bool bPlaying = true;
    for (int i = 0; i < 60 && bPlaying; i++) bPlaying = step();
    if (bPlaying) playOn();
    endGame();
    checkSeed();
  }
}

}  // namespace
