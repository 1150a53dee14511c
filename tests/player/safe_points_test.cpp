// Game code that the player's own work runs: a leave sent as an element is
// disabled or a brush changes, the first key action of a copy the mini-game
// screen makes and the last update of one it deletes, the functions the
// persistence calls as a table is saved and rebuilt, a script asking to show
// its own scene again from a newer file, a lookup of the globals that fails,
// or that closes its scene and resets another. Each case does what it can to
// the player in the middle of that work, and the game then plays on through
// frames, a scene switch, F9, F10, F11 and its end. Under the address
// sanitizer and the undefined-behaviour checks, anything freed while the
// player held it stops the program.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>
#include <utime.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "bindings/KBindingRuntime.h"
#include "bindings/KBindingTypes.h"
#include "lua.h"
#include "player/CScene.h"
#include "player/CScript.h"
#include "player/sprites/CGameScreenState.h"
#include "player/sprites/CSprite.h"
#include "player/sprites/CUIGameScreen.h"
#include "render/KEvent.h"
#include "script/KSignal.h"
#include "tests/player/started_game_support.h"
#include "ui/KGame.h"

namespace {

using SafePoints = StartedGameTest;

// s1 where the pointer can rest on it: its three keys at one anchor, key 3
// out of the clock's reach unless the test says otherwise.
const int kOverX = 200, kOverY = 200;
std::string placedKeys(const std::string &key3Time = "600000") {
  return "keys=3\nkey1anchorx=200\nkey1anchory=200\nkey2time=100\nkey2anchorx=200\nkey2anchory=200\nkey2flags=1\n"
         "key3time=" + key3Time + "\nkey3anchorx=200\nkey3anchory=200\n";
}
// Actions of the scene files: type 25 resets the acting sprite's scene, 15
// shows a scene; event 2 is the leave.
const char kLeaveResets[] = "eventaction2type=25\n";
const char kKey3Resets[] = "key3actiontype=25\n";
const char kKey3ShowsNewerRoom[] = "key3actiontype=15\nkey3actionparam=rooms/room\n";

// A second brush, and s3 wearing it, away from the pointer.
const char kSecondBrush[] =
    "[brush3]\nid=11\nname=other\nframes=1\ntexsrcx1=0\ntexsrcy1=0\ntexsrcx2=16\ntexsrcy2=16\ntexpivotx=8\ntexpivoty=8\n";
const char kOtherSprite[] = "[sprite2]\nname=s3\nid=3\nbrush=11\nkeys=1\nkey1anchorx=600\nkey1anchory=600\n";

// The mini-game's screen, and a template of its whose first key re-brushes
// the screen (to s1's brush and s3's in turn).
std::string screenWithTemplate(const char *lpszTemplate) {
  return std::string(kOtherSprite) + "[sprite3]\nname=screen\nid=4\nbrush=10\ndisplayhandler=display_gamescreen\n" +
         "[sprite4]\nname=" + lpszTemplate + "\nid=5\nbrush=10\nkeys=1\nkey1actiontype=8\nkey1actionparam=" +
         "record('rebrush') engine.applyBrush(engine.getSprite('room', 'screen'), "
         "engine.getSprite('room', flip and 's1' or 's3')) flip = not flip\n";
}

// _SavedState with a __persist function, which the save calls, or with the
// rebuild function that one returns, which the restore calls; either plays
// s1's key 3, which resets the scene.
const char kResetOnSave[] =
    "_SavedState = setmetatable({}, {__persist = function() record('persist') "
    "engine.playKeys(engine.getSprite('room', 's1'), 3, 3) return function() return {} end end})";
const char kResetOnRebuild[] =
    "_SavedState = setmetatable({}, {__persist = function() return function() record('rebuild') "
    "engine.playKeys(engine.getSprite('room', 's1'), 3, 3) return {} end end})";
// The same rebuild function first in a table that goes on after it.
const char kResetOnRebuildMidway[] =
    "_SavedState = {setmetatable({}, {__persist = function() return function() record('rebuild') "
    "engine.playKeys(engine.getSprite('room', 's1'), 3, 3) return {} end end}), 'read after the rebuild'}";
// Globals whose lookup of a name not set raises.
const char kFailingGlobals[] =
    "_SavedState = nil setmetatable(_G, {__index = function(t, k) error('no global ' .. k, 2) end})";

// A scene shown above the room. Once armed, its globals, as they are looked
// up for _SavedState, play o1's key 2, which closes this scene, and then s1's
// key 3, which resets the room: the reset updates every shown scene, this
// one among them, while the lookup is still under way.
const char kOverSprites[] = "[sprite1]\nname=o1\nid=1\nbrush=10\nkeys=2\nkey2time=600000\nkey2actiontype=14\n"
                            "key2actionparam=over\n";
const char kClosesAndResetsOnLookup[] =
    "local armed = false\n"
    "function arm()\n"
    "  armed = true\n"
    "  _SavedState = nil\n"
    "  setmetatable(_G, {__index = function(t, k)\n"
    "    if k ~= '_SavedState' or not armed then return nil end\n"
    "    armed = false\n"
    "    record('close and reset')\n"
    "    engine.playKeys(engine.getSprite('over', 'o1'), 2, 2)\n"
    "    engine.playKeys(engine.getSprite('room', 's1'), 3, 3)\n"
    "  end})\n"
    "end";

// The file of "rooms/room", a scene known by the name part "room" like the
// one running, newer than its file.
void writeNewerRoomFile() {
  writeGameFile("data/scenes/rooms/room.ini", "[scene]\nbrushes=room_brushes\n");
  struct utimbuf times;
  times.actime = times.modtime = time(nullptr) + 3600;
  utime(gameFile("data/scenes/rooms/room.ini").c_str(), &times);
}

struct SafePointCase {
  const char *lpszWhat;
  GameScripts scripts;
  std::function<void()> act;         // after the start, before the round of play
  std::vector<std::string> lines;    // each a logged line's start, or "start*text within"
  std::vector<std::string> records;  // each among the scripts' records
};

TEST_F(SafePoints, GameCodeInThePlayersWorkFreesNothingItHolds) {
  auto runInRoom = [this](const std::string &lua) { player->findScene("room")->lpScripts[0]->execute(lua.c_str()); };
  auto withKeys = [](const std::string &keys) {
    GameScripts scripts;
    scripts.keys = keys;
    return scripts;
  };
  auto withSprite = [](const std::string &keys, const std::string &lua) {
    GameScripts scripts;
    scripts.keys = keys;
    scripts.sprite = lua;
    return scripts;
  };
  auto withScreen = [](const char *lpszTemplate) {
    GameScripts scripts;
    scripts.roomSprites = screenWithTemplate(lpszTemplate);
    scripts.roomBrushes = kSecondBrush;
    return scripts;
  };
  GameScripts copyUnderPointer = withKeys(placedKeys() + kLeaveResets);
  copyUnderPointer.roomSprites = kOtherSprite;
  copyUnderPointer.roomBrushes = kSecondBrush;
  GameScripts failingFile;
  failingFile.room = kFailingGlobals;
  writeScene("over", kOverSprites, kClosesAndResetsOnLookup);

  const SafePointCase cases[] = {
      {"a hovered sprite's key is not clickable; its leave resets the scene",
       withKeys(placedKeys("200") + "key2clickable=0\nkey3clickable=0\n" + kLeaveResets),
       [&] {
         input.pointAt(kOverX, kOverY);
         frames(8);
       },
       {"Game: disable s1"}, {}},
      {"a script re-brushes a hovered copy whose leave resets the scene", copyUnderPointer,
       [&] {
         runInRoom("copy = engine.copyAt(engine.getSprite('room', 's1'), 400, 400, true, true)");
         input.pointAt(400, 400);
         frames(3);
         runInRoom("engine.applyBrush(copy, engine.getSprite('room', 's3'))");
       },
       {}, {}},
      {"a script plays a key that shows its scene from a newer file", withKeys(placedKeys() + kKey3ShowsNewerRoom),
       [&] {
         writeNewerRoomFile();
         frames(2);
         runInRoom("engine.playKeys(engine.getSprite('room', 's1'), 3, 3)");
       },
       {"Game: room is in use, kept although data/scenes/rooms/room.ini changed"}, {}},
      {"a key played in a frame shows its scene from a newer file", withKeys(placedKeys("200") + kKey3ShowsNewerRoom),
       [&] {
         writeNewerRoomFile();
         frames(6);
       },
       {"Game: room is in use, kept although data/scenes/rooms/room.ini changed"}, {}},
      // Set once the scene plays: the snapshot taken as the script loads
      // comes back as the table the rebuild function returns.
      {"a saved table's __persist resets the scene",
       withSprite(placedKeys() + kKey3Resets, std::string("function onNewSpriteFlags(f) ") + kResetOnSave + " end"),
       [] {}, {},
       {"persist"}},
      {"a saved table's rebuild function resets the scene", withSprite(placedKeys() + kKey3Resets, kResetOnRebuild),
       [] {}, {}, {"rebuild"}},
      // Set once the scene plays, the table is in the block the scene's
      // removal captures; the rebuild, as the scene comes back, frees that
      // block with the rest of the table still to be read.
      {"a saved table's rebuild function resets the scene, the table read on after it",
       withSprite(placedKeys() + kKey3Resets,
                  std::string("function onNewSpriteFlags(f) ") + kResetOnRebuildMidway + " end"),
       [] {}, {}, {"rebuild"}},
      {"a function makes the globals fail, _SavedState nil",
       withSprite(placedKeys(), std::string("function onNewSpriteFlags(f) ") + kFailingGlobals + " end"), [] {},
       {"Lua ERROR: *no global _SavedState"}, {}},
      {"a scene script's first lines make the globals fail, _SavedState nil", failingFile, [] {},
       {"Lua ERROR: *no global _SavedState"}, {}},
      {"the save's lookup of _SavedState closes the scene and resets another", withKeys(placedKeys() + kKey3Resets),
       [&] {
         // Its loader thread runs in real time, the frames in the game's.
         player->addSceneToLoadQueue("over", 1);
         CScene *lpOver = nullptr;
         for (int i = 0; i < 100 && !(lpOver && lpOver->nLayer == 1); i++) {
           frames(1);
           lpOver = player->findScene("over");
           if (lpOver && lpOver->lpLoaderThread) waitForLoader(lpOver);
         }
         ASSERT_TRUE(lpOver && lpOver->nLayer == 1);
         lpOver->lpScripts[0]->execute("arm()");
         pressFunctionKey(kF9);
         // The close waited for the lookup, and came in the next frame.
         EXPECT_EQ(player->shownLayerScene(1), nullptr);
       },
       {"Game: reset scene room"}, {"close and reset"}},
      // The template's own first key re-brushes the screen once as the scene
      // starts, and each copy once more, inside the screen's step.
      {"a cloud the mini-game copies re-brushes the screen", withScreen("nuage"), [&] { frames(6); }, {},
       {"rebrush", "rebrush", "rebrush"}},
      {"a tap's circle the mini-game copies re-brushes the screen", withScreen("tap_circle"),
       [&] {
         frames(3);
         input.mouse(K_EVENT_MOUSEDOWN, 300, 300);
         input.mouse(K_EVENT_MOUSEUP, 300, 300);
         frames(2);
         input.mouse(K_EVENT_MOUSEDOWN, 300, 300);
         input.mouse(K_EVENT_MOUSEUP, 300, 300);
         frames(2);
       },
       {}, {"rebrush", "rebrush"}},
  };
  for (const SafePointCase &c : cases) {
    SCOPED_TRACE(c.lpszWhat);
    recorded.clear();
    log->take();
    ASSERT_TRUE(startGame(c.scripts));
    player->_bActionLog = true;
    c.act();
    playOn();
    EXPECT_TRUE(stillPlaying());
    EXPECT_TRUE(player->_bGameLoaded);
    endGame();

    for (const std::string &line : c.lines) {
      const std::string start = line.substr(0, line.find('*'));
      const std::string within = line.size() > start.size() ? line.substr(start.size() + 1) : "";
      const std::vector<std::string> entries = lines(start);
      EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                              [&](const std::string &entry) { return entry.find(within) != std::string::npos; }))
          << line;
    }
    for (const std::string &record : c.records) {
      long nWanted = std::count(c.records.begin(), c.records.end(), record);
      EXPECT_GE(std::count(recorded.begin(), recorded.end(), record), nWanted) << record;
    }
  }
}

