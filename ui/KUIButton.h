#ifndef KUIBUTTON_H
#define KUIBUTTON_H

#include <stdint.h>

#include "ui/KUIElement.h"
#include "ui/KUIImageLook.h"

class KGraphic;
class KUIImage;
class KUIText;

#define K_UIBUTTON_MSGCLICK K_UIMESSAGE_ID('k', 'b', 't', 1)        // released while down
#define K_UIBUTTON_MSGDOUBLECLICK K_UIMESSAGE_ID('k', 'b', 't', 2)  // double click or double tap
#define K_UIBUTTON_MSGFIRSTDOWN K_UIMESSAGE_ID('k', 'b', 't', 3)    // pressed

// How a button looks in one element state.
struct KUIButtonLook {
  float fContentOffsetX, fContentOffsetY;  // label and icon shift
  float fContentScale;                     // label and icon scale target
  float fBackgroundScale;                  // background scale target
  KUIImageLook background;
  const unsigned char *lpBackgroundHitMask;  // not owned; 1 bit per pixel of the picture
  float fBackgroundCenterX, fBackgroundCenterY;
  KUIImageLook icon;  // picture and tint
};

// A push button: a background image filling it, a text label and an icon
// image centred in it, all following its element state. Each state has its
// own look (pictures, colours, stretching, offsets, scales); scale changes
// are animated. Scripts and the message chain hear of the first press, the
// click and the double click. Per-state setters ignore a state outside 0..4.
class KUIButton : public KUIElement {
public:
  explicit KUIButton(KUIElement *lpParentElement);
  ~KUIButton() override;                                  // deletes the background, the label and the icon
  void copyFromTemplate(KUIElement *lpTemplate) override;  // a button template gives its looks too
  void setState(KUIElementState nState) override;        // the children show the state's look
  void setLayer(int32_t nLayer) override;                // children too
  void setSize(float fWidth, float fHeight) override;    // children too
  bool onHit(float fX, float fY) override;               // also the current background hit mask
  bool handleEvent(KEvent *lpEvent) override;            // first down, click, double click; false
  void move() override;                                  // scale animation
  virtual void onClick();                                // script "onClick"
  virtual void onDoubleClick();                          // script "onDoubleClick"
  virtual void onFirstDown();                            // script "onFirstDown"

  void setBackgroundGraphic(KUIElementState nState, KGraphic *lpGraphic, float fX1, float fY1, float fX2, float fY2,
                            const unsigned char *lpHitMask = nullptr);
  void setBackgroundColor(KUIElementState nState, float fR, float fG, float fB, float fA);
  void setBackgroundLightness(KUIElementState nState, float fLightness);
  void setBackgroundStretching(KUIElementState nState, bool bStretchX, float fXFrom, float fXTo, bool bStretchY,
                               float fYFrom, float fYTo);
  void setIconGraphic(KUIElementState nState, KGraphic *lpGraphic, float fX1, float fY1, float fX2, float fY2);
  void setIconColor(KUIElementState nState, float fR, float fG, float fB, float fA);

  KUIImage *getBackground() const { return _lpBackground; }
  KUIText *getLabel() const { return _lpLabel; }
  KUIImage *getIcon() const { return _lpIcon; }

  // Children, owned.
  KUIImage *_lpBackground;
  KUIText *_lpLabel;
  KUIImage *_lpIcon;
  // An exempt child is left alone by state changes and the scale animation.
  bool _bBackgroundExempt, _bIconExempt, _bLabelExempt;
  float _fCurBackgroundScale, _fCurContentScale;
  KUIButtonLook _looks[K_UIELEMENT_STATES];  // indexed by KUIElementState
  bool _bBackgroundColorSet, _bIconColorSet;

private:
  const KUIButtonLook &currentLook() const;
  void showBackground(const KUIButtonLook &look);
  void showIcon(const KUIButtonLook &look);
  void placeLabel(const KUIButtonLook &look);
};

#endif
