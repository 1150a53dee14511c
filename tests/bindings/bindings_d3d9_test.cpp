// The bindings behind a real Direct3D 9 window: a script makes the window
// through the factory, injects a click while the touch screen is simulated,
// and holds the window-class name before and after the single-instance check.
#include <gtest/gtest.h>
#include <wchar.h>
#include <windows.h>

#include <string>
#include <vector>

#include "bindings/KBindingTypes.h"
#include "core/KQEL.h"
#include "lua.h"
#include "render/KEvent.h"
#include "render/KWindow.h"
#include "tests/bindings/test_rows.h"
#include "tests/render/d3d9/d3d9_harness.h"

namespace {

// A game whose event handler records what it receives.
class RecordingGame : public WindowlessGame {
public:
  static bool handleEvent(KEvent *lpEvent) {
    static_cast<RecordingGame *>(KGame::getGame())->events.push_back(*lpEvent);
    return true;
  }

  std::vector<KEvent> events;
};

bool isTouchOrGesture(int32_t nType) {
  return nType == K_EVENT_TOUCH || nType == K_EVENT_DBLTAP || nType == K_EVENT_GESTURE_SWIPE ||
         nType == K_EVENT_GESTURE_ZOOM || nType == K_EVENT_GESTURE_FLING;
}

// The wide text behind a K_TCHAR * global.
std::wstring wideTextOf(lua_State *L, const char *lpszName) {
  lua_getglobal(L, lpszName);
  swig_lua_userdata *lpData = KBindingPayload(L, -1);
  lua_pop(L, 1);
  return lpData ? std::wstring(static_cast<const wchar_t *>(lpData->ptr)) : L"(none)";
}

class BindingsD3D9 : public testing::Test {
protected:
  void SetUp() override { L = openTestState(); }
  void TearDown() override { lua_close(L); }

  lua_State *L = nullptr;
  RecordingGame game;
};

TEST_F(BindingsD3D9, TheClassNameFollowsTheSingleInstanceCheck) {
  std::string name = "BindingsTest" + std::to_string(GetCurrentProcessId());
  EXPECT_EQ(runLua(L, "before = KQEL_getWindowClassName() return swig_type(before)"), "ok: K_TCHAR *");
  EXPECT_EQ(wideTextOf(L, "before"), L"__vaxel_default_wclass_");
  EXPECT_EQ(runLua(L, ("return KQEL_checkGameInstance('" + name + "')").c_str()), "ok: false");
  EXPECT_EQ(runLua(L, "after = KQEL_getWindowClassName()"), "ok");
  EXPECT_EQ(wideTextOf(L, "after"), L"__vaxel_wclass_" + std::wstring(name.begin(), name.end()) + L"__");
}

TEST_F(BindingsD3D9, AScriptsClickReachesTheGameOnceWithoutTouches) {
  ASSERT_EQ(runLua(L, "w = KQEL_createKWindow(K_DIRECTX9) return engine.KQEL__renderer, swig_type(w)"), "ok: 3, KWindow *");
  KWindow *lpWindow = KQEL::getGameWindow();
  ASSERT_NE(lpWindow, nullptr);
  game._lpKWindow = lpWindow;
  lpWindow->setQELCallBack(RecordingGame::handleEvent);
  ASSERT_TRUE(lpWindow->createGameWindow(800, 600, 32, true, "Bindings test"));
  // The system's own pointer moves are kept out; only the script's record counts.
  lpWindow->setCallBack(onlyPostedPointerMessages);
  EXPECT_EQ(runLua(L, "w:simulateTouchscreen(true)"), "ok");
  ASSERT_TRUE(lpWindow->isTouchscreen());
  pumpMessages(50);
  lpWindow->processEvents();

  game.events.clear();
  EXPECT_EQ(runLua(L, "local e = KEvent() e.type = K_EVENT_MOUSEDOWN e.buttonIndex = K_LBUTTON e.mouseX = 100 "
                      "e.mouseY = 120 w:dispatchEvent(e)"),
            "ok");
  ASSERT_EQ(game.events.size(), 1u);
  EXPECT_EQ(game.events[0].type, K_EVENT_MOUSEDOWN);
  EXPECT_EQ(game.events[0].buttonIndex, K_LBUTTON);
  EXPECT_EQ(game.events[0].mouseX, 100);
  EXPECT_EQ(game.events[0].mouseY, 120);
  // Nor does the simulation make a touch of it later.
  pumpMessages(100);
  lpWindow->processEvents();
  for (const KEvent &event : game.events) EXPECT_FALSE(isTouchOrGesture(event.type)) << event.type;

  lpWindow->simulateTouchscreen(false);
}

}  // namespace