// armed(): whether the test armed the templates below.
bool g_bArmed = false;
int isArmed(lua_State *L) {
  lua_pushboolean(L, g_bArmed);
  return 1;
}
void openArmed(lua_State *L) { lua_register(L, "armed", isArmed); }

// A template of the mini-game's scene: its first key's Lua, run by a copy
// of it while the test arms it, records "taken" and takes the screen (lua, a
// line; none: no action). A copy plays that key at once; the copies of a
// template of "noautoplaykeys" play it only as they are deleted.
std::string screenTemplate(int n, const char *lpszName, float fX, float fY, const std::string &lua,
                           bool bOnDeletion = false) {
  // Identifiers are hexadecimal in the file, as in Lua's 0x numbers.
  char szId[16];
  snprintf(szId, sizeof(szId), "%x", (unsigned)n + 1);
  std::string section = "[sprite" + std::to_string(n) + "]\nname=" + lpszName + "\nid=" + szId + "\nbrush=10\n" +
                        (bOnDeletion ? "noautoplaykeys=1\n" : "") + "keys=1\nkey1anchorx=" + std::to_string(fX) +
                        "\nkey1anchory=" + std::to_string(fY) + "\n";
  if (!lua.empty())
    section += "key1actiontype=8\nkey1actionparam=if armed() and engine.getId(engine.getCallerSprite()) ~= 0x" +
               std::string(szId) + " then record('taken') " + lua + " end\n";
  return section;
}
// Ways to take the screen: its sprite re-brushed (to s3's brush and s1's in
// turn), which destroys the screen, and its scene reset by the user event a
// sprite of it answers.
const char kRebrushScreen[] =
    "engine.applyBrush(engine.getSprite('room', 'screen'), engine.getSprite('room', flip and 's1' or 's3')) "
    "flip = not flip";
