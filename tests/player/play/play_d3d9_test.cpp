// The game itself, orvane.exe, played under Wine on Direct3D 9 with the test
// rooms of make_play_data.sh: real pointer input on its window, the function
// keys through the system's input, checkpoint pictures saved by its scripts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/player/play/play_harness.h"
#include "tests/support/build_paths.h"
#include "tests/support/test_files.h"
#include "tests/support/wide_text.h"

namespace {

const uint32_t kBlue = 0x0000ff, kGreen = 0x00ff00, kRed = 0xff0000, kOrange = 0xff8000, kYellow = 0xffff00,
               kMagenta = 0xff00ff, kBlack = 0x000000;

struct Probe {
  const char *lpszWhat;
  int32_t x, y;
  uint32_t nColor;
};

void expectProbes(const PlayPicture &picture, const std::vector<Probe> &probes, const char *lpszPicture) {
  ASSERT_EQ(picture.nWidth, 768) << lpszPicture;
  ASSERT_EQ(picture.nHeight, 1024) << lpszPicture;
  for (const Probe &probe : probes)
    EXPECT_TRUE(picture.matches(probe.x, probe.y, probe.nColor))
        << lpszPicture << ": " << probe.lpszWhat << " at " << probe.x << "," << probe.y << " is " << std::hex
        << picture.at(probe.x, probe.y) << ", not " << probe.nColor;
}

// The start room: the blue background, the overlay's camera above it, the
// door, and the badge, a child listed before its parent, drawn on the door.
const std::vector<Probe> kBlueRoom = {{"background", 700, 300, kBlue},   {"camera (layer 1)", 120, 50, kRed},
                                      {"door", 450, 750, kOrange},        {"badge on the door", 336, 752, kYellow},
                                      {"background below the door", 384, 900, kBlue}};

std::string archive(const char *lpszName) { return std::string(PLAY_DATA) + "/" + lpszName; }

bool fileExists(const std::string &path) { return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// F9: the game saves in slot 1.
bool save(PlayGame &game) {
  return game.pressKeyUntil(VK_F9, [] { return fileExists(playSaveFile(1)); });
}

// Waits for the start room; F2 turns the game's action log on, whose lines
// tell what went wrong when a case fails.
void expectStarted(PlayGame &game) {
  ASSERT_TRUE(game.waitForWindow()) << game.log();
  ASSERT_TRUE(game.waitForLog("play: enter blue")) << game.log();
  ASSERT_TRUE(game.pressKeyUntilLogged(VK_F2, "Game: action log on")) << game.log();
}

void expectCleanEnd(PlayGame &game) {
  EXPECT_EQ(game.close(), 0u);
  EXPECT_EQ(game.errorLines(), std::vector<std::string>()) << game.log();
}

// Blue room, door, green room, key onto the lock, save; then a second start
// restores the same picture.
TEST(PlayD3D9, PlaysBothRoomsThenASecondStartRestoresTheSave) {
  preparePlayState("dx9");
  std::string folder = makePlayFolder("play", archive("data.pak"));
  PlayPicture saved;
  {
    PlayGame game(folder);
    ASSERT_NO_FATAL_FAILURE(expectStarted(game));
    EXPECT_GT(game.countInLog("D3D9: "), 0) << game.log();
    EXPECT_EQ(game.countInLog("OpenGL: "), 0) << game.log();
    expectProbes(game.checkpoint("blue"), kBlueRoom, "blue room");

    ASSERT_TRUE(game.clickUntilLogged(450, 750, "Game: door: switch to scene 'green'")) << game.log();
    ASSERT_TRUE(game.waitForLog("play: enter green")) << game.log();
    std::string log = game.log();
    size_t nLeave = log.find("play: leave blue"), nEnter = log.find("play: enter green");
    ASSERT_NE(nLeave, std::string::npos) << log;
    EXPECT_LT(nLeave, nEnter) << log;

    // The key follows the pointer to the lock; dropped there it runs the
    // lock's "drop:key" slot, and goes home.
    ASSERT_TRUE(game.dragUntilLogged({{132, 832}, {300, 800}, {564, 764}}, 8, "play: drop:key on lock"))
        << game.log();
    saved = game.checkpoint("green");
    expectProbes(saved,
                 {{"background", 700, 300, kGreen},
                  {"camera", 120, 50, kRed},
                  {"key back home", 132, 832, kMagenta},
                  {"lock at its second key", 564, 764, kBlue}},
                 "green room after the drop");

    EXPECT_TRUE(save(game)) << game.log();
    expectCleanEnd(game);
  }

  preparePlayState("dx9", true);
  PlayGame game(folder);
  ASSERT_NO_FATAL_FAILURE(expectStarted(game));
  ASSERT_TRUE(game.pressKeyUntilLogged(VK_F10, "play: leave blue")) << game.log();
  ASSERT_TRUE(game.waitForLog("play: enter green")) << game.log();

  PlayPicture restored = game.checkpoint("green");
  expectProbes(restored, {{"lock at its second key", 564, 764, kBlue}}, "restored");
  // The engine draws its own pointer where the pointer is: a few hundred
  // pixels may differ, nothing more.
  EXPECT_LE(restored.countDifferent(saved, 8), 768 * 1024 / 1000) << "the restored picture differs from the saved one";

  // Zoomed out by the wheel, layer 0's container no longer covers the
  // window: the player fills the bars black around the smaller room. The
  // turn (three notches) holds the room at 0.8 of its size about the
  // wheel's point, 384,600, while records come: the room spans 77 to 691
  // across and 120 to 939 down. Once the zoom ends the room springs back,
  // its zoom and scroll easing to rest, the bars narrowing and moving: the
  // picture checked is one of the held zoom, told by the room's four edges.
  int64_t nAll = (int64_t)768 * 1024;
  const std::vector<Probe> kHeldZoomEdges = {
      {"bar left of the room", 60, 600, kBlack},  {"room at its left edge", 92, 600, kGreen},
      {"room at its right edge", 676, 600, kGreen}, {"bar right of the room", 708, 600, kBlack},
      {"bar above the room", 384, 100, kBlack},   {"room at its top edge", 384, 140, kGreen},
      {"room at its bottom edge", 384, 920, kGreen}, {"bar below the room", 384, 960, kBlack}};
  auto isHeldZoom = [&](const PlayPicture &p) {
    for (const Probe &probe : kHeldZoomEdges)
      if (!p.matches(probe.x, probe.y, probe.nColor)) return false;
    return true;
  };
  auto isAtRest = [&](const PlayPicture &p) { return p.countDifferent(restored, 8) <= nAll / 1000; };
  PlayPicture zoomed = game.whileZoomed(384, 600, -360, isHeldZoom, isAtRest);
  expectProbes(zoomed, kHeldZoomEdges, "zoomed out at the turn's zoom");
  expectProbes(zoomed, {{"top left bar", 4, 4, kBlack}, {"bottom right bar", 763, 1019, kBlack}, {"camera", 120, 50, kRed}},
               "zoomed out");
  int64_t nRoom = zoomed.countMatching(kGreen);
  EXPECT_GT(nRoom, nAll / 10) << "the room is gone";
  EXPECT_LT(nRoom, nAll * 9 / 10) << "the room was not made smaller";
  EXPECT_GT(zoomed.countMatching(kBlack, 2), nAll / 20) << "no black bars";
  expectCleanEnd(game);
}

// A damaged save: the restore fails with its line, the game is back at its
// start (the blue room, the overlay in layer 1), and the file is untouched.
TEST(PlayD3D9, ADamagedSaveResetsTheGameAndStaysAsItWas) {
  preparePlayState("dx9");
  std::string folder = makePlayFolder("damaged", archive("data.pak"));
  {
    PlayGame game(folder);
    ASSERT_NO_FATAL_FAILURE(expectStarted(game));
    expectProbes(game.checkpoint("blue"), kBlueRoom, "blue room");  // faded in
    ASSERT_TRUE(game.clickUntilLogged(450, 750, "Game: door: switch to scene 'green'")) << game.log();
    ASSERT_TRUE(game.waitForLog("play: enter green")) << game.log();
    ASSERT_TRUE(save(game)) << game.log();
    expectCleanEnd(game);
  }
  std::string good = readFile(playSaveFile(1));
  ASSERT_GT(good.size(), 1488u);
  std::vector<DamagedSave> cases = damagedSaves(good);
  ASSERT_FALSE(cases.empty()) << "the save cannot be read";
  for (const DamagedSave &c : cases) {
    SCOPED_TRACE(c.lpszWhat);
    preparePlayState("dx9", true);
    ASSERT_TRUE(writeFile(playSaveFile(1), c.bytes));
    PlayGame game(folder);
    ASSERT_NO_FATAL_FAILURE(expectStarted(game));
    ASSERT_TRUE(game.pressKeyUntilLogged(VK_F10, "Game: failed to restore state, resetting")) << game.log();
    expectProbes(game.checkpoint("blue"), kBlueRoom, c.lpszWhat);
    EXPECT_EQ(game.countInLog("play: enter green"), 0) << game.log();
    // The blue room, taken out and put back by the reset, is entered once more.
    EXPECT_EQ(game.countInLog("play: leave blue"), 1) << game.log();
    EXPECT_EQ(game.countInLog("play: enter blue"), 2) << game.log();
    EXPECT_EQ(readFile(playSaveFile(1)), c.bytes) << "the damaged file was changed";
    expectCleanEnd(game);
  }
}

// A picture missing from the archive ends the game through its alert box.
TEST(PlayD3D9, AMissingPictureEndsTheGameWithItsAlert) {
  preparePlayState("dx9");
  PlayGame game(makePlayFolder("missing", archive("missing_picture.pak")));
  expectEndedOnMissingFile(game, "scene_blue_atlas1.bmp");
}

}  // namespace
