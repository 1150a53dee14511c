/*
 * Feeds made-up mouse, touch and wheel records to a KGestureRecogniser and checks the swipe, zoom
 * and fling records it derives, then checks how a KGestureArea scrolls, zooms and eases back in
 * answer. Gesture records come out through RecordingHandler, whose shared list is compared as
 * text. An area is never passed to the recogniser: one that is alive when a record or tick is
 * processed takes part by itself. Time comes from TestClock::nNow, so it stands still until a test
 * moves it. Other tests skip the recogniser and call applyGesture, settle and getViewMatrix on an
 * area directly.
 */
#include <gtest/gtest.h>

#include <math.h>

#include <memory>

#include "render/KGestureArea.h"
#include "render/KGestureRecogniser.h"
#include "render/KInput.h"
#include "tests/render/input_test_support.h"

namespace {

// Expected lists of several lines are put in parentheses inside EXPECT_EQ, because the
// preprocessor splits macro arguments at commas between braces.
typedef std::vector<std::string> Lines;

// Each test gets its own recogniser, so no pressed button, running pinch or tick time carries over
// from one test to the next.
class GestureTest : public InputTest {
protected:
  void SetUp() override {
    InputTest::SetUp();
    // At this size a swipe begins 30 pixels from the press; the distances used in the tests below
    // depend on that.
    recogniser.setScreenSize(768, 1024);
  }

  // The record is taken by value so that a test can pass a temporary, although processInputEvent
  // wants a pointer. bRepairedUp marks a button-up whose position must not count as movement.
  void send(KEvent event, bool bRepairedUp = false) {
    recogniser.processInputEvent(&event, RecordingHandler::handle, bRepairedUp);
  }
  // The clock is set before the record is processed and keeps that time afterwards, so a later
  // plain send() happens at the same moment.
  void sendAt(int32_t nTime, KEvent event) {
    TestClock::nNow = nTime;
    send(event);
  }
  // One tick does two jobs: it ends a wheel zoom whose time has run out, and it lets the living
  // areas settle.
  void tickAt(int32_t nTime) {
    TestClock::nNow = nTime;
    recogniser.tick(RecordingHandler::handle);
  }
  // The handler's records of one type, described.
  Lines lines(int32_t nType) {
    Lines result;
    for (const KEvent &event : RecordingHandler::ofType(nType)) result.push_back(describeEvent(event));
    return result;
  }

