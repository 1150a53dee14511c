// Save files on the started player with real scenes and Lua scripts: the
// documented layout read back at its offsets, a round trip of the whole game
// state, damaged files (rewritten through the scramble so the damage reaches
// the reader), the safe save, saved script tables and handler bytes, and the
// replay of action-log records.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/KMiscTools.h"
#include "core/KSafeSave.h"
#include "media/KSound.h"
#include "player/CSaveFile.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/CScript.h"
#include "player/CSounds.h"
#include "player/sprites/CBrush.h"
#include "player/sprites/CSprite.h"
#include "tests/player/event_test_support.h"
#include "tests/player/save_test_bytes.h"
#include "tests/support/test_files.h"
#include "text/KText.h"
#include "ui/KUIRichText.h"

namespace {

const char *const kFailed = "Game: failed to restore state, resetting";

double doubleAt(const Bytes &bytes, size_t nAt) {
  uint64_t n = (uint32_t)intAt(bytes, nAt) | (uint64_t)(uint32_t)intAt(bytes, nAt + 4) << 32;
  double f;
  memcpy(&f, &n, 8);
  return f;
}
float floatAt(const Bytes &bytes, size_t nAt) {
  uint32_t n = (uint32_t)intAt(bytes, nAt);
  float f;
  memcpy(&f, &n, 4);
  return f;
}
std::string textAt(const Bytes &bytes, size_t nAt, size_t nField) {
  std::string text((const char *)&bytes.at(nAt), nField);
  return text.substr(0, text.find('\0'));
}

class SaveFileTest : public EventsTest {
protected:
  SaveFileTest() { eventsDeveloper = "TarnwellSaveTests"; }

  void SetUp() override {
    EventsTest::SetUp();
    // Two scripts of one name: both get the one block.
    writeGameFile("data/scenes/attic.ini",
                  "[scene]\nbrushes=attic_brushes\nscript1=attic.lua\nscript2=attic.lua\nstreambackground=1\n"
                  "[sprite1]\nbrush=10\nid=5\nname=lamp\n"
                  "[sprite2]\nbrush=10\nid=6\nname=chest\n");
    writeGameFile("data/brushes/attic_brushes.ini", "[brush1]\nid=1\n[brush2]\nid=10\n");
    writeGameFile("data/scripts/attic.lua", "_SavedState = { visits = 0 }\n"
                                            "function report() record('visits ' .. tostring(_SavedState.visits)) end\n");
    attic = show("attic", 1);
    ASSERT_NE(attic, nullptr);
    lamp = sprite(attic, "lamp");
  }

  void TearDown() override {
    kSetSafeSaveWriter(nullptr);
    EventsTest::TearDown();
  }

public:
  void writeTextScene(const std::string &name) {
    writeGameFile("data/scenes/" + name + ".ini",
                  "[scene]\nbrushes=" + name + "_brushes\nstreambackground=1\n"
                  "[sprite1]\nbrush=10\nid=5\nname=lamp\n[sprite2]\nbrush=10\nid=6\nname=chest\n"
                  "[sprite3]\nbrush=20\nid=7\nname=note\n");
    writeGameFile("data/brushes/" + name + "_brushes.ini", "[brush1]\nid=1\n[brush2]\nid=10\n[brush3]\nid=20\n");
  }

protected:
  std::string slot() { return stateFile("game01.sav"); }
  CSceneState *atticState() { return player->findSceneState("attic"); }
  void run(int nScript, const char *lpszLine) { attic->lpScripts[nScript]->execute(lpszLine); }

  // Changes of every kind the file keeps.
  void changeEverything() {
    // Stopped, so the rebuild's updates leave its clock where it is.
    lamp->lpState->nPlayMode = 0;
    lamp->lpState->fClock = 1234.5;
    lamp->lpState->nGameParams[2] = -7;
    lamp->lpState->nKeyOffset = 3;
    kCopyText(lamp->lpState->szDropName, sizeof(lamp->lpState->szDropName), "box");
    lamp->setAnchorOffset(2, 1.5f, -2.5f);
    atticState()->nScriptValues[4] = 42;
    atticState()->storedEvents.addToTail(new CStoredEvent("broadcast:rain"));
    CSceneScriptString *lpString = new CSceneScriptString();
    lpString->nValue = -9;
    kCopyText(lpString->szText, sizeof(lpString->szText), "note");
    atticState()->scriptStrings.addToTail(lpString);
    player->logSceneAction(attic, 6, 5, 0, 0, 0, 0, "a text", 0, 0);
    player->logSceneAction(attic, 9, 6, 0, 0, 0, 0, nullptr, 2.5f, -1.0f);
    player->setGlobalVariable("Gold", "12");
    player->persistentState().storeEvent("broadcast:bell");
    player->_lpGlobalScript->execute("_Global.score = 5");
    player->persistentState().setSavedValue(5, 77);
    run(0, "_SavedState.visits = 7");
    run(1, "_SavedState.visits = 8");
  }

  // The bytes of the slot with every block unscrambled.
  Bytes plainSlot() {
    Bytes plain;
    Bytes file = readBytes(slot());
    EXPECT_TRUE(unscrambleSaveFile(file.data(), file.size(), plain));
    return plain;
  }

  void restoreFails(const Bytes &file) {
    writeBytes(slot(), file);
    log->take();
    player->restoreState(slot().c_str());
    EXPECT_EQ(log->count(kFailed), 1);
    EXPECT_STREQ(player->persistentState().layerScene(0), "hall");
    EXPECT_STREQ(player->persistentState().layerScene(1), "");
    EXPECT_EQ(player->findSceneState("attic"), nullptr);
  }

