// The image element: construction, appearance, frames and their setters,
// bounds, copying from a template and the hit-mask test.
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "core/KQEL.h"
#include "core/KStringUtil.h"
#include "ui/KUIImage.h"

namespace {
// std::max keeps its first argument when the comparison fails, so NaN comes out as 0 instead of
// spreading.
float clampUnit(float f) { return std::min(1.0f, std::max(0.0f, f)); }

// Makes a usable record out of raw realloc() memory: cleared except for the scales, since a source
// scale of 0 would collapse the quad. A bounds pointer in an old record is simply overwritten, so
// the caller has to release it first.
void initFrame(KUIImageFrame &frame) {
  frame = KUIImageFrame();
  frame.fQuadSrcScaleX = 1;
  frame.fQuadSrcScaleY = 1;
}

// The rectangle's corners clockwise from the top-left.
void setRectCorners(KVector2 *lpCorners, float fX1, float fY1, float fX2, float fY2) {
  lpCorners[0] = {fX1, fY1};
  lpCorners[1] = {fX2, fY1};
  lpCorners[2] = {fX2, fY2};
  lpCorners[3] = {fX1, fY2};
}

void clearMask(KUIImageFrame &frame) {
  frame.lpMaskGraphic = nullptr;
  frame.rcSrcMask = KRectangle();
}

// Room for nCount records, growing by doubling up to the limit; false (with a
// log line) for a count no image needs or when memory runs out. New records
// are left for the caller to set.
template <class Record>
bool reserveRecords(Record *&lpRecords, int32_t &nCapacity, int32_t nCount, const char *lpszWhat,
                    const char *lpszImage) {
  if (nCount > K_UIIMAGE_MAXENTRIES) {
    KQEL::logMessage("UI: image '%s' refuses %d %s, at most %d, ERROR", lpszImage, nCount, lpszWhat,
                     K_UIIMAGE_MAXENTRIES);
    return false;
  }
  if (nCount <= nCapacity) return true;
  // At least what was asked for, otherwise double the old size, capped at the limit. Far from the
  // limit, asking for 1, 2, 3 and 5 records in turn gives capacities of 1, 2, 4 and 8; asking for
  // 20 after that gives 20.
  int32_t nNewCapacity = std::max(nCount, std::min(K_UIIMAGE_MAXENTRIES, nCapacity * 2));
  auto *lpNew = (Record *)realloc(lpRecords, sizeof(Record) * (size_t)nNewCapacity);
  if (!lpNew) {
    KQEL::logMessage("UI: out of memory for %d %s of image '%s', ERROR", nCount, lpszWhat, lpszImage);
    return false;
  }
  // realloc() leaves the old block valid when it fails, so the pointer and capacity are stored
  // only after success. The block may have moved by then, and record pointers taken earlier are
  // dead.
  lpRecords = lpNew;
  nCapacity = nNewCapacity;
  return true;
}

void clearStretching(KUIImageFrame &frame) {
  frame.bEnableXStretching = frame.bEnableYStretching = false;
  frame.bStretchSides = false;
}
}  // namespace

KUIImage::KUIImage(KUIElement *lpParentElement) : KUIElement(lpParentElement) {
  initDefaults();
  // Nothing to place: the drawing pass leaves the world matrix alone, so
  // consecutive images share one batch.
  _bWorldMatrix = false;
}

KUIImage::KUIImage(KUIElement *lpParentElement, float fX, float fY, const char *lpszElementName,
                   const char *lpszVisualName, const char *lpszGraphicFile, int32_t nHitMaskThreshold,
                   bool bStencilMask)
    : KUIElement(lpParentElement) {
  initDefaults();
  // These are written directly, so _bAlphaOpsSet stays false and copyFromTemplate() does not pass
  // them on; setAlphaMode() and setAlphaOp() do set it.
  _nAlphaSrcAlphaOp = K_ALPHAOP_SRCALPHA;
  _nAlphaDstAlphaOp = K_ALPHAOP_INVSRCALPHA;
  setFrameCount(1);
  const char *lpszVisual = (lpszVisualName && lpszVisualName[0]) ? lpszVisualName : "default";
  addVisual(lpszVisual);
  if (lpszGraphicFile && lpszGraphicFile[0]) loadGraphicFile(lpszVisual, lpszGraphicFile, nHitMaskThreshold, bStencilMask);
  placeAndName(fX, fY, lpszElementName);
}