const char kResetScene[] = "engine.broadcastUserEvent('reset_room')";
// The screen, the sprite that resets the scene, and the button that
// broadcasts a user event of the screen (none: a plain sprite) as it is
// pressed, or (bByKey) as its second key comes while the scene updates: the
// sections after s1 and s3.
const int kButtonX = 300, kButtonY = 700;
std::string screenSprites(const char *lpszButtonEvent, bool bByKey) {
  std::string button = "[sprite5]\nname=button\nid=6\nbrush=10\nkey1anchorx=" + std::to_string(kButtonX) +
                       "\nkey1anchory=" + std::to_string(kButtonY) + "\n";
  if (!lpszButtonEvent) button += "keys=1\n";
  else if (bByKey)
    button += "noautoplaykeys=1\nkeys=2\nkey2time=100\nkey2actiontype=5\nkey2actionparam=" +
              std::string(lpszButtonEvent) + "\n";
  else button += "keys=1\neventaction4type=5\neventaction4param=" + std::string(lpszButtonEvent) + "\n";
  return "[sprite3]\nname=screen\nid=4\nbrush=10\ndisplayhandler=display_gamescreen\n"
         "[sprite4]\nname=resetter\nid=5\nbrush=10\nusereventname=reset_room\neventaction5type=25\n" +
         button;
}
// The button's keys set going: its second comes in the updates of a later frame.
const char kPlayButtonKeys[] = "engine.playKeys(engine.getSprite('room', 'button'), 1, 2) ";
// The character, 100 x 100 about its anchor, where the screen keeps it
// (the window is 1024 high: it stands 256 below its anchor).
const char kCharacterBrush[] =
    "[brush4]\nid=12\nname=character\nframes=1\ntexsrcx1=0\ntexsrcy1=0\ntexsrcx2=100\ntexsrcy2=100\n"
    "texpivotx=50\ntexpivoty=50\n";
