// The mini-game's start: the scene, made for 1024 x 768, fitted to the
// window; the jukebox buttons and the sound switch set; music and sounds.
#include <stdlib.h>

#include "core/KQEL.h"
#include "player/CPlayer.h"
#include "player/CSceneState.h"
#include "player/sprites/CJukebox.h"
#include "player/sprites/CSprite.h"
#include "player/sprites/CUIGameScreen.h"
#include "render/KWindow.h"

namespace {

const int32_t kLayoutWidth = 1024;
const int32_t kLayoutHeight = 768;

// The setters accept null, so a scene that lacks one of the named sprites just skips it and the
// rest of the layout still happens.
void setOffsetX(CSpriteState *lpState, float fX) {
  if (lpState) lpState->fOffsetX = fX;
}

void setOffsetY(CSpriteState *lpState, float fY) {
  if (lpState) lpState->fOffsetY = fY;
}

void setOffset(CSpriteState *lpState, float fX, float fY) {
  setOffsetX(lpState, fX);
  setOffsetY(lpState, fY);
}

// Moves the lower right corner of the sprite's rectangle.
void adjustLowerRight(CSpriteState *lpState, float fX, float fY) {
  // Only elements 2 and 3 change; the upper left corner stays put, so the sprite grows instead of
  // moving.
  if (!lpState) return;
  lpState->fRectAdjust[2] = fX;
  lpState->fRectAdjust[3] = fY;
}

CSpriteState *stateOf(CSprite *lpSprite) { return lpSprite ? lpSprite->lpState : nullptr; }

}  // namespace

// Without a scene or a window the layout and the switch are skipped, but the music and the sounds
// are still started.
void CUIGameScreen::start() {
  if (!_lpPlayer) return;
  KWindow *lpWindow = _lpPlayer->getKWindow();
  if (_lpScene && lpWindow) {
    int32_t nWidth = lpWindow->getWindowWidth();
    int32_t nHeight = lpWindow->getWindowHeight();
    _lpPlayer->logAction("Game: adjust for usable screen: %ldx%ld", (long)nWidth, (long)nHeight);
    layOutForWindow(nWidth, nHeight);
    _lpPlayer->applySpriteText(sceneSprite("ShareButtonText"), "Like me", true);
    // A track chosen before (a saved game, the scene shown again) stays marked.
    markJukeboxButtons(_state.nTrack);

    // Any non-zero number means key 1, and text that does not begin with a number reads as 0. The
    // same value picks the switch's picture and the sound volumes, so the two agree.
    long nSwitch = strtol(_lpPlayer->readSetting("gamedata6"), nullptr, 10);
    int32_t nSwitchKey = nSwitch ? 1 : 0;
    playSpriteKeys("VolumeToggle", nSwitchKey, nSwitchKey);
    writeSoundVolumes(nSwitch != 0);
  }
  playTrackMusic();
  loadSounds();
}

// Offsets are assigned, not added, so laying out again gives the same result. For a 1280 x 800
// window cx is 128, cy is 16, and the extra size is 256 by 32; a window smaller than the layout
// gives negative values.
void CUIGameScreen::layOutForWindow(int32_t nWidth, int32_t nHeight) {
  // Whole pixels: the centring offsets of the 1024 x 768 layout.
  float cx = (float)(nWidth / 2 - kLayoutWidth / 2);
  float cy = (float)(nHeight / 2 - kLayoutHeight / 2);
  float fExtraWidth = (float)(nWidth - kLayoutWidth);
  float fExtraHeight = (float)(nHeight - kLayoutHeight);

  // Only the horizontal offset is set here, because moveFrame writes the vertical one every frame
  // as the scrolled distance.
  setOffsetX(sceneSpriteState("Playfield"), cx);
  setOffsetX(sceneSpriteState("VolumeToggle"), cx);
  setOffset(sceneSpriteState("GameOverPopup"), cx, cy);
  setOffset(sceneSpriteState("PausedMessage"), cx, cy);
  setOffset(sceneSpriteState("StartMessage"), cx, cy);

  CSprite *lpHud = sceneSprite("HUD");
  // Moving by the whole extra width, not half of it, keeps these at their distance from the right
  // edge.
  setOffsetX(stateOf(CSprite::findChildByName(lpHud, "Meters")), fExtraWidth);
  setOffsetX(stateOf(CSprite::findChildByName(lpHud, "persohud")), fExtraWidth);
  setOffsetX(sceneSpriteState("ScoresButton"), fExtraWidth);

  const char *const kStretched[] = {"container", "PopupBlanket", "JukeboxBlanket", "nuages_tile"};
  for (const char *lpszName : kStretched) adjustLowerRight(sceneSpriteState(lpszName), fExtraWidth, fExtraHeight);

  setOffsetY(sceneSpriteState("fade_bas"), fExtraHeight);
  setOffsetY(sceneSpriteState("BottomButtonsContainer"), fExtraHeight);
  // Centred, then raised by 100: at a height of 800 the offset is 16 - 100 = -84.
  setOffsetY(sceneSpriteState("JukeButtonContainer"), cy - 100);
}