  KGestureRecogniser recogniser;
};

// The game's areas: zoom 1 to 2.5, overshooting from 0.1 to 20.
std::unique_ptr<KGestureArea> makeArea(float x1 = 0, float y1 = 0, float x2 = 768, float y2 = 1024) {
  // The limits go in the order minimum, elastic minimum, maximum, elastic maximum. The content is
  // twice the default area in both directions. The caller must hold the pointer for as long as the
  // area should react to gestures.
  return std::unique_ptr<KGestureArea>(new KGestureArea(1536, 2048, x1, y1, x2, y2, 1.0f, 0.1f, 2.5f, 20.0f));
}

// The factor is added to the zoom, not multiplied: 0.5 takes a zoom of 1 to 1.5. The centre is in
// screen pixels and must lie inside an area for its zoom to change.
KEvent zoomRecord(float fFactor, int32_t x, int32_t y, int32_t nPhase = K_GESTURECONTINUES) {
  KEvent event;
  KInput::clearEvent(&event, K_EVENT_GESTURE_ZOOM);
  event.gestureType = nPhase;
  event.zoomFactor = fFactor;
  event.zoomCenterX = x;
  event.zoomCenterY = y;
  return event;
}

// The start point decides which areas the swipe belongs to; the deltas are screen pixels, which an
// area divides by its zoom before scrolling.
KEvent swipeRecord(int32_t nStartX, int32_t nStartY, int32_t dx, int32_t dy, int32_t nPhase = K_GESTURECONTINUES) {
  KEvent event;
  KInput::clearEvent(&event, K_EVENT_GESTURE_SWIPE);
  event.gestureType = nPhase;
  event.swipeStartX = nStartX;
  event.swipeStartY = nStartY;
  event.swipeDeltaX = dx;
  event.swipeDeltaY = dy;
  return event;
}

// Where the area's view matrix puts a content point, in screen pixels (the
// matrix works on negated y).
void screenOf(const KGestureArea &area, float x, float y, float &sx, float &sy) {
  KVector3 point = area.getViewMatrix().transformPoint({x, -y, 0.0f});
  sx = point.x;
  sy = -point.y;
}

// Turning the screen from 768 x 1024 to 1024 x 768 keeps the radius at 30, and 320 x 240 gets the
// same 15 as a size of 0 x 0, so small screens share a lower bound.
TEST_F(GestureTest, SwipeBeginsAtARadiusThatGrowsWithTheScreen) {
  struct Case {
    int32_t nWidth, nHeight;
    int32_t nBelow, nAt;  // largest move that sends nothing, smallest that swipes
  } cases[] = {
      {768, 1024, 29, 30}, {1024, 768, 29, 30}, {0, 0, 14, 15}, {320, 240, 14, 15}, {2000, 1500, 44, 45},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.nWidth << " x " << c.nHeight);
    // A new recogniser for each case, since no button-up is sent and the press would otherwise
    // still be held in the next one.
    KGestureRecogniser fresh;
    fresh.setScreenSize(c.nWidth, c.nHeight);
    RecordingHandler::events.clear();
    KEvent down = mouseRecord(K_EVENT_MOUSEDOWN, 100, 100, K_LBUTTON);
    KEvent below = mouseRecord(K_EVENT_MOUSEMOVE, 100 + c.nBelow, 100);
    KEvent at = mouseRecord(K_EVENT_MOUSEMOVE, 100 + c.nAt, 100);
    fresh.processInputEvent(&down, RecordingHandler::handle, false);
    fresh.processInputEvent(&below, RecordingHandler::handle, false);
    EXPECT_EQ(lines(K_EVENT_GESTURE_SWIPE), Lines());
    fresh.processInputEvent(&at, RecordingHandler::handle, false);
    // The first swipe record carries the whole movement since the press.
    EXPECT_EQ(lines(K_EVENT_GESTURE_SWIPE),
              Lines{"swipe begins from 100,100 by " + std::to_string(c.nAt) + ",0"});
  }
}

// The furthest point, (310, 320), is about 22.4 pixels from the press and so inside the radius of
// 30. The whole event list is checked, which rules out zooms and flings as well as swipes.
TEST_F(GestureTest, PressAndReleaseWithoutMovementSendNothing) {
  send(mouseRecord(K_EVENT_MOUSEDOWN, 300, 300, K_LBUTTON));
  send(mouseRecord(K_EVENT_MOUSEUP, 300, 300, K_LBUTTON));
  send(mouseRecord(K_EVENT_MOUSEDOWN, 300, 300, K_LBUTTON));
  send(mouseRecord(K_EVENT_MOUSEMOVE, 310, 310));
  send(mouseRecord(K_EVENT_MOUSEUP, 310, 320, K_LBUTTON));
  send(touchRecord(K_TOUCHBEGINS, 50, 50));
  send(touchRecord(K_TOUCHENDS, 50, 50));
  EXPECT_TRUE(RecordingHandler::events.empty());
}

// The start stays at the press while each delta counts from the record before: 0,40 then 10,10
// then 10,0 add up to the full movement of 20,50.
TEST_F(GestureTest, SwipeSendsDeltasSinceTheLastRecordAndEnds) {
  send(mouseRecord(K_EVENT_MOUSEDOWN, 100, 100, K_LBUTTON));
  send(mouseRecord(K_EVENT_MOUSEMOVE, 100, 140));
  send(mouseRecord(K_EVENT_MOUSEMOVE, 110, 150));
  send(mouseRecord(K_EVENT_MOUSEUP, 120, 150, K_LBUTTON));
  send(mouseRecord(K_EVENT_MOUSEMOVE, 500, 500));  // no candidate any more
  EXPECT_EQ(lines(K_EVENT_GESTURE_SWIPE), (Lines{"swipe begins from 100,100 by 0,40",
                                                 "swipe continues from 100,100 by 10,10",
                                                 "swipe ends from 100,100 by 10,0"}));
}

