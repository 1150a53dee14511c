// What the system tools ask of a real window: the results of web requests
// reach its event handler (at once when a request cannot start, else once,
// during processEvents), and a box takes it out of full screen and shows the
// input layer's hidden pointer while it is open.
#include <gtest/gtest.h>

#include "core/KMiscTools.h"
#include "core/KMiscToolsWindow.h"
#include "d3d9_harness.h"
#include "render/KInput.h"
#include "tests/support/log_capture.h"

namespace {

TEST(D3D9WindowTools, WebResultsArriveThroughTheWindowOnce) {
  KWindowD3D9 *lpWindow = openWindow();
  ASSERT_NE(lpWindow, nullptr);
  KMiscTools::doHttpGet(5, "no address at all");
  ASSERT_EQ(1, g_events.count(K_EVENT_HTTP_REQUEST));

  // Nothing listens on port 1: the refusal comes at a later pass.
  KMiscTools::doHttpGet(6, "http://127.0.0.1:1/");
  EXPECT_EQ(1, g_events.count(K_EVENT_HTTP_REQUEST));
  for (int i = 0; i < 2000 && g_events.count(K_EVENT_HTTP_REQUEST) < 2; i++) {
    lpWindow->processEvents();
    Sleep(10);
  }
  for (int i = 0; i < 20; i++) lpWindow->processEvents();
  ASSERT_EQ(2, g_events.count(K_EVENT_HTTP_REQUEST));
  int32_t nSeen = 0;
  for (const KEvent &event : g_events.events) {
    if (event.type != K_EVENT_HTTP_REQUEST) continue;
    EXPECT_EQ(5 + nSeen++, event.httpRequestId);
    EXPECT_EQ(K_HTTPFAILURE, event.httpEventType);
    EXPECT_EQ(0, event.httpResponseCode);
    EXPECT_EQ(nullptr, event.httpResponseData);
    EXPECT_EQ(0u, event.httpResponseSize);
    EXPECT_EQ(K_KEY_NONE, event.qelKey);
  }
  delete lpWindow;

  // Without a window the result goes nowhere.
  g_events = EventLog();
  KMiscTools::doHttpGet(7, "no address either");
  EXPECT_TRUE(g_events.events.empty());
}

// The virtual display is 1280 x 1024: a 768 x 1024 game with a fixed ratio
// runs full screen in the display's own mode.
TEST(D3D9WindowTools, BoxesLeaveFullScreenAndShowTheHiddenPointer) {
  KWindowD3D9 *lpWindow = new KWindowD3D9(false, false);
  g_events = EventLog();
  lpWindow->setQELCallBack(recordEvent);
  lpWindow->setFixedAspectRatio(true);
  LogCapture log;
  ASSERT_TRUE(lpWindow->createGameWindow(768, 1024, 32, false)) << log.text();
  ASSERT_TRUE(lpWindow->_proc.bFullScreen);
  KInput::hidePointer();
  {
    KBoxScreen screen;  // what every box does first
    EXPECT_FALSE(lpWindow->_proc.bFullScreen);
    EXPECT_FALSE(KInput::isPointerHidden());
  }
  EXPECT_TRUE(KInput::isPointerHidden());
  KInput::showPointer();
  delete lpWindow;
}

}  // namespace
