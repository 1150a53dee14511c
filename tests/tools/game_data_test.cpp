// The sample game's data as the build makes it ("data.pak" in this program's
// game folder), read by the player's own readers: the game starts on it, every
// scene parses and finishes with its pictures, fonts, clip and scripts, and
// every script compiles.
#include <dirent.h>
#include <string.h>

#include <string>
#include <vector>

#include "player/CScene.h"
#include "player/CScript.h"
#include "tests/player/player_test_support.h"
#include "tests/support/build_paths.h"
#include "tests/support/test_files.h"

namespace {

// The names of the files of one folder of the sample game's sources (the
// archive holds them under the same names).
std::vector<std::string> sourceFolder(const std::string &folder) {
  std::vector<std::string> names;
  std::string path = std::string(ORVANE_TEST_DATA) + "/../../data/" + folder;
  if (DIR *lpDir = opendir(path.c_str())) {
    while (dirent *lpEntry = readdir(lpDir))
      if (lpEntry->d_name[0] != '.') names.push_back(lpEntry->d_name);
    closedir(lpDir);
  }
  return names;
}

// The player on the archive the build made.
class GameDataTest : public SampleGameTest {
protected:
  // Log lines that report a failure (the native build has no music player).
  std::vector<std::string> errors() {
    std::vector<std::string> found;
    for (const std::string &entry : log->entries()) {
      if (entry.find("no media control interface") != std::string::npos) continue;
      if (entry.find(", ERROR") != std::string::npos || entry.find("Lua ERROR") != std::string::npos ||
          entry.find("error loading") != std::string::npos)
        found.push_back(entry);
    }
    return found;
  }
};

TEST_F(GameDataTest, StartsOnTheTitleWithTheOverlay) {
  ASSERT_TRUE(start());
  EXPECT_TRUE(player->aborted.empty()) << player->aborted[0];
  CScene *lpTitle = player->findScene("title");
  CScene *lpHud = player->findScene("hud");
  ASSERT_TRUE(lpTitle && lpHud);
  EXPECT_EQ(lpTitle->nLayer, 0);
  EXPECT_EQ(lpHud->nLayer, 1);
  EXPECT_TRUE(player->getString("SCENE_TITLE_3"));
  EXPECT_EQ(errors(), std::vector<std::string>());
}

TEST_F(GameDataTest, EverySceneLoadsWithItsFilesAndScripts) {
  ASSERT_TRUE(start());
  std::vector<std::string> scenes = sourceFolder("scenes");
  ASSERT_GE(scenes.size(), 5u);
  for (std::string name : scenes) {
    SCOPED_TRACE(name);
    name = name.substr(0, name.rfind('.'));
    CScene *lpScene = player->requestScene(name.c_str());
    ASSERT_TRUE(lpScene);
    player->finishSceneLoad(lpScene);
    EXPECT_TRUE(player->aborted.empty()) << player->aborted[0];
    EXPECT_GE(lpScene->nLoadState.load(), 3);
    EXPECT_GT(lpScene->sprites.getCount(), 0);
    // Each scene names its own script, which must have loaded.
    EXPECT_TRUE(lpScene->lpScripts[0] && !lpScene->lpScripts[0]->isDisabled());
  }
  EXPECT_EQ(errors(), std::vector<std::string>());
}

TEST_F(GameDataTest, EveryScriptCompiles) {
  ASSERT_TRUE(start());
  std::vector<std::string> scripts = sourceFolder("scripts");
  ASSERT_GE(scripts.size(), 5u);
  for (const std::string &name : scripts) {
    SCOPED_TRACE(name);
    CScript script;
    EXPECT_TRUE(script.load(name.c_str()));
  }
  EXPECT_EQ(errors(), std::vector<std::string>());
}

}  // namespace
