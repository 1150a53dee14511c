// The robustness run's seeded calls made by the game's own scripts while a
// frame is under way: a sprite's script as its flags change and a key action,
// both on keys that come round again and again, call rows of the module with
// wrong, nil, cleared and reused values (the sprite, its elements, its
// scene's container and the scenes' names among them), then the game plays
// on to its end. Each call
// returns or raises one of the fixed texts; the sanitizers of the native
// build watch for anything else.
//
// ORVANE_FRAME_MISUSE_SEEDS="1-60" runs those seeds (a range or one seed);
// the test command runs a few. ORVANE_FRAME_MISUSE_TRACE=1 writes each call
// to the error stream before it is made.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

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

void openMisuse(lua_State *L) { lua_register(L, "misuse", misuse); }

// The seeds asked for, or those the test command runs.
std::vector<unsigned> seeds() {
  const char *lpszRange = getenv("ORVANE_FRAME_MISUSE_SEEDS");
  unsigned nFirst = 1, nLast = 4;
  if (lpszRange && *lpszRange) {
    char *lpszEnd = nullptr;
    nFirst = nLast = (unsigned)strtoul(lpszRange, &lpszEnd, 10);
    if (*lpszEnd == '-') nLast = (unsigned)strtoul(lpszEnd + 1, nullptr, 10);
  }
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
  for (unsigned nSeed : seeds()) {
    SCOPED_TRACE("seed " + std::to_string(nSeed));
    g_random.seed(nSeed);
    g_bTrace = getenv("ORVANE_FRAME_MISUSE_TRACE") != nullptr;
    g_nCalls = 0;
    g_failures.clear();
    ASSERT_TRUE(startGame(scripts));
    frames(30);
    playOn();
    endGame();
    EXPECT_GT(g_nCalls, 0);
    for (const std::string &failure : g_failures) ADD_FAILURE() << failure;
  }
}

}  // namespace
