// The sample game on Direct3D 11, through the game's test build fixed on that
// back end: it starts full screen with the "renderer" setting left at "dx9",
// answers a click and ends cleanly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/player/play/play_harness.h"
#include "tests/player/play/sample_game.h"
#include "tests/support/build_paths.h"

namespace {

void startOnD3D11(PlayGame &game) {
  ASSERT_NO_FATAL_FAILURE(waitForTitle(game));
  for (const char *lpszLine : {"D3D11: creating 768x1024 game window", "D3D11: device created successfully",
                               "D3D11: rendering resources created successfully"})
    EXPECT_EQ(game.countInLog(lpszLine), 1) << lpszLine << "\n" << game.log();
  for (const char *lpszOther : {"D3D9: ", "D3D8: ", "OpenGL: "}) EXPECT_EQ(game.countInLog(lpszOther), 0) << game.log();
}

TEST(PlaySampleD3D11, StartsFullScreenAnswersAClickAndEnds) {
  preparePlayState("dx9");
  PlayGame game(makePlayFolder("d3d11", sampleArchive(), ORVANE_D3D11_EXE));
  ASSERT_NO_FATAL_FAILURE(startOnD3D11(game));
  // The 768 x 1024 window does not fit the test's display: full screen.
  RECT client = {};
  GetClientRect(game.hWindow, &client);
  EXPECT_EQ(client.right, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(client.bottom, GetSystemMetrics(SM_CYSCREEN));

  ASSERT_TRUE(game.clickUntilLogged(384, 480, "Game data: pressed GardenButton")) << game.log();
  ASSERT_TRUE(game.waitForLog("Game data: enter garden")) << game.log();
  EXPECT_EQ(game.close(), 0u);
  EXPECT_EQ(unexpectedErrors(game), std::vector<std::string>()) << game.log();
}

TEST(PlaySampleD3D11, DrawsTheTitleOnScreen) {
  preparePlayState("dx9");
  PlayGame game(makePlayFolder("d3d11_title", sampleArchive(), ORVANE_D3D11_EXE));
  ASSERT_NO_FATAL_FAILURE(startOnD3D11(game));
  expectRegion(game.screen(), kTitleProbe);
  EXPECT_EQ(game.close(), 0u);
}

}  // namespace
