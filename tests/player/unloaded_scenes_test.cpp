// What a scene unloaded to make room leaves with the player comes back with
// it: the calls posted to it run when it is shown again, and the keys its
// sprites took from another scene's sprite are taken again, whether that
// scene is parsed, unloaded too or gone. Keys taken are counted in the
// scenes' budget before they are spent.
#include <stdint.h>
#include <stdio.h>
#include <time.h>
#include <utime.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bindings/KBindingModule.h"
#include "player/CScene.h"
#include "player/CSceneBudget.h"
#include "player/CSceneState.h"
#include "player/CScript.h"
#include "player/sprites/CSprite.h"
#include "tests/player/player_test_support.h"
#include "tests/support/heap_meter.h"

namespace {

class UnloadedScenes : public PlayerTest {
protected:
  void SetUp() override {
    PlayerTest::SetUp();
    CScript::setModuleOpener(luaopen_engine);
    writeGameFile("data/game/game.ini", "[config]\nstartscene=hall\n");
    writeGameFile("data/scenes/hall.ini", "[scene]\nscript1=hall.lua\n[sprite1]\nbrush=10\nid=5\n");
    writeGameFile("data/scripts/hall.lua", "");
    writeGameFile("data/brushes/objects.ini", "[brush1]\nid=10\n");
    // Some 9 MB of frames shown: a scene of them, unloaded, makes room for a
    // small one.
    writeGameFile("data/brushes/frames.ini", "[brush1]\nid=10\nframes=2000\n");
    writeGameFile("data/scenes/filler.ini", "[scene]\n[sprite1]\nbrush=10\nid=1\n");
  }
  void TearDown() override {
    PlayerTest::TearDown();
    CScript::setModuleOpener(nullptr);
  }

  // A scene of one sprite (id 1) of the keys given, with the brushes given.
  static void writeScene(const std::string &name, int32_t nKeys, const char *lpszBrushes = "objects",
                         const std::string &script = "") {
    std::string text = std::string("[scene]\nbrushes=") + lpszBrushes + "\n";
    if (!script.empty()) {
      text += "script1=" + name + ".lua\n";
      writeGameFile("data/scripts/" + name + ".lua", script);
    }
    text += "[sprite1]\nbrush=10\nid=1\nnoautoplaykeys=1\nkeys=" + std::to_string(nKeys) + "\n";
    writeGameFile("data/scenes/" + name + ".ini", text);
  }

