#ifndef CGAMESCREENSTATE_H
#define CGAMESCREENSTATE_H

#include <stddef.h>
#include <stdint.h>

#include <type_traits>

// Modes of the mini-game.
enum CGameMode : int32_t {
  CGAME_MODE_NEW = 0,
  CGAME_MODE_TITLE = 1,
  CGAME_MODE_PLAYING = 3,
  CGAME_MODE_FALLING = 4,
  CGAME_MODE_GAMEOVER = 5,
  CGAME_MODE_CLOSING = 6,
  CGAME_MODE_JUKEBOX = 7,
};

#define CGAME_TRACKS 16     // jukebox tracks
#define CGAME_BAG_SIZE 15   // entries of the item bag in use
#define CGAME_BAG_FLAGS 16  // flag bytes kept for the bag

// The mini-game's state as it goes into save files: one block of 224 bytes
// whose every field sits at a fixed offset with explicit padding, so the
// 32-bit and 64-bit builds read and write the same bytes. Little-endian.
struct CGameScreenState {
  int32_t nMode;             // CGameMode
  int32_t nTrack;            // jukebox track 0..15, -1 none
  uint8_t bPaused;
  uint8_t bReserved;
  uint8_t bBlocked;          // the character is under a leaf
  uint8_t nPadding0;
  float fSteering;           // -1 .. 1
  float fDistance;           // pixels climbed
  float fStartDistance;      // distance when the run started
  float fSpeed;              // pixels per 10 ms tick
  int32_t nCoins;
  int32_t nHeartCounter;
  uint8_t nPadding1[4];
  double dBobClock;          // milliseconds, 0 .. 1000
  double dInvincibility;     // milliseconds left
  double dNextItem;          // milliseconds to the next dropped item
  int32_t nCloudsAtOnce;     // clouds still to launch without waiting
  uint8_t nPadding2[4];
  double dNextCloud;         // milliseconds to the next cloud
  float fLeafCountdown;
  float fPulsePhase;         // continue button, degrees
  uint8_t bBag[CGAME_BAG_FLAGS];  // one flag per bag entry
  int32_t nBagSize;
  int32_t nPreviousEntry;    // last entry drawn, -1 none
  int32_t nBagScratch[CGAME_BAG_SIZE];
  uint8_t nPadding3[4];
  // The closing fade, a KCounter's fields.
  float fFadeFrom;
  float fFadeTo;
  float fFadeCurrent;        // the window gamma
  uint8_t nPadding4[4];
  double dFadeDelay;
  double dFadeDuration;
  double dFadeElapsed;
  int32_t nFadeEasing;       // KCounterFunction
  uint8_t bFadeDone;
  uint8_t nPadding5[3];
};

static_assert(std::is_standard_layout<CGameScreenState>::value && std::is_trivially_copyable<CGameScreenState>::value,
              "the game state is saved as raw bytes");
static_assert(sizeof(CGameScreenState) == 224, "the saved game state is 224 bytes");
static_assert(offsetof(CGameScreenState, nTrack) == 4, "layout");
static_assert(offsetof(CGameScreenState, bPaused) == 8, "layout");
static_assert(offsetof(CGameScreenState, bBlocked) == 10, "layout");
static_assert(offsetof(CGameScreenState, fSteering) == 12, "layout");
static_assert(offsetof(CGameScreenState, fDistance) == 16, "layout");
static_assert(offsetof(CGameScreenState, fStartDistance) == 20, "layout");
static_assert(offsetof(CGameScreenState, fSpeed) == 24, "layout");
static_assert(offsetof(CGameScreenState, nCoins) == 28, "layout");
static_assert(offsetof(CGameScreenState, nHeartCounter) == 32, "layout");
static_assert(offsetof(CGameScreenState, dBobClock) == 40, "layout");
static_assert(offsetof(CGameScreenState, dInvincibility) == 48, "layout");
static_assert(offsetof(CGameScreenState, dNextItem) == 56, "layout");
static_assert(offsetof(CGameScreenState, nCloudsAtOnce) == 64, "layout");
static_assert(offsetof(CGameScreenState, dNextCloud) == 72, "layout");
static_assert(offsetof(CGameScreenState, fLeafCountdown) == 80, "layout");
static_assert(offsetof(CGameScreenState, fPulsePhase) == 84, "layout");
static_assert(offsetof(CGameScreenState, bBag) == 88, "layout");
static_assert(offsetof(CGameScreenState, nBagSize) == 104, "layout");
static_assert(offsetof(CGameScreenState, nPreviousEntry) == 108, "layout");
static_assert(offsetof(CGameScreenState, nBagScratch) == 112, "layout");
static_assert(offsetof(CGameScreenState, fFadeFrom) == 176, "layout");
static_assert(offsetof(CGameScreenState, fFadeTo) == 180, "layout");
static_assert(offsetof(CGameScreenState, fFadeCurrent) == 184, "layout");
static_assert(offsetof(CGameScreenState, dFadeDelay) == 192, "layout");
static_assert(offsetof(CGameScreenState, dFadeDuration) == 200, "layout");
static_assert(offsetof(CGameScreenState, dFadeElapsed) == 208, "layout");
static_assert(offsetof(CGameScreenState, nFadeEasing) == 216, "layout");
static_assert(offsetof(CGameScreenState, bFadeDone) == 220, "layout");

#endif