  CScene *attic = nullptr;
  CSprite *lamp = nullptr;
};

TEST_F(SaveFileTest, TheFileHasTheDocumentedLayout) {
  changeEverything();
  player->saveState(slot().c_str());
  Bytes file = readBytes(slot());
  ASSERT_GT(file.size(), 1488u);
  EXPECT_EQ(textAt(file, 0, 4), "fnej");
  EXPECT_EQ((uint32_t)intAt(file, 4), 0x20140608u);

  Bytes plain = plainSlot();
  ASSERT_EQ(plain.size(), file.size());
  int32_t nStates = intAt(plain, 8);
  EXPECT_EQ(nStates, player->persistentState().sceneStateCount());
  EXPECT_EQ(intAt(plain, 12), 0);
  EXPECT_EQ(textAt(plain, 20 + 100, 100), "attic");
  EXPECT_EQ(intAt(plain, 1440), player->sounds().musicPercent());
  EXPECT_EQ(intAt(plain, 1448 + 20), 77);
  EXPECT_EQ(intAt(plain, 1472), 0);
  int32_t nGlobal = intAt(plain, 1476);
  EXPECT_GT(nGlobal, 0);
  EXPECT_EQ(intAt(plain, 1480), 1);
  EXPECT_EQ(intAt(plain, 1484), 1);
  size_t nAt = 1488 + (size_t)nGlobal;
  EXPECT_EQ(textAt(plain, nAt, 100), "broadcast:bell");
  EXPECT_EQ(textAt(plain, nAt + 100, 100), "Gold");
  EXPECT_EQ(textAt(plain, nAt + 200, 1024), "12");
  nAt += 200 + 1024;

  // The scene states, walked by their documented sizes.
  bool bFoundAttic = false;
  for (int32_t i = 0; i < nStates; i++) {
    std::string name = textAt(plain, nAt, 100);
    int32_t nEvents = intAt(plain, nAt + 100), nStrings = intAt(plain, nAt + 104), nActions = intAt(plain, nAt + 108);
    int32_t nData = intAt(plain, nAt + 792);
    size_t nRecord = nAt;
    nAt += 796;
    if (name == "attic") {
      bFoundAttic = true;
      EXPECT_EQ(intAt(plain, nRecord + 112 + 4 * 4), 42);
      ASSERT_EQ(nEvents, 1);
      EXPECT_EQ(textAt(plain, nAt, 100), "broadcast:rain");
      ASSERT_EQ(nStrings, 1);
      EXPECT_EQ(intAt(plain, nAt + 100), -9);
      EXPECT_EQ(textAt(plain, nAt + 104, 1024), "note");
      ASSERT_EQ(nActions, 2);
      size_t nLog = nAt + 100 + 1028;
      EXPECT_EQ(intAt(plain, nLog), 6);
      EXPECT_EQ(intAt(plain, nLog + 4), 5);
      EXPECT_EQ(textAt(plain, nLog + 24, 100), "a text");
      EXPECT_EQ(intAt(plain, nLog + 424), 9);
      EXPECT_EQ(floatAt(plain, nLog + 424 + 24), 2.5f);
      EXPECT_EQ(floatAt(plain, nLog + 424 + 28), -1.0f);
      size_t nBlocks = nLog + 2 * 424;
      // Both scripts are named attic.lua: two blocks of that name.
      EXPECT_EQ(textAt(plain, nBlocks, 100), "attic.lua");
      EXPECT_EQ(textAt(plain, nBlocks + 108, 100), "attic.lua");
      int32_t nFirst = intAt(plain, nBlocks + 104), nSecond = intAt(plain, nBlocks + 108 + 104);
      EXPECT_GT(nFirst, 0);
      EXPECT_EQ(textAt(plain, nBlocks + 216, 100), "");
      size_t nSprite = nBlocks + 1080 + (size_t)nFirst + (size_t)nSecond;
      // The first sprite state is the lamp's.
      EXPECT_EQ(intAt(plain, nSprite + 12), 5);
      EXPECT_EQ(intAt(plain, nSprite + 20), 5 & 63);
      EXPECT_EQ(intAt(plain, nSprite + 24), 0);
      EXPECT_EQ(doubleAt(plain, nSprite + 32), 1234.5);
      EXPECT_EQ(doubleAt(plain, nSprite + 40), lamp->lpState->fTargetTime);
      EXPECT_EQ(intAt(plain, nSprite + 48), 3);
      EXPECT_EQ(intAt(plain, nSprite + 136 + 8), -7);
      EXPECT_EQ(floatAt(plain, nSprite + 180), 360.0f);
      EXPECT_EQ(textAt(plain, nSprite + 204, 100), "box");
      EXPECT_EQ(intAt(plain, nSprite + 360), 0);
      EXPECT_EQ(intAt(plain, nSprite + 364), 3);
      EXPECT_EQ(floatAt(plain, nSprite + 2536 + 16), 1.5f);
      EXPECT_EQ(floatAt(plain, nSprite + 2536 + 20), -2.5f);
      for (size_t nSpare : {0, 30, 72, 185, 191, 368})
        EXPECT_EQ(plain[nSprite + nSpare], 0) << nSpare;
      size_t nEnd = nRecord + 796 + 100 + 1028 + 2 * 424 + (size_t)nData;
      EXPECT_LE(nEnd, plain.size() - 16);
    }
    nAt += 100 * (size_t)nEvents + 1028 * (size_t)nStrings + 424 * (size_t)nActions + (size_t)nData;
  }
  EXPECT_TRUE(bFoundAttic);
  EXPECT_EQ(nAt + 16, plain.size());

  // The rewriting helper gives the same file back.
  EXPECT_EQ(rescrambleSaveFile(plain), file);
}

TEST_F(SaveFileTest, RestoringGivesTheSameGameBack) {
  changeEverything();
  player->saveState(slot().c_str());
  Bytes first = readBytes(slot());
  player->saveState(slot().c_str());
  EXPECT_EQ(readBytes(slot()), first) << "two saves of one state";

  // Everything changed again, then the save restored.
  lamp->lpState->fClock = 1;
  lamp->lpState->nGameParams[2] = 0;
  atticState()->nScriptValues[4] = 0;
  player->setGlobalVariable("Gold", "0");
  player->_lpGlobalScript->execute("_Global.score = 0");
  run(0, "_SavedState.visits = 99");
  log->take();
  player->restoreState(slot().c_str());
  EXPECT_EQ(log->count(kFailed), 0);

  EXPECT_STREQ(player->persistentState().layerScene(1), "attic");
  ASSERT_EQ(attic->nLoadState.load(), CSCENE_INSERTED);
  CSceneState *lpState = atticState();
  ASSERT_NE(lpState, nullptr);
  EXPECT_EQ(attic->lpSceneState, lpState);
  ASSERT_NE(lamp->lpState, nullptr);
  EXPECT_EQ(lamp->lpState->fClock, 1234.5);
  EXPECT_EQ(lamp->getParam(3), -7);
  float fX, fY;
  lamp->getAnchorOffset(2, fX, fY);
  EXPECT_EQ(fX, 1.5f);
  EXPECT_EQ(fY, -2.5f);
  EXPECT_EQ(lpState->nScriptValues[4], 42);
  ASSERT_EQ(lpState->nActions, 2);
  EXPECT_STREQ(lpState->lpActions[0].szText1, "a text");
  EXPECT_EQ(lpState->lpActions[1].nKind, 9);
  ASSERT_EQ(lpState->scriptStrings.getCount(), 1);
  EXPECT_STREQ(lpState->scriptStrings.getHead()->szText, "note");
  ASSERT_EQ(player->persistentState().globalVariableCount(), 1);
  EXPECT_STREQ(player->persistentState().firstGlobalVariable()->szValue, "12");
  EXPECT_EQ(player->persistentState().savedValue(5), 77);

  g_events.clear();
  player->_lpGlobalScript->execute("record('score ' .. tostring(_Global.score))");
  run(0, "report()");
  run(1, "report()");
  // The two scripts share a name: each block goes to both, the later last.
  EXPECT_EQ(g_events, (std::vector<std::string>{"score 5", "visits 8", "visits 8"}));
}

// A scene state read from the file starts at full strength: its sprites are
// drawn as before the save, not black in the main layer (lightness times the
// fader) nor invisible in an overlay (alpha times the fader).
TEST_F(SaveFileTest, RestoredScenesAreDrawnAtFullStrength) {
  writeTextScene("porch");
  ASSERT_NE(show("porch", 0), nullptr);
  auto finalColor = [this](const char *lpszScene) {
    CScene *lpScene = player->findScene(lpszScene);
    EXPECT_TRUE(lpScene && lpScene->nLoadState.load() == CSCENE_INSERTED && lpScene->lpSceneState) << lpszScene;
    if (!lpScene || !lpScene->lpSceneState) return std::vector<float>();
    EXPECT_EQ(lpScene->lpSceneState->fader.fCurrent, 1.0f) << lpszScene;
    player->updateScene(lpScene, 20);
    const float *lpFinal = sprite(lpScene, "lamp")->lpState->fFinalColor;
    return std::vector<float>(lpFinal, lpFinal + 5);
  };
  std::vector<float> porch = finalColor("porch"), attic = finalColor("attic");
  EXPECT_EQ(porch[4], 1.0f) << "lightness";
  player->saveState(slot().c_str());
  log->take();
  player->restoreState(slot().c_str());
  ASSERT_EQ(log->count(kFailed), 0);
  EXPECT_EQ(finalColor("porch"), porch);
  EXPECT_EQ(finalColor("attic"), attic);
}

TEST_F(SaveFileTest, ALongMusicNameSurvives) {
  std::string music(259, 'm');
  player->sounds().rememberMusic(music.c_str(), player->sounds().musicPercent());
  player->saveState(slot().c_str());
  Bytes file = readBytes(slot());
  CSaveImage image;
  ASSERT_TRUE(readSaveFile(file.data(), file.size(), image));
  EXPECT_EQ(std::string(image.szMusic), music);
}

TEST_F(SaveFileTest, HandlerBytesGrowTheSceneBlock) {
  player->saveState(slot().c_str());
  size_t nWithout = readBytes(slot()).size();
  lamp->lpState->lpHandlerData = calloc(1, 224);
  lamp->lpState->nHandlerDataSize = 224;
  // Capture frees handler data of a sprite without handler: write the file
  // from the state as it stands.
  CSaveWriter writer;
  player->writeSaveFile(writer, nullptr, 0);
  CSaveWriter without;
  free(lamp->lpState->lpHandlerData);
  lamp->lpState->lpHandlerData = nullptr;
  lamp->lpState->nHandlerDataSize = 0;
  player->writeSaveFile(without, nullptr, 0);
  EXPECT_EQ(writer.size(), without.size() + 224);
  EXPECT_GT(nWithout, 0u);
}

// The damaged files' case runs in a process of its own, beside the other
// cases: its saves go to a state folder of its own, never to their slot.
class SaveFileDamageTest : public SaveFileTest {
protected:
  SaveFileDamageTest() { eventsDeveloper = "TarnwellSaveDamageTests"; }
};

TEST_F(SaveFileDamageTest, DamagedFilesResetTheGame) {
  changeEverything();
  player->saveState(slot().c_str());
  Bytes file = readBytes(slot());
  Bytes plain = plainSlot();

  struct Case {
    const char *lpszWhat;
    std::function<void(Bytes &)> change;  // on the plain bytes, rescrambled after
  };
  const Case cases[] = {
      {"another version", [](Bytes &b) { putIntAt(b, 4, 0x20140609); }},
      {"a negative scene-state count", [](Bytes &b) { putIntAt(b, 8, -1); }},
      {"a huge scene-state count", [](Bytes &b) { putIntAt(b, 8, 0x7fffffff); }},
      {"scene-handler data", [](Bytes &b) { putIntAt(b, 1472, 4); }},
      {"a huge global snapshot", [](Bytes &b) { putIntAt(b, 1476, 0x7ffffff0); }},
      {"a negative variable count", [](Bytes &b) { putIntAt(b, 1484, -3); }},
      {"a huge event count", [](Bytes &b) { putIntAt(b, 1480, 0x40000000); }},
      {"an unterminated layer name", [](Bytes &b) { b[20 + 99] = 'x'; }},
      {"an unterminated music name", [](Bytes &b) { memset(&b[920], 'm', 260); }},
      {"one more scene state than written", [](Bytes &b) { putIntAt(b, 8, intAt(b, 8) + 1); }},
      {"a layer naming no scene of the game", [](Bytes &b) { memcpy(&b[20 + 100], "nowhere", 8); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszWhat);
    Bytes changed = plain;
    c.change(changed);
    restoreFails(rescrambleSaveFile(changed));
  }

  {
    SCOPED_TRACE("the last byte changed");
    Bytes changed = file;
    changed.back() ^= 1;
    restoreFails(changed);
  }
  {
    SCOPED_TRACE("a byte inside a block changed, digest kept");
    Bytes changed = file;
    changed[file.size() / 2] ^= 0x40;
    restoreFails(changed);
  }
  {
    SCOPED_TRACE("truncated");
    restoreFails(Bytes(file.begin(), file.begin() + (long)file.size() / 2));
  }
  {
    SCOPED_TRACE("missing");
    remove(slot().c_str());
    log->take();
    player->restoreState(slot().c_str());
    EXPECT_EQ(log->count(kFailed), 1);
    EXPECT_STREQ(player->persistentState().layerScene(0), "hall");
  }

  // Every length short of the whole file is refused by the reader.
  for (size_t n = 0; n < file.size(); n++) {
    Bytes cut(file.begin(), file.begin() + (long)n);
    CSaveImage image;
    ASSERT_FALSE(readSaveFile(cut.data(), cut.size(), image)) << n;
  }
  CSaveImage image;
  Bytes whole = file;
  EXPECT_TRUE(readSaveFile(whole.data(), whole.size(), image));
}

TEST_F(SaveFileTest, ASaveReleasesDraggedSpritesFirst) {
  player->dragSprite(lamp, "box");
  ASSERT_EQ(lamp->lpState->bDragged, 1);
  log->take();
  player->saveState(slot().c_str());
  EXPECT_EQ(lines("Game: broadcast"), std::vector<std::string>{"Game: broadcast dropvoid:box"});
  EXPECT_EQ(lamp->lpState->bDragged, 0);
  CSaveImage image;
  Bytes file = readBytes(slot());
  ASSERT_TRUE(readSaveFile(file.data(), file.size(), image));
}

size_t failingWriter(const void *, size_t nSize, FILE *) { return nSize / 2; }

TEST_F(SaveFileTest, AFailedSaveKeepsThePreviousOne) {
  player->saveState(slot().c_str());
  Bytes before = readBytes(slot());
  changeEverything();
  kSetSafeSaveWriter(failingWriter);
  log->take();
  player->saveState(slot().c_str());
  kSetSafeSaveWriter(nullptr);
  EXPECT_EQ(readBytes(slot()), before);
  EXPECT_EQ(log->count("System: cannot save"), 1);

  // A path with no room for ".tmp" is refused, never written onto the file.
  std::string longPath = slot() + std::string(K_MAXPATH_UTF8, 'x');
  player->saveState(longPath.c_str());
  EXPECT_EQ(readBytes(slot()), before);
}

// A save larger than the reader takes would replace a good file with one the
// game refuses to load: it is not written, and the previous save restores.
TEST_F(SaveFileTest, ASaveTooLargeToLoadKeepsThePreviousOne) {
  player->setGlobalVariable("Gold", "1");
  player->saveState(slot().c_str());
  Bytes before = readBytes(slot());
  ASSERT_FALSE(before.empty());
  player->setGlobalVariable("Gold", "2");
  // 65 strings of a megabyte each.
  player->_lpGlobalScript->execute("local s = string.rep('x', 1024 * 1024) _Global.hoard = {}\n"
                                   "for i = 1, 65 do _Global.hoard[i] = s .. i end");
  log->take();
  player->saveState(slot().c_str());
  EXPECT_EQ(log->count("Game: cannot save " + slot() + ": the save would be larger than 67108864 bytes, ERROR"), 1);
  EXPECT_EQ(log->count("System: cannot save"), 0);
  EXPECT_EQ(readBytes(slot()), before);
  player->_lpGlobalScript->execute("_Global.hoard = nil");

  player->restoreState(slot().c_str());
  EXPECT_EQ(log->count(kFailed), 0);
  ASSERT_EQ(player->persistentState().globalVariableCount(), 1);
  EXPECT_STREQ(player->persistentState().firstGlobalVariable()->szValue, "1");
}

// The same when no one table is too large but the save is: the game's own
// table and a scene's saved state together.
TEST_F(SaveFileTest, ASaveTooLargeToLoadOnlyWholeKeepsThePreviousOne) {
  player->saveState(slot().c_str());
  Bytes before = readBytes(slot());
  ASSERT_FALSE(before.empty());
  player->_lpGlobalScript->execute("_Global.hoard = string.rep('x', 40 * 1024 * 1024)");
  run(0, "_SavedState.hoard = string.rep('y', 30 * 1024 * 1024)");
  log->take();
  player->saveState(slot().c_str());
  EXPECT_EQ(log->count("Game: cannot save " + slot() + ": the save would be larger than 67108864 bytes, ERROR"), 1);
  EXPECT_EQ(log->count("System: cannot save"), 0);
  EXPECT_EQ(readBytes(slot()), before);
}

// The offset of a scene's record in the plain bytes of a save file.
size_t sceneRecordAt(const Bytes &plain, const std::string &name) {
  size_t nAt = 1488 + (size_t)intAt(plain, 1476) + 100 * (size_t)intAt(plain, 1480) + 1124 * (size_t)intAt(plain, 1484);
  for (int32_t i = 0; i < intAt(plain, 8); i++) {
    if (textAt(plain, nAt, 100) == name) return nAt;
    nAt += 796 + 100 * (size_t)intAt(plain, nAt + 100) + 1028 * (size_t)intAt(plain, nAt + 104) +
           424 * (size_t)intAt(plain, nAt + 108) + (size_t)intAt(plain, nAt + 792);
  }
  return 0;
}

// A save whose action log nests 100,000 copies, each below the one before:
// the replay makes them down to the depth limit and refuses the rest with
// one log line.
TEST_F(SaveFileTest, NestedCopyRecordsStopAtTheDepthLimit) {
  const int32_t nCopies = 100000;
  const uint32_t nFirstId = 0x10000;
  player->logSceneAction(attic, 1, (int32_t)nFirstId, 6, 0, 1, 0, "copy", 0, 0);
  player->saveState(slot().c_str());
  Bytes plain = plainSlot();
  size_t nRecord = sceneRecordAt(plain, "attic");
  ASSERT_NE(nRecord, 0u);
  ASSERT_EQ(intAt(plain, nRecord + 108), 1);
  size_t nLog = nRecord + 796 + 100 * (size_t)intAt(plain, nRecord + 100) + 1028 * (size_t)intAt(plain, nRecord + 104);
  ASSERT_EQ(intAt(plain, nLog), 1);
  // The one record becomes nCopies in place: room made once, each a copy
  // of it with its own id and its parent's.
  Bytes record(plain.begin() + (long)nLog, plain.begin() + (long)nLog + 424);
  plain.insert(plain.begin() + (long)nLog + 424, (size_t)(nCopies - 1) * 424, 0);
  for (int32_t i = 0; i < nCopies; i++) {
    const size_t nAt = nLog + (size_t)i * 424;
    memcpy(&plain[nAt], record.data(), 424);
    putIntAt(plain, nAt + 4, (int32_t)(nFirstId + (uint32_t)i));
    putIntAt(plain, nAt + 12, i ? (int32_t)(nFirstId + (uint32_t)i - 1) : 0);
  }
  putIntAt(plain, nRecord + 108, nCopies);
  writeBytes(slot(), rescrambleSaveFile(plain));

  log->take();
  player->restoreState(slot().c_str());
  ASSERT_EQ(log->count(kFailed), 0);
  attic = player->findScene("attic");
  ASSERT_NE(attic, nullptr);
  // The first copy at the top level, then CSPRITE_MAXDEPTH levels below it.
  for (uint32_t i = 0; i <= CSPRITE_MAXDEPTH; i++) {
    CSprite *lpCopy = attic->findSpriteById(nFirstId + i);
    ASSERT_NE(lpCopy, nullptr) << i;
    EXPECT_EQ(lpCopy->lpParent, i ? attic->findSpriteById(nFirstId + i - 1) : nullptr);
  }
  EXPECT_EQ(attic->findSpriteById(nFirstId + CSPRITE_MAXDEPTH + 1), nullptr);
  EXPECT_EQ(attic->findSpriteById(nFirstId + nCopies - 1), nullptr);
  EXPECT_EQ(log->count("levels of sprites"), 1);
  char szLine[128];
  snprintf(szLine, sizeof(szLine), "Game: sprite %08x cannot go below sprite %08x: more than %d levels of sprites",
           nFirstId + CSPRITE_MAXDEPTH + 1, nFirstId + CSPRITE_MAXDEPTH, CSPRITE_MAXDEPTH);
  EXPECT_EQ(log->count(szLine), 1);
  // The refused records stay in the log, as read.
  EXPECT_EQ(atticState()->nActions, nCopies);
}

// A slot the system will not let the save replace: the file made read-only
// (which the Windows player honours) or the temporary file's place taken by
// a folder. Each time the old save stays, whole, and restores.
TEST_F(SaveFileTest, ASlotThatCannotBeReplacedKeepsThePreviousSave) {
  struct Case {
    const char *lpszWhat;
    std::function<void(const std::string &)> block, unblock;
  };
  std::vector<Case> cases = {
      {"the temporary file's place taken by a folder",
       [](const std::string &path) { ASSERT_TRUE(KMiscTools::createDirectory((path + ".tmp").c_str())); },
       [](const std::string &path) { KMiscTools::removeDirectory((path + ".tmp").c_str()); }},
  };
#ifdef _WIN32
  cases.push_back({"a read-only file",
                   [](const std::string &path) { ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY)); },
                   [](const std::string &path) { SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL); }});
