/*
 * Checks how the resource layer turns a path into content: it cuts the game folder off, asks the
 * archives in the order of their registration and falls back to the file system. Further tests
 * cover how an archive's kind is chosen, what is left after a clean-up, names that are too long
 * and reading from several threads. The fixtures give the same name different content, such as
 * "zip a" and "plain a", so the text read tells which source answered. The layer's state is
 * global, so tests that need a fresh one call cleanup and then createDirectArchive.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/log_capture.h"
#include "core/KMiscTools.h"
#include "resource/KResourceArchiveZip.h"
#include "tests/resource/memory_archive.h"
#include "tests/resource/resource_test_support.h"

namespace {

std::string gamePath(const char *lpszRelative) { return KMiscTools::makeFilePath(lpszRelative); }

// The cast is needed because toupper is undefined for negative values other than EOF, which a
// signed char can hold.
std::string upperCase(std::string text) {
  for (char &c : text) c = (char)toupper((unsigned char)c);
  return text;
}

std::string forwardSlashes(std::string text) {
  for (char &c : text)
    if (c == '\\') c = '/';
  return text;
}

using ResourceLayer = ResourceTest;

TEST_F(ResourceLayer, ArchivesComeFirstThenTheFileSystem) {
  ASSERT_EQ(KResource::addArchive(fixture("data.zip").c_str()), K_RES_OK);
  struct Case {
    std::string path;
    const char *lpszExpected;
  };
  const Case cases[] = {
      {gamePath("data/a.txt"), "zip a"},                          // in both: the archive wins
      {"data/a.txt", "zip a"},                                    // already relative
      {gamePath("data/only_plain.txt"), "only in the folder"},   // only in the folder
      {gamePath("DATA/SUB/B.TXT"), "zip b"},                      // archive names ignore case
      {gamePath("data/missing.txt"), "<none>"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(readThroughLayer(c.path.c_str()), c.lpszExpected);
    EXPECT_EQ(loadThroughLayer(c.path.c_str()), c.lpszExpected);
  }
}

TEST_F(ResourceLayer, GameFolderPrefixIgnoresCaseAndSeparatorKind) {
  ASSERT_EQ(KResource::addArchive(fixture("data.zip").c_str()), K_RES_OK);
  std::string folder = KMiscTools::getGameFolder();
  // The folder differs in case, then in its separators, then in the separators after it. If the
  // prefix were not recognised, the archive would miss the name and "zip a" could not come back.
  const std::string paths[] = {
      upperCase(folder) + "/data/a.txt",
      forwardSlashes(folder) + "/data/a.txt",
      folder + "\\data\\a.txt",
  };
  for (const std::string &path : paths) EXPECT_EQ(readThroughLayer(path.c_str()), "zip a") << path;
}

TEST_F(ResourceLayer, WithoutArchivesPathsGoStraightToTheFileSystem) {
  EXPECT_EQ(readThroughLayer(gamePath("data/a.txt").c_str()), "plain a");
  EXPECT_EQ(readThroughLayer(forwardSlashes(gamePath("data/a.txt")).c_str()), "plain a");
  KResourceFileInfo info;
  ASSERT_TRUE(KResource::getFileInfo(gamePath("data/only_plain.txt").c_str(), &info));
  EXPECT_FALSE(info.bInArchive);
  EXPECT_FALSE(info.bIsFolder);
  // The length of "only in the folder".
  EXPECT_EQ(info.nSize, 18);
  ASSERT_TRUE(KResource::getFileInfo(gamePath("data").c_str(), &info));
  EXPECT_TRUE(info.bIsFolder);
  EXPECT_FALSE(KResource::getFileInfo(gamePath("data/missing.txt").c_str(), &info));
}

TEST_F(ResourceLayer, RegisteringTheSamePathTwiceRegistersOnce) {
  LogCapture log;
  std::string path = fixture("one.zip");
  EXPECT_EQ(KResource::addArchive(path.c_str()), K_RES_OK);
  EXPECT_EQ(KResource::addArchive(path.c_str()), K_RES_OK);
  // Registered paths are compared without regard to case. A repeat still returns success, so only
  // the log shows that nothing was added.
  EXPECT_EQ(KResource::addArchive(upperCase(path).c_str()), K_RES_OK);
  EXPECT_EQ(log.count("Resource: added archive"), 1) << log.text();
}

TEST_F(ResourceLayer, MissingArchiveIs1004AndLogged) {
  LogCapture log;
  std::string path = fixture("no-such.pak");
  EXPECT_EQ(KResource::addArchive(path.c_str()), K_RES_NOARCHIVE);
  EXPECT_EQ(log.count("Resource: missing archive '" + path + "'"), 1) << log.text();
  // A null path gives the same result as a missing archive.
  EXPECT_EQ(KResource::addArchive(nullptr), K_RES_NOARCHIVE);
}

// A plain text file registers as a tar with 0 entries, so K_RES_OK from addArchive does not prove
// that the file was an archive.
TEST_F(ResourceLayer, AnyReadableFileIsTakenByTheTarKind) {
  LogCapture log;
  std::string path = fixture("long_name.txt");
  EXPECT_EQ(KResource::addArchive(path.c_str()), K_RES_OK);
  EXPECT_EQ(log.count("Resource: added archive '" + path + "' with 0 entries"), 1) << log.text();
}

// A tar's first block is a header with a right checksum: the tar kind takes
// it even when its last member, a zip, puts a zip end record near its end.
TEST_F(ResourceLayer, TarEndingWithAZipIsATar) {
  LogCapture log;
  std::string path = fixture("zip_last.tar");
  ASSERT_EQ(KResource::addArchive(path.c_str()), K_RES_OK);
  EXPECT_EQ(log.count("Resource: added archive '" + path + "' with 2 entries"), 1) << log.text();
  EXPECT_EQ(readThroughLayer("notes.txt"), "first member");
  // The inner zip is an ordinary member of the tar; its own entries must not show up in the layer.
  EXPECT_NE(readThroughLayer("inner.zip"), "<none>");
  EXPECT_EQ(readThroughLayer("inner/hello.txt"), "<none>");
  // The zip kind refuses it when asked on its own.
  KResourceArchiveZip zip;
  EXPECT_EQ(zip.open(path.c_str(), 0, nullptr), K_RES_NOARCHIVE);
}

TEST_F(ResourceLayer, ResultCodesWithoutAnOpenFile) {
  KResource file;
  char buffer[4];
  int32_t nPosition = 0;
  EXPECT_EQ(file.read(buffer, 4), K_RES_NOTOPEN);
  EXPECT_EQ(file.seek(0, 0), K_RES_NOTOPEN);
  EXPECT_EQ(file.tell(&nPosition), K_RES_NOTOPEN);
  // Calls without an open file return their code but do not raise the error flag.
  EXPECT_FALSE(file._bError);

  ASSERT_EQ(file.open(gamePath("data/a.txt").c_str()), K_RES_OK);
  // A failed open does not leave the earlier file in place: it is closed first, so later reads
  // find nothing open.
  EXPECT_EQ(file.open(gamePath("data/missing.txt").c_str()), K_RES_OPENFAILED);
  EXPECT_EQ(file._lpFile, nullptr);  // the first file was closed
  EXPECT_EQ(file.read(buffer, 4), K_RES_NOTOPEN);
  EXPECT_EQ(file.open(nullptr), K_RES_OPENFAILED);
}

TEST_F(ResourceLayer, ErrorFlagIsStickyAndSetByFailures) {
  KResource file;
  ASSERT_EQ(file.open(gamePath("data/a.txt").c_str()), K_RES_OK);
  char buffer[16];
  EXPECT_EQ(file.read(buffer, 16), K_RES_IOERROR);  // 7 bytes in the file
  EXPECT_TRUE(file._bError);
  // A failed read does not block the file: after a seek back it reads normally, while the flag
  // goes on recording the earlier failure.
  EXPECT_EQ(file.seek(0, 0), K_RES_OK);
  EXPECT_EQ(file.read(buffer, 7), K_RES_OK);
  EXPECT_TRUE(file._bError);  // never cleared
}

TEST_F(ResourceLayer, FirstRegisteredArchiveWinsASharedName) {
  struct Case {
    const char *lpszFirst, *lpszSecond, *lpszExpected;
  };
  // The same two archives in both orders, which shows that the order of registration decides and
  // not the name or content.
  const Case cases[] = {{"data.zip", "second.zip", "zip a"}, {"second.zip", "data.zip", "second a"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszFirst);
    // Without this, the archives of the first round would still stand in front in the second.
    KResource::cleanup();
    KResource::createDirectArchive();
    ASSERT_EQ(KResource::addArchive(fixture(c.lpszFirst).c_str()), K_RES_OK);
    ASSERT_EQ(KResource::addArchive(fixture(c.lpszSecond).c_str()), K_RES_OK);
    EXPECT_EQ(readThroughLayer("data/a.txt"), c.lpszExpected);
    EXPECT_EQ(loadThroughLayer("data/a.txt"), c.lpszExpected);
  }
}

TEST_F(ResourceLayer, CleanupLeavesNothingUntilTheFileSystemIsBack) {
  ASSERT_EQ(KResource::addArchive(fixture("data.zip").c_str()), K_RES_OK);
  KResource::cleanup();
  // cleanup takes away the file system too, so even a plain file that exists is not found until
  // createDirectArchive is called.
  EXPECT_EQ(readThroughLayer(gamePath("data/a.txt").c_str()), "<none>");
  EXPECT_EQ(loadThroughLayer(gamePath("data/a.txt").c_str()), "<none>");
  KResourceFileInfo info;
  EXPECT_FALSE(KResource::getFileInfo(gamePath("data/a.txt").c_str(), &info));

  KResource::createDirectArchive();
  EXPECT_EQ(readThroughLayer(gamePath("data/a.txt").c_str()), "plain a");
  // The managers come back with the next registration.
  ASSERT_EQ(KResource::addArchive(fixture("data.zip").c_str()), K_RES_OK);
  EXPECT_EQ(readThroughLayer(gamePath("data/a.txt").c_str()), "zip a");
}

// Counts the archives it makes; they open only "memory.pak".
class MemoryManager : public KResourceArchiveManager {
public:
  // The counter stays with the caller and must live as long as archives can be made through this
  // manager.
  explicit MemoryManager(int *lpMade) : _lpMade(lpMade) {}
  KResourceArchive *createArchive() override {
    ++*_lpMade;
    MemoryArchive *lpArchive = new MemoryArchive();
    // For another path the archive's open returns K_RES_NOARCHIVE, which lets addArchive go on to
    // the next kind.
    lpArchive->acceptedPath = "memory.pak";
    lpArchive->files["data/a.txt"] = "memory a";
    return lpArchive;
  }

private:
  int *_lpMade;
};

TEST_F(ResourceLayer, InsertedManagerIsAskedBeforeZipAndTar) {
  int nMade = 0;
  KResource::insertArchiveManager(new MemoryManager(&nMade));
  EXPECT_EQ(KResource::addArchive("memory.pak"), K_RES_OK);
  // One archive made and accepted.
  EXPECT_EQ(nMade, 1);
  EXPECT_EQ(readThroughLayer("data/a.txt"), "memory a");
  // It refuses the zip, which the zip kind then takes; the first archive still wins.
  EXPECT_EQ(KResource::addArchive(fixture("data.zip").c_str()), K_RES_OK);
  // The manager was asked for data.zip as well: it made a second archive, whose open refused the
  // path.
  EXPECT_EQ(nMade, 2);
  EXPECT_EQ(readThroughLayer("data/a.txt"), "memory a");
  // The memory archive lacks this name, so the search goes on to the zip.
  EXPECT_EQ(readThroughLayer("data/sub/b.txt"), "zip b");
}

TEST_F(ResourceLayer, ArchiveKindsCanBeAskedForAndGoWithCleanup) {
  // Static, so that the lambda can count its calls without capturing anything.
  static int s_nAsked;
  s_nAsked = 0;
  auto isMemoryKind = [](KResourceArchiveManager *lpManager) {
    s_nAsked++;
    return dynamic_cast<MemoryManager *>(lpManager) != nullptr;
  };
  EXPECT_FALSE(KResource::hasArchiveManager(isMemoryKind));
  // Before the first registration there are no managers at all, not even those for zip and tar, so
  // the predicate is not called.
  EXPECT_EQ(s_nAsked, 0);
  int nMade = 0;
  KResource::insertArchiveManager(new MemoryManager(&nMade));
  EXPECT_TRUE(KResource::hasArchiveManager(isMemoryKind));
  KResource::cleanup();
  EXPECT_FALSE(KResource::hasArchiveManager(isMemoryKind));
}

TEST_F(ResourceLayer, ArchivePathIsRelativeToTheGameFolderWithSlashes) {
  std::string folder = KMiscTools::getGameFolder();
  const struct {
    std::string path, expected;
  } cases[] = {
      {upperCase(folder) + "\\data\\a.txt", "data/a.txt"},
      {folder + "/x.dat", "x.dat"},
      {"scene\\bg.dat", "scene/bg.dat"},
      {std::string(K_MAXPATH - 1, 'a'), std::string(K_MAXPATH - 1, 'a')},
  };
  // Room for K_MAXPATH - 1 characters and the closing null. The last row fills it exactly; one
  // character more is refused below instead of being cut.
  char szPath[K_MAXPATH];
  for (const auto &c : cases) {
    ASSERT_TRUE(KResource::getArchivePath(c.path.c_str(), szPath)) << c.path;
    EXPECT_EQ(std::string(szPath), c.expected);
  }
  EXPECT_FALSE(KResource::getArchivePath(std::string(K_MAXPATH, 'a').c_str(), szPath));
  EXPECT_FALSE(KResource::getArchivePath(nullptr, szPath));
}

TEST_F(ResourceLayer, LinkedArchiveIsAskedLikeARegisteredOne) {
  // The archive is handed over ready to use, with no path and no manager involved.
  MemoryArchive *lpArchive = new MemoryArchive();
  lpArchive->files["linked.txt"] = "linked";
  KResource::linkArchive(lpArchive);
  EXPECT_EQ(readThroughLayer("linked.txt"), "linked");
  KResourceFileInfo info;
  // The full path works too: the game folder is cut off before linked archives are asked.
  ASSERT_TRUE(KResource::getFileInfo(gamePath("linked.txt").c_str(), &info));
  EXPECT_TRUE(info.bInArchive);
}

// Loader threads read entries while the main thread registers archives.
TEST_F(ResourceLayer, ThreadsReadWhileArchivesAreRegistered) {
  // Registered before the threads start, so its entries must be found in every round; only the tar
  // may come and go from view as a thread sees it.
  ASSERT_EQ(KResource::addArchive(fixture("data.zip").c_str()), K_RES_OK);
  std::string expected;
  for (int i = 0; i < 200; i++) expected += "all work and no play\n";
  // Four threads add to it, and the main thread reads it once they are joined.
  std::atomic<int> nWrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([&] {
      for (int i = 0; i < 100; i++) {
        if (readThroughLayer("data/deflated.txt") != expected) nWrong++;
        if (loadThroughLayer("data/sub/b.txt") != "zip b") nWrong++;
        std::string tar = readThroughLayer("dir/a.txt");  // the tar may not be registered yet
        // Both answers are right depending on the moment; any other text would mean that a
        // half-registered archive was read.
        if (tar != "tar a" && tar != "<none>") nWrong++;
      }
    });
  }
  // Runs while the threads read, which is the overlap under test.
  EXPECT_EQ(KResource::addArchive(fixture("data.tar").c_str()), K_RES_OK);
  EXPECT_EQ(KResource::addArchive(fixture("two.zip").c_str()), K_RES_OK);
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(nWrong.load(), 0);
  EXPECT_EQ(readThroughLayer("dir/a.txt"), "tar a");
}

// A name one character longer than any archive name is refused with a log
// line: cut to fit, it would open the entry named by its first characters.
TEST_F(ResourceLayer, PathsTooLongAreRefusedNotCut) {
  const std::string longest(K_MAXPATH - 1, 'n');
  MemoryArchive *lpMemory = new MemoryArchive();
  lpMemory->files[longest] = "the longest name";
  KResource::linkArchive(lpMemory);
  EXPECT_EQ(readThroughLayer(longest.c_str()), "the longest name");

  LogCapture log;
  // Its first K_MAXPATH - 1 characters are exactly the linked name, so a lookup that cut it would
  // return "the longest name".
  const std::string tooLong = longest + "x";
  EXPECT_EQ(readThroughLayer(tooLong.c_str()), "<none>");
  EXPECT_EQ(loadThroughLayer(tooLong.c_str()), "<none>");
  KResourceFileInfo info;
  EXPECT_FALSE(KResource::getFileInfo(tooLong.c_str(), &info));
  // One line for each of the three calls above: read, load and getFileInfo.
  EXPECT_EQ(log.count("' is too long for an archive name, WARNING"), 3) << log.text();

  // Longer than any system path: refused before the file system is asked.
  const std::string huge(K_MAXPATH_UTF8 + 10, 'h');
  EXPECT_EQ(readThroughLayer(huge.c_str()), "<none>");
  EXPECT_EQ(log.count("' is too long for a path, ERROR"), 1) << log.text();
  // addArchive has its own length check and message, but returns the same code as for a missing
  // archive.
  EXPECT_EQ(KResource::addArchive(huge.c_str()), K_RES_NOARCHIVE);
  EXPECT_EQ(log.count("Resource: archive path '" + huge + "' is too long, ERROR"), 1);
}

TEST_F(ResourceLayer, ZipEntryWithANameTooLongIsLeftOut) {
  LogCapture log;
  ASSERT_EQ(KResource::addArchive(fixture("long_entry.zip").c_str()), K_RES_OK);
  EXPECT_EQ(log.count("has an entry name of 300 bytes, too long, WARNING"), 1) << log.text();
  EXPECT_EQ(readThroughLayer("short.txt"), "short");
  // Had the 300-byte name been cut to fit, the entry would be found under this one. Leaving it out
  // does not harm the other entry.
  EXPECT_EQ(readThroughLayer(std::string(K_MAXPATH - 1, 'n').c_str()), "<none>");
}

// The game's own clean-up, then the exit handler's: the layer comes back
// whole after both.
TEST_F(ResourceLayer, GlobalCleanupTwice) {
  ASSERT_EQ(KResource::addArchive(fixture("data.zip").c_str()), K_RES_OK);
  KResource open;
  // Opened before the clean-ups and read after them, to show that an open file does not depend on
  // the registered archive.
  ASSERT_EQ(open.open("data/deflated.txt"), K_RES_OK);
  KQEL::cleanup();
  KQEL::cleanup();
  EXPECT_EQ(readThroughLayer("data/a.txt"), "<none>");
  char head[8];
  EXPECT_EQ(open.read(head, 8), K_RES_OK);  // an open file outlives its archive
  open.close();
  KResource::createDirectArchive();
  ASSERT_EQ(KResource::addArchive(fixture("data.zip").c_str()), K_RES_OK);
  EXPECT_EQ(readThroughLayer("data/a.txt"), "zip a");
}

// The name index keeps the first entry of a name in list order, whatever the
// case of the lookup, as a walk of the list did.
TEST_F(ResourceLayer, FirstEntryOfANameWinsInsideAnArchive) {
  for (const char *lpszArchive : {"duplicates.zip", "duplicates.tar"}) {
    SCOPED_TRACE(lpszArchive);
    // Without this, duplicates.zip would still be asked first in the second round, and the index
    // of the tar would go untested.
    KResource::cleanup();
    KResource::createDirectArchive();
    ASSERT_EQ(KResource::addArchive(fixture(lpszArchive).c_str()), K_RES_OK);
    EXPECT_EQ(readThroughLayer("same.txt"), "first");
    EXPECT_EQ(readThroughLayer("Same.Txt"), "first");
    EXPECT_EQ(loadThroughLayer("SAME.TXT"), "first");
    KResourceFileInfo info;
    ASSERT_TRUE(KResource::getFileInfo("same.TXT", &info));
    // The size of "first": the file information comes from the same entry as the content.
    EXPECT_EQ(info.nSize, 5);
  }
  // A folder entry is found by its name, but never opened as a file.
  ASSERT_EQ(KResource::addArchive(fixture("duplicates.zip").c_str()), K_RES_OK);
  KResourceFileInfo info;
  // A folder entry keeps its closing slash as part of the name looked up.
  EXPECT_TRUE(KResource::getFileInfo("dir/", &info));
  EXPECT_EQ(readThroughLayer("dir/x.txt"), "x");
}

}  // namespace
