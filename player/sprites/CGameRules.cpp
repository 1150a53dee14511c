/*
 * Applies the mini-game's rules to a state block the caller passes in; nothing is kept between
 * calls except in that block and the random generator. ticksDue turns frame time into whole ticks,
 * and runTick applies one of them. An entry from drawFromBag becomes an item kind through
 * itemKind, and applyCatch carries out that kind's effect, which may switch the mode to falling;
 * spendForContinue switches it back to playing. A block must first be set up by resetState or,
 * after loading, pass through mendRestoredState, because the other methods rely on its ranges.
 */
#include "player/sprites/CGameRules.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "core/KAsciiText.h"
#include "core/KRandom.h"
#include "ui/KCounter.h"

namespace {

const double kPi = 3.14159265358979323846;
const int32_t kContinueCost = 100;
// Distances and speeds a block may carry: far beyond any run, yet every
// value derived from them still fits a 32-bit integer.
const float kDistanceLimit = 1.0e9f;
const float kSpeedLimit = 1000.0f;
const int32_t kCoinLimit = 1000000000;

// From 2000 up to just under 3000 ms. Mending uses the midpoint, 2500, instead of a draw, so it
// leaves the generator untouched.
double drawItemTime() { return 2000.0 + 1000.0 * ((double)KRandom::nextU32() * (1.0 / 4294967296.0)); }
float drawLeafCountdown() { return 100.0f + 50.0f * KRandom::nextFloat(); }

// Only the upper end is limited. A negative size passes through, and the loops over it then do
// nothing.
int32_t bagEntries(const CGameScreenState &state) {
  return state.nBagSize > CGAME_BAG_SIZE ? CGAME_BAG_SIZE : state.nBagSize;
}

// Each mend counts once; the helpers return whether they changed the field.
bool mendFloat(float &fValue, float fReset, float fLimit) {
  if (isfinite(fValue) && fValue >= -fLimit && fValue <= fLimit) return false;
  fValue = fReset;
  return true;
}

bool mendDouble(double &dValue, double dReset) {
  if (isfinite(dValue) && dValue >= -1.0e12 && dValue <= 1.0e12) return false;
  dValue = dReset;
  return true;
}

// The fade lives in the block as a counter's fields.
KCounter loadFade(const CGameScreenState &state) {
  // Must copy the same fields as storeFade, or a value would be lost between frames. The easing
  // number is cast unchecked; mendRestoredState holds it to 0..3.
  KCounter fade;
  fade.fFrom = state.fFadeFrom;
  fade.fTo = state.fFadeTo;
  fade.fCurrent = state.fFadeCurrent;
  fade.dDelay = state.dFadeDelay;
  fade.dDuration = state.dFadeDuration;
  fade.dElapsed = state.dFadeElapsed;
  fade.nFunction = (KCounterFunction)state.nFadeEasing;
  fade.bDone = state.bFadeDone != 0;
  return fade;
}

void storeFade(const KCounter &fade, CGameScreenState &state) {
  state.fFadeFrom = fade.fFrom;
  state.fFadeTo = fade.fTo;
  state.fFadeCurrent = fade.fCurrent;
  state.dFadeDelay = fade.dDelay;
  state.dFadeDuration = fade.dDuration;
  state.dFadeElapsed = fade.dElapsed;
  state.nFadeEasing = fade.nFunction;
  state.bFadeDone = fade.bDone ? 1 : 0;
}

bool mendInt(int32_t &nValue, int32_t nMin, int32_t nMax, int32_t nReset) {
  if (nValue >= nMin && nValue <= nMax) return false;
  nValue = nReset;
  return true;
}

}  // namespace

void CGameRules::initState(CGameScreenState &state) {
  // Clearing the whole block also zeroes its padding, which is saved along with the fields.
  memset(&state, 0, sizeof(state));
  state.nPreviousEntry = -1;
  state.bFadeDone = 1;
}

void CGameRules::resetState(CGameScreenState &state) {
  memset(&state, 0, sizeof(state));
  state.nMode = CGAME_MODE_NEW;
  state.nTrack = -1;
  state.fSpeed = 1.0f;
  state.nHeartCounter = 1;
  state.dNextItem = drawItemTime();
  state.nCloudsAtOnce = 5;
  state.fLeafCountdown = drawLeafCountdown();
  // The flags themselves stay 0, so the first drawFromBag finds nothing set and fills all 15
  // entries.
  state.nBagSize = CGAME_BAG_SIZE;
  state.nPreviousEntry = -1;
  state.fFadeFrom = 1.0f;
  state.fFadeTo = 1.0f;
  state.fFadeCurrent = 1.0f;
}

