// The video element: per-frame stepping with its triggers, and drawing the
// video's picture.
#include "core/KQEL.h"
#include "media/KVideo.h"
#include "media/KVideoBase.h"
#include "ui/KUIVideo.h"
#include "ui/KUIWidgetSupport.h"

// Steps a bound video once per move and draws a part of its picture with optional colour and blend
// settings. Binding a video records its current frame and time, and each move compares the new
// position with that record to decide which events to report, then runs the script handler and
// sends the message for each. Drawing works on the video's own graphic, so colour and blend state
// are put back afterwards. Without a bound video, both moving and drawing do nothing.
KUIVideo::KUIVideo(KUIElement *lpParentElement)
    : KUIElement(lpParentElement), _bColorSet(false), _fColor{1, 1, 1, 1}, _fLightness(1), _bAlphaOpsSet(false),
      _nSrcAlphaOp(K_ALPHAOP_SRCALPHA), _nDstAlphaOp(K_ALPHAOP_INVSRCALPHA), _nAlphaSrcAlphaOp(K_ALPHAOP_SRCALPHA),
      _nAlphaDstAlphaOp(K_ALPHAOP_INVSRCALPHA), _lpVideo(nullptr), _fSrcX1(0), _fSrcY1(0), _fSrcX2(0), _fSrcY2(0),
      _bFlipX(false), _bFlipY(false), _nTriggerFrame(-1), _bFrameReached(false), _dTriggerTime(-1),
      _bTimeReached(false), _nLastFrame(0), _dLastTime(0) {
  addClass("KUIVideo");
}

KUIVideo::~KUIVideo() {}

void KUIVideo::setVideo(KVideoBase *lpVideo, float fX1, float fY1, float fX2, float fY2) {
  _lpVideo = lpVideo;
  _fSrcX1 = fX1;
  _fSrcY1 = fY1;
  _fSrcX2 = fX2;
  _fSrcY2 = fY2;
  _bFrameReached = _bTimeReached = false;
  // A trigger at or below this starting position stays silent until the video goes back below it.
  // Bound at frame 50, a trigger at 50 does not fire on the step to 51.
  _nLastFrame = lpVideo ? lpVideo->getFrame() : 0;
  _dLastTime = lpVideo ? lpVideo->getTime() : 0;
}

// A trigger fires when the step passes it from below, however far the video
// jumped; the end only when the video was not at its end before the step.
void KUIVideo::move() {
  KVideoBase *lpVideo = _lpVideo;
  if (!lpVideo) return;
  // Must be read before the frame is, or a video resting at its end would report the end on every
  // step.
  bool bWasEnded = lpVideo->isEndReached();
  lpVideo->readFrame();
  int32_t nFrame = lpVideo->getFrame();
  double dTime = lpVideo->getTime();
  bool bEnded = !bWasEnded && lpVideo->isEndReached();
  int32_t nLastFrame = _nLastFrame;
  double dLastTime = _dLastTime;
  // Stored before any handler runs, so that a handler's setVideo keeps the position it records.
  _nLastFrame = nFrame;
  _dLastTime = dTime;

  // Handlers may rebind the video or delete the element.
  if (_nTriggerFrame != -1 && nLastFrame < _nTriggerFrame && nFrame >= _nTriggerFrame) {
    // With the trigger at 100, a step from 98 to 103 comes here, and the next one from 103 does
    // not. After a jump back to 0 the trigger can fire again.
    _bFrameReached = true;
    notifyAndSend(this, &KUIVideo::onFrameReached, K_UIVIDEO_MSGFRAMEREACHED);
    if (isBeingDestroyed(this)) return;
  }
  // The times are this step's, even if the frame handler bound another video, but the trigger time
  // is read afresh, so a change made by that handler counts at once.
  if (_dTriggerTime >= 0 && _dTriggerTime > dLastTime && dTime >= _dTriggerTime) {
    _bTimeReached = true;
    notifyAndSend(this, &KUIVideo::onTimeReached, K_UIVIDEO_MSGTIMEREACHED);
    if (isBeingDestroyed(this)) return;
  }
  if (bEnded) notifyAndSend(this, &KUIVideo::onVideoEnded, K_UIVIDEO_MSGVIDEOENDED);
}