#endif
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszWhat);
    player->setGlobalVariable("Gold", "1");
    player->saveState(slot().c_str());
    Bytes before = readBytes(slot());
    ASSERT_FALSE(before.empty());
    c.block(slot());
    changeEverything();
    log->take();
    player->saveState(slot().c_str());
    c.unblock(slot());
    EXPECT_EQ(log->count("System: cannot save"), 1);
    EXPECT_EQ(readBytes(slot()), before);

    player->restoreState(slot().c_str());
    EXPECT_EQ(log->count(kFailed), 0);
    ASSERT_EQ(player->persistentState().globalVariableCount(), 1);
    EXPECT_STREQ(player->persistentState().firstGlobalVariable()->szValue, "1");
    EXPECT_EQ(player->persistentState().savedValue(5), 0);
    EXPECT_EQ(readBytes(slot()), before);
    // The player goes on from the restored state; the next save goes through.
    attic = player->findScene("attic");
    ASSERT_NE(attic, nullptr);
    lamp = sprite(attic, "lamp");
    player->setGlobalVariable("Gold", "2");
    player->saveState(slot().c_str());
    EXPECT_NE(readBytes(slot()), before);
  }
}

TEST_F(SaveFileTest, HandlerBytesAreRoundedAndComeBackAtTheirSize) {
  struct Handler : RecordingDisplayHandler {
    using RecordingDisplayHandler::RecordingDisplayHandler;
    int32_t savedStateSize() override { return nSize; }
    void *savedStateData() override { return bytes; }
    void afterRestore() override { nRestores++; }
    int32_t nSize = 6;
    uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 0xEE, 0xEE};
    int nRestores = 0;
  };
  Handler handler(nullptr);
  lamp->lpDisplayHandler = &handler;
  player->captureSavedState(attic);
  ASSERT_EQ(lamp->lpState->nHandlerDataSize, 8);
  const uint8_t expected[8] = {1, 2, 3, 4, 5, 6, 0, 0};
  EXPECT_EQ(memcmp(lamp->lpState->lpHandlerData, expected, 8), 0);

  for (int32_t nSize : {5, 8, 4, 9}) {
    SCOPED_TRACE(nSize);
    handler.nSize = nSize;
    memset(handler.bytes, 0xAA, sizeof(handler.bytes));
    handler.nRestores = 0;
    player->restoreSavedState(attic);
    bool bRestored = nSize >= 5 && nSize <= 8;
    EXPECT_EQ(handler.nRestores, bRestored ? 1 : 0);
    EXPECT_EQ(handler.bytes[0], bRestored ? 1 : 0xAA);
    if (bRestored) {
      EXPECT_EQ(handler.bytes[7], 0);
    }
  }
  lamp->lpDisplayHandler = nullptr;
}

