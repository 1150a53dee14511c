/*
 * Runs script cases in a Lua state made afresh for each test.
 */
#include "tests/bindings/bindings_test_support.h"

#include "lua.h"

void BindingTest::SetUp() {
  UITree::SetUp();
  L = openTestState();
}

// Closing runs finalizers, which may still delete elements.
void BindingTest::TearDown() {
  lua_close(L);
  UITree::TearDown();
}

// Globals one case sets stay visible to later ones.
void BindingTest::expectCasesIn(lua_State *lpState, std::initializer_list<ScriptCase> cases) {
  for (const ScriptCase &one : cases) EXPECT_EQ(runLua(lpState, one.lpszScript), one.lpszResult) << one.lpszScript;
}
