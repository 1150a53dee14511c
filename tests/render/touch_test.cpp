/*
 * Checks that mouse records are turned into a single simulated touch, and that this touch in turn
 * produces the mouse events a page would expect. Most cases feed records through the fixture's
 * window(), let time pass with flip(), and compare the recorded handler calls as lines of text.
 * The order of those lines is part of what is checked. The last case goes through KWindow and
 * KInput instead of the fixture's own simulation.
 */
#include <gtest/gtest.h>

#include "render/KInput.h"
#include "render/KTouchSimulation.h"
#include "render/KWindow.h"
#include "tests/render/input_test_support.h"

namespace {

typedef std::vector<std::string> Lines;

// A touch that has just begun has no earlier position, which is shown as -1,-1.
const char *kBegins10_20 = "touch begins 10,20 from -1,-1 (0 of 1, 1 down) mouse 0,0";

// Each test gets its own simulation, so no finger or pending release carries over from one test to
// the next.
class TouchTest : public InputTest {
protected:
  // What the window procedure does with one of its records while touch is
  // simulated: convert, hand to the handler, then the follow-up records.
  void window(KEvent event) {
    // The record is rewritten in place. The conversion may also call the handler itself, which is
    // how a double tap or an overdue release comes out ahead of the touch it precedes.
    simulation.convertMouseToTouch(&event, RecordingHandler::handle);
    // A dropped record becomes K_EVENT_NULL and must reach neither the handler nor the follow-up
    // step.
    if (event.type == K_EVENT_NULL) return;
    RecordingHandler::handle(&event);
    simulation.sendTouchMouseEvents(&event, RecordingHandler::handle);
  }
  void click(int32_t x, int32_t y) {
    window(mouseRecord(K_EVENT_MOUSEDOWN, x, y, K_LBUTTON));
    window(mouseRecord(K_EVENT_MOUSEUP, x, y, K_LBUTTON));
  }
  // A frame flip nElapsed milliseconds after the previous one.
  void flip(int32_t nElapsed) {
    // Two measures of time move together here: the clock, which the double-tap interval depends
    // on, and the elapsed time given to tick, which the delayed release counts. Tests that add to
    // nNow alone move only the clock.
    TestClock::nNow += nElapsed;
    simulation.tick(nElapsed, RecordingHandler::handle);
  }
  // Hands over the lines recorded so far and empties the record, so each expectation covers only
  // what happened since the last call.
  Lines take() {
    Lines lines = RecordingHandler::describe();
    RecordingHandler::events.clear();
    return lines;
  }

