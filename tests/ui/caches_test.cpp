// The game's shared caches: fonts shared by name and size, references and
// releases, and the text element's hold on a cached font.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/KMiscTools.h"
#include "core/KQEL.h"
#include "media/KSound.h"
#include "media/KVideo.h"
#include "resource/KResource.h"
#include "tests/support/test_files.h"
#include "tests/ui/test_game.h"
#include "text/KTrueText.h"
#include "ui/KUIText.h"
#include "tests/ui/ui_test_support.h"
#include "tests/support/build_paths.h"

namespace {

// Both builds read the same installed font: under Wine, drive Z: is the root of the Unix file
// system.
std::string dejaVuSans() {
#ifdef _WIN32
  return readFile("Z:/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
#else
  return readFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
#endif
}

std::string videoFixture(const char *lpszName) { return readFile(std::string(VIDEO_FIXTURES) + "/" + lpszName); }

// A game whose caches read from the work folder, where the program runs.
class Caches : public UITree {
protected:
  // The font is copied into the work folder under a plain name, so the tests can ask the cache for
  // "Sans.ttf" without a path.
  void SetUp() override {
    UITree::SetUp();
    KMiscTools::initMiscTools();
    KResource::createDirectArchive();
    ASSERT_TRUE(writeFile(workFile("Sans.ttf"), dejaVuSans()));
    lpGame = new TestGame();
    lpFonts = lpGame->getFonts();
  }
  // The list belongs to the game, so it is cleared before the game is deleted. Both factories are
  // reset because they are registered globally: a test that expects no video factory would
  // otherwise find the one an earlier test left.
  void TearDown() override {
    lpFonts->clear();
    KQEL::registerNewKVideo(nullptr);
    KQEL::registerNewKSound(nullptr);
    delete lpGame;
    KTextFace::releaseTextBatch();
    UITree::TearDown();
  }

  TestGame *lpGame = nullptr;
  // Borrowed from lpGame and valid only until the game is deleted; the fixture never deletes it.
  KManagedFontList *lpFonts = nullptr;
};

// Two requests for size 20 leave that entry with two references and size 30 adds a second entry
// with one. A font that fails to load adds no entry, so the count stays at 2.
TEST_F(Caches, FontsAreSharedByNameAndSize) {
  KTrueText *lpFont = lpFonts->getFont("Sans.ttf", 20);
  ASSERT_NE(lpFont, nullptr);
  // The six extra arguments differ from the first call's defaults and still the same font comes
  // back: only name and size form the key.
  EXPECT_EQ(lpFonts->getFont("SANS.TTF", 20, 1, 2, 3, 4, 5, 6), lpFont) << "names match without case";
  KTrueText *lpOther = lpFonts->getFont("Sans.ttf", 30);
  ASSERT_NE(lpOther, nullptr);
  EXPECT_NE(lpOther, lpFont);
  EXPECT_GT(lpOther->getHeight(), lpFont->getHeight());
  EXPECT_EQ(lpFonts->getCount(), 2);
  EXPECT_EQ(lpFonts->getFont("Missing.ttf", 20), nullptr);
  EXPECT_EQ(lpFonts->getCount(), 2);

  // Unknown names and sizes change nothing; the last release deletes.
  lpFonts->releaseFont("Missing.ttf", 20);
  lpFonts->releaseFont("Sans.ttf", 21);
  EXPECT_EQ(lpFonts->getCount(), 2);
  // The first of two releases takes the references from 2 to 1, so the entry stays; the next one
  // takes them to 0 and removes it.
  lpFonts->releaseFont("sans.ttf", 20);
  EXPECT_EQ(lpFonts->getCount(), 2);
  lpFonts->releaseFont("Sans.ttf", 20);
  EXPECT_EQ(lpFonts->getCount(), 1);
  // One release too many finds no entry of that size and must not touch the remaining font of size
  // 30.
  lpFonts->releaseFont("Sans.ttf", 20);
  EXPECT_EQ(lpFonts->getCount(), 1);
  EXPECT_EQ(lpFonts->getHead()->_lpFont, lpOther);
  EXPECT_EQ(lpFonts->getFont("Sans.ttf", 20) == nullptr, false) << "loaded again after its last release";
}

// The two references taken here last through the whole test. Without them a release could bring a
// count to 0 and delete the font while another thread expects the same pointer back.
TEST_F(Caches, ThreadsShareFontsThroughTheLock) {
  KTrueText *held[2] = {lpFonts->getFont("Sans.ttf", 20), lpFonts->getFont("Sans.ttf", 21)};
  ASSERT_NE(held[0], nullptr);
  ASSERT_NE(held[1], nullptr);
  std::atomic<int> nMismatches(0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; i++) {
        // The size alternates between 20 and 21, and t shifts the start: threads 0 and 2 begin
        // with size 20 while 1 and 3 begin with 21, so both entries are in use at the same time.
        int k = (i + t) % 2;
        if (lpFonts->getFont("SANS.ttf", 20 + k) != held[k]) nMismatches++;
        lpFonts->releaseFont("sans.TTF", 20 + k);
      }
    });
  }
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(nMismatches.load(), 0);
  ASSERT_EQ(lpFonts->getCount(), 2);
  // Every get in the threads was paired with a release, so only the reference taken at the start
  // remains on each font. A lost update to a count would show here.
  EXPECT_EQ(lpFonts->getHead()->_nRefCount, 1);
  EXPECT_EQ(lpFonts->getTail()->_nRefCount, 1);
}

