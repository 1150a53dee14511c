// The game's shared caches: fonts shared by name and size, references and
// releases, and the text element's hold on a cached font.
#include <gtest/gtest.h>

#include <string>

#include "core/KMiscTools.h"
#include "resource/KResource.h"
#include "tests/support/test_files.h"
#include "tests/ui/test_game.h"
#include "text/KTrueText.h"
#include "ui/KUIText.h"
#include "tests/ui/ui_test_support.h"

namespace {

std::string dejaVuSans() {
#ifdef _WIN32
  return readFile("Z:/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
#else
  return readFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
#endif
}

// A game whose caches read from the work folder, where the program runs.
class Caches : public UITree {
protected:
  void SetUp() override {
    UITree::SetUp();
    KMiscTools::initMiscTools();
    KResource::createDirectArchive();
    ASSERT_TRUE(writeFile(workFile("Sans.ttf"), dejaVuSans()));
    lpGame = new TestGame();
    lpFonts = lpGame->getFonts();
  }
  void TearDown() override {
    lpFonts->clear();
    delete lpGame;
    KTextFace::releaseTextBatch();
    UITree::TearDown();
  }

  TestGame *lpGame = nullptr;
  KManagedFontList *lpFonts = nullptr;
};

TEST_F(Caches, FontsAreSharedByNameAndSize) {
  KTrueText *lpFont = lpFonts->getFont("Sans.ttf", 20);
  ASSERT_NE(lpFont, nullptr);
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
  lpFonts->releaseFont("sans.ttf", 20);
  EXPECT_EQ(lpFonts->getCount(), 2);
  lpFonts->releaseFont("Sans.ttf", 20);
  EXPECT_EQ(lpFonts->getCount(), 1);
  lpFonts->releaseFont("Sans.ttf", 20);
  EXPECT_EQ(lpFonts->getCount(), 1);
  EXPECT_EQ(lpFonts->getHead()->_lpFont, lpOther);
  EXPECT_EQ(lpFonts->getFont("Sans.ttf", 20) == nullptr, false) << "loaded again after its last release";
}

TEST_F(Caches, TheBaseFolderIsSetOnce) {
  EXPECT_FALSE(lpFonts->isBaseFolderSet());
  lpFonts->setBaseFolder("");
  lpFonts->setBaseFolder("elsewhere");
  EXPECT_TRUE(lpFonts->isBaseFolderSet());
  EXPECT_STREQ(lpFonts->getBaseFolder(), "");
  EXPECT_NE(lpFonts->getFont("Sans.ttf", 12), nullptr);
}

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

}  // namespace
