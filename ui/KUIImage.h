#ifndef KUIIMAGE_H
#define KUIIMAGE_H

#include <stdint.h>

#include "core/KRectangle.h"
#include "core/KVector2.h"
#include "render/KGraphic.h"
#include "ui/KUIElement.h"

#define K_UIIMAGE_MSGANIMENDED K_UIMESSAGE_ID('k', 'i', 'm', 1)     // a non-looping visual ended; lpszParam4: its name
#define K_UIIMAGE_MSGFRAMEREACHED K_UIMESSAGE_ID('k', 'i', 'm', 2)  // the trigger frame came up; lpszParam4: its name

// No real image needs more frames or visuals than this; a larger index (a
// script asking for frame 1e9) is refused with a log line.
#define K_UIIMAGE_MAXENTRIES 65536
#define K_UIIMAGE_MAXVISUALNAMELEN 100
#define K_UIIMAGE_MAXSUBDIVISIONS 5

// One picture of an image: a rectangle of a graphic and how to draw it.
// Scripts read and write every field by name.
struct KUIImageFrame {
  // What drawing a plain frame reads comes first, within one line's reach.
  KGraphic *lpGraphic;                  // not owned
  KGraphic *lpMaskGraphic;              // combined at draw time; not owned
  KRectangle rcSrcCoord;                // source rectangle in graphic pixels
  KVector2 vDstOffset;                  // offset inside the element (element space)
  bool bEnableTiling, bReverseTiling;   // reverse: anchored at the bottom-right
  bool bEnableXStretching;              // nine-slice in x
  bool bEnableYStretching;
  bool bXFlip, bYFlip;
  bool bArbitraryQuadEnabled;
  bool bStretchSides;                   // keep the band's size and stretch the sides instead
  const unsigned char *lpHitMask;       // 1 bit per pixel, row-major, least significant bit first; not owned
  int32_t nHitMaskWidth, nHitMaskHeight;  // -1: the graphic's size
  float fXStretch[2];                   // source x where the stretchable band starts and ends
  float fYStretch[2];
  bool bQuadSrcCoordDefined, bQuadDstCoordDefined;
  bool bNormalizedAnchorDefined, bNormalizedCenterDefined;
  KVector2 vQuadSrcCoord[4];            // source quad corners (graphic pixels)
  KVector2 vQuadSrcAnchor, vNormalizedQuadSrcAnchor;  // pivot of the source transform (pixels / fraction)
  KVector2 vQuadSrcCenter, vNormalizedQuadSrcCenter;  // added to the anchor
  float fQuadSrcScaleX, fQuadSrcScaleY;
  float fQuadSrcZAngle;                 // degrees
  KVector2 vQuadDstCoord[4];            // destination quad corners (element space)
  KUIBounds *lpBounds;                  // hit shape while this frame is current
  bool bDoNotFreeBounds;                // lpBounds is not owned
  bool bOpaqueRectEnabled;
  KRectangle rcOpaque;                  // fully opaque part of the source
  KRectangle rcSrcMask;                 // source rectangle in the mask graphic
};

// A named sequence of frames with its own current frame and timing.
struct KUIImageVisual {
  bool bInUse;                          // the slot holds a visual
  char szVisualName[K_UIIMAGE_MAXVISUALNAMELEN];  // compared case-sensitively
  int32_t nStartFrameIdx, nEndFrameIdx;
  int32_t nCurFrameIdx;                 // -1: none yet
  int32_t nCrossBlendFrameIdx;          // drawn over the current frame; -1: none
  float fCrossBlendFactor;              // its alpha factor
  int32_t nTriggerFrameIdx;             // frame whose reaching is reported; -1: none
  double fFrameDuration;                // milliseconds per frame
  double fCurFrameMillis;               // countdown to the next frame; negative: stopped
  bool bGoForward, bLoops, bPingPongs;
  bool bTriggerReached;                 // latched when the trigger frame comes up
};

// The element that shows pictures: frames (a graphic, a source rectangle and
// drawing options) and visuals (named frame sequences); each frame step shows
// the current frame of the current visual. Frame indexes are refused from
// K_UIIMAGE_MAXENTRIES on; negative ones are ignored by setters.
class KUIImage : public KUIElement {
public:
  explicit KUIImage(KUIElement *lpParentElement);
  // One picture from the game's picture cache, with its hit mask when the
  // threshold is 0 or more; optionally a stencil mask.
  KUIImage(KUIElement *lpParentElement, float fX, float fY, const char *lpszElementName, const char *lpszVisualName,
           const char *lpszGraphicFile, int32_t nHitMaskThreshold = -1, bool bStencilMask = false);
  // A numbered file sequence (name, name2, ... or name09, name10, ...) packed
  // into atlas pages; frame count 0 loads until a file is missing.
  KUIImage(KUIElement *lpParentElement, float fX, float fY, const char *lpszElementName, const char *lpszVisualName,
           int32_t nFrameCount, const char *lpszFirstFile, double fFrameDuration = 40.0, bool bGoForward = true,
           bool bLoops = false, bool bPingPongs = false);
  ~KUIImage() override;                                                  // gives back what a file constructor took
  void copyFromTemplate(KUIElement *lpTemplate) override;                // a non-image template copies the element part only
  KUIBounds *getBounds() override;                                       // frame 0's bounds (frame 0 made when missing)
  void setBounds(KUIBounds *lpBounds, bool bKeep = false) override;      // setFrameBounds on frame 0
  bool onHit(float fX, float fY) override;                               // element test, then checkMask
  void move() override;                                                  // steps the current visual
  bool isOpaque() override;                                              // the current frame has a usable opaque rectangle
  void blit(float fBlend, KMatrix *lpMatrix) override;
  void blitOpaquePart(float fBlend, KMatrix *lpMatrix) override;
  void blitTranslucentPart(float fBlend, KMatrix *lpMatrix) override;
  virtual void setFrameBounds(int32_t nFrame, KUIBounds *lpBounds, bool bDoNotFree = false);  // owned unless bDoNotFree
  virtual void onAnimEnded(int32_t nVisual);                             // calls the script function "onAnimEnded"
  virtual void onFrameReached(int32_t nVisual);                          // calls the script function "onFrameReached"

