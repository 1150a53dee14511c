/*
 * Records what UI elements and the scene's message callback see during input dispatch, as text
 * lines in one shared log that a test takes and compares. Element handlers and messages append to
 * the same log, so its order is the order in which they ran. The fixture turns a press, drag or
 * release into a touch or mouse event according to the test parameter. The log and the hit reply
 * are globals, so SetUp resets both for each test.
 */
#include "tests/ui/input_test_support.h"

#include <stdio.h>

#include "render/KInput.h"

std::vector<std::string> g_inputLog;
int32_t g_nHitReply = 1;

std::vector<std::string> takeInputLog() {
  // Swapping empties the shared log, so the next call returns only lines added since this one.
  std::vector<std::string> lines;
  lines.swap(g_inputLog);
  return lines;
}

const char *messageName(int32_t nMessage) {
  static const char *names[] = {"?",          "MSGMOUSEOVER", "MSGMOUSELEAVE",     "MSGDOWN",     "MSGCURRENTLYDOWN",
                                "MSGUP",      "MSGSELECTED",  "MSGDESELECTED",     "MSGROLLOVER", "MSGROLLOUT",
                                "MSGDONEANIMATING", "MSGCOLLISIONWITH", "MSGHIT", "MSGCHILDDOWN", "MSGCHILDUP",
                                "MSGSWIPE"};
  // Only the low byte selects the name: 0x10d gives 13, "MSGCHILDDOWN"; 0 or anything above 15
  // gives "?".
  int32_t nNumber = nMessage & 0xff;
  return nNumber >= 1 && nNumber <= 15 ? names[nNumber] : names[0];
}

void logMessage(KUIMessage *lpMessage) {
  // Hit queries come with every pointer event: their answer is logged only
  // when it refuses.
  if (lpMessage->nMessage == K_UIELEMENT_MSGHIT) {
    // The reply is written before the early return, so an accepted hit is answered too, just not
    // logged.
    lpMessage->nReply = g_nHitReply;
    if (g_nHitReply) return;
  }
  std::string line = std::string(lpMessage->lpElement->getName()) + " " + messageName(lpMessage->nMessage);
  if (lpMessage->nMessage == K_UIELEMENT_MSGSWIPE) {
    char szParams[64];
    snprintf(szParams, sizeof(szParams), " %g,%g phase %d", lpMessage->fParam1, lpMessage->fParam2, lpMessage->nParam3);
    line += szParams;
  }
  g_inputLog.push_back(line);
}

LoggingElement::LoggingElement(KUIElement *lpParent, const char *lpszName, float fX, float fY, float fWidth,
                               float fHeight, bool bInput)
    : KUIElement(lpParent) {
  setName(lpszName);
  setPosition(fX, fY);
  setSize(fWidth, fHeight);
  enableElementInput(bInput);
}

void LoggingElement::log(const std::string &what) {
  // The line is built before the hook runs, while getName() still has a living element.
  g_inputLog.push_back(std::string(getName()) + " " + what);
  // From a copy: the hook may delete this element, and itself with it.
  if (auto call = hook) call(this, what);
}

bool LoggingElement::onFocusChange(bool bGained) {
  // Read before log(), whose hook may delete this element; no member may be touched afterwards.
  // The other handlers that return an answer do the same.
  bool bAccept = bAcceptFocus;
  log(bGained ? "onFocusChange gained" : "onFocusChange lost");
  return bAccept;
}

bool LoggingElement::onSwipe(int32_t nPhase, float fDX, float fDY) {
  char szLine[64];
  snprintf(szLine, sizeof(szLine), "onSwipe %d %g,%g", nPhase, fDX, fDY);
  bool bTake = bTakeSwipes;
  log(szLine);
  return bTake;
}

bool LoggingElement::handleEvent(KEvent *lpEvent) {
  bool bTake = bTakeEvents;
  if (bLogEvents) {
    char szLine[64];
    bool bTouch = lpEvent->type == K_EVENT_TOUCH || lpEvent->type == K_EVENT_DBLTAP;
    snprintf(szLine, sizeof(szLine), "event %d %d,%d", lpEvent->type, bTouch ? lpEvent->touchX : lpEvent->mouseX,
             bTouch ? lpEvent->touchY : lpEvent->mouseY);
    log(szLine);
  }
  return bTake;
}

bool LoggingElement::handleUserEvent(const char *lpszName, void *lpData) {
  bool bTake = bTakeUserEvents;
  log(std::string("user ") + lpszName);
  return bTake;
}

void InputTree::SetUp() {
  UITree::SetUp();
  window->bTouchscreen = touch();
  KInput::setPointer(&pointer);
  KInput::initialize(window);
  g_inputLog.clear();
  g_nHitReply = 1;
  KUIElement::getRootElement()->setName("root");
  KUIElement::getRootElement()->setMessageCallBack(logMessage);
}

void InputTree::TearDown() {
  KInput::cleanup();
  // The pointer is a member of this fixture, so its address must not stay registered after the
  // test.
  KInput::setPointer(nullptr);
  KUIElement::_bTouchMarginEnabled = false;
  KUIElement::_bTouchActive = false;
  // Reading a click latch clears it, so these calls keep a click from leaking into the next test.
  KUIElement::isLeftButtonClicked();
  KUIElement::isRightButtonClicked();
  KUIElement::isMiddleButtonClicked();
  UITree::TearDown();
}

// The finger, or the pointer with the primary button going to bLeftDown.
bool InputTree::pointerEvent(int32_t x, int32_t y, int32_t nTouchType, int32_t nMouseType, bool bLeftDown) {
  pointer.nClientX = x;
  pointer.nClientY = y;
  if (touch()) return send(touchRecord(nTouchType, x, y));
  // Touch events return above and leave the held state unchanged.
  pointer.bLeftDown = bLeftDown;
  return send(mouseRecord(nMouseType, x, y, nMouseType == K_EVENT_MOUSEMOVE ? 0 : K_LBUTTON));
}

bool InputTree::press(int32_t x, int32_t y) { return pointerEvent(x, y, K_TOUCHBEGINS, K_EVENT_MOUSEDOWN, true); }
bool InputTree::drag(int32_t x, int32_t y) {
  // Passing the current state back keeps the button held or up, as the last call left it.
  return pointerEvent(x, y, K_TOUCHCONTINUES, K_EVENT_MOUSEMOVE, pointer.bLeftDown);
}
bool InputTree::release(int32_t x, int32_t y) { return pointerEvent(x, y, K_TOUCHENDS, K_EVENT_MOUSEUP, false); }

bool InputTree::hover(int32_t x, int32_t y) {
  pointer.nClientX = x;
  pointer.nClientY = y;
  return send(mouseRecord(K_EVENT_MOUSEMOVE, x, y));
}

std::string inputCaseName(const ::testing::TestParamInfo<bool> &info) { return info.param ? "Touch" : "Mouse"; }
