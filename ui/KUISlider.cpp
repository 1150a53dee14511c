// The slider: per-state looks of its background, thumb placement and size,
// dragging, and paging that repeats while the press is held.
#include <math.h>
#include <stdint.h>

#include "render/KEvent.h"
#include "render/KInput.h"
#include "render/KWindow.h"
#include "ui/KUIButton.h"
#include "ui/KUIImage.h"
#include "ui/KUISlider.h"
#include "ui/KUIWidgetSupport.h"

namespace {

// A held page press pages again after the first delay, then at the repeat.
const double kPagingFirstDelayMs = 500;
const double kPagingRepeatMs = 125;
// A frame that overshoots the countdown by more than this drops the repeat.
const double kPagingLateMs = 1000;

// The left and top edges count as inside and the right and bottom edges do not, so two rectangles
// sharing an edge never both claim a point. A margin widens all four sides: 10..20 with a margin
// of 5 takes 5 up to just below 25.
bool inRectangle(const KRectangle &rc, float fX, float fY, float fMargin) {
  return fX >= rc.x1 - fMargin && fX < rc.x2 + fMargin && fY >= rc.y1 - fMargin && fY < rc.y2 + fMargin;
}

// Mouse and touch events are both reduced to these phases, so handleEvent needs a single path for
// paging and dragging.
enum PointerPhase { PHASE_NONE, PHASE_DOWN, PHASE_MOVE, PHASE_UP };

}  // namespace

KUISlider::KUISlider(KUIElement *lpParentElement)
    : KUIElement(lpParentElement), _lpBackground(nullptr), _lpButton(nullptr), _nSliderType(K_UISLIDER_HORIZONTAL),
      _bValueChanged(false), _bFirstDown(false), _fValue(0), _bPointerOverButton(false), _bActiveRect(false),
      _fActiveX1(0), _fActiveY1(0), _fActiveX2(0), _fActiveY2(0), _bButtonStretchX{}, _bButtonStretchY{},
      _bBackgroundColorSet(false), _fScrollbar(0), _bDragging(false), _nPagingDirection(0), _dPagingCountdown(0) {
  addClass("KUISlider");
  for (KUISliderLook &look : _looks) {
    look.background.reset();
    look.rcButton = KRectangle();
  }
  _lpBackground = new KUIImage(this);
  _lpBackground->makePartOf(this);
  _lpBackground->setBlend(1);
  _lpButton = new KUIButton(this);
  _lpButton->makePartOf(this);
  _lpButton->setBlend(1);
  // The thumb is kept out of messages and input because handleEvent does its hit test and sets its
  // state from the slider's own events.
  _lpButton->disableMessages(true);
  _lpButton->enableElementInput(false);
  enableElementInput(true);
}

KUISlider::~KUISlider() {
  delete _lpButton;
  delete _lpBackground;
}

KUISlider *KUISlider::isSlider(KUIElement *lpElement) {
  if (!lpElement || !lpElement->isOfClass("KUISlider")) return nullptr;
  // A script may tag any element with the class name.
  return dynamic_cast<KUISlider *>(lpElement);
}

const KUISliderLook &KUISlider::currentLook() const {
  // A state outside the table falls back to the enabled look, which keeps the index inside _looks.
  return _looks[isElementState(_nState) ? _nState : K_UIELEMENT_ENABLED];
}

// The active rectangle is clipped on each read rather than when it is set, so a later resize is
// taken into account. In a 200 by 20 slider, an active rectangle of 10, -5, 300, 15 becomes 10, 0,
// 200, 15.
KRectangle KUISlider::getRcDraw() const {
  if (!_bActiveRect) return KRectangle(0, 0, _fWidth, _fHeight);
  return KRectangle(fmaxf(0, _fActiveX1), fmaxf(0, _fActiveY1), fminf(_fWidth, _fActiveX2),
                    fminf(_fHeight, _fActiveY2));
}

