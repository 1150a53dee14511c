// The push button: its looks per state, the scale animation and the
// press, click and double-click notices.
#include <math.h>

#include "render/KEvent.h"
#include "render/KWindow.h"
#include "ui/KUIButton.h"
#include "ui/KUIImage.h"
#include "ui/KUIText.h"
#include "ui/KUIWidgetSupport.h"

namespace {

// Scales move toward their target by this much per millisecond of frame time.
const double kScaleStepPerMs = 0.0006;

// Moves one frame's step toward the target and lands on it exactly once the gap is no larger than
// the step, so a scale neither overshoots nor swings around its target. With 16 ms frames the step
// is 0.0096, and going from 1 to 1.1 takes 11 calls: ten full steps reach 1.096, the last one
// lands.
float approach(float fCurrent, float fTarget, double dStep) {
  // Written as a negated test so that a NaN step, like a zero or negative one, leaves the value
  // where it is.
  if (!(dStep > 0)) return fCurrent;
  if (fabs(fTarget - fCurrent) <= dStep) return fTarget;
  return (float)(fTarget > fCurrent ? fCurrent + dStep : fCurrent - dStep);
}

// Sizes are divided by the animated scales; a scale of 0 would give endless ones.
float scaleDivisor(float fScale) {
  // The sign is kept, and 0 counts as positive: a width of 100 divided by the result is at most
  // 1000000 either way.
  const float kSmallest = 1e-4f;
  if (fabsf(fScale) >= kSmallest) return fScale;
  return fScale < 0 ? -kSmallest : kSmallest;
}

KUIButtonLook defaultLook(KUIElementState nState) {
  KUIButtonLook look = {};
  if (nState == K_UIELEMENT_DOWN) look.fContentOffsetX = look.fContentOffsetY = 1;  // pressed content moves 1 pixel
  // The empty initializer leaves both scales at 0, which would shrink everything to nothing; 1 is
  // natural size.
  look.fContentScale = look.fBackgroundScale = 1;
  look.background.reset();
  look.icon.reset();
  return look;
}

void makeChild(KUIElement *lpButton, KUIElement *lpChild, float fWidth, float fHeight) {
  lpChild->makePartOf(lpButton);
  lpChild->disableMessages(true);
  lpChild->setPosition(0, 0);
  lpChild->setSize(fWidth, fHeight);
  lpChild->setBlend(1);
}

}  // namespace

KUIButton::KUIButton(KUIElement *lpParentElement)
    : KUIElement(lpParentElement), _lpBackground(nullptr), _lpLabel(nullptr), _lpIcon(nullptr),
      _bBackgroundExempt(false), _bIconExempt(false), _bLabelExempt(false), _fCurBackgroundScale(1),
      _fCurContentScale(1), _bBackgroundColorSet(false), _bIconColorSet(false) {
  addClass("KUIButton");
  for (int nState = 0; nState < K_UIELEMENT_STATES; nState++) _looks[nState] = defaultLook((KUIElementState)nState);
  _lpBackground = new KUIImage(this);
  makeChild(this, _lpBackground, _fWidth, _fHeight);
  _lpLabel = new KUIText(this);
  makeChild(this, _lpLabel, _fWidth, _fHeight);
  // The label's box covers the whole button, so centring the text in the box centres it on the
  // button.
  _lpLabel->setTextFlow(K_UITEXT_CENTER);
  _lpLabel->setTextVertAlignMode(K_UIELEMENT_VCENTER);
  _lpIcon = new KUIImage(this);
  makeChild(this, _lpIcon, _fWidth, _fHeight);
  enableElementInput(true);
}

// The children go before the element part of the button is destroyed, as base destructors run
// after this body.
KUIButton::~KUIButton() {
  delete _lpBackground;
  delete _lpLabel;
  delete _lpIcon;
}

// A state outside the table falls back to the enabled look, so the index stays within _looks.
const KUIButtonLook &KUIButton::currentLook() const {
  return _looks[isElementState(_nState) ? _nState : K_UIELEMENT_ENABLED];
}

// The centre is passed undivided here; move() divides it by the current background scale when it
// next runs.
void KUIButton::showBackground(const KUIButtonLook &look) {
  if (_bBackgroundExempt) return;
  look.background.showOn(_lpBackground, _bBackgroundColorSet, look.lpBackgroundHitMask);
  _lpBackground->setCenter(look.fBackgroundCenterX, look.fBackgroundCenterY);
}

void KUIButton::showIcon(const KUIButtonLook &look) {
  if (_bIconExempt) return;
  look.icon.showPictureOn(_lpIcon, _bIconColorSet);
  const KRectangle &rc = look.icon.rcSource;
  // Centred from the picture's source size and rounded down to whole pixels before the offset is
  // added. A 33 pixel wide picture in a button 100 wide gives 33.5, so 33, and a pressed offset of
  // 1 makes it 34.
  _lpIcon->setPosition(floorf((_fWidth - (rc.x2 - rc.x1)) / 2) + look.fContentOffsetX,
                       floorf((_fHeight - (rc.y2 - rc.y1)) / 2) + look.fContentOffsetY);
}

