// The robustness run: seeded random misuses of every row not kept out (wrong
// types, nil, cleared wrappers, counts one off), in a scratch folder of its
// own. Each call returns or raises one of the fixed texts; the sanitizers of
// the native build watch for anything else, leaks included.
#include <sys/stat.h>
#include <unistd.h>

#include <random>

#include "tests/bindings/bindings_test_support.h"
#include "tests/bindings/misuse.h"
#include "tests/support/test_files.h"

namespace {

class RobustnessTest : public BindingTest {
#ifndef _WIN32
protected:
  // Runs the calls in a scratch folder of their own, in a game without a
  // window whose renderer makes nothing: as in the fuzz target, the rows that
  // hand a script a new device object to free itself would leak otherwise.
  template <class Calls>
  void runInScratchFolder(const char *lpszName, Calls calls) {
    std::string folder = scratchFile(lpszName);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    char szBack[4096];
    ASSERT_NE(getcwd(szBack, sizeof(szBack)), nullptr);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    WindowlessGame game;
    useRecordingRenderer(false);
    {
      MisuseBench bench;
      calls(bench);
    }
    useRecordingRenderer(true);
    EXPECT_EQ(chdir(szBack), 0);
  }
#endif
};

TEST_F(RobustnessTest, ThousandSeededMisusesRaiseOnlyTheFixedTexts) {
#ifdef _WIN32
  GTEST_SKIP() << "a native run, under the sanitizers";
#else
  runInScratchFolder("robustness", [](MisuseBench &bench) {
    const std::vector<ReachedRow> &rows = MisuseBench::rows();
    std::mt19937 random(51);
    for (int i = 0; i < 1000; i++) {
      const ReachedRow &row = rows[random() % rows.size()];
      int nCount = MisuseBench::countAround(row, (int)(random() % 3) - 1);
      ASSERT_TRUE(bench.call(row, nCount, [&] { return (int)(random() % MisuseBench::paletteSize()); }))
          << "call " << i << ", " << row.reach << ": " << bench.lastMessage;
    }
  });
#endif
}

// Calls of every row with their own counts, fed from the palette and from
// what earlier calls returned: objects made, handed out or copied come back
// into later calls, while frames of the tree pass between them.
TEST_F(RobustnessTest, SeededCallsReusingWhatTheyReturn) {
#ifdef _WIN32
  GTEST_SKIP() << "a native run, under the sanitizers";
#else
  runInScratchFolder("reuse", [](MisuseBench &bench) {
    const std::vector<ReachedRow> &rows = MisuseBench::rows();
    std::mt19937 random(70);
    for (int i = 0; i < 4000; i++) {
      const ReachedRow &row = rows[random() % rows.size()];
      int nCount = MisuseBench::countAround(row, random() % 8 == 0 ? (int)(random() % 3) - 1 : 0);
      ASSERT_TRUE(bench.callReusing(row, nCount, [&] { return (int)(random() % 1000000); }))
          << "call " << i << ", " << row.reach << ": " << bench.lastMessage;
      if (i % 50 == 0) runFrames(1);
    }
  });
#endif
}

}  // namespace