float KUISlider::getButtonWidth() const { return _lpButton->_fWidth; }
float KUISlider::getButtonHeight() const { return _lpButton->_fHeight; }

void KUISlider::placeButton(float fValue, bool bWholePixels) {
  KRectangle track = getRcDraw();
  float fX = track.x1, fY = track.y1;
  if (_nSliderType == K_UISLIDER_VERTICAL) {
    fY += (track.y2 - track.y1 - _lpButton->_fHeight) * fValue;
    if (bWholePixels) fY = floorf(fY);
  } else {
    fX += (track.x2 - track.x1 - _lpButton->_fWidth) * fValue;
    if (bWholePixels) fX = floorf(fX);
  }
  _lpButton->setPosition(fX, fY);
}

void KUISlider::sizeButton() {
  float fWidth = 0, fHeight = 0;
  // The largest source rectangle over all states is taken, so states with images of different
  // sizes do not make the thumb jump in size.
  for (const KUISliderLook &look : _looks) {
    fWidth = fmaxf(fWidth, look.rcButton.x2 - look.rcButton.x1);
    fHeight = fmaxf(fHeight, look.rcButton.y2 - look.rcButton.y1);
  }
  int32_t nState = isElementState(_nState) ? _nState : K_UIELEMENT_ENABLED;
  KRectangle track = getRcDraw();
  if (_fScrollbar > 0) {
    if (_nSliderType == K_UISLIDER_HORIZONTAL && _bButtonStretchX[nState]) {
      // The fraction is taken of the element's whole width and replaces the image width: 0.25 of a
      // 200 wide slider gives a thumb 50 wide.
      fWidth = _fScrollbar * _fWidth;
      if (_bButtonStretchY[nState]) fHeight = track.y2 - track.y1;
    } else if (_nSliderType == K_UISLIDER_VERTICAL && _bButtonStretchY[nState]) {
      if (_bButtonStretchX[nState]) fWidth = track.x2 - track.x1;
      // Here the image height is a lower limit: 0.1 of a 100 high slider would be 10, but a 16
      // high image keeps the thumb at 16.
      fHeight = fmaxf(fHeight, _fScrollbar * _fHeight);
    }
  }
  _lpButton->setSize(fWidth, fHeight);
}

int32_t KUISlider::setValue(float fValue) {
  // NaN has to be caught first, since both clamps below compare false for it and would let it
  // through.
  if (fValue != fValue) return 0;  // NaN: no value
  if (fValue < 0) fValue = 0;
  if (fValue > 1) fValue = 1;
  // Compared after clamping, so setting 1.5 on a slider already at 1 is no change and sends no
  // report.
  bool bChanged = fValue != _fValue;
  _fValue = fValue;
  // Done even for an unchanged value, so that setting the same value again lines the thumb up with
  // its present size and track.
  placeButton(fValue, true);
  if (!bChanged) return 0;
  _bValueChanged = true;
  // The callback runs a script, which may start destroying this slider. For that reason the report
  // comes last here, and callers that go on working test isBeingDestroyed first.
  return notifyAndSend(this, &KUISlider::onValueChanged, K_UISLIDER_MSGVALUECHANGED);
}

// Changes between two calls merge: after two different values the next call gives true once, then
// false until the value changes again.
bool KUISlider::hasValueChanged() {
  bool bChanged = _bValueChanged;
  _bValueChanged = false;
  return bChanged;
}

// Set by handleEvent for a press inside the track; a press outside it leaves the latch alone.
bool KUISlider::isFirstDown() {
  bool bFirstDown = _bFirstDown;
  _bFirstDown = false;
  return bFirstDown;
}

// Paging goes toward the pointer: backward when the thumb's leading edge is
// past it.
int32_t KUISlider::pagingDirection(float fX, float fY) const {
  // With the thumb's edge at 80, a pointer at 30 gives -1 and one at 150 gives 1; an equal
  // position counts as forward. move() relies on the sign flipping once the thumb has passed the
  // pointer.
  if (_nSliderType == K_UISLIDER_VERTICAL) return _lpButton->_fPosY > fY ? -1 : 1;
  return _lpButton->_fPosX > fX ? -1 : 1;
}