TEST_F(SaveFileTest, AScriptWithoutSavedStateKeepsItsOwn) {
  run(0, "_SavedState = nil");
  player->captureSavedState(attic);
  EXPECT_EQ(atticState()->scriptBlocks[0].nSize, 0);
  EXPECT_EQ(atticState()->scriptBlocks[0].data, nullptr);
  EXPECT_GT(atticState()->scriptBlocks[1].nSize, 0);
  // A table the persistence refuses (a C function) is logged and kept empty.
  run(1, "_SavedState = { f = print }");
  log->take();
  player->captureSavedState(attic);
  EXPECT_EQ(atticState()->scriptBlocks[1].data, nullptr);
  EXPECT_EQ(log->count("cannot save the table '_SavedState'"), 1);
}

// A sprite state makes its snapshot blocks only once one is captured or
// read: a sprite with a script keeps them, one without keeps none. The file
// is the same either way (empty headers where a state keeps no blocks), and
// a restore reads the blocks back only where a header is in use.
TEST_F(SaveFileTest, SnapshotBlocksAreMadeOnlyWhereCapturedAndTheFileStays) {
  writeGameFile("data/scenes/study.ini",
                "[scene]\nbrushes=attic_brushes\nstreambackground=1\n"
                "[sprite1]\nbrush=10\nid=5\nname=desk\nscript1=desk.lua\n"
                "[sprite2]\nbrush=10\nid=6\nname=shelf\n");
  writeGameFile("data/scripts/desk.lua", "_SavedState = { drawers = 3 }\n");
  CScene *lpStudy = show("study", 2);
  ASSERT_NE(lpStudy, nullptr);
  auto spriteState = [&](uint32_t nId) -> const CSpriteState * {
    const CSceneState *lpState = player->findSceneState("study");
    return lpState ? static_cast<const CSpriteState *>(lpState->spriteStateHash.hashFind(nId)) : nullptr;
  };
  player->saveState(slot().c_str());
  const Bytes first = readBytes(slot());
  for (bool bRestored : {false, true}) {
    SCOPED_TRACE(bRestored ? "restored" : "captured");
    const CSpriteState *lpDesk = spriteState(5), *lpShelf = spriteState(6);
    ASSERT_NE(lpDesk, nullptr);
    ASSERT_NE(lpShelf, nullptr);
    ASSERT_NE(lpDesk->lpSnapshots, nullptr);
    EXPECT_STREQ(lpDesk->spriteScriptBlocks()[0].szName, "desk.lua");
    EXPECT_GT(lpDesk->spriteScriptBlocks()[0].nSize, 0);
    EXPECT_EQ(lpShelf->lpSnapshots, nullptr);
    EXPECT_STREQ(lpShelf->spriteScriptBlocks()[0].szName, "");
    if (bRestored) break;
    log->take();
    player->restoreState(slot().c_str());
    ASSERT_EQ(log->count(kFailed), 0);
  }
  player->saveState(slot().c_str());
  EXPECT_EQ(readBytes(slot()), first);
}