// The release at (300, 260) would otherwise add a jump of 200,120 to the swipe; a repaired
// button-up ends it where the last move left it.
TEST_F(GestureTest, RepairedButtonUpEndsWithZeroDeltas) {
  send(mouseRecord(K_EVENT_MOUSEDOWN, 100, 100, K_LBUTTON));
  send(mouseRecord(K_EVENT_MOUSEMOVE, 100, 140));
  send(mouseRecord(K_EVENT_MOUSEUP, 300, 260, K_LBUTTON), true);
  EXPECT_EQ(lines(K_EVENT_GESTURE_SWIPE),
            (Lines{"swipe begins from 100,100 by 0,40", "swipe ends from 100,100 by 0,0"}));
}

TEST_F(GestureTest, SwipeThatBeginsAndEndsInOneRecordStillEnds) {
  // A touch, and a button-up whose moves the window never reported: the area
  // must not stay swiping.
  const KEvent ends[][2] = {
      {touchRecord(K_TOUCHBEGINS, 100, 100), touchRecord(K_TOUCHENDS, 100, 140)},
      {mouseRecord(K_EVENT_MOUSEDOWN, 100, 100, K_LBUTTON), mouseRecord(K_EVENT_MOUSEUP, 100, 140, K_LBUTTON)},
  };
  // The area has to be alive while the records are sent, or its swiping flag would prove nothing.
  auto area = makeArea();
  for (const auto &pair : ends) {
    RecordingHandler::events.clear();
    send(pair[0]);
    send(pair[1]);
    // This end carries neither start nor movement, as the begin record already holds all 40
    // pixels.
    EXPECT_EQ(lines(K_EVENT_GESTURE_SWIPE),
              (Lines{"swipe begins from 100,100 by 0,40", "swipe ends from 0,0 by 0,0"}));
    EXPECT_FALSE(area->_bSwiping);
  }
}

// A wheel delta of 120 is a step of 0.1, so -240 gives -0.2. Every notch restarts the wait: after
// the one at 1200 the zoom still runs at 1449 and ends at 1450.
TEST_F(GestureTest, WheelNotchesZoomAndEnd250MillisecondsAfterTheLast) {
  sendAt(1000, wheelRecord(120, 300, 400));
  sendAt(1100, wheelRecord(120, 300, 400));
  sendAt(1200, wheelRecord(120, 310, 400));
  tickAt(1449);
  EXPECT_EQ(lines(K_EVENT_GESTURE_ZOOM), (Lines{"zoom begins 0.1 at 300,400", "zoom continues 0.1 at 300,400",
                                                "zoom continues 0.1 at 310,400"}));
  tickAt(1450);
  tickAt(2000);
  EXPECT_EQ(lines(K_EVENT_GESTURE_ZOOM).back(), "zoom ends 0 at 310,400");
  // Three notches and one end: the tick at 2000 must not send a second end.
  EXPECT_EQ(lines(K_EVENT_GESTURE_ZOOM).size(), 4u);

  RecordingHandler::events.clear();
  sendAt(3000, wheelRecord(-240, 5, 6));
  EXPECT_EQ(lines(K_EVENT_GESTURE_ZOOM), Lines{"zoom begins -0.2 at 5,6"});
}

