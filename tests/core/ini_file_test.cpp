/*
 * Checks KIniReader against files on disk and in an archive: a test writes a file or names one,
 * loads it by path through the resource layer, and reads the result back with valueOf. Files
 * written by writeFile are loaded again, so both directions are held to the same form. The fixture
 * registers the direct archive before each test, which is what lets load reach plain disk paths.
 * One test swaps the safe-save writer, which is shared by the whole program, and has to put it
 * back before it goes on.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/KIniReader.h"
#include "core/KSafeSave.h"
#include "ini_test_support.h"
#include "resource/KResource.h"
#include "tests/support/build_paths.h"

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

bool isConfig(const char *lpszSection) { return std::string(lpszSection) == "config"; }

// A filter applies to the text form; the binary form names no section and is
// read whole.
TEST_F(KIniReaderFile, AFilterKeepsTextSectionsAndReadsBinaryFilesWhole) {
  std::string path = workFile("filtered.ini");
  writeFile(path, "[config]\nstartscene=intro\n[other]\nx=1\n");
  KIniReader reader;
  ASSERT_TRUE(reader.load(path.c_str(), isConfig));
  EXPECT_EQ(valueOf(reader, "config", "startscene"), "intro");
  EXPECT_EQ(valueOf(reader, "other", "x"), "<missing>");

  // The first load dropped this section, so it is put back by hand. Writing over the same path
  // then gives a binary file holding both sections, for the same filter to meet again.
  reader.setValue("other", "x", "1");
  ASSERT_TRUE(reader.writeFile(path.c_str(), 2));
  KIniReader binary;
  ASSERT_TRUE(binary.load(path.c_str(), isConfig));
  // If the write had fallen back to text, the filter would drop "other" and the next check would
  // fail for the wrong reason.
  EXPECT_TRUE(binary._bBinaryMode);
  EXPECT_EQ(valueOf(binary, "other", "x"), "1");
}

TEST_F(KIniReaderFile, LoadsWhatItWrote) {
  // Both kinds must come back as binary here: one key has nothing to collide with, so there is no
  // fallback to text.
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

// Returns the smaller count along with the shorter write, so the caller can tell: of 100 bytes
// asked for, 50 are written and 50 reported.
size_t writeHalf(const void *lpData, size_t nSize, FILE *lpFile) { return fwrite(lpData, 1, nSize / 2, lpFile); }

// Both forms fail half-way (a full disk): the player's settings stay as they were.
TEST_F(KIniReaderFile, FailedWriteKeepsThePreviousSettings) {
  std::string path = workFile("kept_settings.ini");
  KIniReader old;
  old.setValue("settings", "volume", "7");
  ASSERT_TRUE(old.writeFile(path.c_str(), 2));
  std::string oldBytes = readFile(path);

  KIniReader changed;
  changed.setValue("settings", "volume", "0");
  LogCapture mark;
  // The hook outlives this test, so the result is kept in bWritten and the hook is reset before
  // the checks; otherwise later saves would be halved too.
  kSetSafeSaveWriter(writeHalf);
  bool bWritten = changed.writeFile(path.c_str(), 2);
  kSetSafeSaveWriter(nullptr);
  EXPECT_FALSE(bWritten);
  EXPECT_EQ(readFile(path), oldBytes);
  // The binary form, then the text form, each logged.
  EXPECT_EQ(mark.count("System: cannot save '" + path + "': writing failed"), 2) << mark.text();
  KIniReader loaded;
  ASSERT_TRUE(loaded.load(path.c_str()));
  EXPECT_EQ(valueOf(loaded, "settings", "volume"), "7");
}

TEST_F(KIniReaderFile, FailedLoadLeavesTheReaderEmpty) {
  std::string empty = workFile("empty.ini");
  writeFile(empty, "");
  for (const std::string &path : {workFile("missing.ini"), empty}) {
    SCOPED_TRACE(path);
    KIniReader reader;
    // A value set beforehand shows that a failed load also drops what the reader held, instead of
    // leaving the old settings in place.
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
  // A result of 0 means the archive was added; without it the relative path below has nothing to
  // resolve to, so the test stops here.
  ASSERT_EQ(KResource::addArchive((std::string(ORVANE_TEST_DATA) + "/ini/archive.zip").c_str()), 0);
  KIniReader reader;
  ASSERT_TRUE(reader.load("config/game.ini"));
  EXPECT_EQ(valueOf(reader, "config", "startscene"), "intro");
  EXPECT_EQ(valueOf(reader, "config", "language"), "english");
}

}  // namespace
