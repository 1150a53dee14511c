// The push button on a recording renderer: its looks per state, the scale
// animation, the notices of press, click and double click, and its hit mask.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ui/KUIButton.h"
#include "ui/KUIImage.h"
#include "ui/KUIText.h"
#include "tests/ui/widget_test_support.h"

namespace {

// Only gives the UITree fixture the suite name of these tests; it adds nothing of its own.
typedef UITree ButtonTest;

// Records its handlers and the messages it sends, in one order.
class LoggedButton : public KUIButton {
public:
  explicit LoggedButton(KUIElement *lpParent) : KUIButton(lpParent) {}
  void onClick() override { log.push_back("onClick"); }
  void onDoubleClick() override { log.push_back("onDoubleClick"); }
  void onFirstDown() override { log.push_back("onFirstDown"); }
  std::vector<std::string> log;
};

// The log of the button that makeButton() made last. It is valid only while that button lives, so
// a test that makes its button another way installs another callback.
std::vector<std::string> *g_lpLog = nullptr;
// Writes the messages into the same log as the handlers, which makes the order between a handler
// and its message visible. Other messages are passed over.
void logMessage(KUIMessage *lpMessage) {
  switch (lpMessage->nMessage) {
    case K_UIBUTTON_MSGCLICK: g_lpLog->push_back("click"); break;
    case K_UIBUTTON_MSGDOUBLECLICK: g_lpLog->push_back("double click"); break;
    case K_UIBUTTON_MSGFIRSTDOWN: g_lpLog->push_back("first down"); break;
  }
}

// Gives a button covering 50..150 by 60..100 under the root, and routes the root's messages to
// that button's log.
LoggedButton *makeButton() {
  LoggedButton *lpButton = new LoggedButton(KUIElement::getRootElement());
  lpButton->setSize(100, 40);
  lpButton->setPosition(50, 60);
  KUIElement::getRootElement()->setMessageCallBack(logMessage);
  g_lpLog = &lpButton->log;
  return lpButton;
}

TEST(ButtonMessages, CarryTheButtonTag) {
  // Written out as literals, so a change to the definitions fails here.
  EXPECT_EQ(K_UIBUTTON_MSGCLICK, 1801614337);
  EXPECT_EQ(K_UIBUTTON_MSGDOUBLECLICK, 1801614338);
  EXPECT_EQ(K_UIBUTTON_MSGFIRSTDOWN, 1801614339);
}

TEST_F(ButtonTest, EachEventGivesItsNotices) {
  // Each row hands one event straight to the button in a given state. The state decides whether a
  // release is a click: only one that finds the button down counts. A double click gives its
  // notices in whatever state the rows try.
  struct Case {
    const char *lpszName;
    KEvent event;
    KUIElementState nState;
    std::vector<std::string> expected;
  } cases[] = {
      {"left press", mouseEvent(K_EVENT_MOUSEDOWN, 5, 5), K_UIELEMENT_MOUSEOVER, {"onFirstDown", "first down"}},
      {"right press", mouseEvent(K_EVENT_MOUSEDOWN, 5, 5, K_RBUTTON), K_UIELEMENT_MOUSEOVER, {}},
      {"left release while down", mouseEvent(K_EVENT_MOUSEUP, 5, 5), K_UIELEMENT_DOWN, {"onClick", "click"}},
      {"left release while not down", mouseEvent(K_EVENT_MOUSEUP, 5, 5), K_UIELEMENT_MOUSEOVER, {}},
      {"right release while down", mouseEvent(K_EVENT_MOUSEUP, 5, 5, K_RBUTTON), K_UIELEMENT_DOWN, {}},
      {"touch begins", touchEvent(K_TOUCHBEGINS, 5, 5), K_UIELEMENT_ENABLED, {"onFirstDown", "first down"}},
      {"touch continues", touchEvent(K_TOUCHCONTINUES, 5, 5), K_UIELEMENT_DOWN, {}},
      {"touch ends while down", touchEvent(K_TOUCHENDS, 5, 5), K_UIELEMENT_DOWN, {"onClick", "click"}},
      {"touch ends while not down", touchEvent(K_TOUCHENDS, 5, 5), K_UIELEMENT_ENABLED, {}},
      {"double click", plainEvent(K_EVENT_DBLCLICK), K_UIELEMENT_MOUSEOVER, {"onDoubleClick", "double click"}},
      {"double click while down", plainEvent(K_EVENT_DBLCLICK), K_UIELEMENT_DOWN, {"onDoubleClick", "double click"}},
      {"double tap", plainEvent(K_EVENT_DBLTAP), K_UIELEMENT_ENABLED, {"onDoubleClick", "double click"}},
      {"move", mouseEvent(K_EVENT_MOUSEMOVE, 5, 5), K_UIELEMENT_DOWN, {}},
  };
  LoggedButton *lpButton = makeButton();
  for (Case &c : cases) {
    lpButton->setState(c.nState);
    // Cleared after setState(), so that only the event's own notices are compared.
    lpButton->log.clear();
    // The button returns false even for events it acts on, so the result does not tell whether
    // notices were sent.
    EXPECT_FALSE(lpButton->handleEvent(&c.event)) << c.lpszName;
    EXPECT_EQ(lpButton->log, c.expected) << c.lpszName;
  }
}

TEST_F(ButtonTest, APressAndReleaseInsideIsFirstDownThenClick) {
  LoggedButton *lpButton = makeButton();
  // (80, 70) is inside the button, which begins at (50, 60).
  KEvent press = mouseEvent(K_EVENT_MOUSEDOWN, 80, 70), release = mouseEvent(K_EVENT_MOUSEUP, 80, 70);
  KUIElement::dispatchEvent(&press);
  EXPECT_EQ(lpButton->getState(), K_UIELEMENT_DOWN);
  KUIElement::dispatchEvent(&release);
  EXPECT_EQ(lpButton->log, (std::vector<std::string>{"onFirstDown", "first down", "onClick", "click"}));
  // The pointer is still over the button after the release, so it goes back to the mouse-over look
  // rather than to the enabled one.
  EXPECT_EQ(lpButton->getState(), K_UIELEMENT_MOUSEOVER);

  // Released elsewhere: the capture ends without a click.
  lpButton->log.clear();
  // Far outside the button. The release still has to end the pressed state, or the button would
  // stay down.
  KEvent outside = mouseEvent(K_EVENT_MOUSEUP, 400, 400);
  KUIElement::dispatchEvent(&press);
  KUIElement::dispatchEvent(&outside);
  EXPECT_EQ(lpButton->log, (std::vector<std::string>{"onFirstDown", "first down"}));
  EXPECT_EQ(lpButton->getState(), K_UIELEMENT_ENABLED);
}

TEST_F(ButtonTest, AHandlerMayDeleteTheButton) {
  class SelfDeleting : public KUIButton {
  public:
    explicit SelfDeleting(KUIElement *lpParent) : KUIButton(lpParent) {}
    // The button is gone when this returns, so the code that called it may not touch a member or
    // send the message that normally follows.
    void onFirstDown() override { delete this; }
  };
  g_messages.clear();
  // recordMessage() is used because there is no LoggedButton here for g_lpLog to point to.
  KUIElement::getRootElement()->setMessageCallBack(recordMessage);
  SelfDeleting *lpButton = new SelfDeleting(KUIElement::getRootElement());
  lpButton->setSize(100, 40);
  KEvent press = mouseEvent(K_EVENT_MOUSEDOWN, 10, 10);
  KUIElement::dispatchEvent(&press);
  // -1 means the message was not recorded: it is sent after the handler, and by then its sender no
  // longer exists.
  EXPECT_EQ(firstIndexOf(K_UIBUTTON_MSGFIRSTDOWN), -1);
  // The count also shows that the button's background, label and icon went with it.
  EXPECT_EQ(KUIElement::getTotalElementsCount(), 2);  // the root and the orphan container
}

// The pressed look moves label and icon one pixel right and down.
TEST_F(ButtonTest, StatesShowTheirLookOnTheChildren) {
  LoggedButton *lpButton = makeButton();
  SizedGraphic up(64, 64), down(64, 64), icon(32, 32);
  // The two looks use different halves of a 64 by 64 picture, y 0..32 and 32..64, so the source
  // rectangle tells them apart as well as the graphic.
  lpButton->setBackgroundGraphic(K_UIELEMENT_ENABLED, &up, 0, 0, 64, 32);
  lpButton->setBackgroundGraphic(K_UIELEMENT_DOWN, &down, 0, 32, 64, 64);
  lpButton->setIconGraphic(K_UIELEMENT_ENABLED, &icon, 0, 0, 20, 10);
  lpButton->setIconGraphic(K_UIELEMENT_DOWN, &icon, 0, 0, 20, 10);
  // Components are clamped to 0..1: the 2 is read back as 1 and the -1 as 0.
  lpButton->setBackgroundColor(K_UIELEMENT_DOWN, 2, 0.5f, -1, 1);
  lpButton->_looks[K_UIELEMENT_DOWN].background.fOffsetX = 3;
  KUIImage *lpBackground = lpButton->getBackground();
  KUIImageFrame frame;

  lpButton->setState(K_UIELEMENT_ENABLED);
  ASSERT_TRUE(lpBackground->getFrameData(0, &frame));
  EXPECT_EQ(frame.lpGraphic, &up);
  EXPECT_EQ(lpButton->getIcon()->getPositionX(), 40);  // floor((100 - 20) / 2)
  // The same centring downwards: (40 - 10) / 2.
  EXPECT_EQ(lpButton->getIcon()->getPositionY(), 15);
  EXPECT_EQ(lpButton->getLabel()->getPositionX(), 0);
  EXPECT_EQ(lpButton->getLabel()->getPositionY(), 0);

  lpButton->setState(K_UIELEMENT_DOWN);
  ASSERT_TRUE(lpBackground->getFrameData(0, &frame));
  EXPECT_EQ(frame.lpGraphic, &down);
  EXPECT_EQ(frame.rcSrcCoord.y1, 32);
  // Just the look's own offset of 3: the one-pixel shift of the pressed look is not added to the
  // background.
  EXPECT_EQ(lpBackground->getPositionX(), 3);
  float fColor[4];
  lpBackground->getColor(fColor);
  EXPECT_EQ(fColor[0], 1);
  EXPECT_EQ(fColor[1], 0.5f);
  EXPECT_EQ(fColor[2], 0);
  // The centred 40 plus the pressed shift of 1.
  EXPECT_EQ(lpButton->getIcon()->getPositionX(), 41);
  EXPECT_EQ(lpButton->getIcon()->getPositionY(), 16);
  EXPECT_EQ(lpButton->getLabel()->getPositionX(), 1);
  EXPECT_EQ(lpButton->getLabel()->getPositionY(), 1);
  // The frame step keeps the label's box whole: centred in it, the label
  // moves by the whole offset.
  runFrames(1);
  EXPECT_EQ(lpButton->getLabel()->getPositionX(), 1);
  EXPECT_EQ(lpButton->getLabel()->getWidth(), 100);
  EXPECT_EQ(lpButton->getLabel()->getHeight(), 40);

  // An exempt background keeps what its owner gave it.
  lpButton->_bBackgroundExempt = true;
  // The enabled look names the other graphic, so without the exemption this call would replace the
  // one shown.
  lpButton->setState(K_UIELEMENT_ENABLED);
  ASSERT_TRUE(lpBackground->getFrameData(0, &frame));
  EXPECT_EQ(frame.lpGraphic, &down);
}

// States come from scripts: a state outside 0..4 must not index the looks.
TEST_F(ButtonTest, StatesOutsideTheFiveAreIgnored) {
  LoggedButton *lpButton = makeButton();
  SizedGraphic graphic(8, 8);
  // The nearest values beyond both ends, -1 and 5, and two far out.
  for (int32_t nState : {-1, 5, 1000, INT32_MIN}) {
    KUIElementState nBad = (KUIElementState)nState;
    lpButton->setBackgroundGraphic(nBad, &graphic, 0, 0, 8, 8);
    lpButton->setBackgroundColor(nBad, 0, 0, 0, 0);
    lpButton->setBackgroundLightness(nBad, 0);
    lpButton->setBackgroundStretching(nBad, true, 1, 2, true, 1, 2);
    lpButton->setIconGraphic(nBad, &graphic, 0, 0, 8, 8);
    lpButton->setIconColor(nBad, 0, 0, 0, 0);
    lpButton->setState(nBad);
    // A bad state leaves the button in the state it had, not in a nearest valid one.
    EXPECT_EQ(lpButton->getState(), K_UIELEMENT_ENABLED) << nState;
  }
  // A refused colour must not raise the flag that says a colour was set.
  EXPECT_FALSE(lpButton->_bBackgroundColorSet);
  EXPECT_FALSE(lpButton->_bIconColorSet);
  for (const KUIButtonLook &look : lpButton->_looks) EXPECT_EQ(look.background.lpGraphic, nullptr);
}

TEST_F(ButtonTest, ScalesMoveAtMostPointSixPerSecondOfFrameTime) {
  LoggedButton *lpButton = makeButton();
  // Frame time is in milliseconds, so one frame here is a second and may move a scale by up to
  // 0.6.
  window->dFrameTime = 1000;
  lpButton->_looks[K_UIELEMENT_ENABLED].fBackgroundScale = 2;
  lpButton->_looks[K_UIELEMENT_ENABLED].fContentScale = 0.5f;
  // Both scales start at 1. The background goes to 1.6 and then stops at 2 instead of passing it
  // at 2.2; the content needs only 0.5 and arrives in the first frame. The third row checks that
  // both then rest.
  const float kSteps[][2] = {{1.6f, 0.5f}, {2, 0.5f}, {2, 0.5f}};
  for (const auto &step : kSteps) {
    runFrames(1);
    EXPECT_FLOAT_EQ(lpButton->_fCurBackgroundScale, step[0]);
    EXPECT_FLOAT_EQ(lpButton->getBackground()->getScaleX(), step[0]);
    // Width times scale stays 100, so the background still covers the button exactly: 62.5 at a
    // scale of 1.6.
    EXPECT_FLOAT_EQ(lpButton->getBackground()->getWidth(), 100 / step[0]);
    EXPECT_FLOAT_EQ(lpButton->_fCurContentScale, step[1]);
    EXPECT_FLOAT_EQ(lpButton->getLabel()->getScaleX(), step[1]);
    EXPECT_FLOAT_EQ(lpButton->getIcon()->getScaleX(), step[1]);
  }
  // The label is sized to cover the button once scaled about its middle,
  // which stays the button's.
  KUIText *lpLabel = lpButton->getLabel();
  // 100 / 0.5. To keep its middle at 50, a label this wide has to start at -50.
  EXPECT_FLOAT_EQ(lpLabel->getWidth(), 200);
  EXPECT_FLOAT_EQ(lpLabel->getPositionX() + lpLabel->getWidth() / 2, 50);

  window->dFrameTime = 100;
  lpButton->_looks[K_UIELEMENT_ENABLED].fBackgroundScale = 1;
  runFrames(1);
  // A tenth of a second allows 0.06, and the scale also moves downwards: 2 - 0.06.
  EXPECT_FLOAT_EQ(lpButton->_fCurBackgroundScale, 1.94f);

  // A scale of 0 shrinks the children without endless sizes.
  lpButton->_looks[K_UIELEMENT_ENABLED].fBackgroundScale = 0;
  lpButton->_looks[K_UIELEMENT_ENABLED].fContentScale = 0;
  // Ten seconds allow a step of 6, so both scales reach 0 in a single frame. Dividing the button's
  // size by them would then give infinity, which the checks below rule out.
  window->dFrameTime = 10000;
  runFrames(1);
  EXPECT_EQ(lpButton->getBackground()->getScaleX(), 0);
  EXPECT_TRUE(std::isfinite(lpButton->getBackground()->getWidth()));
  EXPECT_TRUE(std::isfinite(lpLabel->getPositionX()));
}

// One row of 8 pixels, only the left half solid.
TEST_F(ButtonTest, TheCurrentStatesMaskLimitsHits) {
  // One bit for each pixel, the lowest for the leftmost: 0x0f makes x 0..3 solid.
  static const unsigned char kLeftHalf[] = {0x0f};
  LoggedButton *lpButton = makeButton();
  // One unit for each pixel, so x = 1.5 falls on pixel 1 and x = 6.5 on pixel 6.
  lpButton->setSize(8, 1);
  SizedGraphic graphic(8, 1);
  lpButton->setBackgroundGraphic(K_UIELEMENT_ENABLED, &graphic, 0, 0, 8, 1, kLeftHalf);
  // No mask is given for this look, so the whole button can be hit while it is down.
  lpButton->setBackgroundGraphic(K_UIELEMENT_DOWN, &graphic, 0, 0, 8, 1);
  lpButton->setState(K_UIELEMENT_ENABLED);
  // The coordinates are the button's own, not those of the screen, where it sits at (50, 60).
  EXPECT_TRUE(lpButton->onHit(1.5f, 0.5f));
  EXPECT_FALSE(lpButton->onHit(6.5f, 0.5f));
  lpButton->setState(K_UIELEMENT_DOWN);
  EXPECT_TRUE(lpButton->onHit(6.5f, 0.5f));
}

TEST_F(ButtonTest, OnlyAButtonTemplateGivesItsLooks) {
  LoggedButton *lpTemplate = makeButton();
  SizedGraphic graphic(8, 8);
  lpTemplate->setBackgroundGraphic(K_UIELEMENT_MOUSEOVER, &graphic, 0, 0, 8, 8);
  lpTemplate->setIconColor(K_UIELEMENT_ENABLED, 0.25f, 0.5f, 0.75f, 1);
  lpTemplate->_looks[K_UIELEMENT_ENABLED].fBackgroundScale = 1.5f;
  lpTemplate->_bLabelExempt = true;

  KUIButton *lpCopy = new KUIButton(KUIElement::getRootElement());
  lpCopy->copyFromTemplate(lpTemplate);
  // The copy refers to the same graphic object; the picture is not duplicated.
  EXPECT_EQ(lpCopy->_looks[K_UIELEMENT_MOUSEOVER].background.lpGraphic, &graphic);
  // The two colour flags are copied one by one: the template had an icon colour set but no
  // background colour.
  EXPECT_TRUE(lpCopy->_bIconColorSet);
  EXPECT_FALSE(lpCopy->_bBackgroundColorSet);
  EXPECT_EQ(lpCopy->_looks[K_UIELEMENT_ENABLED].icon.fColor[2], 0.75f);
  // The copy takes the template's scale at once, with no frames run to animate towards it.
  EXPECT_EQ(lpCopy->_fCurBackgroundScale, 1.5f);
  EXPECT_EQ(lpCopy->getBackground()->getScaleX(), 1.5f);
  EXPECT_TRUE(lpCopy->_bLabelExempt);
  EXPECT_EQ(lpCopy->getWidth(), 100);

  // Any other element gives its element part only.
  KUIImage *lpImage = new KUIImage(KUIElement::getRootElement());
  lpImage->setSize(30, 20);
  KUIButton *lpOther = new KUIButton(KUIElement::getRootElement());
  lpOther->copyFromTemplate(lpImage);
  EXPECT_EQ(lpOther->getWidth(), 30);
  // The size taken from the image has to reach the button's children too.
  EXPECT_EQ(lpOther->getBackground()->getWidth(), 30);
  EXPECT_EQ(lpOther->_looks[K_UIELEMENT_MOUSEOVER].background.lpGraphic, nullptr);
  // Copying from itself or from null only has to return without harm; nothing is compared
  // afterwards.
  lpOther->copyFromTemplate(lpOther);
  lpOther->copyFromTemplate(nullptr);
}

TEST_F(ButtonTest, LayerAndSizeReachTheChildren) {
  LoggedButton *lpButton = makeButton();
  lpButton->setLayer(5);
  lpButton->setSize(70, 30);
  // The casts give the list one element type, as the three getters return different classes.
  for (KUIElement *lpChild : {(KUIElement *)lpButton->getBackground(), (KUIElement *)lpButton->getLabel(),
                              (KUIElement *)lpButton->getIcon()}) {
    EXPECT_EQ(lpChild->getLayer(), 5);
    EXPECT_EQ(lpChild->getWidth(), 70);
    EXPECT_EQ(lpChild->getHeight(), 30);
  }
  // The label's box is as large as the button, so the text gets to the middle by its own alignment
  // in both directions.
  EXPECT_EQ(lpButton->getLabel()->getTextFlow(), K_UITEXT_CENTER);
  EXPECT_EQ(lpButton->getLabel()->getTextVertAlignMode(), K_UIELEMENT_VCENTER);
}

}  // namespace
