// Which scenes a restore leaves and enters: the scenes of the game being
// replaced leave without running their entry scripts again, the scenes of the
// restored game (or of the start layers, after a damaged file) enter once.
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <string>
#include <vector>

#include "player/CScene.h"
#include "tests/player/event_test_support.h"

namespace {

const char *const kFailed = "Game: failed to restore state, resetting";

class RestoreEntriesTest : public EventsTest {
protected:
  RestoreEntriesTest() { eventsDeveloper = "TarnwellRestoreTests"; }

  void SetUp() override {
    EventsTest::SetUp();
    for (const char *lpszName : {"title", "garden", "hud"}) {
      std::string name = lpszName;
      writeGameFile("data/scenes/" + name + ".ini", "[scene]\nscript1=" + name + ".lua\n");
      writeGameFile("data/scripts/" + name + ".lua", "function onEnterScene() record('enter " + name + "') end\n"
                                                     "function onLeaveScene() record('leave " + name + "') end\n");
    }
    writeGameFile("data/game/game.ini", "[config]\nstartscene=title\noverlay1=hud\n");
    player->readGameConfig();
  }

  std::string slot() { return stateFile("game01.sav"); }

  // A fresh game in the start layers: what a restore of a missing file leaves.
  void startOver() {
    remove(slot().c_str());
    player->restoreState(slot().c_str());
    ASSERT_STREQ(player->persistentState().layerScene(0), "title");
    ASSERT_STREQ(player->persistentState().layerScene(1), "hud");
  }

  // Layer 0 switched to the scene, the old one taken out as a switch does.
  void goTo(const char *lpszName) {
    CScene *lpOld = player->findScene(player->persistentState().layerScene(0));
    if (lpOld && !strcmp(lpOld->szName, lpszName)) return;
    if (lpOld) {
      hide(lpOld);
      player->releaseScene(lpOld);
    }
    ASSERT_NE(show(lpszName, 0), nullptr) << lpszName;
  }

  // The next frame's update of every scene in a layer, which enters a scene
  // the restore put in without an update.
  void updateLayers() {
    std::vector<CScene *> scenes;
    for (CInsertedScene *lpNode = player->_insertedScenes.getHead(); lpNode; lpNode = KList<CInsertedScene>::next(lpNode))
      scenes.push_back(lpNode->lpScene);
    for (CScene *lpScene : scenes) player->updateScene(lpScene, 0);
  }
};

TEST_F(RestoreEntriesTest, ScenesLeftByARestoreAreNotEnteredAgain) {
  using Calls = std::vector<std::string>;
  struct Case {
    const char *lpszWhat;
    const char *lpszSavedIn;     // layer 0 at the save, reached from the start
    bool bDamaged;               // the save's last byte changed
    const char *lpszRestoredIn;  // layer 0 when the save is restored
    Calls calls;                 // the scripts' calls from the restore to the next update
  };
  const Case cases[] = {
      {"a damaged file, from another scene", "title", true, "garden",
       {"leave hud", "leave garden", "enter hud", "enter title"}},
      {"a damaged file, from the start scene", "garden", true, "title",
       {"leave hud", "leave title", "enter hud", "enter title"}},
      {"a save, where it was made", "garden", false, "garden",
       {"leave hud", "leave garden", "enter hud", "enter garden"}},
      {"a save, from a scene it holds a state of", "garden", false, "title",
       {"leave hud", "leave title", "enter hud", "enter garden"}},
      {"a save, from a scene first shown after it", "title", false, "garden",
       {"leave hud", "leave garden", "enter hud", "enter title"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszWhat);
    ASSERT_NO_FATAL_FAILURE(startOver());
    ASSERT_NO_FATAL_FAILURE(goTo(c.lpszSavedIn));
    player->saveState(slot().c_str());
    if (c.bDamaged) {
      std::fstream file(slot(), std::ios::in | std::ios::out | std::ios::binary);
      file.seekg(-1, std::ios::end);
      char nLast = (char)(file.get() ^ 1);
      file.seekp(-1, std::ios::end);
      file.put(nLast);
    }
    ASSERT_NO_FATAL_FAILURE(goTo(c.lpszRestoredIn));

    g_events.clear();
    log->take();
    player->restoreState(slot().c_str());
    updateLayers();
    EXPECT_EQ(log->count(kFailed), c.bDamaged ? 1 : 0);
    EXPECT_EQ(g_events, c.calls);
  }
}

}  // namespace