  // Loads the scene here and now and shows it in the layer, or leaves it
  // parsed in no layer.
  CScene *show(const char *lpszName, int32_t nLayer) {
    CScene *lpScene = player->requestScene(lpszName);
    if (!lpScene) return nullptr;
    player->finishSceneLoad(lpScene);
    player->insertScene(lpScene, nLayer, true);
    player->persistentState().setLayerScene(nLayer, lpszName);
    return player->findScene(lpszName);
  }
  void leave(const char *lpszName) {
    CScene *lpScene = player->findScene(lpszName);
    ASSERT_NE(lpScene, nullptr) << lpszName;
    const int32_t nLayer = lpScene->nLayer;
    player->onFlagsGoing(lpScene);
    player->removeScene(lpScene);
    player->releaseScene(lpScene);
    if (nLayer >= 0) player->persistentState().setLayerScene(nLayer, "");
  }
  // The scenes' budget has no room left: the next scene asked for unloads
  // the idle ones, least recently used first.
  void unloadForFiller() {
    player->scenes().setBudget(player->scenes().heldBytes());
    ASSERT_NE(show("filler", 1), nullptr);
    leave("filler");
    player->scenes().setBudget(CSCENE_BUDGET);
  }
  static CSprite *spriteOf(CScene *lpScene) { return lpScene ? lpScene->findSpriteById(1) : nullptr; }
  // Starts with "source" (a sprite of the keys given) in layer 2 and
  // "taker" (a sprite of one key) in layer 1.
  void startWithSourceAndTaker(int32_t nSourceKeys) {
    writeScene("source", nSourceKeys);
    writeScene("taker", 1);
    ASSERT_TRUE(start());
    ASSERT_NE(spriteOf(show("source", 2)), nullptr);
    ASSERT_NE(spriteOf(show("taker", 1)), nullptr);
  }
};

// Calls posted to a scene out of its layers wait for its next update in a
// layer, also when the scene was unloaded meanwhile, to make room or because
// its file changed, and when they were posted while it was unloaded: each
// runs once, in order, in the scene's new object.
TEST_F(UnloadedScenes, PostedCallsRunWhenTheSceneIsShownAgain) {
  for (bool bFileChanged : {false, true}) {
    SCOPED_TRACE(bFileChanged ? "its file changed" : "unloaded to make room");
    writeScene("study", 1, "frames", "function note(a) engine.log('note study ' .. a) end\n");
    ASSERT_TRUE(start());
    ASSERT_NE(show("study", 1), nullptr);
    leave("study");
    CScene *lpStudy = player->findScene("study");
    player->postCallToSceneScript(lpStudy, "note", "1");
    player->postCallToSceneScript(lpStudy, "note", "2");
    if (bFileChanged) {
      struct utimbuf times;
      times.actime = times.modtime = time(nullptr) + 3600;
      ASSERT_EQ(utime(gameFile("data/scenes/study.ini").c_str(), &times), 0);
    } else {
      ASSERT_NO_FATAL_FAILURE(unloadForFiller());
      ASSERT_EQ(player->findScene("study"), nullptr) << "study was not unloaded";
      CScene *lpHall = player->findScene("hall");
      ASSERT_NE(lpHall, nullptr);
      lpHall->lpScripts[0]->execute("engine.postCallToSceneScript('study', 'note', '3')");
    }
    log->take();
    lpStudy = show("study", 1);
    ASSERT_NE(lpStudy, nullptr);
    player->updateScene(lpStudy, 0);
    const std::vector<std::string> expected =
        bFileChanged ? std::vector<std::string>{"note study 1", "note study 2"}
                     : std::vector<std::string>{"note study 1", "note study 2", "note study 3"};
    std::vector<std::string> notes;
    for (const std::string &entry : log->entries())
      if (entry.rfind("note study", 0) == 0) notes.push_back(entry);
    EXPECT_EQ(notes, expected);
    EXPECT_EQ(lpStudy->postedCalls.getCount(), 0);
    EXPECT_TRUE(player->aborted.empty());
    stop();
  }
}

// A sprite takes a sprite's keys from another scene; the taking scene is
// unloaded and shown again: its replay takes the keys again, with the
// source shown, parsed in no layer (whose sprites have no state), unloaded
// as well (read again for the replay). A take that does not come back says
// why in one line naming the sprite, its scene and the source's, and the
// scene shows without the keys: the source gone, or named by a damaged
// record outside the scenes' folder, cannot be read; one whose file changed
// since, or a record naming a sprite it lacks, has no such sprite (the take
// was dropped without a line); a take the taker's scene has no room for is
// refused with the scene's line and the take's own.
TEST_F(UnloadedScenes, KeysTakenComeBackWhereverTheirSourceIs) {
  struct Case {
    const char *lpszWhat;
    bool bSourceShown, bSourceUnloaded, bSourceGone, bSourceChanged;
    const char *lpszRecorded;  // the source's scene as the record names it
    int32_t nRecordedId;       // the source sprite the record names
    int32_t nKeys;
    const char *lpszWhy;  // the line's reason, when the keys do not come back
    bool bTakerFull = false;  // the taker's scene, changed since, holds nearly the most keys a scene may
  };
  const Case cases[] = {
      {"source shown", true, false, false, false, "source", 1, 3, nullptr},
      {"source parsed", false, false, false, false, "source", 1, 3, nullptr},
      {"source unloaded", false, true, false, false, "source", 1, 3, nullptr},
      {"source gone", false, true, true, false, "source", 1, 1, "scene source cannot be read"},
      {"source outside the scenes", false, true, false, false, "../source", 1, 1, "scene ../source cannot be read"},
      {"source file changed", false, true, false, true, "source", 1, 1, "scene source has no sprite 00000001"},
      {"record naming a sprite the source lacks", true, false, false, false, "source", 7, 1,
       "scene source has no sprite 00000007"},
      {"keys the taker's scene has no room for", false, true, false, false, "source", 1, 1,
       "the keys of scene source are refused", true},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.lpszWhat);
    ASSERT_NO_FATAL_FAILURE(startWithSourceAndTaker(3));
    writeScene("../source", 3);
    CScene *lpTaker = player->findScene("taker");
    player->applyKeys(spriteOf(lpTaker), spriteOf(player->findScene("source")));
    ASSERT_EQ(spriteOf(lpTaker)->nKeys, 3);
    CSceneState *lpState = player->getSceneState("taker");
    ASSERT_EQ(lpState->nActions, 1);
    snprintf(lpState->lpActions[0].szText1, sizeof(lpState->lpActions[0].szText1), "%s", test.lpszRecorded);
    lpState->lpActions[0].nValue[0] = test.nRecordedId;
    leave("taker");
    if (!test.bSourceShown) leave("source");
    for (const char *lpszName : {"taker", "source"}) {
      if (lpszName[0] == 's' && !test.bSourceUnloaded) continue;
      CScene *lpScene = player->findScene(lpszName);
      player->unloadScene(lpScene);
      delete lpScene;
    }
    if (test.bSourceGone) remove(gameFile("data/scenes/source.ini").c_str());
    if (test.bTakerFull) {
      std::string text = "[scene]\nbrushes=objects\n[sprite1]\nbrush=10\nid=1\nnoautoplaykeys=1\nkeys=1\n";
      for (int32_t n = 2, nLeft = CSCENE_MAXKEYS - 1; nLeft > 0; n++) {
        const int32_t nKeys = std::min(nLeft, (int32_t)CSPRITE_MAXKEYS);
        text += "[sprite" + std::to_string(n) + "]\nbrush=10\nid=" + std::to_string(n) +
                "\nnoautoplaykeys=1\nkeys=" + std::to_string(nKeys) + "\n";
        nLeft -= nKeys;
      }
      writeGameFile("data/scenes/taker.ini", text);
    }
    if (test.bSourceChanged)
      writeGameFile("data/scenes/source.ini", "[scene]\nbrushes=objects\n[sprite1]\nbrush=10\nid=2\nkeys=3\n");
    log->take();
    lpTaker = show("taker", 1);
    ASSERT_NE(spriteOf(lpTaker), nullptr);
    EXPECT_EQ(spriteOf(lpTaker)->nKeys, test.nKeys);
    EXPECT_EQ(log->count("does not take its keys again"), test.lpszWhy ? 1 : 0) << log->text();
    if (test.lpszWhy) {
      EXPECT_EQ(log->count(std::string("Game: sprite 00000001 of scene taker does not take its keys again: ") +
                           test.lpszWhy),
                1)
          << log->text();
    }
    EXPECT_TRUE(player->aborted.empty());
    if (test.bSourceUnloaded && !test.bSourceGone && test.lpszRecorded[0] == 's') {
      CScene *lpRead = player->findScene("source");
      ASSERT_NE(lpRead, nullptr);
      EXPECT_EQ(lpRead->nLoadState.load(), CSCENE_PARSED);
    }
    stop();
  }
}

