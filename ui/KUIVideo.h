#ifndef KUIVIDEO_H
#define KUIVIDEO_H

#include <stdint.h>

#include "render/KGraphic.h"
#include "ui/KUIElement.h"

class KVideoBase;

#define K_UIVIDEO_MSGVIDEOENDED K_UIMESSAGE_ID('k', 'v', 'd', 1)    // the video reached its end
#define K_UIVIDEO_MSGFRAMEREACHED K_UIMESSAGE_ID('k', 'v', 'd', 2)  // the trigger frame was reached
#define K_UIVIDEO_MSGTIMEREACHED K_UIMESSAGE_ID('k', 'v', 'd', 3)   // the trigger time was reached

// Shows the current picture of a playing video in the tree, advances the
// video once per frame, and reports the video's end, a chosen frame number and
// a chosen time, each when it is passed from below. The video is shared, not
// owned; the owner sets the public fields directly.
class KUIVideo : public KUIElement {
public:
  explicit KUIVideo(KUIElement *lpParentElement);
  ~KUIVideo() override;                                  // leaves the video alone
  void copyFromTemplate(KUIElement *lpTemplate) override;  // a video template gives its settings too
  void move() override;                                  // reads a frame, reports what was passed
  void blit(float fBlend, KMatrix *lpMatrix) override;   // the picture at the element's origin
  virtual void onVideoEnded();                           // script "onVideoEnded"
  virtual void onFrameReached();                         // script "onFrameReached"
  virtual void onTimeReached();                          // script "onTimeReached"

  // Binds a video (null: none) and the part of its picture to show; the
  // triggers count from the video's current position.
  void setVideo(KVideoBase *lpVideo, float fX1, float fY1, float fX2, float fY2);
  KVideoBase *getVideo() const { return _lpVideo; }

  bool _bColorSet;
  float _fColor[4];
  float _fLightness;
  bool _bAlphaOpsSet;
  eVaxelAlphaOp _nSrcAlphaOp, _nDstAlphaOp, _nAlphaSrcAlphaOp, _nAlphaDstAlphaOp;
  KVideoBase *_lpVideo;  // not owned
  float _fSrcX1, _fSrcY1, _fSrcX2, _fSrcY2;
  bool _bFlipX, _bFlipY;
  int32_t _nTriggerFrame;  // -1: none
  bool _bFrameReached;
  double _dTriggerTime;  // seconds; negative: none
  bool _bTimeReached;
  int32_t _nLastFrame;  // the video's position after the previous step
  double _dLastTime;
};

#endif