// An elastic area shrinks a step by how far its target overshoots. From 1.0 by -0.5 the target is
// 0.5, so the step is scaled by (0.5 - 0.1) / (1 - 0.1) and the zoom becomes about 0.778. A target
// past the elastic limit, such as 2.5 + 20, takes no step at all, while a rigid area just stops at
// 1 or 2.5.
TEST_F(GestureTest, ZoomStepsSlowDownBeyondTheLimitsOfElasticAreasOnly) {
  struct Case {
    float fZoom, fFactor;
    float fElastic, fRigid;  // zoom afterwards
  } cases[] = {
      {2.5f, 1.0f, 2.5f + 1.0f * (20.0f - 3.5f) / 17.5f, 2.5f},  // about 3.443
      {1.0f, 0.5f, 1.5f, 1.5f},                                  // within the limits
      {1.0f, -0.5f, 1.0f - 0.5f * (0.5f - 0.1f) / 0.9f, 1.0f},   // below the minimum
      {1.0f, -1.0f, 1.0f, 1.0f},                                 // below the elastic minimum
      {2.5f, 20.0f, 2.5f, 2.5f},                                 // beyond the elastic maximum
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.fZoom << " + " << c.fFactor);
    auto elastic = makeArea(), rigid = makeArea();
    rigid->_bElastic = false;
    elastic->_fZoom = rigid->_fZoom = c.fZoom;
    KEvent zoom = zoomRecord(c.fFactor, 384, 512);
    elastic->applyGesture(&zoom);
    rigid->applyGesture(&zoom);
    EXPECT_NEAR(elastic->_fZoom, c.fElastic, 1e-5f);
    EXPECT_NEAR(rigid->_fZoom, c.fRigid, 1e-5f);
  }
  // The first case again with a plain figure, which doesn't lean on the formula in the table.
  auto area = makeArea();
  area->_fZoom = 2.5f;
  KEvent zoom = zoomRecord(1.0f, 384, 512);
  area->applyGesture(&zoom);
  EXPECT_NEAR(area->_fZoom, 3.443f, 0.001f);
}

// The centre (300, 400) lies 100 pixels above the middle of the area, so a change of zoom alone
// would shift the point. Going from 1.5 to 2.0 must therefore move _fScrollY from 30 to about
// 13.3. The zooms reached, 2.0, 1.7 and 2.4, stay within the limits, so no step is damped.
TEST_F(GestureTest, ZoomKeepsTheContentPointUnderItsCentre) {
  KGestureArea area(1000, 1500, 100, 200, 500, 800, 1.0f, 0.1f, 2.5f, 20.0f);
  area._fScrollX = 50;
  area._fScrollY = 30;
  area._fZoom = 1.5f;
  // The content point under the centre, found from the view itself.
  KVector3 content = area.getViewMatrix().inverse().transformPoint({300.0f, -400.0f, 0.0f});
  for (float fFactor : {0.5f, -0.3f, 0.7f}) {
    KEvent zoom = zoomRecord(fFactor, 300, 400);
    area.applyGesture(&zoom);
    float sx, sy;
    screenOf(area, content.x, -content.y, sx, sy);
    EXPECT_NEAR(sx, 300.0f, 1e-3f) << fFactor;
    EXPECT_NEAR(sy, 400.0f, 1e-3f) << fFactor;
  }
  // A zoom centred outside the area leaves it alone but still ends its zoom.
  float fZoom = area._fZoom;
  // x = 600 is past the area's right edge at 500. The end must still clear _bZooming, because
  // settle() does nothing while that flag is set.
  KEvent outside = zoomRecord(0.5f, 600, 400, K_GESTUREENDS);
  area._bZooming = true;
  area.applyGesture(&outside);
  EXPECT_EQ(area._fZoom, fZoom);
  EXPECT_FALSE(area._bZooming);
}