KUIImage::KUIImage(KUIElement *lpParentElement, float fX, float fY, const char *lpszElementName,
                   const char *lpszVisualName, int32_t nFrameCount, const char *lpszFirstFile, double fFrameDuration,
                   bool bGoForward, bool bLoops, bool bPingPongs)
    : KUIElement(lpParentElement) {
  initDefaults();
  _nAlphaSrcAlphaOp = K_ALPHAOP_SRCALPHA;
  _nAlphaDstAlphaOp = K_ALPHAOP_INVSRCALPHA;
  if (lpszVisualName && lpszFirstFile && lpszFirstFile[0])
    loadSequence(lpszVisualName, nFrameCount, lpszFirstFile, fFrameDuration, bGoForward, bLoops, bPingPongs);
  placeAndName(fX, fY, lpszElementName);
}

void KUIImage::initDefaults() {
  // The tag is what isImage() looks for before copyFromTemplate() casts an element to KUIImage, so
  // it may only be given to objects of this class or of one derived from it.
  addClass("KUIImage");
  _bColorSet = false;
  for (float &f : _fColor) f = 1;
  _fLightness = 1;
  _fOverBrightness = 0;
  _bAlphaOpsSet = false;
  _nSrcAlphaOp = K_ALPHAOP_SRCALPHA;
  _nDstAlphaOp = K_ALPHAOP_INVSRCALPHA;
  _nAlphaSrcAlphaOp = -1;
  _nAlphaDstAlphaOp = -1;
  _nQuadSubdivisions = 0;
  _vGlobalDstOffset = {0, 0};
  _nFrames = 0;
  _lpFrame = nullptr;
  _nVisuals = 0;
  _nCurVisual = -1;
  _lpVisual = nullptr;
  _lpszResourceName = nullptr;
  _nResourceFrames = 0;
  _nFrameCapacity = 0;
  _nVisualCapacity = 0;
  _lpShownBounds = nullptr;
  _bShownFrameStale = true;
}

// Marks what is known of the shown frame as out of date; refreshCustomBounds() clears the mark
// when it has looked the frame up again. Until then the drawing hint may point at a record that
// has moved.
void KUIImage::noteFramesChanged() {
  _bShownFrameStale = true;
  markPointerWalkDue();
}

void KUIImage::placeAndName(float fX, float fY, const char *lpszElementName) {
  if (lpszElementName && lpszElementName[0]) setName(lpszElementName);
  if (fX != _fPosX || fY != _fPosY) setPosition(fX, fY);
}

bool KUIImage::isImage(KUIElement *lpElement) { return lpElement && lpElement->isOfClass("KUIImage"); }

// Appearance.

void KUIImage::getColor(float *lpColor) {
  if (lpColor) memcpy(lpColor, _fColor, sizeof(_fColor));
}

void KUIImage::setColor(float fR, float fG, float fB, float fA) {
  _fColor[0] = clampUnit(fR);
  _fColor[1] = clampUnit(fG);
  _fColor[2] = clampUnit(fB);
  _fColor[3] = clampUnit(fA);
  _bColorSet = true;
}

void KUIImage::setLightness(float fLightness) {
  // Colour and lightness share one flag, so setting either makes copyFromTemplate() carry both
  // over, the other at whatever value it then has.
  _fLightness = clampUnit(fLightness);
  _bColorSet = true;
}

void KUIImage::setOverBrightness(float fAmount) { _fOverBrightness = clampUnit(fAmount); }

void KUIImage::setAlphaMode(int32_t nMode) {
  struct Preset {
    eVaxelAlphaOp nSrc, nDst;
  };
  static const Preset presets[] = {
      {K_ALPHAOP_SRCALPHA, K_ALPHAOP_ONE},          // 0 additive
      {K_ALPHAOP_SRCALPHA, K_ALPHAOP_INVSRCALPHA},  // 1 normal
      {K_ALPHAOP_ONE, K_ALPHAOP_INVSRCALPHA},       // 2 premultiplied
      {K_ALPHAOP_ZERO, K_ALPHAOP_INVSRCALPHA},      // 3
      {K_ALPHAOP_SRCALPHA, K_ALPHAOP_ONE},          // 4 as 0
      {K_ALPHAOP_ZERO, K_ALPHAOP_SRCCOLOR},         // 5 multiply by the source colour
  };
  // Modes outside 0 to 5 fall back to entry 1, normal blending. The same pair goes to colour and
  // alpha; setAlphaOp() is the way to make them differ.
  const Preset &preset = (nMode >= 0 && nMode < (int32_t)(sizeof(presets) / sizeof(presets[0]))) ? presets[nMode] : presets[1];
  _bAlphaOpsSet = true;
  _nSrcAlphaOp = _nAlphaSrcAlphaOp = preset.nSrc;
  _nDstAlphaOp = _nAlphaDstAlphaOp = preset.nDst;
}

void KUIImage::setAlphaOp(eVaxelAlphaOp nSrc, eVaxelAlphaOp nDst, eVaxelAlphaOp nAlphaSrc, eVaxelAlphaOp nAlphaDst) {
  _bAlphaOpsSet = true;
  _nSrcAlphaOp = nSrc;
  _nDstAlphaOp = nDst;
  _nAlphaSrcAlphaOp = nAlphaSrc < 0 ? -1 : nAlphaSrc;
  _nAlphaDstAlphaOp = nAlphaDst < 0 ? -1 : nAlphaDst;
}

