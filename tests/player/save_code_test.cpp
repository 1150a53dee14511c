// A save file carries data, never code: saved tables from a file come back
// without their functions and rebuild functions, none of which runs, and
// action records that would plant script text are refused. What the game
// keeps in memory is restored whole, as before.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/KStringUtil.h"
#include "player/CSaveFile.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/CScript.h"
#include "player/sprites/CSprite.h"
#include "tests/player/event_test_support.h"
#include "tests/player/save_test_bytes.h"
#include "tests/script/pluto_code_streams.h"
#include "tests/support/test_files.h"

namespace {

const char *const kResetLine = "Game: failed to restore state, resetting";
const size_t kGlobalSizeAt = 1476;

class SaveCodeTest : public EventsTest {
protected:
  SaveCodeTest() { eventsDeveloper = "TarnwellSaveCodeTests"; }

  void SetUp() override {
    EventsTest::SetUp();
    for (const char *lpszName : {"attic", "cellar"}) {
      std::string name = lpszName;
      writeGameFile("data/scenes/" + name + ".ini",
                    "[scene]\nbrushes=" + name + "_brushes\nscript1=" + name + ".lua\nstreambackground=1\n"
                    "[sprite1]\nbrush=10\nid=5\nname=lamp\nkeys=2\nkey1time=0\nkey2time=1000\n");
      writeGameFile("data/brushes/" + name + "_brushes.ini", "[brush1]\nid=1\n[brush2]\nid=10\n");
      writeGameFile("data/scripts/" + name + ".lua", "_SavedState = {visits = 0}\n");
    }
    attic = show("attic", 1);
    ASSERT_NE(attic, nullptr);
    lamp = sprite(attic, "lamp");
    ASSERT_NE(lamp, nullptr);
    made = stateFile("trap_made.txt");
    remove(made.c_str());
    // A trap: a table whose rebuild sets a global and writes a file.
    trap = "setmetatable({}, {__persist = function() return function() trapped = true "
           "local f = io.open([[" + made + "]], 'w') if f then f:write('x') f:close() end return {} end end})";
  }

  std::string slot() { return stateFile("game01.sav"); }
  bool inGlobal(const std::string &line) { return player->_lpGlobalScript->execute(line.c_str()); }
  bool inScene(CScene *lpScene, const std::string &line) { return lpScene->lpScripts[0]->execute(line.c_str()); }
  bool madeFile() {
    FILE *lpFile = fopen(made.c_str(), "rb");
    if (lpFile) fclose(lpFile);
    return lpFile != nullptr;
  }
  std::string leftOutLine(const char *lpszScript, const char *lpszTable) {
    return std::string("Lua ERROR: ") + lpszScript + ": the table '" + lpszTable + "' from " + slot() +
           " holds code, which was left out";
  }
  bool logged(const std::string &line) {
    for (const std::string &entry : log->entries())
      if (entry == line) return true;
    return false;
  }

  Bytes plainSlot() {
    Bytes plain;
    Bytes file = readBytes(slot());
    EXPECT_TRUE(unscrambleSaveFile(file.data(), file.size(), plain));
    return plain;
  }

  // The slot with its "_Global" block replaced by the stream.
  void putGlobalStream(const std::string &stream) {
    Bytes plain = plainSlot();
    size_t nOld = (size_t)intAt(plain, kGlobalSizeAt);
    Bytes changed(plain.begin(), plain.begin() + CSAVE_HEADER_SIZE);
    changed.insert(changed.end(), stream.begin(), stream.end());
    changed.insert(changed.end(), plain.begin() + CSAVE_HEADER_SIZE + nOld, plain.end());
    putIntAt(changed, kGlobalSizeAt, (int32_t)stream.size());
    writeBytes(slot(), rescrambleSaveFile(changed));
  }

  void frames(int nCount) {
    for (int i = 0; i < nCount; i++) player->renderFrame();
  }
  // Function key n (9: F9) down for a frame and up for the next.
  void pressFunctionKey(int n) {
    const int kVkF1 = 0x70;
    input.hold(kVkF1 + n - 1, true);
    frames(1);
    input.hold(kVkF1 + n - 1, false);
    frames(1);
  }

