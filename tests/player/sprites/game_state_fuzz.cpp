// A saved mini-game block from arbitrary bytes: mended as a restore does,
// then run through frames, bag draws, catches and taps. The mended block must
// stay valid whatever was saved: a second mend finds nothing left to change.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <stdlib.h>

#include "core/KRandom.h"
#include "player/sprites/CGameRules.h"
#include "player/sprites/CJukebox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *lpData, size_t nSize) {
  CGameScreenState state;
  memset(&state, 0, sizeof(state));
  memcpy(&state, lpData, nSize < sizeof(state) ? nSize : sizeof(state));
  lpData += nSize < sizeof(state) ? nSize : sizeof(state);
  nSize -= nSize < sizeof(state) ? nSize : sizeof(state);
  KRandom::seed(1);

  CGameRules::mendRestoredState(state);
  if (CGameRules::mendRestoredState(state) != 0) abort();

  double dAccumulator = 0;
  char szText[64];
  const char *lpszFirst;
  const char *lpszSecond;
  for (size_t i = 0; i < nSize; i++) {
    uint8_t nByte = lpData[i];
    double dElapsed = nByte;  // frame times of 0 to 255 ms
    CGameRules::advanceClocks(state, dElapsed);
    int32_t nTicks = CGameRules::ticksDue(dAccumulator, dElapsed);
    if (nTicks < 0 || nTicks > 20 || dAccumulator > 0 || dAccumulator <= -10) abort();
    for (int32_t n = 0; n < nTicks; n++) CGameRules::runTick(state);
    int32_t nEntry = CGameRules::drawFromBag(state);
    if (nEntry >= CGAME_BAG_SIZE) abort();
    int32_t nKind = CGameRules::itemKind(state, nEntry);
    if (nKind > 4) abort();
    CGameRules::applyCatch(state, nByte & 7);
    state.fSteering = CGameRules::steerAfterTap(state.fSteering, nByte & 1);
    CGameRules::formatMeters(szText, sizeof(szText), CGameRules::metersClimbed(state));
    CGameRules::formatRecords(szText, sizeof(szText), state.nCoins);
    if (nByte == 0xff) CGameRules::spendForContinue(state);
    if (nByte == 0xfe) CGameRules::startClosingFade(state);
    CGameRules::advanceFade(state, dElapsed);
    state.nTrack = nByte & 2 ? CGameRules::nextTrack(state.nTrack) : CGameRules::previousTrack(state.nTrack);
    CJukebox::texts(state.nTrack, lpszFirst, lpszSecond);
    CGameRules::pulseScale(state.fPulsePhase, false, state.nCoins);
  }
  return 0;
}
