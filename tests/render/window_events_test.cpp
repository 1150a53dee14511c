/*
 * Checks how native window messages become events and how those events reach the handler. The
 * first test maps single messages; the second delivers them to record(), which copies each event
 * into g_seen and answers with g_bAccept. Both globals outlive a delivery, so every step clears
 * g_seen before it looks at new events.
 */
#include <gtest/gtest.h>

#include <vector>

#include "render/KWindowEvents.h"

namespace {

std::vector<KEvent> g_seen;
bool g_bAccept = true;
bool record(KEvent *lpEvent) {
  // A copy is kept, not the pointer, so the events can be examined after the delivery has
  // returned.
  g_seen.push_back(*lpEvent);
  return g_bAccept;
}

std::vector<int32_t> seenTypes() {
  std::vector<int32_t> types;
  for (const KEvent &e : g_seen) types.push_back(e.type);
  return types;
}

TEST(WindowEvents, MessagesMapToTheirEvents) {
  struct {
    uint32_t nMessage;
    uintptr_t wParam;
    int32_t nType, nButton;
  } cases[] = {
      {K_NATIVE_MOUSEMOVE, 0, K_EVENT_MOUSEMOVE, 0},
      {K_NATIVE_LBUTTONDOWN, 1, K_EVENT_MOUSEDOWN, K_LBUTTON},
      {K_NATIVE_RBUTTONUP, 0, K_EVENT_MOUSEUP, K_RBUTTON},
      {K_NATIVE_MBUTTONDBLCLK, 0, K_EVENT_DBLCLICK, K_MBUTTON},
      {K_NATIVE_MOUSEWHEEL, (uintptr_t)0xff880000u, K_EVENT_WHEEL, 0},
      {K_NATIVE_CONTEXTMENU, 0, K_EVENT_CONTEXTMENU, 0},
      {K_NATIVE_ACTIVATE, K_NATIVE_CLICKACTIVE, K_EVENT_ACTIVATED, 0},
      {K_NATIVE_ACTIVATE, K_NATIVE_INACTIVE, K_EVENT_DEACTIVATED, 0},
      {0x0010, 0, K_EVENT_NULL, 0},  // a close is never an event
  };
  for (const auto &c : cases) {
    KEvent e = {};
    // The event is prepared before mapping, so a message that maps to nothing can be checked as
    // K_EVENT_NULL.
    e.qelKey = K_KEY_NONE;
    kMapNativeMessage({c.nMessage, c.wParam, 0}, nullptr, &e);
    EXPECT_EQ(e.type, c.nType) << std::hex << c.nMessage;
    EXPECT_EQ(e.buttonIndex, c.nButton) << std::hex << c.nMessage;
  }
  KEvent wheel = {};
  kMapNativeMessage({K_NATIVE_MOUSEWHEEL, (uintptr_t)0xff880000u, 0}, nullptr, &wheel);
  // The turn is the upper half of wParam read as a signed 16-bit number: 0xff88 is 65416, and
  // 65416 - 65536 is -120.
  EXPECT_EQ(wheel.wheel, -120);
}

TEST(WindowEvents, DeliveryOrderAndRefusals) {
  g_seen.clear();
  g_bAccept = true;
  EXPECT_TRUE(kDeliverNativeMessage({K_NATIVE_CHAR, 65, 0}, 3, -4, false, record));
  // One native character gives two events, and only the second carries the mouse position. ASSERT
  // guards the indexing below.
  ASSERT_EQ(seenTypes(), (std::vector<int32_t>{K_EVENT_CHAR, K_EVENT_UNICHAR}));
  EXPECT_EQ(g_seen[0].character, 65);
  EXPECT_EQ(g_seen[0].mouseX, 0);
  EXPECT_EQ(g_seen[1].mouseX, 3);
  EXPECT_EQ(g_seen[1].mouseY, -4);
  EXPECT_EQ(g_seen[1].nativeMessage, K_NATIVE_CHAR);

  g_seen.clear();
  kDeliverNativeMessage({K_NATIVE_KEYDOWN, 0x41, 0x001e0001}, 0, 0, false, record);
  kDeliverNativeMessage({K_NATIVE_KEYUP, 0x141, (intptr_t)0xc01e0001u}, 0, 0, false, record);
  ASSERT_EQ(seenTypes(), (std::vector<int32_t>{K_EVENT_KEYDOWN, K_EVENT_KEYUP}));
  // A key press reports bits 16 to 23 of the third value, 0x001e0001, as its character. A release
  // reports the low byte of wParam instead, 0x41 out of 0x141, and virtualKey keeps the whole
  // 0x141.
  EXPECT_EQ(g_seen[0].character, 0x1e);
  EXPECT_EQ(g_seen[1].character, 0x41);
  EXPECT_EQ(g_seen[1].virtualKey, 0x141);

  g_seen.clear();
  EXPECT_TRUE(kDeliverNativeMessage({K_NATIVE_LBUTTONDBLCLK, 1, 0}, 0, 0, false, record));
  // The native double click replaces the second press, so a mouse-down is delivered first to keep
  // presses and releases paired.
  EXPECT_EQ(seenTypes(), (std::vector<int32_t>{K_EVENT_MOUSEDOWN, K_EVENT_DBLCLICK}));

  g_seen.clear();
  g_bAccept = false;
  // The handler's refusal becomes the result. The message after it has no event, so the handler is
  // not asked and g_seen stays at one entry.
  EXPECT_FALSE(kDeliverNativeMessage({K_NATIVE_LBUTTONDOWN, 1, 0}, 0, 0, false, record));
  EXPECT_TRUE(kDeliverNativeMessage({0x0010, 0, 0}, 0, 0, false, record));  // no event: default processing
  EXPECT_EQ(g_seen.size(), 1u);
  g_bAccept = true;
  // Without a handler nobody can refuse, so the result is true.
  EXPECT_TRUE(kDeliverNativeMessage({K_NATIVE_MOUSEMOVE, 0, 0}, 0, 0, false, nullptr));
}

}  // namespace
