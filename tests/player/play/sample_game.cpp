/*
 * The play tests share these helpers: waitForTitle brings a started game to a settled title,
 * expectRegion then judges a picture of its screen, and unexpectedErrors sifts its log.
 */
#include "tests/player/play/sample_game.h"

#include <gtest/gtest.h>

#include "tests/support/build_paths.h"

const SampleRegion kTitleProbe = {"the title's top left probe", 32, 32, 64, 64, 0xC03030};

std::string sampleArchive() { return std::string(SAMPLE_GAME) + "/data.pak"; }

std::string sampleTestArchive(const std::string &name) { return std::string(SAMPLE_TEST_DATA) + "/" + name; }

void expectRegion(const PlayPicture &picture, const SampleRegion &region, int32_t nTolerance) {
  int64_t nWrong = 0;
  int32_t xWrong = 0, yWrong = 0;
  // Only the first wrong pixel is remembered, so a failure prints one place and a count. For
  // kTitleProbe both x and y run from 36 to 91.
  for (int32_t y = region.y + 4; y < region.y + region.nHeight - 4; y++)
    for (int32_t x = region.x + 4; x < region.x + region.nWidth - 4; x++)
      if (!picture.matches(x, y, region.nColor, nTolerance) && nWrong++ == 0) {
        xWrong = x;
        yWrong = y;
      }
  EXPECT_EQ(nWrong, 0) << region.lpszWhat << ": first at " << xWrong << "," << yWrong << " is " << std::hex
                       << picture.at(xWrong, yWrong) << ", not " << region.nColor;
}

void waitForTitle(PlayGame &game, int32_t nCount) {
  ASSERT_TRUE(game.waitForWindow()) << game.log();
  ASSERT_TRUE(game.waitForLog("Game data: checkpoint title", nCount)) << game.log();
  game.waitPumps(4);
}

std::vector<std::string> unexpectedErrors(const PlayGame &game) {
  std::vector<std::string> lines;
  // A line is dropped only if it holds both pieces; another music file that cannot be opened still
  // counts.
  for (const std::string &line : game.errorLines())
    if (line.find("Music: cannot open '") == std::string::npos || line.find("music_mp3") == std::string::npos)
      lines.push_back(line);
  return lines;
}