  static bool isImage(KUIElement *lpElement);  // carries the class name "KUIImage"

  // Appearance.
  void getColor(float *lpColor);
  void setColor(float fR, float fG, float fB, float fA);  // each clamped to 0..1
  float getLightness() const { return _fLightness; }
  void setLightness(float fLightness);                    // clamped; multiplies r, g and b
  float getOverBrightness() const { return _fOverBrightness; }
  void setOverBrightness(float fAmount);                  // clamped; strength of the additive pass
  void setAlphaMode(int32_t nMode);                       // blend preset; alpha ops follow the colour ops
  void setAlphaOp(eVaxelAlphaOp nSrc, eVaxelAlphaOp nDst, eVaxelAlphaOp nAlphaSrc = (eVaxelAlphaOp)-1,
                  eVaxelAlphaOp nAlphaDst = (eVaxelAlphaOp)-1);  // negative alpha ops: none
  eVaxelAlphaOp getSrcAlphaOp() const { return (eVaxelAlphaOp)_nSrcAlphaOp; }
  eVaxelAlphaOp getDstAlphaOp() const { return (eVaxelAlphaOp)_nDstAlphaOp; }
  eVaxelAlphaOp getAlphaSrcAlphaOp() const { return (eVaxelAlphaOp)_nAlphaSrcAlphaOp; }
  eVaxelAlphaOp getAlphaDstAlphaOp() const { return (eVaxelAlphaOp)_nAlphaDstAlphaOp; }
  void setGlobalDstOffset(KVector2 vOffset);              // screen pixels, after the element's transform
  void setQuadSubdivisions(int32_t nDepth);               // clamped to 0..5
  int32_t getQuadSubdivisions() const { return _nQuadSubdivisions; }

  // Frames. Setters grow the frame array up to the index they are given.
  int32_t getFrameCount() const { return _nFrames; }
  void setFrameCount(int32_t nCount);
  bool getFrameData(int32_t nFrame, KUIImageFrame *lpFrame);
  void setFrameGraphic(int32_t nFrame, KGraphic *lpGraphic, float fX1, float fY1, float fX2, float fY2,
                       const unsigned char *lpHitMask = nullptr, int32_t nMaskWidth = -1, int32_t nMaskHeight = -1);
  int32_t appendFrameGraphic(KGraphic *lpGraphic, float fX1, float fY1, float fX2, float fY2,
                             const unsigned char *lpHitMask = nullptr, int32_t nMaskWidth = -1,
                             int32_t nMaskHeight = -1);  // the new frame's index, -1 when refused
  void setFrameOffset(int32_t nFrame, KVector2 vOffset);
  void setFrameTiling(int32_t nFrame, bool bEnable, bool bReverse = false);
  void setFrameStretching(int32_t nFrame, bool bX, float fXFrom, float fXTo, bool bY, float fYFrom, float fYTo,
                          bool bStretchSides = false);
  void setFrameOpaqueRect(int32_t nFrame, bool bEnable, float fX1, float fY1, float fX2, float fY2);
  void setFrameFlipping(int32_t nFrame, bool bX, bool bY);
  void setFrameSrcCoord(int32_t nFrame, float fX1, float fY1, float fX2, float fY2, float fX3, float fY3, float fX4,
                        float fY4);  // arbitrary quad: source corners
  void setFrameDstQuad(int32_t nFrame, float fX1, float fY1, float fX2, float fY2, float fX3, float fY3, float fX4,
                       float fY4);   // arbitrary quad: destination corners
  void setFrameSrcAnchor(int32_t nFrame, float fX, float fY);
  void setNormalizedFrameSrcAnchor(int32_t nFrame, float fX, float fY);
  void setFrameSrcCenter(int32_t nFrame, float fX, float fY);
  void setNormalizedFrameSrcCenter(int32_t nFrame, float fX, float fY);
  void setFrameSrcScaleXY(int32_t nFrame, float fScaleX, float fScaleY);
  void setFrameSrcZAngle(int32_t nFrame, float fDegrees);
  void setFrameMaskGraphic(int32_t nFrame, KGraphic *lpMask, float fX1, float fY1, float fX2, float fY2);