// ---- Replay ----

// A scene of its own in the layer whose sprite "note" draws text (brush 20
// has a font; identifiers in scene files are hexadecimal), beside two plain sprites, so text records show.
CScene *showWithText(SaveFileTest *lpTest, CPlayer *lpPlayer, const char *lpszName, int32_t nLayer) {
  std::string name = lpszName;
  lpTest->writeTextScene(name);
  CScene *lpScene = lpPlayer->requestScene(lpszName);
  lpPlayer->finishSceneLoad(lpScene);
  for (int i = 0; i < lpScene->nBrushes; i++) {
    if (lpScene->lpBrushes[i].nId == 0x20 && !lpScene->lpBrushes[i].lpText) lpScene->lpBrushes[i].lpText = new KText();
  }
  lpPlayer->insertScene(lpScene, nLayer, true);
  return lpScene;
}

std::string noteText(CScene *lpScene) {
  CSprite *lpNote = CScene::findSpriteByName(lpScene, "note");
  if (!lpNote || !lpNote->lpRichText) return "(no text element)";
  const char *lpszText = static_cast<KUIRichText *>(lpNote->lpRichText)->getText();
  return lpszText ? lpszText : "";
}

TEST_F(SaveFileTest, ReplayRunsTheRecordsInOrderAndSkipsWhatIsMissing) {
  CScene *lpStudy = showWithText(this, player, "study", 2);
  ASSERT_EQ(lpStudy->nLoadState.load(), CSCENE_INSERTED);
  player->logSceneAction(lpStudy, 6, 7, 0, 0, 0, 0, "first", 0, 0);
  player->logSceneAction(lpStudy, 6, 999, 0, 0, 0, 0, "no such sprite", 0, 0);
  player->logSceneAction(lpStudy, 1, 700, 5, 6, 1, 4, "copy", 0, 0);
  player->logSceneAction(lpStudy, 1, 701, 5, 12345, 0, 0, "orphan", 0, 0);
  player->logSceneAction(lpStudy, 1, 6, 5, 0, 0, 0, "taken", 0, 0);       // its id is in use
  player->logSceneAction(lpStudy, 11, 5, 5, 0, 0, 0, nullptr, 2, 2);       // the lamp has no key 5
  player->logSceneAction(lpStudy, 15, 7, 0, 0, 0, 0, "%n%s%d", 0, 0, "ab", "cd");
  player->logSceneAction(lpStudy, 7, 5, 46, 1, 0, 0, "slot past the end", 0, 0);
  CSceneState *lpState = player->findSceneState("study");
  ASSERT_NE(lpState, nullptr);
  player->replayActionLog(lpState);

  // The table text came last: the format's other sequences stay text.
  EXPECT_EQ(noteText(lpStudy), "%nab%d");
  CSprite *lpCopy = lpStudy->findSpriteById(700), *lpOrphan = lpStudy->findSpriteById(701);
  ASSERT_NE(lpCopy, nullptr);
  EXPECT_STREQ(lpCopy->szName, "copy");
  ASSERT_NE(lpCopy->lpParent, nullptr);
  EXPECT_STREQ(lpCopy->lpParent->szName, "chest");
  ASSERT_NE(lpOrphan, nullptr);
  EXPECT_EQ(lpOrphan->lpParent, nullptr);
  EXPECT_EQ(CScene::findSpriteByName(lpStudy, "taken"), nullptr);
  EXPECT_STREQ(lpStudy->findSpriteById(6)->szName, "chest");
  // The log is replayed, not consumed, and the copies made again add nothing.
  EXPECT_EQ(lpState->nActions, 8);
  // Replayed again, the copies are there already and the order holds.
  player->logSceneAction(lpStudy, 6, 7, 0, 0, 0, 0, "last", 0, 0);
  player->replayActionLog(lpState);
  EXPECT_EQ(noteText(lpStudy), "last");
  int nCopies = 0;
  for (CSprite *lpSprite = lpStudy->sprites.getHead(); lpSprite; lpSprite = KList<CSprite>::next(lpSprite))
    nCopies += !strcmp(lpSprite->szName, "copy");
  EXPECT_EQ(nCopies, 1);
}

