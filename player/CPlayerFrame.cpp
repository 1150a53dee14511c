// One frame of the game: window events, the tick that moves the scenes on in
// small steps, the draw pass layer by layer, the function keys, Ctrl+Enter
// and the flip; and the reload of the scenes the editor asks for.
#include <stdio.h>
#include <string.h>

#include "core/KList.h"
#include "core/KStringUtil.h"
#include "player/CPlayer.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/CSceneWalks.h"
#include "player/CSprite.h"
#include "render/KGestureArea.h"
#include "render/KInput.h"
#include "render/KWindow.h"
#include "ui/KUIElement.h"

namespace {

const int32_t kCursorLayer = 99;
// A long frame moves the scenes on by at most this, in steps of at most kStep.
const double kMaxTick = 200, kStep = 20;
// Windows virtual-key codes, which the key-state query takes.
const int32_t kVkReturn = 0x0D, kVkControl = 0x11;

// The sprite state of the sprite an element carries, or null.
CSpriteState *elementSpriteState(const KUIElement *lpElement) {
  CSprite *lpSprite = CPlayer::getElementSprite(lpElement);
  return lpSprite ? lpSprite->lpState : nullptr;
}

}  // namespace

void CPlayer::renderFrame() {
  double fElapsed = getElapsedTime();
  beginFrame();
  KWindow *lpWindow = _lpKWindow;
  if (lpWindow) {
    lpWindow->processEvents();
    lpWindow->setClearColor(0, 0, 0, 1.0f);
  }
  tick(fElapsed);
  draw();
  handleFunctionKeys();
  bool bCtrlEnter = KInput::isKeyDown(kVkControl) && KInput::isKeyDown(kVkReturn);
  if (bCtrlEnter && !_bCtrlEnterDown)
    writeSetting("fullscreen", strcmp(readSetting("fullscreen"), "0") == 0 ? "1" : "0");
  _bCtrlEnterDown = bCtrlEnter;
  endFrame(true);
  if (_bReloadRequested) reloadScenes();
}

void CPlayer::reloadScenes() {
  for (int32_t nLayer = 0; nLayer < CPLAYER_LAYERS; nLayer++) {
    CScene *lpScene = _szLayerScene[nLayer][0] ? findScene(_szLayerScene[nLayer]) : nullptr;
    if (!lpScene) continue;
    onFlagsGoing(lpScene);
    removeScene(lpScene);
  }
  if (CScene *lpMain = findScene(_szLayerScene[0])) releaseScene(lpMain);
  for (int32_t nLayer = 0; nLayer < CPLAYER_LAYERS; nLayer++) {
    if (_szLayerScene[nLayer][0])
      resetScene(findScene(_szLayerScene[nLayer]), getSceneState(_szLayerScene[nLayer]));
  }
  readLanguageStringTable();
  kCopyText(_szLayerScene[0], CPLAYER_NAMESIZE, _szStartScene);
  if (CScene *lpStart = requestScene(_szLayerScene[0])) finishSceneLoad(lpStart);
  resetFrameLoop();
  for (int32_t nLayer = CPLAYER_LAYERS - 1; nLayer >= 0; nLayer--) {
    if (!_szLayerScene[nLayer][0]) continue;
    if (CScene *lpScene = findScene(_szLayerScene[nLayer])) insertScene(lpScene, nLayer, true);
  }
  _bReloadRequested = false;
}

void CPlayer::tick(double fElapsed) {
  if (!_bInputLock) {
    _fPointerX = KInput::getMouseX();
    _fPointerY = KInput::getMouseY();
  }
  {
    CInsertedSceneWalk walk(this);
    while (CScene *lpScene = walk.next()) {
      double fRemaining = fElapsed < kMaxTick ? fElapsed : kMaxTick;
      while (fRemaining > 0) {
        double fStep = fRemaining < kStep ? fRemaining : kStep;
        if (!updateScene(lpScene, fStep)) break;
        fRemaining -= fStep;
      }
    }
  }
  KUIElement::moveAll();
  updateLoadQueue();
  updateStreamedSounds(fElapsed);

  _bDragPending = false;
  if (_lpCursorContainer) {
    for (KUIElement *lpChild = _lpCursorContainer->getFirstChildElement(); lpChild;
         lpChild = lpChild->getNextSiblingElement()) {
      CSprite *lpSprite = getElementSprite(lpChild);
      if (lpSprite && lpSprite->lpState && lpSprite->lpState->bDragged && lpSprite != _lpCursorSprite &&
          lpSprite != _lpSecondCursorSprite)
        _bDragPending = true;
    }
  }

  updateFlagsUnderCursor();
  updateGestureAreas();
  _bFirstTickInputBlock = false;
}