// The first call fixes the folder and the second is ignored. If "elsewhere" had taken effect, the
// font in the work folder would not be found.
TEST_F(Caches, TheBaseFolderIsSetOnce) {
  EXPECT_FALSE(lpFonts->isBaseFolderSet());
  lpFonts->setBaseFolder("");
  lpFonts->setBaseFolder("elsewhere");
  EXPECT_TRUE(lpFonts->isBaseFolderSet());
  EXPECT_STREQ(lpFonts->getBaseFolder(), "");
  EXPECT_NE(lpFonts->getFont("Sans.ttf", 12), nullptr);
}

// References are followed through the life of two elements: 1 after the first is built, 2 after
// the copy, 1 once the original is deleted, and 0, with the entry gone, after the copy is deleted
// too.
TEST_F(Caches, TextElementsHoldTheirCachedFontAndCopiesHoldTheirOwn) {
  KUIText *lpText = new KUIText(nullptr, 5, 6, "label", "", "Sans.ttf", 24, K_UITEXT_CENTER, K_UIELEMENT_BOTTOM);
  ASSERT_NE(lpText->getTextFont(), nullptr);
  EXPECT_EQ(lpText->getTextFlow(), K_UITEXT_CENTER);
  EXPECT_EQ(lpText->getTextVertAlignMode(), K_UIELEMENT_BOTTOM);
  EXPECT_EQ(lpText->getPositionX(), 5.0f);
  EXPECT_STREQ(lpText->getName(), "label");
  ASSERT_EQ(lpFonts->getCount(), 1);
  EXPECT_EQ(lpFonts->getHead()->_nRefCount, 1);

  KUIText *lpCopy = new KUIText(nullptr);
  lpCopy->copyFromTemplate(lpText);
  lpCopy->copyFromTemplate(lpText);  // a second copy of the same font takes no second reference
  EXPECT_EQ(lpCopy->getTextFont(), lpText->getTextFont());
  EXPECT_EQ(lpFonts->getHead()->_nRefCount, 2);
  delete lpText;
  ASSERT_EQ(lpFonts->getCount(), 1) << "the copy keeps the font alive";
  EXPECT_EQ(lpCopy->getTextFont(), lpFonts->getHead()->_lpFont);
  delete lpCopy;
  EXPECT_EQ(lpFonts->getCount(), 0);

  // A font file that cannot be loaded leaves the element without a font.
  KUIText *lpBare = new KUIText(nullptr, 0, 0, "", "text", "Missing.ttf", 24);
  EXPECT_EQ(lpBare->getTextFont(), nullptr);
  EXPECT_STREQ(lpBare->getText(), "text");
  delete lpBare;
}

