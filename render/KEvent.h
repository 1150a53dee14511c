#ifndef KEVENT_H
#define KEVENT_H

#include <stddef.h>
#include <stdint.h>

// Event types. The numbers are fixed: scripts and stored data use them.
enum {
  K_EVENT_NULL = 0,  // never delivered: a record whose type becomes 0 is dropped
  K_EVENT_MOUSEMOVE = 1,
  K_EVENT_MOUSEUP = 2,
  K_EVENT_MOUSEDOWN = 3,
  K_EVENT_CHAR = 5,  // character codes below 256, ahead of K_EVENT_UNICHAR
  K_EVENT_KEYDOWN = 6,
  K_EVENT_KEYUP = 7,
  K_EVENT_DBLCLICK = 8,
  K_EVENT_WHEEL = 11,
  K_EVENT_CONTEXTMENU = 12,
  K_EVENT_ACTIVATED = 13,
  K_EVENT_DEACTIVATED = 14,
  K_EVENT_MONITORPOWEROFF = 15,
  K_EVENT_UNICHAR = 50,
  K_EVENT_TOUCH = 100,
  K_EVENT_ACCEL = 101,
  K_EVENT_LOW_MEMORY = 102,
  K_EVENT_ORIENTATION = 103,
  K_EVENT_SONGPICKER = 104,
  K_EVENT_TEXTFIELD = 105,
  K_EVENT_DBLTAP = 106,
  K_EVENT_DRAW_DECORATIONS = 107,  // once per frame while bars are shown
  K_EVENT_IOS_GAMECENTER = 108,
  K_EVENT_IOS_MAILCOMPOSER = 109,
  K_EVENT_GESTURE_SWIPE = 111,
  K_EVENT_GESTURE_ZOOM = 112,
  K_EVENT_KEYBOARD_DISMISS = 113,
  K_EVENT_ACHIEVEMENT_STATUS = 114,
  K_EVENT_LEADERBOARD_SCORE = 115,
  K_EVENT_VIDEO_ENDED = 116,
  K_EVENT_GESTURE_FLING = 117,
  K_EVENT_RELOAD_ASSETS = 118,
  K_EVENT_SCREENSAVER_START = 119,
  K_EVENT_SCREENSAVER_STOP = 120,
  K_EVENT_APP_TERMINATE = 121,
  K_EVENT_HTTP_REQUEST = 122,  // one per finished web request
};

// buttonIndex: the button concerned, 0 when none.
enum { K_LBUTTON = 1, K_RBUTTON = 2, K_MBUTTON = 3 };

// touchType.
enum { K_TOUCHBEGINS = 0, K_TOUCHCONTINUES = 1, K_TOUCHENDS = 2, K_TOUCHCANCELLED = 3 };

// textFieldEventType.
enum { K_TEXTFIELD_EDITBEGINS = 0, K_TEXTFIELD_EDITENDS = 1 };

// gameCenterEventType.
enum {
  K_IOS_GAMECENTER_AUTHENTICATED = 1,
  K_IOS_GAMECENTER_AUTHFAILURE = 2,
  K_IOS_GAMECENTER_ACHIEVEMENTS = 3,
  K_IOS_GAMECENTER_ACHIEVEMENTS_DESCR = 4,
};

// gestureType.
enum { K_GESTUREBEGINS = 0, K_GESTURECONTINUES = 1, K_GESTUREENDS = 2 };

// httpEventType.
enum { K_HTTPSUCCESS = 1, K_HTTPFAILURE = 2 };

// The engine's key codes 0 to 102, given by the input layer's key map.
enum EKeyboardLayout : int32_t {
  K_KEY_NONE = 102,  // no key: every window record that is not a key event
};

// One input or system happening, as the event handler receives it. Producers
// clear the whole record to zero before filling it.
struct KEvent {
  int32_t type;           // K_EVENT_*
  int32_t mouseX;         // pointer in game pixels, negative left of the client area
  int32_t mouseY;
  int32_t buttonIndex;    // K_LBUTTON, K_RBUTTON, K_MBUTTON, or 0
  int16_t wheel;          // K_EVENT_WHEEL: 120 per notch, positive away from the user
  char character;         // K_EVENT_CHAR code; key down: scan code; key up: low byte of the virtual key
  int32_t virtualKey;     // native virtual key of key events
  int32_t nativeMessage;  // native message that produced the event
  EKeyboardLayout qelKey; // engine key code of key events
  int32_t nativeData;     // second native message parameter
  uint32_t unicodeChar;   // K_EVENT_UNICHAR code
  int32_t touchType;      // K_TOUCH*
  int32_t touchCurrent;   // touches currently down
  int32_t touchIndex;     // this touch within the delivered set, from 0
  int32_t touchCount;     // touches delivered in this set
  int32_t touchX;         // touch in game pixels
  int32_t touchY;
  int32_t prevTouchX;     // previous position of the same touch; -1 at its beginning
  int32_t prevTouchY;
  float accelX;           // accelerometer, orientation, text field, game centre and
  float accelY;           // mail composer fields: no producer here, zero unless a
  float accelZ;           // script writes them
  int32_t devOrientation; // K_PORTRAIT ... K_RLANDSCAPE
  int32_t textFieldEventType;
  int32_t gameCenterEventType;
  int32_t gameCenterAchievementsCount;
  int32_t mailComposerResult;
  int32_t gestureType;    // K_GESTURE*
  int32_t swipeStartX;    // where the swipe started
  int32_t swipeStartY;
  int32_t swipeDeltaX;    // movement since the previous swipe event
  int32_t swipeDeltaY;
  float zoomFactor;       // zoom change of this step; 0 is no change
  int32_t zoomCenterX;
  int32_t zoomCenterY;
  int32_t flingTouchCurrent;  // touches of the fling
  float flingAngle;           // degrees, 0 up to but excluding 360
  int32_t flingMillis;        // since the gesture began
  int32_t httpEventType;      // K_HTTPSUCCESS or K_HTTPFAILURE
  int32_t httpRequestId;      // the identifier the request was made with
  int32_t httpResponseCode;   // HTTP status
  const void *httpResponseData;  // response body, valid only during the handler call
  size_t httpResponseSize;       // body bytes
};

// The event handler installed with KWindow::setQELCallBack. For records built
// from a native message, false ends the processing of that message.
typedef bool (*qelNativeCallBak)(KEvent *lpEvent);

#endif
