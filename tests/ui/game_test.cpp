/*
 * Checks how a game object times its frames, starts and shuts down, chooses its state folder and
 * joins paths. The tests drive a TestGame, which lists the calls made on it and whose window
 * reports whatever frame time a test puts in it. beginFrame scales that time and turns it into 10
 * ms ticks, carrying the remainder into the next frame. The window exists only after a successful
 * initialize, so timing tests call that first and cleanup last.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#ifdef _WIN32
#include <windows.h>
#include <shlobj.h>
#endif

#include <string>
#include <vector>

#include "core/KMiscTools.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_files.h"
#include "tests/ui/test_game.h"

namespace {

TEST(KGame, TicksFollowTheScaledFrameTime) {
  struct Frame {
    double fMilliseconds;
    double fScale;
    int32_t nTicks;
  };
  struct Case {
    const char *lpszName;
    std::vector<Frame> frames;
  };
  // In the negative case the sum goes -25, -5, 5 and then 12, which gives the first tick and
  // leaves 2; the last 10 make 12 again and a second tick. After the 1000 ms hitch, 10 ms give one
  // tick, so the time beyond 20 ticks is dropped and not caught up.
  const Case cases[] = {
      {"35, 7, 500 ms", {{35, 1, 3}, {7, 1, 1}, {500, 1, 20}}},
      {"a hitch gives at most 20 ticks", {{1000, 1, 20}, {10, 1, 1}}},
      {"time scale 0", {{35, 0, 0}, {35, 0, 0}}},
      {"half speed", {{40, 0.5, 2}}},
      {"a negative time is paid back first", {{-25, 1, 0}, {20, 1, 0}, {10, 1, 0}, {7, 1, 1}, {10, 1, 1}}},
      {"a tick needs whole 10 ms", {{10, 1, 1}, {9.99, 1, 0}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    // A new game for each case, so no remainder carries over from the case before.
    TestGame game;
    ASSERT_TRUE(game.initialize());
    TestWindow *lpWindow = static_cast<TestWindow *>(game.getKWindow());
    for (const Frame &frame : c.frames) {
      lpWindow->fFrameTime = frame.fMilliseconds;
      game.setTimeScale(frame.fScale);
      game.beginFrame();
      EXPECT_EQ(game.getTickCount(), frame.nTicks) << frame.fMilliseconds << " ms";
      // The elapsed time is scaled but not capped: the 1000 ms frame reports all 1000 although it
      // gives 20 ticks.
      EXPECT_DOUBLE_EQ(game.getElapsedTime(), frame.fMilliseconds * frame.fScale);
    }
    game.cleanup();
  }
}

TEST(KGame, TheAccumulatorKeepsWhatTheTicksDidNotTake) {
  // 35, 7 and 500 ms leave -5, -2 and 0: 7 ms after 35 gives one tick
  // only because 5 ms were owed; 8 ms after 500 gives none.
  TestGame game;
  ASSERT_TRUE(game.initialize());
  TestWindow *lpWindow = static_cast<TestWindow *>(game.getKWindow());
  // After 500 ms the sum is 2 + 500 = 502, of which 20 ticks take 200 and the rest is dropped. Had
  // even 2 ms been kept, the 8 ms frame would have ticked; instead 8 + 2 give the next one.
  const double frames[][2] = {{35, 3}, {7, 1}, {500, 20}, {8, 0}, {2, 1}};
  for (const auto &frame : frames) {
    lpWindow->fFrameTime = frame[0];
    game.beginFrame();
    EXPECT_EQ(game.getTickCount(), (int32_t)frame[1]) << frame[0] << " ms";
  }
  game.resetFrameLoop();
  EXPECT_EQ(game.getTickCount(), 0);
  EXPECT_EQ(game.getElapsedTime(), 0);
  lpWindow->fFrameTime = 9;
  game.beginFrame();
  EXPECT_EQ(game.getTickCount(), 0);  // the owed 8 ms went with the reset
  game.cleanup();
}

TEST(KGame, FramesAskTheWindowInOrder) {
  TestGame game;
  ASSERT_TRUE(game.initialize());
  // Drops the calls that initialize made, so the list holds the frame calls alone.
  game.calls.clear();
  game.beginFrame();
  game.endFrame();
  game.endFrame(true);
  game.resetFrameLoop();
  // The view is reset before onEndFrame and the flip comes last, so what the hook draws uses the
  // plain view and still belongs to this frame. The argument of endFrame arrives as the first one
  // of the flip.
  const std::vector<std::string> expected = {
      "processEvents",
      "setWorldView(0, 0, 0, 1, 0)", "onEndFrame", "flipBackBuffer(0, 1)",
      "setWorldView(0, 0, 0, 1, 0)", "onEndFrame", "flipBackBuffer(1, 1)",
      "resetFrameTime",
  };
  EXPECT_EQ(game.calls, expected);
  game.cleanup();
}

TEST(KGame, FramesWithoutAWindowOnlyCallOnEndFrame) {
  TestGame game;
  // initialize was not called, so there is no window to ask for a time and both results stay 0.
  game.beginFrame();
  EXPECT_EQ(game.getTickCount(), 0);
  EXPECT_EQ(game.getElapsedTime(), 0);
  game.endFrame();
  game.resetFrameLoop();
  EXPECT_EQ(game.calls, std::vector<std::string>{"onEndFrame"});
}

TEST(KGame, StartAndShutdownCallTheGameInOrder) {
  struct Case {
    const char *lpszName;
    bool bMakeWindow;
    bool bLoads;
    std::vector<std::string> expected;
    bool bWindowAfterInitialize;
  };
  // When loading fails the window is destroyed but unloadGame is not called, as nothing was
  // loaded. Without a window there is nothing to destroy either.
  const Case cases[] = {
      {"a game that runs", true, true,
       {"createGameWindow", "loadGame", "run", "renderFrame", "renderFrame", "unloadGame", "destroyGameWindow"}, true},
      {"no window", false, true, {"createGameWindow"}, false},
      {"loading fails", true, false, {"createGameWindow", "loadGame", "destroyGameWindow"}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    TestGame game;
    game.bMakeWindow = c.bMakeWindow;
    game.bLoads = c.bLoads;
    // A marker in the string table: it survives when no window was made and is gone in the other
    // two cases.
    game.setString("kept", "until the window goes");
    EXPECT_EQ(KGame::getGame(), &game);
    game.main();
    EXPECT_EQ(game.calls, c.expected);
    EXPECT_EQ(game.getKWindow(), nullptr);
    // A failed start and the shutdown both clear the table.
    EXPECT_EQ(game.getStringCount(), c.bMakeWindow ? 0 : 1);

    // main ends in a shutdown and cannot show what initialize alone leaves behind, so a second
    // game stops between the two.
    TestGame again;
    again.bMakeWindow = c.bMakeWindow;
    again.bLoads = c.bLoads;
    EXPECT_EQ(again.initialize(), c.bWindowAfterInitialize);
    EXPECT_EQ(again.getKWindow() != nullptr, c.bWindowAfterInitialize);
    again.cleanup();
    again.cleanup();  // nothing more the second time
    EXPECT_EQ(again.getKWindow(), nullptr);
  }
  EXPECT_EQ(KGame::getGame(), nullptr);
}

TEST(KGame, TheDestructorDeletesAWindowStillPresent) {
  bool bDeleted = false;
  {
    TestGame game;
    ASSERT_TRUE(game.initialize());
    // The window reports its deletion through this flag, which lives outside the block because the
    // game is destroyed at its end without a cleanup call.
    static_cast<TestWindow *>(game.getKWindow())->lpDeleted = &bDeleted;
  }
  EXPECT_TRUE(bDeleted);
}

TEST(KGame, InitializeMakesAndLogsTheTwoLevelStateFolder) {
#ifndef _WIN32
  // The native build keeps the folder under HOME: the work folder stands for it.
  setenv("HOME", workFolder().c_str(), 1);
#endif
  LogCapture log;
  TestGame game;
  game.szDeveloper = "Dev";
  game.szSafeGameName = "Game";
  // initialize fails for want of a window, yet the folder is expected, so it must be made and
  // logged before the window is asked for.
  game.bMakeWindow = false;
  EXPECT_FALSE(game.initialize());
  std::string folder = game.getStateFolder();
  // The tail "\Dev\Game" has 9 characters, and the substr below would throw on a shorter path.
  ASSERT_GT(folder.size(), 9u);
  EXPECT_EQ(folder.substr(folder.size() - 9), "\\Dev\\Game");
  EXPECT_EQ(folder.find('/'), std::string::npos);
  EXPECT_EQ(log.count("Game: state path is " + folder), 1);
#ifdef _WIN32
  EXPECT_TRUE(KMiscTools::fileExists(folder.c_str()));
  // Cutting the 5 characters of "\Game" leaves the developer's folder, the first of the two
  // levels.
  EXPECT_TRUE(KMiscTools::fileExists(folder.substr(0, folder.size() - 5).c_str()));
  char szAppData[MAX_PATH];
  ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, szAppData, CSIDL_APPDATA, FALSE));
  EXPECT_EQ(folder, std::string(szAppData) + "\\Dev\\Game");
#endif
}

#ifndef _WIN32
TEST(KGame, WithoutAnApplicationDataFolderTheStateFolderIsInTheGameFolder) {
  std::string home = getenv("HOME") ? getenv("HOME") : "";
  unsetenv("HOME");
  KMiscTools::initMiscTools();
  std::string expected = std::string(KMiscTools::makeFilePath("")) + "/Dev/Game";
  // The state folder is given with backslashes on every platform, so the expected path is
  // converted before comparing.
  for (char &c : expected) c = c == '/' ? '\\' : c;
  TestGame game;
  game.szDeveloper = "Dev";
  game.szSafeGameName = "Game";
  game.bMakeWindow = false;
  game.initialize();
  EXPECT_EQ(std::string(game.getStateFolder()), expected);
  // The environment belongs to the whole process, so later tests would otherwise run without HOME.
  setenv("HOME", home.c_str(), 1);
}
#endif

TEST(KGame, ComposePathJoinsWithBackslashes) {
  struct Case {
    const char *lpszBase;
    const char *lpszRelative;
    int32_t nSize;
    const char *lpszExpected;
  };
  // Leading separators and colons of the relative part are dropped, and a drive path replaces the
  // base, even behind a slash. The size counts the terminator: 8 leaves 7 characters, "data\im",
  // and 1 leaves an empty string.
  const Case cases[] = {
      {"data", "/img/a.png", 260, "data\\img\\a.png"},
      {"data/", "c:/x.png", 260, "c:\\x.png"},
      {"", "img/a.png", 260, "img\\a.png"},
      {"data\\", "a.png", 260, "data\\a.png"},
      {"data", "\\a.png", 260, "data\\a.png"},
      {"data", ":a.png", 260, "data\\a.png"},
      {"data", "/c:/x.png", 260, "c:\\x.png"},
      {"base", "", 260, "base\\"},
      {"data", "img/a.png", 8, "data\\im"},
      {"data", "c:/long/name.png", 6, "c:\\lo"},
      {"data", "a.png", 1, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.lpszBase) + " + " + c.lpszRelative);
    char szOut[300];
    // Filled with a known character so that a write at or past nSize shows; the buffer is larger
    // than the biggest size, so that index exists.
    memset(szOut, 'x', sizeof(szOut));
    KGame::composePath(c.lpszBase, c.lpszRelative, szOut, c.nSize);
    EXPECT_STREQ(szOut, c.lpszExpected);
    EXPECT_EQ(szOut[c.nSize], 'x');  // nothing beyond the size
  }
}

TEST(KGame, TimeScaleIsKept) {
  TestGame game;
  EXPECT_EQ(game.getTimeScale(), 1.0);
  game.setTimeScale(0.25);
  EXPECT_EQ(game.getTimeScale(), 0.25);
}

}  // namespace