// 2 is the one number between 0 and 7 that is no mode.
bool CGameRules::isValidMode(int32_t nMode) { return nMode == 0 || nMode == 1 || (nMode >= 3 && nMode <= 7); }

int32_t CGameRules::mendRestoredState(CGameScreenState &state) {
  int32_t nMended = 0;
  if (!isValidMode(state.nMode)) {
    state.nMode = CGAME_MODE_NEW;
    nMended++;
  }
  nMended += mendInt(state.nTrack, -1, CGAME_TRACKS - 1, -1);
  // Flags stored with an unusable size can't be relied on, so the bag starts full again; this
  // counts as one mend.
  if (mendInt(state.nBagSize, 0, CGAME_BAG_SIZE, CGAME_BAG_SIZE)) {
    for (int32_t i = 0; i < CGAME_BAG_SIZE; i++) state.bBag[i] = 1;
    nMended++;
  }
  // Must follow the bag size check, whose result is the limit here. With a bag of 4, a previous
  // entry of 9 becomes -1.
  nMended += mendInt(state.nPreviousEntry, -1, state.nBagSize - 1, -1);
  nMended += mendInt(state.nFadeEasing, 0, 3, 0);
  nMended += mendInt(state.nCoins, 0, kCoinLimit, 0);
  nMended += mendInt(state.nCloudsAtOnce, 0, 5, 5);

  if (!isfinite(state.fSteering)) {
    state.fSteering = 0.0f;
    nMended++;
  } else if (state.fSteering < -1.0f || state.fSteering > 1.0f) {
    // A finite value keeps its direction, so 3.0 becomes 1.0 rather than 0.
    state.fSteering = state.fSteering < 0 ? -1.0f : 1.0f;
    nMended++;
  }
  nMended += mendFloat(state.fDistance, 0.0f, kDistanceLimit);
  nMended += mendFloat(state.fStartDistance, 0.0f, kDistanceLimit);
  nMended += mendFloat(state.fSpeed, 1.0f, kSpeedLimit);
  nMended += mendFloat(state.fLeafCountdown, 100.0f + 50.0f * 0.5f, kDistanceLimit);
  nMended += mendFloat(state.fPulsePhase, 0.0f, kDistanceLimit);
  nMended += mendFloat(state.fFadeFrom, 1.0f, kDistanceLimit);
  nMended += mendFloat(state.fFadeTo, 1.0f, kDistanceLimit);
  nMended += mendFloat(state.fFadeCurrent, 1.0f, kDistanceLimit);

  nMended += mendDouble(state.dBobClock, 0.0);
  nMended += mendDouble(state.dInvincibility, 0.0);
  nMended += mendDouble(state.dNextItem, 2000.0 + 1000.0 * 0.5);
  nMended += mendDouble(state.dNextCloud, 0.0);
  nMended += mendDouble(state.dFadeDelay, 0.0);
  nMended += mendDouble(state.dFadeDuration, 0.0);
  nMended += mendDouble(state.dFadeElapsed, 0.0);
  // A fade never has run for less than nothing: a negative elapsed time
  // would put the fade far outside its two values, even make it infinite.
  if (state.dFadeElapsed < 0) {
    state.dFadeElapsed = 0;
    nMended++;
  }
  return nMended;
}

int32_t CGameRules::ticksDue(double &dAccumulator, double dElapsed) {
  // A broken frame time or accumulator counts as no time at all.
  if (!isfinite(dElapsed)) dElapsed = 0;
  // The accumulator holds time owed as a negative number. At -4, a frame of 17 ms makes it -21:
  // two ticks are returned and -1 stays for the next frame.
  if (!isfinite(dAccumulator) || dAccumulator > 0) dAccumulator = 0;
  dAccumulator -= dElapsed;
  // At most 20 ticks come from one call; time beyond 200 ms is dropped, so a long stall causes no
  // long catch-up.
  if (dAccumulator < -200.0) dAccumulator = -200.0;
  if (!(dAccumulator < 0)) return 0;
  int32_t nTicks = (int32_t)(dAccumulator / -10.0);
  dAccumulator += 10.0 * nTicks;
  return nTicks;
}

void CGameRules::advanceClocks(CGameScreenState &state, double dElapsed) {
  double dClock = state.dBobClock + dElapsed;
  // Wraps at the 1000 ms period of bobOffset, so the motion doesn't jump: 990 plus 25 gives 15.
  state.dBobClock = fmod(dClock > 0 ? dClock : 0, 1000.0);
  state.dInvincibility = state.dInvincibility > dElapsed ? state.dInvincibility - dElapsed : 0;
}