// Small scenes whose sprite each takes the keys of a sprite of the most
// keys: each take counts its keys in the budget, and the scenes left idle
// are unloaded to make room for the next, so the heap stays within the
// room the budget gives. Uncounted, each scene left kept its 4,096 keys.
TEST_F(UnloadedScenes, KeysTakenStayWithinTheBudget) {
  const int32_t kScenes = 40;
  writeScene("source", CSPRITE_MAXKEYS);
  for (int32_t n = 1; n <= kScenes; n++) writeScene("small" + std::to_string(n), 1);
  ASSERT_TRUE(start());
  CScene *lpSource = show("source", 2);
  ASSERT_NE(spriteOf(lpSource), nullptr);
  const int64_t nTake = (CSPRITE_MAXKEYS - 1) * (int64_t)CSCENE_KEYBYTES;
  const int64_t nRoom = 2 * nTake + nTake / 2;
  player->scenes().setBudget(player->scenes().heldBytes() + nRoom);
  HeapMeter meter;
  for (int32_t n = 1; n <= kScenes; n++) {
    const std::string name = "small" + std::to_string(n);
    CScene *lpSmall = show(name.c_str(), 1);
    ASSERT_NE(spriteOf(lpSmall), nullptr);
    player->applyKeys(spriteOf(lpSmall), spriteOf(player->findScene("source")));
    ASSERT_EQ(spriteOf(lpSmall)->nKeys, CSPRITE_MAXKEYS) << name;
    leave(name.c_str());
    EXPECT_LE(player->scenes().heldBytes(), player->scenes().budget());
    player->renderFrame();  // frees the scenes unloaded
  }
  const int64_t nPeak = meter.peakGrowth();
  RecordProperty("peak bytes of " + std::to_string(kScenes) + " scenes taking " + std::to_string(CSPRITE_MAXKEYS) +
                     " keys, and the room counted for them",
                 std::to_string(nPeak) + ", " + std::to_string(nRoom));
  EXPECT_EQ(player->findScene("small1"), nullptr);
  EXPECT_LT(nPeak, nRoom) << "the scenes left idle kept their keys";
  EXPECT_TRUE(player->aborted.empty());
  stop();
}

