// A leaving scene runs its game code while it is whole, then is taken apart
// with none: the pointer lets go of its hovered sprite whatever state a
// script gave it (selected too), and the release reaches every sprite of
// the scene however that leave changed it. And a switch or close asked for
// while one of the scene's scripts runs waits for the next frame. The
// started game with the real module, played on after each case, under the
// sanitizers and the leak checker.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/KList.h"
#include "player/CPlayerScenes.h"
#include "player/CPlayerUserEvents.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/CScript.h"
#include "player/CUserEvent.h"
#include "player/sprites/CSprite.h"
#include "tests/player/started_game_support.h"
#include "ui/KUIElement.h"

namespace {

enum { kF9 = 8, kF10 = 9 };

class SceneRelease : public StartedGameTest {
protected:
  // The start scene under the overlay "over", and a scene to queue in its
  // layer.
  void writeGameWithOverlay() {
    writeGameFile("data/game/game.ini",
                  "[config]\nstartscene=room\noverlay1=over\n[debug]\njumpto1=next\njumpto2=room\n");
    writeScene("aside", "[sprite1]\nname=a1\nid=1\nbrush=10\n", "");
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
};

// The overlay's sprites all listen to "cue"; o1's leave resets the scene.
// selectHovered() gives the hovered element the selected state once armed,
// run by a line of the scene's script or by the persistence of the saved
// table that arming sets (a restore of the scene's saved state would bring
// back a plain table), which the scene's leave runs.
const char kListens[] = "usereventname=cue\neventaction5type=8\neventaction5param=record('cue')\n";
std::string overlaySprites() {
  return std::string("[sprite1]\nname=o1\nid=1\nbrush=10\nkeys=1\nkey1anchorx=600\nkey1anchory=600\n"
                     "eventaction2type=25\n") + kListens +
         "[sprite2]\nname=o2\nid=2\nbrush=10\nkeys=1\nkey1anchorx=700\nkey1anchory=100\n" + kListens +
         "[sprite3]\nname=o3\nid=3\nbrush=10\nkeys=1\nkey1anchorx=100\nkey1anchory=700\n" + kListens;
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

// A copy of o1 under the pointer whose leave resets its scene; a script may
// make it selected; the scene leaves. Its leave runs before the release, and
// every sprite of the scene lets go: none hears a user event while the
// scene is away, each hears it once when the scene is back, and the copy's
// state is freed with it (the leak checker sees to that).
TEST_F(SceneRelease, AHoveredCopyWhoseLeaveResetsTheSceneCutsNoReleaseShort) {
  enum Select { kHovered, kSelectedByScript, kSelectedByPersistence };
  const char *const kSelectNames[] = {"hovered", "selected by a script", "selected by the saved table's persistence"};
  struct Leave {
    const char *lpszWhat;
    std::function<void(CScene *lpOver)> leave;
    bool bAway;        // the scene stays out of its layer, to be queued again
    bool bSaveBefore;  // F9 before the case
    int nResets;       // the copy's leaves that reset the scene
  };
  const Leave leaves[] = {
      {"a close",
       [&](CScene *lpOver) {
         lpOver->lpSceneState->bCloseRequested = 1;
         EXPECT_TRUE(framesUntilShown("over", false));
       },
       true, false, 1},
      {"a queued scene",
       [&](CScene *) {
         player->addSceneToLoadQueue("aside", 1);
         EXPECT_TRUE(framesUntilShown("over", false));
       },
       true, false, 1},
      // The restore resets the game first, which takes the copy away with
      // its hover and no leave: no game code.
      {"F10", [&](CScene *) { pressFunctionKey(kF10); }, false, true, 0},
      {"a reload",
       [&](CScene *) {
         player->_bReloadRequested = true;
         frames(1);
       },
       false, false, 1},
      {"the game's end", [&](CScene *) { endGame(); }, false, false, 1},
  };
  const std::vector<std::string> kEachOnce = {"o1", "o2", "o3"};
  for (Select select : {kHovered, kSelectedByScript, kSelectedByPersistence}) {
    for (const Leave &leave : leaves) {
      SCOPED_TRACE(std::string(kSelectNames[select]) + ", " + leave.lpszWhat);
      recorded.clear();
      writeGameWithOverlay();
      writeScene("over", overlaySprites(), kOverlayScript);
      ASSERT_TRUE(startGame(GameScripts()));
      player->_bActionLog = true;
      frames(2);
      CScene *lpOver = player->findScene("over");
      ASSERT_TRUE(lpOver && lpOver->nLoadState.load() == CSCENE_INSERTED);
      lpOver->lpScripts[0]->execute("engine.copyAt(engine.getSprite('over', 'o1'), 400, 400, true, true)");
      input.pointAt(400, 400);
      frames(3);
      const CSprite *lpHovered = CPlayer::getElementSprite(KUIElement::getMousedOverElement());
      ASSERT_TRUE(lpHovered && lpHovered->lpScene == lpOver && lpHovered->nKind != CSPRITE_KIND_DEFINITION);
      if (leave.bSaveBefore) pressFunctionKey(kF9);
      if (select == kSelectedByScript) lpOver->lpScripts[0]->execute("armed = true selectHovered()");
      if (select == kSelectedByPersistence) lpOver->lpScripts[0]->execute("armed = true armPersistence()");
      log->take();

      leave.leave(lpOver);
      EXPECT_EQ(lines("Game: reset scene over").size(), (size_t)leave.nResets);
      // The persistence finds the copy hovered wherever its leave runs.
      const long nSelected = select == kHovered ? 0 : select == kSelectedByScript ? 1 : leave.nResets;
      EXPECT_EQ(std::count(recorded.begin(), recorded.end(), "selected"), nSelected);
      if (!player) continue;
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
      EXPECT_EQ(listening, kEachOnce);

      frames(5);
      pressFunctionKey(kF9);
      pressFunctionKey(kF10);
      frames(5);
      EXPECT_TRUE(stillPlaying());
      endGame();
    }
  }
}

}  // namespace
