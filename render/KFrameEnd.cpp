/*
 * Finishes a frame through virtual steps that a derived class answers: decorations go over an open
 * scene, which is then closed, the frame is presented, and messages, gestures and timing run
 * before the next scene opens. The layout and gamma decide which decorations are drawn, and the
 * frame clock carries timing from one flip to the next.
 */
#include "render/KFrameEnd.h"

#include <string.h>

#include "render/KGestureArea.h"
#include "render/KWindow.h"

KFrameEnd::KFrameEnd() : _fGamma(1.0f), _bDisplayMouse(false), _bRestoreFullScreen(false), _bCentresOnHalves(false) {
  _layout.reset(0, 0);
  _layout.bWidescreen = false;
}

void KFrameEnd::drawQuad(const KRectangle &rect, float fA) {
  float fShift = _bCentresOnHalves ? 0.5f : 0.0f;
  frameDrawSolidQuad(KRectangle(rect.x1 + fShift, rect.y1 + fShift, rect.x2 + fShift, rect.y2 + fShift), 0, 0, 0, fA);
}

void KFrameEnd::drawGamma(int32_t nWidth, int32_t nHeight) {
  // A gamma of 0.75 draws black at alpha 0.25; 1 or more draws nothing.
  if (_fGamma < 1.0f) drawQuad(getGammaQuad(nWidth, nHeight), 1.0f - _fGamma);
}

void KFrameEnd::drawDecorations() {
  // No filtered edge of a scaled picture shows past it.
  if (_layout.bCorrected) {
    KRectangle strips[2];
    getEdgeStrips(_layout, strips);
    for (const KRectangle &r : strips) drawQuad(r, 1);
  }
  if (!_layout.bCorrected || !hasBars(_layout)) {
    drawGamma(_layout.nGameWidth, _layout.nGameHeight);
    return;
  }
  int32_t nWidth = 0, nHeight = 0;
  frameBeginBackBufferPixels(&nWidth, &nHeight);
  KRectangle bars[2];
  getBars(_layout, bars);
  for (const KRectangle &r : bars) drawQuad(r, 1);
  qelNativeCallBak lpHandler = frameEventHandler();
  if (lpHandler) {
    KEvent event;
    memset(&event, 0, sizeof(event));
    event.type = K_EVENT_DRAW_DECORATIONS;
    lpHandler(&event);
  }
  // Drawn after the bars and the handler's decorations, so it darkens them as well, over the whole
  // back buffer.
  drawGamma(nWidth, nHeight);
  frameEndBackBufferPixels();
}

void KFrameEnd::endFrame(bool bWaitForFocus, bool bProcessEvents) {
  if (!frameHasDevice()) return;
  frameClearClip();
  if (_bDisplayMouse && frameCanDrawCursor()) frameDrawSoftwareCursor();
  frameSetDefaultWorldView();
  if (frameIsSceneOpen()) {
    drawDecorations();
    frameCloseScene();
  }
  frameCheckRenderTargets();
  frameResetBatches();
  framePresent();

  if (bProcessEvents) frameProcessEvents();
  KGestureArea::tickGestures(frameEventHandler());
  // Resetting the clock after each message keeps the background time out of the limiter and the
  // average.
  if (bWaitForFocus && frameWaitsForFocus()) {
    // The game sleeps in the message queue while it is in the background;
    // a quit ends the wait so the game can close.
    while (frameIsInBackground() && !frameIsQuitting() && frameWaitForMessage()) _frameClock.reset();
  }
  // Leaving here skips the timing and the next scene; a pending return to full screen stays set
  // for a later flip.
  if (!frameIsDeviceUsable()) return;

  frameClipPointer();
  int32_t nNow = KFrameClock::now();
  qelNativeCallBak lpHandler = frameEventHandler();
  if (frameSimulatesTouch() && lpHandler) KWindow::tickTouchSimulation(_frameClock.getElapsed(nNow), lpHandler);
  int32_t nRate = frameRateLimit();
  // The time the limiter reached replaces nNow, so the sleep counts as part of this frame.
  if (nRate > 0) nNow = _frameClock.limit(nRate, nNow);
  _frameClock.endFrame(nNow);

  if (!frameOpenScene()) return;
  if (_bRestoreFullScreen) {
    _bRestoreFullScreen = false;
    frameRestoreFullScreen();
  }
}