void KUIImage::setGlobalDstOffset(KVector2 vOffset) { _vGlobalDstOffset = vOffset; }

void KUIImage::setQuadSubdivisions(int32_t nDepth) {
  _nQuadSubdivisions = std::min(K_UIIMAGE_MAXSUBDIVISIONS, std::max(0, nDepth));
}

// Frames.

bool KUIImage::growFrames(int32_t nCount) {
  if (nCount <= _nFrames) return true;
  noteFramesChanged();
  // The old capacity is noted because reserveRecords() overwrites it: slots from there on are raw
  // memory and have to be set before the second loop reads their lpBounds.
  int32_t nOldCapacity = _nFrameCapacity;
  if (!reserveRecords(_lpFrame, _nFrameCapacity, nCount, "frames", _szName)) return false;
  for (int32_t i = nOldCapacity; i < _nFrameCapacity; i++) initFrame(_lpFrame[i]);
  // Records left behind by a lower count come back as new frames.
  for (int32_t i = _nFrames; i < nCount; i++) {
    KUIImageFrame &frame = _lpFrame[i];
    // The element's own pointer is dropped before the bounds are deleted, so it cannot be left
    // pointing at freed memory. Bounds flagged as not to be freed are merely forgotten here.
    if (frame.lpBounds && _lpBounds == frame.lpBounds) _lpBounds = nullptr;
    if (frame.lpBounds && !frame.bDoNotFreeBounds) delete frame.lpBounds;
    initFrame(frame);
  }
  _nFrames = nCount;
  return true;
}

bool KUIImage::growVisuals(int32_t nCount) {
  if (nCount <= _nVisuals) return true;
  if (!reserveRecords(_lpVisual, _nVisualCapacity, nCount, "visuals", _szName)) return false;
  for (int32_t i = _nVisuals; i < nCount; i++) resetVisual(_lpVisual[i]);
  _nVisuals = nCount;
  return true;
}

KUIImageFrame *KUIImage::frameForWrite(int32_t nFrame) {
  if (nFrame < 0) return nullptr;
  // The index is compared before the count past it is formed: the largest
  // index has no count after it.
  if (nFrame >= K_UIIMAGE_MAXENTRIES) {
    KQEL::logMessage("UI: image '%s' refuses %lld frames, at most %d, ERROR", _szName, (long long)nFrame + 1,
                     K_UIIMAGE_MAXENTRIES);
    return nullptr;
  }
  noteFramesChanged();
  // Writing past the end creates the frames in between: with 2 frames, a setter called for index 9
  // grows the count to 10 and leaves 2 to 8 as default frames. The pointer returned holds only
  // until the frames next grow.
  if (nFrame >= _nFrames && !growFrames(nFrame + 1)) return nullptr;
  return &_lpFrame[nFrame];
}

void KUIImage::setFrameCount(int32_t nCount) {
  if (nCount < 0) return;
  noteFramesChanged();
  if (nCount > _nFrames) {
    if (!growFrames(nCount)) return;
  } else {
    // A lower count frees nothing: the records stay in the array, and growFrames() releases their
    // bounds when it reuses the slots. Visuals that point past the new end are left as they are,
    // and getCurrentFrame() answers null for them.
    _nFrames = nCount;
  }
  // The first frames bring a placeholder visual that spans them all, 0 to nCount - 1, but is
  // marked as not in use, so copyFromTemplate() skips it.
  if (nCount > 0 && _nVisuals == 0 && growVisuals(1)) {
    KUIImageVisual &visual = _lpVisual[0];
    visual.bInUse = false;
    visual.nStartFrameIdx = 0;
    visual.nEndFrameIdx = nCount - 1;
    visual.nCurFrameIdx = 0;
    visual.nCrossBlendFrameIdx = -1;
  }
}

// The record is copied with its pointers, so the caller gets no copy of the bounds, graphic or
// mask behind them, and the frame goes on owning its bounds.
bool KUIImage::getFrameData(int32_t nFrame, KUIImageFrame *lpFrame) {
  if (!_lpFrame || nFrame < 0 || nFrame >= _nFrames || !lpFrame) return false;
  *lpFrame = _lpFrame[nFrame];
  return true;
}

