#ifndef KFRAMEEND_H
#define KFRAMEEND_H

// The end of a frame, written once for every back end: the decorations over
// the finished picture, the present, the message pump and the ticks, the wait
// while the game is in the background, the pointer clip, the limiter and the
// frame timing. A back end's flipBackBuffer runs it; the back end answers the
// device steps, the window base the system steps. Main thread only.

#include <stdint.h>

#include "core/KRectangle.h"
#include "render/KEvent.h"
#include "render/KFrameClock.h"
#include "render/KPictureLayout.h"

class KFrameEnd {
public:
  KFrameEnd();
  virtual ~KFrameEnd() {}

  // In this order: clip off, software cursor, default world view; while a
  // scene is open, the decorations (edge strips; the bars in back-buffer
  // pixels with one K_EVENT_DRAW_DECORATIONS; the gamma quad) and the scene's
  // end; the render-target check and the batches' frame reset; present; pump;
  // gesture tick; the wait for the focus (a quit ends it); then, on a usable
  // device, pointer clip, touch tick, limiter, frame time, the next scene and
  // a pending return to full screen.
  void endFrame(bool bWaitForFocus, bool bProcessEvents);

  KPictureLayout _layout;       // game size, actual size, offsets, scales, widescreen
  KFrameClock _frameClock;
  float _fGamma;                // below 1, a black quad darkens the frame
  bool _bDisplayMouse;          // the software cursor is drawn
  bool _bRestoreFullScreen;     // forceWindowed: back to full screen at the next flip
  // The decorations are laid out for pixel centres on whole coordinates;
  // a back end with centres on halves (OpenGL, Direct3D 11) sets it, and
  // they move half a pixel, so that the edge strips stay off the picture's
  // last column and row.
  bool _bCentresOnHalves;

protected:
  // Device steps.
  virtual bool frameHasDevice() = 0;  // nothing happens without one
  virtual void frameClearClip() = 0;
  virtual void frameSetDefaultWorldView() = 0;
  virtual bool frameIsSceneOpen() = 0;  // something was drawn since the last flip
  virtual void frameCloseScene() = 0;
  virtual void frameDrawSolidQuad(const KRectangle &rect, float fR, float fG, float fB, float fA) = 0;
  // Addresses the whole back buffer in its own pixels (of which the size comes
  // back), and then the game picture again.
  virtual void frameBeginBackBufferPixels(int32_t *lpWidth, int32_t *lpHeight) = 0;
  virtual void frameEndBackBufferPixels() = 0;
  virtual void frameCheckRenderTargets() = 0;  // a target left open is reported
  virtual void frameResetBatches() = 0;
  virtual void framePresent() = 0;
  virtual bool frameIsDeviceUsable() = 0;
  virtual bool frameOpenScene() = 0;  // false ends the flip there
  // The rate the limiter holds, 0 for none.
  virtual int32_t frameRateLimit() = 0;

  // System steps.
  virtual qelNativeCallBak frameEventHandler() = 0;
  virtual bool frameCanDrawCursor() = 0;  // focused, pointer not over the frame
  virtual void frameDrawSoftwareCursor() = 0;
  virtual void frameProcessEvents() = 0;
  // The focus wait: whether this flip waits at all (an own window, the skip
  // flag of a deactivation not set, which it clears), whether the game is in
  // the background, and one message waited for and handled (false when the
  // queue ends).
  virtual bool frameWaitsForFocus() = 0;
  virtual bool frameIsInBackground() = 0;
  virtual bool frameIsQuitting() = 0;
  virtual bool frameWaitForMessage() = 0;
  virtual void frameClipPointer() = 0;  // full screen: the pointer stays on the picture
  virtual bool frameSimulatesTouch() = 0;
  virtual void frameRestoreFullScreen() = 0;

private:
  void drawDecorations();
  void drawGamma(int32_t nWidth, int32_t nHeight);
  void drawQuad(const KRectangle &rect, float fA);  // black
};

#endif