  // Whole image: one frame and one current visual "default".
  void setGraphic(KGraphic *lpGraphic, float fX1, float fY1, float fX2, float fY2,
                  const unsigned char *lpHitMask = nullptr, int32_t nMaskWidth = -1, int32_t nMaskHeight = -1);
  void setStretching(bool bX, float fXFrom, float fXTo, bool bY, float fYFrom, float fYTo);
  bool checkMask(float fX, float fY);  // element-local point against the current frame's hit mask

  // Visuals. A null name means the current visual.
  void addVisual(const char *lpszName);     // always a new visual, even for a known name
  void removeVisual(const char *lpszName);
  const char *getCurrentVisual();           // null when none
  void setCurrentVisual(const char *lpszName);  // added when unknown
  bool getVisualData(const char *lpszName, KUIImageVisual *lpVisual);
  void setVisualSequence(const char *lpszName, int32_t nStartFrame, int32_t nEndFrame, double fFrameDuration,
                         bool bGoForward, bool bLoops, bool bPingPongs);  // stops the visual
  int32_t getVisualCurrentFrame(const char *lpszName);
  void setVisualCurrentFrame(const char *lpszName, int32_t nFrame, int32_t nCrossBlendFrame = -1,
                             float fCrossBlendFactor = 0);
  int32_t getVisualTriggerFrame(const char *lpszName);
  void setVisualTriggerFrame(const char *lpszName, int32_t nFrame);
  void startVisualAnim(const char *lpszName);  // also makes it current
  void stopVisualAnim(const char *lpszName);
  bool isVisualAnimating(const char *lpszName);
  bool isVisualTriggerFrameReached(const char *lpszName);  // reads and clears the latch
  int32_t getVisualIndex(const char *lpszName);      // -1 when none
  int32_t findOrAddVisual(const char *lpszName);     // -1 for a null name without a current visual

  // Fields (the script bindings read and write several of them directly).
  bool _bColorSet;
  float _fColor[4];
  float _fLightness;
  float _fOverBrightness;
  bool _bAlphaOpsSet;
  int32_t _nSrcAlphaOp, _nDstAlphaOp;
  int32_t _nAlphaSrcAlphaOp, _nAlphaDstAlphaOp;  // -1: no separate alpha ops
  int32_t _nQuadSubdivisions;
  KVector2 _vGlobalDstOffset;
  int32_t _nFrames;
  KUIImageFrame *_lpFrame;
  int32_t _nVisuals;
  int32_t _nCurVisual;  // -1: none
  KUIImageVisual *_lpVisual;
  // What the frame step last made the element's custom bounds, and whether
  // something changed since that may change which frame is shown or what it
  // holds: until then a step without a frame change does nothing more. Next
  // to the visuals, which the step reads too.
  KUIBounds *_lpShownBounds;
  bool _bShownFrameStale;
  char *_lpszResourceName;  // what a file constructor took from the picture cache
  int32_t _nResourceFrames;  // its sequence length; 0 for one graphic
  int32_t _nFrameCapacity, _nVisualCapacity;  // records allocated

protected:
  // The frame drawn and hit-tested, or null.
  KUIImageFrame *getCurrentFrame();
  void refreshCustomBounds();

private:
  void initDefaults();
  // The frames or visuals changed: the shown frame and the hit test may differ.
  void noteFramesChanged();
  KUIImageFrame *frameForWrite(int32_t nFrame);  // grows the array; null when refused
  bool growFrames(int32_t nCount);
  bool growVisuals(int32_t nCount);
  static void resetVisual(KUIImageVisual &visual);
  KUIImageVisual *visualNamed(const char *lpszName, bool bAdd, int32_t *lpIndex = nullptr);
  void resetToSingleVisual();
  int32_t appendVisual(const char *lpszName);
  void stepVisual(int32_t nVisual);
  bool showsHitMask(int32_t nFrame) const;
  void announceVisual(int32_t nVisual, bool bEnded);
  void loadGraphicFile(const char *lpszVisualName, const char *lpszGraphicFile, int32_t nHitMaskThreshold,
                       bool bStencilMask);
  void loadSequence(const char *lpszVisualName, int32_t nFrameCount, const char *lpszFirstFile,
                    double fFrameDuration, bool bGoForward, bool bLoops, bool bPingPongs);
  void placeAndName(float fX, float fY, const char *lpszElementName);

  // Drawing: the frames of every pass, or of the opaque or translucent part.
  void drawPasses(float fBlend, KMatrix *lpMatrix, int32_t nPart);
  void drawFrame(KUIImageFrame &frame, int32_t nPass, int32_t nSubPass, float fFactor, float fBlend,
                 const KMatrix &elementMatrix, int32_t nPart);
  // The frame under its final matrix, the offsets applied.
  void paintFrame(KUIImageFrame &frame, int32_t nPass, int32_t nSubPass, float fFactor, float fBlend,
                  const KMatrix &matrix, int32_t nPart);
};

#endif
