// Scenes in layers on real loader threads with real Lua scripts that record
// their calls: insertion, removal and switching, the scripts' calls, posted
// calls and their cap, the identifier walk and the reset of the game state.
#include <string.h>

#include <string>
#include <vector>

#include "core/KMiscTools.h"
#include "lauxlib.h"
#include "lua.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/CSceneWalks.h"
#include "player/CUnloadedScenes.h"
#include "player/CScript.h"
#include "player/sprites/CSprite.h"
#include "tests/player/player_test_support.h"
#include "ui/KUIElement.h"

namespace {

// What the scripts recorded, in order, across every scene.
std::vector<std::string> g_calls;

// record(text): appends to the calls.
int recordCall(lua_State *L) {
  g_calls.push_back(luaL_checkstring(L, 1));
  return 0;
}

// post(scene, function[, argument]): the player's posted call.
int postCall(lua_State *L) {
  CPlayer *lpPlayer = CPlayer::getPlayer();
  CScene *lpScene = lpPlayer->findScene(luaL_checkstring(L, 1));
  lpPlayer->postCallToSceneScript(lpScene, luaL_checkstring(L, 2), luaL_optstring(L, 3, nullptr));
  return 0;
}

// switch(scene, target, fade): a switch of the scene's layer.
int switchScene(lua_State *L) {
  CPlayer *lpPlayer = CPlayer::getPlayer();
  CScene *lpScene = lpPlayer->findScene(luaL_checkstring(L, 1));
  CSceneState *lpState = lpPlayer->getSceneState(luaL_checkstring(L, 1));
  lpPlayer->switchSceneInLayer(lpScene, lpState, luaL_checkstring(L, 2), 0, luaL_checknumber(L, 3));
  return 0;
}

// hide(scene): takes the scene out of its layer.
int hideScene(lua_State *L) {
  CPlayer *lpPlayer = CPlayer::getPlayer();
  CScene *lpScene = lpPlayer->findScene(luaL_checkstring(L, 1));
  lpPlayer->onFlagsGoing(lpScene);
  lpPlayer->removeScene(lpScene);
  return 0;
}

int openRecorder(lua_State *L) {
  lua_register(L, "record", recordCall);
  lua_register(L, "post", postCall);
  lua_register(L, "switch", switchScene);
  lua_register(L, "hide", hideScene);
  return 0;
}

// The script every test scene runs: each callback records itself with the scene's name.
std::string sceneScript(const std::string &name, const std::string &extra = "") {
  return "function onEnterScene() record('enter " + name + "') end\n"
         "function onLeaveScene() record('leave " + name + "') end\n"
         "function note(a) record('note " + name + " [' .. tostring(a) .. ']') end\n" + extra;
}

class LayersTest : public PlayerTest {
protected:
  void SetUp() override {
    PlayerTest::SetUp();
    g_calls.clear();
    CScript::setModuleOpener(openRecorder);
    lpPlayer = makePlayer();
    lpPlayer->getGraphics()->setBaseFolder(KMiscTools::makeFilePath("data/graphics"));
    lpPlayer->getVideos()->setBaseFolder(KMiscTools::makeFilePath("data/videos"));
    KLuaScript::setPrefix(KMiscTools::makeFilePath("data/scripts"));
  }
  void TearDown() override {
    for (CScene *lpScene = lpPlayer->scenes().first(); lpScene; lpScene = KList<CScene>::next(lpScene))
      lpPlayer->removeScene(lpScene);
    lpPlayer->cancelLoads();
    delete lpPlayer;
    CScript::setModuleOpener(nullptr);
    PlayerTest::TearDown();
  }

