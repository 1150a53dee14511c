// The picture cache on pictures made by ImageMagick: sharing and counts, the
// JPEG and alpha pair, hit masks, numbered sequences and atlas packing.
#include <gtest/gtest.h>

#include <string.h>

#include <new>
#include <string>
#include <vector>

#include "core/KSysThread.h"
#include "tests/support/build_paths.h"
#include "tests/ui/cache_test_support.h"
#include "tests/ui/test_game.h"
#include "ui/KManagedGraphicList.h"
#include "ui/KUIImage.h"

namespace {

// A pixel as the fixture script wrote it: bytes R, G, B, A in memory.
uint32_t fixturePixel(int x, int y, int nShade, int nAlpha = 255) {
  return (uint32_t)((x * 11 + nShade) % 256) | (uint32_t)((y * 7 + nShade) % 256) << 8 |
         (uint32_t)((x + y + nShade) % 256) << 16 | (uint32_t)nAlpha << 24;
}

TEST_F(PictureCache, NamesDifferingInCaseShareOneGraphicUntilTheLastRelease) {
  KGraphic *lpFirst = get("grid.png");
  ASSERT_NE(lpFirst, nullptr);
  EXPECT_EQ(get("GRID.Png"), lpFirst);
  EXPECT_EQ(DecodingGraphic::nLive, 1);
  EXPECT_EQ(lpFirst->getWidth(), 3);

  list.releaseGraphic("Grid.png");
  EXPECT_EQ(list.findGraphic("grid.PNG"), lpFirst);
  list.releaseGraphic(lpFirst);
  EXPECT_EQ(list.findGraphic("grid.png"), nullptr);
  EXPECT_EQ(DecodingGraphic::nLive, 0);

  // Releases of what is not cached change nothing.
  KGraphic *lpOther = get("circle.png");
  DecodingGraphic stranger;
  list.releaseGraphic("grid.png");
  list.releaseGraphic(&stranger);
  list.releaseGraphic((KGraphic *)nullptr);
  list.releaseGraphic((const char *)nullptr);
  EXPECT_EQ(list.findGraphic("circle.png"), lpOther);
}

TEST_F(PictureCache, UploadsOnceWithTheSpliceFlagOfTheFirstUpload) {
  DecodingGraphic *lpGraphic = get("circle.png");
  ASSERT_NE(lpGraphic, nullptr);
  EXPECT_EQ(lpGraphic->nOwnUploads, 0);  // decoded only
  list.uploadGraphic(lpGraphic, true);
  list.uploadGraphic(lpGraphic, false);
  EXPECT_EQ(lpGraphic->nOwnUploads, 1);
  EXPECT_TRUE(lpGraphic->bSpliced);
  list.uploadGraphic(nullptr, false);
}

TEST_F(PictureCache, MissingOrDamagedPicturesLeaveNoEntry) {
  for (const char *lpszName : {"missing.png", "cut.png", "text.png", "", "title.gif"}) {
    SCOPED_TRACE(lpszName);
    EXPECT_EQ(get(lpszName), nullptr);
    EXPECT_EQ(list.getCount(), 0);
    EXPECT_EQ(list.findGraphic(lpszName), nullptr);
    EXPECT_EQ(DecodingGraphic::nLive, 0);
  }
  EXPECT_EQ(list.getGraphic(nullptr, true, true, false), nullptr);
  // A name that cannot fit a path, and one whose alpha file's path cannot.
  std::string long_name(300, 'x');
  EXPECT_EQ(get((long_name + ".png").c_str()), nullptr);
  size_t nBase = strlen(CACHE_FIXTURES) + 1;
  std::string tight(K_MAXPATH - 1 - nBase - 4, 'y');
  EXPECT_EQ(get((tight + ".png").c_str()), nullptr);
  EXPECT_EQ(list.getCount(), 0);
}

// Memory running out while a picture decodes: the request throws, and the
// picture is not left marked as decoding, which would keep every later
// request for it waiting.
TEST_F(PictureCache, APictureWhoseDecodeRunsOutOfMemoryLeavesNoEntry) {
  DecodingGraphic::lpszStarvedFile = "circle.png";
  EXPECT_THROW(get("circle.png"), std::bad_alloc);
  DecodingGraphic::lpszStarvedFile = nullptr;
  EXPECT_EQ(list.getCount(), 0);
  EXPECT_EQ(DecodingGraphic::nLive, 0);
  DecodingGraphic *lpCircle = get("circle.png");
  ASSERT_NE(lpCircle, nullptr);
  EXPECT_EQ(list.findGraphic("circle.png"), lpCircle);
  list.releaseGraphic("circle.png");
}

#ifndef _WIN32
// With nothing up the stack to catch it (a thread of its own here), the
// game ends naming the picture, as for one that cannot be read.
TEST_F(PictureCache, APictureWhoseDecodeRunsOutOfMemoryUncaughtEndsTheGameNamingIt) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  auto runOutOfMemory = [this]() {
    TestGame game;
    DecodingGraphic::lpszStarvedFile = "circle.png";
    auto getCircle = [](void *lpList, int32_t) {
      static_cast<KManagedGraphicList *>(lpList)->getGraphic("circle.png", true, true, false, -1);
    };
    KSysThread(getCircle, &list, 0).wait();
  };
  EXPECT_EXIT(runOutOfMemory(), testing::ExitedWithCode(KGame::kExitFileError), "Error opening file: circle.png");
}
#endif

