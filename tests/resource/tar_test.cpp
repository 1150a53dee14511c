/*
 * Checks the tar archive class against prepared fixtures, partly through the KResource layer and
 * partly on an archive object opened directly. The direct tests go through openTar and loadEntry,
 * so the layer's file-system fallback cannot answer for the archive. They cover listing, lookup,
 * reads beyond an entry's ends, and files that share one stream between threads or outlive their
 * archive.
 */
#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "resource/KResourceArchiveTar.h"
#include "tests/resource/resource_test_support.h"

namespace {

using TarArchive = ResourceTest;

// EXPECT is used because googletest's ASSERT macros need a function that returns void; after a
// failed open the caller still gets an archive object, just not an open one.
std::unique_ptr<KResourceArchiveTar> openTar(const std::string &path) {
  std::unique_ptr<KResourceArchiveTar> archive(new KResourceArchiveTar());
  EXPECT_EQ(archive->open(path.c_str(), 0, nullptr), K_RES_OK) << path;
  return archive;
}

std::string loadEntry(KResourceArchive *lpArchive, const std::string &name) {
  unsigned char *lpData = nullptr;
  size_t nSize = 0;
  if (!lpArchive->loadFile(name.c_str(), &lpData, &nSize)) return "<none>";
  std::string data(reinterpret_cast<char *>(lpData), nSize);
  delete[] lpData;
  return data;
}

TEST_F(TarArchive, ListsFilesFoldersAndLongNames) {
  LogCapture log;
  std::string path = fixture("data.tar");
  ASSERT_EQ(KResource::addArchive(path.c_str()), K_RES_OK);
  // The long-name header itself makes no entry.
  EXPECT_EQ(log.count("Resource: added archive '" + path + "' with 4 entries"), 1) << log.text();

  // The name is kept in a text file beside the archive. It must exceed 100 characters, the size of
  // a tar header's name field, or the entry would not need a long-name header.
  std::string longName = readFile(fixture("long_name.txt"));
  ASSERT_GT(longName.size(), 100u);
  EXPECT_EQ(readThroughLayer(longName.c_str()), "long");
  EXPECT_EQ(readThroughLayer("DIR/A.TXT"), "tar a");
  EXPECT_EQ(loadThroughLayer("dir/empty.txt"), "");
  EXPECT_EQ(readThroughLayer("dir/"), "<none>");
}

TEST_F(TarArchive, EntryCountWordsAndNames) {
  struct Case {
    const char *lpszFile;
    const char *lpszTail;
    std::string name;  // an entry that must be there
    const char *lpszContent;
  };
  // A single zero block is skipped, so one_zero_block.tar still yields second.txt and counts 2
  // entries. The prefix and ustar rows need the name joined from two header fields.
  const Case cases[] = {
      {"prefix.tar", "with 1 entry", "a/b/c.png", "png"},
      {"ustar.tar", "with 1 entry", readFile(fixture("ustar_path.txt")), "split"},
      {"one_zero_block.tar", "with 2 entries", "second.txt", "2"},
      {"two_zero_blocks.tar", "with 1 entry", "first.txt", "1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszFile);
    LogCapture log;
    auto archive = openTar(fixture(c.lpszFile));
    // The quote before the tail ties the match to the end of the logged path, and a count of 1
    // means the line was written once.
    EXPECT_EQ(log.count(std::string("' ") + c.lpszTail), 1) << log.text();
    EXPECT_EQ(loadEntry(archive.get(), c.name), c.lpszContent);
  }
  // Two zero blocks in a row end the listing even though an entry follows.
  auto archive = openTar(fixture("two_zero_blocks.tar"));
  EXPECT_EQ(loadEntry(archive.get(), "second.txt"), "<none>");
}

TEST_F(TarArchive, FolderIsFoundOnlyWithItsSlashAndNeverOpened) {
  auto archive = openTar(fixture("data.tar"));
  // Both flags start false, so the true values expected below must come from the call.
  KResourceFileInfo info = {false, false, 0, -1};
  ASSERT_TRUE(archive->getFileInfo("DIR/", &info));
  EXPECT_TRUE(info.bIsFolder);
  EXPECT_TRUE(info.bInArchive);
  EXPECT_EQ(info.nSize, 0);
  EXPECT_FALSE(archive->getFileInfo("dir", &info));
  EXPECT_EQ(archive->openFile("dir/"), nullptr);
  EXPECT_EQ(loadEntry(archive.get(), "dir/"), "<none>");

  ASSERT_TRUE(archive->getFileInfo("dir/a.txt", &info));
  EXPECT_FALSE(info.bIsFolder);
  EXPECT_EQ(info.nSize, 5);
  // tm_year counts from 1900 and tm_mon from 0, so this is 4 March 2021, 05:06:08 local time;
  // tm_isdst of -1 lets mktime work out daylight saving.
  struct tm local = {};
  local.tm_year = 121, local.tm_mon = 2, local.tm_mday = 4, local.tm_hour = 5, local.tm_min = 6, local.tm_sec = 8;
  local.tm_isdst = -1;
  EXPECT_EQ(info.nModTime, (int64_t)mktime(&local));
}

TEST_F(TarArchive, EnumerateListsDirectChildren) {
  auto archive = openTar(fixture("data.tar"));
  std::string longName = readFile(fixture("long_name.txt"));
  // substr(4) drops the leading "dir/", since enumerate reports names relative to the folder asked
  // for. The root listing folds everything below dir into one folder item.
  std::vector<Listed> expected = {{"a.txt", false}, {longName.substr(4), false}, {"empty.txt", false}};
  EXPECT_EQ(listFolder(archive.get(), "dir"), expected);
  EXPECT_EQ(listFolder(archive.get(), ""), (std::vector<Listed>{{"dir", true}}));
}

TEST_F(TarArchive, ReadsThatLeaveTheEntryFail) {
  auto archive = openTar(fixture("data.tar"));
  struct Case {
    const char *lpszName;
    int32_t nStart, nLength;
    std::string expected;  // the buffer's first nLength bytes afterwards ('#' untouched)
    int32_t nResult, nPartial, nPosition;
  };
  const std::string Z(1, '\0');
  // The entry holds the 5 bytes "tar a". Reading 10 from offset 1 delivers "ar a", leaves the
  // other 6 bytes untouched and still moves the position to 1 + 10 = 11. Starting at -2, the two
  // bytes before the entry become zeros and "ta" follows, so readPartial counts 2 and the position
  // ends at 2. A range wholly outside the entry writes nothing.
  const Case cases[] = {
      {"whole", 0, 5, "tar a", K_RES_OK, 5, 5},
      {"size - 4, 10 bytes", 1, 10, "ar a######", K_RES_IOERROR, 4, 11},
      {"past the end", 7, 3, "###", K_RES_IOERROR, 0, 10},
      {"2 before the start", -2, 4, Z + Z + "ta", K_RES_IOERROR, 2, 2},
      {"wholly before the start", -10, 4, "####", K_RES_IOERROR, 0, -6},
      {"nothing", 2, 0, "", K_RES_OK, 0, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    // Both calls must leave the same bytes and differ just in what they return: a status from
    // read, a byte count from readPartial. A fresh file per call keeps positions from carrying
    // over.
    for (bool bPartial : {false, true}) {
      std::unique_ptr<KResourceFile> file(archive->openFile("dir/a.txt"));
      ASSERT_NE(file, nullptr);
      EXPECT_EQ(file->seek(0, c.nStart), K_RES_OK);
      std::string buffer(16, '#');
      if (bPartial)
        EXPECT_EQ(file->readPartial(&buffer[0], c.nLength), c.nPartial);
      else
        EXPECT_EQ(file->read(&buffer[0], c.nLength), c.nResult);
      EXPECT_EQ(buffer.substr(0, c.nLength), c.expected);
      int32_t nPosition = 0;
      file->tell(&nPosition);
      if (!bPartial || c.nLength) {
        EXPECT_EQ(nPosition, c.nPosition);
      }
    }
  }
}

// All files of one tar share its file handle: each read's seek and read must
// stay together while other threads read other entries.
TEST_F(TarArchive, ThreadsReadDifferentEntriesAtOnce) {
  auto archive = openTar(fixture("data.tar"));
  const std::string entries[] = {"dir/a.txt", readFile(fixture("long_name.txt"))};
  const std::string contents[] = {"tar a", "long"};
  // Workers count failures in an atomic, and the main thread makes the one assertion after the
  // joins.
  std::atomic<int> nWrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([&, t] {
      // Four threads over two entries put two on each. Every thread opens its own file and so has
      // its own position; what they contend for is the archive's handle.
      const std::string &content = contents[t % 2];
      std::unique_ptr<KResourceFile> file(archive->openFile(entries[t % 2].c_str()));
      if (!file) {
        nWrong++;
        return;
      }
      for (int i = 0; i < 2000; i++) {
        // One byte per read, so that the threads' seeks interleave as much as they can.
        int32_t nAt = i % (int32_t)content.size();
        // Cleared for each read, so a byte left from the previous round cannot pass for a correct
        // one.
        char c = 0;
        if (file->seek(0, nAt) != K_RES_OK || file->read(&c, 1) != K_RES_OK || c != content[nAt]) nWrong++;
      }
    });
  }
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(nWrong.load(), 0);
}

TEST_F(TarArchive, FilesOfAClosedArchiveReport1000) {
  auto archive = openTar(fixture("data.tar"));
  std::unique_ptr<KResourceFile> file(archive->openFile("dir/a.txt"));
  ASSERT_NE(file, nullptr);
  archive.reset();  // the file keeps the shared stream, closed
  char buffer[5];
  // read reports the closed stream as an error code, while readPartial has just a count to give
  // and returns 0.
  EXPECT_EQ(file->read(buffer, 5), K_RES_NOTOPEN);
  EXPECT_EQ(file->readPartial(buffer, 5), 0);
}

TEST_F(TarArchive, MissingFileIs1003) {
  KResourceArchiveTar archive;
  // After a failed open the object must still answer lookups, with nothing found.
  EXPECT_EQ(archive.open(fixture("no-such.tar").c_str(), 0, nullptr), K_RES_OPENFAILED);
  EXPECT_EQ(archive.openFile("dir/a.txt"), nullptr);
  EXPECT_EQ(loadEntry(&archive, "dir/a.txt"), "<none>");
}

}  // namespace
