// The sample game's mini-game in the real game, orvane.exe, under Wine on
// Direct3D 9: reached by its jump key, then played with real pointer, key
// and activation messages to the game window, and checked on the pixels the
// screen shows. The game lays the mini-game out for its 768 x 1024 window,
// so the climber stands at 384,816 on the title.
#include <gtest/gtest.h>

#include <math.h>

#include <string>
#include <vector>

#include "tests/player/play/play_harness.h"
#include "tests/player/play/sample_game.h"
#include "tests/support/wide_text.h"

namespace {

// The climber is a flat rectangle of this colour in the sprite atlas.
const uint32_t kClimber = 0xf0f0f0;
// Pixels of the climber's colour in its band when it shows whole.
const int64_t kWholeClimber = 3000;
// The jukebox button's fill: the button shows on the title only.
const uint32_t kJukeboxButton = 0x2050a0;

// Where the climber can be: its plant's band, between the buttons above
// and the back button below.
const RECT kClimberBand = {200, 740, 600, 890};
const RECT kJukeboxButtonBox = {392, 548, 632, 628};
// The left of the screen: the climber, its plant and the sky. The taps and
// their circles stay right of it, the texts of the HUD above it. In full
// screen the game's own pointer, drawn where the system has it, is back in
// the middle after every message and stands still there.
const RECT kWorld = {0, 150, 560, 1000};
// The left of the white "Paused", centred above the plant, left of the
// game's pointer.
const RECT kPausedLine = {300, 476, 380, 524};
const uint32_t kText = 0xffffff;

// A tap away from the title's buttons starts a run; taps right of the
// climber steer it right.
const float kStartTapX = 150, kStartTapY = 450;
const float kSteerTapX = 650, kSteerTapY = 500;
// The run stands still at least this many pumps of the game's window while
// it is paused: more than the frames of a second at 60 frames a second, in
// which the climber bobs up and down once.
const int32_t kPausedPumps = 80;
// Every wait on a picture gives up after this many pumps.
const int32_t kPictureWaitPumps = 400;
// The paused run is let go on a few frames at a time at most this often.
const int32_t kMostRunSteps = 200;
// Pixels of the world that differ between two pictures of a moving world,
// at least, and of one standing still, at most.
const int64_t kMoved = 200, kStill = 10;

// The pixels of a colour within a box, and their centre.
struct Patch {
  int64_t nPixels = 0;
  double dCentreX = 0, dCentreY = 0;
};

Patch findColour(const PlayPicture &picture, uint32_t nColor, const RECT &box) {
  Patch patch;
  for (int32_t y = box.top; y < box.bottom; y++)
    for (int32_t x = box.left; x < box.right; x++)
      if (picture.matches(x, y, nColor)) {
        patch.nPixels++;
        patch.dCentreX += x;
        patch.dCentreY += y;
      }
  if (patch.nPixels) {
    patch.dCentreX /= (double)patch.nPixels;
    patch.dCentreY /= (double)patch.nPixels;
  }
  return patch;
}

int64_t countDifferentIn(const PlayPicture &a, const PlayPicture &b, const RECT &box, int32_t nTolerance = 8) {
  int64_t nCount = 0;
  for (int32_t y = box.top; y < box.bottom; y++)
    for (int32_t x = box.left; x < box.right; x++)
      if (!a.matches(x, y, b.at(x, y), nTolerance)) nCount++;
  return nCount;
}

// The climber as the screen shows it; fails when it is not there whole.
Patch climber(PlayGame &game, const char *lpszWhen) {
  Patch patch = findColour(game.screen(), kClimber, kClimberBand);
  EXPECT_GT(patch.nPixels, kWholeClimber) << "no climber " << lpszWhen;
  return patch;
}

// Pumps the window until the screen shows the climber whole again (after a
// restore from minimised the first frames may not have been drawn yet);
// false when it never did.
bool waitForWholeClimber(PlayGame &game) {
  for (int32_t nPumps = 0; nPumps < kPictureWaitPumps; nPumps += 2) {
    if (findColour(game.screen(), kClimber, kClimberBand).nPixels > kWholeClimber) return true;
    game.waitPumps(2);
  }
  return false;
}

// Pumps the window until the world differs from the picture; false when it
// never did.
bool waitForWorldChange(PlayGame &game, const PlayPicture &from) {
  for (int32_t nPumps = 0; nPumps < kPictureWaitPumps; nPumps += 2) {
    if (countDifferentIn(from, game.screen(), kWorld) > kMoved) return true;
    game.waitPumps(2);
  }
  return false;
}

// What the system sends a window that loses or gets the focus, delivered
// before the call returns. The window stays in front, so the game goes on
// drawing. (The application-wide message is left out: Direct3D minimises a
// full-screen window that gets it.)
void sendActivation(PlayGame &game, bool bActive) {
  DWORD_PTR nResult = 0;
  SendMessageTimeoutW(game.hWindow, WM_ACTIVATE, bActive ? WA_ACTIVE : WA_INACTIVE, 0, SMTO_NORMAL, 60000, &nResult);
  game.waitPumps(4);
}

// The paused run goes on for a frame or two: the focus comes back (which
// does not resume it), a tap resumes it and the focus goes again.
void stepPausedRun(PlayGame &game) {
  sendActivation(game, true);
  game.clickAtOnce(kSteerTapX, kSteerTapY);
  game.waitPumps(3);
  sendActivation(game, false);
}

// Lets the paused run go on a frame or two at a time until the screen shows
// the climber's centre right of x; false when it never did.
bool stepUntilClimberRightOf(PlayGame &game, double x) {
  for (int32_t nStep = 0; nStep < kMostRunSteps; nStep++) {
    if (findColour(game.screen(), kClimber, kClimberBand).dCentreX > x) return true;
    stepPausedRun(game);
  }
  return false;
}

// Pumps the window until two pictures of the world a frame or more apart
// are the same to the last bit, and gives the second: what goes on while
// the run is paused (the fades the tap that started it began) has ended.
// False when it never stood still.
bool waitForStillWorld(PlayGame &game, PlayPicture &still) {
  PlayPicture last = game.screen();
  for (int32_t nPumps = 0; nPumps < kPictureWaitPumps; nPumps += 3) {
    // Three pumps of the window span at least one drawn frame.
    game.waitPumps(3);
    still = game.screen();
    if (countDifferentIn(last, still, kWorld, 0) == 0) return true;
    last = still;
  }
  return false;
}

void sendKey(PlayGame &game, WORD nKey) {
  DWORD_PTR nResult = 0;
  SendMessageTimeoutW(game.hWindow, WM_KEYDOWN, nKey, 1, SMTO_NORMAL, 60000, &nResult);
  SendMessageTimeoutW(game.hWindow, WM_KEYUP, nKey, 1 | (3u << 30), SMTO_NORMAL, 60000, &nResult);
  game.waitPumps(2);
}

// Title, Page Up, a run steered by taps, paused by losing the focus and
// resumed by a tap, then the window closed.
TEST(PlayMinigameD3D9, TapsSteerTheClimberPageUpMinimisesAndLosingTheFocusPauses) {
  preparePlayState("dx9");
  PlayGame game(makePlayFolder("minigame", sampleArchive()));
  ASSERT_TRUE(game.waitForWindow()) << game.log();
  ASSERT_TRUE(game.waitForLog("Game data: enter title")) << game.log();
  ASSERT_TRUE(game.pressKeyUntilLogged(VK_F2, "Game: action log on")) << game.log();
  ASSERT_TRUE(game.pressKeyUntilLogged(VK_F8, "Game data: enter gamescreen")) << game.log();
  EXPECT_TRUE(game.waitForLog("Game: adjust for usable screen: 768x1024")) << game.log();
  // The background's key action comes once the jump's fade is over.
  ASSERT_TRUE(game.waitForLog("Game data: checkpoint gamescreen")) << game.log();

  Patch title = climber(game, "on the title");
  EXPECT_NEAR(title.dCentreX, 384, 8);
  EXPECT_NEAR(title.dCentreY, 816, 12);
  EXPECT_GT(findColour(game.screen(), kJukeboxButton, kJukeboxButtonBox).nPixels, 5000) << "no jukebox button";

  // Page Up outside the game-over popup minimises; restored, the title is
  // as it was.
  sendKey(game, VK_PRIOR);
  EXPECT_TRUE(IsIconic(game.hWindow)) << "Page Up did not minimise the window";
  ShowWindow(game.hWindow, SW_RESTORE);
  SetForegroundWindow(game.hWindow);
  EXPECT_TRUE(waitForWholeClimber(game)) << "the climber did not show again after the restore";
  EXPECT_FALSE(IsIconic(game.hWindow));
  EXPECT_NEAR(climber(game, "after the restore").dCentreX, 384, 8);

  // A tap starts the run, two taps right of the climber steer it right and
  // losing the focus pauses the run, all within a frame or two. Items fall
  // at random from about three seconds of the run on, and a spike that
  // meets the climber ends the run: a loaded machine can take that long to
  // look at a running world a few times, so the run is let go on only a
  // frame or two at a time and looked at while it is paused. It goes on
  // until the climber stands at its side of the plant.
  EXPECT_EQ(game.countInLog("Game: enable PausedMessage"), 0) << "paused before the focus went";
  game.clickAtOnce(kStartTapX, kStartTapY);
  game.clickAtOnce(kSteerTapX, kSteerTapY);
  game.clickAtOnce(kSteerTapX, kSteerTapY);
  sendActivation(game, false);
  EXPECT_TRUE(game.waitForLog("Game: enable PausedMessage")) << game.log();
  EXPECT_TRUE(stepUntilClimberRightOf(game, title.dCentreX + 80)) << "the taps did not move the climber right";

  // Paused, "Paused" shows and the world stands still, the game's window in
  // front and drawing all the while. Getting the focus back does not resume
  // the run; a tap does.
  PlayPicture paused;
  EXPECT_TRUE(waitForStillWorld(game, paused)) << "the world does not stand still without the focus";
  EXPECT_GT(findColour(paused, kText, kPausedLine).nPixels, 100) << "no \"Paused\"";
  EXPECT_LT(findColour(paused, kJukeboxButton, kJukeboxButtonBox).nPixels, 100) << "the title's buttons stay";
  Patch steered = findColour(paused, kClimber, kClimberBand);
  EXPECT_LT(steered.dCentreX, 482 + 8) << "the climber went past its side of the plant";
  game.waitPumps(kPausedPumps);
  EXPECT_LE(countDifferentIn(paused, game.screen(), kWorld), kStill) << "the run goes on without the focus";
  sendActivation(game, true);
  game.waitPumps(kPausedPumps);
  EXPECT_LE(countDifferentIn(paused, game.screen(), kWorld), kStill) << "the focus alone resumed the run";
  game.click(kSteerTapX, kSteerTapY);
  PlayPicture resumed = game.screen();
  EXPECT_LT(findColour(resumed, kText, kPausedLine).nPixels, 10) << "\"Paused\" stays after the tap";
  EXPECT_TRUE(waitForWorldChange(game, resumed)) << "the tap did not resume the run";

  EXPECT_EQ(game.close(), 0u);
  EXPECT_EQ(unexpectedErrors(game), std::vector<std::string>()) << game.log();
}

}  // namespace