// Zooming works about the middle of the area. With scroll 50, zoom 2 and x = 150 the sum is (150 -
// 50) x 2 + (100 + 200 - 400) = 100. The vertical works alike with y1 and half the height.
TEST_F(GestureTest, ViewMatrixPlacesContentByScrollAndZoom) {
  // On screen, content point p lands at (p - scroll) x zoom + (x1 + hw - hw x zoom).
  struct Case {
    float fScrollX, fScrollY, fZoom, x, y, fScreenX, fScreenY;
  } cases[] = {
      {0, 0, 1, 0, 0, 100, 200},     {50, 30, 1, 150, 130, 200, 300}, {50, 30, 2, 150, 130, 100, 100},
      {0, 0, 0.5f, 400, 600, 400, 650}, {-20, 10, 3, 0, 10, -240, -400},
  };
  KGestureArea area(1000, 1500, 100, 200, 500, 800, 1.0f, 0.1f, 2.5f, 20.0f);
  for (const Case &c : cases) {
    area._fScrollX = c.fScrollX;
    area._fScrollY = c.fScrollY;
    area._fZoom = c.fZoom;
    float sx, sy;
    screenOf(area, c.x, c.y, sx, sy);
    EXPECT_NEAR(sx, c.fScreenX, 1e-3f);
    EXPECT_NEAR(sy, c.fScreenY, 1e-3f);
  }
}

// Each tick closes a fifth of the gap to the minimum zoom of 1: 0.5 becomes 0.6, then 0.68. The
// snap looks at the gap before stepping: at 0.9463 it is 0.0537 and the zoom still eases, at
// 0.9571 it is 0.0429 and the zoom goes straight to 1.
TEST_F(GestureTest, SettleEasesZoomBackInFifthsAndSnapsWithin005) {
  auto area = makeArea();
  area->_fZoom = 0.5f;
  tickAt(TestClock::nNow);  // the first tick has no elapsed time
  EXPECT_EQ(area->_fZoom, 0.5f);
  const float steps[] = {0.6f,     0.68f,     0.744f,     0.7952f,      0.83616f,       0.868928f,
                         0.8951424f, 0.91611392f, 0.932891136f, 0.9463129088f, 0.95705032704f, 1.0f};
  for (float fExpected : steps) {
    tickAt(TestClock::nNow + 16);
    EXPECT_NEAR(area->_fZoom, fExpected, 1e-5f);
  }
  tickAt(TestClock::nNow + 16);
  EXPECT_EQ(area->_fZoom, 1.0f);
}

// Either flag alone holds settling back, so an area isn't pulled away from under a finger that is
// still overshooting.
TEST_F(GestureTest, SettleWaitsForTimeAndForTheGestureToEnd) {
  auto area = makeArea();
  area->_fZoom = 0.5f;
  area->settle(0);
  EXPECT_EQ(area->_fZoom, 0.5f);
  area->_bSwiping = true;
  area->settle(16);
  EXPECT_EQ(area->_fZoom, 0.5f);
  area->_bSwiping = false;
  area->_bZooming = true;
  area->settle(16);
  EXPECT_EQ(area->_fZoom, 0.5f);

  // Scroll beyond the content's left edge comes back a fifth at a time and
  // snaps once within a pixel.
  area->_bZooming = false;
  area->_fZoom = 1.0f;
  area->_fScrollX = -100.0f;
  area->settle(16);
  EXPECT_NEAR(area->_fScrollX, -80.0f, 1e-4f);
  // From -80 the overshoot shrinks by a fifth per call and drops below one pixel after 20 more, so
  // 40 calls are ample and the exact comparison with 0 holds.
  for (int i = 0; i < 40; i++) area->settle(16);
  EXPECT_EQ(area->_fScrollX, 0.0f);
}

