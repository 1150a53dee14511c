// A leaving scene runs its game code while it is whole, then is taken apart
// with none: the pointer lets go of its hovered sprite whatever state a
// script gave it (selected too), other scenes' copies inside it are deleted,
// and the release reaches every sprite of the scene however that game code
// changed it. A switch or close asked for while one of the scene's scripts
// runs waits for the next frame; one the scene did not get to leaves with
// it. The started game with the real module, played on after each case,
// under the sanitizers and the leak checker.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/KList.h"
#include "player/CPlayerScenes.h"
#include "player/CPlayerUserEvents.h"
#include "player/CScene.h"
#include "player/CSceneBudget.h"
#include "player/CSceneLayers.h"
#include "player/CSceneState.h"
#include "player/CScript.h"
#include "player/CUserEvent.h"
#include "player/sprites/CSprite.h"
#include "tests/player/started_game_support.h"
#include "ui/KUIElement.h"

namespace {

enum { kF9 = 8, kF10 = 9 };

// The overlay's sprites all listen to "cue"; a copy of o1 under the pointer
// has o1's leave, which the case gives (a reset of the scene, say).
// selectHovered() gives the hovered element the selected state once armed,
// run by a line of the scene's script or by the persistence of the saved
// table that arming sets (a restore of the scene's saved state would bring
// back a plain table), which the scene's leave runs.
const char kListens[] = "usereventname=cue\neventaction5type=8\neventaction5param=record('cue')\n";
const char kLeaveResets[] = "eventaction2type=25\n";
std::string overlaySprites(const std::string &leave, const std::string &o2 = "", const std::string &o3 = "") {
  return "[sprite1]\nname=o1\nid=1\nbrush=10\nkeys=1\nkey1anchorx=600\nkey1anchory=600\n" + leave + kListens +
         "[sprite2]\nname=o2\nid=2\nbrush=10\nkeys=1\nkey1anchorx=700\nkey1anchory=100\n" + o2 + kListens +
         "[sprite3]\nname=o3\nid=3\nbrush=10\nkeys=1\nkey1anchorx=100\nkey1anchory=700\n" + o3 + kListens;
}
const char kOverlayScript[] =
    "armed = false\n"
    "function selectHovered()\n"
    "  local e = engine.KUIElement_getMousedOverElement()\n"
    "  if armed and e then armed = false e:setState(4) record('selected') end\n"
    "end\n"
    "function armPersistence()\n"
    "  _SavedState = setmetatable({}, {__persist = function() selectHovered() return function() return {} end end})\n"
    "end\n";

// The sprites listening to "cue" (all the overlay's), by name, the scene
// file's apart from copies.
std::vector<std::string> cueListeners(CPlayer *lpPlayer) {
  std::vector<std::string> names;
  for (CUserEvent *lpEvent = lpPlayer->userEvents().firstUserEvent(); lpEvent;
       lpEvent = KList<CUserEvent>::next(lpEvent)) {
    if (strcmp(lpEvent->szName, "cue") != 0) continue;
    for (CUserEventListener *lpListener = lpEvent->listeners.getHead(); lpListener;
         lpListener = KList<CUserEventListener>::next(lpListener)) {
      const CSprite *lpSprite = lpListener->lpSprite;
      names.push_back((lpSprite->nKind == CSPRITE_KIND_DEFINITION ? "" : "copy of ") + std::string(lpSprite->szName));
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A way the overlay leaves its layer.
struct Leave {
  const char *lpszWhat;
  std::function<void(CScene *lpOver)> leave;
  bool bAway;        // the scene stays out of its layer, to be queued again
  bool bSaveBefore;  // F9 before the case
  bool bHoverKept;   // the copy is still hovered as the scene leaves
};

class SceneRelease : public StartedGameTest {
protected:
  // The start scene under the overlay "over" with the sprites given, and a
  // scene to queue in its layer.
  bool startWithOverlay(const std::string &sprites, const GameScripts &scripts) {
    recorded.clear();
    writeGameFile("data/game/game.ini",
                  "[config]\nstartscene=room\noverlay1=over\n[debug]\njumpto1=next\njumpto2=room\n");
    writeScene("aside", "[sprite1]\nname=a1\nid=1\nbrush=10\n", "");
    writeScene("over", sprites, kOverlayScript);
    return startGame(scripts);
  }
  // The same, a copy of o1 under the pointer. Null when that did not come
  // about.
  CScene *startWithHoveredCopy(const std::string &sprites) {
    if (!startWithOverlay(sprites, GameScripts())) return nullptr;
    player->_bActionLog = true;
    frames(2);
    CScene *lpOver = player->findScene("over");
    if (!isShown("over")) return nullptr;
    lpOver->lpScripts[0]->execute("engine.copyAt(engine.getSprite('over', 'o1'), 400, 400, true, true)");
    input.pointAt(400, 400);
    frames(3);
    KUIElement *lpUnder = KUIElement::getMousedOverElement();
    const CSprite *lpHovered = CPlayer::getElementSprite(lpUnder);
    bool bCopy = lpHovered && lpHovered->lpScene == lpOver && lpHovered->nKind != CSPRITE_KIND_DEFINITION;
    return bCopy && lpHovered->lpContainer == lpUnder ? lpOver : nullptr;
  }
  // The ways the overlay leaves.
  std::vector<Leave> leaveWays() {
    return {
        {"a close",
         [this](CScene *lpOver) {
           lpOver->lpSceneState->bCloseRequested = 1;
           EXPECT_TRUE(framesUntilShown("over", false));
         },
         true, false, true},
        {"a queued scene",
         [this](CScene *) {
           player->addSceneToLoadQueue("aside", 1);
           EXPECT_TRUE(framesUntilShown("over", false));
         },
         true, false, true},
        // The restore resets the game first, which takes the copy away with
        // its hover and no leave: no game code.
        {"F10", [this](CScene *) { pressFunctionKey(kF10); }, false, true, false},
        {"a reload",
         [this](CScene *) {
           player->_bReloadRequested = true;
           frames(1);
         },
         false, false, true},
        {"the game's end", [this](CScene *) { endGame(); }, false, false, true},
    };
  }
  // After the leave: every sprite of the overlay let go. None hears a user
  // event while the scene is away; back in its layer (queued again when it
  // stayed away), each hears it once. Then frames, F9, F10 and the game's
  // end (the leak checker sees to what the release freed).
  void checkReleasedAndPlayOn(const Leave &leave) {
    if (!player) return;
    if (leave.bAway) {
      EXPECT_EQ(cueListeners(player), std::vector<std::string>());
      EXPECT_EQ(player->broadcastUserEvent("cue"), 0);
      player->addSceneToLoadQueue("over", 1);
      ASSERT_TRUE(framesUntilShown("over", true));
    }
    frames(2);
    ASSERT_TRUE(isShown("over"));
    std::vector<std::string> listening = cueListeners(player);
    EXPECT_EQ((size_t)player->broadcastUserEvent("cue"), listening.size());
    listening.erase(std::remove_if(listening.begin(), listening.end(),
                                   [](const std::string &name) { return name.rfind("copy of ", 0) == 0; }),
                    listening.end());
    EXPECT_EQ(listening, std::vector<std::string>({"o1", "o2", "o3"}));

    saveRestoreAndEnd(true);
  }
  // Frames, a save (F9), its restore (F10), frames and the game's end; with
  // bPlaying, the game still plays before its end.
  void saveRestoreAndEnd(bool bPlaying) {
    frames(5);
    pressFunctionKey(kF9);
    pressFunctionKey(kF10);
    frames(5);
    if (bPlaying) {
      EXPECT_TRUE(stillPlaying());
    }
    endGame();
  }
  bool isShown(const char *lpszScene) {
    CScene *lpScene = player->findScene(lpszScene);
    return lpScene && lpScene->nLoadState.load() == CSCENE_INSERTED;
  }
  // Frames until the scene is in its layer or out of it, each waiting for
  // the loaders it started, at most a bound.
  bool framesUntilShown(const char *lpszScene, bool bShown) {
    for (int i = 0; i < 20 && isShown(lpszScene) != bShown; i++) {
      frames(1);
      for (CScene *lpScene = player->scenes().first(); lpScene; lpScene = KList<CScene>::next(lpScene))
        waitForLoader(lpScene);
    }
    return isShown(lpszScene) == bShown;
  }
  // Frames until the scene is loaded, decoded and joined, in no layer.
  bool framesUntilLoaded(const char *lpszScene) {
    for (int i = 0; i < 20; i++) {
      CScene *lpScene = player->findScene(lpszScene);
      if (lpScene && !lpScene->lpLoaderThread && lpScene->nLoadState.load() == CSCENE_PICTURES) return true;
      frames(1);
      if ((lpScene = player->findScene(lpszScene))) waitForLoader(lpScene);
    }
    return false;
  }
  // The queue shows the scene in the layer, run here without a frame: the
  // scene it replaces gets no update before it leaves. False when the scene
  // did not stay there.
  bool queueIntoLayer(const char *lpszScene, int32_t nLayer) {
    player->addSceneToLoadQueue(lpszScene, nLayer);
    for (int i = 0; i < 20 && !isShown(lpszScene); i++) {
      player->updateLoadQueue();
      for (CScene *lpScene = player->scenes().first(); lpScene; lpScene = KList<CScene>::next(lpScene))
        waitForLoader(lpScene);
    }
    return isShown(lpszScene);
  }
  // The scene in the layer, which is named after it.
  void expectLayerShows(int32_t nLayer, const char *lpszScene) {
    CScene *lpIn = player->layers().sceneInLayer(nLayer);
    EXPECT_STREQ(lpIn ? lpIn->szName : "", lpszScene);
    EXPECT_STREQ(player->persistentState().layerScene(nLayer), lpszScene);
  }
  // The copies of the scene's sprites whose container lies in the element.
  static int copiesOfSceneIn(const KUIElement *lpElement, const CScene *lpScene) {
    int nCopies = 0;
    for (KUIElement *lpChild = lpElement->getFirstChildElement(); lpChild; lpChild = lpChild->getNextSiblingElement()) {
      const CSprite *lpSprite = CPlayer::getElementSprite(lpChild);
      bool bCopy = lpSprite && lpSprite->lpScene == lpScene && lpSprite->nKind != CSPRITE_KIND_DEFINITION;
      if (bCopy && lpSprite->lpContainer == lpChild) nCopies++;
    }
    return nCopies;
  }
};

// The copy's leave resets its scene, which takes the copy out of the list;
// a script may make it selected. Its leave runs before the release, and the
// release reaches every sprite of the scene.
TEST_F(SceneRelease, AHoveredCopyWhoseLeaveResetsTheSceneCutsNoReleaseShort) {
  enum Select { kHovered, kSelectedByScript, kSelectedByPersistence };
  const char *const kSelectNames[] = {"hovered", "selected by a script", "selected by the saved table's persistence"};
  for (Select select : {kHovered, kSelectedByScript, kSelectedByPersistence}) {
    for (const Leave &leave : leaveWays()) {
      SCOPED_TRACE(std::string(kSelectNames[select]) + ", " + leave.lpszWhat);
      CScene *lpOver = startWithHoveredCopy(overlaySprites(kLeaveResets));
      ASSERT_NE(lpOver, nullptr);
      if (leave.bSaveBefore) pressFunctionKey(kF9);
      if (select == kSelectedByScript) lpOver->lpScripts[0]->execute("armed = true selectHovered()");
      if (select == kSelectedByPersistence) lpOver->lpScripts[0]->execute("armed = true armPersistence()");
      log->take();

      leave.leave(lpOver);
      EXPECT_EQ(lines("Game: reset scene over").size(), leave.bHoverKept ? 1u : 0u);
      // The persistence finds the copy hovered wherever its leave runs.
      const long nSelected = select == kHovered ? 0 : select == kSelectedByScript ? 1 : leave.bHoverKept;
      EXPECT_EQ(std::count(recorded.begin(), recorded.end(), "selected"), nSelected);
      checkReleasedAndPlayOn(leave);
    }
  }
}

// Game code that runs after the pointer let go of the leaving scene's
// sprites gives one of them a hover state or a cursor role again: the
// release ends them with no game code. A leave that selects its element
// again is not sent a second time; a sprite that a drop makes the cursor
// does not play its keys again as it lets go (its key records the scene in
// the overlay's layer, none while the scene is taken apart).
TEST_F(SceneRelease, WhatGameCodeGivesBackAfterThePointerLetGoEndsQuietly) {
  const std::string kReselects =
      "eventaction2type=8\neventaction2param=record('left') "
      "local e = engine.KUIElement_getMousedOverElement() if e then e:setState(4) end\n";
  writeGameFile("data/scripts/dropped.lua",
                "function onDropSource(name) record('dropped') engine.setCursor(engine.getSprite('over', 'o2')) end\n");
  const std::string kKeyRecords = "key1actiontype=8\nkey1actionparam=record('o2 key in ' .. engine.getSceneNameByLayer(1))\n";
  struct Case {
    const char *lpszWhat;
    std::string sprites;
    const char *lpszBefore;  // run in the overlay's script before the leave
    std::vector<std::pair<std::string, long>> records;  // as the scene leaves
  } cases[] = {
      {"a leave that selects its element again", overlaySprites(kReselects), "", {{"left", 1}}},
      // o3 is dragged; its drop makes o2 the cursor.
      {"a drop that makes a sprite the cursor", overlaySprites("", kKeyRecords, "script1=dropped.lua\n"),
       "engine.dragSprite(engine.getSprite('over', 'o3'), 'o3')", {{"dropped", 1}, {"o2 key in ", 0}}},
  };
  for (const Case &c : cases) {
    for (const Leave &leave : leaveWays()) {
      if (!leave.bHoverKept) continue;
      SCOPED_TRACE(std::string(c.lpszWhat) + ", " + leave.lpszWhat);
      CScene *lpOver = startWithHoveredCopy(c.sprites);
      ASSERT_NE(lpOver, nullptr);
      lpOver->lpScripts[0]->execute(c.lpszBefore);
      recorded.clear();
      leave.leave(lpOver);
      for (const auto &record : c.records)
        EXPECT_EQ(std::count(recorded.begin(), recorded.end(), record.first), record.second) << record.first;
      checkReleasedAndPlayOn(leave);
    }
  }
}

// A scene's script asks for its own switch or close, then resets the
// overlay, whose reset updates every shown scene, twice (a cut's fader is
// done only after one update): the switch or close waits for the next
// frame instead of releasing the scene, and its scripts, under the script.
TEST_F(SceneRelease, ASwitchOrCloseAskedForWhileTheScenesScriptRunsWaitsForTheNextFrame) {
  struct Case {
    const char *lpszWhat;
    const char *lpszAction;  // s1's key 3
    const char *lpszMainAfter;  // the scene shown in layer 0 once the frames ran
  } cases[] = {
      {"a close", "key3actiontype=14\nkey3actionparam=room\n", ""},
      {"a cut", "key3actiontype=31\nkey3actionparam=next\n", "next"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszWhat);
    GameScripts scripts;
    scripts.keys = std::string("keys=3\nkey2time=100\nkey3time=600000\n") + c.lpszAction;
    scripts.room =
        "function leaveAndReset()\n"
        "  engine.playKeys(engine.getSprite('room', 's1'), 3, 3)\n"
        "  engine.playKeys(engine.getSprite('over', 'o1'), 2, 2)\n"
        "  engine.playKeys(engine.getSprite('over', 'o1'), 2, 2)\n"
        "  record('back')\n"
        "end\n";
    ASSERT_TRUE(startWithOverlay(overlaySprites("keys=2\nkey2time=600000\nkey2actiontype=25\n"), scripts));
    player->_bActionLog = true;
    frames(2);
    CScene *lpRoom = player->findScene("room");
    ASSERT_TRUE(isShown("room"));
    log->take();
    lpRoom->lpScripts[0]->execute("leaveAndReset()");
    EXPECT_EQ(recorded, std::vector<std::string>{"back"});
    EXPECT_EQ(lines("Game: reset scene over").size(), 2u);
    EXPECT_TRUE(isShown("room"));

    frames(3);
    EXPECT_FALSE(isShown("room"));
    CScene *lpMain = player->layers().sceneInLayer(0);
    EXPECT_STREQ(lpMain ? lpMain->szName : "", c.lpszMainAfter);
    saveRestoreAndEnd(false);
  }
}

// A script moves copies of the start scene's sprite s2 into the overlay's
// container; their deletion key records the scene in the overlay's layer,
// then resets their own scene, which takes every copy of it away: with one
// copy and with two (the first one's reset frees the second). The key runs
// once, while the overlay is whole in its layer: when the overlay leaves
// alone, the copies are deleted before its release; when the start scene
// leaves first (a reload, the game's end), it finishes its copies outside
// their home. A restore (F10) resets the game first, which takes the copies
// away with no key.
TEST_F(SceneRelease, AnotherScenesCopiesInALeavingSceneAreDeletedWhileItIsWhole) {
  GameScripts scripts;
  scripts.roomSprites =
      "[sprite2]\nname=s2\nid=2\nbrush=10\nnoautoplaykeys=1\nkeys=1\nkey1anchorx=300\nkey1anchory=300\n"
      "key1actiontype=8\nkey1actionparam=record('deleted, layer 1 shows ' .. engine.getSceneNameByLayer(1))\n"
      "key1action2type=25\n";
  scripts.room =
      "function borrow(n)\n"
      "  local over = engine.KUIElement_getElementByName('scenecontainer_over')\n"
      "  local room = engine.KUIElement_getElementByName('scenecontainer_room')\n"
      "  for i = 1, n do\n"
      "    engine.copyAt(engine.getSprite('room', 's2'), 100 + 60 * i, 400, true, true)\n"
      "    room:getLastChildElement():setParentElement(over)\n"
      "  end\n"
      "end\n";
  for (int nCopies : {1, 2}) {
    for (const Leave &leave : leaveWays()) {
      SCOPED_TRACE(std::to_string(nCopies) + " copies, " + leave.lpszWhat);
      ASSERT_TRUE(startWithOverlay(overlaySprites(""), scripts));
      player->_bActionLog = true;
      frames(2);
      CScene *lpRoom = player->findScene("room"), *lpOver = player->findScene("over");
      ASSERT_TRUE(isShown("room") && isShown("over"));
      if (leave.bSaveBefore) pressFunctionKey(kF9);
      lpRoom->lpScripts[0]->execute(("borrow(" + std::to_string(nCopies) + ")").c_str());
      ASSERT_EQ(copiesOfSceneIn(lpOver->lpContainer, lpRoom), nCopies);
      frames(1);
      recorded.clear();
      log->take();

      leave.leave(lpOver);
      const bool bGameResetFirst = leave.bSaveBefore;
      const std::vector<std::string> kDeleted = {"deleted, layer 1 shows over"};
      EXPECT_EQ(recorded, bGameResetFirst ? std::vector<std::string>() : kDeleted);
      EXPECT_EQ(lines("Game: reset scene room").size(), bGameResetFirst ? 0u : 1u);
      if (!player) continue;
      ASSERT_TRUE(isShown("room"));
      EXPECT_EQ(copiesOfSceneIn(lpRoom->lpContainer, lpRoom), 0);
      checkReleasedAndPlayOn(leave);
    }
  }
}

// A close (type 14, naming the scene itself) or a switch (type 3) that a
// scene asks for just before it leaves its layer, with no update between:
// the queue puts another scene in the layer, or the switch of the layer's
// scene there. Shown again, the scene stays, and its layer is named after
// it, also after F9 and two F10s. A switch whose fade was done would swap
// inside the queue's insertion; and a switch the state holds as the queue
// shows the scene (written here: no way out of a layer leaves one) swaps
// there, and the layer is named after the scene it brought in.
TEST_F(SceneRelease, ARequestLivesOnlyWhileItsSceneIsInItsLayer) {
  struct Case {
    const char *lpszWhat;
    int32_t nLayer;           // 1: "over", shown again by the queue; 0: "next", by a cut from the start scene
    const char *lpszAction;   // played by the scene's sprite just before it leaves; empty: the test writes a switch
    bool bFadeDone;           // an update between the switch and the leave ends its fade
    const char *lpszShownAfter;
  } cases[] = {
      {"a close", 1, "key2actiontype=14\nkey2actionparam=over\n", false, "over"},
      {"a switch", 1, "key2actiontype=3\nkey2actionparam=far\n", false, "over"},
      {"a switch whose fade is done, swapped inside the queue's insertion", 1,
       "key2actiontype=3\nkey2actionparam=far,0\n", true, "over"},
      {"a cut to a scene with an old close", 0, "key2actiontype=14\nkey2actionparam=next\n", false, "next"},
      {"a switch the state holds as the queue shows the scene", 1, "", false, "far"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszWhat);
    const char *lpszScene = c.nLayer == 0 ? "next" : "over";
    const std::string keys = std::string("keys=2\nkey2time=600000\n") + c.lpszAction;
    GameScripts scripts;
    scripts.nextSprites = "[sprite2]\nname=n2\nid=3\nbrush=10\n" + keys;
    writeScene("far", "[sprite1]\nname=f1\nid=1\nbrush=10\n", "");
    ASSERT_TRUE(startWithOverlay(overlaySprites("", keys), scripts));
    frames(2);
    if (c.nLayer == 0) {
      CScene *lpRoom = player->findScene("room");
      player->switchSceneInLayer(lpRoom, lpRoom->lpSceneState, "next", 0, -1);
      ASSERT_TRUE(framesUntilShown("next", true));
    }
    CScene *lpScene = player->findScene(lpszScene);
    ASSERT_TRUE(isShown(lpszScene));
    CSceneState *lpState = lpScene->lpSceneState;
    if (c.lpszAction[0]) {
      lpScene->lpScripts[0]->execute(c.nLayer == 0 ? "engine.playKeys(engine.getSprite('next', 'n2'), 2, 2)"
                                                   : "engine.playKeys(engine.getSprite('over', 'o2'), 2, 2)");
      ASSERT_TRUE(lpState->bCloseRequested || lpState->szPendingTarget[0]);
    }
    if (c.bFadeDone) {
      EXPECT_TRUE(player->updateScene(lpScene, 20));
      ASSERT_TRUE(lpState->fader.bDone && lpState->szPendingTarget[0]);
    }

    // Out of the layer before the scene's next update.
    ASSERT_TRUE(queueIntoLayer(c.nLayer == 0 ? "room" : "aside", c.nLayer));
    ASSERT_FALSE(isShown(lpszScene));
    if (!c.lpszAction[0]) {
      strcpy(lpState->szPendingTarget, "far");
      lpState->fader.bDone = true;
    }
    // Shown again.
    if (c.nLayer == 0) {
      CScene *lpRoom = player->findScene("room");
      player->switchSceneInLayer(lpRoom, lpRoom->lpSceneState, "next", 0, -1);
    } else {
      player->addSceneToLoadQueue("over", 1);
    }
    EXPECT_TRUE(framesUntilShown(c.lpszShownAfter, true));
    frames(20);  // past a switch's fade
    expectLayerShows(c.nLayer, c.lpszShownAfter);
    pressFunctionKey(kF9);
    pressFunctionKey(kF10);
    frames(5);
    expectLayerShows(c.nLayer, c.lpszShownAfter);
    pressFunctionKey(kF10);
    frames(5);
    expectLayerShows(c.nLayer, c.lpszShownAfter);
    EXPECT_TRUE(stillPlaying());
    endGame();
  }
}

// A scene the queue shows in a layer that closes itself in its first update
// leaves the layer empty, and named after none: not after the scene the
// queue took out for it. Also after F9 and two F10s, whose save keeps the
// layer's name: the scene taken out came back there.
TEST_F(SceneRelease, ASceneTheQueueShowsThatClosesInItsFirstUpdateLeavesItsLayerNamedAfterNone) {
  writeScene("shut",
             "[sprite1]\nname=t1\nid=1\nbrush=10\nkeys=2\nkey2time=600000\nkey2actiontype=14\n"
             "key2actionparam=shut\n",
             "function onEnterScene() record('shut') engine.playKeys(engine.getSprite('shut', 't1'), 2, 2) end");
  ASSERT_TRUE(startWithOverlay(overlaySprites(""), GameScripts()));
  frames(2);
  ASSERT_TRUE(isShown("over"));
  player->addSceneToLoadQueue("shut", 1);
  ASSERT_TRUE(framesUntilShown("over", false));
  frames(2);
  EXPECT_EQ(recorded, std::vector<std::string>{"shut"}) << "shown once";
  EXPECT_FALSE(isShown("shut"));
  expectLayerShows(1, "");
  pressFunctionKey(kF9);
  pressFunctionKey(kF10);
  frames(5);
  expectLayerShows(1, "");
  pressFunctionKey(kF10);
  frames(5);
  expectLayerShows(1, "");
  EXPECT_TRUE(stillPlaying());
  endGame();
}

// Scenes loaded and in no layer give way to a copy that has no room, yet an
// unload to make room runs no game code inside the copy: a finished scene's
// scripts are closed at the next frame, their finalizers with them. A scene
// loaded ahead that is being finished for its show is no candidate while its
// first lines run: a copy they make without room is refused, and the scene
// is shown whole.
TEST_F(SceneRelease, AnUnloadToMakeRoomRunsNoGameCodeAndSparesTheSceneBeingFinished) {
  const std::string sprites =
      "[sprite1]\nname=k1\nid=1\nbrush=10\n[sprite2]\nname=k2\nid=2\nbrush=10\n"
      "[sprite3]\nname=k3\nid=3\nbrush=10\n";
  const char kCopy[] = "engine.copyAt(engine.getSprite('over', 'o1'), 400, 400, true, true)";
  writeScene("kept", sprites, "keep = newproxy(true)\ngetmetatable(keep).__gc = function() record('closed') end");
  writeScene("ahead", sprites, std::string("record('first lines') ") + kCopy);
  ASSERT_TRUE(startWithOverlay(overlaySprites(""), GameScripts()));
  frames(2);
  CScene *lpOver = player->findScene("over");
  ASSERT_TRUE(isShown("over"));

  // Finished for nobody, then unloaded for a copy the overlay's script makes.
  CScene *lpKept = player->requestScene("kept");
  ASSERT_NE(lpKept, nullptr);
  player->finishSceneLoad(lpKept);
  ASSERT_EQ(lpKept->nLoadState.load(), CSCENE_FINISHED);
  player->scenes().setBudget(player->scenes().heldBytes());
  recorded.clear();
  lpOver->lpScripts[0]->execute((std::string("record('copy') ") + kCopy + " record('copied')").c_str());
  EXPECT_EQ(player->findScene("kept"), nullptr) << "it made room";
  EXPECT_EQ(recorded, std::vector<std::string>({"copy", "copied"}));
  frames(1);
  EXPECT_EQ(recorded, std::vector<std::string>({"copy", "copied", "closed"}));
  EXPECT_LE(player->scenes().heldBytes(), player->scenes().budget());

  // Loaded ahead, then finished and shown as the show-scene action does.
  player->scenes().setBudget(CSCENE_BUDGET);
  player->addSceneToLoadQueue("ahead", CSCENE_LAYER_PRELOAD);
  CScene *lpAhead = nullptr;
  for (int i = 0; i < 20 && !(lpAhead && lpAhead->nLoadState.load() == CSCENE_PICTURES && !lpAhead->lpLoaderThread);
       i++) {
    frames(1);
    if ((lpAhead = player->findScene("ahead"))) waitForLoader(lpAhead);
  }
  ASSERT_NE(lpAhead, nullptr);
  ASSERT_EQ(lpAhead->nLoadState.load(), CSCENE_PICTURES);
  player->scenes().setBudget(player->scenes().heldBytes());
  recorded.clear();
  log->take();
  ASSERT_EQ(player->requestScene("ahead"), lpAhead);
  player->finishSceneLoad(lpAhead);
  EXPECT_EQ(recorded, std::vector<std::string>{"first lines"});
  EXPECT_EQ(log->count("Game: sprite 00000001 cannot be copied in scene over: "), 1) << log->text();
  ASSERT_EQ(player->findScene("ahead"), lpAhead);
  ASSERT_EQ(lpAhead->nLoadState.load(), CSCENE_FINISHED);
  EXPECT_EQ(lpAhead->sprites.getCount(), 3);
  player->insertScene(lpAhead, 2, false);
  EXPECT_TRUE(isShown("ahead"));
  player->scenes().setBudget(CSCENE_BUDGET);
  saveRestoreAndEnd(true);
}

// A scene on its way into a layer is no candidate to make room, however
// idle it looks: one the queue loaded for a layer and shows at its next
// step (the queue's entry is gone: unloaded, it would never show), the
// target of a switch under way, one the queue holds for a layer. A copy
// without room is refused with its line, and the scene stays as it was.
TEST_F(SceneRelease, ASceneOnItsWayIntoALayerIsNoCandidateToMakeRoom) {
  struct Case {
    const char *lpszWhat;
    std::function<void()> bringOn;
    int32_t nState;  // the scene's load state, before and after the copy
  } cases[] = {
      {"loaded for the queue to show",
       [this] {
         // As the queue starts it, without the queue's walk, which shows it
         // at once when its loader ends first.
         player->addSceneToLoadQueue("ahead", 2);
         CScene *lpAhead = player->requestScene("ahead");
         ASSERT_NE(lpAhead, nullptr);
         ASSERT_EQ(lpAhead->nTargetLayer, 2);
         ASSERT_TRUE(waitForLoader(lpAhead));
         EXPECT_EQ(player->scenes().joinFinishedLoaders(), nullptr);
       },
       CSCENE_PICTURES},
      {"the target of a switch under way",
       [this] {
         CScene *lpRoom = player->findScene("room");
         player->switchSceneInLayer(lpRoom, lpRoom->lpSceneState, "ahead", 600000, 100);
         ASSERT_TRUE(framesUntilLoaded("ahead"));
       },
       CSCENE_PICTURES},
      {"queued for a layer",
       [this] {
         CScene *lpAhead = player->requestScene("ahead");
         ASSERT_NE(lpAhead, nullptr);
         player->finishSceneLoad(lpAhead);
         player->releaseScene(lpAhead);
         player->addSceneToLoadQueue("ahead", 2);
       },
       CSCENE_PARSED},
  };
  writeScene("ahead", "[sprite1]\nname=a1\nid=1\nbrush=10\n[sprite2]\nname=a2\nid=2\nbrush=10\n", "");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszWhat);
    ASSERT_TRUE(startWithOverlay(overlaySprites(""), GameScripts()));
    frames(2);
    ASSERT_TRUE(isShown("over"));
    ASSERT_NO_FATAL_FAILURE(c.bringOn());
    CScene *lpAhead = player->findScene("ahead");
    ASSERT_NE(lpAhead, nullptr);
    ASSERT_EQ(lpAhead->nLoadState.load(), c.nState);
    ASSERT_EQ(lpAhead->nLayer, -1);
    player->scenes().setBudget(player->scenes().heldBytes());
    log->take();
    CScene *lpOver = player->findScene("over");
    lpOver->lpScripts[0]->execute("engine.copyAt(engine.getSprite('over', 'o1'), 400, 400, true, true)");
    EXPECT_EQ(log->count("Game: sprite 00000001 cannot be copied in scene over: "), 1) << log->text();
    EXPECT_EQ(player->findScene("ahead"), lpAhead);
    EXPECT_EQ(lpAhead->nLoadState.load(), c.nState);
    player->scenes().setBudget(CSCENE_BUDGET);
    saveRestoreAndEnd(true);
  }
}

// Two scenes whose key cuts to the other as each comes in: the scene a cut
// brings in is updated in the same frame, but its own cut waits for the
// next, so the game goes on switching between frames rather than for ever
// within one.
TEST_F(SceneRelease, ScenesThatCutToEachOtherAsTheyComeInSwitchAtMostOnceAFrame) {
  GameScripts scripts;
  scripts.keys = "keys=2\nkey2time=10\nkey2actiontype=31\nkey2actionparam=next\n";
  scripts.nextSprites = "keys=2\nkey2time=10\nkey2actiontype=31\nkey2actionparam=room\n";
  // Each plays its cut again as it comes in: the scene state keeps the key played.
  scripts.room = "function onEnterScene() record('room') engine.playKeys(engine.getSprite('room', 's1'), 1, 2) end";
  scripts.next = "function onEnterScene() record('next') engine.playKeys(engine.getSprite('next', 's2'), 1, 2) end";
  ASSERT_TRUE(startGame(scripts));
  size_t nSwitches = 0;
  for (int i = 0; i < 6; i++) {
    recorded.clear();
    frames(1);
    EXPECT_LE(recorded.size(), 1u) << "frame " << i;
    nSwitches += recorded.size();
  }
  EXPECT_GE(nSwitches, 3u) << "the scenes stopped cutting to each other";
  saveRestoreAndEnd(true);
}

}  // namespace
