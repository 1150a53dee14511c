#include "render/KGestureArea.h"

#include <math.h>

#include "render/KGestureRecogniser.h"
#include "render/KWindow.h"

KList<KGestureArea> KGestureArea::_areaList;

namespace {

// Zoom never reaches 0 (or below), which every scroll limit divides by: an
// area whose elastic minimum is 0 or less stops here.
const float kZoomFloor = 0.01f;
// Settling moves a fifth of the way per frame and snaps when this close.
const float kSettleFraction = 0.2f;
const float kZoomSnap = 0.05f;

float keepZoomUsable(float fZoom) { return fZoom > kZoomFloor ? fZoom : kZoomFloor; }

// The part of a scroll step that an elastic edge lets through: all of it while
// the candidate stays within [0, limit], less the further it overshoots, and
// none from half the content size on.
float elasticStep(float fStep, float fCandidate, float fLimit, float fHalf) {
  float fOvershoot = 0.0f;
  if (fCandidate < 0.0f)
    fOvershoot = -fCandidate;
  else if (fCandidate > fLimit)
    fOvershoot = fCandidate - fLimit;
  if (fOvershoot <= 0.0f) return fStep;
  if (fHalf <= 0.0f || fOvershoot >= fHalf) return 0.0f;
  return fStep * (fHalf - fOvershoot) / fHalf;
}

// A rigid area moves only while the candidate stays within its limits.
float rigidStep(float fStep, float fCandidate, float fLow, float fHigh) {
  return fCandidate < fLow || fCandidate > fHigh ? 0.0f : fStep;
}

// The scroll range of one axis at a zoom: the content edges seen through an
// area of that half-size.
float minScroll(float fHalf, float fZoom) { return fHalf / fZoom - fHalf; }
float maxScroll(float fHalf, float fContent, float fZoom) { return fContent - fHalf - fHalf / fZoom; }

// The scroll offset brought within [low, high] and rounded down.
float clampScroll(float fScroll, float fLow, float fHigh) {
  float fValue = fScroll > fLow ? fScroll : fLow;
  return floorf(fValue < fHigh ? fValue : fHigh);
}

}  // namespace

KGestureArea::KGestureArea(float fContentWidth, float fContentHeight, float x1, float y1, float x2, float y2,
                           float fMinZoom, float fElasticMinZoom, float fMaxZoom, float fElasticMaxZoom)
    : _bEnabled(true),
      _bElastic(true),
      _fContentWidth(fContentWidth),
      _fContentHeight(fContentHeight),
      _fX1(x1),
      _fY1(y1),
      _fX2(x2),
      _fY2(y2),
      _fMinZoom(fMinZoom),
      _fElasticMinZoom(fElasticMinZoom),
      _fMaxZoom(fMaxZoom),
      _fElasticMaxZoom(fElasticMaxZoom),
      _fScrollX(0.0f),
      _fScrollY(0.0f),
      _fZoom(1.0f),
      _bSwiping(false),
      _bZooming(false) {
  _areaList.addToTail(this);
}

KGestureArea::~KGestureArea() { _areaList.remove(this); }

void KGestureArea::clampToContent(float &fScrollX, float &fScrollY, float fZoom) const {
  float hw = (_fX2 - _fX1) / 2, hh = (_fY2 - _fY1) / 2;
  fScrollX = clampScroll(fScrollX, minScroll(hw, fZoom), maxScroll(hw, _fContentWidth, fZoom));
  fScrollY = clampScroll(fScrollY, minScroll(hh, fZoom), maxScroll(hh, _fContentHeight, fZoom));
}

bool KGestureArea::contains(float x, float y) const { return x >= _fX1 && x < _fX2 && y >= _fY1 && y < _fY2; }

KMatrix KGestureArea::getViewMatrix() const {
  float hw = (_fX2 - _fX1) / 2, hh = (_fY2 - _fY1) / 2;
  float fZoom = keepZoomUsable(_fZoom);
  KMatrix toCentre, scale, back;
  toCentre.setTranslation(-(_fScrollX - _fX1 / fZoom + hw), _fScrollY - _fY1 / fZoom + hh, 0.0f);
  scale.setScale(fZoom, fZoom, 1.0f);
  back.setTranslation(hw, -hh, 0.0f);
  return toCentre.multiply(scale).multiply(back);
}

void KGestureArea::applyGesture(const KEvent *lpEvent) {
  if (lpEvent->type == K_EVENT_GESTURE_SWIPE) {
    if (_bEnabled) applySwipe(lpEvent);
    if (lpEvent->gestureType == K_GESTUREENDS) _bSwiping = false;
  } else if (lpEvent->type == K_EVENT_GESTURE_ZOOM) {
    if (_bEnabled) applyZoom(lpEvent);
    if (lpEvent->gestureType == K_GESTUREENDS) _bZooming = false;
  }
}