TEST_F(GestureTest, SwipeScrollsAreasItStartsIn) {
  // The third area begins at x = 800, so a press at 400 misses it.
  auto elastic = makeArea(), rigid = makeArea(), elsewhere = makeArea(800, 0, 1600, 1024);
  rigid->_bElastic = false;
  elastic->_fScrollX = rigid->_fScrollX = 100.0f;
  elastic->_fZoom = rigid->_fZoom = 2.0f;
  send(mouseRecord(K_EVENT_MOUSEDOWN, 400, 400, K_LBUTTON));
  send(mouseRecord(K_EVENT_MOUSEMOVE, 360, 400));  // content moves left: scroll grows by 40 / zoom
  EXPECT_NEAR(elastic->_fScrollX, 120.0f, 1e-4f);
  EXPECT_NEAR(rigid->_fScrollX, 120.0f, 1e-4f);
  EXPECT_TRUE(elastic->_bSwiping);
  EXPECT_EQ(elsewhere->_fScrollX, 0.0f);
  EXPECT_FALSE(elsewhere->_bSwiping);

  // Pulled beyond the left edge: the rigid area stops at its limit, the
  // elastic one follows less the further it overshoots.
  send(mouseRecord(K_EVENT_MOUSEMOVE, 360 + 800, 400));
  // The drag asks for 800 / 2 = 400, from 120 to -280. The rigid area takes none of this step and
  // keeps 120.
  EXPECT_NEAR(rigid->_fScrollX, 120.0f, 1e-4f);
  // The elastic area scales the step by (768 - 280) / 768, about 0.635, and ends near -134.2.
  EXPECT_NEAR(elastic->_fScrollX, 120.0f - 400.0f * (768.0f - 280.0f) / 768.0f, 1e-3f);
  send(mouseRecord(K_EVENT_MOUSEUP, 1160, 400, K_LBUTTON));
  EXPECT_FALSE(elastic->_bSwiping);
  EXPECT_FALSE(rigid->_bSwiping);
}

// A zoom record goes out once the second finger's position has arrived, not after the first one's.
// Its factor is the new distance over the previous one, minus 1: 200 / 100 - 1 = 1, then 141.4 /
// 200 - 1 = -0.2929. Dropping to one touch ends the zoom at the last midpoint.
TEST_F(GestureTest, PinchZoomsFromTheDistanceRatioAboutTheMidpoint) {
  send(touchRecord(K_TOUCHBEGINS, 100, 100, 0, 2, 2));
  send(touchRecord(K_TOUCHBEGINS, 200, 100, 1, 2, 2));
  send(touchRecord(K_TOUCHCONTINUES, 50, 100, 0, 2, 2));
  send(touchRecord(K_TOUCHCONTINUES, 250, 100, 1, 2, 2));
  send(touchRecord(K_TOUCHCONTINUES, 100, 100, 0, 2, 2));
  send(touchRecord(K_TOUCHCONTINUES, 200, 200, 1, 2, 2));
  send(touchRecord(K_TOUCHENDS, 200, 200, 0, 1, 1));
  EXPECT_EQ(lines(K_EVENT_GESTURE_ZOOM),
            (Lines{"zoom begins 0 at 150,100", "zoom continues 1 at 150,100",
                   "zoom continues -0.2929 at 150,150",
                   "zoom ends 0 at 150,150"}));
}

TEST_F(GestureTest, PinchEndsARunningSwipeFirst) {
  send(touchRecord(K_TOUCHBEGINS, 100, 100));
  send(touchRecord(K_TOUCHCONTINUES, 100, 150));
  send(touchRecord(K_TOUCHCONTINUES, 100, 150, 0, 2, 2));
  send(touchRecord(K_TOUCHBEGINS, 300, 150, 1, 2, 2));
  send(touchRecord(K_TOUCHCANCELLED, 300, 150, 1, 2, 2));
  // Taken from the full list rather than by type, so that the order between swipe and zoom records
  // is checked: the swipe's end must come before the zoom's begin. Other types are left out.
  Lines gestures;
  for (const std::string &line : RecordingHandler::describe())
    if (line.compare(0, 5, "swipe") == 0 || line.compare(0, 4, "zoom") == 0) gestures.push_back(line);
  EXPECT_EQ(gestures, (Lines{"swipe begins from 100,100 by 0,50", "swipe ends from 0,0 by 0,0",
                             "zoom begins 0 at 200,150", "zoom continues 0 at 200,150", "zoom ends 0 at 200,150"}));
}

