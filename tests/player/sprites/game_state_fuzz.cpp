// A saved mini-game block from arbitrary bytes: mended as a restore does,
// then run through frames, bag draws, catches and taps. The mended block must
// stay valid whatever was saved: a second mend finds nothing left to change.
// The same block then goes into a screen whose scene has none of the game's
// sprites and runs its frames: the rules of the frame alone, which must keep
// every field in its range.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <stdio.h>
#include <stdlib.h>

#include <math.h>

#include "core/KRandom.h"
#include "player/CPlayer.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/sprites/CGameRules.h"
#include "player/sprites/CJukebox.h"
#include "player/sprites/CUIGameScreen.h"
#include "render/KPlaceholders.h"

namespace {

class FuzzWindow : public KWindowPlaceholder {
public:
  FuzzWindow() : KWindowPlaceholder(false, false, "Fuzz: ") {}
  int32_t getWindowWidth() override { return 1024; }
  int32_t getWindowHeight() override { return 768; }
  void setGamma(float fGamma) override {
    if (!isfinite(fGamma)) abort();
  }
};

// One player, window and inserted scene for the whole run; the player is
// never started, so nothing is written anywhere.
struct FuzzGame {
  FuzzGame() : lpPlayer(new CPlayer()), scene() {
    lpPlayer->_lpKWindow = &window;
    scene.nLayer = 0;
    scene.lpSceneState = new CSceneState("fuzz");
    // Every achievement already unlocked: reaching one would save the settings.
    lpPlayer->settings().storeValue(CPlayerSettings::findSetting("gamedata2"), "3ff");
  }
  CPlayer *lpPlayer;
  FuzzWindow window;
  CScene scene;
};

// The fields every frame keeps in range; the clocks only move while the game is not paused.
bool isValidBlock(const CGameScreenState &state, double dAccumulator) {
  bool bValid = CGameRules::isValidMode(state.nMode) && state.nTrack >= -1 && state.nTrack < CGAME_TRACKS &&
                state.nBagSize >= 0 && state.nBagSize <= CGAME_BAG_SIZE && state.nFadeEasing >= 0 &&
                state.nFadeEasing <= 3 && state.fSteering >= -1 && state.fSteering <= 1 &&
                isfinite(state.fDistance) && isfinite(state.fSpeed) && isfinite(state.fFadeCurrent);
  if (state.bPaused) return bValid;
  return bValid && state.fPulsePhase >= 0 && state.fPulsePhase < 360 && state.dBobClock >= 0 &&
         state.dBobClock < 1000 && dAccumulator <= 0 && dAccumulator > -10;
}

void runScreenFrames(const CGameScreenState &restored, const uint8_t *lpFrames, size_t nFrames) {
  static FuzzGame *lpGame = new FuzzGame();
  CUIGameScreen screen(nullptr);
  screen._lpPlayer = lpGame->lpPlayer;
  screen._lpScene = &lpGame->scene;
  memcpy(screen.savedStateData(), &restored, sizeof(restored));
  screen.afterRestore();
  for (size_t i = 0; i < nFrames && i < 4096; i++) {
    screen.moveFrame(lpFrames[i] == 0xff ? 1.0e6 : (double)lpFrames[i]);
    if (!isValidBlock(screen._state, screen._dTickAccumulator)) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *lpData, size_t nSize) {
  CGameScreenState state;
  memset(&state, 0, sizeof(state));
  memcpy(&state, lpData, nSize < sizeof(state) ? nSize : sizeof(state));
  lpData += nSize < sizeof(state) ? nSize : sizeof(state);
  nSize -= nSize < sizeof(state) ? nSize : sizeof(state);
  KRandom::seed(1);

  // Any byte but 0 pauses the game, which then stands still, and random
  // modes are nearly all mended to 0: the screen takes both from a few bits,
  // so that every mode plays.
  CGameScreenState restored = state;
  restored.bPaused &= 1;
  restored.nMode = (restored.nMode & 0xff) % 8;
  runScreenFrames(restored, lpData, nSize);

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
