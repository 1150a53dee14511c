#ifndef KUISLIDER_H
#define KUISLIDER_H

#include <stdint.h>

#include "core/KRectangle.h"
#include "ui/KUIElement.h"
#include "ui/KUIImageLook.h"

class KGraphic;
class KUIButton;
class KUIImage;

enum KUISliderType : int32_t {
  K_UISLIDER_HORIZONTAL = 0,
  K_UISLIDER_VERTICAL = 1,
};

#define K_UISLIDER_MSGVALUECHANGED K_UIMESSAGE_ID('k', 's', 'l', 1)  // the value changed
#define K_UISLIDER_MSGFIRSTDOWN K_UIMESSAGE_ID('k', 's', 'l', 2)     // pressed on the track

// How a slider looks in one element state: its background, and its thumb's
// source rectangle.
struct KUISliderLook {
  KUIImageLook background;
  KRectangle rcButton;
};

// A slider or scroll bar: a background image filling the element and a thumb
// button moving along a track, for a value from 0 to 1. A press on the track
// jumps the thumb to the pointer and drags it; with a scroll-bar fraction (the
// thumb's length as a part of the slider) a press beside the thumb pages the
// value instead, repeating while held. Input reaches the slider, never the
// thumb. Per-state setters ignore a state outside 0..4.
class KUISlider : public KUIElement {
public:
  explicit KUISlider(KUIElement *lpParentElement);
  ~KUISlider() override;                                  // deletes the thumb, then the background
  void copyFromTemplate(KUIElement *lpTemplate) override;  // a slider template gives its settings too
  void setState(KUIElementState nState) override;        // the background shows the state's look
  void setLayer(int32_t nLayer) override;                // children too
  void setSize(float fWidth, float fHeight) override;    // the background too; the thumb stays
  bool handleEvent(KEvent *lpEvent) override;            // dragging and paging; false
  void onDownReleased() override;                        // ends dragging and paging
  void move() override;                                  // paging repeats while held
  virtual void onValueChanged();                         // script "onValueChanged"
  virtual void onFirstDown();                            // script "onFirstDown"

  // The element as a slider, or null.
  static KUISlider *isSlider(KUIElement *lpElement);

  void setBackgroundGraphic(KUIElementState nState, KGraphic *lpGraphic, float fX1, float fY1, float fX2, float fY2);
  void setBackgroundColor(KUIElementState nState, float fR, float fG, float fB, float fA);
  void setBackgroundLightness(KUIElementState nState, float fLightness);
  void setBackgroundStretching(KUIElementState nState, bool bStretchX, float fXFrom, float fXTo, bool bStretchY,
                               float fYFrom, float fYTo);
  void setBackgroundOffset(KUIElementState nState, float fX, float fY);
  void setButtonGraphic(KUIElementState nState, KGraphic *lpGraphic, float fX1, float fY1, float fX2, float fY2);
  void setButtonColor(KUIElementState nState, float fR, float fG, float fB, float fA);
  void setButtonLightness(KUIElementState nState, float fLightness);
  void setButtonStretching(KUIElementState nState, bool bStretchX, float fXFrom, float fXTo, bool bStretchY,
                           float fYFrom, float fYTo);
  void setScrollbar(float fFraction);  // 0..1; 0: a plain slider
  void setActiveRect(bool bEnable, float fX1, float fY1, float fX2, float fY2);  // the track inside the element
  void setSliderType(KUISliderType nType);
  // Clamped to 0..1; the thumb is placed on whole pixels. A change is
  // reported to scripts and the message chain: the reply, else 0.
  int32_t setValue(float fValue);
  float getValue() const { return _fValue; }
  bool hasValueChanged();  // the latch, cleared
  bool isFirstDown();      // the latch, cleared
  KUIButton *getSliderButton() const { return _lpButton; }
  KUIImage *getBackground() const { return _lpBackground; }
  float getButtonWidth() const;
  float getButtonHeight() const;
  KRectangle getRcDraw() const;  // the track rectangle

  // Children, owned.
  KUIImage *_lpBackground;
  KUIButton *_lpButton;
  KUISliderType _nSliderType;
  bool _bValueChanged, _bFirstDown;
  float _fValue;
  bool _bPointerOverButton;
  bool _bActiveRect;
  float _fActiveX1, _fActiveY1, _fActiveX2, _fActiveY2;
  KUISliderLook _looks[K_UIELEMENT_STATES];  // indexed by KUIElementState
  bool _bButtonStretchX[K_UIELEMENT_STATES], _bButtonStretchY[K_UIELEMENT_STATES];
  bool _bBackgroundColorSet;
  float _fScrollbar;
  bool _bDragging;
  int32_t _nPagingDirection;    // -1, 0, +1
  double _dPagingCountdown;     // milliseconds to the next page; <= 0: idle

private:
  const KUISliderLook &currentLook() const;
  void placeButton(float fValue, bool bWholePixels);
  void sizeButton();
  int32_t pagingDirection(float fX, float fY) const;
  float pageTarget(int32_t nDirection) const;
  void stopPointer();
};

#endif