// The track holds N = trunc(1/f) - 1 pages; a page moves to the neighbouring
// multiple of 1/N. With no whole page (f above 1/2) it goes to an end.
float KUISlider::pageTarget(int32_t nDirection) const {
  // A fraction of 0.25 gives 4 - 1 = 3 pages, so the stops are 0, 1/3, 2/3 and 1.
  double dPages = floor(1.0 / _fScrollbar) - 1;  // a tiny fraction must not overflow
  if (dPages > INT32_MAX) dPages = INT32_MAX;
  // A fraction of 0.6 gives 1 - 1 = 0 pages, which would divide by zero below, so the page goes
  // straight to the end in that direction.
  if (!(dPages > 0)) return nDirection > 0 ? 1.0f : 0.0f;
  double dStep = floor(_fValue * dPages);
  // From 1/3 with 3 pages the step is 1, so forward gives 2/3 and backward gives 0. The result may
  // leave 0..1, as 4/3 does when paging forward from 1; setValue clamps it.
  return (float)((dStep + nDirection) / dPages);
}

// Shared by the release event and onDownReleased. It sets fixed values, so running it twice for
// one release does no harm.
void KUISlider::stopPointer() {
  _bDragging = false;
  _nPagingDirection = 0;
  _dPagingCountdown = 0;
  _lpButton->setState(K_UIELEMENT_ENABLED);
}

