// The results of web requests reach a real window's event handler: at once
// when a request cannot start, else once, during processEvents.
#include <gtest/gtest.h>

#include "core/KMiscTools.h"
#include "d3d9_harness.h"

namespace {

TEST(D3D9WindowHttp, ResultsArriveThroughTheWindowOnce) {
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

}  // namespace