  // A scene with one script of its own name and the sprite sections given;
  // brush 1 is the background, streamed, so no picture is needed.
  void writeScene(const std::string &name, const std::string &sprites = "", const std::string &extra = "",
                  const std::string &sceneKeys = "") {
    writeGameFile("data/scenes/" + name + ".ini",
                  "[scene]\nbrushes=" + name + "_brushes\nscript1=" + name +
                      ".lua\nstreambackground=1\n" + sceneKeys + sprites);
    writeGameFile("data/brushes/" + name + "_brushes.ini", "[brush1]\nid=1\n[brush2]\nid=10\n");
    writeGameFile("data/scripts/" + name + ".lua", sceneScript(name, extra));
  }
  CScene *show(const char *lpszName, int32_t nLayer) {
    CScene *lpScene = lpPlayer->requestScene(lpszName);
    lpPlayer->finishSceneLoad(lpScene);
    lpPlayer->insertScene(lpScene, nLayer, true);
    if (nLayer >= 0 && nLayer < CPLAYER_LAYERS) lpPlayer->persistentState().setLayerScene(nLayer, lpszName);
    return lpScene;
  }

  TestPlayer *lpPlayer = nullptr;
};

TEST_F(LayersTest, InsertingAndRemovingAScene) {
  writeScene("lobby", "[sprite1]\nbrush=10\nid=1\n[sprite2]\nbrush=1\nid=2\nparent=1\n", "", "flags=5\n");
  CScene *lpScene = show("lobby", 2);
  EXPECT_EQ(lpScene->nLoadState.load(), CSCENE_INSERTED);
  ASSERT_NE(lpScene->lpContainer, nullptr);
  EXPECT_EQ(KUIElement::getElementByName("scenecontainer_lobby"), lpScene->lpContainer);
  EXPECT_EQ(lpScene->lpContainer->getLayer(), 2);
  ASSERT_NE(lpScene->lpSceneState, nullptr);
  EXPECT_EQ(lpScene->lpMainSprite, lpScene->findSpriteById(2));  // brush id 1
  for (CSprite *lpSprite = lpScene->sprites.getHead(); lpSprite; lpSprite = KList<CSprite>::next(lpSprite)) {
    EXPECT_NE(lpSprite->lpState, nullptr);
    EXPECT_EQ(lpSprite->lpSceneState, lpScene->lpSceneState);
  }
  EXPECT_EQ(g_calls, std::vector<std::string>({"enter lobby"}));  // the first update ran at once
  EXPECT_EQ(lpPlayer->layers().gestureArea(0), nullptr);  // layers 0 and 1 only

  // A second insertion of a shown scene does nothing.
  lpPlayer->insertScene(lpScene, 3, true);
  EXPECT_EQ(lpPlayer->layers().insertedCount(), 1);

  lpPlayer->onFlagsGoing(lpScene);
  lpPlayer->removeScene(lpScene);
  EXPECT_EQ(lpScene->nLoadState.load(), CSCENE_FINISHED);
  EXPECT_EQ(lpScene->nLayer, -1);
  EXPECT_EQ(lpScene->lpContainer, nullptr);
  EXPECT_EQ(KUIElement::getElementByName("scenecontainer_lobby"), nullptr);
  EXPECT_EQ(lpPlayer->layers().insertedCount(), 0);
  EXPECT_EQ(g_calls, std::vector<std::string>({"enter lobby", "leave lobby"}));
  // Its state stays for its return, which enters it again.
  ASSERT_NE(lpPlayer->findSceneState("lobby"), nullptr);
  lpPlayer->insertScene(lpScene, 0, true);
  EXPECT_NE(lpPlayer->layers().gestureArea(0), nullptr);
  EXPECT_EQ(lpPlayer->layers().gestureContainer(0), lpScene->lpContainer);
  EXPECT_EQ(g_calls.back(), "enter lobby");
}

TEST_F(LayersTest, SpritesNamingEachOtherAsParentEndTheInsertionWithALogLine) {
  writeScene("ring", "[sprite1]\nbrush=1\nid=1\nparent=2\nname=left\n[sprite2]\nbrush=1\nid=2\nparent=1\nname=right\n"
                     "[sprite3]\nbrush=1\nid=3\nname=free\n");
  CScene *lpScene = show("ring", 1);
  EXPECT_EQ(lpScene->nLoadState.load(), CSCENE_INSERTED);
  EXPECT_EQ(log->count("Game: sprite left of ring is not built: its parent 2 never is"), 1);
  EXPECT_EQ(log->count("Game: sprite right of ring is not built: its parent 1 never is"), 1);
  EXPECT_EQ(log->count("Game: sprite free"), 0);
}

TEST_F(LayersTest, ASwitchLeavesTheOldSceneAndEntersTheNewOne) {
  writeScene("first");
  writeScene("second");
  writeScene("third");
  CScene *lpFirst = show("first", 3);
  CSceneState *lpState = lpFirst->lpSceneState;
  g_calls.clear();

  struct Case {
    const char *lpszTarget;
    double fFade;
    const char *lpszExpectedTarget;  // the pending target after the call
    double fExpectedDuration;
  } cases[] = {
      {"second", 300, "second", 300},  // starts the fade-out
      {"SECOND", 100, "second", 300},  // the same target (any case) while it runs: ignored
      {"third", 200, "third", 200},    // another target restarts it
  };
  for (const Case &c : cases) {
    lpPlayer->switchSceneInLayer(lpFirst, lpState, c.lpszTarget, 0, c.fFade);
    EXPECT_STREQ(lpState->szPendingTarget, c.lpszExpectedTarget) << c.lpszTarget;
    EXPECT_EQ(lpState->fader.dDuration, c.fExpectedDuration) << c.lpszTarget;
    EXPECT_FALSE(lpState->fader.bDone);
  }
  // The fade-out runs its 200 ms; the update after it swaps.
  EXPECT_TRUE(lpPlayer->updateScene(lpFirst, 100));
  EXPECT_TRUE(lpPlayer->updateScene(lpFirst, 100));
  EXPECT_TRUE(lpState->fader.bDone);
  EXPECT_FLOAT_EQ(lpState->fader.fCurrent, 0.0f);
  EXPECT_FALSE(lpPlayer->updateScene(lpFirst, 20));
  EXPECT_EQ(lpFirst->nLoadState.load(), CSCENE_PARSED);  // removed and released

  CScene *lpThird = lpPlayer->findScene("third");
  ASSERT_NE(lpThird, nullptr);
  EXPECT_EQ(lpThird->nLoadState.load(), CSCENE_INSERTED);
  EXPECT_EQ(lpThird->nLayer, 3);
  EXPECT_STREQ(lpPlayer->persistentState().layerScene(3), "third");
  EXPECT_EQ(g_calls, std::vector<std::string>({"leave first", "enter third"}));
  // The new scene fades in over its own fade time: 500 for a scene never left.
  CSceneState *lpThirdState = lpThird->lpSceneState;
  EXPECT_FLOAT_EQ(lpThirdState->fader.fCurrent, 0.0f);
  EXPECT_EQ(lpThirdState->fader.dDuration, 500);
  EXPECT_FALSE(lpThirdState->szPendingTarget[0]);
}

TEST_F(LayersTest, ACutSwapsOnTheSecondUpdateAtFullStrength) {
  writeScene("first");
  writeScene("second");
  CScene *lpFirst = show("first", 4);
  lpPlayer->switchSceneInLayer(lpFirst, lpFirst->lpSceneState, "second", 0, -1);
  EXPECT_TRUE(lpPlayer->updateScene(lpFirst, 0));
  EXPECT_FALSE(lpPlayer->updateScene(lpFirst, 0));
  CScene *lpSecond = lpPlayer->findScene("second");
  ASSERT_EQ(lpSecond->nLoadState.load(), CSCENE_INSERTED);
  EXPECT_FLOAT_EQ(lpSecond->lpSceneState->fader.fCurrent, 1.0f);
  // Leaving by a cut gives the scene a negative fade time for its return.
  EXPECT_LT(lpPlayer->findSceneState("first")->fFadeTime, 0);
}

TEST_F(LayersTest, AScriptSwitchingItsOwnSceneInItsEntryIsSafe) {
  writeScene("restless", "", "function onEnterScene() record('enter restless'); switch('restless', 'calm', -1) end\n");
  writeScene("calm");
  // The insertion's own update entered it and started the cut; the next swaps.
  CScene *lpScene = show("restless", 5);
  EXPECT_FALSE(lpPlayer->updateScene(lpScene, 10));
  EXPECT_EQ(g_calls, std::vector<std::string>({"enter restless", "leave restless", "enter calm"}));
}

TEST_F(LayersTest, SceneScriptsAreCalledInEveryInsertedScene) {
  writeScene("north");
  writeScene("south");
  lpPlayer->callSceneScripts("note", "x");  // nothing inserted: nothing called
  EXPECT_TRUE(g_calls.empty());
  show("north", 1);
  show("south", 2);
  g_calls.clear();
  lpPlayer->callSceneScripts("note", "x");
  lpPlayer->callSceneScripts("note", nullptr);
  lpPlayer->callSceneScripts("missing", "x");
  EXPECT_EQ(g_calls, std::vector<std::string>({"note north [x]", "note south [x]", "note north [nil]", "note south [nil]"}));
}

TEST_F(LayersTest, PostedCallsRunAtTheSceneNextUpdateUpToTheCap) {
  writeScene("busy", "",
             "function again(a) local n = tonumber(a); record('again ' .. a); "
             "if n < 600 then post('busy', 'again', tostring(n + 1)) end end\n");
  CScene *lpScene = show("busy", 2);
  g_calls.clear();
  lpPlayer->postCallToSceneScript(lpScene, "note", nullptr);  // the two-argument form: ""
  lpPlayer->postCallToSceneScript(lpScene, "missing", "x");   // consumed without effect
  lpPlayer->postCallToSceneScript(lpScene, "note", "after");
  EXPECT_TRUE(g_calls.empty());  // nothing runs before the update
  lpPlayer->updateScene(lpScene, 0);
  EXPECT_EQ(g_calls, std::vector<std::string>({"note busy []", "note busy [after]"}));
  EXPECT_EQ(lpScene->postedCalls.getCount(), 0);

  // A script that posts to its own scene stops at the cap and goes on, in
  // order, at the next updates.
  g_calls.clear();
  lpPlayer->postCallToSceneScript(lpScene, "again", "1");
  lpPlayer->updateScene(lpScene, 0);
  ASSERT_EQ(g_calls.size(), (size_t)CPlayer::kPostedCallsPerPass);
  EXPECT_EQ(lpScene->postedCalls.getCount(), 1);
  EXPECT_EQ(log->count("Game: busy has more than 256 posted calls in one update, the rest wait"), 1);
  lpPlayer->updateScene(lpScene, 0);
  lpPlayer->updateScene(lpScene, 0);
  ASSERT_EQ(g_calls.size(), 600u);
  for (size_t i = 0; i < g_calls.size(); i++) EXPECT_EQ(g_calls[i], "again " + std::to_string(i + 1));
  EXPECT_EQ(lpScene->postedCalls.getCount(), 0);
}

// Calls posted faster than a scene runs them, to a scene shown or kept for
// one unloaded, wait up to the bound with one line; those kept go back to
// the scene and run in order.
TEST_F(LayersTest, AtMostTheBoundOfCallsWaitForAScene) {
  writeScene("slow", "", "");
  CScene *lpScene = show("slow", 2);
  for (int32_t i = 0; i < CSCENE_MAXPOSTEDCALLS + 40; i++)
    lpPlayer->postCallToSceneScript(lpScene, "note", std::to_string(i).c_str());
  EXPECT_EQ(lpScene->postedCalls.getCount(), CSCENE_MAXPOSTEDCALLS);
  const std::string line = "Game: slow keeps 256 posted calls until its next update, later ones are not kept";
  EXPECT_EQ(log->count(line), 1);

  CUnloadedScenes unloaded;
  unloaded.keep(lpScene);
  EXPECT_EQ(lpScene->postedCalls.getCount(), 0);
  EXPECT_TRUE(unloaded.post("SLOW", "note", "late"));
  EXPECT_EQ(log->count(line), 1);
  unloaded.giveBack(lpScene);
  ASSERT_EQ(lpScene->postedCalls.getCount(), CSCENE_MAXPOSTEDCALLS);
  g_calls.clear();
  lpPlayer->updateScene(lpScene, 0);
  ASSERT_EQ(g_calls.size(), (size_t)CSCENE_MAXPOSTEDCALLS);
  for (size_t i = 0; i < g_calls.size(); i++) EXPECT_EQ(g_calls[i], "note slow [" + std::to_string(i) + "]");
}

TEST_F(LayersTest, ASceneRemovedDuringItsOwnUpdateStopsItsSteps) {
  writeScene("brief", "[sprite1]\nbrush=10\nid=1\n",
             "function vanish() hide('brief') record('vanished') end\n");
  CScene *lpScene = show("brief", 2);
  g_calls.clear();
  lpPlayer->postCallToSceneScript(lpScene, "vanish", nullptr);
  lpPlayer->postCallToSceneScript(lpScene, "note", "late");
  EXPECT_FALSE(lpPlayer->updateScene(lpScene, 10));
  // Nothing after the removal ran in the scene; the later call waits.
  EXPECT_EQ(g_calls, std::vector<std::string>({"leave brief", "vanished"}));
  EXPECT_EQ(lpScene->nLoadState.load(), CSCENE_FINISHED);
  EXPECT_EQ(lpScene->postedCalls.getCount(), 1);
  EXPECT_FALSE(lpPlayer->updateScene(lpScene, 10));
  EXPECT_EQ(lpScene->postedCalls.getCount(), 1);

  // Shown again, its first update runs the waiting call, then enters.
  g_calls.clear();
  lpPlayer->insertScene(lpScene, 2, true);
  EXPECT_EQ(g_calls, std::vector<std::string>({"note brief [late]", "enter brief"}));
  EXPECT_EQ(lpScene->postedCalls.getCount(), 0);
}

TEST_F(LayersTest, GameFlagsAsLetters) {
  struct Case {
    uint32_t nFlags;
    const char *lpszText;
  } cases[] = {{0x5, "AC"}, {(1u << 0) | (1u << 26), "A0"}, {0, ""}, {0xFFFFFFFF, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"},
               {1u << 31, "5"}};
  for (const Case &c : cases) {
    char szText[33];
    CPlayer::formatGameFlags(c.nFlags, szText);
    EXPECT_STREQ(szText, c.lpszText) << std::hex << c.nFlags;
  }
}

// A scene of copies made by the test: ids 1 to n, in list order.
CScene *sceneOfCopies(int32_t nCount) {
  CScene *lpScene = new CScene();
  strcpy(lpScene->szName, "copies");
  for (int32_t i = 1; i <= nCount; i++) {
    CSprite *lpSprite = new CSprite();
    lpSprite->nId = (uint32_t)i;
    lpSprite->nKind = CSPRITE_KIND_KEPT;
    lpScene->addSprite(lpSprite);
  }
  return lpScene;
}

TEST_F(LayersTest, TheIdentifierWalkSkipsSpritesFreedDuringAVisit) {
  CScene *lpScene = sceneOfCopies(6);
  std::vector<uint32_t> visited;
  CSpriteIdWalk walk(lpScene);
  while (CSprite *lpSprite = walk.next()) {
    visited.push_back(lpSprite->nId);
    if (lpSprite->nId == 2) {
      // The visit frees the current and the next sprite and adds one.
      CSprite *lpNext = lpScene->findSpriteById(3);
      lpPlayer->removeSpriteCopy(lpScene, nullptr, lpSprite);
      lpPlayer->removeSpriteCopy(lpScene, nullptr, lpNext);
      CSprite *lpAdded = new CSprite();
      lpAdded->nId = 7;
      lpScene->addSprite(lpAdded);
    }
  }
  EXPECT_EQ(visited, std::vector<uint32_t>({1, 2, 4, 5, 6}));
  EXPECT_EQ(lpScene->sprites.getCount(), 5);
  delete lpScene;
}

TEST_F(LayersTest, RemovingACopyRemovesItsChildrenEvenInARing) {
  CScene *lpScene = sceneOfCopies(4);
  // 2 and 3 name each other as parent, 4 is a child of 3, 1 stands alone.
  lpScene->findSpriteById(2)->nParentId = 3;
  lpScene->findSpriteById(3)->nParentId = 2;
  lpScene->findSpriteById(4)->nParentId = 3;
  lpScene->findSpriteById(3)->setParent(lpScene->findSpriteById(2));
  lpScene->findSpriteById(2)->setParent(lpScene->findSpriteById(3));
  lpScene->findSpriteById(4)->setParent(lpScene->findSpriteById(3));
  lpPlayer->removeSpriteCopy(lpScene, nullptr, lpScene->findSpriteById(2));
  ASSERT_EQ(lpScene->sprites.getCount(), 1);
  EXPECT_EQ(lpScene->sprites.getHead()->nId, 1u);
  delete lpScene;
}

// A copy with 10,000 copies below it and, below a hundred of those, chains
// down to the depth limit, beside a tree that stays: the walk looks at each
// sprite a fixed number of times, and everything below the copy goes.
TEST_F(LayersTest, ALargeTreeOfCopiesGoesLookingAtEachSpriteOnce) {
  const int32_t nWide = 10000, nChains = 100, nDeep = CSPRITE_MAXDEPTH - 1, nKept = 1000;
  const int32_t nTree = 1 + nWide + nChains * nDeep;
  CScene *lpScene = sceneOfCopies(nTree + 1 + nKept);
  std::vector<CSprite *> sprites;
  for (CSprite *lpSprite = lpScene->sprites.getHead(); lpSprite; lpSprite = KList<CSprite>::next(lpSprite))
    sprites.push_back(lpSprite);
  auto link = [&](int32_t nChild, int32_t nParent) {
    sprites[(size_t)nChild]->nParentId = sprites[(size_t)nParent]->nId;
    sprites[(size_t)nChild]->setParent(sprites[(size_t)nParent]);
  };
  int32_t nNext = 1;
  for (int32_t i = 0; i < nWide; i++) link(nNext++, 0);
  for (int32_t c = 0; c < nChains; c++) {
    int32_t nAbove = 1 + c;
    for (int32_t d = 0; d < nDeep; d++) {
      link(nNext, nAbove);
      nAbove = nNext++;
    }
  }
  ASSERT_EQ(nNext, nTree);
  const int32_t nOtherRoot = nNext++;
  while (nNext < (int32_t)sprites.size()) link(nNext++, nOtherRoot);
  ASSERT_EQ(CSprite::levelBelow(sprites[(size_t)nTree - 1]), CSPRITE_MAXDEPTH + 1);

  CSpritesBelow below(lpScene);
  lpPlayer->removeSpriteTree(lpScene, nullptr, sprites[0], &below);
  ASSERT_EQ(lpScene->sprites.getCount(), 1 + nKept);
  EXPECT_EQ(lpScene->sprites.getHead(), sprites[(size_t)nOtherRoot]);
  EXPECT_EQ(sprites[(size_t)nOtherRoot]->lpFirstChild, sprites[(size_t)nOtherRoot + 1]);
  EXPECT_EQ(below.removedIds.size(), (size_t)nTree);
  // Each removed sprite is looked at when it is found and once more when its
  // parent asks past it; each parent asks once more to find none.
  EXPECT_LE(below.nLooks, 3 * (int64_t)nTree);
  delete lpScene;
}

TEST_F(LayersTest, ResettingTheGameStateLeavesNothingBehind) {
  writeScene("kept", "[sprite1]\nbrush=10\nid=1\n[sprite2]\nbrush=10\nid=2\nparent=1\n");
  CScene *lpScene = show("kept", 2);
  lpPlayer->_lpGlobalScript = new CScript();
  lpPlayer->_lpGlobalScript->execute("_Global = {score = 5}");
  lpPlayer->setGlobalVariable("door", "open");
  lpPlayer->persistentState().storeEvent("bell");
  lpPlayer->persistentState().setInputLock(true);
  lpPlayer->resetGameState();
  EXPECT_EQ(lpPlayer->persistentState().sceneStateCount(), 0);
  EXPECT_EQ(lpPlayer->persistentState().globalVariableCount(), 0);
  EXPECT_EQ(lpPlayer->persistentState().storedEventCount(), 0);
  EXPECT_FALSE(lpPlayer->persistentState().isInputLocked());
  EXPECT_EQ(lpScene->lpSceneState, nullptr);
  for (CSprite *lpSprite = lpScene->sprites.getHead(); lpSprite; lpSprite = KList<CSprite>::next(lpSprite)) {
    EXPECT_EQ(lpSprite->lpState, nullptr);
    EXPECT_EQ(lpSprite->lpSceneState, nullptr);
  }
  lpPlayer->_lpGlobalScript->execute("n = 0; for k in pairs(_Global) do n = n + 1 end");
  EXPECT_EQ(lpPlayer->_lpGlobalScript->getIntValue("n", -1), 0);
  EXPECT_EQ(lpPlayer->_lpGlobalScript->getStringValue("score", "none"), std::string("none"));

  // The inserted scene gets a new state and enters again.
  g_calls.clear();
  lpPlayer->reapplySceneStates();
  ASSERT_NE(lpScene->lpSceneState, nullptr);
  EXPECT_EQ(lpScene->lpSceneState, lpPlayer->findSceneState("kept"));
  EXPECT_EQ(g_calls, std::vector<std::string>({"enter kept"}));
  delete lpPlayer->_lpGlobalScript;
  lpPlayer->_lpGlobalScript = nullptr;
}

}  // namespace

namespace {

TEST_F(LayersTest, ATickMovesEachSceneOnInStepsOfAtMost20UpTo200) {
  // A cut swaps at the update after the fade is done, so the updates a tick
  // makes show in whether the swap happened.
  struct Case {
    double fElapsed, fFade;
    bool bSwapped;
  } cases[] = {
      {45, 40, true},    // 20, 20 (done), 5 swaps
      {45, 41, false},   // 20, 20, 5 (done): the swap waits
      {500, 180, true},  // capped at 200: nine steps finish the fade, the tenth swaps
      {500, 200, false}, // ten steps finish it; no eleventh
      {0, -1, false},    // no update at all
  };
  writeScene("from");
  writeScene("to");
  for (const Case &c : cases) {
    CScene *lpFrom = show("from", 2);
    lpPlayer->switchSceneInLayer(lpFrom, lpFrom->lpSceneState, "to", 0, c.fFade);
    lpPlayer->tick(c.fElapsed);
    CScene *lpTo = lpPlayer->findScene("to");
    EXPECT_EQ(lpTo && lpTo->nLoadState.load() == CSCENE_INSERTED, c.bSwapped) << c.fElapsed << " " << c.fFade;
    for (CScene *lpScene = lpPlayer->scenes().first(); lpScene; lpScene = KList<CScene>::next(lpScene))
      lpPlayer->removeScene(lpScene);
    lpPlayer->resetGameState();
  }
}

TEST_F(LayersTest, ATickOfZeroUpdatesNoSceneButTellsTheScriptsOfNewFlags) {
  writeScene("still", "", "function onNewFlagsUnderCursor(f) record('flags [' .. f .. ']') end\n");
  CScene *lpScene = show("still", 2);
  lpPlayer->postCallToSceneScript(lpScene, "note", "waiting");
  g_calls.clear();
  lpPlayer->tick(0);  // the entry made the flags dirty
  EXPECT_EQ(g_calls, std::vector<std::string>({"flags []"}));
  EXPECT_EQ(lpScene->postedCalls.getCount(), 1);
  lpPlayer->tick(0);  // nothing new
  EXPECT_EQ(g_calls.size(), 1u);
  lpPlayer->tick(5);
  EXPECT_EQ(g_calls.back(), "note still [waiting]");
}

}  // namespace