void KGestureArea::applySwipe(const KEvent *lpEvent) {
  if (!contains((float)lpEvent->swipeStartX, (float)lpEvent->swipeStartY)) return;
  float fZoom = keepZoomUsable(_fZoom);
  float fStepX = (float)lpEvent->swipeDeltaX / fZoom, fStepY = (float)lpEvent->swipeDeltaY / fZoom;
  float fCandidateX = _fScrollX - fStepX, fCandidateY = _fScrollY - fStepY;
  if (_bElastic) {
    fStepX = elasticStep(fStepX, fCandidateX, _fContentWidth - (_fX2 - _fX1), _fContentWidth / 2);
    fStepY = elasticStep(fStepY, fCandidateY, _fContentHeight - (_fY2 - _fY1), _fContentHeight / 2);
  } else {
    float hw = (_fX2 - _fX1) / 2, hh = (_fY2 - _fY1) / 2;
    fStepX = rigidStep(fStepX, fCandidateX, minScroll(hw, fZoom), maxScroll(hw, _fContentWidth, fZoom));
    fStepY = rigidStep(fStepY, fCandidateY, minScroll(hh, fZoom), maxScroll(hh, _fContentHeight, fZoom));
  }
  _fScrollX -= fStepX;
  _fScrollY -= fStepY;
  _bSwiping = lpEvent->gestureType != K_GESTUREENDS;
}

void KGestureArea::applyZoom(const KEvent *lpEvent) {
  float cx = (float)lpEvent->zoomCenterX, cy = (float)lpEvent->zoomCenterY;
  if (!contains(cx, cy)) return;
  float fFactor = lpEvent->zoomFactor;
  float fOldZoom = keepZoomUsable(_fZoom);
  float fCandidate = fOldZoom + fFactor, fStep = fFactor;
  if (fCandidate < _fMinZoom) {
    bool bReachable = _bElastic && fCandidate >= _fElasticMinZoom && _fMinZoom > _fElasticMinZoom;
    fStep = bReachable ? fFactor * (fCandidate - _fElasticMinZoom) / (_fMinZoom - _fElasticMinZoom) : 0.0f;
  }
  if (fCandidate > _fMaxZoom) {
    bool bReachable = _bElastic && fCandidate <= _fElasticMaxZoom && _fElasticMaxZoom > _fMaxZoom;
    fStep = bReachable ? fStep * (_fElasticMaxZoom - fCandidate) / (_fElasticMaxZoom - _fMaxZoom) : 0.0f;
  }
  float fNewZoom = keepZoomUsable(fOldZoom + fStep);

  // The content point under the centre is scroll + (c - x1 - hw) / zoom + hw:
  // shifting the scroll by its change keeps that point in place.
  float hw = (_fX2 - _fX1) / 2, hh = (_fY2 - _fY1) / 2;
  _fScrollX -= (cx - _fX1 - hw) * (1.0f / fNewZoom - 1.0f / fOldZoom);
  _fScrollY -= (cy - _fY1 - hh) * (1.0f / fNewZoom - 1.0f / fOldZoom);
  _fZoom = fNewZoom;
  if (!_bElastic) clampToContent(_fScrollX, _fScrollY, fNewZoom);
  _bZooming = lpEvent->gestureType != K_GESTUREENDS;
}

void KGestureArea::settle(int32_t nElapsed) {
  if (nElapsed <= 0 || _bSwiping || _bZooming) return;
  float fTarget = _fZoom < _fMinZoom ? _fMinZoom : (_fZoom > _fMaxZoom ? _fMaxZoom : _fZoom);
  if (fabsf(fTarget - _fZoom) > kZoomSnap)
    _fZoom += (fTarget - _fZoom) * kSettleFraction;
  else
    _fZoom = fTarget;
  _fZoom = keepZoomUsable(_fZoom);

  float fTargetX = _fScrollX, fTargetY = _fScrollY;
  clampToContent(fTargetX, fTargetY, _fZoom);
  float dx = fTargetX - _fScrollX, dy = fTargetY - _fScrollY;
  if (dx * dx + dy * dy > 1.0f) {
    _fScrollX += dx * kSettleFraction;
    _fScrollY += dy * kSettleFraction;
  } else {
    _fScrollX = fTargetX;
    _fScrollY = fTargetY;
  }
}

void KGestureArea::setEnabled(bool bEnabled) {
  _bEnabled = bEnabled;
  if (!bEnabled) _bSwiping = _bZooming = false;
}

void KGestureArea::putAtRest() {
  _bSwiping = _bZooming = false;
  _fScrollX = _fScrollY = 0.0f;
  _fZoom = 1.0f;
}

void KGestureArea::processInputEvent(const KEvent *lpEvent, qelNativeCallBak lpHandler, bool bRepairedUp) {
  KGestureRecogniser::getInstance().processInputEvent(lpEvent, lpHandler, bRepairedUp);
}

void KGestureArea::tickGestures(qelNativeCallBak lpHandler) { KGestureRecogniser::getInstance().tick(lpHandler); }

void KGestureArea::dispatchGesture(const KEvent *lpEvent) {
  for (KGestureArea *lpArea = _areaList.getHead(); lpArea; lpArea = KList<KGestureArea>::next(lpArea))
    lpArea->applyGesture(lpEvent);
}

void KGestureArea::setScreenSize() {
  // The window that is open now: the factory's game window may be another
  // one, or already deleted.
  KWindow *lpWindow = KWindow::getCurrentWindow();
  if (lpWindow) KGestureRecogniser::getInstance().setScreenSize(lpWindow->getWindowWidth(), lpWindow->getWindowHeight());
}