void KUIImage::setFrameGraphic(int32_t nFrame, KGraphic *lpGraphic, float fX1, float fY1, float fX2, float fY2,
                               const unsigned char *lpHitMask, int32_t nMaskWidth, int32_t nMaskHeight) {
  KUIImageFrame *lpFrame = frameForWrite(nFrame);
  if (!lpFrame) return;
  lpFrame->lpGraphic = lpGraphic;
  lpFrame->lpHitMask = lpHitMask;
  lpFrame->nHitMaskWidth = nMaskWidth;
  lpFrame->nHitMaskHeight = nMaskHeight;
  lpFrame->rcSrcCoord = KRectangle(fX1, fY1, fX2, fY2);
  // An arbitrary quad keeps the corners set for it. Otherwise they follow the rectangle: 10, 20 to
  // 42, 52 gives the anchor 26, 36 and a destination from 0, 0 to 32, 32.
  if (lpFrame->bArbitraryQuadEnabled) return;
  setRectCorners(lpFrame->vQuadSrcCoord, fX1, fY1, fX2, fY2);
  lpFrame->vQuadSrcAnchor = {(fX1 + fX2) / 2, (fY1 + fY2) / 2};
  lpFrame->vQuadSrcCenter = {0, 0};
  setRectCorners(lpFrame->vQuadDstCoord, 0, 0, fX2 - fX1, fY2 - fY1);
}

int32_t KUIImage::appendFrameGraphic(KGraphic *lpGraphic, float fX1, float fY1, float fX2, float fY2,
                                     const unsigned char *lpHitMask, int32_t nMaskWidth, int32_t nMaskHeight) {
  // The old count becomes the new frame's index. If growing fails the count has not moved and the
  // index is still outside it, which is how the last line knows to return -1.
  int32_t nFrame = _nFrames;
  setFrameGraphic(nFrame, lpGraphic, fX1, fY1, fX2, fY2, lpHitMask, nMaskWidth, nMaskHeight);
  return nFrame < _nFrames ? nFrame : -1;
}

void KUIImage::setFrameOffset(int32_t nFrame, KVector2 vOffset) {
  if (KUIImageFrame *lpFrame = frameForWrite(nFrame)) lpFrame->vDstOffset = vOffset;
}

void KUIImage::setFrameTiling(int32_t nFrame, bool bEnable, bool bReverse) {
  KUIImageFrame *lpFrame = frameForWrite(nFrame);
  if (!lpFrame) return;
  lpFrame->bEnableTiling = bEnable;
  lpFrame->bReverseTiling = bReverse;
  // Stretching, the arbitrary quad and the mask are given up even when bEnable is false, so the
  // call does more than switch tiling off.
  clearStretching(*lpFrame);
  lpFrame->bArbitraryQuadEnabled = false;
  clearMask(*lpFrame);
}

void KUIImage::setFrameStretching(int32_t nFrame, bool bX, float fXFrom, float fXTo, bool bY, float fYFrom,
                                  float fYTo, bool bStretchSides) {
  KUIImageFrame *lpFrame = frameForWrite(nFrame);
  if (!lpFrame) return;
  lpFrame->bEnableXStretching = bX;
  lpFrame->fXStretch[0] = fXFrom;
  lpFrame->fXStretch[1] = fXTo;
  lpFrame->bEnableYStretching = bY;
  lpFrame->fYStretch[0] = fYFrom;
  lpFrame->fYStretch[1] = fYTo;
  lpFrame->bStretchSides = bStretchSides;
  // Flips are reset too, so a caller that wants flipping has to call setFrameFlipping() after
  // this, as copyFromTemplate() does.
  lpFrame->bXFlip = lpFrame->bYFlip = false;
  lpFrame->bArbitraryQuadEnabled = false;
  lpFrame->bEnableTiling = false;
  clearMask(*lpFrame);
}

void KUIImage::setFrameOpaqueRect(int32_t nFrame, bool bEnable, float fX1, float fY1, float fX2, float fY2) {
  KUIImageFrame *lpFrame = frameForWrite(nFrame);
  if (!lpFrame) return;
  lpFrame->bOpaqueRectEnabled = bEnable;
  lpFrame->rcOpaque = KRectangle(fX1, fY1, fX2, fY2);
  clearMask(*lpFrame);
}

void KUIImage::setFrameFlipping(int32_t nFrame, bool bX, bool bY) {
  KUIImageFrame *lpFrame = frameForWrite(nFrame);
  if (!lpFrame) return;
  lpFrame->bXFlip = bX;
  lpFrame->bYFlip = bY;
}