// An event becomes a phase and a position, then the thumb is hit-tested, a press on the track is
// reported, and the press or drag either pages or moves the thumb. The hit test is made once,
// before the value changes, so the decisions below refer to where the thumb was when the event
// came in.
bool KUISlider::handleEvent(KEvent *lpEvent) {
  PointerPhase nPhase = PHASE_NONE;
  float fX = (float)lpEvent->mouseX, fY = (float)lpEvent->mouseY, fMargin = 0;
  switch (lpEvent->type) {
    case K_EVENT_MOUSEDOWN:
      if (lpEvent->buttonIndex == K_LBUTTON) nPhase = PHASE_DOWN;
      break;
    case K_EVENT_MOUSEMOVE:
      nPhase = PHASE_MOVE;
      break;
    case K_EVENT_MOUSEUP:
      if (lpEvent->buttonIndex == K_LBUTTON) nPhase = PHASE_UP;
      break;
    case K_EVENT_TOUCH:
      if (lpEvent->touchType == K_TOUCHBEGINS) nPhase = PHASE_DOWN;
      if (lpEvent->touchType == K_TOUCHCONTINUES) nPhase = PHASE_MOVE;
      if (lpEvent->touchType == K_TOUCHENDS) nPhase = PHASE_UP;
      fX = (float)lpEvent->touchX;
      fY = (float)lpEvent->touchY;
      // The margin widens the thumb alone, to make it easier to catch with a finger; the track
      // test below uses 0.
      fMargin = _fTouchMargin;
      break;
  }
  if (nPhase == PHASE_NONE) return false;

  KUIButton *lpButton = _lpButton;
  KRectangle thumb(lpButton->_fPosX, lpButton->_fPosY, lpButton->_fPosX + lpButton->_fWidth,
                   lpButton->_fPosY + lpButton->_fHeight);
  bool bOver = inRectangle(thumb, fX, fY, fMargin);
  // Remembered for setState, which passes the hover and pressed states on to the thumb while the
  // pointer is over it.
  _bPointerOverButton = bOver;
  // During paging the thumb may slide under the pointer; the direction test keeps it from lighting
  // up as if it had been grabbed.
  if (bOver && _nPagingDirection == 0)
    lpButton->setState(_bDragging ? K_UIELEMENT_DOWN : K_UIELEMENT_MOUSEOVER);
  else if (!bOver && lpButton->getState() > K_UIELEMENT_ENABLED)
    lpButton->setState(K_UIELEMENT_ENABLED);
  KRectangle track = getRcDraw();
  bool bInTrack = inRectangle(track, fX, fY, 0);
  if (nPhase == PHASE_DOWN && bInTrack) {
    _bFirstDown = true;
    // Sent before the value moves, so a handler still reads the old value. It may also destroy the
    // slider, hence the check that follows.
    notifyAndSend(this, &KUISlider::onFirstDown, K_UISLIDER_MSGFIRSTDOWN);
    if (isBeingDestroyed(this)) return false;
  }

  if (nPhase == PHASE_DOWN || (nPhase == PHASE_MOVE && _bDragging)) {
    // A scroll bar pages when pressed beside its thumb. A press on the thumb, a drag under way and
    // a plain slider take the other branch.
    if (_fScrollbar > 0 && !bOver && !_bDragging && nPhase == PHASE_DOWN) {
      _dPagingCountdown = kPagingFirstDelayMs;
      _nPagingDirection = pagingDirection(fX, fY);
      _bDragging = false;
      // The first page happens at once and move() does the later ones. Countdown and direction are
      // set beforehand, because after the callback the slider may be on its way out.
      setValue(pageTarget(_nPagingDirection));
    } else {
      bool bVertical = _nSliderType == K_UISLIDER_VERTICAL;
      float fLength = bVertical ? lpButton->_fHeight : lpButton->_fWidth;
      float fStart = bVertical ? track.y1 : track.x1;
      float fRoom = (bVertical ? track.y2 - track.y1 : track.x2 - track.x1) - fLength;
      // A thumb that fills the track leaves the value where it is.
      if (fRoom > 0) setValue(((bVertical ? fY : fX) - fLength / 2 - fStart) / fRoom);
      if (isBeingDestroyed(this)) return false;
      // A plain slider starts dragging from any press, a scroll bar from a press on its thumb.
      // Once _bDragging is set, moves keep coming here even if the pointer slips off the thumb.
      if (bOver || _fScrollbar <= 0) {
        _bDragging = true;
        _nPagingDirection = 0;
        _dPagingCountdown = 0;
        // A horizontal drag that leaves the track shows the thumb as enabled, yet the drag goes on
        // and the value still follows the pointer.
        bool bShowEnabled = !bVertical && !bInTrack;
        lpButton->setState(bShowEnabled ? K_UIELEMENT_ENABLED : K_UIELEMENT_DOWN);
      }
    }
  }
  // A release counts wherever the pointer is. The check also covers the paging branch, which does
  // not test after its setValue.
  if (nPhase == PHASE_UP && !isBeingDestroyed(this)) stopPointer();
  return false;
}

void KUISlider::onDownReleased() { stopPointer(); }

// Counts a held press down by the frame time and pages when it runs out. At 16 ms a frame the
// first 500 ms end on the 32nd frame, 12 ms over; that rest is dropped and the next wait is a full
// 125 ms. Without a window no time passes.
void KUISlider::move() {
  if (_dPagingCountdown <= 0) return;
  _dPagingCountdown -= _lpWindow ? _lpWindow->getFrameTime() : 0;
  if (_dPagingCountdown > 0) return;
  bool bLate = _dPagingCountdown < -kPagingLateMs;
  // Cleared before the tests below, so each early return ends the paging for good: moving the
  // pointer back does not resume it, a new press does.
  _dPagingCountdown = 0;
  if (bLate || !_lpRootElement) return;
  float fX = KInput::getMouseX(), fY = KInput::getMouseY();
  if (KUIElement::pickElement(_lpRootElement, fX, fY) != this) return;
  int32_t nDirection = pagingDirection(fX, fY);
  // Once the thumb has passed the pointer the direction flips. Stopping here keeps the thumb from
  // jumping back and forth around the pointer.
  if (nDirection != _nPagingDirection) return;
  _dPagingCountdown = kPagingRepeatMs;
  setValue(pageTarget(nDirection));
}