TEST_F(SaveFileTest, ALoopingSoundIsNotStartedTwice) {
  player->loadSound("door", true);
  player->logSceneAction(attic, 10, 0, 50, 0, 0, 0, "door", 0, 0);
  // Voices of every loaded sound (the door is the only one), looked up
  // afresh: a restore may load it again.
  auto playing = [this]() {
    int n = 0;
    for (CSound *lpSound = player->sounds().firstEffect(); lpSound; lpSound = KList<CSound>::next(lpSound)) {
      KSound *lpDoor = lpSound->lpSound;
      if (!lpDoor) continue;
      for (int i = 0; i < lpDoor->_nVoiceCount; i++)
        n += static_cast<KSoundScriptedVoice *>(lpDoor->_lpVoices[i])->isPlaying() ? 1 : 0;
    }
    return n;
  };
  EXPECT_EQ(playing(), 0);
  player->replayActionLog(atticState());
  EXPECT_EQ(playing(), 1);
  player->replayActionLog(atticState());
  EXPECT_EQ(playing(), 1);
  // A restore inserts the scene again, which starts its looping sounds, and
  // replays its log: still one voice.
  player->saveState(slot().c_str());
  player->restoreState(slot().c_str());
  EXPECT_EQ(log->count(kFailed), 0);
  EXPECT_EQ(playing(), 1);
}