// The label is sized to cover the button once scaled (about its middle) by
// the content scale: its middle stays the button's, shifted by the content
// offset.
void KUIButton::placeLabel(const KUIButtonLook &look) {
  if (_bLabelExempt) return;
  // At width 100 and scale 0.5 the label box is 200 wide, so x is 50 - 50 / 0.5 = -50; the box
  // spans -50 to 150 and, shrunk about its middle at 50, covers 0 to 100. Only the position is set
  // here, the matching size comes from move().
  float c = scaleDivisor(_fCurContentScale);
  _lpLabel->setPosition(_fWidth / 2 - (_fWidth / 2) / c + look.fContentOffsetX,
                        _fHeight / 2 - (_fHeight / 2) / c + look.fContentOffsetY);
}

void KUIButton::setState(KUIElementState nState) {
  if (!isElementState(nState)) return;
  // The look is taken by the new state, not through currentLook(), because _nState still holds the
  // old one until the base call at the end. The scales are not touched: move() brings them to the
  // new look over the following frames.
  const KUIButtonLook &look = _looks[nState];
  showBackground(look);
  showIcon(look);
  placeLabel(look);
  KUIElement::setState(nState);
}

void KUIButton::move() {
  const KUIButtonLook &look = currentLook();
  // Without a window the step is 0 and both scales stand still.
  double dStep = (_lpWindow ? _lpWindow->getFrameTime() : 0) * kScaleStepPerMs;
  // The scale advances even when the background is exempt; only applying it is skipped.
  _fCurBackgroundScale = approach(_fCurBackgroundScale, look.fBackgroundScale, dStep);
  if (!_bBackgroundExempt) {
    float s = scaleDivisor(_fCurBackgroundScale);
    _lpBackground->setScale(_fCurBackgroundScale);
    // Size and centre are divided by the scale that enlarges them again, so the background keeps
    // filling the button: at width 100 and scale 0.5 it is made 200 wide.
    _lpBackground->setSize(_fWidth / s, _fHeight / s);
    _lpBackground->setCenter(look.fBackgroundCenterX / s, look.fBackgroundCenterY / s);
  }
  _fCurContentScale = approach(_fCurContentScale, look.fContentScale, dStep);
  if (!_bLabelExempt) {
    float c = scaleDivisor(_fCurContentScale);
    // Must follow the update of _fCurContentScale, as placeLabel() derives its own divisor from
    // it; position and size then belong to the same scale.
    placeLabel(look);
    // The box keeps its size when the content is offset: the label is centred
    // in it, and a smaller box would take back half of the offset.
    _lpLabel->setSize(_fWidth / c, _fHeight / c);
    _lpLabel->setScale(_fCurContentScale);
  }
  if (!_bIconExempt) _lpIcon->setScale(_fCurContentScale);
}

void KUIButton::setLayer(int32_t nLayer) {
  _lpBackground->setLayer(nLayer);
  _lpIcon->setLayer(nLayer);
  _lpLabel->setLayer(nLayer);
  KUIElement::setLayer(nLayer);
}

// Children receive the undivided size; the next move() divides those of the background and label
// by their scales, unless they are exempt.
void KUIButton::setSize(float fWidth, float fHeight) {
  _lpBackground->setSize(fWidth, fHeight);
  _lpIcon->setSize(fWidth, fHeight);
  _lpLabel->setSize(fWidth, fHeight);
  KUIElement::setSize(fWidth, fHeight);
}

// The base test decides first, and the background's hit mask can only narrow its result, never
// widen it.
bool KUIButton::onHit(float fX, float fY) {
  if (!KUIElement::onHit(fX, fY)) return false;
  // The script's hit test may have deleted the button.
  return !isBeingDestroyed(this) && _lpBackground->checkMask(fX, fY);
}

// The three notices look for different events, so one event raises at most one of them. The result
// is false in every case, even after a notice.
bool KUIButton::handleEvent(KEvent *lpEvent) {
  int32_t nType = lpEvent->type;
  bool bPress = (nType == K_EVENT_MOUSEDOWN && lpEvent->buttonIndex == K_LBUTTON) ||
                (nType == K_EVENT_TOUCH && lpEvent->touchType == K_TOUCHBEGINS);
  bool bRelease = (nType == K_EVENT_MOUSEUP && lpEvent->buttonIndex == K_LBUTTON) ||
                  (nType == K_EVENT_TOUCH && lpEvent->touchType == K_TOUCHENDS);
  if (bPress) notifyAndSend(this, &KUIButton::onFirstDown, K_UIBUTTON_MSGFIRSTDOWN);
  // The default handler, which runs after this one, ends the down state.
  if (bRelease && !isBeingDestroyed(this) && _nState == K_UIELEMENT_DOWN)
    notifyAndSend(this, &KUIButton::onClick, K_UIBUTTON_MSGCLICK);
  if (nType == K_EVENT_DBLCLICK || nType == K_EVENT_DBLTAP)
    notifyAndSend(this, &KUIButton::onDoubleClick, K_UIBUTTON_MSGDOUBLECLICK);
  return false;
}