void KUIImage::setFrameSrcCoord(int32_t nFrame, float fX1, float fY1, float fX2, float fY2, float fX3, float fY3,
                                float fX4, float fY4) {
  KUIImageFrame *lpFrame = frameForWrite(nFrame);
  if (!lpFrame) return;
  const KVector2 corners[4] = {{fX1, fY1}, {fX2, fY2}, {fX3, fY3}, {fX4, fY4}};
  lpFrame->bArbitraryQuadEnabled = true;
  lpFrame->bQuadSrcCoordDefined = true;
  lpFrame->bEnableTiling = false;
  clearStretching(*lpFrame);
  clearMask(*lpFrame);
  for (int i = 0; i < 4; i++) {
    lpFrame->vQuadSrcCoord[i] = corners[i];
    // Until a destination quad is given it follows the source, measured from the top-left of the
    // source rectangle: with that at 10, 20, the source point 42, 20 lands at 32, 0. The graphic's
    // rectangle must therefore be set first.
    if (!lpFrame->bQuadDstCoordDefined)
      lpFrame->vQuadDstCoord[i] = {corners[i].x - lpFrame->rcSrcCoord.x1, corners[i].y - lpFrame->rcSrcCoord.y1};
  }
}

void KUIImage::setFrameDstQuad(int32_t nFrame, float fX1, float fY1, float fX2, float fY2, float fX3, float fY3,
                               float fX4, float fY4) {
  KUIImageFrame *lpFrame = frameForWrite(nFrame);
  if (!lpFrame) return;
  const KVector2 corners[4] = {{fX1, fY1}, {fX2, fY2}, {fX3, fY3}, {fX4, fY4}};
  lpFrame->bArbitraryQuadEnabled = true;
  lpFrame->bQuadDstCoordDefined = true;
  clearMask(*lpFrame);
  for (int i = 0; i < 4; i++) {
    lpFrame->vQuadDstCoord[i] = corners[i];
    // The reverse of setFrameSrcCoord(): with the rectangle at 10, 20, destination 32, 0 reads
    // from source 42, 20. Corners given explicitly on the other side are left alone, so the two
    // setters work in either order.
    if (!lpFrame->bQuadSrcCoordDefined)
      lpFrame->vQuadSrcCoord[i] = {lpFrame->rcSrcCoord.x1 + corners[i].x, lpFrame->rcSrcCoord.y1 + corners[i].y};
  }
}

// Absolute and normalized anchors are stored side by side and the flag names the one in force, so
// the setter called last wins. Turning on the arbitrary quad also means that setFrameGraphic()
// stops resetting the corners.
void KUIImage::setFrameSrcAnchor(int32_t nFrame, float fX, float fY) {
  KUIImageFrame *lpFrame = frameForWrite(nFrame);
  if (!lpFrame) return;
  lpFrame->vQuadSrcAnchor = {fX, fY};
  lpFrame->bArbitraryQuadEnabled = true;
  lpFrame->bNormalizedAnchorDefined = false;
}

void KUIImage::setNormalizedFrameSrcAnchor(int32_t nFrame, float fX, float fY) {
  KUIImageFrame *lpFrame = frameForWrite(nFrame);
  if (!lpFrame) return;
  lpFrame->vNormalizedQuadSrcAnchor = {fX, fY};
  lpFrame->bArbitraryQuadEnabled = true;
  lpFrame->bNormalizedAnchorDefined = true;
}

void KUIImage::setFrameSrcCenter(int32_t nFrame, float fX, float fY) {
  KUIImageFrame *lpFrame = frameForWrite(nFrame);
  if (!lpFrame) return;
  lpFrame->vQuadSrcCenter = {fX, fY};
  lpFrame->bArbitraryQuadEnabled = true;
  lpFrame->bNormalizedCenterDefined = false;
}

void KUIImage::setNormalizedFrameSrcCenter(int32_t nFrame, float fX, float fY) {
  KUIImageFrame *lpFrame = frameForWrite(nFrame);
  if (!lpFrame) return;
  lpFrame->vNormalizedQuadSrcCenter = {fX, fY};
  lpFrame->bArbitraryQuadEnabled = true;
  lpFrame->bNormalizedCenterDefined = true;
}

void KUIImage::setFrameSrcScaleXY(int32_t nFrame, float fScaleX, float fScaleY) {
  KUIImageFrame *lpFrame = frameForWrite(nFrame);
  if (!lpFrame) return;
  lpFrame->fQuadSrcScaleX = fScaleX;
  lpFrame->fQuadSrcScaleY = fScaleY;
  lpFrame->bArbitraryQuadEnabled = true;
}

void KUIImage::setFrameSrcZAngle(int32_t nFrame, float fDegrees) {
  KUIImageFrame *lpFrame = frameForWrite(nFrame);
  if (!lpFrame) return;
  lpFrame->fQuadSrcZAngle = fDegrees;
  lpFrame->bArbitraryQuadEnabled = true;
}