TEST_F(SaveFileTest, RestoredScenesReplayAtOnceOthersOnInsertion) {
  CScene *lpCellar = showWithText(this, player, "cellar", 2);
  CScene *lpDen = showWithText(this, player, "den", 3);
  ASSERT_EQ(lpCellar->nLoadState.load(), CSCENE_INSERTED);
  player->logSceneAction(lpCellar, 6, 7, 0, 0, 0, 0, "cellar text", 0, 0);
  player->logSceneAction(lpDen, 6, 7, 0, 0, 0, 0, "den text", 0, 0);
  hide(lpCellar);
  player->persistentState().clearLayerScene(2);
  player->saveState(slot().c_str());

  player->restoreState(slot().c_str());
  lpDen = player->findScene("den");
  ASSERT_NE(lpDen, nullptr);
  EXPECT_EQ(noteText(lpDen), "den text");
  CSceneState *lpCellarState = player->findSceneState("cellar");
  ASSERT_NE(lpCellarState, nullptr);
  EXPECT_EQ(lpCellarState->bReplayPending, 1);
  lpCellar = player->findScene("cellar");
  ASSERT_NE(lpCellar, nullptr);
  player->insertScene(lpCellar, 2, false);
  EXPECT_EQ(noteText(lpCellar), "cellar text");
}