// Angles follow the screen's downward y, so a move down is 90 and a move up 270. The offset (-40,
// -30) is exactly 50 pixels long and points to 180 + 36.9 = 216.9.
TEST_F(GestureTest, FlingNeedsFiftyPixelsAndReportsItsDirection) {
  struct Case {
    int32_t dx, dy;
    const char *lpszAngle;  // null: no fling
  } cases[] = {
      {50, 0, "0"}, {0, 50, "90"}, {-50, 0, "180"}, {0, -50, "270"}, {-40, -30, "216.9"}, {49, 0, nullptr},
      {35, 35, nullptr},  // 49.5 pixels
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
    RecordingHandler::events.clear();
    sendAt(1000, mouseRecord(K_EVENT_MOUSEDOWN, 200, 200, K_LBUTTON));
    // Multiplying before dividing makes the fifth move land exactly on the offset, even for 49,
    // whose earlier steps are rounded down. The moves run from 1010 to 1050, which gives the 40
    // ms; the release at 1100 adds nothing.
    for (int i = 1; i <= 5; i++) sendAt(1000 + 10 * i, mouseRecord(K_EVENT_MOUSEMOVE, 200 + c.dx * i / 5, 200 + c.dy * i / 5));
    sendAt(1100, mouseRecord(K_EVENT_MOUSEUP, 200 + c.dx, 200 + c.dy, K_LBUTTON));
    if (!c.lpszAngle) {
      EXPECT_EQ(lines(K_EVENT_GESTURE_FLING), Lines());
      continue;
    }
    // Timed from the first movement; the same record ends it at the release.
    std::string angle = c.lpszAngle;
    EXPECT_EQ(lines(K_EVENT_GESTURE_FLING), (Lines{"fling begins 1 touches angle " + angle + " after 40 ms",
                                                   "fling ends 1 touches angle " + angle + " after 40 ms"}));
  }
}

TEST_F(GestureTest, FlingGoesToTheHandlerOnly) {
  auto area = makeArea();
  send(mouseRecord(K_EVENT_MOUSEDOWN, 10, 10, K_LBUTTON));
  send(mouseRecord(K_EVENT_MOUSEUP, 10, 10, K_LBUTTON));
  send(touchRecord(K_TOUCHBEGINS, 100, 100, 0, 2, 2));
  send(touchRecord(K_TOUCHBEGINS, 200, 100, 1, 2, 2));
  send(touchRecord(K_TOUCHCONTINUES, 100, 160, 0, 2, 2));
  send(touchRecord(K_TOUCHCONTINUES, 200, 160, 1, 2, 2));
  // Both fingers move 60 pixels down without the clock advancing, hence 0 ms. Their distance stays
  // 100, so the pinch that runs alongside has a factor of 0.
  EXPECT_EQ(lines(K_EVENT_GESTURE_FLING), Lines{"fling begins 2 touches angle 90 after 0 ms"});
  // A third finger changes the count: the fling ends.
  send(touchRecord(K_TOUCHBEGINS, 300, 100, 2, 3, 3));
  EXPECT_EQ(lines(K_EVENT_GESTURE_FLING).back(), "fling ends 2 touches angle 90 after 0 ms");
  EXPECT_EQ(area->_fScrollX, 0.0f);
  EXPECT_EQ(area->_fZoom, 1.0f) << "the pinch of equal spread changes nothing";
}

TEST_F(GestureTest, TouchesBeyondEightAreIgnored) {
  // Out-of-range indices and oversized sets must not reach past the eight
  // tracked positions, nor the two that pinch reads.
  const int32_t values[] = {-1, 2, 7, 8, 9, 1000, INT32_MIN, INT32_MAX};
  for (int32_t nIndex : values)
    for (int32_t nCount : values)
      for (int32_t nCurrent : {0, 1, 2, 9}) {
        // Index and count double as x and y here, so the positions reach the int32_t extremes too.
        send(touchRecord(K_TOUCHBEGINS, nIndex, nCount, nIndex, nCount, nCurrent));
        send(touchRecord(K_TOUCHCONTINUES, 500, 500, nIndex, nCount, nCurrent));
      }
  EXPECT_EQ(lines(K_EVENT_GESTURE_FLING), Lines());
}