  KTouchSimulation simulation;
};

TEST_F(TouchTest, ClickBecomesATouchAndTheReleaseFollows20MillisecondsLater) {
  window(mouseRecord(K_EVENT_MOUSEDOWN, 10, 20, K_LBUTTON));
  window(mouseRecord(K_EVENT_MOUSEMOVE, 15, 26));
  window(mouseRecord(K_EVENT_MOUSEUP, 16, 27, K_LBUTTON));
  // The press and the move are followed by their mouse events at once, but the end of the touch is
  // not: its mouse-up is still waiting.
  EXPECT_EQ(take(), (Lines{kBegins10_20, "down 10,20 button 1", "move 10,20 button 0",
                           "touch continues 15,26 from 10,20 (0 of 1, 1 down) mouse 0,0", "move 15,26 button 0",
                           "touch ends 16,27 from 15,26 (0 of 1, 1 down) mouse 0,0"}));
  flip(19);
  EXPECT_EQ(take(), Lines());
  // The wait is 19 + 0 + 1 = 20. Were the -5 counted, the sum would be 15 and the release would
  // not come on the next flip.
  flip(-5);  // a clock that went back gives no time
  flip(1);
  // After the mouse-up, a move to -1000,-1000 takes the mouse away from where the finger was
  // lifted.
  EXPECT_EQ(take(), (Lines{"up 16,27 button 1", "move -1000,-1000 button 1"}));
  flip(100);
  EXPECT_EQ(take(), Lines());
}

TEST_F(TouchTest, OtherButtonsAndMovesWithoutTheFingerAreDropped) {
  window(mouseRecord(K_EVENT_MOUSEMOVE, 5, 5));
  for (int32_t nButton : {K_RBUTTON, K_MBUTTON}) {
    window(mouseRecord(K_EVENT_MOUSEDOWN, 5, 5, nButton));
    window(mouseRecord(K_EVENT_DBLCLICK, 5, 5, nButton));
    window(mouseRecord(K_EVENT_MOUSEUP, 5, 5, nButton));
  }
  window(mouseRecord(K_EVENT_MOUSEUP, 5, 5, K_LBUTTON));
  // Waiting well past 20 ms shows that the lone left release above did not schedule a mouse-up
  // either.
  flip(50);
  EXPECT_EQ(take(), Lines());
  // Records that are not the mouse's pass unchanged, deactivation included
  // while no finger is down.
  window(mouseRecord(K_EVENT_KEYDOWN, 5, 5));
  window(mouseRecord(K_EVENT_DEACTIVATED, 5, 5));
  EXPECT_EQ(take(), (Lines{"type 6", "type 14"}));
}

TEST_F(TouchTest, TwoTapsWithin500MillisecondsMakeADoubleTap) {
  click(10, 20);
  flip(20);
  // Only the clock moves, 20 + 280 = 300 ms in all, so no further frame is ticked.
  TestClock::nNow += 280;  // the second press comes 300 ms after the first
  take();
  window(mouseRecord(K_EVENT_DBLCLICK, 10, 20, K_LBUTTON));
  EXPECT_EQ(take(), (Lines{"dbltap 10,20", kBegins10_20, "down 10,20 button 1", "move 10,20 button 0",
                           "dblclick 10,20 button 1"}));
  window(mouseRecord(K_EVENT_MOUSEUP, 10, 20, K_LBUTTON));
  flip(20);
  TestClock::nNow += 280;
  take();
  // A third tap starts afresh.
  window(mouseRecord(K_EVENT_MOUSEDOWN, 10, 20, K_LBUTTON));
  // This press also comes 300 ms after the one before, but that one already completed a pair, so
  // no dbltap appears.
  EXPECT_EQ(take(), (Lines{kBegins10_20, "down 10,20 button 1", "move 10,20 button 0"}));
  window(mouseRecord(K_EVENT_MOUSEUP, 10, 20, K_LBUTTON));
  flip(20);
  // 20 + 480 is exactly 500 ms after the third press, which shows that the limit itself is
  // excluded.
  TestClock::nNow += 480;
  take();
  // 500 ms is too late.
  window(mouseRecord(K_EVENT_MOUSEDOWN, 10, 20, K_LBUTTON));
  EXPECT_EQ(take(), (Lines{kBegins10_20, "down 10,20 button 1", "move 10,20 button 0"}));
}

TEST_F(TouchTest, APressFlushesAPendingReleaseFirst) {
  click(10, 20);
  take();
  window(mouseRecord(K_EVENT_MOUSEDOWN, 30, 40, K_LBUTTON));
  // The late mouse-up of the first tap comes before anything of the second, so the handler never
  // sees two presses in a row. A plain mouse-down 20 pixels away still makes a double tap: neither
  // the kind of record nor the distance prevents it.
  EXPECT_EQ(take(), (Lines{"up 10,20 button 1", "move -1000,-1000 button 1", "dbltap 30,40",
                           "touch begins 30,40 from -1,-1 (0 of 1, 1 down) mouse 0,0", "down 30,40 button 1",
                           "move 30,40 button 0", "dblclick 30,40 button 1"}));
  flip(100);
  EXPECT_EQ(take(), Lines()) << "the flushed release is not sent again";
}

TEST_F(TouchTest, APressWhileTheFingerIsDownLiftsItWhereItLastWas) {
  window(mouseRecord(K_EVENT_MOUSEDOWN, 10, 20, K_LBUTTON));
  window(mouseRecord(K_EVENT_MOUSEMOVE, 15, 25));
  // Passing the 500 ms limit keeps the second press from being taken as a double tap.
  TestClock::nNow += 600;
  take();
  // The release of the first press was lost: the mouse-up goes where the
  // finger was, never to an unset position.
  window(mouseRecord(K_EVENT_MOUSEDOWN, 30, 40, K_LBUTTON));
  EXPECT_EQ(take(), (Lines{"up 15,25 button 1", "move -1000,-1000 button 1",
                           "touch begins 30,40 from -1,-1 (0 of 1, 1 down) mouse 0,0", "down 30,40 button 1",
                           "move 30,40 button 0"}));
}

TEST_F(TouchTest, LosingActivationEndsTheTouch) {
  window(mouseRecord(K_EVENT_MOUSEDOWN, 10, 20, K_LBUTTON));
  take();
  window(mouseRecord(K_EVENT_DEACTIVATED, 11, 21));
  // Deactivation takes the place of the lost button release, and the touch ends at that record's
  // position. The move that follows is dropped, while the mouse-up still comes 20 ms later.
  EXPECT_EQ(take(), Lines{"touch ends 11,21 from 10,20 (0 of 1, 1 down) mouse 0,0"});
  window(mouseRecord(K_EVENT_MOUSEMOVE, 12, 22));
  flip(20);
  EXPECT_EQ(take(), (Lines{"up 11,21 button 1", "move -1000,-1000 button 1"}));
}

TEST_F(TouchTest, WithoutAHandlerNothingIsSent) {
  KEvent down = mouseRecord(K_EVENT_MOUSEDOWN, 10, 20, K_LBUTTON);
  simulation.convertMouseToTouch(&down, nullptr);
  simulation.sendTouchMouseEvents(&down, nullptr);
  KEvent up = mouseRecord(K_EVENT_MOUSEUP, 10, 20, K_LBUTTON);
  simulation.convertMouseToTouch(&up, nullptr);
  simulation.sendTouchMouseEvents(&up, nullptr);
  simulation.tick(50, nullptr);
  // The records are still converted in place; a null handler only suppresses the sending.
  EXPECT_EQ(describeEvent(down), kBegins10_20);
  EXPECT_EQ(up.touchType, K_TOUCHENDS);
}

// The window's operations drive the shared simulation and make each touch
// the input layer's pointer.
TEST_F(TouchTest, WindowOperationsFeedTheInputLayer) {
  TestWindow testWindow(768, 1024);
  KInput::initialize(&testWindow);
  KInput::setTouchSimulation(true);
  // The real cursor is put far from the touches, so the last check can tell the two positions
  // apart.
  pointer.nClientX = 700;
  KEvent down = mouseRecord(K_EVENT_MOUSEDOWN, 30, 40, K_LBUTTON);
  KWindow::convertMouseToTouch(&down, RecordingHandler::handle);
  // The pointer already follows the touch after the conversion alone, before the follow-up events
  // are sent.
  EXPECT_EQ(KInput::getMouseX(), 30);
  EXPECT_EQ(KInput::getMouseY(), 40);
  EXPECT_TRUE(KInput::getLeftButton());
  KWindow::sendTouchMouseEvents(&down, RecordingHandler::handle);
  KEvent up = mouseRecord(K_EVENT_MOUSEUP, 35, 45, K_LBUTTON);
  KWindow::convertMouseToTouch(&up, RecordingHandler::handle);
  EXPECT_FALSE(KInput::getLeftButton());
  EXPECT_EQ(KInput::getMouseX(), 35);
  KWindow::sendTouchMouseEvents(&up, RecordingHandler::handle);
  KWindow::tickTouchSimulation(20, RecordingHandler::handle);
  // No touch lines appear because this test does not pass the converted records to the handler;
  // only the follow-up events reach it.
  EXPECT_EQ(take(), (Lines{"down 30,40 button 1", "move 30,40 button 0", "up 35,45 button 1",
                           "move -1000,-1000 button 1"}));
  EXPECT_EQ(KInput::getCursorX(), 700) << "the cursor ignores touch simulation";
}

}  // namespace
