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
#include "player/sprites/CSprite.h"
#include "render/KGraphic.h"
#include "render/KBatch.h"
#include "render/KInput.h"
#include "render/KWindow.h"
#include "ui/KUIElement.h"
#include "ui/KUIImage.h"

namespace {

const int32_t kCursorLayer = 99;
// A long frame moves the scenes on by at most this, in steps of at most kStep.
const double kMaxTick = 200, kStep = 20;
// Windows virtual-key codes, which the key-state query takes.
const int32_t kVkReturn = 0x0D, kVkControl = 0x11;

// The four corners of an element's rectangle (0, 0, width, height) on the screen.
void screenQuad(KUIElement *lpElement, float fWidth, float fHeight, float lpXY[8]) {
  const float corners[4][2] = {{0, 0}, {fWidth, 0}, {fWidth, fHeight}, {0, fHeight}};
  for (int32_t i = 0; i < 4; i++) lpElement->getAbsPosition(corners[i][0], corners[i][1], lpXY[2 * i], lpXY[2 * i + 1]);
}

// Whether a convex quad (either winding) holds the rectangle: both are
// convex, so it does when it holds the rectangle's four corners.
bool quadEncloses(const float lpXY[8], float fX1, float fY1, float fX2, float fY2) {
  const float points[4][2] = {{fX1, fY1}, {fX2, fY1}, {fX2, fY2}, {fX1, fY2}};
  for (const float *lpPoint : points) {
    bool bLeft = false, bRight = false;
    for (int32_t i = 0; i < 4; i++) {
      int32_t j = (i + 1) % 4;
      float fCross = (lpXY[2 * j] - lpXY[2 * i]) * (lpPoint[1] - lpXY[2 * i + 1]) -
                     (lpXY[2 * j + 1] - lpXY[2 * i + 1]) * (lpPoint[0] - lpXY[2 * i]);
      if (fCross < 0) bLeft = true;
      if (fCross > 0) bRight = true;
    }
    if (bLeft && bRight) return false;
  }
  return true;
}

// The window rectangle shrunk by 0.01 on each side, so that edges landing on
// it exactly count as covering.
void innerWindow(KWindow *lpWindow, float &fX1, float &fY1, float &fX2, float &fY2) {
  fX1 = fY1 = 0.01f;
  fX2 = (float)lpWindow->getWindowWidth() - 0.01f;
  fY2 = (float)lpWindow->getWindowHeight() - 0.01f;
}

}  // namespace

void CPlayer::renderFrame() {
  KGameBusy busy(this);
  // No walk or action holds a scene or a sprite between frames.
  _deferred.freeRetiredScenes();
  freeLeftSprites();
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
  // The scenes it takes out wait in no layer while it loads: none is
  // unloaded to make room, so each goes back, or the load finds no room.
  CSceneFlagScope reloading(_bReloading);
  for (int32_t nLayer = 0; nLayer < CPLAYER_LAYERS; nLayer++) {
    CScene *lpScene = _persistentState.layerScene(nLayer)[0] ? findScene(_persistentState.layerScene(nLayer)) : nullptr;
    if (!lpScene) continue;
    onFlagsGoing(lpScene);
    removeScene(lpScene);
  }
  if (CScene *lpMain = findScene(_persistentState.layerScene(0))) releaseScene(lpMain);
  for (int32_t nLayer = 0; nLayer < CPLAYER_LAYERS; nLayer++) {
    if (_persistentState.layerScene(nLayer)[0])
      resetScene(findScene(_persistentState.layerScene(nLayer)), getSceneState(_persistentState.layerScene(nLayer)));
  }
  readLanguageStringTable();
  _persistentState.setLayerScene(0, _config.startScene());
  if (CScene *lpStart = requestScene(_persistentState.layerScene(0))) finishSceneLoad(lpStart);
  resetFrameLoop();
  for (int32_t nLayer = CPLAYER_LAYERS - 1; nLayer >= 0; nLayer--) {
    if (!_persistentState.layerScene(nLayer)[0]) continue;
    if (CScene *lpScene = findScene(_persistentState.layerScene(nLayer))) insertScene(lpScene, nLayer, true);
  }
  _bReloadRequested = false;
}

void CPlayer::tick(double fElapsed) {
  _nTicks++;
  if (!_persistentState.isInputLocked()) {
    _pointer.moveTo(KInput::getMouseX(), KInput::getMouseY());
  }
  {
    CInsertedSceneWalk walk(_layers);
    while (CScene *lpScene = walk.next()) {
      double fRemaining = fElapsed < kMaxTick ? fElapsed : kMaxTick;
      while (fRemaining > 0) {
        double fStep = fRemaining < kStep ? fRemaining : kStep;
        if (!updateScene(lpScene, fStep)) break;
        fRemaining -= fStep;
      }
    }
  }
  // The update pass is over: the sprites it ended are freed.
  freeLeftSprites();
  KUIElement::moveAll();
  updateLoadQueue();
  updateStreamedSounds(fElapsed);

  _pointer.updateDragPending();

  updateFlagsUnderCursor();
  updateGestureAreas();
  _bFirstTickInputBlock = false;
}

