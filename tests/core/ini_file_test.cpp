#include <gtest/gtest.h>

#include <string>

#include "core/KIniReader.h"
#include "ini_test_support.h"
#include "resource/KResource.h"

namespace {

using namespace std::string_literals;

class KIniReaderFile : public testing::Test {
protected:
  // Paths that no archive holds go to the file system.
  void SetUp() override { KResource::createDirectArchive(); }
};

TEST_F(KIniReaderFile, LoadsTextFilesFromDisk) {
  std::string path = workFile("disk.ini");
  writeFile(path, "[config]\r\nstartscene=intro\r\n");
  KIniReader reader;
  ASSERT_TRUE(reader.load(path.c_str()));
  EXPECT_FALSE(reader._bBinaryMode);
  EXPECT_EQ(valueOf(reader, "config", "startscene"), "intro");
}

TEST_F(KIniReaderFile, LoadsWhatItWrote) {
  for (int32_t nKind : {0, 2}) {
    SCOPED_TRACE(nKind);
    KIniReader reader;
    reader.setValue("settings", "renderer", "dx9");
    std::string path = workFile("settings" + std::to_string(nKind) + ".ini");
    ASSERT_TRUE(reader.writeFile(path.c_str(), nKind));
    KIniReader loaded;
    ASSERT_TRUE(loaded.load(path.c_str()));
    EXPECT_TRUE(loaded._bBinaryMode);
    EXPECT_EQ(valueOf(loaded, "settings", "renderer"), "dx9");
  }
}

TEST_F(KIniReaderFile, FailedLoadLeavesTheReaderEmpty) {
  std::string empty = workFile("empty.ini");
  writeFile(empty, "");
  for (const std::string &path : {workFile("missing.ini"), empty}) {
    SCOPED_TRACE(path);
    KIniReader reader;
    reader.setValue("s", "k", "v");
    EXPECT_FALSE(reader.load(path.c_str()));
    EXPECT_FALSE(reader._bBinaryMode);
    EXPECT_EQ(reader._sections.getCount(), 0);
    EXPECT_TRUE(reader.setValue("s", "k", "again"));
  }
  KIniReader reader;
  EXPECT_FALSE(reader.load(nullptr));
}

TEST_F(KIniReaderFile, LoadsFromARegisteredArchive) {
  ASSERT_EQ(KResource::addArchive(ORVANE_TEST_DATA "/ini/archive.zip"), 0);
  KIniReader reader;
  ASSERT_TRUE(reader.load("config/game.ini"));
  EXPECT_EQ(valueOf(reader, "config", "startscene"), "intro");
  EXPECT_EQ(valueOf(reader, "config", "language"), "english");
}

}  // namespace
