// The mini-game's input: taps start a run, steer and resume; losing the
// focus pauses; Page Up closes the game-over popup or minimises; presses on
// its sprites click, choose jukebox tracks and close the jukebox.
#include "core/KAsciiText.h"
#include "player/CPlayer.h"
#include "player/CSceneState.h"
#include "player/sprites/CGameRules.h"
#include "player/sprites/CJukebox.h"
#include "player/sprites/CSprite.h"
#include "player/sprites/CSpriteHandle.h"
#include "player/sprites/CUIGameScreen.h"
#include "render/KEvent.h"
#include "render/KWindow.h"

namespace {

// The engine key code the input layer gives the Page Up key.
const int32_t kClosePopupKey = 98;
// Sprites whose "flags" have this bit click when pressed.
const uint32_t kClickFlag = 0x10000;

}  // namespace

bool CUIGameScreen::onInputEvent(KEvent *lpEvent) {
  if (!lpEvent || !_lpPlayer) return false;
  int32_t nMode = _state.nMode;
  switch (lpEvent->type) {
  case K_EVENT_DEACTIVATED:
    if (nMode == CGAME_MODE_PLAYING) {
      _state.bPaused = 1;
      playSpriteKeys("PausedMessage", 1, 1);
    }
    break;
  case K_EVENT_KEYDOWN:
    if (lpEvent->qelKey != kClosePopupKey) break;
    if (nMode == CGAME_MODE_GAMEOVER) {
      _lpPlayer->broadcastUserEvent("gameover_close_up");
    } else if (KWindow *lpWindow = _lpPlayer->getKWindow()) {
      lpWindow->minimize();
    }
    break;
  case K_EVENT_MOUSEDOWN:
    if (nMode == CGAME_MODE_TITLE || nMode == CGAME_MODE_PLAYING || nMode == CGAME_MODE_JUKEBOX)
      tapAt((float)lpEvent->mouseX, (float)lpEvent->mouseY, true);
    break;
  case K_EVENT_TOUCH:
    if (lpEvent->touchType == K_TOUCHBEGINS && (nMode == CGAME_MODE_TITLE || nMode == CGAME_MODE_PLAYING))
      tapAt((float)lpEvent->touchX, (float)lpEvent->touchY, false);
    break;
  }
  return false;
}

void CUIGameScreen::tapAt(float fX, float fY, bool bMouse) {
  // The sound switch answers its own event.
  if (isPointInSprite("VolumeToggle", fX, fY)) return;
  _lpPlayer->playSound("tap", false, 100);

  if (_state.bPaused) {
    _state.bPaused = 0;
    playSpriteKeys("PausedMessage", 0, 0);
    return;
  }

  if (_state.nMode == CGAME_MODE_TITLE) {
    // The title's buttons answer their own events.
    if (isPointInSprite("BottomButtonsContainer", fX, fY) || (bMouse && isPointInSprite("jukeButton", fX, fY))) return;
    _state.nMode = CGAME_MODE_PLAYING;
    _state.fStartDistance = _state.fDistance;
    _state.fSpeed = 1;
    playSpriteKeys("StartMessage", 1, 0);
    playSpriteKeys("JukeButtonContainer", 1, 0);
    playSpriteKeys("BottomButtonsContainer", 1, 0);
    playSpriteKeys("JukeboxCover", bMouse ? -1 : 2, 0);
    return;
  }

  if (CSprite *lpCircle = sceneSprite("tap_circle")) {
    // The copy's first key action runs at once: it may take the copy or this screen.
    CSpriteHandle copy;
    if (!survives([&] { copy = CSpriteHandle(_lpPlayer->copyAt(lpCircle, true, false, nullptr, fX, fY)); })) return;
    if (CSprite *lpCopy = copy.get()) _lpPlayer->playKeyRange(lpCopy, 0, -1, 0);
  }
  CSprite *lpCharacter = sceneSprite("perso");
  if (!lpCharacter) return;
  float fCharacterX, fCharacterY;
  lpCharacter->getPositionAtTime(0, fCharacterX, fCharacterY);
  CSpriteState *lpPlayfield = sceneSpriteState("Playfield");
  float fPlayfieldX = lpPlayfield ? lpPlayfield->fOffsetX : 0.0f;
  _state.fSteering = CGameRules::steerAfterTap(_state.fSteering, fX >= fCharacterX + fPlayfieldX);
}

void CUIGameScreen::onSpriteDown(CSprite *lpSprite) {
  if (!lpSprite || !_lpPlayer) return;
  if (lpSprite->nFlags & kClickFlag) _lpPlayer->playSound("click", false, 100);

  int32_t nButton = CJukebox::buttonOfName(lpSprite->szName);
  if (nButton >= 0) chooseTrack(nButton);

  if (kAsciiEqualNoCase(lpSprite->szName, "JukeboxBlanket") && _state.nMode == CGAME_MODE_JUKEBOX) closeJukebox();
}
