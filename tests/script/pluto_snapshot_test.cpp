// Table snapshots of the Lua host: a global table saved from one script and
// restored into a fresh one, as the game does with "_SavedState".

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "script/KLuaScript.h"
#include "tests/script/script_fixtures.h"

namespace {

typedef std::vector<std::string> Lines;

class PlutoSnapshot : public ScriptTest {
protected:
  // Saves the global of that name from a script loaded from the given text.
  std::string saved(const char *lpszName, const char *lpszText, const char *lpszAfterLoad = "") {
    // The saving script dies when this method returns, so a later restore has nothing but the
    // bytes to work from. EXPECT is used because ASSERT cannot return from a function with a
    // result.
    KLuaScript script;
    EXPECT_TRUE(script.loadString("saving.lua", lpszText));
    EXPECT_TRUE(script.execute(lpszAfterLoad));
    void *lpData = nullptr;
    size_t nSize = 0;
    script.saveTable(lpszName, lpData, nSize);
    // The buffer belongs to the caller after saveTable, so it is copied with its explicit size, as
    // the data may hold zero bytes, and then freed.
    std::string bytes(static_cast<const char *>(lpData), nSize);
    free(lpData);
    return bytes;
  }

  bool anyLineHas(const Lines &lines, const std::string &text) {
    for (const std::string &line : lines)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
};

// Covers a table reached by two keys, a cycle through self, mixed key types and a closure with an
// upvalue. The closing visit() leaves visits at 1, so a restored closure must go on with 2 and 3.
// In this raw string Lua itself turns \0 into a zero byte.
const char kGameState[] = R"(
local visits = 0
local hall = {name = "hall", items = {"lamp", "key"}}
_SavedState = {
  room = hall, previous = hall,
  flags = {door = true, key = false, [3] = 1.5},
  visit = function() visits = visits + 1 return visits end,
  text = "zero\0byte",
}
_SavedState.self = _SavedState
_SavedState.visit()
)";

TEST_F(PlutoSnapshot, SavedStateIsRestoredIntoAFreshScript) {
  std::string bytes = saved("_SavedState", kGameState);
  ASSERT_FALSE(bytes.empty());

  KLuaScript fresh;
  ASSERT_TRUE(fresh.loadString("restoring.lua", "_SavedState = 'before'"));
  fresh.restoreTable("_SavedState", bytes.data(), bytes.size());
  EXPECT_TRUE(fresh.execute(
      "local s = _SavedState "
      "assert(s.room == s.previous and s.room.items[2] == 'key') "
      "assert(s.flags.door == true and s.flags.key == false and s.flags[3] == 1.5) "
      "assert(s.visit() == 2 and s.visit() == 3) "
      "assert(s.self == s and s.text == 'zero\\0byte')"));
  EXPECT_EQ(takeLog(), Lines());
}

TEST_F(PlutoSnapshot, SuspendedCoroutineTravelsThroughThePermanents) {
  const char *lpszText =
      "_Global = {co = coroutine.create(function() local n = 0 while true do n = n + 1 coroutine.yield(n) end end)} "
      "coroutine.resume(_Global.co)";
  // The suspended coroutine refers to the C function yield, which is replaced by a key here.
  // Saving maps the function to 'yield'; the restoring script needs the reverse entry, from
  // 'yield' to its own function.
  std::string bytes = saved("_Global", lpszText, "__Perms[coroutine.yield] = 'yield'");
  ASSERT_FALSE(bytes.empty());

  KLuaScript fresh;
  ASSERT_TRUE(fresh.loadString("restoring.lua", ""));
  ASSERT_TRUE(fresh.execute("__Perms.yield = coroutine.yield"));
  fresh.restoreTable("_Global", bytes.data(), bytes.size());
  // The first resume, before saving, stopped with n at 1. Continuing the same loop gives 2,
  // whereas a coroutine started anew would give 1.
  EXPECT_TRUE(fresh.execute("local ok, n = coroutine.resume(_Global.co) assert(ok and n == 2)"));
  EXPECT_EQ(takeLog(), Lines());
}

TEST_F(PlutoSnapshot, DamagedSnapshotIsLoggedAndChangesNothing) {
  std::string bytes = saved("_SavedState", kGameState);
  ASSERT_GT(bytes.size(), 10u);
  // Drops lines logged while saving, so that each check below sees just the lines of its own
  // restore.
  takeLog();

  KLuaScript fresh;
  ASSERT_TRUE(fresh.loadString("restoring.lua", "_SavedState = 'before'"));
  // With more than 10 bytes the three cuts differ: 11 bytes would give lengths 3, 5 and 10. One
  // script takes all three, so a failed restore must also leave it usable for the next.
  for (size_t nLength : {size_t(3), bytes.size() / 2, bytes.size() - 1}) {
    fresh.restoreTable("_SavedState", bytes.data(), nLength);
    Lines lines = takeLog();
    EXPECT_TRUE(anyLineHas(lines, "Damaged persistence stream: it ends too early")) << nLength;
    EXPECT_TRUE(fresh.execute("assert(_SavedState == 'before')"));
  }
}

TEST_F(PlutoSnapshot, TableThatCannotBeSavedIsLoggedAndGivesNoData) {
  KLuaScript script;
  ASSERT_TRUE(script.loadString("saving.lua", "_SavedState = {say = print}"));
  // Both outputs start with values that are not empty, so the checks below prove that a failed
  // save resets them.
  void *lpData = &script;
  size_t nSize = 99;
  script.saveTable("_SavedState", lpData, nSize);
  EXPECT_EQ(lpData, nullptr);
  EXPECT_EQ(nSize, 0u);
  EXPECT_TRUE(anyLineHas(takeLog(), "Attempt to persist a C function"));
  EXPECT_TRUE(script.execute("assert(type(_SavedState.say) == 'function')"));
}

}  // namespace
