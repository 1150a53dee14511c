#ifndef CGAMERULES_H
#define CGAMERULES_H

#include <stddef.h>
#include <stdint.h>

#include "player/sprites/CGameScreenState.h"

// The mini-game's rules on its state block, apart from any sprite or device:
// the clocks and ticks, the item bag, what a dropped item does, the score and
// the achievements, steering, and the mending of a block read back from a
// save file. Random draws come from the engine generator (KRandom).
class CGameRules {
public:
  // Before the first reset: empty bag, fade at 0 and done.
  static void initState(CGameScreenState &state);
  // The state of a new game; draws the first item and leaf times.
  static void resetState(CGameScreenState &state);
  // Brings a block read from a save file back within what the game can run:
  // a valid block is left as it is. Returns the number of fields mended.
  static int32_t mendRestoredState(CGameScreenState &state);
  static bool isValidMode(int32_t nMode);

  // The accumulator (milliseconds, -200 .. 0) takes the frame time; the ticks
  // of 10 ms now due are returned and the rest (-10 .. 0) kept.
  static int32_t ticksDue(double &dAccumulator, double dElapsed);
  // Bobbing clock and invincibility for a frame.
  static void advanceClocks(CGameScreenState &state, double dElapsed);
  // One tick: while falling or closing the climb slows down; the distance grows.
  static void runTick(CGameScreenState &state);
  // The continue button's scale for its pulse phase.
  static float pulseScale(float fPhaseDegrees, bool bInputBlocked, int32_t nCoins);

  // A set bag entry for a draw f in [0, 1], or -1 when none is set.
  static int32_t pickFromBag(CGameScreenState &state, float f);
  // The next bag entry, refilling the bag when it is empty; never the same
  // entry twice in a row across a refill. 0 for an empty bag, -1 when none.
  static int32_t drawFromBag(CGameScreenState &state);
  // The kind of item (0..4) a bag draw drops, after the heart rule; -1: none.
  static int32_t itemKind(CGameScreenState &state, int32_t nDrawn);
  // The kind named by a "_Drop<k>" sprite, or -1 when it names no item.
  static int32_t dropKindOfName(const char *lpszName);
  static bool isDropName(const char *lpszName);
  // A caught item of a kind; true when the character falls.
  static bool applyCatch(CGameScreenState &state, int32_t nKind);
  static bool isInvincible(const CGameScreenState &state) { return state.dInvincibility > 0; }
  // Spends 100 coins on going on with the run; false with fewer coins.
  static bool spendForContinue(CGameScreenState &state);

  // Where items and leaves appear, from a draw r in [0, 1].
  static float itemX(float r);
  static float leafSide(float r);
  static float leafX(float fSide) { return 512.0f + 150.0f * fSide; }
  // Clouds: the key to show and the drift speed, from two 32-bit draws.
  static int32_t cloudVariant(uint32_t nDraw) { return (int32_t)(nDraw % 3); }
  static int32_t cloudSpeed(uint32_t nDraw);

  // The character: its bobbing offset, its glow while invincible, and the
  // offset x that keeps it on the plant (anchor + offset within 410 .. 610).
  static double bobOffset(double dBobClock);
  static double glowLightness(double dInvincibility);
  static float clampCharacterOffsetX(float fAnchorX, float fOffsetX);
  // The steering velocity after a tap on either side of the character.
  static float steerAfterTap(float fSteering, bool bRightOfCharacter);

  // The score: whole hundreds of pixels climbed since the start.
  static int32_t metersClimbed(const CGameScreenState &state);
  static void formatRecords(char *lpszOut, size_t nSize, int32_t nCoins);
  static void formatMeters(char *lpszOut, size_t nSize, int32_t nMeters);
  // Meters needed for achievement n (0..9).
  static int32_t achievementThreshold(int32_t n) { return 5000 + 10000 * n; }

  // The jukebox's next and previous track, wrapping over 16.
  static int32_t nextTrack(int32_t nTrack);
  static int32_t previousTrack(int32_t nTrack);

  // The closing fade: from 1 to 0 in 250 ms; advancing it by a frame.
  static void startClosingFade(CGameScreenState &state);
  static void advanceFade(CGameScreenState &state, double dElapsed);
};

#endif