// The recogniser keeps following the swipe while the area is disabled. Once enabled, the area
// joins in again at the next continuing record, without needing a new begin.
TEST_F(GestureTest, DisablingOrRestingAnAreaDropsItsGesture) {
  auto area = makeArea();
  send(mouseRecord(K_EVENT_MOUSEDOWN, 400, 400, K_LBUTTON));
  send(mouseRecord(K_EVENT_MOUSEMOVE, 360, 400));
  ASSERT_TRUE(area->_bSwiping);
  area->setEnabled(false);
  EXPECT_FALSE(area->_bEnabled);
  EXPECT_FALSE(area->_bSwiping);
  float fScroll = area->_fScrollX;
  send(mouseRecord(K_EVENT_MOUSEMOVE, 300, 400));
  EXPECT_EQ(area->_fScrollX, fScroll) << "a disabled area ignores gestures";
  area->setEnabled(true);
  send(mouseRecord(K_EVENT_MOUSEMOVE, 260, 400));
  EXPECT_GT(area->_fScrollX, fScroll);
  EXPECT_TRUE(area->_bSwiping);

  sendAt(2000, wheelRecord(120, 400, 400));
  ASSERT_TRUE(area->_bZooming);
  // Scroll and zoom return at once, without easing, and the area stays enabled.
  area->putAtRest();
  EXPECT_FALSE(area->_bSwiping);
  EXPECT_FALSE(area->_bZooming);
  EXPECT_EQ(area->_fScrollX, 0.0f);
  EXPECT_EQ(area->_fScrollY, 0.0f);
  EXPECT_EQ(area->_fZoom, 1.0f);
  EXPECT_TRUE(area->_bEnabled);
}

// Equal limits make the span that damping divides by zero, and a zoom of 0 would break the
// division of swipe deltas. One area takes all four factors in turn, so each starts from the state
// the last one left.
TEST_F(GestureTest, DegenerateAreasNeverDivideByZero) {
  // Zero content, equal zoom limits, and minimum zooms of 0 or below.
  struct Case {
    float fWidth, fHeight, fMin, fElasticMin, fMax, fElasticMax;
  } cases[] = {
      {0, 0, 1, 0.1f, 2.5f, 20}, {1536, 2048, 1, 1, 1, 1}, {1536, 2048, 0, 0, 2.5f, 20},
      {1536, 2048, -1, -2, 2.5f, 20}, {0, 0, 0, 0, 0, 0},
  };
  for (const Case &c : cases) {
    KGestureArea area(c.fWidth, c.fHeight, 0, 0, 768, 1024, c.fMin, c.fElasticMin, c.fMax, c.fElasticMax);
    for (float fFactor : {-1.0f, -0.5f, 0.5f, 3.0f}) {
      KEvent zoom = zoomRecord(fFactor, 300, 300);
      KEvent swipe = swipeRecord(300, 300, 500, -700);
      area.applyGesture(&zoom);
      area.applyGesture(&swipe);
      // The records sent are continuing ones and no end follows, so the flags are cleared by hand;
      // otherwise settle() would return without doing its arithmetic.
      area._bZooming = area._bSwiping = false;
      area.settle(16);
      EXPECT_GT(area._fZoom, 0.0f);
      EXPECT_TRUE(isfinite(area._fZoom) && isfinite(area._fScrollX) && isfinite(area._fScrollY))
          << area._fZoom << " " << area._fScrollX << " " << area._fScrollY;
      KMatrix view = area.getViewMatrix();
      for (float fValue : view.m) EXPECT_TRUE(isfinite(fValue));
    }
  }
}

}  // namespace
