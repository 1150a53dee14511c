// What the mini-game shows every frame apart from its rules: the pulsing
// continue button, the jukebox texts, the bobbing and glowing character and
// the two backgrounds that repeat as the world scrolls.
#include <math.h>

#include "player/CPlayer.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/sprites/CBrush.h"
#include "player/sprites/CGameRules.h"
#include "player/sprites/CJukebox.h"
#include "player/sprites/CSprite.h"
#include "player/sprites/CUIGameScreen.h"

namespace {

// The height of one repeat of a tiled sprite's picture, scaled by its first
// key; 0 when the sprite cannot be tiled (a picture of no height would make
// the repeat divide by zero).
double tileHeight(CSprite *lpSprite) {
  if (!lpSprite || !lpSprite->lpState || !lpSprite->lpScene) return 0;
  const CBrush *lpBrush = lpSprite->getBrush();
  if (!lpBrush) return 0;
  double dTile = floor((double)(lpBrush->fTexSrcY2 - lpBrush->fTexSrcY1) * lpSprite->getKey(0).fScaleY);
  return isfinite(dTile) && dTile > 0 ? dTile : 0;
}

}  // namespace

void CUIGameScreen::pulseContinueButton(double dElapsed) {
  // The phase is kept within one turn: the sine is the same and the float
  // keeps its precision however long the screen stays.
  double dPhase = fmod((double)_state.fPulsePhase + dElapsed * 14.0 / 15.0, 360.0);
  float fPhase = (float)(dPhase < 0 ? dPhase + 360.0 : dPhase);
  _state.fPulsePhase = fPhase < 360.0f ? fPhase : 0.0f;  // a phase just short of a turn rounds up to it
  CSprite *lpButton = CSprite::findChildByName(sceneSprite("GameOverPopup"), "ContinueButton");
  if (!lpButton || !lpButton->lpState) return;
  float fScale = CGameRules::pulseScale(_state.fPulsePhase, lpButton->lpState->bInputBlocked != 0, _state.nCoins);
  lpButton->lpState->fScaleX = fScale;
  lpButton->lpState->fScaleY = fScale;
}

void CUIGameScreen::showJukeboxTexts() {
  const char *lpszFirst, *lpszSecond;
  CJukebox::texts(_state.nTrack, lpszFirst, lpszSecond);
  _lpPlayer->applySpriteText(sceneSprite("jukebox_text1"), lpszFirst, true);
  _lpPlayer->applySpriteText(sceneSprite("jukebox_text2"), lpszSecond, true);
}

void CUIGameScreen::placeCharacter(int32_t nWindowHeight) {
  CSprite *lpCharacter = sceneSprite("perso");
  if (!lpCharacter || !lpCharacter->lpState) return;
  CSpriteState *lpState = lpCharacter->lpState;
  lpState->fColorMul[0] = 1.0f;
  int32_t nMode = _state.nMode;
  if (nMode != CGAME_MODE_TITLE && nMode != CGAME_MODE_PLAYING && nMode != CGAME_MODE_JUKEBOX) return;
  float fBob = (float)CGameRules::bobOffset(_state.dBobClock);
  lpState->fOffsetY = (float)(nWindowHeight - 768) - _state.fDistance;
  CSprite::growAnchorOffsets(lpCharacter, 2);
  lpCharacter->setAnchorOffset(0, 0, fBob);
  lpCharacter->setAnchorOffset(1, 0, fBob);
  if (CGameRules::isInvincible(_state)) lpState->fColorMul[0] = (float)CGameRules::glowLightness(_state.dInvincibility);
}

void CUIGameScreen::tileBackground() {
  // The clouds behind scroll at a fifth of the climb and repeat.
  CSprite *lpClouds = sceneSprite("nuages_tile");
  if (double dTile = tileHeight(lpClouds))
    lpClouds->lpState->fOffsetY = (float)(fmod(_state.fDistance / 5.0, dTile) - dTile);
  // The plant jumps by whole pictures, so it never ends.
  CSprite *lpPlant = sceneSprite("mirabet");
  if (double dTile = tileHeight(lpPlant))
    lpPlant->lpState->fOffsetY = (float)-(floor(_state.fDistance / dTile) * dTile + dTile);
}
