// Background music through a recording command sender, and one real
// sequence through the system's media commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/KMiscTools.h"
#include "core/KMiscToolsPlatform.h"
#include "core/KMusicCommands.h"
#include "core/KQEL.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_files.h"

namespace {

// Stands in for the media device: commands keeps each string sent, in order, while bFailOpen and
// mode decide how recordCommand answers.
struct Device {
  std::vector<std::string> commands;
  bool bFailOpen = false;
  std::string mode = "playing";
};
Device g_device;

// Takes the place of the real command sender. The command is stored before anything is decided, so
// a refused open still shows up in the list the tests compare.
bool recordCommand(const char *lpszCommand, char *lpszAnswer, size_t nAnswerSize, char *lpszError, size_t nErrorSize) {
  std::string command = lpszCommand;
  g_device.commands.push_back(command);
  if (g_device.bFailOpen && command.compare(0, 5, "open ") == 0) {
    snprintf(lpszError, nErrorSize, "the device is unknown");
    return false;
  }
  // Only a status query gets an answer, and only when the caller passed a buffer; other commands
  // leave the answer untouched and just succeed.
  if (command.compare(0, 7, "status ") == 0 && lpszAnswer) snprintf(lpszAnswer, nAnswerSize, "%s", g_device.mode.c_str());
  return true;
}

class Music : public testing::Test {
protected:
  // g_device is shared by all the cases here, so each starts from an empty list, an open that
  // works and the mode "playing".
  void SetUp() override {
    g_device = Device();
    kSetMusicCommandSender(recordCommand);
  }
  void TearDown() override {
    // Stopping comes before the recorder is removed: a case that ends with music open still sends
    // its closing commands to the recorder, and the next case finds nothing open.
    KMiscTools::stopBackgroundMusic();
    kSetMusicCommandSender(nullptr);
  }
  // A file that exists, and the short form that names its device.
  static std::string song(const std::string &name, std::string *lpAlias) {
    std::string path = workFile(name);
    // The content is irrelevant since the recorder never reads it, but the file has to exist:
    // playing a missing file sends no command.
    writeFile(path, "ID3");
    char szShort[1024];
    EXPECT_TRUE(miscShortPath(path.c_str(), szShort, sizeof(szShort)));
    *lpAlias = szShort;
    return path;
  }
};

typedef std::vector<std::string> Commands;

TEST_F(Music, SendsTheCommandStrings) {
  std::string alias;
  std::string path = song("song.mp3", &alias);
  KMiscTools::playBackgroundMusic(path.c_str(), 80, false);
  // The volume is sent as ten times the percentage, so 80 becomes 800, and it is set only after
  // play has been sent.
  EXPECT_EQ((Commands{"open " + alias + " type mp3audio alias " + alias, "play " + alias, "setaudio " + alias + " volume to 800"}),
            g_device.commands);

  g_device.commands.clear();
  KMiscTools::setBackgroundMusicVolume(50);
  EXPECT_TRUE(KMiscTools::isBackgroundMusicPlaying());
  KMiscTools::stopBackgroundMusic();
  // The status line comes from the isBackgroundMusicPlaying call, which asks the device each time.
  // Stopping then takes three commands, with close last.
  EXPECT_EQ((Commands{"setaudio " + alias + " volume to 500", "status " + alias + " mode", "stop " + alias, "unload " + alias,
                      "close " + alias}),
            g_device.commands);

  // Stopped: no command at all.
  g_device.commands.clear();
  EXPECT_FALSE(KMiscTools::isBackgroundMusicPlaying());
  KMiscTools::setBackgroundMusicVolume(20);
  KMiscTools::stopBackgroundMusic();
  EXPECT_TRUE(g_device.commands.empty());
}

TEST_F(Music, LoopsAndASecondPlayStopsTheFirst) {
  std::string first, second;
  std::string firstPath = song("first.mp3", &first);
  std::string secondPath = song("second.mp3", &second);
  KMiscTools::playBackgroundMusic(firstPath.c_str(), 0, true, true);
  // Drops the commands of the first play, so that the comparison below starts with what the second
  // play does.
  g_device.commands.clear();
  KMiscTools::playBackgroundMusic(secondPath.c_str(), 100, true);
  // The first device is closed completely before the second is opened. Looping shows up as "repeat
  // from 0" on the play command.
  EXPECT_EQ((Commands{"stop " + first, "unload " + first, "close " + first,
                      "open " + second + " type mp3audio alias " + second, "play " + second + " repeat from 0",
                      "setaudio " + second + " volume to 1000"}),
            g_device.commands);
}

TEST_F(Music, PlayingIsTheModeInAnyCase) {
  std::string alias;
  std::string path = song("mode.mp3", &alias);
  KMiscTools::playBackgroundMusic(path.c_str(), 50, false);
  for (const char *lpszMode : {"playing", "PLAYING", "Playing"}) {
    g_device.mode = lpszMode;
    EXPECT_TRUE(KMiscTools::isBackgroundMusicPlaying()) << lpszMode;
  }
  // Ignoring case is the only leniency: a trailing blank or an empty answer counts as not playing.
  for (const char *lpszMode : {"stopped", "paused", "playing ", ""}) {
    g_device.mode = lpszMode;
    EXPECT_FALSE(KMiscTools::isBackgroundMusicPlaying()) << lpszMode;
  }
}

TEST_F(Music, MissingFileOrFailedOpenLeavesNothingOpen) {
  LogCapture log;
  KMiscTools::playBackgroundMusic(workFile("missing.mp3").c_str(), 50, true);
  // The missing file is noticed before the device is asked for anything, and one log line names
  // it.
  EXPECT_TRUE(g_device.commands.empty());
  EXPECT_EQ(1, log.count("missing.mp3"));

  std::string alias;
  std::string path = song("unopened.mp3", &alias);
  g_device.bFailOpen = true;
  KMiscTools::playBackgroundMusic(path.c_str(), 50, true);
  // After a refused open neither play nor setaudio follows. The text recordCommand put into the
  // error buffer is what the log line carries.
  EXPECT_EQ((Commands{"open " + alias + " type mp3audio alias " + alias}), g_device.commands);
  EXPECT_EQ(1, log.count("the device is unknown, ERROR"));
  g_device.commands.clear();
  // A failed open leaves no alias behind, so the query answers false without a status command and
  // stopping sends nothing.
  EXPECT_FALSE(KMiscTools::isBackgroundMusicPlaying());
  KMiscTools::stopBackgroundMusic();
  EXPECT_TRUE(g_device.commands.empty());
}

TEST_F(Music, PathWithBlanksIsQuotedUnderABlankFreeAlias) {
  std::string alias;
  std::string path = song("with blank.mp3", &alias);
  KMiscTools::playBackgroundMusic(path.c_str(), 10, false);
  ASSERT_FALSE(g_device.commands.empty());
  // Whether the short form still has a blank depends on the system, so both outcomes are accepted.
  // With one, the path is quoted and the alias takes underscores: "with blank.mp3" ends as
  // "with_blank.mp3".
  std::string open = g_device.commands[0];
  std::string blankFree = alias;
  for (char &c : blankFree)
    if (c == ' ') c = '_';
  if (alias.find(' ') == std::string::npos)
    EXPECT_EQ("open " + alias + " type mp3audio alias " + alias, open);  // the system's short form has no blank
  else
    EXPECT_EQ("open \"" + alias + "\" type mp3audio alias " + blankFree, open);
  EXPECT_EQ("play " + blankFree, g_device.commands[1]);
}

// Under Wine there is no "mp3audio" device: the open fails, its reason is
// logged, and nothing else is sent.
TEST(MusicDevice, ARealSequenceFailsCleanly) {
  LogCapture log;
  std::string path = workFile("real.mp3");
  writeFile(path, std::string(4096, '\0'));
  KMiscTools::playBackgroundMusic(path.c_str(), 50, true);
  // Read before stopping, because afterwards the answer is false either way. The log is checked
  // only if nothing was playing, so a system that can open the file passes too.
  bool bPlaying = KMiscTools::isBackgroundMusicPlaying();
  KMiscTools::setBackgroundMusicVolume(30);
  KMiscTools::stopBackgroundMusic();
  EXPECT_FALSE(KMiscTools::isBackgroundMusicPlaying());
  if (!bPlaying) {
    EXPECT_EQ(1, log.count("Music: cannot open"));
  }
}

}  // namespace