void CGameRules::runTick(CGameScreenState &state) {
  // The last 0.1 snaps to zero, so the speed never goes negative here; from 1.0 the climb stops
  // after about ten ticks.
  if (state.nMode == CGAME_MODE_FALLING || state.nMode == CGAME_MODE_CLOSING)
    state.fSpeed = state.fSpeed <= 0.1f ? 0.0f : state.fSpeed - 0.1f;
  state.fDistance += state.fSpeed;
}

float CGameRules::pulseScale(float fPhaseDegrees, bool bInputBlocked, int32_t nCoins) {
  if (bInputBlocked || nCoins >= kContinueCost) return 1.0f;
  // Swings between 0.90 at 270 degrees and 1.00 at 90 degrees.
  return (float)(sin(fPhaseDegrees * kPi / 180.0) * 0.05 + 0.95);
}

int32_t CGameRules::pickFromBag(CGameScreenState &state, float f) {
  int32_t nListed = 0;
  for (int32_t i = 0; i < bagEntries(state); i++)
    if (state.bBag[i]) state.nBagScratch[nListed++] = i;
  if (nListed == 0) return -1;
  // With entries 2, 5 and 9 set, a draw of 0.5 gives position 1, entry 5. A draw of exactly 1
  // would give position 3, past the list; the remainder wraps it to the first.
  int32_t nPosition = (int32_t)(f * (float)nListed) % nListed;
  if (nPosition < 0) nPosition = 0;
  return state.nBagScratch[nPosition];
}

int32_t CGameRules::drawFromBag(CGameScreenState &state) {
  int32_t nEntries = bagEntries(state);
  if (nEntries == 0) return 0;
  int32_t nEntry = pickFromBag(state, KRandom::nextFloat());
  if (nEntry < 0) {
    for (int32_t i = 0; i < nEntries; i++) state.bBag[i] = 1;
    // Holding back the last entry prevents a repeat across the refill; it returns at the refill
    // after. A bag of one must repeat, or it would stay empty.
    if (nEntries > 1 && state.nPreviousEntry >= 0 && state.nPreviousEntry < nEntries)
      state.bBag[state.nPreviousEntry] = 0;
    if (nEntries < 1) return -1;
    nEntry = pickFromBag(state, KRandom::nextFloat());
    if (nEntry < 0) return -1;
  }
  state.bBag[nEntry] = 0;
  state.nPreviousEntry = nEntry;
  return nEntry;
}

int32_t CGameRules::itemKind(CGameScreenState &state, int32_t nDrawn) {
  if (nDrawn < 0) return -1;
  // A full bag of 15 entries yields each remainder three times.
  int32_t nKind = nDrawn % 5;
  if (nKind != 0) return nKind;
  // Hearts alternate with spikes, and turn into coins while they would be wasted.
  if (state.nHeartCounter > 0) {
    state.nHeartCounter--;
    return 4;
  }
  // Set again even when the heart becomes a coin, so the next draw of this kind is a spike either
  // way.
  state.nHeartCounter = 1;
  return isInvincible(state) ? 1 : 0;
}

bool CGameRules::isDropName(const char *lpszName) {
  return lpszName && strlen(lpszName) >= 5 && kAsciiEqualNoCaseN(lpszName, "_Drop", 5);
}

int32_t CGameRules::dropKindOfName(const char *lpszName) {
  if (!isDropName(lpszName)) return -1;
  // Only the names the game makes, "_Drop0" to "_Drop4", are items.
  const char *lpszNumber = lpszName + 5;
  // The prefix matches in either case, so "_drop3" gives 3, while "_Drop", "_Drop5" and "_Drop12"
  // give -1.
  if (lpszNumber[0] < '0' || lpszNumber[0] > '4' || lpszNumber[1] != '\0') return -1;
  return lpszNumber[0] - '0';
}

bool CGameRules::applyCatch(CGameScreenState &state, int32_t nKind) {
  switch (nKind) {
    // Set, not added: a second heart restarts the 7000 ms.
    case 0: state.dInvincibility = 7000.0; return false;
    case 1: state.nCoins = state.nCoins < kCoinLimit ? state.nCoins + 1 : kCoinLimit; return false;
    // The limit is tested before adding, so 999999995 coins become 1000000000.
    case 2: state.nCoins = state.nCoins < kCoinLimit - 10 ? state.nCoins + 10 : kCoinLimit; return false;
    case 3:
    case 4:
      if (isInvincible(state)) return false;
      state.nMode = CGAME_MODE_FALLING;
      return true;
    default: return false;
  }
}

