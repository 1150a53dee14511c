// Window events and the function keys: the pointer position, display
// handlers, focus changes, the release of dragged sprites and the UI tree;
// F1 to F11 give the debugging and test commands in every build.
#include <stdio.h>

#include "core/KMiscTools.h"
#include "core/KQEL.h"
#include "media/KSound.h"
#include "player/CPlayer.h"
#include "player/CScene.h"
#include "player/CSceneWalks.h"
#include "player/sprites/CSprite.h"
#include "player/sprites/CUIDisplayHandler.h"
#include "render/KInput.h"
#include "ui/KUIElement.h"

namespace {

// Windows virtual-key codes, which the key-state query takes.
const int32_t kVkShift = 0x10, kVkControl = 0x11;
// Indices into the pressed keys, in keyboard order from 0, so that kF5 + i is the key of jump
// target i.
enum { kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12 };

// Must not be negative: swapScene takes a negative fade time as a cut without a fade.
const double kJumpFade = 500;

// The events withheld from the elements while input is locked; others, such as activation, still
// reach them.
bool isPointerEvent(int32_t nType) {
  return nType == K_EVENT_TOUCH || nType == K_EVENT_MOUSEDOWN || nType == K_EVENT_MOUSEMOVE ||
         nType == K_EVENT_MOUSEUP;
}

}  // namespace

bool CPlayer::onPlayerMessage(KEvent *lpEvent) {
  CPlayer *lpPlayer = getPlayer();
  return lpPlayer ? lpPlayer->handleEvent(lpEvent) : true;
}

bool CPlayer::handleEvent(KEvent *lpEvent) {
  if (!lpEvent) return true;
  KGameBusy busy(this);
  int32_t nType = lpEvent->type;
  // Under the lock the pointer stays where it was; tick() keeps the same rule.
  if (!_persistentState.isInputLocked()) {
    _pointer.moveTo(KInput::getMouseX(), KInput::getMouseY());
  }
  {
    // Display handlers get each event whatever the lock or the first-tick block says, and their
    // results are not used: none can consume it.
    CInsertedSceneWalk scenes(_layers);
    while (CScene *lpScene = scenes.next()) {
      CSpriteIdWalk sprites(lpScene);
      while (CSprite *lpSprite = sprites.next()) {
        // In a handler call: the handler may ask after its own element once
        // the actions and scripts it ran are done.
        if (CUIDisplayHandler *lpHandler = lpSprite->lpDisplayHandler)
          KUIElement::callHandler([&] { return lpHandler->onInputEvent(lpEvent); });
      }
    }
  }
  if (nType == K_EVENT_DEACTIVATED && _bGameLoaded) {
    KSound::suspendAll();
    KMiscTools::setBackgroundMusicVolume(0);
  }
  if (nType == K_EVENT_ACTIVATED && _bGameLoaded) {
    // The music setting is scaled by the current music's percentage: a setting of 80 at 50 percent
    // gives 40.
    KSound::resumeAll();
    // The stored volume may be out of range: clamped as every other reader does.
    KMiscTools::setBackgroundMusicVolume(_settings.getVolumeSetting(CPLAYER_SETTING_MUSICVOLUME) *
                                         _playerSounds.musicPercent() / 100);
  }

  // Only a press can be consumed by a release, and then it does not reach the elements as well. A
  // press is a touch that begins in touch mode and a mouse button going down otherwise.
  bool bConsumed = false;
  if (nType == K_EVENT_DEACTIVATED) {
    releaseDraggedSprites(true, false, nullptr);
  } else if (nType == K_EVENT_MOUSEUP || (nType == K_EVENT_TOUCH && lpEvent->touchType == K_TOUCHENDS)) {
    releaseDraggedSprites(false, true, nullptr);
  } else if (_bTouchMode ? nType == K_EVENT_TOUCH && lpEvent->touchType == K_TOUCHBEGINS
                         : nType == K_EVENT_MOUSEDOWN) {
    bConsumed = releaseDraggedSprites(true, true, nullptr);
  }

  if (!_bFirstTickInputBlock && !bConsumed && !(_persistentState.isInputLocked() && isPointerEvent(nType)))
    bConsumed = KUIElement::dispatchEvent(lpEvent);
  // An event held back by the first-tick block counts as not consumed, so settings are still saved
  // and the override file still looked for.
  if (!bConsumed) {
    if (nType == K_EVENT_DEACTIVATED) saveSettings();
    if (nType == K_EVENT_ACTIVATED) checkOverrideFile();
  }
  return true;
}

// Runs twice in a frame, from draw() and from renderFrame(), with a fresh poll each time. As
// swapScene draws too, a restore or reset here can happen in the middle of a scene switch, which
// is why swapScene checks its state again afterwards.
void CPlayer::handleFunctionKeys() {
  bool bPressed[CFunctionKeys::kKeys];
  _functionKeys.poll(bPressed);

  if (bPressed[kF1]) {
    _bMouseOverBounds = !_bMouseOverBounds;
    KQEL::logMessage("Game: show mouseover bounds %s", _bMouseOverBounds ? "on" : "off");
  }
  if (bPressed[kF2]) {
    _bActionLog = !_bActionLog;
    if (_bActionLog && statePath("log.txt", _szScratchPath, sizeof(_szScratchPath)))
      KQEL::enableLog(_szScratchPath, getGameName(), getGameVersion(), true);
    KQEL::logMessage("Game: action log %s", _bActionLog ? "on" : "off");
  }
  if (bPressed[kF3]) {
    KQEL::logMessage(_bTouchMode ? "Game: switch to desktop mode" : "Game: switch to touch mode");
    setTouchMode(!_bTouchMode);
  }
  // This only starts the fade; updateScene swaps the scenes once it is done. Without a shown scene
  // in layer 0 switchSceneInLayer gets null and does nothing.
  for (int32_t i = 0; i < CPLAYER_JUMPTOS; i++) {
    if (!bPressed[kF5 + i] || !_config.jumpTo(i)[0]) continue;
    switchSceneInLayer(shownLayerScene(0), getSceneState(_persistentState.layerScene(0)), _config.jumpTo(i), 0,
                       kJumpFade);
  }
  if (bPressed[kF9] || bPressed[kF10]) {
    // Ctrl wins over Shift: game10.sav with Ctrl, game02.sav with Shift, game01.sav with neither.
    int32_t nSlot = KInput::isKeyDown(kVkControl) ? 10 : KInput::isKeyDown(kVkShift) ? 2 : 1;
    char szName[32];
    snprintf(szName, sizeof(szName), "game%02d.sav", (int)nSlot);
    if (statePath(szName, _szScratchPath, sizeof(_szScratchPath))) {
      // With both keys pressed the save comes first, so the restore reads the slot just written.
      if (bPressed[kF9]) saveState(_szScratchPath);
      if (bPressed[kF10]) restoreState(_szScratchPath);
    }
  }
  if (bPressed[kF11]) {
    resetGameState();
    reapplySceneStates();
  }
}
