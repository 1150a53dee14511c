// Damaged input to the sample game on Direct3D 9: a save that cannot be
// restored resets the game and stays as it was on disk; a picture missing
// from the archive ends the game through its alert box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/player/play/play_harness.h"
#include "tests/player/play/sample_game.h"
#include "tests/support/test_files.h"
#include "tests/support/wide_text.h"

namespace {

bool fileExists(const std::string &path) { return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// The title's button to the garden: the title logs its press, the garden its entry.
void enterGarden(PlayGame &game) {
  ASSERT_TRUE(game.clickUntilLogged(384, 480, "Game data: pressed GardenButton")) << game.log();
  ASSERT_TRUE(game.waitForLog("Game data: enter garden")) << game.log();
}

// The overlay's hint line, "F9 saves the game, F10 loads it", drawn over the
// title's gradient: pixels of its glyphs differ from the gradient's colour of
// their row far right of the line's end.
int64_t hintPixels(const PlayPicture &picture) {
  int64_t nCount = 0;
  for (int32_t y = 992; y < 1012; y++)
    for (int32_t x = 14; x < 500; x++)
      if (!picture.matches(x, y, picture.at(600, y), 48)) nCount++;
  return nCount;
}

TEST(PlaySampleBadInput, ADamagedSaveResetsToTheStartLayersAndStaysAsItWas) {
  preparePlayState("dx9");
  std::string folder = makePlayFolder("damaged", sampleArchive());
  {
    PlayGame game(folder);
    ASSERT_NO_FATAL_FAILURE(waitForTitle(game));
    ASSERT_NO_FATAL_FAILURE(enterGarden(game));
    ASSERT_TRUE(game.pressKeyUntil(VK_F9, [] { return fileExists(playSaveFile(1)); })) << game.log();
    EXPECT_EQ(game.close(), 0u);
  }
  std::vector<DamagedSave> cases = damagedSaves(readFile(playSaveFile(1)));
  ASSERT_FALSE(cases.empty()) << "the save cannot be read";

  for (const DamagedSave &c : cases) {
    SCOPED_TRACE(c.lpszWhat);
    preparePlayState("dx9", true);
    ASSERT_TRUE(writeFile(playSaveFile(1), c.bytes));
    PlayGame game(folder);
    ASSERT_NO_FATAL_FAILURE(waitForTitle(game));
    ASSERT_NO_FATAL_FAILURE(enterGarden(game));
    ASSERT_TRUE(game.pressKeyUntilLogged(VK_F10, "Game: failed to restore state, resetting")) << game.log();
    // The start scene enters again in layer 0, the overlay stays drawn above it.
    ASSERT_NO_FATAL_FAILURE(waitForTitle(game, 2));
    EXPECT_EQ(game.countInLog("Game data: enter title"), 2) << game.log();
    // The garden is left without running its entry script once more.
    EXPECT_EQ(game.countInLog("Game data: enter garden"), 1) << game.log();
    PlayPicture picture = game.screen();
    expectRegion(picture, kTitleProbe);
    EXPECT_GT(hintPixels(picture), 200) << "no hint line of the overlay";
    EXPECT_EQ(readFile(playSaveFile(1)), c.bytes) << "the damaged file was changed";
    EXPECT_EQ(game.close(), 0u);
    EXPECT_EQ(unexpectedErrors(game), std::vector<std::string>()) << game.log();
  }
}

TEST(PlaySampleBadInput, AMissingPictureEndsTheGameWithItsAlert) {
  preparePlayState("dx9");
  PlayGame game(makePlayFolder("missing", sampleTestArchive("missing_title_atlas.pak")));
  expectEndedOnMissingFile(game, "scene_title_atlas1.bmp");
}

}  // namespace
