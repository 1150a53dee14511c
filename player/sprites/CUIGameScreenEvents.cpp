// The user events of the mini-game's buttons: the web pages, the jukebox,
// the sound switch and the game-over popup's close and continue.
#include <stdint.h>
#include <stdlib.h>

#include "core/KAsciiText.h"
#include "player/CPlayer.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/sprites/CGameRules.h"
#include "player/sprites/CJukebox.h"
#include "player/sprites/CSprite.h"
#include "player/sprites/CUIGameScreen.h"

void CUIGameScreen::onUserEvent(const char *lpszEventName) {
  if (!lpszEventName || !_lpPlayer) return;
  auto is = [lpszEventName](const char *lpszName) { return kAsciiEqualNoCase(lpszEventName, lpszName); };
  // The mode as the event arrived: the branches test this copy, even after they have set a new
  // mode in the state.
  int32_t nMode = _state.nMode;

  if (is("show_achievements_up") || is("splash_website")) {
    openAchievementsPage();
  } else if (is("show_scores_up")) {
    openSharePage();
  } else if (is("showjukebox_up")) {
    if (nMode != CGAME_MODE_TITLE) return;
    _state.nMode = CGAME_MODE_JUKEBOX;
    // The three moves that closeJukebox plays backwards; a key changed here must be changed there
    // too.
    playSpriteKeys("JukeboxBlanket", 0, 1);
    playSpriteKeys("JukeboxCover", 0, 2);
    playSpriteKeys("jukebox_bg", 0, 1);
  } else if (is("jukebox_next_up")) {
    chooseTrack(CGameRules::nextTrack(_state.nTrack));
  } else if (is("jukebox_prev_up")) {
    chooseTrack(CGameRules::previousTrack(_state.nTrack));
  } else if (is("volumetoggle_down")) {
    bool bOff = toggleSound();
    int32_t nKey = bOff ? 1 : 0;
    // The same key at both ends makes the switch jump to its picture and stay there: key 1 when
    // off, key 0 when on.
    playSpriteKeys("VolumeToggle", nKey, nKey);
  } else if (is("popup_blanket_up") || is("gameover_close_up")) {
    // Also stops a second close event: the first one sets the closing mode, so the fade is not
    // restarted and the count below rises once per popup.
    if (nMode != CGAME_MODE_GAMEOVER) return;
    hideGameOverPopup();
    _state.nMode = CGAME_MODE_CLOSING;
    CGameRules::startClosingFade(_state);
    long nClosed = strtol(_lpPlayer->readSetting("gamedata3"), nullptr, 10);
    // Counts the closed popups: "7" becomes 8. A negative count, or one at INT32_MAX or above,
    // starts again at 1 instead of overflowing.
    _lpPlayer->writeSettingInt("gamedata3", nClosed >= 0 && nClosed < INT32_MAX ? (int32_t)nClosed + 1 : 1);
    _lpPlayer->saveSettings();
  } else if (is("gameover_share_up")) {
    if (nMode == CGAME_MODE_GAMEOVER && _lpPlayer->getString("SOCIAL_STORY")) openSharePage();
  } else if (is("gameover_continue_up")) {
    // Only the popup offers the continue: a run going on from any other
    // mode would skip its start, or leave the closing fade half dark.
    if (nMode == CGAME_MODE_GAMEOVER) continueRun();
  }
}

void CUIGameScreen::markJukeboxButtons(int32_t nChosen) {
  // With nChosen at -1 no index matches, so every button is shown and every twin hidden.
  for (int32_t i = 0; i < CGAME_TRACKS; i++) {
    const char *lpszButton = CJukebox::buttonName(i);
    bool bChosen = i == nChosen;
    if (CSpriteState *lpState = sceneSpriteState(lpszButton)) {
      lpState->fColorMul[4] = bChosen ? 0.0f : 1.0f;
      lpState->bInputBlocked = bChosen;
    }
    // The twin has the button's name with an "x" added.
    CSprite *lpTwin = CScene::findSpriteByNameFormat(_lpScene, "%sx", lpszButton);
    if (lpTwin && lpTwin->lpState) {
      lpTwin->lpState->fColorMul[4] = bChosen ? 1.0f : 0.0f;
      lpTwin->lpState->bInputBlocked = 1;
    }
  }
}

void CUIGameScreen::chooseTrack(int32_t nTrack) {
  markJukeboxButtons(nTrack);
  // Stored before the music starts, since playTrackMusic takes the track from the state.
  _state.nTrack = nTrack;
  playTrackMusic();
}

// Leaves the mode alone: onUserEvent sets the closing mode itself, and continueRun calls this once
// the spend has put the game back in play.
void CUIGameScreen::hideGameOverPopup() {
  playSpriteKeys("PopupBlanket", 1, 0);
  playSpriteKeys("GameOverPopup", 2, 0);
  playSpriteKeys("BottomButtonsContainer", 1, 0);
}

void CUIGameScreen::closeJukebox() {
  _state.nMode = CGAME_MODE_TITLE;
  playSpriteKeys("JukeboxBlanket", 1, 0);
  playSpriteKeys("JukeboxCover", 2, 0);
  playSpriteKeys("jukebox_bg", 1, 0);
}

void CUIGameScreen::continueRun() {
  // When the spend is refused, nothing below runs and the popup stays up.
  if (!CGameRules::spendForContinue(_state)) return;  // playing again, at full speed
  hideGameOverPopup();
  if (CSprite *lpCharacter = sceneSprite("perso")) {
    // With no offset the character is back where its keys place it, undoing the fall that ended
    // the run.
    if (lpCharacter->lpState) lpCharacter->lpState->fOffsetX = lpCharacter->lpState->fOffsetY = 0;
    lpCharacter->setParam(1, 0);
  }
  // Removes the drops but keeps leaves and clouds. It comes last because deleting a copy can run
  // scripts that take this screen, after which no member may be touched.
  deleteCopies(false);
}
