// The scene-flag events of sprites: a flag bit appears with the first shown
// scene that holds it and goes only with the last one, whatever other scenes
// come and leave meanwhile.
#include <string>
#include <vector>

#include "player/CScene.h"
#include "tests/player/event_test_support.h"

namespace {

using Strings = std::vector<std::string>;
using SceneFlagEvents = EventsTest;

// A sprite that runs an action named after each flag event of the bits it watches.
std::string watcher(int n, const std::string &name, const std::string &bits) {
  return "[sprite" + std::to_string(n) + "]\nbrush=10\nid=" + std::to_string(n) + "\nname=" + name +
         "\neventaction13type=8\neventaction13param=appear\neventflags1=" + bits +
         "\neventaction14type=8\neventaction14param=gone\neventflags2=" + bits +
         "\neventaction15type=8\neventaction15param=going\neventflags3=" + bits + "\n";
}

TEST_F(SceneFlagEvents, ABitGoesOnlyWithTheLastSceneThatHoldsIt) {
  // The watchers live in a scene of no flags; the scene keys come before the sprites.
  writeScene("watch", watcher(1, "zero", "1") + watcher(2, "one", "2"));
  writeScene("north", "flags=1\n");
  writeScene("south", "flags=3\n");
  show("watch", 1);
  g_events.clear();

  CScene *lpNorth = show("north", 2);
  EXPECT_EQ(g_events, Strings({"zero: 8 appear"}));
  g_events.clear();
  // Bit 0 is already shown: only bit 1 appears.
  CScene *lpSouth = show("south", 3);
  EXPECT_EQ(g_events, Strings({"one: 8 appear"}));
  g_events.clear();
  // North still holds bit 0: only bit 1 goes.
  hide(lpSouth);
  EXPECT_EQ(g_events, Strings({"one: 8 going", "one: 8 gone"}));
  g_events.clear();
  hide(lpNorth);
  EXPECT_EQ(g_events, Strings({"zero: 8 going", "zero: 8 gone"}));
}

}  // namespace
