/*
 * Checks which handlers and messages an element's state changes set off and in what order, and how
 * the shared pointer records (down, moused-over and swipe element) are let go. A panel and a child
 * write their handler calls and messages to one log, which each test compares with lists put
 * together from named groups. Most tests set the element's state or the static pointer records by
 * hand instead of sending events, so the log has to be cleared after the preparation and before
 * the step under test. The last test deletes the element from inside its own notifications.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/input_test_support.h"

namespace {

typedef std::vector<std::string> Lines;

// The element under a panel under the root.
class States : public UITree {
protected:
  void SetUp() override {
    UITree::SetUp();
    g_inputLog.clear();
    // The log names elements, so the root needs a name as well. It is a plain element, which is
    // why the groups below list its messages but no handler calls for it.
    KUIElement::getRootElement()->setName("root");
    KUIElement::getRootElement()->setMessageCallBack(logMessage);
    panel = new LoggingElement(KUIElement::getRootElement(), "panel", 0, 0, 100, 100);
    element = new LoggingElement(panel, "e", 10, 10, 20, 20);
  }
  LoggingElement *panel = nullptr, *element = nullptr;
};

// What each group of a state change calls and sends, in order.
const Lines kOver = {"e onMouseOver", "e MSGMOUSEOVER", "panel onRollOver", "panel MSGROLLOVER", "root MSGROLLOVER"};
// At each level the handler runs before the message goes out, and the element comes before its
// parent.
const Lines kDown = {"e onDown", "e MSGDOWN", "panel onChildDown", "panel MSGCHILDDOWN", "root MSGCHILDDOWN"};
// Selecting and deselecting stay with the element: neither the panel nor the root hears of them.
const Lines kSelected = {"e onSelected", "e MSGSELECTED"};
const Lines kUp = {"e onUp", "e MSGUP", "panel onChildUp", "panel MSGCHILDUP", "root MSGCHILDUP"};
const Lines kDeselected = {"e onDeselected", "e MSGDESELECTED"};
const Lines kLeave = {"e onMouseLeave", "e MSGMOUSELEAVE", "panel onRollOut", "panel MSGROLLOUT", "root MSGROLLOUT"};

TEST_F(States, EveryChangeFiresItsGroupsInOrder) {
  enum { D = K_UIELEMENT_DISABLED, E = K_UIELEMENT_ENABLED, O = K_UIELEMENT_MOUSEOVER, W = K_UIELEMENT_DOWN,
         S = K_UIELEMENT_SELECTED };
  struct Case {
    int nFrom, nTo;
    std::vector<const Lines *> groups;
  };
  // All twenty ordered pairs of the five states. Leaving down for enabled fires up and then leave,
  // but down to selected fires only the selection, with no up. Coming from disabled, neither
  // enabled nor mouse-over fires anything.
  const Case cases[] = {
      {D, E, {}},           {D, O, {}},          {D, W, {&kDown}},           {D, S, {&kSelected}},
      {E, D, {}},           {E, O, {&kOver}},    {E, W, {&kDown}},           {E, S, {&kSelected}},
      {O, D, {&kLeave}},    {O, E, {&kLeave}},   {O, W, {&kDown}},           {O, S, {&kSelected}},
      {W, D, {&kUp, &kLeave}}, {W, E, {&kUp, &kLeave}}, {W, O, {&kUp}},      {W, S, {&kSelected}},
      {S, D, {&kDeselected, &kLeave}}, {S, E, {&kDeselected, &kLeave}}, {S, O, {&kDeselected}},
      {S, W, {&kDeselected}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.nFrom) + " to " + std::to_string(c.nTo));
    // Written straight into the field, so that reaching the starting state fires nothing of its
    // own.
    element->_nState = (KUIElementState)c.nFrom;
    g_inputLog.clear();
    element->setState((KUIElementState)c.nTo);
    Lines expected;
    for (const Lines *lpGroup : c.groups) expected.insert(expected.end(), lpGroup->begin(), lpGroup->end());
    EXPECT_EQ(takeInputLog(), expected);
    EXPECT_EQ(element->getState(), c.nTo);
    // The same state again fires nothing.
    element->setState((KUIElementState)c.nTo);
    // The log is empty only because the take above also emptied it.
    EXPECT_EQ(takeInputLog(), Lines());
  }
}

TEST_F(States, DisablingChangesTheHoverAndFreesTheSubtreesPointer) {
  KUIElement::_bHoverDirty = false;
  element->setState(K_UIELEMENT_MOUSEOVER);
  EXPECT_FALSE(KUIElement::_bHoverDirty);
  element->setState(K_UIELEMENT_DOWN);
  // No event was dispatched, so the records that tie the pointer to the element are filled in by
  // hand.
  KUIElement::_lpDownElement = element;
  KUIElement::_lpMousedOverElement = element;
  g_inputLog.clear();
  // Disabling the panel makes its child let go of the press first and of the hover after it. The
  // child ends enabled, not disabled: only the panel takes the new state.
  panel->setState(K_UIELEMENT_DISABLED);
  Lines expected = {"e onDownReleased"};
  expected.insert(expected.end(), kUp.begin(), kUp.end());
  expected.insert(expected.end(), kLeave.begin(), kLeave.end());
  EXPECT_EQ(takeInputLog(), expected);
  EXPECT_EQ(KUIElement::getDownElement(), nullptr);
  EXPECT_EQ(KUIElement::getMousedOverElement(), nullptr);
  EXPECT_EQ(element->getState(), K_UIELEMENT_ENABLED);
  EXPECT_TRUE(KUIElement::_bHoverDirty);

  // A selected element keeps its selection when the pointer leaves it.
  panel->setState(K_UIELEMENT_ENABLED);
  element->setState(K_UIELEMENT_SELECTED);
  KUIElement::_lpMousedOverElement = element;
  g_inputLog.clear();
  panel->setState(K_UIELEMENT_DISABLED);
  EXPECT_EQ(element->getState(), K_UIELEMENT_SELECTED);
  EXPECT_EQ(KUIElement::getMousedOverElement(), nullptr);
  EXPECT_EQ(takeInputLog(), Lines());
}

TEST_F(States, SwitchingInputOffLetsGoOfThePointer) {
  for (int nSwitch = 0; nSwitch < 2; nSwitch++) {
    SCOPED_TRACE(nSwitch ? "tree input" : "element input");
    // Both switches go back on, since the first pass leaves the element's own input off.
    element->enableElementInput(true);
    element->enableTreeInput(true);
    element->setState(K_UIELEMENT_DOWN);
    KUIElement::_lpDownElement = element;
    KUIElement::_lpMousedOverElement = element;
    KUIElement::_lpSwipeElement = element;
    g_inputLog.clear();
    if (nSwitch) element->enableTreeInput(false);
    else element->enableElementInput(false);
    Lines expected = {"e onDownReleased"};
    expected.insert(expected.end(), kUp.begin(), kUp.end());
    expected.insert(expected.end(), kLeave.begin(), kLeave.end());
    // The swipe is let go last, and here the message comes before the handler, the reverse of the
    // other groups.
    expected.insert(expected.end(), {"e MSGSWIPE 0,0 phase 2", "e onSwipe 2 0,0"});
    EXPECT_EQ(takeInputLog(), expected);
    EXPECT_EQ(KUIElement::getDownElement(), nullptr);
    EXPECT_EQ(KUIElement::getMousedOverElement(), nullptr);
    EXPECT_EQ(KUIElement::getSwipeElement(), nullptr);
    // Off again changes nothing.
    if (nSwitch) element->enableTreeInput(false);
    else element->enableElementInput(false);
    EXPECT_EQ(takeInputLog(), Lines());
  }
}

// A maker taking the element apart lets go of it with nothing called or
// sent: a selected or pointed-at element is enabled again, a disabled one
// stays disabled, and the pointer no longer rests on it.
TEST_F(States, AQuietLetGoOfTheHoverCallsAndSendsNothing) {
  for (KUIElementState nFrom : {K_UIELEMENT_MOUSEOVER, K_UIELEMENT_DOWN, K_UIELEMENT_SELECTED, K_UIELEMENT_ENABLED,
                                K_UIELEMENT_DISABLED}) {
    SCOPED_TRACE(std::to_string(nFrom));
    element->_nState = nFrom;
    KUIElement::_lpMousedOverElement = element;
    g_inputLog.clear();
    element->letGoOfHoverQuietly();
    EXPECT_EQ(takeInputLog(), Lines());
    EXPECT_EQ(KUIElement::getMousedOverElement(), nullptr);
    EXPECT_EQ(element->getState(), nFrom == K_UIELEMENT_DISABLED ? K_UIELEMENT_DISABLED : K_UIELEMENT_ENABLED);
  }
  // Another element's hover stays.
  KUIElement::_lpMousedOverElement = panel;
  element->letGoOfHoverQuietly();
  EXPECT_EQ(KUIElement::getMousedOverElement(), panel);
  // The record is static and would outlast this test's panel.
  KUIElement::_lpMousedOverElement = nullptr;
}

TEST_F(States, AHandlerMayDeleteTheElementMidChange) {
  const char *handlers[] = {"onDown", "onChildDown", "onUp", "onMouseLeave", "onRollOut"};
  for (const char *lpszHandler : handlers) {
    SCOPED_TRACE(lpszHandler);
    std::string handler = lpszHandler;
    // The element is read through the fixture when the hook runs, so the hook deletes the one that
    // the current pass made.
    auto deleteElement = [this, handler](LoggingElement *lpSelf, const std::string &what) {
      if (what != handler) return;
      lpSelf->hook = nullptr;
      delete element;
    };
    element->hook = panel->hook = deleteElement;
    element->setState(K_UIELEMENT_DOWN);
    // Going down covers the first two handlers. The other three fire only on the way back to
    // enabled, and by then the element may be gone, so the panel's child count is asked before the
    // pointer is used.
    if (panel->getChildrenCount() != 0) element->setState(K_UIELEMENT_ENABLED);
    EXPECT_EQ(panel->getChildrenCount(), 0);
    panel->hook = nullptr;
    // Each pass needs a live element again, as the one before was deleted.
    element = new LoggingElement(panel, "e", 10, 10, 20, 20);
  }
}

}  // namespace