const float kCharacterX = 512, kCharacterY = 400, kCharacterDrop = 256;
std::string character(int n) {
  return "[sprite" + std::to_string(n) + "]\nname=perso\nid=" + std::to_string(n + 1) +
         "\nbrush=12\nkeys=1\nkey1anchorx=" + std::to_string(kCharacterX) +
         "\nkey1anchory=" + std::to_string(kCharacterY) + "\n";
}

// Copies the room's script makes of a template, at a point of the scene.
std::string copiesOf(const char *lpszName, int nCount, float fX, float fY) {
  std::string lua;
  for (int i = 0; i < nCount; i++)
    lua += "engine.copyAt(engine.getSprite('room', '" + std::string(lpszName) + "'), " + std::to_string(fX) + ", " +
           std::to_string(fY) + ", false, true) ";
  return lua;
}

// The templates of every item kind, and of both leaves, from [sprite6] on.
std::string itemTemplates(const std::string &lua) {
  const char *const kItems[] = {"coeur", "piece", "coffre", "pierre", "piquants"};
  std::string sprites;
  for (int i = 0; i < 5; i++) sprites += screenTemplate(6 + i, kItems[i], 100, 100, lua);
  return sprites;
}
std::string leafTemplates(const std::string &lua) {
  return screenTemplate(6, "feuille_g", 100, 100, lua) + screenTemplate(7, "feuille_d", 100, 100, lua);
}

