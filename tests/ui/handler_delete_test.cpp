// Every kind of call the tree makes into an element's code may delete that
// element, its parent or a sibling: input, states, focus, messages, the frame
// hooks, tweens, collisions and the drawing hooks. Each case arms one handler
// to delete one victim, fires it, then runs frames, input and drawing over
// what is left; the sanitizers see every read of freed memory.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/ui/input_test_support.h"

namespace {

// A logging element whose frame, tween, collision and drawing hooks log too.
class HandlerElement : public LoggingElement {
public:
  using LoggingElement::LoggingElement;

  void move() override { log("move"); }
  void onCurrentlyDown() override { log("onCurrentlyDown"); }
  void onDoneAnimating() override { log("onDoneAnimating"); }
  void onCollisionWith(KUIElement *lpOther) override { log("onCollisionWith"); }
  bool onHit(float fX, float fY) override {
    log("onHit");
    return true;
  }
  void onChildrenChanged() override { log("onChildrenChanged"); }
  void setPosition(float fX, float fY) override {
    KUIElement::setPosition(fX, fY);
    log("setPosition");
  }
  bool isOpaque() override { return true; }
  void blit(float fBlend, KMatrix *lpMatrix) override { log("blit"); }
  void blitOpaquePart(float fBlend, KMatrix *lpMatrix) override { log("blitOpaquePart"); }
  void blitTranslucentPart(float fBlend, KMatrix *lpMatrix) override { log("blitTranslucentPart"); }
  void blitAfterChildren(float fBlend, KMatrix *lpMatrix) override { log("blitAfterChildren"); }
};

// The message receiver of the panel: logs, then runs the armed hook.
std::function<void(const std::string &)> g_messageHook;
void receiveMessage(KUIMessage *lpMessage) {
  logMessage(lpMessage);
  if (auto hook = g_messageHook) hook(std::string(messageName(lpMessage->nMessage)));
}

enum Victim { SELF, PARENT, SIBLING };
enum Owner { ELEMENT, PANEL };

class HandlerDeletes : public InputTree {
protected:
  // root > outer > {panel > {element, sibling}, cousin}: every handler's
  // owner has a parent and a sibling below the root.
  void SetUp() override {
    InputTree::SetUp();
    outer = new HandlerElement(KUIElement::getRootElement(), "outer", 0, 0, 400, 400);
    panel = new HandlerElement(outer, "panel", 0, 0, 200, 200);
    cousin = new HandlerElement(outer, "cousin", 220, 0, 100, 100);
    element = new HandlerElement(panel, "e", 10, 10, 40, 40);
    sibling = new HandlerElement(panel, "sibling", 30, 30, 40, 40);  // overlaps the element
    for (HandlerElement *lpElement : {outer, panel, cousin, element, sibling}) lpElement->bAcceptFocus = true;
    panel->setMessageCallBack(receiveMessage);
    g_messageHook = nullptr;
  }
  void TearDown() override {
    g_messageHook = nullptr;
    InputTree::TearDown();
  }

  // Deletes the victim the first time a line starting with `what` is logged
  // by the owner (or the panel's receiver, for a message).
  void arm(Owner nOwner, const std::string &what, Victim nVictim, bool bMessage) {
    HandlerElement *lpOwner = nOwner == ELEMENT ? element : panel;
    HandlerElement *lpVictim = nVictim == SELF      ? lpOwner
                               : nVictim == PARENT ? (nOwner == ELEMENT ? panel : outer)
                                                    : (nOwner == ELEMENT ? sibling : cousin);
    doomed = lpVictim;
    doomedName = lpVictim->getName();
    fired = false;
    auto strike = [this, what](const std::string &seen) {
      if (fired || seen.compare(0, what.size(), what) != 0) return;
      fired = true;
      delete doomed;
    };
    if (bMessage)
      g_messageHook = strike;
    else
      lpOwner->hook = [strike](LoggingElement *, const std::string &seen) { strike(seen); };
  }

  // Frames, both drawing passes and a press and release over the whole tree.
  void exerciseWhatIsLeft() {
    g_messageHook = nullptr;
    runFrames(2);
    KUIElement::blitAll(0);
    KUIElement::beginDepthBufferBlit();
    KUIElement::blitAllFront(0);
    KUIElement::blitAll(0);
    KUIElement::endDepthBufferBlit();
    press(20, 20);
    release(20, 20);
    runFrames(1);
  }

