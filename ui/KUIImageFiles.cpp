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
  for (int32_t i = 0; i < _nFrameCapacity; i++) {
    KUIImageFrame &frame = _lpFrame[i];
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
  free(_lpszResourceName);
  _lpszResourceName = nullptr;
}

void KUIImage::loadGraphicFile(const char *lpszVisualName, const char *lpszGraphicFile, int32_t nHitMaskThreshold,
                               bool bStencilMask) {}

void KUIImage::loadSequence(const char *lpszVisualName, int32_t nFrameCount, const char *lpszFirstFile,
                            double fFrameDuration, bool bGoForward, bool bLoops, bool bPingPongs) {}