// A video that opens any file whose bytes begin as an Ogg page, without
// decoding, and remembers what it was asked to open.
class ProbeVideo : public KVideo {
public:
  static KVideoBase *create() { return new ProbeVideo; }
  // The name is recorded before the file is looked at, so failed attempts are listed as well. The
  // companion and sound are only remembered, not owned, and the probe never deletes them.
  bool openVideo(const char *lpszFileName, bool bPreload, KVideo *lpAlphaVideo, KSound *lpSound, bool bLoop,
                 bool bBuildIndex, int32_t nFormat) override {
    opened.push_back(lpszFileName);
    lpCompanion = lpAlphaVideo;
    lpGivenSound = lpSound;
    // Content shorter than four bytes, even none, simply compares unequal and counts as a failed
    // open.
    return readFile(lpszFileName).compare(0, 4, "OggS") == 0;
  }
  void pause() override { bPaused = true; }
  bool isPaused() override { return bPaused; }

  // Shared by all probes because a companion and its main clip are separate objects, and the order
  // in which they were opened matters. It grows until a test clears it.
  static std::vector<std::string> opened;
  KVideo *lpCompanion = nullptr;
  KSound *lpGivenSound = nullptr;
  bool bPaused = false;
};
std::vector<std::string> ProbeVideo::opened;

// The file part of a composed path.
std::string fileName(const std::string &path) { return path.substr(path.find_last_of("/\\") + 1); }

TEST_F(Caches, VideosAreSharedByNameAndOpenedPaused) {
  ASSERT_TRUE(writeFile(workFile("Clip.ogv"), videoFixture("red.ogv")));
  KManagedVideoList *lpVideos = lpGame->getVideos();
  EXPECT_EQ(lpVideos->getVideo("Clip.ogv", false), nullptr) << "no video factory registered";
  KQEL::registerNewKVideo(ProbeVideo::create);
  KVideo *lpVideo = lpVideos->getVideo("Clip.ogv", true, 1, 2, 3, 4);
  ASSERT_NE(lpVideo, nullptr);
  // A probe starts out unpaused, so this holds only if the cache itself called pause() after
  // opening.
  EXPECT_TRUE(lpVideo->isPaused());
  EXPECT_EQ(lpVideos->getVideo("CLIP.OGV", false), lpVideo);
  ASSERT_EQ(lpVideos->getCount(), 1);
  EXPECT_EQ(lpVideos->getHead()->_lpAlpha, nullptr) << "no companion file";

  // Names that are not cached change nothing; releases by name and by video count alike.
  lpVideos->releaseVideo("Other.ogv");
  // The cast picks the overload that takes a video; a bare nullptr would fit the one that takes a
  // name just as well.
  lpVideos->releaseVideo((KVideo *)nullptr);
  EXPECT_EQ(lpVideos->getHead()->_nRefCount, 2);
  // Two requests made two references: this release by pointer leaves one, and the release by name
  // below drops the last and removes the entry.
  lpVideos->releaseVideo(lpVideo);
  EXPECT_EQ(lpVideos->getCount(), 1);
  lpVideos->releaseVideo("clip.OGV");
  EXPECT_EQ(lpVideos->getCount(), 0);
}