TEST_F(PictureCache, AMissingPictureComesFromItsJpegAndAlphaFileOnlyWithAlpha) {
  EXPECT_EQ(list.getGraphic("title.png", true, false, false), nullptr);
  EXPECT_EQ(list.getCount(), 0);

  DecodingGraphic *lpTitle = static_cast<DecodingGraphic *>(list.getGraphic("title.png", true, true, false, 128));
  ASSERT_NE(lpTitle, nullptr);
  EXPECT_EQ(lpTitle->getWidth(), 24);
  EXPECT_EQ(lpTitle->getHeight(), 16);
  // The hit mask follows the alpha file: its left eight columns.
  const unsigned char *lpMask = list.getHitMask(lpTitle);
  ASSERT_NE(lpMask, nullptr);
  for (int y = 0; y < 16; y++) EXPECT_EQ(lpMask[y * 3], 0xff) << y;
  for (int y = 0; y < 16; y++) EXPECT_EQ(lpMask[y * 3 + 1] | lpMask[y * 3 + 2], 0) << y;
  list.uploadGraphic(lpTitle, false);
  EXPECT_EQ(lpTitle->nOwnUploads, 1);

  // A suffix names another alpha file.
  KGraphic *lpBadge = list.getGraphic("title.bmp", true, true, false, 1, 0, "_mask.png");
  ASSERT_NE(lpBadge, nullptr);
  EXPECT_NE(lpBadge, lpTitle);
  lpMask = list.getHitMask(lpBadge);
  ASSERT_NE(lpMask, nullptr);
  EXPECT_EQ(lpMask[0], 0xff);                // row 0 is opaque
  EXPECT_EQ(lpMask[4 * 24 / 8], 0);          // row 4 is clear
  EXPECT_EQ(list.getGraphic("title.tga", true, true, false, -1, 0, "_none.png"), nullptr);

  // A failure names the file at fault: once the JPEG is there, the alpha
  // file it misses; with neither form there, the name asked for. A success
  // leaves the name alone.
  char szFailed[K_MAXPATH] = "untouched";
  EXPECT_NE(list.getGraphicNamingFailure("title.bmp", true, true, false, 1, "_mask.png", szFailed, sizeof(szFailed)),
            nullptr);
  EXPECT_STREQ(szFailed, "untouched");
  EXPECT_EQ(list.getGraphicNamingFailure("title.tga", true, true, false, -1, "_none.png", szFailed, sizeof(szFailed)),
            nullptr);
  EXPECT_STREQ(szFailed, "title_none.png");
  EXPECT_EQ(list.getGraphicNamingFailure("absent.png", true, true, false, -1, nullptr, szFailed, sizeof(szFailed)),
            nullptr);
  EXPECT_STREQ(szFailed, "absent.png");
}

TEST_F(PictureCache, HitMasksHaveOneBitPerPixelLeastSignificantFirst) {
  // Alpha of the 3 x 3 picture: 0 128 255 / 255 0 127 / 64 200 10.
  struct Case {
    int32_t nThreshold;
    unsigned char first, second;
  } cases[] = {
      {0, 0xff, 0x01},    // every one of the nine bits, the ninth in the second byte
      {128, 0x8e, 0x00},  // 128, 255, 255, 200
      {255, 0x0c, 0x00},
      {256, 0x00, 0x00},  // above every alpha
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.nThreshold);
    KGraphic *lpGraphic = get("grid.png", c.nThreshold);
    ASSERT_NE(lpGraphic, nullptr);
    const unsigned char *lpMask = list.getHitMask(lpGraphic);
    ASSERT_NE(lpMask, nullptr);
    EXPECT_EQ(lpMask[0], c.first);
    EXPECT_EQ(lpMask[1], c.second);
    EXPECT_EQ(list.getHitMaskThreshold(lpGraphic), c.nThreshold);
    // A later request shares the first one's mask, whatever it asks for.
    EXPECT_EQ(get("grid.png", 3), lpGraphic);
    EXPECT_EQ(list.getHitMaskThreshold(lpGraphic), c.nThreshold);
    list.releaseGraphic(lpGraphic);
    list.releaseGraphic(lpGraphic);
  }
  KGraphic *lpNoMask = get("grid.png", -1);
  EXPECT_EQ(list.getHitMask(lpNoMask), nullptr);
  EXPECT_EQ(list.getHitMaskThreshold(nullptr), 0);
}

