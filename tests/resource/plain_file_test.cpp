/*
 * Checks files outside archives: reading them through KResource, writing them through the file
 * system archive, and how a file object answers when it has no stream or was opened for reading.
 * No archive is registered here, so what is read comes from the game folder itself.
 */
#include <gtest/gtest.h>
#include <stdio.h>

#include <memory>
#include <string>

#include "core/KMiscTools.h"
#include "resource/KResourceArchiveDirect.h"
#include "tests/resource/resource_test_support.h"

namespace {

using PlainFiles = ResourceTest;

TEST_F(PlainFiles, EmptyFileLoadsWithSizeZero) {
  unsigned char *lpData = nullptr;
  // Starts at 99 so that the zero below proves that the size was written.
  size_t nSize = 99;
  ASSERT_TRUE(KResource::loadFile(KMiscTools::makeFilePath("data/empty.txt"), &lpData, &nSize));
  EXPECT_EQ(nSize, 0u);
  delete[] lpData;
}

TEST_F(PlainFiles, ShortReadFailsWithWhatCameInTheBuffer) {
  KResource file;
  ASSERT_EQ(file.open(KMiscTools::makeFilePath("data/a.txt")), K_RES_OK);
  // The file holds "plain a", 7 bytes. From position 3 only the 4 bytes "in a" are left, so a read
  // of 10 fails but still delivers them.
  ASSERT_EQ(file.seek(0, 3), K_RES_OK);
  char buffer[10] = {};
  EXPECT_EQ(file.read(buffer, 10), K_RES_IOERROR);
  EXPECT_EQ(std::string(buffer, 4), "in a");
  EXPECT_TRUE(file._bError);
}

// The name is UTF-8. Its literal is broken before "es" because the e would be taken as another
// digit of the hex escape.
TEST_F(PlainFiles, WideCharacterNames) {
  // "data/données/été 日本.txt"
  const char *lpszRelative = "data/donn\xC3\xA9""es/\xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.txt";
  std::string path = KMiscTools::makeFilePath(lpszRelative);
  EXPECT_EQ(readThroughLayer(path.c_str()), "wide name");
  KResourceFileInfo info;
  ASSERT_TRUE(KResource::getFileInfo(path.c_str(), &info));
  EXPECT_EQ(info.nSize, 9);
  EXPECT_TRUE(KMiscTools::fileExists(path.c_str()));
}

TEST_F(PlainFiles, WritingThroughTheFileSystemArchive) {
  KResourceArchiveDirect direct;
  std::string path = scratchFile("written.bin");
  std::unique_ptr<KResourceFile> file(direct.openFileForWriting(path.c_str()));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->write("abc", 3), K_RES_OK);
  // write answers with a result code, writePartial with the number of bytes written.
  EXPECT_EQ(file->writePartial("de", 2), 2);
  int32_t nPosition = 0;
  EXPECT_EQ(file->tell(&nPosition), K_RES_OK);
  EXPECT_EQ(nPosition, 5);
  // The file is destroyed before its content is read back, so nothing is left waiting in a buffer.
  file.reset();
  EXPECT_EQ(readFile(path), "abcde");
  remove(path.c_str());
  // Missing folders are not created on the way.
  EXPECT_EQ(direct.openFileForWriting(workFile("no/such/folder/x").c_str()), nullptr);
}

TEST_F(PlainFiles, FileSystemIsNotAnArchiveAndListsNothing) {
  KResourceArchiveDirect direct;
  EXPECT_EQ(direct.open(fixture("data.zip").c_str(), 0, nullptr), K_RES_NOTOPEN);
  // Starts false, so the true below can only come from the listing: an empty result here is a
  // success.
  bool bResult = false;
  EXPECT_EQ(listFolder(&direct, KMiscTools::makeFilePath("data"), &bResult), std::vector<Listed>());
  EXPECT_TRUE(bResult);
}

// Length zero succeeds even without a stream. The partial calls report 0 bytes instead of an error
// code, so their callers must compare counts.
TEST_F(PlainFiles, FileWithoutAStreamFailsQuietly) {
  KResourceFileDirect file(nullptr);
  char buffer[4];
  int32_t nPosition;
  EXPECT_EQ(file.read(buffer, 0), K_RES_OK);
  EXPECT_EQ(file.read(buffer, 4), K_RES_IOERROR);
  EXPECT_EQ(file.write(buffer, 0), K_RES_OK);
  EXPECT_EQ(file.write(buffer, 4), K_RES_IOERROR);
  EXPECT_EQ(file.seek(0, 0), K_RES_IOERROR);
  EXPECT_EQ(file.tell(&nPosition), K_RES_IOERROR);
  EXPECT_EQ(file.readPartial(buffer, 4), 0);
  EXPECT_EQ(file.writePartial(buffer, 4), 0);
}

TEST_F(PlainFiles, ReadOnlyFilesRefuseWrites) {
  KResource resource;
  ASSERT_EQ(resource.open(KMiscTools::makeFilePath("data/a.txt")), K_RES_OK);
  EXPECT_EQ(resource._lpFile->write("x", 1), K_RES_IOERROR);
}

}  // namespace