  CScene *attic = nullptr;
  CSprite *lamp = nullptr;
  std::string made, trap;
};

TEST_F(SaveCodeTest, TrapsInTheSavedTablesDoNotRunOnRestore) {
  ASSERT_TRUE(inGlobal("_Global.keep = 'yes' _Global.trap = " + trap));
  ASSERT_TRUE(inScene(attic, "_SavedState.visits = 3 _SavedState.trap = " + trap));
  log->take();
  player->saveState(slot().c_str());
  // The author hears of it while saving.
  std::string saving = "Game: saving " + slot() + ": the table '";
  EXPECT_EQ(lines(saving), (std::vector<std::string>{
                               saving + "_Global' of the script 'global' holds a function, which a restore leaves out",
                               saving + "_SavedState' of the script 'attic.lua' holds a function, which a restore "
                                        "leaves out"}));
  EXPECT_FALSE(madeFile());

  ASSERT_TRUE(inGlobal("_Global = {}"));
  ASSERT_TRUE(inScene(attic, "_SavedState = {}"));
  log->take();
  player->restoreState(slot().c_str());
  EXPECT_EQ(log->count(kResetLine), 0);
  EXPECT_TRUE(logged(leftOutLine("global", "_Global")));
  EXPECT_TRUE(logged(leftOutLine("attic.lua", "_SavedState")));
  EXPECT_TRUE(inGlobal("assert(trapped == nil and _Global.keep == 'yes' and _Global.trap == nil)"));
  ASSERT_EQ(attic->nLoadState.load(), CSCENE_INSERTED);
  EXPECT_TRUE(inScene(attic, "assert(trapped == nil and _SavedState.visits == 3 and _SavedState.trap == nil)"));
  EXPECT_FALSE(madeFile());
}

// A scene out of its layer keeps its tables in memory, whole; once they come
// from a file, they are data when the scene is next inserted.
TEST_F(SaveCodeTest, AStateFromTheFileIsDataWhenItsSceneComesBack) {
  CScene *lpCellar = show("cellar", 2);
  ASSERT_NE(lpCellar, nullptr);
  ASSERT_TRUE(inScene(lpCellar, "_SavedState.visits = 4 _SavedState.count = function() return 42 end"));
  hide(lpCellar);
  lpCellar = show("cellar", 2);
  EXPECT_TRUE(inScene(lpCellar, "assert(_SavedState.count() == 42 and _SavedState.visits == 4)"));
  ASSERT_TRUE(inScene(lpCellar, "_SavedState.trap = " + trap));
  hide(lpCellar);
  player->persistentState().clearLayerScene(2);
  player->saveState(slot().c_str());

  log->take();
  player->restoreState(slot().c_str());
  EXPECT_EQ(log->count(kResetLine), 0);
  EXPECT_FALSE(logged(leftOutLine("cellar.lua", "_SavedState")));
  lpCellar = show("cellar", 2);
  ASSERT_NE(lpCellar, nullptr);
  EXPECT_TRUE(logged(leftOutLine("cellar.lua", "_SavedState")));
  EXPECT_TRUE(inScene(lpCellar, "assert(trapped == nil and _SavedState.visits == 4 and _SavedState.count == nil and "
                                "_SavedState.trap == nil)"));
  EXPECT_FALSE(madeFile());

  // Captured again in memory, the table is the game's own once more.
  ASSERT_TRUE(inScene(lpCellar, "_SavedState.count = function() return 7 end"));
  hide(lpCellar);
  lpCellar = show("cellar", 2);
  EXPECT_TRUE(inScene(lpCellar, "assert(_SavedState.count() == 7)"));
}

TEST_F(SaveCodeTest, StreamsOfCodePutIntoASaveAreLeftOut) {
  KLuaScript maker;
  ASSERT_TRUE(maker.loadString("maker.lua", ("_Global = {after = 'kept', code = " + trap + "}").c_str()));
  void *lpData = nullptr;
  size_t nSize = 0;
  maker.saveTable("_Global", lpData, nSize);
  ASSERT_NE(lpData, nullptr);
  const std::string streams[] = {std::string((const char *)lpData, nSize), handMadeCodeTable(false),
                                 handMadeCodeTable(true)};
  free(lpData);
  for (size_t i = 0; i < sizeof(streams) / sizeof(streams[0]); i++) {
    player->saveState(slot().c_str());
    putGlobalStream(streams[i]);
    log->take();
    player->restoreState(slot().c_str());
    EXPECT_EQ(log->count(kResetLine), 0) << i;
    EXPECT_TRUE(logged(leftOutLine("global", "_Global"))) << i;
    EXPECT_TRUE(inGlobal("assert(trapped == nil and _Global.after == 'kept' and _Global.code == nil)")) << i;
    EXPECT_FALSE(madeFile()) << i;
    EXPECT_STREQ(player->persistentState().layerScene(1), "attic");
  }
}

TEST_F(SaveCodeTest, DataOnlyTablesSayNothingAndComeBack) {
  ASSERT_TRUE(inGlobal("_Global.list = {'a', {b = true}} _Global.n = 2.5"));
  ASSERT_TRUE(inScene(attic, "_SavedState.visits = 9"));
  log->take();
  player->saveState(slot().c_str());
  ASSERT_TRUE(inGlobal("_Global = {}"));
  ASSERT_TRUE(inScene(attic, "_SavedState.visits = 0"));
  player->restoreState(slot().c_str());
  EXPECT_EQ(log->count(kResetLine), 0);
  EXPECT_EQ(lines("Game: saving"), std::vector<std::string>());
  EXPECT_EQ(lines("Lua ERROR"), std::vector<std::string>());
  EXPECT_TRUE(inGlobal("assert(_Global.list[1] == 'a' and _Global.list[2].b and _Global.n == 2.5)"));
  EXPECT_TRUE(inScene(attic, "assert(_SavedState.visits == 9)"));
}

// Event-slot and key-action records are never logged by the game; one in a
// file that runs script text, or names a scene or sound outside the game's
// folders (a keys record's source scene too), is refused, and so are such
// names elsewhere; the rest is kept.
TEST_F(SaveCodeTest, RecordsThatPlantScriptTextAreRefused) {
  const int32_t kScriptType = 8, kBroadcastType = 5, kShowSceneType = 15, kPlayMusicType = 16;
  player->logSceneAction(attic, 7, 5, 0, kScriptType, 0, 0, "trapped = true", 0, 0, "");
  player->logSceneAction(attic, 8, 5, 1, 0, kScriptType, 0, "trapped = true", 0, 0);
  player->logSceneAction(attic, 7, 5, 1, kBroadcastType, 0, 0, "bell", 0, 0, "");
  player->logSceneAction(attic, 7, 5, 2, kShowSceneType, 0, 0, "../scenes/cellar", 0, 0, "");
  player->logSceneAction(attic, 8, 5, 0, 1, kPlayMusicType, 0, "../../theme", 0, 0);
  player->logSceneAction(attic, 7, 5, 3, kShowSceneType, 0, 0, "cellar:2", 0, 0, "");
  player->logSceneAction(attic, 10, 0, 50, 0, 0, 0, "../sfx_wav/door", 0, 0);
  player->logSceneAction(attic, 2, 5, 5, 0, 0, 0, "../attic", 0, 0);
  kCopyText(player->findSceneState("attic")->szAmbient, CPLAYER_PATHSIZE, "../rain");
  player->saveState(slot().c_str());
  log->take();
  player->restoreState(slot().c_str());
  EXPECT_EQ(log->count(kResetLine), 0);
  EXPECT_EQ(lines("Game: " + slot()),
            std::vector<std::string>{"Game: " + slot() +
                                     ": 7 entries that would run script text or open files outside the game refused"});
  CSceneState *lpState = player->findSceneState("attic");
  ASSERT_NE(lpState, nullptr);
  EXPECT_STREQ(lpState->szAmbient, "");
  ASSERT_EQ(lpState->nActions, 2);
  EXPECT_EQ(lpState->lpActions[0].nValue[1], kBroadcastType);
  EXPECT_STREQ(lpState->lpActions[1].szText1, "cellar:2");
  ASSERT_EQ(attic->nLoadState.load(), CSCENE_INSERTED);
  EXPECT_NE(lamp->events[0].nType, kScriptType);
  EXPECT_EQ(lamp->events[1].nType, kBroadcastType);
  EXPECT_NE(lamp->events[2].nType, kShowSceneType);
  ASSERT_GE(lamp->nKeys, 2);
  EXPECT_NE(lamp->lpKeys[1].action[0].nType, kScriptType);
  g_events.clear();
  player->runSpriteEvent(lamp, 0);
  for (const std::string &event : g_events) EXPECT_EQ(event.find(": 8 "), std::string::npos) << event;
  EXPECT_TRUE(inGlobal("assert(trapped == nil)"));

  // The game's own records in memory replay as they always did.
  player->logSceneAction(attic, 7, 5, 0, kScriptType, 0, 0, "return", 0, 0, "");
  player->logSceneAction(attic, 8, 5, 1, 0, kScriptType, 0, "return", 0, 0);
  player->replayActionLog(lpState);
  EXPECT_EQ(lamp->events[0].nType, kScriptType);
  EXPECT_EQ(lamp->lpKeys[1].action[0].nType, kScriptType);
}

// A layer scene named from outside the scenes folder would bring its own
// scripts, and one named as a device would open the device: the save is
// refused as one naming a missing scene is.
TEST_F(SaveCodeTest, ALayerSceneOutsideTheGameIsRefused) {
  const size_t kLayer1 = 20 + 100;
  for (const char *lpszScene : {"../scenes/attic", "CON", "nul.ini", "Lpt0.ini"}) {
    SCOPED_TRACE(lpszScene);
    ASSERT_NE(show("attic", 1), nullptr);
    player->saveState(slot().c_str());
    Bytes plain = plainSlot();
    ASSERT_EQ(std::string((const char *)&plain[kLayer1]), "attic");
    kCopyText((char *)&plain[kLayer1], CPLAYER_NAMESIZE, lpszScene);
    writeBytes(slot(), rescrambleSaveFile(plain));
    log->take();
    player->restoreState(slot().c_str());
    const std::string refused = "Game: " + slot() + ": the scene " + lpszScene + " is outside the game, refused";
    EXPECT_EQ(lines("Game: " + slot()), std::vector<std::string>{refused});
    EXPECT_EQ(log->count(kResetLine), 1);
    EXPECT_STREQ(player->persistentState().layerScene(1), "");
  }
}

// What a save may not name: a file elsewhere, or a device, which Windows
// opens for its name in any folder and with any extension. The game's own
// names are neither.
TEST(SaveNamesTest, NamesOutsideTheGameAreKnownAsSuch) {
  for (const char *lpszName : {"../theme", "music/../../theme", "..", "CON", "con", "Prn.mp3", "aux.tar.gz", "NUL",
                               "COM1", "com9.wav", "LPT1", "lPt9.ogg", "music/COM1", "sfx\\nul.wav", "COM1:",
                               "nul .wav", "aux:2", "CONIN$", "conout$.txt", "COM\xC2\xB9", "lpt\xC2\xB3.ogg",
                               "COM0", "lpt0.wav", "music/Com0.Mp3", "LPT0:", "lPt0 .ogg"})
    EXPECT_TRUE(CScene::nameReachesOutside(lpszName)) << lpszName;
  for (const char *lpszName : {"", "theme", "concert", "console.mp3", "nully", "COM10", "COM00", "LPT", "com",
                               "lpt01.wav", "xcon", "con/theme", "auxiliary", "v1.2/theme", "cellar:2", "conin",
                               "COM\xC2\xB4", "COM\xC2\xB9\xC2\xB9", "COM\xC2"})
    EXPECT_FALSE(CScene::nameReachesOutside(lpszName)) << lpszName;
  EXPECT_FALSE(CScene::nameReachesOutside(nullptr));
}

// Every name a save file gives the game, outside it by a ".." or as a
// device: each is refused and counted as the file is read, and nothing of
// it reaches the game.
TEST_F(SaveCodeTest, NamesOutsideTheGameAreRefusedWhereverTheFileGivesThem) {
  const int32_t kEventSlot = 7, kKeyAction = 8, kLoopingSound = 10;
  const int32_t kLampId = 5;
  auto atticState = [this] { return player->findSceneState("attic"); };
  // An event slot of the lamp, or the first action of its second key, of the type.
  auto slotOfType = [&](int32_t nType) {
    return [this, nType](const char *lpszName) {
      player->logSceneAction(attic, kEventSlot, kLampId, 1, nType, 0, 0, lpszName, 0, 0, "");
    };
  };
  auto keyOfType = [&](int32_t nType) {
    return [this, nType](const char *lpszName) {
      player->logSceneAction(attic, kKeyAction, kLampId, 1, 0, nType, 0, lpszName, 0, 0);
    };
  };
  const struct Case {
    const char *lpszWhat;
    const char *lpszUpward, *lpszDevice;
    std::function<void(const char *)> plant;
  } cases[] = {
      {"the music", "../music_mp3/theme", "COM1", [this](const char *n) { player->sounds().rememberMusic(n, 100); }},
      {"the ambient sound", "../rain", "nul.wav", [this](const char *n) { player->sounds().rememberAmbient(n); }},
      {"a scene's music", "../../theme", "music/LPT9",
       [&](const char *n) { kCopyText(atticState()->szMusic, CPLAYER_PATHSIZE, n); }},
      {"a scene's ambient sound", "../rain", "Aux",
       [&](const char *n) { kCopyText(atticState()->szAmbient, CPLAYER_PATHSIZE, n); }},
      {"a looping sound", "../sfx_wav/door", "prn.wav",
       [this](const char *n) { player->logSceneAction(attic, kLoopingSound, 0, 50, 0, 0, 0, n, 0, 0); }},
      {"a switch to a scene", "../scenes/cellar,500", "con,500", slotOfType(3)},
      {"a queued scene", "../scenes/cellar:2", "com3:2", slotOfType(13)},
      {"a shown scene", "../scenes/cellar", "lpt1", slotOfType(15)},
      {"a played music", "../../theme", "COM2.mp3", keyOfType(16)},
      {"a played sound", "../sfx_wav/door,80", "nul,80", slotOfType(18)},
      {"a looped sound", "../sfx_wav/door", "Aux.wav,40", keyOfType(19)},
      {"a streamed sound", "../sfx_wav/door,100,1", "sfx/con,100,1", slotOfType(21)},
      {"a played ambient sound", "../rain", "LPT2", keyOfType(23)},
      {"a cut to a scene", "../scenes/cellar", "PRN", slotOfType(31)},
  };
  auto holdsName = [&](const std::string &name) {
    CSceneState *lpState = atticState();
    bool bHeld = name == player->sounds().currentMusic() || name == player->sounds().currentAmbient() ||
                 (lpState && (name == lpState->szMusic || name == lpState->szAmbient));
    for (int32_t i = 0; lpState && i < lpState->nActions; i++) bHeld = bHeld || name == lpState->lpActions[i].szText1;
    return bHeld;
  };
  const std::string refused =
      "Game: " + slot() + ": 1 entries that would run script text or open files outside the game refused";
  for (const Case &c : cases) {
    for (const char *lpszName : {c.lpszUpward, c.lpszDevice}) {
      SCOPED_TRACE(std::string(c.lpszWhat) + ": " + lpszName);
      c.plant(lpszName);
      ASSERT_TRUE(holdsName(lpszName));
      player->saveState(slot().c_str());
      log->take();
      player->restoreState(slot().c_str());
      EXPECT_EQ(log->count(kResetLine), 0);
      EXPECT_EQ(lines("Game: " + slot()), std::vector<std::string>{refused});
      EXPECT_FALSE(holdsName(lpszName));
    }
  }
}

// The game records a copy with its source's display handler. A file whose
// copy record names another (the mini-game's screen for the plain lamp) gets
// the lamp's copy as the game made it: the screen never starts, and the
// player's volumes, which it would set, stay as they were.
TEST_F(SaveCodeTest, ACopyRecordNamingAnotherDisplayHandlerCopiesItsSource) {
  const char *const kVolumes[] = {"musicvolume", "sfxvolume", "ambientvolume"};
  for (const char *lpszVolume : kVolumes) player->writeSetting(lpszVolume, "35");
  player->saveSettings();
  const uint32_t kCopyId = 0x5eed;
  player->logSceneAction(attic, 1, (int32_t)kCopyId, (int32_t)lamp->nId, 0, 1, 0, "lamp copy", 0, 0,
                         "display_gamescreen");
  ASSERT_EQ(attic->findSpriteById(kCopyId), nullptr);
  frames(2);
  pressFunctionKey(9);
  pressFunctionKey(10);
  CSprite *lpCopy = attic->findSpriteById(kCopyId);
  ASSERT_NE(lpCopy, nullptr);
  EXPECT_STREQ(lpCopy->szName, "lamp copy");
  EXPECT_STREQ(lpCopy->szDisplayHandler, "");
  EXPECT_EQ(lpCopy->lpDisplayHandler, nullptr);
  frames(5);
  pressFunctionKey(9);
  pressFunctionKey(10);
  frames(5);
  EXPECT_NE(attic->findSpriteById(kCopyId), nullptr);
  EXPECT_EQ(lines("Game: adjust for usable screen"), std::vector<std::string>());
  input.detach();
  stop();
  for (const char *lpszVolume : kVolumes) EXPECT_EQ(savedSetting(lpszVolume), "35") << lpszVolume;
}

}  // namespace
