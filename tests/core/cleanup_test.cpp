// The global clean-up: the core runs the steps that the layers above it fill,
// in a fixed order, as often as it is asked (the game, then the exit handler).
#include <gtest/gtest.h>

#include <string>

#include "core/KQEL.h"
#include "core/KWholeFile.h"
#include "tests/support/test_files.h"

namespace {

std::string g_ran;

void fonts() { g_ran += "fonts "; }
void archives() { g_ran += "archives "; }
void images() { g_ran += "images "; }
void renderer() { g_ran += "renderer "; }

TEST(KQELCleanup, RunsTheFilledStepsInOrderEveryTime) {
  g_ran.clear();
  KQEL::cleanup();  // nothing filled: nothing runs
  EXPECT_EQ(g_ran, "");

  // Filled in another order than they run.
  KQEL::setCleanup(K_CLEANUP_RENDERER, renderer);
  KQEL::setCleanup(K_CLEANUP_IMAGES, images);
  KQEL::setCleanup(K_CLEANUP_ARCHIVES, archives);
  KQEL::cleanup();
  EXPECT_EQ(g_ran, "archives images renderer ");

  KQEL::setCleanup(K_CLEANUP_FONTS, fonts);
  g_ran.clear();
  KQEL::cleanup();  // by the game
  KQEL::cleanup();  // at exit
  EXPECT_EQ(g_ran, "fonts archives images renderer fonts archives images renderer ");

  for (int nStep = 0; nStep < K_CLEANUP_STEPS; nStep++) KQEL::setCleanup((KCleanupStep)nStep, nullptr);
  g_ran.clear();
  KQEL::cleanup();
  EXPECT_EQ(g_ran, "");
}

// The core alone reads whole files from the file system; the resource layer,
// once started, routes the reads through its archives.
TEST(KWholeFile, CoreAloneReadsTheFileSystem) {
  std::string path = workFile("whole_file.bin");
  std::string bytes("whole\0file", 10);
  FILE *f = KQEL::openFile(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);

  unsigned char *lpData = nullptr;
  size_t nSize = 0;
  ASSERT_TRUE(kLoadFile(path.c_str(), &lpData, &nSize));
  EXPECT_EQ(std::string((const char *)lpData, nSize), bytes);
  delete[] lpData;
  EXPECT_FALSE(kLoadFile((path + ".missing").c_str(), &lpData, &nSize));
  EXPECT_FALSE(kLoadFile(nullptr, &lpData, &nSize));

  kSetFileLoader([](const char *, unsigned char **lpOut, size_t *lpOutSize) {
    *lpOut = new unsigned char[1]{'h'};
    *lpOutSize = 1;
    return true;
  });
  ASSERT_TRUE(kLoadFile("anything", &lpData, &nSize));
  EXPECT_EQ(nSize, 1u);
  delete[] lpData;
  kSetFileLoader(nullptr);
  EXPECT_FALSE(kLoadFile("anything", &lpData, &nSize));
}

}  // namespace