// These are the default reactions; an override that doesn't call its base version leaves out the
// script callback.
void KUIButton::onClick() { callScript("onClick"); }
void KUIButton::onDoubleClick() { callScript("onDoubleClick"); }
void KUIButton::onFirstDown() { callScript("onFirstDown"); }

void KUIButton::setBackgroundGraphic(KUIElementState nState, KGraphic *lpGraphic, float fX1, float fY1, float fX2,
                                     float fY2, const unsigned char *lpHitMask) {
  if (!isElementState(nState)) return;
  KUIButtonLook &look = _looks[nState];
  look.background.lpGraphic = lpGraphic;
  look.background.rcSource = KRectangle(fX1, fY1, fX2, fY2);
  // The mask pointer is stored, not copied, so the caller must keep the bytes alive while a look
  // refers to them. Leaving the argument out replaces an earlier mask with null.
  look.lpBackgroundHitMask = lpHitMask;
  showBackground(currentLook());
}

void KUIButton::setBackgroundColor(KUIElementState nState, float fR, float fG, float fB, float fA) {
  if (!isElementState(nState)) return;
  _looks[nState].background.setColor(fR, fG, fB, fA);
  // One flag serves all states: after a colour is set for any one of them, the looks of the others
  // are also shown with the flag on.
  _bBackgroundColorSet = true;
  showBackground(currentLook());
}

void KUIButton::setBackgroundLightness(KUIElementState nState, float fLightness) {
  if (!isElementState(nState)) return;
  _looks[nState].background.fLightness = fLightness;
  // Lightness counts as a colour setting and raises the same flag.
  _bBackgroundColorSet = true;
  showBackground(currentLook());
}

void KUIButton::setBackgroundStretching(KUIElementState nState, bool bStretchX, float fXFrom, float fXTo,
                                        bool bStretchY, float fYFrom, float fYTo) {
  if (!isElementState(nState)) return;
  _looks[nState].background.setStretching(bStretchX, fXFrom, fXTo, bStretchY, fYFrom, fYTo);
  showBackground(currentLook());
}

void KUIButton::setIconGraphic(KUIElementState nState, KGraphic *lpGraphic, float fX1, float fY1, float fX2,
                               float fY2) {
  if (!isElementState(nState)) return;
  _looks[nState].icon.lpGraphic = lpGraphic;
  _looks[nState].icon.rcSource = KRectangle(fX1, fY1, fX2, fY2);
  showIcon(currentLook());
  if (!_bIconExempt) _lpIcon->setSize(fX2 - fX1, fY2 - fY1);
}

void KUIButton::setIconColor(KUIElementState nState, float fR, float fG, float fB, float fA) {
  if (!isElementState(nState)) return;
  _looks[nState].icon.setColor(fR, fG, fB, fA);
  _bIconColorSet = true;
  showIcon(currentLook());
}

// Only a button gives its looks; any other element gives its element part.
void KUIButton::copyFromTemplate(KUIElement *lpTemplate) {
  KUIButton *lpButton = dynamic_cast<KUIButton *>(lpTemplate);
  if (lpButton && lpButton != this) {
    _bBackgroundExempt = lpButton->_bBackgroundExempt;
    _bIconExempt = lpButton->_bIconExempt;
    _bLabelExempt = lpButton->_bLabelExempt;
    for (int nState = 0; nState < K_UIELEMENT_STATES; nState++) {
      KUIButtonLook &look = _looks[nState];
      const KUIButtonLook &given = lpButton->_looks[nState];
      // The assignment below overwrites the whole look, so the button's own image looks are saved
      // and put back first. copyFrom() then merges the template's into them, knowing whether the
      // template ever had a colour set.
      KUIImageLook background = look.background, icon = look.icon;
      look = given;
      look.background = background;
      look.background.copyFrom(given.background, lpButton->_bBackgroundColorSet);
      look.icon = icon;
      look.icon.copyFrom(given.icon, lpButton->_bIconColorSet);
    }
    // Merged with or, so a flag this button had already raised stays raised.
    _bBackgroundColorSet = _bBackgroundColorSet || lpButton->_bBackgroundColorSet;
    _bIconColorSet = _bIconColorSet || lpButton->_bIconColorSet;
    const KUIButtonLook &look = currentLook();
    // The scales jump to the look's targets instead of being animated; at 0.0006 per ms, a change
    // from 1 to 1.2 would otherwise take about 333 ms. This comes before placeLabel(), which
    // divides by the content scale.
    _fCurBackgroundScale = look.fBackgroundScale;
    _fCurContentScale = look.fContentScale;
    showBackground(look);
    if (!_bBackgroundExempt) _lpBackground->setScale(_fCurBackgroundScale);
    showIcon(look);
    if (!_bIconExempt) _lpIcon->setScale(_fCurContentScale);
    placeLabel(look);
    if (!_bLabelExempt) _lpLabel->setScale(_fCurContentScale);
  }
  KUIElement::copyFromTemplate(lpTemplate);
}