// Where the screen is as a case starts: its mode, whether an item or a leaf
// is due in the next frame, its coins, what the room's script does (copies,
// the button's keys), and the user event the button broadcasts (null: none),
// pressed then unless by its key.
struct ScreenStage {
  int32_t nMode;
  bool bItemDue, bLeafDue;
  int32_t nCoins;
  std::string lua;
  const char *lpszButtonEvent;
  bool bByKey;
};

struct ScreenTakenCase {
  const char *lpszWhat;
  std::string templates;  // sprite sections of the scene from [sprite6] on
  ScreenStage stage;
  bool bResets;  // the templates take the screen with its scene's reset
};

// The game code a step of the mini-game runs (a copy's first key, a copy's
// deletion) takes the screen: the step stops there, touching nothing of the
// screen (its own calls stop the program under the undefined-behaviour
// checks) and going no further with its work (a deletion more would be
// recorded). The game then plays on to its end.
TEST_F(SafePoints, TheMiniGameStopsItsStepOnceGameCodeTakesItsScreen) {
  const ScreenStage kItemDue = {CGAME_MODE_PLAYING, true, false, 0, "", nullptr, false};
  const ScreenStage kLeafDue = {CGAME_MODE_PLAYING, false, true, 0, "", nullptr, false};
  const ScreenTakenCase cases[] = {
      {"an item's first key re-brushes the screen", itemTemplates(kRebrushScreen), kItemDue, false},
      {"an item's first key resets its scene", itemTemplates(kResetScene), kItemDue, true},
      {"a leaf's first key re-brushes the screen", leafTemplates(kRebrushScreen), kLeafDue, false},
      {"a leaf's first key resets its scene", leafTemplates(kResetScene), kLeafDue, true},
      {"a caught coin's sparkles re-brush the screen",
       character(6) + screenTemplate(7, "_Drop1", 100, 100, "") +
           screenTemplate(8, "CoinHitParticles", 100, 100, kRebrushScreen),
       {CGAME_MODE_PLAYING, false, false, 0, copiesOf("_Drop1", 1, kCharacterX, kCharacterY + kCharacterDrop),
        nullptr, false},
       false},
      {"a cloud deleted on the left re-brushes the screen",
       character(6) + screenTemplate(7, "_Cloud", -300, 100, kRebrushScreen, true),
       {CGAME_MODE_TITLE, false, false, 0, copiesOf("_Cloud", 1, -300, 100), nullptr, false}, false},
      {"the closing deletes leaves, the first re-brushes the screen",
       screenTemplate(6, "_Leaf", 100, 100, kRebrushScreen, true),
       {CGAME_MODE_GAMEOVER, false, false, 0, copiesOf("_Leaf", 2, 100, 100), "gameover_close_up", false}, false},
      {"the continue deletes items, the first re-brushes the screen",
       screenTemplate(6, "_Drop7", 100, 100, kRebrushScreen, true),
       {CGAME_MODE_GAMEOVER, false, false, 100, copiesOf("_Drop7", 2, 100, 100), "gameover_continue_up", false},
       false},
      {"a key's continue, as the scene updates, deletes items, the first re-brushes the screen",
       screenTemplate(6, "_Drop7", 100, 100, kRebrushScreen, true),
       {CGAME_MODE_GAMEOVER, false, false, 100, copiesOf("_Drop7", 2, 100, 100) + kPlayButtonKeys,
        "gameover_continue_up", true},
       false},
  };
  lpOpenMore = openArmed;
  for (const ScreenTakenCase &c : cases) {
    SCOPED_TRACE(c.lpszWhat);
    recorded.clear();
    log->take();
    const ScreenStage &stage = c.stage;
    GameScripts scripts;
    scripts.roomSprites = kOtherSprite + screenSprites(stage.lpszButtonEvent, stage.bByKey) + c.templates;
    scripts.roomBrushes = std::string(kSecondBrush) + kCharacterBrush;
    ASSERT_TRUE(startGame(scripts));
    player->_bActionLog = true;
    frames(2);
    CScene *lpRoom = player->findScene("room");
    CSprite *lpScreenSprite = CScene::findSpriteByName(lpRoom, "screen");
    ASSERT_TRUE(lpScreenSprite && lpScreenSprite->lpDisplayHandler &&
                lpScreenSprite->lpDisplayHandler->isOfClass("CUIGameScreen"));
    CGameScreenState &state = static_cast<CUIGameScreen *>(lpScreenSprite->lpDisplayHandler)->_state;
    state.nMode = stage.nMode;
    state.fDistance = 0;
    state.nCloudsAtOnce = 0;
    state.dNextCloud = 1e9;
    state.dNextItem = stage.bItemDue ? 0 : 1e9;
    state.fLeafCountdown = stage.bLeafDue ? 0 : 1e9f;
    state.nCoins = stage.nCoins;
    g_bArmed = true;
    lpRoom->lpScripts[0]->execute(stage.lua.c_str());
    if (stage.lpszButtonEvent && !stage.bByKey) input.click(kButtonX, kButtonY);
    // Frames until a copy takes the screen (the closing fades out first),
    // and a few more, in which nothing of it may run.
    for (int i = 0; i < 20 && recorded.empty(); i++) frames(1);
    frames(3);
    EXPECT_EQ(recorded, std::vector<std::string>{"taken"});
    EXPECT_EQ(lines("Game: reset scene room").size(), c.bResets ? 1u : 0u);
    g_bArmed = false;
    playOn();
    EXPECT_TRUE(stillPlaying());
    EXPECT_TRUE(player->_bGameLoaded);
    endGame();
  }
  lpOpenMore = nullptr;
}