// With no room and no idle scene to unload, a take is refused with its line:
// the sprite keeps its keys, no record is kept, nothing more is counted.
// With room, the keys count until a restart or the scene's unload gives
// them back.
TEST_F(UnloadedScenes, ATakeWithoutRoomIsRefused) {
  ASSERT_NO_FATAL_FAILURE(startWithSourceAndTaker(64));
  CScene *lpSource = player->findScene("source"), *lpTaker = player->findScene("taker");
  const int64_t nHeld = player->scenes().heldBytes();
  player->scenes().setBudget(nHeld);
  log->take();
  player->applyKeys(spriteOf(lpTaker), spriteOf(lpSource));
  EXPECT_EQ(spriteOf(lpTaker)->nKeys, 1);
  EXPECT_EQ(log->count("Game: sprite 00000001 cannot take"), 1);
  EXPECT_EQ(log->count("Game: sprite 00000001 cannot take 64 keys in scene taker: their bytes have no room in the " +
                       std::to_string(nHeld) + " bytes scenes may hold"),
            1)
      << log->text();
  EXPECT_EQ(lpTaker->nTakenKeyBytes, 0);
  EXPECT_EQ(player->getSceneState("taker")->nActions, 0);
  EXPECT_EQ(player->scenes().heldBytes(), nHeld);

  player->scenes().setBudget(CSCENE_BUDGET);
  player->applyKeys(spriteOf(lpTaker), spriteOf(lpSource));
  EXPECT_EQ(spriteOf(lpTaker)->nKeys, 64);
  EXPECT_EQ(lpTaker->nTakenKeyBytes, 63 * (int64_t)CSCENE_KEYBYTES);
  // A restart (F11) gives the sprite its own keys back, and their count.
  player->resetGameState();
  player->reapplySceneStates();
  EXPECT_EQ(spriteOf(lpTaker)->nKeys, 1);
  EXPECT_EQ(lpTaker->nTakenKeyBytes, 0);
  player->applyKeys(spriteOf(lpTaker), spriteOf(lpSource));
  EXPECT_EQ(lpTaker->nTakenKeyBytes, 63 * (int64_t)CSCENE_KEYBYTES);
  leave("taker");
  const int64_t nBefore = player->scenes().heldBytes();
  player->unloadScene(lpTaker);
  delete lpTaker;
  EXPECT_LE(player->scenes().heldBytes(), nBefore - 63 * (int64_t)CSCENE_KEYBYTES);
  EXPECT_TRUE(player->aborted.empty());
  stop();
}

}  // namespace