bool CGameRules::spendForContinue(CGameScreenState &state) {
  if (state.nCoins < kContinueCost) return false;
  state.nCoins -= kContinueCost;
  state.nMode = CGAME_MODE_PLAYING;
  // runTick may have slowed the climb to zero during the fall. The distances are left alone, so
  // the score carries on.
  state.fSpeed = 1.0f;
  return true;
}

float CGameRules::itemX(float r) {
  float f = r - 0.5f;
  // Leaves a gap in the middle: draws below 0.5 land in 412 to 462, the others in 562 to 612.
  return f < 0 ? 512.0f + 100.0f * (f - 0.5f) : 512.0f + 100.0f * (f + 0.5f);
}

float CGameRules::leafSide(float r) { return r - 0.5f < 0 ? -0.8f : 1.0f; }

int32_t CGameRules::cloudSpeed(uint32_t nDraw) {
  int32_t nSpeed = (int32_t)(nDraw % 1000);
  // Draws under 100 are raised, not redrawn, so 100 is by far the commonest speed.
  return nSpeed < 100 ? 100 : nSpeed;
}

double CGameRules::bobOffset(double dBobClock) { return -5.0 * sin(dBobClock * 2.0 * kPi / 1000.0); }

double CGameRules::glowLightness(double dInvincibility) {
  // Ten cycles over 7000 ms, between 1.0 and 2.0, starting at 1.5. The 7000 must match the time
  // set in applyCatch.
  return (sin((7000.0 - dInvincibility) * 10.0 * 2.0 * kPi / 7000.0) + 1.0) * 0.5 + 1.0;
}

float CGameRules::clampCharacterOffsetX(float fAnchorX, float fOffsetX) {
  // Returns an offset, not a position: anchor 500 with offset 150 would reach 650, so 110 is
  // returned.
  if (fAnchorX + fOffsetX < 410.0f) return 410.0f - fAnchorX;
  if (fAnchorX + fOffsetX > 610.0f) return 610.0f - fAnchorX;
  return fOffsetX;
}

float CGameRules::steerAfterTap(float fSteering, bool bRightOfCharacter) {
  fSteering += bRightOfCharacter ? 0.5f : -0.5f;
  if (fSteering < -1.0f) return -1.0f;
  if (fSteering > 1.0f) return 1.0f;
  return fSteering;
}

int32_t CGameRules::metersClimbed(const CGameScreenState &state) {
  double dClimbed = trunc((double)state.fDistance - (double)state.fStartDistance);
  // Limited before the cast, because converting a double outside the integer's range is undefined.
  // The negated test also catches NaN, which becomes 0.
  if (!(dClimbed > -2147483600.0)) dClimbed = dClimbed != dClimbed ? 0 : -2147483600.0;
  if (dClimbed > 2147483600.0) dClimbed = 2147483600.0;
  // Dividing first drops the remainder: 1234 gives 1200, and -150 gives -100.
  return (int32_t)dClimbed / 100 * 100;
}

void CGameRules::formatRecords(char *lpszOut, size_t nSize, int32_t nCoins) {
  snprintf(lpszOut, nSize, "%ld record%s", (long)nCoins, nCoins > 1 ? "s" : "");
}

void CGameRules::formatMeters(char *lpszOut, size_t nSize, int32_t nMeters) {
  snprintf(lpszOut, nSize, "%ld meters", (long)nMeters);
}

// No track, -1, leads to track 0 here and to track 15 in previousTrack.
int32_t CGameRules::nextTrack(int32_t nTrack) { return nTrack >= CGAME_TRACKS - 1 ? 0 : nTrack + 1; }

int32_t CGameRules::previousTrack(int32_t nTrack) { return nTrack - 1 < 0 ? CGAME_TRACKS - 1 : nTrack - 1; }

void CGameRules::startClosingFade(CGameScreenState &state) {
  KCounter fade;
  fade.start(1.0f, 0.0f, 0.0, 250.0, K_COUNTER_LINEAR);
  storeFade(fade, state);
}

void CGameRules::advanceFade(CGameScreenState &state, double dElapsed) {
  // The counter is rebuilt from the block each frame, so a fade saved halfway can go on after
  // loading.
  KCounter fade = loadFade(state);
  fade.advance(dElapsed);
  storeFade(fade, state);
}