void KUIImage::setFrameMaskGraphic(int32_t nFrame, KGraphic *lpMask, float fX1, float fY1, float fX2, float fY2) {
  KUIImageFrame *lpFrame = frameForWrite(nFrame);
  if (!lpFrame) return;
  lpFrame->lpMaskGraphic = lpMask;
  lpFrame->rcSrcMask = KRectangle(fX1, fY1, fX2, fY2);
  lpFrame->bEnableTiling = false;
  clearStretching(*lpFrame);
  lpFrame->bArbitraryQuadEnabled = false;
  // Forgetting that the quads were defined lets a later setFrameSrcCoord() or setFrameDstQuad()
  // derive the opposite corners afresh instead of keeping old ones.
  lpFrame->bQuadSrcCoordDefined = lpFrame->bQuadDstCoordDefined = false;
}

// Bounds. The element's custom bounds always point at a frame's bounds, which
// the frame owns.

void KUIImage::setFrameBounds(int32_t nFrame, KUIBounds *lpBounds, bool bDoNotFree) {
  KUIImageFrame *lpFrame = frameForWrite(nFrame);
  if (!lpFrame) return;
  // Passing the pointer the frame already has deletes nothing and only updates the flag.
  if (lpFrame->lpBounds && lpFrame->lpBounds != lpBounds) {
    if (_lpBounds == lpFrame->lpBounds) _lpBounds = nullptr;
    if (!lpFrame->bDoNotFreeBounds) delete lpFrame->lpBounds;
  }
  lpFrame->lpBounds = lpBounds;
  lpFrame->bDoNotFreeBounds = bDoNotFree;
  refreshCustomBounds();
}

KUIImageFrame *KUIImage::getCurrentFrame() {
  if (_nCurVisual < 0 || _nCurVisual >= _nVisuals) return nullptr;
  int32_t nFrame = _lpVisual[_nCurVisual].nCurFrameIdx;
  if (nFrame < 0 || nFrame >= _nFrames) return nullptr;
  return &_lpFrame[nFrame];
}

// The drawing of a plain frame reads the record's fields before the hit mask.
static_assert(offsetof(KUIImageFrame, lpHitMask) <= KUIElement::kDrawingHintBytes,
              "what drawing a frame reads first lies within the drawing hint's reach");

void KUIImage::refreshCustomBounds() {
  KUIImageFrame *lpFrame = getCurrentFrame();
  // The drawing reads the shown frame's record first.
  _lpDrawingHint = lpFrame;
  // The fallback to frame 0 serves the bounds only: the drawing hint was set before it and stays
  // null when no frame is showing.
  if (!lpFrame && _nFrames > 0) lpFrame = &_lpFrame[0];
  KUIBounds *lpBounds = lpFrame ? lpFrame->lpBounds : nullptr;
  _lpShownBounds = lpBounds;
  _bShownFrameStale = false;
  if (lpBounds == _lpBounds) return;
  _lpBounds = lpBounds;
  markDirty();
}

// Answers for frame 0, whatever frame is showing, and creates it if the image has none. Null is
// still possible, when that frame has no bounds or could not be made.
KUIBounds *KUIImage::getBounds() {
  if (_nFrames == 0) setFrameCount(1);
  return _nFrames > 0 ? _lpFrame[0].lpBounds : nullptr;
}

// Here bKeep describes the new bounds: it becomes their do-not-free flag, while the bounds being
// replaced are deleted or spared by the flag stored with them earlier.
void KUIImage::setBounds(KUIBounds *lpBounds, bool bKeep) { setFrameBounds(0, lpBounds, bKeep); }

// Whole image.

void KUIImage::resetToSingleVisual() {
  noteFramesChanged();
  // Shrinking to one frame keeps record 0 as it was, which is why setStretching() can reset to a
  // single visual and still have the graphic set before.
  setFrameCount(1);
  _nVisuals = 0;
  _nCurVisual = -1;
  addVisual("default");
  setVisualSequence("default", 0, 0, 0, true, false, false);
  setVisualCurrentFrame("default", 0);
  setCurrentVisual("default");
}

void KUIImage::setGraphic(KGraphic *lpGraphic, float fX1, float fY1, float fX2, float fY2,
                          const unsigned char *lpHitMask, int32_t nMaskWidth, int32_t nMaskHeight) {
  resetToSingleVisual();
  setFrameGraphic(0, lpGraphic, fX1, fY1, fX2, fY2, lpHitMask, nMaskWidth, nMaskHeight);
}

void KUIImage::setStretching(bool bX, float fXFrom, float fXTo, bool bY, float fYFrom, float fYTo) {
  resetToSingleVisual();
  setFrameStretching(0, bX, fXFrom, fXTo, bY, fYFrom, fYTo, false);
}

// Hit test.

bool KUIImage::onHit(float fX, float fY) {
  // The mask is consulted only for points the base class accepts, so it can narrow the hit area
  // but not widen it.
  if (!KUIElement::onHit(fX, fY)) return false;
  return checkMask(fX, fY);
}

