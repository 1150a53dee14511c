#include <gtest/gtest.h>
#include <string.h>

#include <limits>
#include <string>
#include <vector>

#include "render/KInput.h"
#include "tests/ui/input_test_support.h"

namespace {

typedef std::vector<std::string> Lines;

Lines concat(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines &part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The handler and message groups of one element under a panel under the root.
Lines group(const char *lpszElement, const char *lpszHandler, const char *lpszMessage, const char *lpszAncestorHandler,
            const char *lpszAncestorMessage) {
  std::string element = lpszElement;
  return {element + " " + lpszHandler, element + " " + lpszMessage, std::string("panel ") + lpszAncestorHandler,
          std::string("panel ") + lpszAncestorMessage, std::string("root ") + lpszAncestorMessage};
}
Lines over(const char *e) { return group(e, "onMouseOver", "MSGMOUSEOVER", "onRollOver", "MSGROLLOVER"); }
Lines down(const char *e) { return group(e, "onDown", "MSGDOWN", "onChildDown", "MSGCHILDDOWN"); }
Lines up(const char *e) { return group(e, "onUp", "MSGUP", "onChildUp", "MSGCHILDUP"); }
Lines leave(const char *e) { return group(e, "onMouseLeave", "MSGMOUSELEAVE", "onRollOut", "MSGROLLOUT"); }

// A panel at (100, 100), 300 x 300, that takes no input itself, with a
// button at (50, 50) in it: the button covers (150, 150) to (250, 200).
class Routing : public InputTree {
protected:
  void SetUp() override {
    InputTree::SetUp();
    panel = new LoggingElement(KUIElement::getRootElement(), "panel", 100, 100, 300, 300, false);
    button = new LoggingElement(panel, "button", 50, 50, 100, 50);
  }
  // The pointer first comes over the button, as a mouse would.
  void deleteScene() {
    while (KUIElement *lpChild = KUIElement::getRootElement()->getLastChildElement()) {
      if (lpChild == KUIElement::_lpOrphanContainer) break;
      delete lpChild;
    }
  }
  static bool isInTree(KUIElement *lpElement) {
    for (; lpElement; lpElement = lpElement->getParentElement())
      if (lpElement == KUIElement::getRootElement()) return true;
    return false;
  }
  void pressButton() {
    if (!touch()) hover(160, 160);
    ASSERT_TRUE(press(160, 160));
    takeInputLog();
  }
  LoggingElement *panel = nullptr, *button = nullptr;
};

TEST_P(Routing, APressOnNothingSetsTheClickedLatchOnce) {
  EXPECT_FALSE(press(600, 500));
  EXPECT_TRUE(KUIElement::isLeftButtonClicked());
  EXPECT_FALSE(KUIElement::isLeftButtonClicked());
  EXPECT_EQ(KUIElement::getDownElement(), KUIElement::getRootElement());
  // Dragging the background onto the button does not press it.
  drag(160, 160);
  EXPECT_EQ(button->getState(), K_UIELEMENT_ENABLED);
  release(160, 160);
  EXPECT_EQ(KUIElement::getDownElement(), nullptr);
  EXPECT_FALSE(KUIElement::isLeftButtonClicked());
  // A press on the button is no click on nothing.
  press(160, 160);
  EXPECT_FALSE(KUIElement::isLeftButtonClicked());
  release(160, 160);
  if (touch()) return;
  EXPECT_FALSE(send(mouseRecord(K_EVENT_MOUSEDOWN, 600, 500, K_RBUTTON)));
  EXPECT_FALSE(send(mouseRecord(K_EVENT_MOUSEDOWN, 600, 500, K_MBUTTON)));
  EXPECT_TRUE(KUIElement::isRightButtonClicked());
  EXPECT_TRUE(KUIElement::isMiddleButtonClicked());
  EXPECT_FALSE(KUIElement::isLeftButtonClicked());
  EXPECT_FALSE(KUIElement::isRightButtonClicked());
}

TEST_P(Routing, APressAndReleaseInsideGoesDownAndUp) {
  if (!touch()) {
    EXPECT_TRUE(hover(160, 160));
    EXPECT_EQ(takeInputLog(), over("button"));
  }
  EXPECT_TRUE(press(160, 160));
  Lines expected = touch() ? concat({over("button"), down("button")}) : down("button");
  expected.push_back("button onFocusChange gained");
  EXPECT_EQ(takeInputLog(), expected);
  EXPECT_EQ(KUIElement::getDownElement(), button);
  EXPECT_EQ(KUIElement::getMousedOverElement(), button);
  EXPECT_EQ(KUIElement::getFocusedElement(), nullptr);  // it refused the focus

  EXPECT_TRUE(release(160, 160));
  expected = concat({{"button onDownReleased"}, up("button")});
  // A finger that lifts leaves nothing under it.
  if (touch()) expected = concat({expected, leave("button")});
  EXPECT_EQ(takeInputLog(), expected);
  EXPECT_EQ(KUIElement::getDownElement(), nullptr);
  EXPECT_EQ(button->getState(), touch() ? K_UIELEMENT_ENABLED : K_UIELEMENT_MOUSEOVER);
}

TEST_P(Routing, AReleaseOutsideEndsTheCapture) {
  pressButton();
  drag(600, 500);
  EXPECT_EQ(takeInputLog(), concat({up("button"), leave("button")}));
  EXPECT_EQ(button->getState(), K_UIELEMENT_ENABLED);
  EXPECT_EQ(KUIElement::getDownElement(), button);
  release(600, 500);
  EXPECT_EQ(takeInputLog(), Lines{"button onDownReleased"});
  EXPECT_EQ(KUIElement::getDownElement(), nullptr);
  EXPECT_EQ(button->getState(), K_UIELEMENT_ENABLED);
  if (touch()) return;

  // The release may arrive while the button still reads held: the capture
  // takes it, and ends all the same.
  pressButton();
  drag(600, 500);
  takeInputLog();
  EXPECT_TRUE(send(mouseRecord(K_EVENT_MOUSEUP, 600, 500, K_LBUTTON)));
  EXPECT_EQ(takeInputLog(), Lines{"button onDownReleased"});
  EXPECT_EQ(KUIElement::getDownElement(), nullptr);
  EXPECT_EQ(KUIElement::getMousedOverElement(), nullptr);
  EXPECT_EQ(button->getState(), K_UIELEMENT_ENABLED);
}

TEST_P(Routing, DraggingOffAndBackTogglesEnabledAndDownUnlessReentryIsIgnored) {
  pressButton();
  for (int i = 0; i < 2; i++) {
    drag(300, 300);  // inside the panel, off the button
    EXPECT_EQ(button->getState(), K_UIELEMENT_ENABLED);
    drag(20, 20);  // off the panel too
    EXPECT_EQ(button->getState(), K_UIELEMENT_ENABLED);
    drag(170, 170);
    EXPECT_EQ(button->getState(), K_UIELEMENT_DOWN);
    EXPECT_EQ(KUIElement::getDownElement(), button);
  }
  takeInputLog();
  release(170, 170);
  EXPECT_EQ(takeInputLog(), concat({{"button onDownReleased"}, up("button"), touch() ? leave("button") : Lines()}));

  button->setIgnoreReentry(true);
  pressButton();
  drag(300, 300);
  EXPECT_EQ(button->getState(), K_UIELEMENT_DOWN);
  drag(170, 170);
  EXPECT_EQ(button->getState(), K_UIELEMENT_DOWN);
  EXPECT_EQ(takeInputLog(), Lines());
}

TEST_P(Routing, AnAnimatingElementTakesNoPressUnlessTold) {
  button->animateBlend(1, 1, 0, 10000);
  EXPECT_FALSE(press(160, 160));
  EXPECT_TRUE(KUIElement::isLeftButtonClicked());
  EXPECT_EQ(button->getState(), K_UIELEMENT_ENABLED);
  release(160, 160);
  button->setIgnoreAnimatingForMouseClicks(true);
  EXPECT_TRUE(press(160, 160));
  EXPECT_EQ(button->getState(), K_UIELEMENT_DOWN);
  EXPECT_FALSE(KUIElement::isLeftButtonClicked());
}

TEST_P(Routing, AnElementWithInputOffIsCaughtByItsContainers) {
  panel->setAsContainer(true);
  LoggingElement *lpLabel = new LoggingElement(panel, "label", 10, 200, 100, 50, false);
  EXPECT_FALSE(press(150, 320));
  EXPECT_EQ(lpLabel->getState(), K_UIELEMENT_ENABLED);
  EXPECT_EQ(panel->getCaughtElement(), lpLabel);
  EXPECT_EQ(KUIElement::getRootElement()->getCaughtElement(), nullptr);  // the root is no container
  EXPECT_TRUE(KUIElement::isLeftButtonClicked());
  release(150, 320);
  // The next event starts again from nothing.
  press(160, 160);
  EXPECT_EQ(panel->getCaughtElement(), nullptr);
}

TEST_P(Routing, AHitRefusedByTheSceneMakesTheElementTransparent) {
  LoggingElement *lpUnder = new LoggingElement(panel, "under", 0, 0, 300, 300);
  lpUnder->moveToHead();  // drawn first, so behind the button
  g_nHitReply = 0;
  EXPECT_FALSE(press(160, 160));
  release(160, 160);
  g_nHitReply = 1;
  // The answer is asked of each element in turn; only the button refuses.
  panel->setMessageCallBack([](KUIMessage *lpMessage) {
    if (lpMessage->nMessage == K_UIELEMENT_MSGHIT && !strcmp(lpMessage->lpElement->getName(), "button"))
      lpMessage->nReply = 0;
  });
  EXPECT_TRUE(press(160, 160));
  EXPECT_EQ(KUIElement::getDownElement(), lpUnder);
  EXPECT_EQ(button->getState(), K_UIELEMENT_ENABLED);
}

TEST_P(Routing, TheButtonIndexChoosesWhichButtonPresses) {
  if (touch()) GTEST_SKIP() << "touches have no buttons";
  button->setButtonIndex(K_RBUTTON);
  hover(160, 160);
  // A press of another button reaches no element: it lets go of the pointer.
  EXPECT_FALSE(send(mouseRecord(K_EVENT_MOUSEDOWN, 160, 160, K_LBUTTON)));
  EXPECT_EQ(button->getState(), K_UIELEMENT_ENABLED);
  EXPECT_TRUE(send(mouseRecord(K_EVENT_MOUSEDOWN, 160, 160, K_RBUTTON)));
  EXPECT_EQ(button->getState(), K_UIELEMENT_DOWN);
  EXPECT_TRUE(send(mouseRecord(K_EVENT_MOUSEUP, 160, 160, K_RBUTTON)));
  EXPECT_EQ(button->getState(), K_UIELEMENT_MOUSEOVER);
}

TEST_P(Routing, InputClippingAndTouchMarginsDecideTheEdges) {
  // A child reaching out of the panel: outside the panel's clip it is not hit.
  LoggingElement *lpWide = new LoggingElement(panel, "wide", 250, 0, 200, 40);
  EXPECT_TRUE(press(500, 110));
  release(500, 110);
  panel->enableClipping(true);
  panel->enableInputClipping(true);
  EXPECT_FALSE(press(500, 110));
  release(500, 110);
  EXPECT_TRUE(press(380, 110));
  release(380, 110);
  panel->enableInputClipping(false);

  // Five pixels beside the button: a touch reaches it only with margins on.
  EXPECT_FALSE(press(145, 160));
  release(145, 160);
  KUIElement::enableTouchMargin();
  EXPECT_EQ(press(145, 160), touch());
  EXPECT_EQ(button->getState(), touch() ? K_UIELEMENT_DOWN : K_UIELEMENT_ENABLED);
  release(145, 160);
  button->setTouchMargin(2);
  EXPECT_FALSE(press(145, 160));
}

TEST_P(Routing, CustomBoundsAreHitByThePointOrByTheFingersCircle) {
  KUIBounds *lpCircle = new KUIBounds;
  lpCircle->_shape.setCircle(50, 25, 20);  // in the button: (180, 155) to (220, 195) on screen
  button->setBounds(lpCircle);
  EXPECT_FALSE(press(172, 175));  // in the box, 8 pixels off the circle
  release(172, 175);
  EXPECT_TRUE(press(200, 175));
  release(200, 175);
  // The finger's circle of the touch margin need only touch the shape.
  KUIElement::enableTouchMargin();
  EXPECT_EQ(press(172, 175), touch());
  release(172, 175);
  button->setTouchMargin(5);
  EXPECT_FALSE(press(172, 175));
}

TEST_P(Routing, AStencilMaskMustItselfBeHit) {
  LoggingElement *lpWide = new LoggingElement(panel, "wide", 250, 0, 200, 40);
  panel->setAsStencilMask(true);
  EXPECT_FALSE(press(500, 110));  // on the child, outside its mask
  release(500, 110);
  EXPECT_TRUE(press(380, 110));
  EXPECT_EQ(lpWide->getState(), K_UIELEMENT_DOWN);
  release(380, 110);
  // The mask's answer to the hit query counts too.
  g_nHitReply = 0;
  EXPECT_FALSE(press(380, 110));
}

TEST_P(Routing, EventsWithoutAPointReachEveryElementThatTakesInput) {
  button->bLogEvents = true;
  LoggingElement *lpInner = new LoggingElement(button, "inner", 0, 0, 10, 10);
  lpInner->bLogEvents = true;
  KEvent wheel = mouseRecord(K_EVENT_WHEEL, 5, 5);
  EXPECT_FALSE(send(wheel));
  EXPECT_EQ(takeInputLog(), (Lines{"inner event 11 5,5", "button event 11 5,5"}));
  // Tree input off shuts a subtree, unless a container above it is on the way.
  button->enableTreeInput(false);
  EXPECT_FALSE(send(wheel));
  EXPECT_EQ(takeInputLog(), Lines());
  panel->setAsContainer(true);
  lpInner->bTakeEvents = true;
  EXPECT_TRUE(send(wheel));
  EXPECT_EQ(takeInputLog(), (Lines{"inner event 11 5,5"}));
  button->enableTreeInput(true);
  lpInner->bTakeEvents = false;

  // Losing the activation that nobody handles lets go of the pointer.
  press(160, 160);
  takeInputLog();
  KEvent deactivated;
  KInput::clearEvent(&deactivated, K_EVENT_DEACTIVATED);
  EXPECT_FALSE(send(deactivated));
  EXPECT_EQ(KUIElement::getDownElement(), nullptr);
  EXPECT_EQ(KUIElement::getMousedOverElement(), nullptr);
  EXPECT_EQ(button->getState(), K_UIELEMENT_ENABLED);
}

TEST_P(Routing, ASecondTouchBeginFirstEndsTheMissedTouch) {
  if (!touch()) GTEST_SKIP() << "touch events only";
  press(160, 160);
  takeInputLog();
  // The end went missing; the next touch begins elsewhere.
  EXPECT_FALSE(press(600, 500));
  EXPECT_EQ(takeInputLog(), concat({{"button onDownReleased"}, up("button"), leave("button")}));
  EXPECT_EQ(KUIElement::getDownElement(), KUIElement::getRootElement());
  // Two fingers: the second begins while the first is down, nothing is ended.
  release(600, 500);
  press(160, 160);
  takeInputLog();
  send(touchRecord(K_TOUCHBEGINS, 600, 500, 1, 2, 2));
  EXPECT_EQ(takeInputLog(), Lines());
  EXPECT_EQ(button->getState(), K_UIELEMENT_DOWN);
}

TEST_P(Routing, PointerEventsOfTheOtherSystemAreIgnoredOrRouted) {
  // A touch screen ignores the mouse; a mouse system still routes touches.
  EXPECT_EQ(send(mouseRecord(K_EVENT_MOUSEDOWN, 160, 160, K_LBUTTON)), !touch());
  EXPECT_EQ(button->getState(), touch() ? K_UIELEMENT_ENABLED : K_UIELEMENT_DOWN);
}

TEST_P(Routing, FocusTakesTheKeysAndAPressOnNothingTakesItAway) {
  button->bAcceptFocus = true;
  button->bLogEvents = true;
  LoggingElement *lpOther = new LoggingElement(panel, "other", 50, 150, 100, 50);
  lpOther->bLogEvents = true;
  // Without focus a key-down reaches nobody; a key-up goes through the tree.
  KEvent key;
  KInput::clearEvent(&key, K_EVENT_KEYDOWN);
  EXPECT_FALSE(send(key));
  key.type = K_EVENT_KEYUP;
  EXPECT_FALSE(send(key));
  EXPECT_EQ(takeInputLog(), (Lines{"other event 7 0,0", "button event 7 0,0"}));

  press(160, 160);
  release(160, 160);
  EXPECT_EQ(KUIElement::getFocusedElement(), button);
  takeInputLog();
  key.type = K_EVENT_CHAR;
  EXPECT_FALSE(send(key));
  button->bTakeEvents = true;
  key.type = K_EVENT_UNICHAR;
  EXPECT_TRUE(send(key));
  EXPECT_EQ(takeInputLog(), (Lines{"button event 5 0,0", "button event 50 0,0"}));

  // Another element that refuses focus takes it away all the same.
  button->bTakeEvents = false;
  press(60 + 100, 160 + 100);
  EXPECT_EQ(KUIElement::getFocusedElement(), nullptr);
  release(160, 260);
  lpOther->setFocus();
  EXPECT_EQ(KUIElement::getFocusedElement(), nullptr);
  button->setFocus();
  EXPECT_EQ(KUIElement::getFocusedElement(), button);
  takeInputLog();
  press(700, 500);
  EXPECT_EQ(KUIElement::getFocusedElement(), nullptr);
  EXPECT_EQ(takeInputLog().at(0), "button onFocusChange lost");
}

TEST_P(Routing, ACaptureSurvivesADispatchFromInsideAHandler) {
  // The button's own press handler routes another pointer move.
  bool bRouted = false;
  button->hook = [&](LoggingElement *, const std::string &what) {
    if (what != "onDown" || bRouted) return;
    bRouted = true;
    if (touch()) drag(170, 170); else hover(170, 170);
  };
  press(160, 160);
  EXPECT_TRUE(bRouted);
  EXPECT_EQ(KUIElement::getDownElement(), button);
  EXPECT_EQ(button->getState(), K_UIELEMENT_DOWN);
  takeInputLog();
  release(165, 165);
  EXPECT_EQ(takeInputLog()[0], "button onDownReleased");
  EXPECT_EQ(KUIElement::getDownElement(), nullptr);
}

TEST_P(Routing, AnyHandlerMayDeleteAnyTrackedElement) {
  // Each handler in turn deletes the button, the panel, or the element the
  // handler runs for; no tracked element is left pointing at freed memory.
  delete panel;
  const char *handlers[] = {"onMouseOver", "onDown", "onFocusChange gained", "onDownReleased", "onUp", "onMouseLeave",
                            "onRollOver", "onChildDown", "onChildUp"};
  for (const char *lpszHandler : handlers) {
    for (int nVictim = 0; nVictim < 3; nVictim++) {
      SCOPED_TRACE(std::string(lpszHandler) + " deletes victim " + std::to_string(nVictim));
      panel = new LoggingElement(KUIElement::getRootElement(), "panel", 100, 100, 300, 300, false);
      button = new LoggingElement(panel, "button", 50, 50, 100, 50);
      std::string handler = lpszHandler;
      auto deleteVictim = [this, handler, nVictim](LoggingElement *lpSelf, const std::string &what) {
        if (what != handler) return;
        lpSelf->hook = nullptr;
        if (nVictim == 0) delete button;
        else if (nVictim == 1) delete panel;
        else delete lpSelf;
      };
      button->hook = panel->hook = deleteVictim;
      if (!touch()) hover(160, 160);
      press(160, 160);
      drag(300, 300);
      drag(160, 160);
      release(160, 160);
      if (!touch()) hover(600, 500);
      runFrames(1);
      for (KUIElement *lpTracked : {KUIElement::getDownElement(), KUIElement::getMousedOverElement(),
                                    KUIElement::getFocusedElement(), KUIElement::getSwipeElement()})
        EXPECT_TRUE(!lpTracked || isInTree(lpTracked));
      g_inputLog.clear();
      release(600, 500);
      deleteScene();
    }
  }
}

TEST_P(Routing, SwipesAreHeldByTheFirstElementToTakeThem) {
  button->bTakeSwipes = true;
  // Swipes on a mouse system come while the button is held.
  pointer.bLeftDown = true;
  press(160, 160);
  takeInputLog();
  KEvent swipe;
  KInput::clearEvent(&swipe, K_EVENT_GESTURE_SWIPE);
  swipe.gestureType = K_GESTUREBEGINS;
  swipe.swipeStartX = 160;
  swipe.swipeStartY = 160;
  swipe.swipeDeltaX = 30;
  EXPECT_TRUE(send(swipe));
  EXPECT_EQ(KUIElement::getSwipeElement(), button);
  EXPECT_EQ(KUIElement::getDownElement(), nullptr);  // the press is over
  EXPECT_EQ(takeInputLog(), concat({{"button MSGSWIPE 30,0 phase 0", "button onSwipe 0 30,0", "button onDownReleased"},
                                    up("button"), leave("button")}));
  // Pointer events are swallowed while the swipe lasts; the swipe keeps its
  // element even away from it.
  EXPECT_TRUE(drag(600, 500));
  swipe.gestureType = K_GESTURECONTINUES;
  swipe.swipeStartX = 600;
  EXPECT_TRUE(send(swipe));
  swipe.gestureType = K_GESTUREENDS;
  swipe.swipeDeltaX = 0;
  EXPECT_TRUE(send(swipe));
  EXPECT_EQ(KUIElement::getSwipeElement(), nullptr);
  takeInputLog();

  // A swipe under way whose element is disabled is ended for it.
  swipe.gestureType = K_GESTUREBEGINS;
  swipe.swipeStartX = 160;
  send(swipe);
  ASSERT_EQ(KUIElement::getSwipeElement(), button);
  takeInputLog();
  panel->setState(K_UIELEMENT_DISABLED);
  EXPECT_EQ(takeInputLog(), (Lines{"button MSGSWIPE 0,0 phase 2", "button onSwipe 2 0,0"}));
  EXPECT_EQ(KUIElement::getSwipeElement(), nullptr);
}

TEST_P(Routing, AnElementTweenedAwayFromAStillPointerIsLeft) {
  // On a touch screen the finger stays down on the button.
  if (touch()) press(160, 160);
  else hover(160, 160);
  ASSERT_EQ(KUIElement::getMousedOverElement(), button);
  takeInputLog();
  button->animatePosition(50, 50, 400, 50, 0, 50);
  runFrames(5);
  EXPECT_EQ(KUIElement::getMousedOverElement(), nullptr);
  // The frame's own messages aside.
  Lines log;
  for (const std::string &line : takeInputLog())
    if (line.find("MSGCURRENTLYDOWN") == std::string::npos && line.find("MSGDONEANIMATING") == std::string::npos)
      log.push_back(line);
  EXPECT_EQ(log, touch() ? concat({up("button"), leave("button")}) : leave("button"));
  EXPECT_EQ(KUIElement::getDownElement(), touch() ? button : nullptr);
  // Back under the pointer it is hovered again without any event.
  button->setPosition(50, 50);
  runFrames(1);
  EXPECT_EQ(KUIElement::getMousedOverElement(), button);
}

TEST_P(Routing, BadPointsHitNothing) {
  const int32_t extremes[][2] = {{INT32_MAX, INT32_MAX}, {INT32_MIN, 160}, {160, INT32_MIN}, {-1, -1}};
  for (const auto &point : extremes) {
    EXPECT_FALSE(press(point[0], point[1]));
    release(point[0], point[1]);
  }
  // An element scaled to nothing has no local point, even where a touch
  // margin lets the point come near it: (50, 50) is no point of its box.
  KUIElement::enableTouchMargin();
  LoggingElement *lpFlat = new LoggingElement(KUIElement::getRootElement(), "flat", 0, 0, 100, 100);
  lpFlat->setScale(0);
  EXPECT_FALSE(press(50, 50));
  release(50, 50);
  EXPECT_EQ(lpFlat->getState(), K_UIELEMENT_ENABLED);
  button->setScale(0);
  panel->setAsContainer(true);
  EXPECT_FALSE(press(200, 175));
  release(200, 175);
  float fX = 200, fY = 175;
  EXPECT_EQ(KUIElement::pickElement(KUIElement::getRootElement(), fX, fY), nullptr);
  fX = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(KUIElement::pickElement(KUIElement::getRootElement(), fX, fY), nullptr);
  fX = std::numeric_limits<float>::infinity();
  EXPECT_EQ(KUIElement::pickElement(KUIElement::getRootElement(), fX, fY, true), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Systems, Routing, ::testing::Bool(), inputCaseName);

typedef UITree RoutingWithoutTree;

TEST_F(RoutingWithoutTree, EventsBeforeTheTreeOrAfterItAreNotHandled) {
  KEvent event;
  KInput::clearEvent(&event, K_EVENT_MOUSEDOWN);
  event.buttonIndex = K_LBUTTON;
  EXPECT_FALSE(KUIElement::dispatchEvent(nullptr));
  KUIElement::cleanup();
  EXPECT_FALSE(KUIElement::dispatchEvent(&event));
  EXPECT_FALSE(KUIElement::dispatchUserEvent("x", nullptr));
  EXPECT_FALSE(KUIElement::isLeftButtonClicked());
  KUIElement::initialize(window);
  EXPECT_FALSE(KUIElement::dispatchEvent(&event));
  EXPECT_TRUE(KUIElement::isLeftButtonClicked());
}

typedef UITree Picking;

TEST_F(Picking, ThroughATurnedScaledParentGivesTheLocalPoint) {
  KUIElement *lpParent = new KUIElement(KUIElement::getRootElement());
  lpParent->setPosition(200, 100);
  lpParent->setSize(200, 200);
  lpParent->setZAngle(90);
  lpParent->setScale(1.5f);
  KUIElement *lpChild = new KUIElement(lpParent);
  lpChild->setPosition(20, 30);
  lpChild->setSize(40, 20);
  lpChild->enableElementInput(true);
  float fScreenX, fScreenY;
  lpChild->getAbsPosition(7, 5, fScreenX, fScreenY);
  float fX = fScreenX, fY = fScreenY;
  EXPECT_EQ(KUIElement::pickElement(KUIElement::getRootElement(), fX, fY), lpChild);
  EXPECT_NEAR(fX, 7, 1e-3);
  EXPECT_NEAR(fY, 5, 1e-3);
  // From the parent, in the parent's own coordinates.
  fX = 27;
  fY = 35;
  EXPECT_EQ(KUIElement::pickElement(lpParent, fX, fY), lpChild);
  EXPECT_NEAR(fX, 7, 1e-3);
  EXPECT_NEAR(fY, 5, 1e-3);
  // The parent takes no input: beside the child only the flag finds it.
  fX = 150;
  fY = 150;
  EXPECT_EQ(KUIElement::pickElement(lpParent, fX, fY), nullptr);
  EXPECT_EQ(KUIElement::pickElement(lpParent, fX, fY, true), lpParent);
  EXPECT_NEAR(fX, 150, 1e-3);
}

typedef UITree UserEvents;

TEST_F(UserEvents, ReachTheFrontMostElementFirst) {
  LoggingElement *lpBack = new LoggingElement(KUIElement::getRootElement(), "back", 0, 0, 10, 10);
  LoggingElement *lpFront = new LoggingElement(KUIElement::getRootElement(), "front", 0, 0, 10, 10);
  LoggingElement *lpEmpty = new LoggingElement(KUIElement::getRootElement(), "empty");  // no size
  g_inputLog.clear();
  EXPECT_FALSE(KUIElement::dispatchUserEvent(nullptr, nullptr));
  EXPECT_EQ(takeInputLog(), (Lines{"front user ", "back user "}));
  lpFront->bTakeUserEvents = true;
  EXPECT_TRUE(KUIElement::dispatchUserEvent("save", nullptr));
  EXPECT_EQ(takeInputLog(), (Lines{"front user save"}));
  lpFront->setState(K_UIELEMENT_DISABLED);
  lpBack->bTakeUserEvents = true;
  EXPECT_TRUE(KUIElement::dispatchUserEvent("save", nullptr));
  EXPECT_EQ(takeInputLog(), (Lines{"back user save"}));
  (void)lpEmpty;
}

}  // namespace
