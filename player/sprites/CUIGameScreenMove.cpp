// The mini-game's frame: the modes, the clock and the ticks, the score, the
// game over and the closing fade. The scenery, the copies and the physics
// of a tick live in their own files.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "core/KQEL.h"
#include "player/CPlayer.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/sprites/CGameRules.h"
#include "player/sprites/CSprite.h"
#include "player/sprites/CUIGameScreen.h"
#include "render/KWindow.h"
#include "ui/KUIRichText.h"

namespace {

const int32_t kContinueCost = 100;

bool isRunning(int32_t nMode) {
  return nMode != CGAME_MODE_TITLE && nMode != CGAME_MODE_GAMEOVER && nMode != CGAME_MODE_JUKEBOX;
}

}  // namespace

void CUIGameScreen::showTitle() {
  playSpriteKeys("StartMessage", 0, 1);
  playSpriteKeys("JukeButtonContainer", 0, 1);
  playSpriteKeys("JukeboxCover", 0, 0);
  playSpriteKeys("BottomButtonsContainer", 0, 1);
}

CSprite *CUIGameScreen::findCharacter() {
  CSprite *lpCharacter = sceneSprite("perso");
  if (!lpCharacter || !lpCharacter->lpState || !lpCharacter->getBrush() || !lpCharacter->lpScene) return nullptr;
  return lpCharacter;
}

void CUIGameScreen::move() {
  if (_lpPlayer) moveFrame(_lpPlayer->getElapsedTime());
}

void CUIGameScreen::moveFrame(double dElapsed) {
  if (!_lpPlayer) return;
  // The scene is a fixed screen: no gesture scrolls or zooms it.
  _lpPlayer->layers().putGestureAreasAtRest();
  if (_state.bPaused) return;

  if (_state.nMode == CGAME_MODE_NEW) {
    _state.nMode = CGAME_MODE_TITLE;
    showTitle();
  }
  KWindow *lpWindow = _lpPlayer->getKWindow();
  if (!_lpScene || !_lpScene->lpSceneState || _lpScene->nLayer < 0 || !lpWindow) return;
  int32_t nWidth = lpWindow->getWindowWidth();
  int32_t nHeight = lpWindow->getWindowHeight();

  pulseContinueButton(dElapsed);
  CGameRules::advanceClocks(_state, dElapsed);
  int32_t nTicks = CGameRules::ticksDue(_dTickAccumulator, dElapsed);
  for (int32_t i = 0; i < nTicks; i++) CGameRules::runTick(_state);

  if (CSprite *lpPlayfield = sceneSprite("Playfield"))
    if (lpPlayfield->lpState) lpPlayfield->lpState->fOffsetY = _state.fDistance;
  showJukeboxTexts();
  placeCharacter(nHeight);
  tileBackground();
  // The copies it makes and deletes run their actions and scripts, which may
  // take this screen: the step stops once the screen is gone.
  if (!survives([&] { launchClouds(dElapsed, nWidth, nHeight); })) return;
  if (isRunning(_state.nMode) && !_state.bBlocked) {
    if (!survives([&] { dropItems(dElapsed); }) || !survives([&] { growLeaves(dElapsed); })) return;
  }

  if (CSprite *lpCharacter = findCharacter()) {
    for (int32_t i = 0; i < nTicks; i++) {
      bool bFellOff = false;
      if (!survives([&] { bFellOff = runPhysicsTick(lpCharacter, nHeight); })) return;
      if (bFellOff) gameOver();
      // A tick may run scripts of the copies it makes; the character is
      // looked up again rather than trusted.
      lpCharacter = findCharacter();
      if (!lpCharacter) break;
    }
  }

  if (isRunning(_state.nMode)) updateScore();
  if (_state.nMode == CGAME_MODE_CLOSING) {
    CGameRules::advanceFade(_state, dElapsed);
    if (_state.bFadeDone && !survives([&] { finishClosing(); })) return;
  }
  // The window takes a gamma of 0 to 1; a fade restored from a damaged save
  // may hold anything.
  float fGamma = _state.fFadeCurrent;
  if (!(fGamma <= 1.0f)) fGamma = 1.0f;  // also not a number
  if (fGamma < 0.0f) fGamma = 0.0f;
  lpWindow->setGamma(fGamma);
}

