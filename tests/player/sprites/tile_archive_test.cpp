/*
 * Tests the archive kind that serves the tiles of a stream as members named by number, such as
 * "4.jpg" below the stream's path plus "_tile/". Some tests go through the resource layer, where
 * the kind must be registered before a stream is added; others open an archive object directly to
 * see its result codes, prefix and listing. Good streams come from the fixtures and are compared
 * with the separate tile files, damaged ones are built in memory and written to the work folder.
 * The registered archives are shared state, so the fixture resets the layer around each test.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/KMiscTools.h"
#include "image/KImage.h"
#include "player/sprites/CResourceArchiveStm.h"
#include "tests/player/sprites/tile_test_support.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_files.h"

namespace {

class TileArchive : public testing::Test {
protected:
  void SetUp() override { resetResourceLayer(); }
  void TearDown() override { KResource::cleanup(); }

  // Registers the fixture stream and gives the prefix of its members.
  std::string addFixtureStream() {
    // Has to come before addArchive, which can only open a stream through a kind that is
    // registered.
    CResourceArchiveManagerStm::insertIfMissing();
    std::string path = tileFixture("tiles/bg.dat");
    EXPECT_EQ(KResource::addArchive(path.c_str()), K_RES_OK);
    // The full path also works as a prefix, though the archive's own prefix is relative to the
    // game folder.
    return path + "_tile/";
  }
};

std::string tileBytes(int n) { return readFile(tileFixture("tiles/tile" + std::to_string(n) + ".jpg")); }

// An archive over a stream written to the work folder.
std::unique_ptr<CResourceArchiveStm> openStream(const std::string &name, const std::string &bytes,
                                                int32_t *lpResult) {
  std::string path = workFile(name);
  EXPECT_TRUE(writeFile(path, bytes));
  std::unique_ptr<CResourceArchiveStm> archive(new CResourceArchiveStm());
  *lpResult = archive->open(path.c_str(), 0, nullptr);
  // Handed back even when the open failed, so that callers can check that a refused archive
  // reports no tiles.
  return archive;
}

std::vector<std::string> listTiles(KResourceArchive *lpArchive, const char *lpszFolder, int nStopAfter,
                                   bool *lpResult) {
  struct Listing {
    std::vector<std::string> names;
    int nStopAfter;
  } listing = {{}, nStopAfter};
  *lpResult = lpArchive->enumerate(
      lpszFolder,
      [](const char *lpszName, bool bIsFolder, void *lpUser) {
        Listing *lpListing = static_cast<Listing *>(lpUser);
        EXPECT_FALSE(bIsFolder);
        lpListing->names.push_back(lpszName);
        // False stops the listing once nStopAfter names have come. With 0 it never stops early,
        // because the size is at least 1 here.
        return (int)lpListing->names.size() != lpListing->nStopAfter;
      },
      &listing);
  return listing.names;
}

TEST_F(TileArchive, LooseAndZippedStreamsServeTheirTiles) {
  CResourceArchiveManagerStm::insertIfMissing();
  // The zip comes first: the second stream is a member of it and can be opened only once the zip
  // is part of the layer.
  ASSERT_EQ(KResource::addArchive(tileFixture("tiles.zip").c_str()), K_RES_OK);
  std::string loose = tileFixture("tiles/bg.dat");
  const struct {
    std::string path, prefix;
  } streams[] = {
      {loose, loose + "_tile/"},
      {"zipped/bg.dat", "zipped/bg.dat_tile/"},
  };
  std::vector<uint8_t> reference(16 * 16 * 4);
  std::string rgba = readFile(tileFixture("tiles/tile4.rgba"));
  ASSERT_EQ(rgba.size(), reference.size());
  for (const auto &stream : streams) {
    SCOPED_TRACE(stream.path);
    ASSERT_EQ(KResource::addArchive(stream.path.c_str()), K_RES_OK);
    std::string tile = loadMember(stream.prefix + "4.jpg");
    // The bytes must match the separate file exactly; the decoding below is compared with a
    // tolerance.
    ASSERT_EQ(tile, tileBytes(4));

    KImage image;
    ASSERT_TRUE(image.decode(K_IMAGE_JPG, reinterpret_cast<const unsigned char *>(tile.data()), tile.size()));
    ASSERT_EQ(image._nWidth, 16);
    ASSERT_EQ(image._nHeight, 16);
    int nWorst = 0;
    const uint8_t *lpPixels = reinterpret_cast<const uint8_t *>(image._lpPixels);
    // Compares all 16 * 16 * 4 = 1024 channel bytes and keeps the largest difference; 1 is let
    // through for rounding between decoders. The cast to uint8_t keeps values above 127 from
    // turning negative.
    for (size_t i = 0; i < rgba.size(); i++)
      nWorst = std::max(nWorst, abs((int)lpPixels[i] - (int)(uint8_t)rgba[i]));
    EXPECT_LE(nWorst, 1);

    // Starts with values that differ from the expected ones, so a field left unset fails the
    // checks.
    KResourceFileInfo info = {true, false, -1, -1};
    ASSERT_TRUE(KResource::getFileInfo((stream.prefix + "8.jpg").c_str(), &info));
    EXPECT_FALSE(info.bIsFolder);
    EXPECT_TRUE(info.bInArchive);
    EXPECT_EQ(info.nModTime, 0);
    EXPECT_EQ(info.nSize, (int32_t)tileBytes(8).size());
  }
}

TEST_F(TileArchive, PrefixIsRelativeToTheGameFolderWithSlashes) {
  CResourceArchiveManagerStm::insertIfMissing();
  // Written with backslashes on purpose; the prefix must come out with slashes and without the
  // game folder.
  std::string path = std::string(KMiscTools::getGameFolder()) + "\\tiles\\bg.dat";
  ASSERT_EQ(KResource::addArchive(path.c_str()), K_RES_OK);
  // A second archive over the same file, opened only to ask for its prefix; the load below goes
  // through the registered one.
  CResourceArchiveStm archive;
  ASSERT_EQ(archive.open(path.c_str(), 0, nullptr), K_RES_OK);
  EXPECT_STREQ(archive.getMemberPrefix(), "tiles/bg.dat_tile/");
  EXPECT_EQ(loadMember("TILES/BG.DAT_TILE/0.jpg"), tileBytes(0));
}

TEST_F(TileArchive, MemberNames) {
  std::string prefix = addFixtureStream();
  // The number may have leading zeros and the extension is matched by its start and without case,
  // but a letter, point, sign or folder in the number is refused. The grid has tiles 0 to 8, so 9
  // is out, and the 20-digit number must be refused rather than wrap into range.
  const struct {
    const char *lpszName;
    int nTile;  // -1: no member
  } cases[] = {
      {"7.jpg", 7}, {"7.JPG", 7}, {"07.jpg", 7}, {"7.jpgx", 7}, {"0.jpg", 0}, {"8.jpg", 8},
      {"7a.jpg", -1}, {"7.png", -1}, {"-1.jpg", -1}, {"9.jpg", -1}, {".jpg", -1}, {"7", -1},
      {"7.5.jpg", -1}, {"99999999999999999999.jpg", -1}, {"sub/7.jpg", -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.lpszName);
    std::string name = prefix + c.lpszName;
    EXPECT_EQ(loadMember(name), c.nTile < 0 ? "<none>" : tileBytes(c.nTile));
    KResource file;
    // Opening must agree with loading: a name that cannot be loaded cannot be opened either.
    EXPECT_EQ(file.open(name.c_str()), c.nTile < 0 ? K_RES_OPENFAILED : K_RES_OK);
  }
  // The prefix is compared ignoring case.
  std::string upper = prefix;
  // The cast is needed because toupper is undefined for negative char values.
  for (char &c : upper) c = (char)toupper((unsigned char)c);
  EXPECT_EQ(loadMember(upper + "3.jpg"), tileBytes(3));
}

TEST_F(TileArchive, EnumerateListsTheTilesOfItsPrefixOnly) {
  std::string path = tileFixture("tiles/bg.dat");
  CResourceArchiveStm archive;
  ASSERT_EQ(archive.open(path.c_str(), 0, nullptr), K_RES_OK);
  std::string prefix = std::string(archive.getMemberPrefix());
  bool bResult = false;
  const std::vector<std::string> all = {"0.jpg", "1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg", "6.jpg", "7.jpg", "8.jpg"};
  EXPECT_EQ(listTiles(&archive, prefix.c_str(), 0, &bResult), all);
  EXPECT_TRUE(bResult);
  EXPECT_EQ(listTiles(&archive, prefix.c_str(), 3, &bResult), (std::vector<std::string>{"0.jpg", "1.jpg", "2.jpg"}));
  // A listing that the callback cuts short reports false.
  EXPECT_FALSE(bResult);
  // The prefix without its slash, the stream itself and the root all list nothing. That is still a
  // full listing, so the result is true.
  for (const std::string &folder : {prefix.substr(0, prefix.size() - 1), path, std::string("")}) {
    EXPECT_TRUE(listTiles(&archive, folder.c_str(), 0, &bResult).empty()) << folder;
    EXPECT_TRUE(bResult);
  }
}

TEST_F(TileArchive, EmptyGridsOpenWithoutMembers) {
  // Either count may be zero. The stream is then only its 32-byte header, which is valid and must
  // open, unlike a header cut short.
  for (auto grid : {std::make_pair(0u, 3u), std::make_pair(3u, 0u)}) {
    int32_t nResult = -1;
    auto archive = openStream("empty.dat", tileStream(grid.first, grid.second, {}, ""), &nResult);
    ASSERT_EQ(nResult, K_RES_OK);
    EXPECT_EQ(archive->getTileCount(), 0);
    bool bResult = false;
    EXPECT_TRUE(listTiles(archive.get(), archive->getMemberPrefix(), 0, &bResult).empty());
    EXPECT_EQ(archive->openFile((std::string(archive->getMemberPrefix()) + "0.jpg").c_str()), nullptr);
  }
}

TEST_F(TileArchive, ReadsPastEitherEndOfATile) {
  std::string prefix = addFixtureStream();
  std::string tile = tileBytes(2);
  const int32_t nSize = (int32_t)tile.size();
  KResource file;
  ASSERT_EQ(file.open((prefix + "2.jpg").c_str()), K_RES_OK);

  // Past the end: the final 10 bytes come, the read fails, the position moves by the whole request.
  std::vector<char> buffer(100, 'x');
  // Whence 2 counts from the end, so reading starts at nSize - 10.
  ASSERT_EQ(file.seek(2, -10), K_RES_OK);
  EXPECT_EQ(file.read(buffer.data(), 100), K_RES_IOERROR);
  EXPECT_EQ(std::string(buffer.data(), 10), tile.substr(nSize - 10));
  // The bytes of the buffer past the tile's end are left alone.
  EXPECT_EQ(buffer[10], 'x');
  int32_t nPosition = 0;
  EXPECT_EQ(file.tell(&nPosition), K_RES_OK);
  // nSize - 10 + 100: the failed read still moves by all it was asked for.
  EXPECT_EQ(nPosition, nSize + 90);
  EXPECT_TRUE(file._bError);

  // Before the start: zeros, then the tile's first bytes.
  ASSERT_EQ(file.seek(0, -4), K_RES_OK);
  std::fill(buffer.begin(), buffer.end(), 'x');
  EXPECT_EQ(file.read(buffer.data(), 10), K_RES_IOERROR);
  EXPECT_EQ(std::string(buffer.data(), 10), std::string(4, '\0') + tile.substr(0, 6));
  ASSERT_EQ(file.seek(0, -20), K_RES_OK);
  // Covers -20 to -11 and so holds no tile byte, yet the position moves on to -10. The next 16
  // bytes reach position 5 and hold the six tile bytes 0 to 5, which is what the result counts.
  EXPECT_EQ(file._lpFile->readPartial(buffer.data(), 10), 0);
  EXPECT_EQ(file._lpFile->readPartial(buffer.data(), 16), 6);

  // Whence 1 adds, anything but 1 and 2 sets.
  ASSERT_EQ(file.seek(0, 5), K_RES_OK);
  // 5 + 3 = 8, so the next four bytes are 8 to 11.
  ASSERT_EQ(file.seek(1, 3), K_RES_OK);
  EXPECT_EQ(file.read(buffer.data(), 4), K_RES_OK);
  EXPECT_EQ(std::string(buffer.data(), 4), tile.substr(8, 4));
  ASSERT_EQ(file.seek(7, 1), K_RES_OK);
  EXPECT_EQ(file.read(buffer.data(), 3), K_RES_OK);
  EXPECT_EQ(std::string(buffer.data(), 3), tile.substr(1, 3));
}

// The tile kind is asked first, so it has to turn a zip down quietly, without an error line, for
// the zip kind to get its turn.
TEST_F(TileArchive, ZipIsLeftToTheZipKind) {
  LogCapture log;
  CResourceArchiveStm archive;
  EXPECT_EQ(archive.open(tileFixture("tiles.zip").c_str(), 0, nullptr), K_RES_NOARCHIVE);
  CResourceArchiveManagerStm::insertIfMissing();
  EXPECT_EQ(KResource::addArchive(tileFixture("tiles.zip").c_str()), K_RES_OK);
  EXPECT_NE(loadMember("zipped/bg.dat"), "<none>");
  EXPECT_EQ(log.count("ERROR"), 0) << log.text();
}

TEST_F(TileArchive, ManagerIsInsertedAgainAfterCleanup) {
  // Static so that the inner callback, which captures nothing, can count into it.
  static int s_nFound;
  auto count = [] {
    s_nFound = 0;
    KResource::hasArchiveManager([](KResourceArchiveManager *lpManager) {
      if (dynamic_cast<CResourceArchiveManagerStm *>(lpManager)) s_nFound++;
      return false;
    });
    return s_nFound;
  };
  EXPECT_EQ(count(), 0);
  CResourceArchiveManagerStm::insertIfMissing();
  // The second call must find the kind in place and add nothing.
  CResourceArchiveManagerStm::insertIfMissing();
  EXPECT_EQ(count(), 1);
  KResource::cleanup();
  EXPECT_EQ(count(), 0);
  CResourceArchiveManagerStm::insertIfMissing();
  EXPECT_EQ(count(), 1);
}

TEST_F(TileArchive, FourThreadsReadTilesOfOneFile) {
  std::string prefix = addFixtureStream();
  std::vector<std::string> tiles;
  for (int n = 0; n < 9; n++) tiles.push_back(tileBytes(n));
  // One slot per thread, so the counts need no lock; they are checked only after all threads have
  // joined.
  std::vector<int> failures(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; i++) {
        // The threads start at tiles 0, 7, 5 and 3 and each walks through all nine, so they mostly
        // read different parts of the file at the same time.
        int n = (t * 7 + i) % 9;
        std::string name = prefix + std::to_string(n) + ".jpg";
        // Odd rounds load a whole tile at once, even rounds read it in steps.
        if (i % 2) {
          if (loadMember(name) != tiles[n]) failures[t]++;
          continue;
        }
        // Reads in small steps interleave seeks of the shared file.
        KResource file;
        std::string got(tiles[n].size(), '\0');
        if (file.open(name.c_str()) != K_RES_OK) {
          failures[t]++;
          continue;
        }
        for (size_t at = 0; at < got.size(); at += 7) {
          // The last step is cut to what is left, as asking for more than the tile holds would
          // make the read fail.
          int32_t nStep = (int32_t)std::min<size_t>(7, got.size() - at);
          if (file.read(&got[at], nStep) != K_RES_OK) failures[t]++;
        }
        if (got != tiles[n]) failures[t]++;
      }
    });
  }
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

TEST_F(TileArchive, TileOutlivingItsArchiveGivesNotOpen) {
  std::string prefix = addFixtureStream();
  KResource file;
  ASSERT_EQ(file.open((prefix + "1.jpg").c_str()), K_RES_OK);
  char buffer[4];
  ASSERT_EQ(file.read(buffer, 4), K_RES_OK);
  // Destroys the archive while the tile is open. The tile object still belongs to the file and
  // must answer with an error instead of reaching for the archive.
  KResource::cleanup();
  EXPECT_EQ(file.read(buffer, 4), K_RES_NOTOPEN);
  EXPECT_EQ(file._lpFile->readPartial(buffer, 4), 0);
  EXPECT_TRUE(file._bError);
}

TEST_F(TileArchive, DamagedStreams) {
  const std::string abcd = "abcd";
  // Streams refused by their first words or for being shorter than 32 bytes log nothing, as they
  // may be some other kind of file. Once the header is accepted, a bad grid logs one error: 65536
  // * 65536 wraps to 0 in 32 bits, a table for three tiles needs 12 bytes and has 8, and
  // 0x80000000 columns do not fit a signed count even though the product with 0 rows is 0.
  const struct {
    const char *lpszWhat;
    std::string bytes;
    int32_t nResult;
    bool bErrorLine;
  } cases[] = {
      {"bad magic", tileStream(1, 1, {4}, abcd, 0xEB6273F5u), K_RES_NOARCHIVE, false},
      {"second word set", tileStream(1, 1, {4}, abcd, 0xEB6273F4u, 1), K_RES_NOARCHIVE, false},
      {"shorter than a header", tileStream(1, 1, {4}, abcd).substr(0, 31), K_RES_NOARCHIVE, false},
      {"65536 x 65536 tiles on 40 bytes", tileStream(65536, 65536, {0, 0}, ""), K_RES_NOARCHIVE, true},
      {"a short table", tileStream(3, 1, {4, 4}, ""), K_RES_NOARCHIVE, true},
      {"a count past 2^31", tileStream(0x80000000u, 0, {}, ""), K_RES_NOARCHIVE, true},
      {"an empty file", "", K_RES_NOARCHIVE, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.lpszWhat);
    LogCapture log;
    int32_t nResult = -1;
    auto archive = openStream("damaged.dat", c.bytes, &nResult);
    EXPECT_EQ(nResult, c.nResult);
    EXPECT_EQ(log.count(", ERROR"), c.bErrorLine ? 1 : 0) << log.text();
    // A refused stream must not leave a count behind from a header it had already read.
    EXPECT_EQ(archive->getTileCount(), 0);
  }
  CResourceArchiveStm missing;
  // A file that is not there gives a different code from one that opens but holds no stream.
  EXPECT_EQ(missing.open(workFile("no_such.dat").c_str(), 0, nullptr), K_RES_OPENFAILED);
}

TEST_F(TileArchive, TilesTheFileDoesNotHoldFailToRead) {
  // Tile 0 is whole; tile 1 starts past 2^31 - 1 once sizes are summed; tile 2
  // starts beyond 2^32; tile 3 runs past the end of the file.
  std::string stream = tileStream(4, 1, {4, 0x7ffffff0u, 0x90000000u, 100}, "abcdEFGH");
  ASSERT_TRUE(writeFile(workFile("far.dat"), stream));
  CResourceArchiveManagerStm::insertIfMissing();
  std::string prefix = workFile("far.dat") + "_tile/";
  ASSERT_EQ(KResource::addArchive(workFile("far.dat").c_str()), K_RES_OK);
  EXPECT_EQ(loadMember(prefix + "0.jpg"), "abcd");
  for (int n = 1; n < 4; n++) {
    SCOPED_TRACE(n);
    std::string name = prefix + std::to_string(n) + ".jpg";
    EXPECT_EQ(loadMember(name), "<none>");
    KResourceFileInfo info;
    // The member exists as far as the size table goes, so information and opening succeed; only
    // reading finds that the bytes are not there.
    EXPECT_TRUE(KResource::getFileInfo(name.c_str(), &info));
    KResource file;
    ASSERT_EQ(file.open(name.c_str()), K_RES_OK);
    char buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(file.read(buffer, 4), K_RES_IOERROR);
    // Tile 1 has "EFGH" at its start, yet none of it is delivered: the buffer stays as it was.
    EXPECT_EQ(std::string(buffer, 4), "xxxx");
    EXPECT_EQ(file._lpFile->readPartial(buffer, 4), 0);
  }
}

}  // namespace