void CPlayer::updateFlagsUnderCursor() {
  KUIElement *lpOver = KUIElement::getMousedOverElement();
  CSprite *lpSprite = getElementSprite(lpOver);
  uint32_t nFlags = lpSprite ? lpSprite->nFlags | (lpSprite->lpState ? lpSprite->lpState->nCurrentKeyFlags : 0) : 0;
  bool bDirty = _bFlagsDirty;
  _bFlagsDirty = false;
  if (lpOver != _lpElementUnderCursor || bDirty) _lpElementUnderCursor = lpOver;
  if (nFlags != _nFlagsUnderCursor || bDirty) {
    _nFlagsUnderCursor = nFlags;
    char szFlags[33];
    formatGameFlags(nFlags, szFlags);
    callSceneScripts("onNewFlagsUnderCursor", szFlags);
  }
}

void CPlayer::updateGestureAreas() {
  KUIElement *lpOver = KUIElement::getMousedOverElement();
  CSprite *lpOverSprite = getElementSprite(lpOver);
  for (int32_t nLayer = 0; nLayer < 2; nLayer++) {
    KGestureArea *lpArea = _lpGestureArea[nLayer];
    KUIElement *lpContainer = _lpGestureContainer[nLayer];
    if (!lpArea || !lpContainer) continue;
    KMatrix view = lpArea->getViewMatrix();
    lpContainer->setMatrix(&view);
    if (lpOverSprite && !lpOverSprite->lpScene) continue;  // left as it is
    bool bBlocked = _bDragPending ||
                    (lpOverSprite && (!lpOverSprite->lpState || lpOverSprite->lpScene->nLayer != nLayer));
    lpArea->setEnabled(!bBlocked);
  }
}

void CPlayer::draw() {
  KWindow *lpWindow = _lpKWindow;
  if (lpWindow) lpWindow->setWorldView(0, 0, 0, 1.0f, true);
  handleFunctionKeys();

  KUIElement *lpOver = KUIElement::getMousedOverElement();
  bool bOutline = _bMouseOverBounds && lpOver;
  if (bOutline) {
    lpOver->enableDrawingBounds(true, 1, 0, 0, 1);
    CSprite *lpSprite = getElementSprite(lpOver);
    if (lpOver != _lpF1Element && lpSprite)
      logAction("Game: over %s (scene %s)", lpSprite->szName, lpSprite->lpScene ? lpSprite->lpScene->szName : "N/A");
    _lpF1Element = lpOver;
  }
  KUIElement::blitAll(0);
  for (int32_t nLayer = 1; nLayer < CPLAYER_LAYERS; nLayer++) KUIElement::blitAll(nLayer);
  // The outline goes off again, unless drawing deleted the element.
  if (bOutline && KUIElement::getMousedOverElement() == lpOver) lpOver->enableDrawingBounds(false, 1, 1, 1, 1);

  if (_bTouchMode) {
    KUIElement::blitAll(kCursorLayer);
    return;
  }
  if (!lpWindow || !lpWindow->canDisplayMouse()) return;
  // Under the input lock the cursors are hidden while the layer is drawn.
  KUIElement *lpHidden[2] = {};
  if (_bInputLock) {
    CSprite *lpCursors[2] = {_lpCursorSprite, _lpSecondCursorSprite};
    for (int32_t i = 0; i < 2; i++) {
      KUIElement *lpElement = lpCursors[i] ? lpCursors[i]->lpContainer : nullptr;
      if (lpElement && lpElement->getVisibility()) {
        lpElement->setVisibility(false);
        lpHidden[i] = lpElement;
      }
    }
  }
  KUIElement::blitAll(kCursorLayer);
  for (KUIElement *lpElement : lpHidden) {
    if (lpElement) lpElement->setVisibility(true);
  }
}