TEST(NumberedNames, IncrementTheNumberBeforeTheExtension) {
  struct Case {
    const char *lpszName, *lpszNext;  // null: cannot be incremented
  } cases[] = {
      {"walk.png", "walk2.png"},   {"walk2.png", "walk3.png"},   {"x9.png", "x10.png"},
      {"walk09.png", "walk10.png"}, {"x99.png", "x100.png"},     {"a19.b.png", "a19.b2.png"},
      {"x", "x2"},                 {"x9", "x10"},                {"dir.v/x.png", "dir.v/x2.png"},
      {"9.png", nullptr},          {"99.png", nullptr},          {".png", "2.png"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    char szName[K_MAXPATH];
    strcpy(szName, c.lpszName);
    EXPECT_EQ(KManagedGraphicList::incrementName(szName), c.lpszNext != nullptr);
    EXPECT_STREQ(szName, c.lpszNext ? c.lpszNext : c.lpszName);
  }
  // A name may not grow past a system path; a number that keeps its length may change.
  char szFull[K_MAXPATH];
  memset(szFull, 'n', K_MAXPATH - 1);
  strcpy(szFull + K_MAXPATH - 6, "1.png");
  EXPECT_TRUE(KManagedGraphicList::incrementName(szFull));
  EXPECT_STREQ(szFull + K_MAXPATH - 6, "2.png");
  strcpy(szFull + K_MAXPATH - 6, "9.png");
  EXPECT_FALSE(KManagedGraphicList::incrementName(szFull));
  EXPECT_STREQ(szFull + K_MAXPATH - 6, "9.png");
}

TEST_F(PictureCache, SequencesLoadUntilAFileIsMissingOrAllOrNothing) {
  EXPECT_EQ(list.getGraphicSequence("walk.png", 0), 12);
  EXPECT_NE(list.findGraphic("walk12.png"), nullptr);
  EXPECT_EQ(DecodingGraphic::nLive, 12);
  list.releaseSequence("walk.png", 12);
  EXPECT_EQ(DecodingGraphic::nLive, 0);

  EXPECT_EQ(list.getGraphicSequence("walk09.png", 2), 2);
  EXPECT_NE(list.findGraphic("walk10.png"), nullptr);
  list.releaseSequence("walk09.png", 2);

  // run4.png is missing: a count of five holds nothing, an open count stops there.
  EXPECT_EQ(list.getGraphicSequence("run.png", 5), 0);
  EXPECT_EQ(list.getCount(), 0);
  EXPECT_EQ(DecodingGraphic::nLive, 0);
  EXPECT_EQ(list.getGraphicSequence("run.png", 0), 3);
  EXPECT_EQ(list.getGraphicSequence("run.png", 3), 3);
  list.releaseSequence("run.png", 3);
  list.releaseSequence("run.png", 3);
  EXPECT_EQ(list.getCount(), 0);

  EXPECT_EQ(list.getGraphicSequence("walk.png", -1), 0);
  // Counts no image could hold are refused at once.
  EXPECT_EQ(list.getGraphicSequence("walk.png", 1000000000), 0);
  EXPECT_EQ(list.getGraphicSequence("walk.png", 2), 2);
  list.releaseSequence("walk.png", 1000000000);
  EXPECT_EQ(list.getCount(), 2);
  list.releaseSequence("walk.png", 2);
  EXPECT_EQ(list.getGraphicSequence("walk", 0), 0);
  EXPECT_EQ(list.getGraphicSequence(".png", 0), 0);
  EXPECT_EQ(list.getGraphicSequence(nullptr, 0), 0);
  list.releaseSequence("walk", 3);
  list.releaseSequence(nullptr, 3);
  EXPECT_EQ(list.getCount(), 0);
}

// Where a sequence's pictures went: page (by order of first use, -1 for a
// texture of its own) and position.
struct Placement {
  int nPage;
  float fX, fY;
  bool operator==(const Placement &o) const { return nPage == o.nPage && fX == o.fX && fY == o.fY; }
};
std::ostream &operator<<(std::ostream &os, const Placement &p) {
  return os << "page " << p.nPage << " at " << p.fX << "," << p.fY;
}

std::vector<Placement> placements(KManagedGraphicList &list, const char *lpszFirst, int nCount,
                                  std::vector<DecodingGraphic *> *lpPages = nullptr) {
  std::vector<DecodingGraphic *> pages;
  std::vector<Placement> result;
  char szName[K_MAXPATH];
  strcpy(szName, lpszFirst);
  for (int i = 0; i < nCount; i++, KManagedGraphicList::incrementName(szName)) {
    KGraphic *lpGraphic = list.findGraphic(szName);
    DecodingGraphic *lpPage = lpGraphic ? pageOf(lpGraphic) : nullptr;
    if (!lpPage) {
      result.push_back({-1, 0, 0});
      continue;
    }
    size_t n = 0;
    while (n < pages.size() && pages[n] != lpPage) n++;
    if (n == pages.size()) pages.push_back(lpPage);
    result.push_back({(int)n, lpGraphic->_fSourceOffsetX, lpGraphic->_fSourceOffsetY});
  }
  if (lpPages) *lpPages = pages;
  return result;
}

TEST_F(PictureCache, SequencesPackOntoPagesLowestFirstWithGutters) {
  struct Case {
    const char *lpszFirst;
    int nCount;
    std::vector<Placement> expected;
  } cases[] = {
      // 300 px wide: one per row, lowest first (heights 40, 30, 20).
      {"row.png", 3, {{0, 2, 56}, {0, 2, 24}, {0, 2, 2}}},
      // 511 px wide: a texture of its own.
      {"big.png", 2, {{-1, 0, 0}, {0, 2, 2}}},
      // The third fits its row but not the page's bottom (254 + 259 > 512).
      {"tall.png", 3, {{0, 2, 2}, {0, 2, 254}, {1, 2, 2}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszFirst);
    ASSERT_EQ(list.getGraphicSequence(c.lpszFirst, c.nCount), c.nCount);
    int nBefore = DecodingGraphic::nLive;
    list.uploadSequence(c.lpszFirst, c.nCount, nullptr, nullptr, true, false, false, 40);
    std::vector<DecodingGraphic *> pages;
    EXPECT_EQ(placements(list, c.lpszFirst, c.nCount, &pages), c.expected);
    EXPECT_EQ(DecodingGraphic::nLive, nBefore + (int)pages.size());
    for (DecodingGraphic *lpPage : pages) {
      EXPECT_EQ(lpPage->nCommits, 1);
      EXPECT_EQ(lpPage->getWidth(), 512);
    }
    // Uploading again changes nothing.
    list.uploadSequence(c.lpszFirst, c.nCount, nullptr, nullptr, true, false, false, 40);
    EXPECT_EQ(DecodingGraphic::nLive, nBefore + (int)pages.size());
    list.releaseSequence(c.lpszFirst, c.nCount);
    EXPECT_EQ(DecodingGraphic::nLive, nBefore - c.nCount);
  }
}

TEST_F(PictureCache, APageHoldsItsPicturesPixelsAndGoesWithItsLastPicture) {
  ASSERT_EQ(list.getGraphicSequence("tall.png", 3), 3);
  list.uploadSequence("tall.png", 3, nullptr, nullptr, true, false, false, 40);
  std::vector<DecodingGraphic *> pages;
  placements(list, "tall.png", 3, &pages);
  ASSERT_EQ(pages.size(), 2u);
  const uint32_t *lpPixels = pages[0]->lpCommitted;
  ASSERT_NE(lpPixels, nullptr);
  // tall2.png (shade 7) at (2, 254): its corners, and the clear gutter around it.
  EXPECT_EQ(lpPixels[254 * 512 + 2], fixturePixel(0, 0, 7));
  EXPECT_EQ(lpPixels[(254 + 249) * 512 + 2 + 299], fixturePixel(299, 249, 7));
  EXPECT_EQ(lpPixels[254 * 512 + 1], 0u);
  EXPECT_EQ(lpPixels[253 * 512 + 2], 0u);
  EXPECT_EQ(lpPixels[(254 + 250) * 512 + 2], 0u);

  // Pages are not pictures: their name finds nothing and releases nothing.
  EXPECT_EQ(list.findGraphic(K_ATLAS_PAGE_NAME), nullptr);
  EXPECT_EQ(list.getGraphic(K_ATLAS_PAGE_NAME, true, true, false), nullptr);
  list.releaseGraphic(K_ATLAS_PAGE_NAME);
  list.releaseGraphic(pages[0]);
  EXPECT_EQ(DecodingGraphic::nLive, 5);

  // The first page goes with tall.png and tall2.png, the second with tall3.png.
  list.releaseGraphic("tall.png");
  EXPECT_EQ(DecodingGraphic::nLive, 4);
  list.releaseGraphic("tall2.png");
  EXPECT_EQ(DecodingGraphic::nLive, 2);
  list.releaseGraphic("tall3.png");
  EXPECT_EQ(DecodingGraphic::nLive, 0);
  EXPECT_EQ(list.getCount(), 0);
}

TEST_F(PictureCache, PicturesAlreadyResidentStayWhereTheyAre) {
  ASSERT_EQ(list.getGraphicSequence("big.png", 2), 2);
  DecodingGraphic *lpSmall = static_cast<DecodingGraphic *>(list.findGraphic("big2.png"));
  list.uploadGraphic(lpSmall, false);
  list.uploadSequence("big.png", 2, nullptr, nullptr, true, false, false, 40);
  EXPECT_EQ(lpSmall->nOwnUploads, 1);
  EXPECT_EQ(pageOf(lpSmall), nullptr);
  // Nothing was packed: no page stays behind.
  EXPECT_EQ(list.getCount(), 2);
  list.releaseSequence("big.png", 2);
}

TEST_F(PictureCache, ClearDeletesPicturesAndPages) {
  ASSERT_EQ(list.getGraphicSequence("row.png", 3), 3);
  list.uploadSequence("row.png", 3, nullptr, nullptr, true, false, false, 40);
  get("grid.png");
  EXPECT_EQ(list.getCount(), 5);
  list.clear();
  EXPECT_EQ(list.getCount(), 0);
  EXPECT_EQ(DecodingGraphic::nLive, 0);
  EXPECT_NE(get("grid.png"), nullptr);
}

// A window of the size the element tree asks for.
class TreeWindow : public KWindowPlaceholder {
public:
  TreeWindow() : KWindowPlaceholder(false, false, "Test: ") {}
  int32_t getWindowWidth() override { return 800; }
  int32_t getWindowHeight() override { return 600; }
};

TEST_F(PictureCache, UploadingASequenceFillsAnImagesFramesAndVisual) {
  TreeWindow window;
  KUIElement::initialize(&window);
  KUIImage *lpImage = new KUIImage(KUIElement::getRootElement());
  int32_t nFirst = lpImage->getFrameCount();

  ASSERT_EQ(list.getGraphicSequence("walk.png", 4), 4);
  list.uploadSequence("walk.png", 4, lpImage, "walking", false, true, true, 50);
  EXPECT_EQ(lpImage->getFrameCount(), nFirst + 4);
  char szName[K_MAXPATH] = "walk.png";
  for (int32_t i = 0; i < 4; i++, KManagedGraphicList::incrementName(szName)) {
    SCOPED_TRACE(szName);
    KUIImageFrame frame;
    ASSERT_TRUE(lpImage->getFrameData(nFirst + i, &frame));
    EXPECT_EQ(frame.lpGraphic, list.findGraphic(szName));
    EXPECT_EQ(frame.rcSrcCoord.x2, 10);
    EXPECT_EQ(frame.rcSrcCoord.y2, 7 + i);  // walk.png is 7 rows high, each next one more
    EXPECT_EQ(frame.lpHitMask, nullptr);
  }
  KUIImageVisual visual;
  ASSERT_TRUE(lpImage->getVisualData("walking", &visual));
  EXPECT_EQ(visual.nStartFrameIdx, nFirst);
  EXPECT_EQ(visual.nEndFrameIdx, nFirst + 3);
  EXPECT_EQ(visual.fFrameDuration, 50);
  EXPECT_FALSE(visual.bGoForward);
  EXPECT_TRUE(visual.bLoops);
  EXPECT_TRUE(visual.bPingPongs);

  // A count no image can hold is refused before anything is touched.
  list.uploadSequence("walk.png", 1000000000, lpImage, "walking", true, false, false, 40);
  EXPECT_EQ(lpImage->getFrameCount(), nFirst + 4);
  KUIElement::cleanup();
  list.releaseSequence("walk.png", 4);
}

}  // namespace