void KUISlider::setState(KUIElementState nState) {
  if (!isElementState(nState)) return;
  _looks[nState].background.showOn(_lpBackground, _bBackgroundColorSet);
  // Enabled and disabled concern the whole slider and reach the thumb in any case; other states
  // reach it while the pointer is on it, so hovering over the track does not light it up.
  if (nState == K_UIELEMENT_DISABLED || nState == K_UIELEMENT_ENABLED || _bPointerOverButton)
    _lpButton->setState(nState);
  KUIElement::setState(nState);
}

void KUISlider::setLayer(int32_t nLayer) {
  _lpBackground->setLayer(nLayer);
  _lpButton->setLayer(nLayer);
  KUIElement::setLayer(nLayer);
}

void KUISlider::setSize(float fWidth, float fHeight) {
  _lpBackground->setSize(fWidth, fHeight);
  KUIElement::setSize(fWidth, fHeight);
}

void KUISlider::onValueChanged() { callScript("onValueChanged"); }
void KUISlider::onFirstDown() { callScript("onFirstDown"); }

// Like the other background setters, this stores into the given state's look and then shows the
// current one again, so a change to another state appears when the slider enters that state.
void KUISlider::setBackgroundGraphic(KUIElementState nState, KGraphic *lpGraphic, float fX1, float fY1, float fX2,
                                     float fY2) {
  if (!isElementState(nState)) return;
  _looks[nState].background.lpGraphic = lpGraphic;
  _looks[nState].background.rcSource = KRectangle(fX1, fY1, fX2, fY2);
  currentLook().background.showOn(_lpBackground, _bBackgroundColorSet);
}

void KUISlider::setBackgroundColor(KUIElementState nState, float fR, float fG, float fB, float fA) {
  if (!isElementState(nState)) return;
  _looks[nState].background.setColor(fR, fG, fB, fA);
  // One flag serves all states: after the first colour or lightness, showOn is told so for every
  // look, including those that were given none.
  _bBackgroundColorSet = true;
  currentLook().background.showOn(_lpBackground, _bBackgroundColorSet);
}

void KUISlider::setBackgroundLightness(KUIElementState nState, float fLightness) {
  if (!isElementState(nState)) return;
  _looks[nState].background.fLightness = fLightness;
  _bBackgroundColorSet = true;
  currentLook().background.showOn(_lpBackground, _bBackgroundColorSet);
}

void KUISlider::setBackgroundStretching(KUIElementState nState, bool bStretchX, float fXFrom, float fXTo,
                                        bool bStretchY, float fYFrom, float fYTo) {
  if (!isElementState(nState)) return;
  _looks[nState].background.setStretching(bStretchX, fXFrom, fXTo, bStretchY, fYFrom, fYTo);
  currentLook().background.showOn(_lpBackground, _bBackgroundColorSet);
}

void KUISlider::setBackgroundOffset(KUIElementState nState, float fX, float fY) {
  if (!isElementState(nState)) return;
  _looks[nState].background.fOffsetX = fX;
  _looks[nState].background.fOffsetY = fY;
  currentLook().background.showOn(_lpBackground, _bBackgroundColorSet);
}

void KUISlider::setButtonGraphic(KUIElementState nState, KGraphic *lpGraphic, float fX1, float fY1, float fX2,
                                 float fY2) {
  if (!isElementState(nState)) return;
  _lpButton->setBackgroundGraphic(nState, lpGraphic, fX1, fY1, fX2, fY2);
  // Kept here as well as in the thumb because sizeButton measures these rectangles: 16 by 20 for
  // one state and 24 by 18 for another make an unstretched thumb 24 by 20.
  _looks[nState].rcButton = KRectangle(fX1, fY1, fX2, fY2);
  sizeButton();
}

