/*
 * Holds the constants to fixed numbers and KEvent to a fixed field order, so that a renumbered
 * constant or a moved field fails here. The first test walks a table that pairs each listed
 * constant with its number; the second compares the offsets of neighbouring fields and then the
 * sizes of five of them. Neither needs a window or a device.
 */
#include <gtest/gtest.h>

#include <stddef.h>

#include "render/KEvent.h"
#include "render/KGraphic.h"
#include "render/KWindow.h"

namespace {

// One table row: the constant's name for the failure message, its compiled value and the number it
// must keep.
struct Constant {
  const char *lpszName;
  long nValue;
  long nExpected;
};
// Writes a name once and uses it twice: K(K_EVENT_WHEEL, 11) gives "K_EVENT_WHEEL", its value as a
// long, and 11. The cast lets constants of different types share one table.
#define K(name, expected) {#name, (long)(name), expected}

// Scripts and stored data use these numbers.
TEST(EventRecord, EveryConstantHasItsNumber) {
  // Numbers are unique only within a group: K_TOUCHBEGINS and K_GESTUREBEGINS are both 0, and
  // K_KEY_NONE shares 102 with K_EVENT_LOW_MEMORY. The event numbers have gaps, such as 4, 9, 10
  // and 110, so they cannot be left to automatic numbering. A constant is checked only if it has a
  // row.
  const Constant constants[] = {
      K(K_EVENT_NULL, 0), K(K_EVENT_MOUSEMOVE, 1), K(K_EVENT_MOUSEUP, 2), K(K_EVENT_MOUSEDOWN, 3),
      K(K_EVENT_CHAR, 5), K(K_EVENT_KEYDOWN, 6), K(K_EVENT_KEYUP, 7), K(K_EVENT_DBLCLICK, 8),
      K(K_EVENT_WHEEL, 11), K(K_EVENT_CONTEXTMENU, 12), K(K_EVENT_ACTIVATED, 13), K(K_EVENT_DEACTIVATED, 14),
      K(K_EVENT_MONITORPOWEROFF, 15), K(K_EVENT_UNICHAR, 50), K(K_EVENT_TOUCH, 100), K(K_EVENT_ACCEL, 101),
      K(K_EVENT_LOW_MEMORY, 102), K(K_EVENT_ORIENTATION, 103), K(K_EVENT_SONGPICKER, 104),
      K(K_EVENT_TEXTFIELD, 105), K(K_EVENT_DBLTAP, 106), K(K_EVENT_DRAW_DECORATIONS, 107),
      K(K_EVENT_IOS_GAMECENTER, 108), K(K_EVENT_IOS_MAILCOMPOSER, 109), K(K_EVENT_GESTURE_SWIPE, 111),
      K(K_EVENT_GESTURE_ZOOM, 112), K(K_EVENT_KEYBOARD_DISMISS, 113), K(K_EVENT_ACHIEVEMENT_STATUS, 114),
      K(K_EVENT_LEADERBOARD_SCORE, 115), K(K_EVENT_VIDEO_ENDED, 116), K(K_EVENT_GESTURE_FLING, 117),
      K(K_EVENT_RELOAD_ASSETS, 118), K(K_EVENT_SCREENSAVER_START, 119), K(K_EVENT_SCREENSAVER_STOP, 120),
      K(K_EVENT_APP_TERMINATE, 121), K(K_EVENT_HTTP_REQUEST, 122),
      K(K_LBUTTON, 1), K(K_RBUTTON, 2), K(K_MBUTTON, 3),
      K(K_TOUCHBEGINS, 0), K(K_TOUCHCONTINUES, 1), K(K_TOUCHENDS, 2), K(K_TOUCHCANCELLED, 3),
      K(K_TEXTFIELD_EDITBEGINS, 0), K(K_TEXTFIELD_EDITENDS, 1),
      K(K_IOS_GAMECENTER_AUTHENTICATED, 1), K(K_IOS_GAMECENTER_AUTHFAILURE, 2),
      K(K_IOS_GAMECENTER_ACHIEVEMENTS, 3), K(K_IOS_GAMECENTER_ACHIEVEMENTS_DESCR, 4),
      K(K_GESTUREBEGINS, 0), K(K_GESTURECONTINUES, 1), K(K_GESTUREENDS, 2),
      K(K_HTTPSUCCESS, 1), K(K_HTTPFAILURE, 2), K(K_KEY_NONE, 102),
      K(K_DIRECTX, 0), K(K_OPENGL, 1), K(K_SOFT, 2), K(K_DIRECTX9, 3), K(K_DIRECTX11, 4),
      K(K_CULLING_NONE, 0), K(K_CULLING_CW, 1), K(K_CULLING_CCW, 2), K(K_LIGHT_POINT, 0), K(K_LIGHT_DIR, 1),
      K(K_TRANSFORM_PROJECTION, 0), K(K_TRANSFORM_CAMERA, 1), K(K_TRANSFORM_WORLD, 2),
      K(K_WINDOW_FEATURE_RENDERTARGET, 1), K(K_PORTRAIT, 0), K(K_LANDSCAPE, 1), K(K_RPORTRAIT, 2),
      K(K_RLANDSCAPE, 3),
      K(K_ALPHAOP_ZERO, 0), K(K_ALPHAOP_ONE, 1), K(K_ALPHAOP_DSTCOLOR, 2), K(K_ALPHAOP_INVDSTCOLOR, 3),
      K(K_ALPHAOP_SRCALPHA, 4), K(K_ALPHAOP_INVSRCALPHA, 5), K(K_ALPHAOP_DSTALPHA, 6), K(K_ALPHAOP_INVDSTALPHA, 7),
      K(K_ALPHAOP_SRCALPHASATURATE, 8), K(K_ALPHAOP_SRCCOLOR, 9), K(K_ALPHAOP_INVSRCCOLOR, 10),
  };
  // EXPECT rather than ASSERT, so one run reports each wrong number by name.
  for (const Constant &c : constants) EXPECT_EQ(c.nValue, c.nExpected) << c.lpszName;
}

// Fields lie in the order scripts list them, with the widths they declare.
TEST(EventRecord, FieldsKeepTheirOrderAndWidths) {
  // The order of this array is the order demanded of the fields; a field added to KEvent belongs
  // at its own place here, with the count below raised.
  const size_t offsets[] = {
      offsetof(KEvent, type), offsetof(KEvent, mouseX), offsetof(KEvent, mouseY), offsetof(KEvent, buttonIndex),
      offsetof(KEvent, wheel), offsetof(KEvent, character), offsetof(KEvent, virtualKey),
      offsetof(KEvent, nativeMessage), offsetof(KEvent, qelKey), offsetof(KEvent, nativeData),
      offsetof(KEvent, unicodeChar), offsetof(KEvent, touchType), offsetof(KEvent, touchCurrent),
      offsetof(KEvent, touchIndex), offsetof(KEvent, touchCount), offsetof(KEvent, touchX), offsetof(KEvent, touchY),
      offsetof(KEvent, prevTouchX), offsetof(KEvent, prevTouchY), offsetof(KEvent, accelX), offsetof(KEvent, accelY),
      offsetof(KEvent, accelZ), offsetof(KEvent, devOrientation), offsetof(KEvent, textFieldEventType),
      offsetof(KEvent, gameCenterEventType), offsetof(KEvent, gameCenterAchievementsCount),
      offsetof(KEvent, mailComposerResult), offsetof(KEvent, gestureType), offsetof(KEvent, swipeStartX),
      offsetof(KEvent, swipeStartY), offsetof(KEvent, swipeDeltaX), offsetof(KEvent, swipeDeltaY),
      offsetof(KEvent, zoomFactor), offsetof(KEvent, zoomCenterX), offsetof(KEvent, zoomCenterY),
      offsetof(KEvent, flingTouchCurrent), offsetof(KEvent, flingAngle), offsetof(KEvent, flingMillis),
      offsetof(KEvent, httpEventType), offsetof(KEvent, httpRequestId), offsetof(KEvent, httpResponseCode),
      offsetof(KEvent, httpResponseData), offsetof(KEvent, httpResponseSize),
  };
  // Guards the table itself: with a row lost, the order check would still pass while covering one
  // field fewer.
  EXPECT_EQ(sizeof(offsets) / sizeof(offsets[0]), 43u);
  // Strictly rising offsets also rule out two fields sharing storage. Exact offsets are not
  // tested, since pointer sizes and padding vary between platforms. The printed index is that of
  // the later field of the pair.
  for (size_t i = 1; i < sizeof(offsets) / sizeof(offsets[0]); i++) EXPECT_LT(offsets[i - 1], offsets[i]) << i;

  // Left unset, because sizeof never reads the members.
  KEvent event;
  EXPECT_EQ(sizeof(event.wheel), 2u);
  EXPECT_EQ(sizeof(event.character), 1u);
  EXPECT_EQ(sizeof(event.qelKey), 4u);
  EXPECT_EQ(sizeof(event.unicodeChar), 4u);
  EXPECT_EQ(sizeof(event.zoomFactor), 4u);
}

}  // namespace