void CPlayer::updateFlagsUnderCursor() {
  KUIElement *lpOver = KUIElement::getMousedOverElement();
  CSprite *lpSprite = getElementSprite(lpOver);
  uint32_t nFlags = lpSprite ? lpSprite->nFlags | (lpSprite->lpState ? lpSprite->lpState->nCurrentKeyFlags : 0) : 0;
  if (_pointer.noteUnderPointer(lpOver, nFlags)) {
    char szFlags[33];
    formatGameFlags(nFlags, szFlags);
    callSceneScripts("onNewFlagsUnderCursor", szFlags);
  }
}

void CPlayer::updateGestureAreas() {
  _layers.applyGestureAreas(getElementSprite(KUIElement::getMousedOverElement()), _pointer.dragPending());
}

bool CPlayer::backgroundCoversWindow(CScene *lpScene) {
  if (!lpScene || !lpScene->lpBackground || !_lpKWindow) return false;
  // Without the pieces to check, a scene with a background is trusted to cover.
  KUIElement *lpImage = lpScene->lpMainSprite ? lpScene->lpMainSprite->lpImage : nullptr;
  KUIElement *lpContainer = _layers.gestureContainer(0);
  if (!lpImage || !lpContainer || lpContainer != lpScene->lpContainer) return true;
  float quad[8];
  screenQuad(lpImage, lpScene->lpBackground->getWidth(), lpScene->lpBackground->getHeight(), quad);
  float fX1, fY1, fX2, fY2;
  innerWindow(_lpKWindow, fX1, fY1, fX2, fY2);
  return quadEncloses(quad, fX1, fY1, fX2, fY2);
}

void CPlayer::drawLetterbox(CScene *lpScene) {
  KUIElement *lpContainer = _layers.gestureContainer(0);
  KWindow *lpWindow = _lpKWindow;
  if (!lpScene || !lpScene->lpBackground || !lpContainer || lpContainer != lpScene->lpContainer || !lpWindow ||
      !_lpBatch || !_lpLetterboxGraphic)
    return;
  float quad[8];
  screenQuad(lpContainer, lpContainer->getWidth(), lpContainer->getHeight(), quad);
  float fX1, fY1, fX2, fY2;
  innerWindow(lpWindow, fX1, fY1, fX2, fY2);
  if (lpContainer->getBlend() >= 1 && quadEncloses(quad, fX1, fY1, fX2, fY2)) return;
  // The scene scrolls and zooms without turning: its bounds are the quad's.
  float fLeft = quad[0], fRight = quad[0], fTop = quad[1], fBottom = quad[1];
  for (int32_t i = 1; i < 4; i++) {
    fLeft = quad[2 * i] < fLeft ? quad[2 * i] : fLeft;
    fRight = quad[2 * i] > fRight ? quad[2 * i] : fRight;
    fTop = quad[2 * i + 1] < fTop ? quad[2 * i + 1] : fTop;
    fBottom = quad[2 * i + 1] > fBottom ? quad[2 * i + 1] : fBottom;
  }
  float fW = (float)lpWindow->getWindowWidth(), fH = (float)lpWindow->getWindowHeight();
  auto clampTo = [](float f, float fMax) { return f < 0 ? 0 : f > fMax ? fMax : f; };
  fLeft = clampTo(fLeft, fW), fRight = clampTo(fRight, fW), fTop = clampTo(fTop, fH), fBottom = clampTo(fBottom, fH);
  // Above, below, left and right of the scene: two triangles each.
  const float bars[4][4] = {{0, 0, fW, fTop}, {0, fBottom, fW, fH}, {0, fTop, fLeft, fBottom}, {fRight, fTop, fW, fBottom}};
  _lpBatch->beginBatch(_lpLetterboxGraphic);
  for (const float *b : bars) {
    _lpBatch->drawTriangle(b[0], b[1], b[2], b[1], b[2], b[3], 0, 0, 0, 1);
    _lpBatch->drawTriangle(b[0], b[1], b[2], b[3], b[0], b[3], 0, 0, 0, 1);
  }
  _lpBatch->endBatch();
}

void CPlayer::draw() {
  KWindow *lpWindow = _lpKWindow;
  if (lpWindow && !backgroundCoversWindow(shownLayerScene(0))) lpWindow->setWorldView(0, 0, 0, 1.0f, true);
  handleFunctionKeys();

  KUIElement *lpOver = KUIElement::getMousedOverElement();
  bool bOutline = _bMouseOverBounds && lpOver;
  if (bOutline) {
    lpOver->enableDrawingBounds(true, 1, 0, 0, 1);
    CSprite *lpSprite = getElementSprite(lpOver);
    if (_functionKeys.outlineMoved(lpOver) && lpSprite)
      logAction("Game: over %s (scene %s)", lpSprite->szName, lpSprite->lpScene ? lpSprite->lpScene->szName : "N/A");
  }
  KUIElement::blitAll(0);
  // Drawing may have run scripts: the scene is looked up again.
  drawLetterbox(shownLayerScene(0));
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
  if (_persistentState.isInputLocked()) {
    CSprite *lpCursors[2] = {_pointer.cursor(), _pointer.secondCursor()};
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
