// Memory that runs out where nothing catches it ends the game with its line
// and alert, on the main thread and on any other, naming the file the thread
// is loading when there is one; never a bare abort. Each case runs in a child.
#include <gtest/gtest.h>

#include <stdio.h>

#include <new>
#include <string>

#include "core/KLoadingFile.h"
#include "core/KQEL.h"
#include "core/KSysThread.h"
#include "tests/support/test_files.h"
#include "tests/ui/test_game.h"

namespace {

// Under Wine the crash tests' program shows the box in a child.
#ifndef _WIN32
void runOutOfMemory() { throw std::bad_alloc(); }

// As in a destructor: a noexcept function stops the exception.
void runOutOfMemoryWhereNothingCatches() noexcept { runOutOfMemory(); }

void loadAndRunOutOfMemory(void *lpUser, int32_t) {
  KLoadingFile loading(static_cast<const char *>(lpUser));
  runOutOfMemory();
}

// The child's game, with its log echoed to the error stream the test reads.
void runInGame(void (*lpRun)()) {
  KQEL::enableLog(workFile("out_of_memory.log").c_str(), "Test Game", "1.0", true);
  TestGame game;
  lpRun();
}

void onTheMainThread() { runOutOfMemoryWhereNothingCatches(); }
void onAnotherThread() { KSysThread(loadAndRunOutOfMemory, nullptr, 0).wait(); }
void whileAnotherThreadLoads() {
  static char szFile[] = "sfx_wav/rain.ogg";
  KSysThread(loadAndRunOutOfMemory, szFile, 0).wait();
}

TEST(OutOfMemoryDeathTest, OutsideALoadTheGameEndsWithTheLineAndTheAlert) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  const char kEnding[] = "Game: out of memory\n(.|\n)*Test Game\nOut of memory\n";
  EXPECT_EXIT(runInGame(onTheMainThread), testing::ExitedWithCode(KGame::kExitOutOfMemory), kEnding);
  EXPECT_EXIT(runInGame(onAnotherThread), testing::ExitedWithCode(KGame::kExitOutOfMemory), kEnding);
}

TEST(OutOfMemoryDeathTest, WhileAThreadLoadsAFileTheGameEndsAsForAnUnreadableFile) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(runInGame(whileAnotherThreadLoads), testing::ExitedWithCode(KGame::kExitFileError),
              "Game: cannot load sfx_wav/rain.ogg: out of memory\n(.|\n)*"
              "Game: error opening file: sfx_wav/rain.ogg\n(.|\n)*Test Game\nError opening file: sfx_wav/rain.ogg\n");
}
#endif

// Outside every scope a thread names no file; scopes nest.
TEST(OutOfMemory, TheLoadingFileIsTheInnermostScopesOwn) {
  EXPECT_EQ(KLoadingFile::current(), nullptr);
  char szOuter[32] = "";
  {
    KLoadingFile outer(szOuter);
    EXPECT_EQ(KLoadingFile::current(), nullptr);  // nothing named yet
    snprintf(szOuter, sizeof(szOuter), "data/scenes/hall.ini");
    EXPECT_STREQ(KLoadingFile::current(), "data/scenes/hall.ini");
    {
      KLoadingFile inner("data/graphics/font_5.tbl");
      EXPECT_STREQ(KLoadingFile::current(), "data/graphics/font_5.tbl");
      const char *lpszOnAnother = "";
      KSysThread(
          [](void *lpUser, int32_t) { *static_cast<const char **>(lpUser) = KLoadingFile::current(); },
          &lpszOnAnother, 0)
          .wait();
      EXPECT_EQ(lpszOnAnother, nullptr);
    }
    EXPECT_STREQ(KLoadingFile::current(), "data/scenes/hall.ini");
  }
  EXPECT_EQ(KLoadingFile::current(), nullptr);
}

}  // namespace
