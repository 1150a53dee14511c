/*
 * Checks zip reading at three levels: paths through the KResource layer, an archive object opened
 * directly, and forward streams over a single entry. Tests on the archive object also look inside
 * its entries, at the shared inflated buffer and its reference count. The layer is static, so
 * tests that switch containers rebuild it with cleanup and createDirectArchive. The stream tests
 * compare with known or wholly loaded bytes, and one counts the bytes drawn from a memory archive
 * to tell a short step back from a fresh start.
 */
#include <gtest/gtest.h>
#include <time.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/log_capture.h"
#include "resource/KResourceArchiveZip.h"
#include "resource/KZipEntryStream.h"
#include "tests/resource/memory_archive.h"
#include "tests/resource/resource_test_support.h"
#include "tests/support/zip_bytes.h"

namespace {

using ZipArchive = ResourceTest;

// Takes calendar values as people write them and shifts them to what struct tm expects: 2021
// becomes 121 and March becomes 2. With tm_isdst at -1, mktime decides on daylight saving itself,
// so the result holds in whatever time zone the test runs.
int64_t localSeconds(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond) {
  struct tm local = {};
  local.tm_year = nYear - 1900;
  local.tm_mon = nMonth - 1;
  local.tm_mday = nDay;
  local.tm_hour = nHour;
  local.tm_min = nMinute;
  local.tm_sec = nSecond;
  local.tm_isdst = -1;
  return (int64_t)mktime(&local);
}

// A failed open is recorded as a test failure, but the archive object is returned all the same, so
// callers can use the pointer without a null check.
std::unique_ptr<KResourceArchiveZip> openZip(const std::string &path) {
  std::unique_ptr<KResourceArchiveZip> archive(new KResourceArchiveZip());
  EXPECT_EQ(archive->open(path.c_str(), 0, nullptr), K_RES_OK) << path;
  return archive;
}

// Returns the archive's own entry rather than a copy, so a test can watch _lpData and _nRefCount
// change. The comparison is exact, unlike the archive's lookups, which ignore case; pass the name
// as it is stored.
KResourceArchiveZipEntry *entryNamed(KResourceArchiveZip *lpArchive, const char *lpszName) {
  for (KResourceArchiveZipEntry *lpEntry = lpArchive->getEntries().getHead(); lpEntry;
       lpEntry = KList<KResourceArchiveZipEntry>::next(lpEntry))
    if (!strcmp(lpEntry->_lpszName, lpszName)) return lpEntry;
  return nullptr;
}

TEST_F(ZipArchive, AddedLineSaysEntryOrEntries) {
  struct Case {
    const char *lpszFile;
    const char *lpszTail;
  };
  // Zero takes the plural, so just a count of exactly 1 gives "entry".
  const Case cases[] = {{"one.zip", "with 1 entry"}, {"two.zip", "with 2 entries"}, {"empty.zip", "with 0 entries"},
                        {"data.zip", "with 8 entries"}};
  for (const Case &c : cases) {
    LogCapture log;
    std::string path = fixture(c.lpszFile);
    ASSERT_EQ(KResource::addArchive(path.c_str()), K_RES_OK);
    EXPECT_EQ(log.count("Resource: added archive '" + path + "' " + c.lpszTail), 1) << log.text();
  }
}

TEST_F(ZipArchive, ReadsStoredDeflatedAndEmptyEntries) {
  ASSERT_EQ(KResource::addArchive(fixture("data.zip").c_str()), K_RES_OK);
  // Every byte value four times, 1024 bytes in all: a path that stopped at a zero byte or
  // translated line ends would change the result.
  std::string stored;
  for (int i = 0; i < 4; i++)
    for (int b = 0; b < 256; b++) stored += (char)b;
  // 200 lines of 21 bytes make 4200 bytes, the size that later tests expect for this entry.
  std::string deflated;
  for (int i = 0; i < 200; i++) deflated += "all work and no play\n";
  struct Case {
    const char *lpszPath;
    std::string expected;
  };
  const Case cases[] = {{"data/stored.bin", stored}, {"data/deflated.txt", deflated}, {"data/empty.txt", ""},
                        {"database.txt", "not in data/"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszPath);
    EXPECT_EQ(readThroughLayer(c.lpszPath), c.expected);
    EXPECT_EQ(loadThroughLayer(c.lpszPath), c.expected);
  }
}

TEST_F(ZipArchive, FoldersAreNeverOpenedAsFiles) {
  auto archive = openZip(fixture("data.zip"));
  // With its slash the name matches a folder entry, without it no entry at all; both must give no
  // file.
  EXPECT_EQ(archive->openFile("data/sub/"), nullptr);
  EXPECT_EQ(archive->openFile("data/sub"), nullptr);
  unsigned char *lpData = nullptr;
  size_t nSize = 0;
  EXPECT_FALSE(archive->loadFile("data/sub/", &lpData, &nSize));
  EXPECT_FALSE(archive->loadFile("data/missing", &lpData, &nSize));
}

TEST_F(ZipArchive, TwoOpensShareOneInflation) {
  auto archive = openZip(fixture("data.zip"));
  // The entry's fields show the sharing. The first open inflates into _lpData and each open adds
  // one to _nRefCount, so the count here runs 1, 2, 1, 0, and the buffer goes away with the last
  // file.
  KResourceArchiveZipEntry *lpEntry = entryNamed(archive.get(), "data/deflated.txt");
  ASSERT_NE(lpEntry, nullptr);

  // A whole-file load inflates a private copy.
  unsigned char *lpLoaded = nullptr;
  size_t nSize = 0;
  ASSERT_TRUE(archive->loadFile("DATA/DEFLATED.TXT", &lpLoaded, &nSize));
  EXPECT_EQ(nSize, 4200u);
  EXPECT_EQ(lpEntry->_lpData, nullptr);
  EXPECT_EQ(lpEntry->_nRefCount, 0);
  delete[] lpLoaded;

  KResourceFile *lpFirst = archive->openFile("data/deflated.txt");
  ASSERT_NE(lpFirst, nullptr);
  // Remembered so that the second open can be shown to use the same buffer.
  unsigned char *lpShared = lpEntry->_lpData;
  ASSERT_NE(lpShared, nullptr);
  KResourceFile *lpSecond = archive->openFile("data/deflated.txt");
  ASSERT_NE(lpSecond, nullptr);
  EXPECT_EQ(lpEntry->_nRefCount, 2);
  EXPECT_EQ(lpEntry->_lpData, lpShared);  // not inflated again

  delete lpFirst;
  EXPECT_EQ(lpEntry->_nRefCount, 1);
  EXPECT_EQ(lpEntry->_lpData, lpShared);
  char head[4];
  // Read after the first file is gone: the buffer must outlive whichever file caused the
  // inflation.
  EXPECT_EQ(lpSecond->read(head, 4), K_RES_OK);
  EXPECT_EQ(std::string(head, 4), "all ");
  delete lpSecond;
  EXPECT_EQ(lpEntry->_nRefCount, 0);
  EXPECT_EQ(lpEntry->_lpData, nullptr);
}

TEST_F(ZipArchive, ReadsPastEitherEndAreZeroFilled) {
  auto archive = openZip(fixture("data.zip"));
  struct Case {
    const char *lpszName;
    int32_t nWhence, nOffset, nLength;
    std::string expected;  // the bytes delivered
    int32_t nResult, nPartial, nPosition;
  };
  const std::string Z(1, '\0');
  // The entry holds the 5 bytes "zip b". Reading 10 from offset 1 delivers "ip b" and six zeros;
  // read calls that K_RES_OK, readPartial returns 4, and the position moves by the full length to
  // 11. From -3, three zeros come before "zi", giving a count of 2 and position 2. In these cases
  // read fails when a non-empty range starts at or past the end, but not when it starts before the
  // beginning. The tar reader differs: it reports such short reads as errors and leaves bytes past
  // the end untouched.
  const Case cases[] = {
      {"size + 10, 4 bytes", 2, 10, 4, Z + Z + Z + Z, K_RES_IOERROR, 0, 19},
      {"size + 10, nothing", 2, 10, 0, "", K_RES_OK, 0, 15},
      {"at the end, 1 byte", 2, 0, 1, Z, K_RES_IOERROR, 0, 6},
      {"size - 4, 10 bytes", 0, 1, 10, "ip b" + Z + Z + Z + Z + Z + Z, K_RES_OK, 4, 11},
      {"whole", 0, 0, 5, "zip b", K_RES_OK, 5, 5},
      {"3 before the start", 0, -3, 5, Z + Z + Z + "zi", K_RES_OK, 2, 2},
      {"wholly before the start", 0, -10, 4, Z + Z + Z + Z, K_RES_OK, 0, -6},
      {"from the current position", 1, 2, 2, "p ", K_RES_OK, 2, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    for (bool bPartial : {false, true}) {
      std::unique_ptr<KResourceFile> file(archive->openFile("data/sub/b.txt"));
      ASSERT_NE(file, nullptr);
      // Whence 1 counts from the current position, so that position is set first: 0 plus offset 2,
      // then 2 bytes read, ends at 4.
      if (c.nWhence == 1) file->seek(0, 0);
      EXPECT_EQ(file->seek(c.nWhence, c.nOffset), K_RES_OK);
      std::string buffer(16, '#');
      if (bPartial)
        EXPECT_EQ(file->readPartial(&buffer[0], c.nLength), c.nPartial);
      else
        EXPECT_EQ(file->read(&buffer[0], c.nLength), c.nResult);
      EXPECT_EQ(buffer.substr(0, c.nLength), c.expected);
      EXPECT_EQ(buffer.substr(c.nLength), std::string(16 - c.nLength, '#'));  // nothing written past it
      int32_t nPosition = 0;
      EXPECT_EQ(file->tell(&nPosition), K_RES_OK);
      EXPECT_EQ(nPosition, c.nPosition);
    }
  }
}

TEST_F(ZipArchive, EnumerateReportsDirectChildrenOfAPlainPrefix) {
  auto archive = openZip(fixture("data.zip"));
  struct Case {
    const char *lpszFolder;
    std::vector<Listed> expected;  // in directory order
  };
  // The folder is matched as a bare prefix. "data" therefore also catches database.txt, reported
  // as "base.txt" once the prefix is cut off, while "data/" leaves it out. The folder sub appears
  // once, although both its own entry and b.txt inside it match. An unknown folder gives an empty
  // list and still returns true.
  const Case cases[] = {
      {"data",
       {{"stored.bin", false}, {"empty.txt", false}, {"sub", true}, {"deflated.txt", false}, {"a.txt", false},
        {"base.txt", false}}},
      {"data/",
       {{"stored.bin", false}, {"empty.txt", false}, {"sub", true}, {"deflated.txt", false}, {"a.txt", false}}},
      {"DATA/SUB", {{"b.txt", false}}},
      {"", {{"data", true}, {"database.txt", false}}},
      {"nothing", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszFolder);
    bool bResult = false;
    EXPECT_EQ(listFolder(archive.get(), c.lpszFolder, &bResult), c.expected);
    EXPECT_TRUE(bResult);
  }
}

TEST_F(ZipArchive, EnumerateStopsWhenTheCallbackSaysSo) {
  auto archive = openZip(fixture("data.zip"));
  int nCalls = 0;
  // A false from the callback ends the walk at once and becomes enumerate's own result; this
  // folder has more children, so a second call would show in nCalls.
  EXPECT_FALSE(archive->enumerate(
      "data",
      [](const char *, bool, void *lpUser) {
        ++*static_cast<int *>(lpUser);
        return false;
      },
      &nCalls));
  EXPECT_EQ(nCalls, 1);
}

TEST_F(ZipArchive, FileInfoIgnoresCaseAndFindsFoldersByTheirSlash) {
  auto archive = openZip(fixture("data.zip"));
  struct Case {
    const char *lpszPath;
    bool bFound;
    int32_t nSize;
  };
  // The last two names are one character shorter and one longer than data/a.txt, so a comparison
  // that accepted a prefix in either direction would find them.
  const Case cases[] = {{"DATA/A.TXT", true, 5},      {"data/deflated.txt", true, 4200}, {"data/sub/", true, 0},
                        {"data/sub", false, 0},       {"data/a.tx", false, 0},           {"data/a.txt2", false, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszPath);
    KResourceFileInfo info = {true, false, 0, -1};
    ASSERT_EQ(archive->getFileInfo(c.lpszPath, &info), c.bFound);
    if (!c.bFound) continue;
    EXPECT_FALSE(info.bIsFolder);  // also for the folder entry
    EXPECT_TRUE(info.bInArchive);
    EXPECT_EQ(info.nSize, c.nSize);
    // The DOS time is local time with two-second steps.
    EXPECT_EQ(info.nModTime, localSeconds(2021, 3, 4, 5, 6, 8));
  }
}

TEST_F(ZipArchive, ZipInsideAZipOrATarIsReadThroughTheLayer) {
  const char *containers[] = {"zip_in_zip.zip", "zip_in_tar.tar"};
  for (const char *lpszContainer : containers) {
    SCOPED_TRACE(lpszContainer);
    // Both containers hold an inner.zip. Without a fresh layer, the copy from the first round
    // could answer for the second.
    KResource::cleanup();
    KResource::createDirectArchive();
    ASSERT_EQ(KResource::addArchive(fixture(lpszContainer).c_str()), K_RES_OK);
    EXPECT_NE(readThroughLayer("inner.zip"), "<none>");  // the container is listed as itself
    LogCapture log;
    // The name is looked up among the archives already added, so the container has to be
    // registered before the archive inside it.
    ASSERT_EQ(KResource::addArchive("inner.zip"), K_RES_OK);
    EXPECT_EQ(log.count("Resource: added archive 'inner.zip' with 2 entries"), 1) << log.text();
    EXPECT_EQ(readThroughLayer("inner/hello.txt"), "hello from inside");
    EXPECT_EQ(loadThroughLayer("inner/hello.txt"), "hello from inside");
  }
}

// A tar archive is read from the file system itself: inside a zip its bytes
// can be loaded, but it cannot be registered as an archive.
TEST_F(ZipArchive, TarInsideAZipIsAFileNotAnArchive) {
  ASSERT_EQ(KResource::addArchive(fixture("tar_in_zip.zip").c_str()), K_RES_OK);
  std::string tar = loadThroughLayer("inner.tar");
  ASSERT_GE(tar.size(), 1024u);
  // A tar header begins with the entry's name, here 15 characters, so this shows that the zip
  // delivered the raw bytes of the tar.
  EXPECT_EQ(tar.substr(0, 15), "inner/hello.txt");
  LogCapture log;
  // The file can be read through the layer, as just shown, yet it is reported as missing here
  // because the tar reader looks on disk.
  EXPECT_EQ(KResource::addArchive("inner.tar"), K_RES_NOARCHIVE);
  EXPECT_EQ(log.count("Resource: missing archive 'inner.tar'"), 1);
}

TEST_F(ZipArchive, OpenFilesOutliveTheirArchive) {
  ASSERT_EQ(KResource::addArchive(fixture("data.zip").c_str()), K_RES_OK);
  KResource file;
  ASSERT_EQ(file.open("data/deflated.txt"), K_RES_OK);
  // TearDown calls cleanup again after this, so it must also cope with a layer that is already
  // empty.
  KResource::cleanup();  // deletes the archive
  char head[8];
  EXPECT_EQ(file.read(head, 8), K_RES_OK);
  EXPECT_EQ(std::string(head, 8), "all work");
  file.close();  // frees the entry the archive left behind
}

TEST_F(ZipArchive, PasswordIsKeptButPlainEntriesStillRead) {
  KResourceArchiveZip archive;
  // The password is taken at open without complaint, even though no entry needs it; entries that
  // are not enciphered ignore it.
  ASSERT_EQ(archive.open(fixture("one.zip").c_str(), 0, "secret"), K_RES_OK);
  std::unique_ptr<KResourceFile> file(archive.openFile("one.txt"));
  ASSERT_NE(file, nullptr);
  char c = 0;
  EXPECT_EQ(file->read(&c, 1), K_RES_OK);
  EXPECT_EQ(c, '1');
}

// An entry enciphered by zip -P reads with its password only; without it, or
// with another, the entry fails with a log line.
TEST_F(ZipArchive, EncryptedEntryReadsOnlyWithItsPassword) {
  std::string expected;
  for (int i = 0; i < 20; i++) expected += "behind the password\n";
  struct Case {
    const char *lpszPassword;
    bool bReads;
  };
  const Case cases[] = {{"secret", true}, {"wrong", false}, {nullptr, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszPassword ? c.lpszPassword : "no password");
    KResourceArchiveZip archive;
    ASSERT_EQ(archive.open(fixture("locked.zip").c_str(), 0, c.lpszPassword), K_RES_OK);
    LogCapture log;
    // Opening and loading both happen before the branch, so a bad password is tried on each path
    // and both must fail.
    std::unique_ptr<KResourceFile> file(archive.openFile("locked.txt"));
    unsigned char *lpData = nullptr;
    size_t nSize = 0;
    bool bLoaded = archive.loadFile("locked.txt", &lpData, &nSize);
    if (c.bReads) {
      ASSERT_NE(file, nullptr) << log.text();
      std::string read(expected.size(), '\0');
      EXPECT_EQ(file->read(&read[0], (int32_t)read.size()), K_RES_OK);
      EXPECT_EQ(read, expected);
      ASSERT_TRUE(bLoaded);
      EXPECT_EQ(std::string(reinterpret_cast<char *>(lpData), nSize), expected);
      EXPECT_EQ(log.count(", ERROR"), 0) << log.text();
    } else {
      EXPECT_EQ(file, nullptr);
      EXPECT_FALSE(bLoaded);
      // Once for the open, once for the load.
      EXPECT_EQ(log.count("'locked.txt' in archive"), 2) << log.text();
      EXPECT_EQ(log.count(", ERROR"), 2) << log.text();
    }
    // lpData starts as null, and delete[] on null does nothing, so the failing cases can share
    // this line.
    delete[] lpData;
  }
}

// A stream gives an entry's bytes as they are read, stored, deflated or
// enciphered, without inflating it whole: in pieces, after a step back
// (which starts it over), and never past its end. What it cannot read (a
// wrong password) is left to the whole read, which says why.
TEST_F(ZipArchive, AStreamReadsAnEntryForwardWithoutHoldingItWhole) {
  struct Case {
    const char *lpszArchive, *lpszPassword, *lpszEntry;
    bool bReads;
  };
  const Case cases[] = {
      {"data.zip", nullptr, "data/deflated.txt", true},
      {"data.zip", nullptr, "data/a.txt", true},
      {"locked.zip", "secret", "locked.txt", true},
      {"locked.zip", "wrong", "locked.txt", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.lpszArchive) + " " + c.lpszEntry);
    KResourceArchiveZip archive;
    ASSERT_EQ(archive.open(fixture(c.lpszArchive).c_str(), 0, c.lpszPassword), K_RES_OK);
    unsigned char *lpWhole = nullptr;
    size_t nWhole = 0;
    // The whole load supplies the bytes to compare with. It inflates into a private buffer, so it
    // does not disturb the later check that the entry holds no inflated data.
    const bool bLoaded = archive.loadFile(c.lpszEntry, &lpWhole, &nWhole);
    const std::string whole = bLoaded ? std::string(reinterpret_cast<char *>(lpWhole), nWhole) : "";
    delete[] lpWhole;
    // Capture begins after the whole load, so the counts below cover the stream's log lines alone.
    LogCapture log;
    std::unique_ptr<KResourceFile> stream(archive.openStream(c.lpszEntry));
    if (!c.bReads) {
      EXPECT_EQ(stream, nullptr);
      EXPECT_EQ(log.count("wrong password for 'locked.txt'"), 1) << log.text();
      continue;
    }
    ASSERT_TRUE(bLoaded);
    ASSERT_NE(stream, nullptr) << log.text();
    EXPECT_EQ(entryNamed(&archive, c.lpszEntry)->_lpData, nullptr);  // not inflated whole
    std::string streamed;
    char piece[7];
    // Seven bytes at a time means at least 600 calls for the 4200-byte entry; a result of 0 marks
    // the end.
    for (int32_t nRead; (nRead = stream->readPartial(piece, sizeof(piece))) > 0;) streamed.append(piece, nRead);
    EXPECT_EQ(streamed, whole);
    ASSERT_GT(whole.size(), 3u);
    // The stream stands at its end here, so this is a step back, and what follows must again be
    // the entry's bytes from offset 2.
    EXPECT_EQ(stream->seek(0, 2), K_RES_OK);
    EXPECT_EQ(stream->read(piece, 2), K_RES_OK);
    EXPECT_EQ(std::string(piece, 2), whole.substr(2, 2));
    EXPECT_EQ(stream->seek(2, -1), K_RES_OK);
    // A stream reports a read that is cut short as an error, whereas a file from openFile fills
    // the rest with zeros and returns K_RES_OK.
    EXPECT_EQ(stream->read(piece, 2), K_RES_IOERROR);  // one byte is left
    EXPECT_EQ(log.count(", ERROR"), 0) << log.text();
  }
}

// A stream keeps the bytes it last gave: a reader that steps back among them
// (a picture's header walked in short steps) reads the archive once over;
// one that steps back further starts the entry over, and reads it right.
TEST_F(ZipArchive, AStreamStepsBackAmongItsLastBytesWithoutStartingOver) {
  const int32_t K = KResourceFileZipStream::kKeptBytes;
  std::string entry;
  uint32_t nSeed = 12345;
  // The length comes to exactly 3 * K + 123: long enough to step back further than the K bytes
  // kept, and not a multiple of K.
  while (entry.size() < (size_t)(3 * K + 123)) {
    // The seed is fixed, so the bytes are the same on each run, and unsigned arithmetic wraps
    // without undefined behaviour. The top byte is used because the low bits of such a generator
    // repeat after a short period.
    nSeed = nSeed * 1103515245u + 12345u;
    entry += (char)(nSeed >> 24);  // hardly compressed: the archive's reads follow the entry's
  }
  const int32_t S = (int32_t)entry.size();
  struct Read {
    int32_t nPosition, nLength;
  };
  struct Case {
    const char *lpszName;
    std::vector<Read> reads;  // then the entry's rest, in one read
    bool bStartsOver;
  };
  std::vector<Read> walk;
  // Four bytes are read but the offset advances by 3, so each read begins on the last byte of the
  // one before: 0 to 3, 3 to 6, 6 to 9.
  for (int32_t n = 0; n + 4 <= S; n += 3) walk.push_back({n, 4});
  // Reading to 2 * K + 100 and returning to K + 100 goes back exactly K bytes, the furthest that
  // is still kept; K + 99 is one byte more and forces a new start. In the ring case the stream
  // stands at K + 10, so the 40 bytes from K - 20 are 30 kept ones, running over offset K, and 10
  // new ones. The longer read at 2 * K - 4 likewise takes 4 kept bytes and 5 new ones.
  const Case cases[] = {
      {"forward", {{0, 1}, {1, 5000}}, false},
      {"steps back of 3 bytes", walk, false},
      {"back to the oldest byte kept", {{0, 2 * K + 100}, {K + 100, 50}}, false},
      {"across the end of the kept bytes' ring", {{0, K + 10}, {K - 20, 40}}, false},
      {"back to the same offset, longer", {{0, 2 * K}, {2 * K - 4, 4}, {2 * K - 4, 9}}, false},
      {"back one byte further than kept", {{0, 2 * K + 100}, {K + 99, 50}}, true},
      {"back to the start from the end", {{0, S}, {0, 10}}, true},
  };
  for (bool bDeflate : {true, false}) {
    KResource::cleanup();
    KResource::createDirectArchive();
    MemoryArchive *lpMemory = new MemoryArchive();
    lpMemory->files["kept.zip"] = zipArchiveBytes({{"kept.bin", entry}}, bDeflate);
    // Must come before archive.open, which finds kept.zip through the layer. The layer then holds
    // the memory archive until the next cleanup.
    KResource::linkArchive(lpMemory);
    KResourceArchiveZip archive;
    ASSERT_EQ(archive.open("kept.zip", 0, nullptr), K_RES_OK);
    // What one forward read of the whole entry reads of the archive.
    int64_t nOnePass = 0;
    {
      std::unique_ptr<KResourceFile> stream(archive.openStream("kept.bin"));
      // openStream returns the base type; the cast confirms that this is the class whose
      // kKeptBytes sized the cases.
      ASSERT_NE(dynamic_cast<KResourceFileZipStream *>(stream.get()), nullptr);
      // Counted as a difference taken after openStream, here and in the cases below, so reading
      // the directory and setting up the stream stay out of both figures.
      const int64_t nBefore = lpMemory->bytesRead->load();
      std::string whole(S, '\0');
      ASSERT_EQ(stream->read(&whole[0], S), K_RES_OK);
      ASSERT_EQ(whole, entry);
      nOnePass = lpMemory->bytesRead->load() - nBefore;
      // Guards the comparisons below: if the counter stood still, 0 would equal 0 and the cases
      // that must not start over would pass without proving anything.
      ASSERT_GE(nOnePass, bDeflate ? S / 2 : S);
    }
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.lpszName) + (bDeflate ? ", deflated" : ", stored"));
      std::unique_ptr<KResourceFile> stream(archive.openStream("kept.bin"));
      ASSERT_NE(stream, nullptr);
      const int64_t nBefore = lpMemory->bytesRead->load();
      std::vector<Read> reads = c.reads;
      const Read &last = reads.back();
      // Reading on to the end makes each case cover the whole entry, so its total can equal one
      // pass unless bytes were fetched twice. After {1, 5000} the rest starts at 5001. The new
      // element is computed before push_back runs; push_back may move the vector's storage, so
      // last must not be used after this line.
      reads.push_back({last.nPosition + last.nLength, S - (last.nPosition + last.nLength)});
      for (const Read &r : reads) {
        std::string bytes(r.nLength, '#');
        ASSERT_EQ(stream->seek(0, r.nPosition), K_RES_OK);
        // readPartial must deliver the full length even where a read begins in kept bytes and
        // continues with new ones.
        ASSERT_EQ(stream->readPartial(&bytes[0], r.nLength), r.nLength) << r.nPosition;
        ASSERT_EQ(bytes, entry.substr(r.nPosition, r.nLength)) << r.nPosition;
      }
      const int64_t nRead = lpMemory->bytesRead->load() - nBefore;
      if (c.bStartsOver)
        EXPECT_GT(nRead, nOnePass);
      else
        EXPECT_EQ(nRead, nOnePass);
    }
  }
  // The zip archive of each round is already destroyed when cleanup drops the memory archive it
  // read from.
  KResource::cleanup();
  KResource::createDirectArchive();
}

TEST_F(ZipArchive, ClosedArchiveAnswersNothing) {
  auto archive = openZip(fixture("data.zip"));
  archive->close();
  KResourceFileInfo info;
  // Lookups, opens and listings on a closed archive must come back empty, without relying on
  // entries from before the close.
  EXPECT_FALSE(archive->getFileInfo("data/a.txt", &info));
  EXPECT_EQ(archive->openFile("data/a.txt"), nullptr);
  EXPECT_EQ(listFolder(archive.get(), "data"), std::vector<Listed>());
  // A missing zip gives K_RES_NOARCHIVE, where the tar class gives K_RES_OPENFAILED.
  EXPECT_EQ(archive->open(fixture("no-such.zip").c_str(), 0, nullptr), K_RES_NOARCHIVE);
}

}  // namespace
