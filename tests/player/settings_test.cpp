// The settings: writing one with its side effects, and the file in the state
// folder in its binary and text forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/KIniReader.h"
#include "player/CPlayer.h"
#include "tests/player/player_test_support.h"
#include "tests/support/test_files.h"

namespace {

using Settings = PlayerTest;

TEST_F(Settings, WritingAppliesAndStores) {
  struct Case {
    const char *lpszName;
    std::vector<std::pair<std::string, std::string>> before;  // written first
    bool bToggles;
    const char *lpszKey;
    std::string value;
    const char *lpszStoredKey;
    std::string stored;
    std::vector<std::string> calls;  // window calls of the write itself
    bool bStretched = true;          // the display shows the game stretched
  };
  const Case cases[] = {
      {"a volume in capitals is read as a number", {}, true, "MUSICVOLUME", "055", "musicvolume", "55", {}},
      {"the value a key has already: no window call", {}, true, "fullscreen", "0", "fullscreen", "0", {}},
      {"150 is stored as written", {}, true, "sfxvolume", "150", "sfxvolume", "150", {}},
      {"a volume that is no number stores 0", {}, true, "ambientvolume", "abc", "ambientvolume", "0", {}},
      {"a volume beyond 32 bits saturates", {}, true, "musicvolume", "99999999999", "musicvolume", "2147483647", {}},
      {"and below", {}, true, "sfxvolume", " -99999999999x", "sfxvolume", "-2147483648", {}},
      {"stretch while windowed only stores", {}, true, "stretch", "1", "stretch", "1", {}},
      {"full screen keeps the aspect ratio", {}, true, "fullscreen", "1", "fullscreen", "1",
       {"setFixedAspectRatio(1)", "toggleFullScreen(1)"}},
      {"a refused switch keeps the old value", {}, false, "fullscreen", "1", "fullscreen", "0",
       {"setFixedAspectRatio(1)", "toggleFullScreen(1)"}},
      {"back to windowed", {{"fullscreen", "1"}}, true, "fullscreen", "0", "fullscreen", "0", {"toggleFullScreen(0)"}},
      {"stretch in full screen switches twice", {{"fullscreen", "1"}}, true, "stretch", "1", "stretch", "1",
       {"setFixedAspectRatio(0)", "toggleFullScreen(0)", "toggleFullScreen(1)"}},
      {"a stretch the display cannot show brings the kept ratio back", {{"fullscreen", "1"}}, true, "stretch", "1",
       "stretch", "0",
       {"setFixedAspectRatio(0)", "toggleFullScreen(0)", "toggleFullScreen(1)", "setFixedAspectRatio(1)",
        "toggleFullScreen(1)"},
       false},
      {"stretched full screen the display cannot show keeps the ratio", {{"stretch", "1"}}, true, "fullscreen",
       "1", "fullscreen", "1",
       {"setFixedAspectRatio(0)", "toggleFullScreen(1)", "setFixedAspectRatio(1)", "toggleFullScreen(1)"}, false},
      {"and the stretch setting stays the player's", {{"stretch", "1"}}, true, "fullscreen", "1", "stretch", "1",
       {"setFixedAspectRatio(0)", "toggleFullScreen(1)", "setFixedAspectRatio(1)", "toggleFullScreen(1)"}, false},
      {"an unknown key stores nothing", {}, true, "volume", "5", "volume", "0", {}},
      {"a free value is cut to 99 characters", {}, true, "gamedata3", std::string(150, 'x'), "gamedata3",
       std::string(99, 'x'), {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    ASSERT_TRUE(start());
    g_windowScript.bToggles = true;
    for (const auto &write : c.before) player->writeSetting(write.first.c_str(), write.second.c_str());
    g_windowScript.bToggles = c.bToggles;
    g_windowScript.bStretched = c.bStretched;
    g_windowCalls.clear();
    player->writeSetting(c.lpszKey, c.value.c_str());
    EXPECT_EQ(player->readSetting(c.lpszStoredKey), c.stored);
    EXPECT_EQ(g_windowCalls, c.calls);
    stop();
    if (CPlayerSettings::findSetting(c.lpszStoredKey) >= 0) {
      EXPECT_EQ(savedSetting(c.lpszStoredKey), c.stored) << "saved as stored";
    }
    forgetSettings();
  }
}

TEST_F(Settings, WriteSettingIntFormatsTheNumber) {
  ASSERT_TRUE(start());
  player->writeSettingInt("gamedata", -42);
  EXPECT_STREQ(player->readSetting("GAMEDATA"), "-42");
  EXPECT_STREQ(player->readSetting("no such key"), "0");
}

TEST_F(Settings, TheBinaryFileKeepsEveryValue) {
  ASSERT_TRUE(start());
  player->writeSetting("renderer", "dx8");
  player->writeSetting("musicvolume", "12");
  player->writeSetting("gamedata8", "progress 7");
  stop();  // saves
  std::string bytes = readFile(stateFile("settings.ini"));
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x12\x42\x4E\x49", 4));  // the compressed binary form

  g_windowCalls.clear();
  ASSERT_TRUE(start());
  EXPECT_STREQ(player->readSetting("renderer"), "dx8");
  EXPECT_STREQ(player->readSetting("musicvolume"), "12");
  EXPECT_STREQ(player->readSetting("gamedata8"), "progress 7");
  EXPECT_STREQ(player->readSetting("sfxvolume"), "70");
  EXPECT_EQ(g_windowCalls[0], "createKWindow(0, 0, 1)");
}

TEST_F(Settings, TheTextFormIsReadTooAndEmptyValuesKeepTheDefaults) {
  ASSERT_TRUE(start());
  stop();
  ASSERT_TRUE(writeFile(stateFile("settings.ini"),
                        "[settings]\nrenderer=gl\nfullscreen=\nstencilbuffer=0\nmusicvolume=40\nunknown=1\n"));
  g_windowCalls.clear();
  ASSERT_TRUE(start());
  EXPECT_STREQ(player->readSetting("renderer"), "gl");
  EXPECT_STREQ(player->readSetting("fullscreen"), "0");
  EXPECT_STREQ(player->readSetting("musicvolume"), "40");
  EXPECT_EQ(g_windowCalls[0], "createKWindow(1, 0, 0)");
}

TEST_F(Settings, ADamagedFileLeavesTheDefaults) {
  ASSERT_TRUE(start());
  stop();
  ASSERT_TRUE(writeFile(stateFile("settings.ini"), std::string("\x12\x42\x4E\x49\xFF\xFF\x00\x01garbage", 16)));
  ASSERT_TRUE(start());
  for (int i = 0; i < CPLAYER_SETTINGS; i++)
    EXPECT_STREQ(player->readSetting(CPlayerSettings::kSettingKeys[i]), CPlayerSettings::kSettingDefaults[i]);
}

}  // namespace