bool KUIImage::checkMask(float fX, float fY) {
  KUIImageFrame *lpFrame = getCurrentFrame();
  if (!lpFrame || !lpFrame->lpGraphic || !lpFrame->lpHitMask) return true;
  const KRectangle &rc = lpFrame->rcSrcCoord;
  float fSrcW = rc.x2 - rc.x1, fSrcH = rc.y2 - rc.y1;
  if (fSrcW <= 0 || fSrcH <= 0) return true;
  // A flip mirrors the picture where it is drawn: inside the cropped source;
  // stretched pictures are drawn unflipped.
  if (lpFrame->bXFlip && !lpFrame->bEnableXStretching) fX = std::min(fSrcW, _fWidth) - fX;
  // In an element 20 high showing a source 32 high, only 20 rows are visible, so y 5 is looked up
  // at 20 - 5 = 15.
  if (lpFrame->bYFlip && !lpFrame->bEnableYStretching) fY = std::min(fSrcH, _fHeight) - fY;
  // A stretched image maps its stretched middle band back onto the source band.
  struct Axis {
    bool bStretch;
    float *lpValue, fStart, fEnd, fSrc1, fSrc2, fSize;
  };
  Axis axes[2] = {{lpFrame->bEnableXStretching, &fX, lpFrame->fXStretch[0], lpFrame->fXStretch[1], rc.x1, rc.x2, _fWidth},
                  {lpFrame->bEnableYStretching, &fY, lpFrame->fYStretch[0], lpFrame->fYStretch[1], rc.y1, rc.y2, _fHeight}};
  for (Axis &axis : axes) {
    if (!axis.bStretch) continue;
    float &v = *axis.lpValue;
    // Take a source of 0 to 30 with the band 10 to 20, drawn 100 wide. The right part starts at
    // 100 - 10 = 90 and the middle at 10. Position 95 maps to 95 - 70 = 25, position 50 to 10 * 40
    // / 80 + 10 = 15, and 5 stays 5.
    float fRightStart = axis.fSize - (axis.fSrc2 - axis.fEnd);
    float fMiddleStart = axis.fStart - axis.fSrc1;
    if (v >= fRightStart) {
      v -= axis.fSize - (axis.fSrc2 - axis.fSrc1);
    } else if (v >= fMiddleStart) {
      float fSpan = fRightStart - fMiddleStart;
      // A band squeezed to nothing shows its start.
      v = fSpan > 0 ? (axis.fEnd - axis.fStart) * (v - fMiddleStart) / fSpan + fMiddleStart : fMiddleStart;
    }
  }
  float fSX = rc.x1 + fX, fSY = rc.y1 + fY;
  // Written as a negation so that NaN is refused as well, before the conversion to integers, which
  // is undefined for it.
  if (!(fSX >= rc.x1 && fSX < rc.x2 && fSY >= rc.y1 && fSY < rc.y2)) return false;
  int32_t nPX = (int32_t)fSX, nPY = (int32_t)fSY;
  // The mask covers the graphic at most: a larger size given by the caller
  // would read past it.
  int32_t nGraphicW = (int32_t)lpFrame->lpGraphic->getWidth(), nGraphicH = (int32_t)lpFrame->lpGraphic->getHeight();
  // A negative size means the mask is as large as the graphic. Pixels are counted over the whole
  // graphic, not the frame's cut-out, which is why rc.x1 and rc.y1 were added above.
  int32_t nMaskW = lpFrame->nHitMaskWidth < 0 ? nGraphicW : std::min(lpFrame->nHitMaskWidth, nGraphicW);
  int32_t nMaskH = lpFrame->nHitMaskHeight < 0 ? nGraphicH : std::min(lpFrame->nHitMaskHeight, nGraphicH);
  if (nPX < 0 || nPY < 0 || nPX >= nMaskW || nPY >= nMaskH) return false;
  // One bit per pixel, lowest bit first, with rows following each other without padding to whole
  // bytes. With a mask 10 wide, pixel 3, 2 is bit 3 + 20 = 23: byte 2, bit 7.
  size_t nBit = (size_t)nPX + (size_t)nMaskW * (size_t)nPY;
  return (lpFrame->lpHitMask[nBit >> 3] >> (nBit & 7)) & 1;
}

// Template copy.

