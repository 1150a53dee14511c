// The image element's file constructors take their pictures from the game's
// picture cache; the destructor gives them back.
#include <stdlib.h>
#include <string.h>

#include "core/KQEL.h"
#include "ui/KGame.h"
#include "ui/KUIImage.h"

KUIImage::~KUIImage() {
  // The custom bounds are a frame's: the element part must not delete them.
  _lpBounds = nullptr;
  // Walks the capacity rather than the frame count, so bounds left in slots past _nFrames are
  // freed too.
  for (int32_t i = 0; i < _nFrameCapacity; i++) {
    KUIImageFrame &frame = _lpFrame[i];
    // Bounds flagged bDoNotFreeBounds belong to someone else; the pointer is only dropped.
    if (frame.lpBounds && !frame.bDoNotFreeBounds) delete frame.lpBounds;
    frame.lpBounds = nullptr;
  }
  free(_lpFrame);
  _lpFrame = nullptr;
  _nFrames = _nFrameCapacity = 0;
  free(_lpVisual);
  _lpVisual = nullptr;
  _nVisuals = _nVisualCapacity = 0;
  _nCurVisual = -1;
  // The release has to match how the pictures were taken: loadSequence leaves a positive
  // _nResourceFrames, loadGraphicFile leaves 0. Without a game there is no cache to give them back
  // to.
  if (_lpszResourceName && KGame::getGame()) {
    KManagedGraphicList *lpGraphics = KGame::getGame()->getGraphics();
    if (_nResourceFrames > 0)
      lpGraphics->releaseSequence(_lpszResourceName, _nResourceFrames);
    else
      lpGraphics->releaseGraphic(_lpszResourceName);
  }
  free(_lpszResourceName);
  _lpszResourceName = nullptr;
}

void KUIImage::loadGraphicFile(const char *lpszVisualName, const char *lpszGraphicFile, int32_t nHitMaskThreshold,
                               bool bStencilMask) {
  KGame *lpGame = KGame::getGame();
  if (!lpGame) return;
  KManagedGraphicList *lpGraphics = lpGame->getGraphics();
  KGraphic *lpGraphic = lpGraphics->getGraphic(lpszGraphicFile, true, true, true, nHitMaskThreshold);
  if (!lpGraphic) return;
  lpGraphics->uploadGraphic(lpGraphic, false);
  float fWidth = lpGraphic->getWidth(), fHeight = lpGraphic->getHeight();
  setSize(fWidth, fHeight);
  // The order matters: this adds the visual if it is missing and gives it the range 0 to 0, which
  // setVisualCurrentFrame then clamps against.
  setVisualSequence(lpszVisualName, 0, 0, 0, true, false, false);
  setVisualCurrentFrame(lpszVisualName, 0);
  setCurrentVisual(lpszVisualName);
  // A negative threshold means the image gets no hit mask.
  const unsigned char *lpHitMask = nHitMaskThreshold >= 0 ? lpGraphics->getHitMask(lpGraphic) : nullptr;
  setFrameGraphic(0, lpGraphic, 0, 0, fWidth, fHeight, lpHitMask, -1, -1);
  if (bStencilMask) {
    int32_t nThreshold = lpGraphics->getHitMaskThreshold(lpGraphic);
    // Thresholds from 2 up are lowered by one before scaling: 128 becomes 127 / 255, about 0.498,
    // while 0 and 1 stay as they are.
    if (nThreshold >= 2) nThreshold--;
    setAsStencilMask(true, (float)nThreshold / 255.0f, false);
  }
  // Only what was taken is given back by the destructor.
  _lpszResourceName = strdup(lpszGraphicFile);
  _nResourceFrames = 0;
}

void KUIImage::loadSequence(const char *lpszVisualName, int32_t nFrameCount, const char *lpszFirstFile,
                            double fFrameDuration, bool bGoForward, bool bLoops, bool bPingPongs) {
  KGame *lpGame = KGame::getGame();
  if (!lpGame) return;
  KManagedGraphicList *lpGraphics = lpGame->getGraphics();
  int32_t nLoaded = lpGraphics->getGraphicSequence(lpszFirstFile, nFrameCount);
  if (nLoaded <= 0) return;
  // Frames the upload appends start at this index. If the count has not grown afterwards, there is
  // no new frame to take the size from.
  int32_t nFirstFrame = _nFrames;
  lpGraphics->uploadSequence(lpszFirstFile, nLoaded, this, lpszVisualName, bGoForward, bLoops, bPingPongs,
                             fFrameDuration);
  if (nFirstFrame < _nFrames) {
    const KRectangle &rc = _lpFrame[nFirstFrame].rcSrcCoord;
    setSize(rc.x2 - rc.x1, rc.y2 - rc.y1);
  }
  setCurrentVisual(lpszVisualName);
  _lpszResourceName = strdup(lpszFirstFile);
  // The count that was really loaded, not the one asked for, so that the destructor releases the
  // same number.
  _nResourceFrames = nLoaded;
}
