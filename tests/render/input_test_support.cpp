/*
 * Supplies the scripted surroundings of the input tests: a clock moved by hand, a handler that
 * stores records, a pointer made of plain fields, and builders for event records. SetUp plugs the
 * clock and pointer into KInput and TearDown takes them out again. The clock value and the record
 * list are static, because they are reached through plain functions, so they outlive a test and
 * SetUp has to reset them.
 */
#include "tests/render/input_test_support.h"

#include <stdio.h>

#include "render/KInput.h"

int32_t TestClock::nNow = 0;
std::vector<KEvent> RecordingHandler::events;

// Stores a copy, so the list does not depend on the caller's record staying unchanged, and reports
// the event as handled.
bool RecordingHandler::handle(KEvent *lpEvent) {
  events.push_back(*lpEvent);
  return true;
}

std::vector<KEvent> RecordingHandler::ofType(int32_t nType) {
  std::vector<KEvent> result;
  for (const KEvent &event : events)
    if (event.type == nType) result.push_back(event);
  return result;
}

std::vector<std::string> RecordingHandler::describe() {
  std::vector<std::string> lines;
  for (const KEvent &event : events) lines.push_back(describeEvent(event));
  return lines;
}

// Picks the fields by event type, so expected sequences can be compared as text. Types without a
// case of their own, such as the wheel, show just their number. Lines longer than the buffer are
// cut by snprintf.
std::string describeEvent(const KEvent &e) {
  static const char *phases[] = {"begins", "continues", "ends", "cancelled"};
  // A phase outside 0 to 3 prints as a question mark and never indexes past the table.
  auto phase = [](int32_t n) { return n >= 0 && n <= 3 ? phases[n] : "?"; };
  char szLine[160];
  switch (e.type) {
  case K_EVENT_MOUSEMOVE:
  case K_EVENT_MOUSEUP:
  case K_EVENT_MOUSEDOWN:
  case K_EVENT_DBLCLICK: {
    const char *lpszName = e.type == K_EVENT_MOUSEMOVE ? "move"
                           : e.type == K_EVENT_MOUSEUP ? "up"
                           : e.type == K_EVENT_MOUSEDOWN ? "down" : "dblclick";
    snprintf(szLine, sizeof(szLine), "%s %d,%d button %d", lpszName, e.mouseX, e.mouseY, e.buttonIndex);
    break;
  }
  case K_EVENT_TOUCH:
    snprintf(szLine, sizeof(szLine), "touch %s %d,%d from %d,%d (%d of %d, %d down) mouse %d,%d",
             phase(e.touchType), e.touchX, e.touchY, e.prevTouchX, e.prevTouchY, e.touchIndex, e.touchCount,
             e.touchCurrent, e.mouseX, e.mouseY);
    break;
  case K_EVENT_DBLTAP:
    snprintf(szLine, sizeof(szLine), "dbltap %d,%d", e.touchX, e.touchY);
    break;
  case K_EVENT_GESTURE_SWIPE:
    snprintf(szLine, sizeof(szLine), "swipe %s from %d,%d by %d,%d", phase(e.gestureType), e.swipeStartX,
             e.swipeStartY, e.swipeDeltaX, e.swipeDeltaY);
    break;
  case K_EVENT_GESTURE_ZOOM:
    // Four significant digits keep float noise out of the text: 1.0 prints as 1 and 0.333333 as
    // 0.3333.
    snprintf(szLine, sizeof(szLine), "zoom %s %.4g at %d,%d", phase(e.gestureType), e.zoomFactor, e.zoomCenterX,
             e.zoomCenterY);
    break;
  case K_EVENT_GESTURE_FLING:
    snprintf(szLine, sizeof(szLine), "fling %s %d touches angle %.4g after %d ms", phase(e.gestureType),
             e.flingTouchCurrent, e.flingAngle, e.flingMillis);
    break;
  default:
    snprintf(szLine, sizeof(szLine), "type %d", e.type);
    break;
  }
  return szLine;
}

void TestPointer::getClientPosition(KWindow *lpWindow, int32_t &x, int32_t &y) {
  x = nClientX;
  y = nClientY;
}

// The new position is what getClientPosition returns next, which lets tests check a round trip.
// The counter rises even when the position stays the same, so a suppressed call can be told from a
// repeated one.
void TestPointer::setClientPosition(KWindow *lpWindow, int32_t x, int32_t y) {
  nClientX = x;
  nClientY = y;
  nMoves++;
}

// Answers for the physical buttons and does not apply bSwapped; that is left to the caller. Any
// code other than K_RBUTTON reads the left button.
bool TestPointer::isButtonDown(int32_t nButton) { return nButton == K_RBUTTON ? bRightDown : bLeftDown; }

// Returns the count after the step, as the system's ShowCursor does.
int32_t TestPointer::changeDisplayCount(bool bRaise) { return bRaise ? ++nDisplayCount : --nDisplayCount; }

void InputTest::SetUp() {
  TestClock::nNow = 1000;
  KInput::setClock(TestClock::read);
  KInput::setPointer(&pointer);
  RecordingHandler::events.clear();
}

// The pointer is a member of the fixture and dies with it, so KInput must let go of its address
// here. The simulated touch and the scale are reset because they would otherwise carry over into
// the next test.
void InputTest::TearDown() {
  KInput::cleanup();
  KInput::setTouchSimulation(false);
  KInput::setSimulatedTouch(0, 0);
  KInput::setSimulatedTouchDown(false);
  KInput::setMouseScale(1.0f);
  KInput::setPointer(nullptr);
  KInput::setClock(nullptr);
}

// Clearing comes first, since it would wipe fields set earlier; fields not assigned here keep
// their cleared values.
KEvent mouseRecord(int32_t nType, int32_t x, int32_t y, int32_t nButton) {
  KEvent event;
  KInput::clearEvent(&event, nType);
  event.mouseX = x;
  event.mouseY = y;
  event.buttonIndex = nButton;
  return event;
}

KEvent wheelRecord(int16_t nWheel, int32_t x, int32_t y) {
  KEvent event = mouseRecord(K_EVENT_WHEEL, x, y);
  event.wheel = nWheel;
  return event;
}

// The previous touch position and the mouse position are not parameters; a test that needs them
// sets them on the returned record.
KEvent touchRecord(int32_t nTouchType, int32_t x, int32_t y, int32_t nIndex, int32_t nCount, int32_t nCurrent) {
  KEvent event;
  KInput::clearEvent(&event, K_EVENT_TOUCH);
  event.touchType = nTouchType;
  event.touchX = x;
  event.touchY = y;
  event.touchIndex = nIndex;
  event.touchCount = nCount;
  event.touchCurrent = nCurrent;
  return event;
}