void KUISlider::setButtonColor(KUIElementState nState, float fR, float fG, float fB, float fA) {
  if (isElementState(nState)) _lpButton->setBackgroundColor(nState, fR, fG, fB, fA);
}

void KUISlider::setButtonLightness(KUIElementState nState, float fLightness) {
  if (isElementState(nState)) _lpButton->setBackgroundLightness(nState, fLightness);
}

void KUISlider::setButtonStretching(KUIElementState nState, bool bStretchX, float fXFrom, float fXTo, bool bStretchY,
                                    float fYFrom, float fYTo) {
  if (!isElementState(nState)) return;
  _lpButton->setBackgroundStretching(nState, bStretchX, fXFrom, fXTo, bStretchY, fYFrom, fYTo);
  // The thumb stretches its image itself; these copies tell sizeButton which directions may follow
  // the scroll-bar fraction.
  _bButtonStretchX[nState] = bStretchX;
  _bButtonStretchY[nState] = bStretchY;
}

void KUISlider::setScrollbar(float fFraction) {
  float fClamped = clampUnitValue(fFraction);
  if (fClamped == _fScrollbar) return;
  _fScrollbar = fClamped;
  sizeButton();
}

// The numbers are stored as given, since getRcDraw clips them. The thumb is placed directly rather
// than through setValue, so the value stays and nothing is reported.
void KUISlider::setActiveRect(bool bEnable, float fX1, float fY1, float fX2, float fY2) {
  _bActiveRect = bEnable;
  _fActiveX1 = fX1;
  _fActiveY1 = fY1;
  _fActiveX2 = fX2;
  _fActiveY2 = fY2;
  placeButton(_fValue, false);
}

void KUISlider::setSliderType(KUISliderType nType) {
  if (nType == _nSliderType) return;
  _nSliderType = nType;
  placeButton(_fValue, false);
}

// Only a slider gives its settings; any other element gives its element part.
void KUISlider::copyFromTemplate(KUIElement *lpTemplate) {
  KUISlider *lpSlider = dynamic_cast<KUISlider *>(lpTemplate);
  if (lpSlider && lpSlider != this) {
    // Type and active rectangle go first because the setValue below places the thumb along them.
    _nSliderType = lpSlider->_nSliderType;
    _bActiveRect = lpSlider->_bActiveRect;
    _fActiveX1 = lpSlider->_fActiveX1;
    _fActiveY1 = lpSlider->_fActiveY1;
    _fActiveX2 = lpSlider->_fActiveX2;
    _fActiveY2 = lpSlider->_fActiveY2;
    setValue(lpSlider->_fValue);
    // A changed value was reported like any other, and its handler may have begun destroying this
    // slider.
    if (isBeingDestroyed(this)) return;
    _fScrollbar = lpSlider->_fScrollbar;
    for (int nState = 0; nState < K_UIELEMENT_STATES; nState++) {
      _looks[nState].background.copyFrom(lpSlider->_looks[nState].background, lpSlider->_bBackgroundColorSet);
      _looks[nState].rcButton = lpSlider->_looks[nState].rcButton;
      _bButtonStretchX[nState] = lpSlider->_bButtonStretchX[nState];
      _bButtonStretchY[nState] = lpSlider->_bButtonStretchY[nState];
    }
    // Joined with the old flag, so a colour set here before the copy keeps counting when the
    // template has none.
    _bBackgroundColorSet = _bBackgroundColorSet || lpSlider->_bBackgroundColorSet;
    _lpBackground->copyFromTemplate(lpSlider->_lpBackground);
    _lpButton->copyFromTemplate(lpSlider->_lpButton);
    // Runs after the fraction, rectangles and stretch flags it reads, and after the thumb's own
    // copy, so that the size worked out here is the one that stays.
    sizeButton();
  }
  KUIElement::copyFromTemplate(lpTemplate);
}
