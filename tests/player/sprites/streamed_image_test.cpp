/*
 * Checks the bookkeeping of the streamed image without a graphics device: loading and refusing
 * streams, registering the tile archive kind, and letting tiles go that leave the view. A test
 * window of fixed size records its calls and a test game records aborted files, so the tests read
 * results from these two logs and from the image's own fields. Tiles are put into their states by
 * hand, since drawing alone leaves them absent. The resource layer is shared by all the tests
 * here, so the fixture resets it before each one and cleans it up after.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "player/sprites/CResourceArchiveStm.h"
#include "player/sprites/CUIStreamedImage.h"
#include "tests/player/sprites/tile_test_support.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_files.h"
#include "tests/ui/test_game.h"

namespace {

// A game whose abortOnFile records the path and returns.
class RecordingGame : public TestGame {
public:
  void abortOnFile(const char *lpszPath) override { aborted.push_back(lpszPath); }
  std::vector<std::string> aborted;
};

// Reports a fixed 800 x 600 view, so that the tests can tell by arithmetic which tiles lie outside
// it.
class ScreenWindow : public TestWindow {
public:
  using TestWindow::TestWindow;
  int32_t getWindowWidth() override { return 800; }
  int32_t getWindowHeight() override { return 600; }
};

class StreamedImage : public testing::Test {
protected:
  void SetUp() override {
    resetResourceLayer();
    _lpWindow = new ScreenWindow(&_windowCalls);
    // The game must know the window before an image draws, because the first draw with tiles calls
    // resetFrameTime on it.
    _game._lpKWindow = _lpWindow;
    KUIElement::initialize(_lpWindow);
  }
  void TearDown() override {
    KUIElement::cleanup();
    // The game is a member and outlives the window deleted below, so it must not keep the pointer.
    _game._lpKWindow = nullptr;
    delete _lpWindow;
    KResource::cleanup();
  }
  CUIStreamedImage *image() { return new CUIStreamedImage(KUIElement::getRootElement()); }
  // Counts from the start of the test, as the call log is never cleared.
  int resets() const { return (int)std::count(_windowCalls.begin(), _windowCalls.end(), "resetFrameTime"); }

  std::vector<std::string> _windowCalls;
  ScreenWindow *_lpWindow = nullptr;
  RecordingGame _game;
};

// The tile kinds in the resource layer's list, in order: true for each tile kind.
std::vector<bool> archiveKinds() {
  // Static because the callback below captures nothing and so could not reach a local vector; it
  // is cleared for each call.
  static std::vector<bool> s_kinds;
  s_kinds.clear();
  KResource::hasArchiveManager([](KResourceArchiveManager *lpManager) {
    s_kinds.push_back(dynamic_cast<CResourceArchiveManagerStm *>(lpManager) != nullptr);
    // Returning false means no match, which keeps the walk going to the last kind.
    return false;
  });
  return s_kinds;
}

TEST_F(StreamedImage, LoadSizesTheGridAndRegistersTheTiles) {
  CUIStreamedImage *lpImage = image();
  EXPECT_TRUE(lpImage->isOfClass("CUIStreamedImage"));
  EXPECT_TRUE(lpImage->_bWorldMatrix);
  std::string path = tileFixture("tiles/bg.dat");
  LogCapture log;
  lpImage->load(path.c_str());
  EXPECT_EQ(log.count("ERROR"), 0) << log.text();
  EXPECT_TRUE(_game.aborted.empty());
  EXPECT_EQ(lpImage->_nTileSize, 16);
  EXPECT_EQ(lpImage->_nWidth, 48);
  EXPECT_EQ(lpImage->_nHeight, 48);
  EXPECT_EQ(lpImage->_nColumns, 3);
  EXPECT_EQ(lpImage->_nRows, 3);
  ASSERT_NE(lpImage->_lpTiles, nullptr);
  for (int n = 0; n < 9; n++) {
    EXPECT_EQ(lpImage->_lpTiles[n]._nState, K_STREAMEDTILE_ABSENT);
    EXPECT_EQ(lpImage->_lpTiles[n]._lpGraphic, nullptr);
  }
  EXPECT_STREQ(lpImage->_szTilePrefix, "tiles/bg.dat_tile/");  // the fixtures lie in the game folder
  // The prefix can be handed to the resource layer as it stands: prefix plus tile number plus
  // ".jpg" names a member.
  EXPECT_EQ(loadMember(std::string(lpImage->_szTilePrefix) + "4.jpg"), readFile(tileFixture("tiles/tile4.jpg")));

  lpImage->unload();
  EXPECT_EQ(lpImage->_lpTiles, nullptr);
  EXPECT_EQ(lpImage->_szTilePrefix[0], 0);
}

// Loads a good stream before each bad one, so the checks also show that a refused load drops the
// grid that was there before.
TEST_F(StreamedImage, FilesThatAreNoTileStreamAreHandedToAbortOnFile) {
  // Only huge.dat has a valid start, so only it reaches the check of its tile count and logs an
  // error line: 65536 * 65536 is 2^32, which would wrap to 0 in 32 bits.
  const struct {
    const char *lpszName;
    std::string bytes;  // "": no file
    bool bBoundLine;
  } cases[] = {
      {"missing.dat", "", false},
      {"magic.dat", tileStream(1, 1, {4}, "abcd", 0x12345678u), false},
      {"second.dat", tileStream(1, 1, {4}, "abcd", 0xEB6273F4u, 7), false},
      {"huge.dat", tileStream(65536, 65536, {0, 0}, ""), true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.lpszName);
    std::string path = workFile(c.lpszName);
    // An empty string writes nothing, so missing.dat must not already exist in the work folder.
    if (!c.bytes.empty()) {
      ASSERT_TRUE(writeFile(path, c.bytes));
    }
    CUIStreamedImage *lpImage = image();
    lpImage->load(tileFixture("tiles/bg.dat").c_str());
    ASSERT_EQ(lpImage->_nColumns, 3);
    // Cleared after the good load, so that the comparison below sees the bad file alone.
    _game.aborted.clear();
    LogCapture log;
    lpImage->load(path.c_str());
    EXPECT_EQ(log.count("CUIStreamedImage: failed to open " + path), 1) << log.text();
    EXPECT_EQ(log.count(", ERROR"), c.bBoundLine ? 1 : 0) << log.text();
    EXPECT_EQ(_game.aborted, std::vector<std::string>{path});
    // The returning abortOnFile leaves an element without tiles.
    EXPECT_EQ(lpImage->_lpTiles, nullptr);
    EXPECT_EQ(lpImage->_nColumns, 0);
    // Drawing with a null tile array has to return without touching it.
    lpImage->blit(1, nullptr);
    delete lpImage;
  }
}

// Constructing an image is enough to register the tile kind, and a second image must not add
// another. The kind has to stand at the head so that it is asked before the others.
TEST_F(StreamedImage, OneTileKindAtTheHeadAgainAfterCleanup) {
  EXPECT_EQ(archiveKinds(), std::vector<bool>{});
  CUIStreamedImage *lpFirst = image();
  CUIStreamedImage *lpSecond = image();
  lpFirst->load(tileFixture("tiles/bg.dat").c_str());
  lpSecond->load(tileFixture("tiles.zip").c_str());  // not a tile stream: refused, counted below
  // The zip and tar kinds come after it.
  std::vector<bool> kinds = archiveKinds();
  ASSERT_FALSE(kinds.empty());
  EXPECT_TRUE(kinds[0]);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), true), 1);
  EXPECT_EQ(_game.aborted, std::vector<std::string>{tileFixture("tiles.zip")});

  // Cleaning up drops the registered kinds too, so the next image has to register its own again.
  KResource::cleanup();
  EXPECT_EQ(archiveKinds(), std::vector<bool>{});
  CUIStreamedImage *lpThird = image();
  EXPECT_EQ(archiveKinds(), std::vector<bool>{true});
  // A load after a clean-up finds the tiles again.
  KResource::createDirectArchive();
  // Removes the kind that the third image's constructor registered; the load below has to insert
  // it once more or its tiles could not be found.
  KResource::cleanup();
  KResource::createDirectArchive();
  lpThird->load(tileFixture("tiles/bg.dat").c_str());
  EXPECT_EQ(archiveKinds()[0], true);
  EXPECT_EQ(loadMember(std::string(lpThird->_szTilePrefix) + "0.jpg"), readFile(tileFixture("tiles/tile0.jpg")));
}

// The restart is tied to the first draw that has tiles: a draw before the load does not use it up,
// and later draws do not repeat it.
TEST_F(StreamedImage, FirstDrawRestartsTheFrameLoopOnceAndDrawsNothing) {
  CUIStreamedImage *lpImage = image();
  lpImage->blit(1, nullptr);
  EXPECT_EQ(resets(), 0);  // no tiles yet
  lpImage->load(tileFixture("tiles/bg.dat").c_str());
  for (int i = 0; i < 3; i++) lpImage->blit(1, nullptr);
  EXPECT_EQ(resets(), 1);
  EXPECT_EQ(lpImage->_nResident, 0);
  for (int n = 0; n < 9; n++) EXPECT_EQ(lpImage->_lpTiles[n]._nState, K_STREAMEDTILE_ABSENT);
}

TEST_F(StreamedImage, TilesOutOfViewAreLetGo) {
  CUIStreamedImage *lpImage = image();
  lpImage->load(tileFixture("tiles/bg.dat").c_str());
  // Columns from x -32 (16 pixels each), rows from y 10: column 0 lies wholly
  // left of the window, column 1 ends at its edge.
  lpImage->setPosition(-32, 10);
  lpImage->setSize(48, 48);
  // One state per row, picked by n / 3, so each column meets all three states.
  const int kStates[3] = {K_STREAMEDTILE_UPLOADED, K_STREAMEDTILE_DECODED, K_STREAMEDTILE_QUEUED};
  // Deletes the graphics left from an earlier round, so it can be called again. Queued tiles own
  // no graphic; the other two states need one that can be released.
  auto fill = [&] {
    for (int n = 0; n < 9; n++) {
      CUIStreamedImageTile &tile = lpImage->_lpTiles[n];
      delete tile._lpGraphic;
      tile._nState = kStates[n / 3];
      tile._lpGraphic = tile._nState == K_STREAMEDTILE_QUEUED ? nullptr : new KGraphicPlaceholder();
    }
    lpImage->_nResident = 9;
  };
  fill();
  lpImage->_nMargin = 0;
  // Column 0 spans -32 to -17, column 1 spans -16 to -1 and so has its right edge at 0, and column
  // 2 begins at 0.
  lpImage->blit(1, nullptr);
  // Row by row: column 0 is gone unless queued; columns 1 and 2 touch or
  // cross the window's edge at 0 and stay.
  for (int r = 0; r < 3; r++) {
    SCOPED_TRACE(r);
    const CUIStreamedImageTile &outside = lpImage->_lpTiles[r * 3];
    // A queued tile keeps its state even out of view; the uploaded and decoded ones become absent
    // and lose their graphic.
    EXPECT_EQ(outside._nState, r == 2 ? K_STREAMEDTILE_QUEUED : K_STREAMEDTILE_ABSENT);
    EXPECT_EQ(outside._lpGraphic, nullptr);
    for (int c = 1; c < 3; c++) EXPECT_EQ(lpImage->_lpTiles[r * 3 + c]._nState, kStates[r]);
  }
  // Two of the three tiles in column 0 were let go: 9 - 2 = 7.
  EXPECT_EQ(lpImage->_nResident, 7);

  // A margin of two tiles keeps them all.
  fill();
  lpImage->_nMargin = 2;
  lpImage->blit(1, nullptr);
  for (int n = 0; n < 9; n++) EXPECT_EQ(lpImage->_lpTiles[n]._nState, kStates[n / 3]);
  EXPECT_EQ(lpImage->_nResident, 9);

  // The count never goes below 0.
  lpImage->_nMargin = 0;
  // The grid still holds three uploaded and three decoded tiles, so moving it out of view lets six
  // go while the count starts at 0.
  lpImage->_nResident = 0;
  lpImage->setPosition(-500, -500);
  lpImage->blit(1, nullptr);
  EXPECT_EQ(lpImage->_nResident, 0);
}

}  // namespace
