// Input routing tests: elements that log their handlers, a scene receiver
// that logs the messages, and a tree whose pointer is the test's. Each test
// runs twice, on a mouse system and on a touch screen.
#ifndef UI_INPUT_TEST_SUPPORT_H
#define UI_INPUT_TEST_SUPPORT_H

#include <functional>
#include <string>
#include <vector>

#include "render/KEvent.h"
#include "tests/render/input_test_support.h"
#include "tests/ui/ui_test_support.h"

// Handler calls and messages, in order: "<element> <handler or message>".
extern std::vector<std::string> g_inputLog;
std::vector<std::string> takeInputLog();
const char *messageName(int32_t nMessage);
// The scene's receiver: logs the message; a hit query is answered from
// g_nHitReply (1 unless a test changes it).
void logMessage(KUIMessage *lpMessage);
extern int32_t g_nHitReply;

// An element that logs its handlers. The hook runs after each log line (it
// may delete the element); the element may take events and focus.
class LoggingElement : public KUIElement {
public:
  LoggingElement(KUIElement *lpParent, const char *lpszName, float fX = 0, float fY = 0, float fWidth = 0,
                 float fHeight = 0, bool bInput = true);

  std::function<void(LoggingElement *, const std::string &)> hook;
  bool bAcceptFocus = false;
  bool bTakeEvents = false;      // handleEvent answers true
  bool bLogEvents = false;       // handleEvent logs "<name> event <type> <x>,<y>"
  bool bTakeUserEvents = false;
  bool bTakeSwipes = false;

  void onMouseOver() override { log("onMouseOver"); }
  void onMouseLeave() override { log("onMouseLeave"); }
  void onDown() override { log("onDown"); }
  void onUp() override { log("onUp"); }
  void onSelected() override { log("onSelected"); }
  void onDeselected() override { log("onDeselected"); }
  void onRollOver() override { log("onRollOver"); }
  void onRollOut() override { log("onRollOut"); }
  void onChildDown() override { log("onChildDown"); }
  void onChildUp() override { log("onChildUp"); }
  void onDownReleased() override { log("onDownReleased"); }
  bool onFocusChange(bool bGained) override;
  bool onSwipe(int32_t nPhase, float fDX, float fDY) override;
  bool handleEvent(KEvent *lpEvent) override;
  bool handleUserEvent(const char *lpszName, void *lpData) override;

  void log(const std::string &what);
};

// The tree on the recording window, the input layer on the test's pointer.
class InputTree : public UITree, public ::testing::WithParamInterface<bool> {
protected:
  void SetUp() override;
  void TearDown() override;

  bool touch() const { return GetParam(); }
  // The primary button or finger goes down, moves held, comes up; hover
  // moves the pointer with the button up (mouse systems only). Each returns
  // the dispatch result.
  bool press(int32_t x, int32_t y);
  bool drag(int32_t x, int32_t y);
  bool release(int32_t x, int32_t y);
  bool hover(int32_t x, int32_t y);
  bool send(KEvent event) { return KUIElement::dispatchEvent(&event); }
  bool pointerEvent(int32_t x, int32_t y, int32_t nTouchType, int32_t nMouseType, bool bLeftDown);

  TestPointer pointer;
};

std::string inputCaseName(const ::testing::TestParamInfo<bool> &info);

#endif