// A copy of a copy of a copy, each below the one it copies: the log holds
// the outer copy's record first, so the replay of a restore makes each parent
// before the copy that names it. Removing the outer copy, or resetting the
// scene, takes the three away innermost first, with their records.
TEST_F(SaveFileTest, CopiesOfCopiesComeBackAndGoInnermostFirst) {
  CSprite *lpChest = sprite(attic, "chest");
  CSprite *lpFirst = player->copySpriteWithNewId(lpChest, nullptr, true, "first", 0, nullptr);
  ASSERT_NE(lpFirst, nullptr);
  CSprite *lpSecond = player->copySpriteWithNewId(lpFirst, lpFirst, true, "second", 0, nullptr);
  ASSERT_NE(lpSecond, nullptr);
  CSprite *lpThird = player->copySpriteWithNewId(lpSecond, lpSecond, true, "third", 0, nullptr);
  ASSERT_NE(lpThird, nullptr);
  const uint32_t nIds[3] = {lpFirst->nId, lpSecond->nId, lpThird->nId};
  player->logSceneAction(attic, 6, 5, 0, 0, 0, 0, "the lamp's", 0, 0);
  ASSERT_EQ(atticState()->nActions, 4);
  player->saveState(slot().c_str());

  auto restore = [&]() {
    log->take();
    player->restoreState(slot().c_str());
    ASSERT_EQ(log->count(kFailed), 0);
    attic = player->findScene("attic");
    ASSERT_NE(attic, nullptr);
    CSprite *lpParent = nullptr;
    for (uint32_t nId : nIds) {
      CSprite *lpCopy = attic->findSpriteById(nId);
      ASSERT_NE(lpCopy, nullptr) << nId;
      EXPECT_EQ(lpCopy->nKind, CSPRITE_KIND_KEPT);
      EXPECT_NE(lpCopy->lpState, nullptr);
      EXPECT_NE(lpCopy->lpContainer, nullptr);
      EXPECT_EQ(lpCopy->lpParent, lpParent) << lpCopy->szName;
      lpParent = lpCopy;
    }
    // Made again by the replay, not logged again.
    EXPECT_EQ(atticState()->nActions, 4);
  };
  auto copiesLeft = [&]() {
    int n = 0;
    for (uint32_t nId : nIds) n += attic->findSpriteById(nId) != nullptr;
    return n;
  };

  restore();
  CSceneState *lpState = atticState();
  player->removeSpriteCopy(attic, lpState, attic->findSpriteById(nIds[0]));
  EXPECT_EQ(copiesLeft(), 0);
  ASSERT_EQ(lpState->nActions, 1);
  EXPECT_EQ(lpState->lpActions[0].nSpriteId, 5);
  EXPECT_STREQ(lpState->lpActions[0].szText1, "the lamp's");
  EXPECT_EQ(lpState->spriteStates.getCount(), 2);

  restore();
  player->resetScene(attic, atticState());
  EXPECT_EQ(copiesLeft(), 0);
  EXPECT_EQ(atticState()->nActions, 0);
  EXPECT_EQ(atticState()->spriteStates.getCount(), 0);
  EXPECT_NE(attic->findSpriteById(6), nullptr);
}

}  // namespace