// busy(): records whether the game counts itself busy, and whether the
// script the test made counts itself running.
CScript *g_lpProbed = nullptr;
int recordBusy(lua_State *L) {
  KGame *lpGame = KGame::getGame();
  StartedGameTest::recorded.push_back(std::string(lpGame && lpGame->isBusy() ? "busy" : "idle") +
                                      (g_lpProbed && g_lpProbed->isRunning() ? " running" : " still"));
  return 0;
}
void openBusyProbe(lua_State *L) { lua_register(L, "busy", recordBusy); }

// The script the test made as a KLuaScript global of another state, as the
// bindings give it to any script.
void setScriptGlobal(lua_State *L, const char *lpszName, KLuaScript *lpScript) {
  SWIG_Lua_NewPointerObj(L, lpScript, swig_types[kType_p_KLuaScript], 0);
  lua_setglobal(L, lpszName);
}

// Every way into a game script marks the game busy, so that the script cannot
// run the game's life cycle, and the script running, so that its scene is not
// unloaded under it: its loads and calls, the lookups of its globals (which
// a metamethod may answer), the persistence, a collection, its close, a
// signal it listens to, and each of them from another script's code through
// the bindings or from its own (nested).
TEST_F(SafePoints, EveryWayIntoAScriptMarksTheGameBusy) {
  ASSERT_TRUE(startGame(GameScripts()));
  lpOpenMore = openBusyProbe;
  writeGameFile("data/scripts/busy.lua", "busy()\nfunction f() busy() return 1 end\n");
  CScript script;
  g_lpProbed = &script;
  // The globals answer "missing" and take "fresh" through the probe.
  script.execute("setmetatable(_G, {__index = function(t, k) if k == 'missing' then busy() end end, "
                 "__newindex = function(t, k, v) if k == 'fresh' then busy() end rawset(t, k, v) end})");
  const std::string persisted = "_SavedState = setmetatable({}, {__persist = function() busy() "
                                "return function() busy() return {} end end})";
  CScript other;
  setScriptGlobal(other.getLua(), "probed", &script);
  struct Way {
    const char *lpszWhat;
    std::function<void()> call;
    size_t nProbes = 1;  // the probe's runs it makes
  };
  const Way ways[] = {
      {"load", [&] { script.load("busy.lua"); }},
      {"reload", [&] { script.reload(); }},
      {"loadString", [&] { script.loadString("text", "busy()"); }},
      {"execute", [&] { script.execute("busy()"); }},
      {"callRetN", [&] { script.callRetN("f"); }},
      {"callRetS", [&] { script.callRetS("f"); }},
      {"callVar", [&] { script.callVar("f", 0, "", nullptr, 0, "", nullptr); }},
      {"hasGlobal", [&] { script.hasGlobal("missing"); }},
      {"getIntValue", [&] { script.getIntValue("missing"); }},
      {"getFloatValue", [&] { script.getFloatValue("missing"); }},
      {"getStringValue", [&] { script.getStringValue("missing"); }},
      {"the bindings' getIntValue from another script", [&] { other.execute("probed:getIntValue('missing')"); }},
      {"the bindings' getStringValue from another script", [&] { other.execute("probed:getStringValue('missing')"); }},
      {"the bindings' callRetN from another script", [&] { other.execute("probed:callRetN('f')"); }},
      {"its own code through the bindings, nested", [&] {
         script.execute("engine.KLuaScript_getCurrentScript():execute('busy()') busy()");
       }, 2},
      {"a signal it listens to", [&] {
         script.execute("function heard() busy() end registerListener('probed', 'heard')");
         KSignal::dispatch("probed", "");
       }},
      {"gc", [&] {
         script.execute("local p = newproxy(true) getmetatable(p).__gc = function() busy() end p = nil");
         recorded.clear();
         script.gc();
       }},
      {"closing", [&] {
         CScript *lpClosed = new CScript();
         lpClosed->execute("kept = newproxy(true) getmetatable(kept).__gc = function() busy() end");
         g_lpProbed = lpClosed;
         recorded.clear();
         delete lpClosed;
         g_lpProbed = &script;
       }},
      {"saveTable", [&] {
         script.execute(persisted.c_str());
         recorded.clear();
         void *lpData = nullptr;
         size_t nSize = 0;
         CScript::saveSetTable(&script, "_SavedState", lpData, nSize);
         script.setBlob(lpData, nSize);
       }},
      {"restoreTable", [&] { script.restoreTable("_SavedState", script._lpBlob, script._nBlobSize); }},
      {"restoreTableData", [&] {
         script.execute("plain = {1}");
         void *lpData = nullptr;
         size_t nSize = 0;
         script.saveTable("plain", lpData, nSize);
         script.restoreTableData("fresh", lpData, nSize, "a save");
         free(lpData);
       }},
      {"saveSetTable's lookup", [&] {
         void *lpData = nullptr;
         size_t nSize = 0;
         CScript::saveSetTable(&script, "missing", lpData, nSize);
         EXPECT_EQ(lpData, nullptr);
       }},
  };
  for (const Way &way : ways) {
    SCOPED_TRACE(way.lpszWhat);
    recorded.clear();
    way.call();
    EXPECT_EQ(recorded, std::vector<std::string>(way.nProbes, "busy running"));
    EXPECT_FALSE(script.isRunning());
  }
  EXPECT_FALSE(KGame::getGame()->isBusy());
  g_lpProbed = nullptr;
  lpOpenMore = nullptr;
}

}  // namespace
