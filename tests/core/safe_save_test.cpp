// Saving a whole file never destroys the previous one: a write that fails
// half-way, or a folder that cannot take the new file, keeps the old bytes.
#include <gtest/gtest.h>

#include <string>

#include "core/KMiscTools.h"
#include "core/KQEL.h"
#include "core/KSafeSave.h"
#include "tests/support/test_files.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Writes half of what it is given, as a disk that fills up would.
size_t writeHalf(const void *lpData, size_t nSize, FILE *lpFile) { return fwrite(lpData, 1, nSize / 2, lpFile); }

// The log of one test case, read back when it is done.
class SafeSave : public testing::Test {
protected:
  void SetUp() override {
    _logPath = workFile(std::string("safe_save_log_") + testing::UnitTest::GetInstance()->current_test_info()->name());
    KQEL::closeLog();
    KQEL::enableLog(_logPath.c_str(), "t", "0");
  }
  void TearDown() override {
    kSetSafeSaveWriter(nullptr);
    KQEL::closeLog();
  }
  std::string log() {
    KQEL::closeLog();
    return readFile(_logPath);
  }

private:
  std::string _logPath;
};

TEST_F(SafeSave, ReplacesTheFileWhole) {
  std::string path = workFile("replaced.bin");
  writeFile(path, std::string(5000, 'o'));
  std::string bytes("new\0bytes", 9);
  ASSERT_TRUE(kSaveFileSafely(path.c_str(), bytes.data(), bytes.size()));
  EXPECT_EQ(readFile(path), bytes);
  EXPECT_FALSE(KMiscTools::fileExists((path + ".tmp").c_str()));
  // A file that did not exist is made; an empty one is fine too.
  std::string fresh = workFile("fresh.bin");
  remove(fresh.c_str());
  ASSERT_TRUE(kSaveFileSafely(fresh.c_str(), "", 0));
  EXPECT_TRUE(KMiscTools::fileExists(fresh.c_str()));
  EXPECT_EQ(readFile(fresh), "");
}

TEST_F(SafeSave, WriteFailingHalfWayKeepsTheOldBytes) {
  std::string path = workFile("half.bin");
  writeFile(path, "the old settings");
  kSetSafeSaveWriter(writeHalf);
  std::string bytes(100000, 'n');
  EXPECT_FALSE(kSaveFileSafely(path.c_str(), bytes.data(), bytes.size()));
  EXPECT_EQ(readFile(path), "the old settings");
  EXPECT_FALSE(KMiscTools::fileExists((path + ".tmp").c_str()));
  EXPECT_NE(log().find("System: cannot save '" + path + "': writing failed; the previous file is kept, ERROR"),
            std::string::npos);
}

TEST_F(SafeSave, FolderThatCannotBeWrittenKeepsTheOldBytes) {
  std::string missing = workFile("no_such_folder/settings.ini");
  EXPECT_FALSE(kSaveFileSafely(missing.c_str(), "x", 1));
  EXPECT_NE(log().find("the temporary file cannot be created"), std::string::npos);
#ifdef _WIN32
  // A read-only folder holding a read-only file: whether the system refuses
  // the temporary file or the replacement, the old file stays.
  std::string folder = workFile("read_only_folder");
  std::string path = folder + "/settings.ini";
  KMiscTools::createDirectory(folder.c_str());
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  writeFile(path, "the old settings");
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(SetFileAttributesA(folder.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY));
  KQEL::enableLog(workFile("safe_save_read_only_log").c_str(), "t", "0");
  bool bSaved = kSaveFileSafely(path.c_str(), "new", 3);
  KQEL::closeLog();
  SetFileAttributesA(folder.c_str(), FILE_ATTRIBUTE_DIRECTORY);
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_FALSE(bSaved);
  EXPECT_EQ(readFile(path), "the old settings");
  EXPECT_FALSE(KMiscTools::fileExists((path + ".tmp").c_str()));
  EXPECT_NE(readFile(workFile("safe_save_read_only_log")).find("the previous file is kept, ERROR"),
            std::string::npos);
#endif
}

}  // namespace