// Only the exact lower-case ending ".ogv" leads to "_a.ogv". Other spellings of it, and ".ogg",
// lead to "_a.ogg", while any other ending or none means that no companion is tried.
TEST_F(Caches, TheNameAsWrittenChoosesTheCompanionsEnding) {
  KQEL::registerNewKVideo(ProbeVideo::create);
  struct Case {
    const char *lpszName, *lpszCompanionTried;
  } cases[] = {{"Lower.ogv", "Lower_a.ogv"}, {"Upper.OGV", "Upper_a.ogg"}, {"Mixed.oGv", "Mixed_a.ogg"},
               {"Sound.ogg", "Sound_a.ogg"}, {"Clip.mkv", nullptr},        {"NoDot", nullptr}};
  KManagedVideoList *lpVideos = lpGame->getVideos();
  for (const Case &c : cases) {
    ASSERT_TRUE(writeFile(workFile(c.lpszName), videoFixture("red.ogv")));
    if (c.lpszCompanionTried) {
      ASSERT_TRUE(writeFile(workFile(c.lpszCompanionTried), videoFixture("grey.ogv")));
    }
    // Emptied for each case, so that the sizes and positions checked below belong to this request
    // alone.
    ProbeVideo::opened.clear();
    KVideo *lpVideo = lpVideos->getVideo(c.lpszName, false);
    ASSERT_NE(lpVideo, nullptr) << c.lpszName;
    KManagedVideo *lpEntry = lpVideos->getTail();
    if (c.lpszCompanionTried) {
      // The companion is opened first, since the main clip's openVideo receives it as an argument.
      ASSERT_EQ(ProbeVideo::opened.size(), 2u);
      EXPECT_EQ(fileName(ProbeVideo::opened[0]), c.lpszCompanionTried);
      ASSERT_NE(lpEntry->_lpAlpha, nullptr);
      EXPECT_EQ(static_cast<ProbeVideo *>(lpVideo)->lpCompanion, lpEntry->_lpAlpha);
    } else {
      EXPECT_EQ(ProbeVideo::opened.size(), 1u) << c.lpszName;
      EXPECT_EQ(lpEntry->_lpAlpha, nullptr);
    }
    // The main clip is the last one opened in both branches: second after a companion, or the only
    // one.
    EXPECT_EQ(fileName(ProbeVideo::opened.back()), c.lpszName);
    // The only reference goes, so the list is empty again and getTail() in the next case finds
    // that case's entry.
    lpVideos->releaseVideo(lpVideo);
  }
  EXPECT_EQ(lpVideos->getCount(), 0);
}

// Three outcomes are covered: a main file that fails after its companion could be opened, a file
// that does not exist, and a clip that opens with a sound attached. The failures must leave no
// entry in the list.
TEST_F(Caches, AVideoThatCannotOpenTakesItsSoundAndCompanionWithIt) {
  // The sanitizer's leak check sees anything left behind.
  ASSERT_TRUE(writeFile(workFile("Broken_a.ogv"), videoFixture("grey.ogv")));
  ASSERT_TRUE(writeFile(workFile("Broken.ogv"), "not a video"));
  ASSERT_TRUE(writeFile(workFile("Sounding.ogv"), videoFixture("red.ogv")));
  KQEL::registerNewKVideo(ProbeVideo::create);
  KQEL::registerNewKSound(KSound::createInstance);
  KManagedVideoList *lpVideos = lpGame->getVideos();
  EXPECT_EQ(lpVideos->getVideo("Broken.ogv", false), nullptr);
  EXPECT_EQ(lpVideos->getVideo("Missing.ogv", false), nullptr);
  EXPECT_EQ(lpVideos->getCount(), 0);
  KVideo *lpVideo = lpVideos->getVideo("Sounding.ogv", false);
  ASSERT_NE(lpVideo, nullptr);
  // With a sound factory registered, the cache creates a sound and hands it to openVideo.
  EXPECT_NE(static_cast<ProbeVideo *>(lpVideo)->lpGivenSound, nullptr);
  EXPECT_EQ((KSoundBase *)lpVideo->getKSound(), nullptr) << "the probe keeps no sound of its own";
  lpVideos->releaseVideo("Sounding.ogv");
}

#ifdef _WIN32
// The real decoder, which the native build's checks cannot run (the Theora
// library computes member offsets through a null pointer).
TEST_F(Caches, ARealClipOpensPausedWithItsCompanion) {
  // The upper-case ending makes the cache look for "Real_a.ogg", so the companion is written under
  // that name.
  ASSERT_TRUE(writeFile(workFile("Real.OGV"), videoFixture("red.ogv")));
  ASSERT_TRUE(writeFile(workFile("Real_a.ogg"), videoFixture("grey.ogv")));
  KQEL::registerNewKVideo(KVideo::createInstance);
  KManagedVideoList *lpVideos = lpGame->getVideos();
  KVideo *lpVideo = lpVideos->getVideo("Real.OGV", false);
  ASSERT_NE(lpVideo, nullptr);
  EXPECT_TRUE(lpVideo->isPaused());
  EXPECT_EQ(lpVideo->getFrameWidth(), 64.0f);
  EXPECT_NE(lpVideos->getHead()->_lpAlpha, nullptr);
  lpVideos->releaseVideo(lpVideo);
  EXPECT_EQ(lpVideos->getCount(), 0);
}
#endif

}  // namespace