void KUIVideo::blit(float fBlend, KMatrix *lpMatrix) {
  KGraphic *lpGraphic = _lpVideo ? _lpVideo->getKGraphic() : nullptr;
  if (!lpGraphic) return;
  // The flags are read once: the draw in between may run code that changes them.
  const bool bColorSet = _bColorSet, bAlphaOpsSet = _bAlphaOpsSet;
  float fSavedColor[4] = {};
  if (bColorSet) {
    lpGraphic->getBlitColor(fSavedColor);
    // Lightness scales red, green and blue but not alpha: 0.8 at lightness 0.5 is drawn as 0.4.
    lpGraphic->setBlitColor(_fColor[0] * _fLightness, _fColor[1] * _fLightness, _fColor[2] * _fLightness, _fColor[3]);
  }
  eVaxelAlphaOp nSavedOps[4] = {};
  if (bAlphaOpsSet) {
    nSavedOps[0] = lpGraphic->getSrcAlphaOp();
    nSavedOps[1] = lpGraphic->getDstAlphaOp();
    nSavedOps[2] = lpGraphic->getAlphaSrcAlphaOp();
    nSavedOps[3] = lpGraphic->getAlphaDstAlphaOp();
    lpGraphic->setAlphaOp(_nSrcAlphaOp, _nDstAlphaOp, _nAlphaSrcAlphaOp, _nAlphaDstAlphaOp);
  }
  lpGraphic->blitRectTransformedBlendedF(_fSrcX1, _fSrcY1, _fSrcX2, _fSrcY2, 0, 0, 0, 1, fBlend, _bFlipX, _bFlipY, 0,
                                         0);
  if (bAlphaOpsSet) lpGraphic->setAlphaOp(nSavedOps[0], nSavedOps[1], nSavedOps[2], nSavedOps[3]);
  if (bColorSet) lpGraphic->setBlitColor(fSavedColor[0], fSavedColor[1], fSavedColor[2], fSavedColor[3]);
}

void KUIVideo::onVideoEnded() { callScript("onVideoEnded"); }
void KUIVideo::onFrameReached() { callScript("onFrameReached"); }
void KUIVideo::onTimeReached() { callScript("onTimeReached"); }

// Only a video element gives its settings; any other element gives its
// element part.
void KUIVideo::copyFromTemplate(KUIElement *lpTemplate) {
  KUIVideo *lpVideo = dynamic_cast<KUIVideo *>(lpTemplate);
  if (lpVideo && lpVideo != this) {
    // Cleared first, so a template without a colour or blend setting switches this element's own
    // off.
    _bColorSet = _bAlphaOpsSet = false;
    if (lpVideo->_bColorSet) {
      _bColorSet = true;
      for (int i = 0; i < 4; i++) _fColor[i] = clampUnitValue(lpVideo->_fColor[i]);
      _fLightness = clampUnitValue(lpVideo->_fLightness);
    }
    if (lpVideo->_bAlphaOpsSet) {
      _bAlphaOpsSet = true;
      _nSrcAlphaOp = lpVideo->_nSrcAlphaOp;
      _nDstAlphaOp = lpVideo->_nDstAlphaOp;
      // A negative alpha-channel op takes the colour op copied just above.
      _nAlphaSrcAlphaOp = lpVideo->_nAlphaSrcAlphaOp < 0 ? _nSrcAlphaOp : lpVideo->_nAlphaSrcAlphaOp;
      _nAlphaDstAlphaOp = lpVideo->_nAlphaDstAlphaOp < 0 ? _nDstAlphaOp : lpVideo->_nAlphaDstAlphaOp;
    }
    KQEL::registerNewKVideo(KVideo::createInstance);
    // Both elements now share one video; the reached flags start cleared instead of being copied.
    setVideo(lpVideo->_lpVideo, lpVideo->_fSrcX1, lpVideo->_fSrcY1, lpVideo->_fSrcX2, lpVideo->_fSrcY2);
    _bFlipX = lpVideo->_bFlipX;
    _bFlipY = lpVideo->_bFlipY;
    _nTriggerFrame = lpVideo->_nTriggerFrame;
    _dTriggerTime = lpVideo->_dTriggerTime;
  }
  KUIElement::copyFromTemplate(lpTemplate);
}