  HandlerElement *outer = nullptr, *panel = nullptr, *cousin = nullptr, *element = nullptr, *sibling = nullptr;
  KUIElement *doomed = nullptr;
  std::string doomedName;
  bool fired = false;
};

// How a case fires its handler, from outside the tree as a game would.
enum Trigger {
  PRESS,          // press on the element
  CLICK,          // press and release on it
  CLICK_AND_OFF,  // a click on it, then one off it
  HOVER,          // the pointer over it, button up (a press on a touch screen)
  SELECT,         // the game selects it
  FOCUS,          // the game gives it the focus
  USER_EVENT,     // a user event to the tree
  FRAME,          // one frame
  HOLD_A_FRAME,   // press, then a frame with the button held
  TWEEN,          // a position tween, then frames until it ends
  COLLIDE,        // collisions on, then a frame
  ADOPT,          // an element moves under the owner
  DRAW,           // the normal pass
  DRAW_IN_DEPTH,  // the front and the back pass of the depth mode
};

struct HandlerCase {
  const char *lpszHandler;
  Owner nOwner;
  bool bMessage;
  Trigger nTrigger;
};

const HandlerCase kCases[] = {
    {"event", ELEMENT, false, PRESS},
    {"onHit", ELEMENT, false, PRESS},
    {"onMouseOver", ELEMENT, false, HOVER},
    {"onDown", ELEMENT, false, PRESS},
    {"onChildDown", PANEL, false, PRESS},
    {"onRollOver", PANEL, false, HOVER},
    {"onFocusChange gained", ELEMENT, false, PRESS},
    {"onFocusChange gained", ELEMENT, false, FOCUS},
    {"onUp", ELEMENT, false, CLICK},
    {"onChildUp", PANEL, false, CLICK},
    {"onDownReleased", ELEMENT, false, CLICK},
    {"onMouseLeave", ELEMENT, false, CLICK_AND_OFF},
    {"onRollOut", PANEL, false, CLICK_AND_OFF},
    {"onSelected", ELEMENT, false, SELECT},
    {"user go", ELEMENT, false, USER_EVENT},
    {"MSGDOWN", ELEMENT, true, PRESS},
    {"MSGCHILDDOWN", PANEL, true, PRESS},
    {"MSGMOUSEOVER", ELEMENT, true, HOVER},
    {"MSGUP", ELEMENT, true, CLICK},
    {"MSGCURRENTLYDOWN", ELEMENT, true, HOLD_A_FRAME},
    {"MSGDONEANIMATING", ELEMENT, true, TWEEN},
    {"MSGCOLLISIONWITH", ELEMENT, true, COLLIDE},
    {"move", ELEMENT, false, FRAME},
    {"onCurrentlyDown", ELEMENT, false, HOLD_A_FRAME},
    {"setPosition", ELEMENT, false, TWEEN},
    {"onDoneAnimating", ELEMENT, false, TWEEN},
    {"onCollisionWith", ELEMENT, false, COLLIDE},
    {"onChildrenChanged", ELEMENT, false, ADOPT},
    {"blit", ELEMENT, false, DRAW},
    {"blitAfterChildren", ELEMENT, false, DRAW},
    {"blit", PANEL, false, DRAW},
    {"blitAfterChildren", PANEL, false, DRAW},
    {"blitOpaquePart", ELEMENT, false, DRAW_IN_DEPTH},
    {"blitTranslucentPart", ELEMENT, false, DRAW_IN_DEPTH},
    {"blitOpaquePart", PANEL, false, DRAW_IN_DEPTH},
};

TEST_P(HandlerDeletes, TheOwnerItsParentOrASiblingFromEveryKindOfHandler) {
  for (const HandlerCase &c : kCases) {
    for (Victim nVictim : {SELF, PARENT, SIBLING}) {
      static const char *victims[] = {", deleting itself", ", deleting its parent", ", deleting a sibling"};
      SCOPED_TRACE(std::string(c.lpszHandler) + (c.nOwner == PANEL ? " of the panel" : " of the element") +
                   victims[nVictim]);
      TearDown();
      SetUp();
      element->bLogEvents = true;
      element->bTakeUserEvents = true;
      if (c.nTrigger == TWEEN) element->animatePositionTo(60, 60, 0, 50);
      if (c.nTrigger == COLLIDE) {
        element->enableCollisions(true);
        sibling->enableCollisions(true);
        runFrames(1);
      }
      arm(c.nOwner, c.lpszHandler, nVictim, c.bMessage);
      switch (c.nTrigger) {
        case PRESS: press(20, 20); break;
        case CLICK:
          press(20, 20);
          release(20, 20);
          break;
        case CLICK_AND_OFF:
          press(20, 20);
          release(20, 20);
          press(380, 380);
          release(380, 380);
          break;
        case HOVER:
          if (touch()) press(20, 20);
          else hover(20, 20);
          break;
        case SELECT: element->setState(K_UIELEMENT_SELECTED); break;
        case FOCUS: element->setFocus(); break;
        case USER_EVENT: KUIElement::dispatchUserEvent("go", nullptr); break;
        case FRAME: runFrames(1); break;
        case HOLD_A_FRAME:
          press(20, 20);
          runFrames(1);
          break;
        case TWEEN: runFrames(10); break;
        case COLLIDE: runFrames(1); break;
        case ADOPT: (new HandlerElement(KUIElement::getRootElement(), "adopted"))->setParentElement(element); break;
        case DRAW: KUIElement::blitAll(0); break;
        case DRAW_IN_DEPTH:
          KUIElement::beginDepthBufferBlit();
          KUIElement::blitAllFront(0);
          KUIElement::blitAll(0);
          KUIElement::endDepthBufferBlit();
          break;
      }
      EXPECT_TRUE(fired);
      EXPECT_EQ(KUIElement::getElementByName(doomedName.c_str()), nullptr);
      exerciseWhatIsLeft();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Input, HandlerDeletes, ::testing::Bool(), inputCaseName);

}  // namespace