void KUIImage::copyFromTemplate(KUIElement *lpTemplate) {
  if (!lpTemplate) return;
  // With the flags cleared first, the setters below raise them again only for what the template
  // had set itself. Where it had not, this image's present colour and blend values stay in place.
  _bColorSet = false;
  _bAlphaOpsSet = false;
  if (isImage(lpTemplate)) {
    auto *lpImage = static_cast<KUIImage *>(lpTemplate);
    if (lpImage->_bColorSet) {
      setColor(lpImage->_fColor[0], lpImage->_fColor[1], lpImage->_fColor[2], lpImage->_fColor[3]);
      setLightness(lpImage->_fLightness);
    }
    if (lpImage->_bAlphaOpsSet)
      setAlphaOp((eVaxelAlphaOp)lpImage->_nSrcAlphaOp, (eVaxelAlphaOp)lpImage->_nDstAlphaOp,
                 (eVaxelAlphaOp)lpImage->_nAlphaSrcAlphaOp, (eVaxelAlphaOp)lpImage->_nAlphaDstAlphaOp);
    setFrameCount(lpImage->_nFrames);
    // The second limit matters when growing failed: setFrameCount() then leaves fewer frames than
    // the template has.
    for (int32_t i = 0; i < lpImage->_nFrames && i < _nFrames; i++) {
      const KUIImageFrame &from = lpImage->_lpFrame[i];
      const KRectangle &rc = from.rcSrcCoord;
      setFrameGraphic(i, from.lpGraphic, rc.x1, rc.y1, rc.x2, rc.y2, from.lpHitMask, from.nHitMaskWidth,
                      from.nHitMaskHeight);
      setFrameOffset(i, from.vDstOffset);
      setFrameTiling(i, from.bEnableTiling, from.bReverseTiling);
      setFrameStretching(i, from.bEnableXStretching, from.fXStretch[0], from.fXStretch[1], from.bEnableYStretching,
                         from.fYStretch[0], from.fYStretch[1], from.bStretchSides);
      const KRectangle &op = from.rcOpaque;
      // Comes before the mask because setFrameOpaqueRect() clears it, whether or not the rectangle
      // is enabled.
      setFrameOpaqueRect(i, from.bOpaqueRectEnabled, op.x1, op.y1, op.x2, op.y2);
      if (from.lpMaskGraphic) {
        const KRectangle &mk = from.rcSrcMask;
        setFrameMaskGraphic(i, from.lpMaskGraphic, mk.x1, mk.y1, mk.x2, mk.y2);
      }
      setFrameFlipping(i, from.bXFlip, from.bYFlip);
      // Has to follow setFrameMaskGraphic(), which would switch the arbitrary quad off again.
      if (from.bArbitraryQuadEnabled) {
        const KVector2 *s = from.vQuadSrcCoord, *d = from.vQuadDstCoord;
        if (from.bQuadSrcCoordDefined)
          setFrameSrcCoord(i, s[0].x, s[0].y, s[1].x, s[1].y, s[2].x, s[2].y, s[3].x, s[3].y);
        if (from.bQuadDstCoordDefined)
          setFrameDstQuad(i, d[0].x, d[0].y, d[1].x, d[1].y, d[2].x, d[2].y, d[3].x, d[3].y);
        if (from.bNormalizedAnchorDefined)
          setNormalizedFrameSrcAnchor(i, from.vNormalizedQuadSrcAnchor.x, from.vNormalizedQuadSrcAnchor.y);
        else
          setFrameSrcAnchor(i, from.vQuadSrcAnchor.x, from.vQuadSrcAnchor.y);
        if (from.bNormalizedCenterDefined)
          setNormalizedFrameSrcCenter(i, from.vNormalizedQuadSrcCenter.x, from.vNormalizedQuadSrcCenter.y);
        else
          setFrameSrcCenter(i, from.vQuadSrcCenter.x, from.vQuadSrcCenter.y);
        setFrameSrcScaleXY(i, from.fQuadSrcScaleX, from.fQuadSrcScaleY);
        setFrameSrcZAngle(i, from.fQuadSrcZAngle);
      }
    }
    // Visuals come over stopped, with their frames and trigger as they are.
    for (int32_t i = 0; i < lpImage->_nVisuals; i++) {
      const KUIImageVisual &from = lpImage->_lpVisual[i];
      if (!from.bInUse) continue;
      int32_t nVisual = findOrAddVisual(from.szVisualName);
      if (nVisual < 0 || nVisual >= _nVisuals) continue;
      KUIImageVisual &to = _lpVisual[nVisual];
      to.nStartFrameIdx = from.nStartFrameIdx;
      to.nEndFrameIdx = from.nEndFrameIdx;
      to.fFrameDuration = from.fFrameDuration;
      to.bGoForward = from.bGoForward;
      to.bLoops = from.bLoops;
      to.bPingPongs = from.bPingPongs;
      to.fCurFrameMillis = -1;
      to.nCurFrameIdx = from.nCurFrameIdx;
      to.nCrossBlendFrameIdx = from.nCrossBlendFrameIdx;
      to.fCrossBlendFactor = from.fCrossBlendFactor;
      to.nTriggerFrameIdx = from.nTriggerFrameIdx;
    }
    // Chosen after the loop, once the visuals it may name have been brought over.
    if (const char *lpszCurrent = lpImage->getCurrentVisual()) setCurrentVisual(lpszCurrent);
  }
  KUIElement::copyFromTemplate(lpTemplate);
}