void CUIGameScreen::updateScore() {
  CSprite *lpHud = sceneSprite("HUD");
  char szText[64];
  CGameRules::formatRecords(szText, sizeof(szText), _state.nCoins);
  _lpPlayer->applySpriteText(CSprite::findChildByName(lpHud, "Coins"), szText, true);
  int32_t nMeters = CGameRules::metersClimbed(_state);
  CGameRules::formatMeters(szText, sizeof(szText), nMeters);
  _lpPlayer->applySpriteText(CSprite::findChildByName(lpHud, "Meters"), szText, true);
  unlockReachedAchievements(nMeters);
}

void CUIGameScreen::gameOver() {
  _state.nMode = CGAME_MODE_GAMEOVER;
  // The best distance is kept only where the popup can show it.
  if (_lpPlayer->getString("SCENE_GAMESCREEN_9584E906")) {
    int32_t nMeters = CGameRules::metersClimbed(_state);
    long nStored = strtol(_lpPlayer->readSetting("gamedata"), nullptr, 10);
    int32_t nBest = nStored > nMeters ? (nStored > INT32_MAX ? INT32_MAX : (int32_t)nStored) : nMeters;
    _lpPlayer->writeSettingInt("gamedata", nBest);
    _lpPlayer->saveSettings();
    char szMeters[16], szBest[16];
    snprintf(szMeters, sizeof(szMeters), "%ld", (long)nMeters);
    snprintf(szBest, sizeof(szBest), "%ld", (long)nBest);
    _lpPlayer->applySpriteTextFromTable(sceneSprite("GameOverStats"), "SCENE_GAMESCREEN_9584E906", szMeters, szBest);
    if (nBest > 0) _lpPlayer->logAction("System: publish score %ld", (long)nBest);
  }
  markContinueButton();
  playSpriteKeys("PopupBlanket", 0, 1);
  playSpriteKeys("GameOverPopup", 0, 2);
  playSpriteKeys("BottomButtonsContainer", 0, 1);
}

void CUIGameScreen::markContinueButton() {
  CSprite *lpText = sceneSprite("ContinueButtonText");
  if (!lpText || !lpText->lpState) return;
  bool bAffordable = _state.nCoins >= kContinueCost;
  if (lpText->lpRichText) static_cast<KUIRichText *>(lpText->lpRichText)->setTextVertSpacing(bAffordable ? -15.0f : -12.0f);
  if (CSprite *lpButton = lpText->lpParent) {
    if (lpButton->lpState) {
      lpButton->lpState->bInputBlocked = bAffordable ? 0 : 1;
      lpButton->lpState->fColorMul[0] = bAffordable ? 1.0f : 0.65f;
    }
  }
  lpText->lpState->fOffsetX = 0;
  lpText->lpState->fOffsetY = bAffordable ? 0.0f : -4.0f;
  _lpPlayer->applySpriteTextFromTable(lpText, bAffordable ? "SCENE_GAMESCREEN_1DB12AE4" : "NOT_ENOUGH_COINS_2", nullptr,
                                      nullptr);
}

void CUIGameScreen::finishClosing() {
  reset();
  _state.nMode = CGAME_MODE_TITLE;
  _state.fSpeed = 1.0f;
  showTitle();
  if (CSprite *lpCharacter = sceneSprite("perso")) {
    if (lpCharacter->lpState) {
      lpCharacter->lpState->fOffsetX = 0;
      lpCharacter->lpState->fOffsetY = 0;
    }
    lpCharacter->setParam(1, 0);
  }
  deleteCopies(true);
}
