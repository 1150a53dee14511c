// Streams read as data only, as those of save files are: tables, strings,
// numbers, booleans and permanents come back; functions, coroutines,
// userdata and rebuild functions are never made or called, and the rest of
// the stream reads on as if they were nil.

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "lauxlib.h"
#include "script/KLuaScript.h"
#include "tests/script/harness_state_test.h"
#include "tests/script/pluto_harness.h"
#include "tests/script/script_fixtures.h"

namespace {

// Writing and reading happen in the same state, so a check can compare a restored permanent with
// coroutine.yield by identity. A test writes with persisted, reads with readAsData, which leaves
// the value in a global, and then asks about it with holds as often as it needs.
class PlutoDataOnly : public HarnessStateTest {
protected:
  std::string persisted(const char *lpszCode) {
    std::string stream, error;
    EXPECT_TRUE(persistResultOf(_lpState, lpszCode, stream, error)) << error;
    return stream;
  }

  // Reads the stream as data only into the global "value"; nothing of it
  // may run and no code may come out. Returns the count left out.
  int readAsData(const std::string &stream) {
    std::string error;
    int nLeftOut = -1;
    // Writing the value ran its code, and the chunk itself counts as a script call, so the counter
    // starts again from zero to show what the read alone runs.
    _memory.nScriptCalls = 0;
    if (!unpersistDataBytes(_lpState, stream, error, nLeftOut)) {
      ADD_FAILURE() << error;
      return -1;
    }
    // Checked before holds runs its check, which is script code and would raise the number.
    EXPECT_EQ(_memory.nScriptCalls, 0);
    EXPECT_TRUE(holdsOnlyData(_lpState));
    lua_setglobal(_lpState, "value");
    return nLeftOut;
  }

  // Runs a check on the global "value"; true when it holds.
  bool holds(const char *lpszCheck) {
    if (luaL_dostring(_lpState, lpszCheck) != 0) {
      ADD_FAILURE() << lua_tostring(_lpState, -1);
      lua_settop(_lpState, 0);
      return false;
    }
    bool bHolds = lua_toboolean(_lpState, -1) != 0;
    lua_settop(_lpState, 0);
    return bHolds;
  }
};

// Code of every kind between two plain entries, each of which must survive.
struct CodeCase {
  const char *lpszName;
  const char *lpszCode;   // the value x placed in {before = 1, x, after = 2}
  const char *lpszCheck;  // what else must hold of value
};

const CodeCase kCodeCases[] = {
    {"a function", "function() return 1 end", "return value[1] == nil"},
    {"a function as a key", "(function() local t = {} t[function() end] = 'v' t.k = 'kept' return t end)()",
     "local n = 0 for _ in pairs(value[1]) do n = n + 1 end return n == 1 and value[1].k == 'kept'"},
    {"a metamethod", "setmetatable({v = 1}, {__index = function() return 'made' end, tag = 'mt'})",
     "local mt = getmetatable(value[1]) return value[1].v == 1 and mt.tag == 'mt' and mt.__index == nil"},
    {"a suspended coroutine",
     "(function() local co = coroutine.create(function(a) while true do a = coroutine.yield(a) end end) "
     "coroutine.resume(co, 1) return co end)()",
     "return value[1] == nil"},
    {"a literal userdata", "(function() local u = newproxy(true) getmetatable(u).__persist = true return u end)()",
     "return value[1] == nil"},
    {"a rebuild function",
     "setmetatable({}, {__persist = function() return function() made = true return {} end end})",
     "return value[1] == nil and made == nil"},
    {"data shared with a function's upvalue",
     "(function() local shared = {n = 5} local function f() return shared end return {f, shared} end)()",
     "return value[1][1] == nil and value[1][2].n == 5"},
    {"a cycle through a function",
     "(function() local t = {} local function f() return t end t.f = f t.n = 7 return {f, t} end)()",
     "return value[1][2].n == 7 and value[1][2].f == nil and value[1][1] == nil"},
    {"a function's environment", "(function() local f = function() end setfenv(f, {env = 1}) return f end)()",
     "return value[1] == nil"},
};

TEST_F(PlutoDataOnly, CodeOfEveryKindIsLeftOutAndTheRestReads) {
  for (const CodeCase &c : kCodeCases) {
    std::string stream = persisted((std::string("return {before = 1, ") + c.lpszCode + ", after = 2}").c_str());
    // Asks only for more than zero, because one function adds more than one to the count: its
    // prototype is counted as well.
    EXPECT_GT(readAsData(stream), 0) << c.lpszName;
    EXPECT_TRUE(holds("return value.before == 1 and value.after == 2")) << c.lpszName;
    EXPECT_TRUE(holds(c.lpszCheck)) << c.lpszName;
  }
}

TEST_F(PlutoDataOnly, SharedDataAndPermanentsComeBack) {
  // The doubled backslash reaches Lua as its own escape, so the zero byte arises inside the Lua
  // string and does not end the C string that carries the code.
  const char *lpszCode =
      "local shared = {n = 1, s = 'text\\0with a zero'} local function counter() return shared end "
      "local co = coroutine.create(function() coroutine.yield(1) end) coroutine.resume(co) "
      "return {shared, shared, counter, co, yield = coroutine.yield, flag = true, pi = 3.25}";
  EXPECT_GT(readAsData(persisted(lpszCode)), 0);
  EXPECT_TRUE(holds("return value[1] == value[2] and value[1].s == 'text\\0with a zero' and value[3] == nil and "
                    "value[4] == nil and value.yield == coroutine.yield and value.flag and value.pi == 3.25"));
}

TEST_F(PlutoDataOnly, DataReadsAsTheFullReadReadsIt) {
  const char *lpszCode =
      "local shared = {'a', 'b'} local t = {shared, shared, [1.5] = false, s = 'x\\0y', "
      "w = setmetatable({}, {__mode = 'k'}), deep = {{{'bottom'}}}} t.self = t "
      "return setmetatable(t, {__index = shared})";
  std::string stream = persisted(lpszCode);
  EXPECT_EQ(readAsData(stream), 0);
  EXPECT_TRUE(holds("return value.self == value and value[1] == value[2] and value.s == 'x\\0y' and "
                    "getmetatable(value).__index == value[1] and getmetatable(value.w).__mode == 'k' and "
                    "value.deep[1][1][1] == 'bottom' and value[1.5] == false"));
  // Both restored values are written again and compared as bytes, which covers types, sharing and
  // metatables at once. They are compared with each other and not with the first stream, because a
  // table filled anew may be walked in another order.
  std::string fromData, fromFull, error;
  ASSERT_TRUE(persistResultOf(_lpState, "return value", fromData, error)) << error;
  ASSERT_TRUE(unpersistBytes(_lpState, stream, error)) << error;
  lua_setglobal(_lpState, "value");
  ASSERT_TRUE(persistResultOf(_lpState, "return value", fromFull, error)) << error;
  EXPECT_EQ(fromData, fromFull);
}

// A table {[1] = <a script function made by hand>, [2] = "after"}: the
// function's prototype, constant and source are parsed past, not made.
TEST_F(PlutoDataOnly, HandMadePrototypeIsParsedPastNotMade) {
  StreamBuilder b;
  b.fresh(kTable).integer(0).nil();
  b.fresh(kNumber).number(1);
  // The table is value 1, its nil metatable 2 and the key 3, so last() gives 3; the function will
  // be 4, its prototype 5 and the constant 6.
  int32_t nConstant = b.last() + 3;
  putReturningFunction(b, "made");
  b.fresh(kNumber).number(2);
  b.fresh(kString).integer(5).raw("after");
  b.fresh(kString).integer(5).raw("again");
  // Stands for value 6, the string inside the prototype. The reader has to go on numbering values
  // within what it leaves out, and keep the data among them, or this reference would not find the
  // string.
  b.reference(nConstant);  // the prototype's constant, made as data
  b.nil();
  EXPECT_EQ(readAsData(b.bytes()), 2);  // the function and its prototype
  EXPECT_TRUE(holds("return value[1] == nil and value[2] == 'after' and value.again == 'made'"));
}

// A table rebuilt by a permanent host function: the full read calls it (and
// it fails, given no argument); the data-only read leaves the table out.
TEST_F(PlutoDataOnly, HandMadeRebuildRecordIsNotCalled) {
  StreamBuilder b;
  b.fresh(kTable).integer(0).nil();
  b.fresh(kString).integer(4).raw("kept").fresh(kBoolean).integer(1);
  b.fresh(kString).integer(7).raw("rebuilt");
  // The 1 in the table's header says that a function follows which makes the table. Here it is
  // permanent 2, which the read permanents map to tostring, and tostring raises an error when
  // called without an argument.
  b.fresh(kTable).integer(1).fresh(kPermanent).fresh(kNumber).number(2);
  b.nil();
  std::string error;
  EXPECT_FALSE(unpersistBytes(_lpState, b.bytes(), error));
  EXPECT_EQ(readAsData(b.bytes()), 1);
  EXPECT_TRUE(holds("return value.kept == true and value.rebuilt == nil"));
}

TEST_F(PlutoDataOnly, DamagedStreamsFailOrReadAsData) {
  std::string stream = persisted(
      "local u = newproxy(true) getmetatable(u).__persist = true "
      "local co = coroutine.create(function(a) local x = a while true do x = x + coroutine.yield(x) end end) "
      "coroutine.resume(co, 5) "
      "return {u, co, function(...) return ... end, s = setmetatable({}, {__persist = function() "
      "return function() return {} end end}), n = 1}");
  for (size_t nLength = 0; nLength < stream.size(); nLength++) {
    // -1 only cuts; the other two also flip the lowest or the highest bit of the last byte kept.
    // If that is the low byte of a type, 0x01 turns 5, a table, into 4, a string; if it is the top
    // byte of an integer, 0x80 changes the sign.
    for (int nFlip : {-1, 0x01, 0x80}) {
      std::string damaged = stream.substr(0, nLength);
      if (nFlip >= 0 && nLength > 0) damaged[nLength - 1] = static_cast<char>(damaged[nLength - 1] ^ nFlip);
      std::string error;
      int nLeftOut = 0;
      _memory.nScriptCalls = 0;
      if (unpersistDataBytes(_lpState, damaged, error, nLeftOut)) {
        EXPECT_TRUE(holdsOnlyData(_lpState)) << nLength;
        lua_pop(_lpState, 1);
      }
      EXPECT_EQ(_memory.nScriptCalls, 0) << nLength;
      // A failed read must leave nothing behind, and a value that was read has been popped, so
      // both ways end on an empty stack.
      EXPECT_EQ(lua_gettop(_lpState), 0);
    }
  }
}

// The host's snapshots: saveTable tells which hold code; restoreTableData
// leaves it out with one line naming the table and the file.
typedef std::vector<std::string> Lines;

class DataOnlySnapshot : public ScriptTest {
protected:
  // The script that wrote the table is gone when this returns, so what is restored later comes
  // from the bytes alone. lpszAfterLoad runs between loading and saving. A save that sets nothing
  // gives an empty string.
  std::string saved(const char *lpszText, bool *lpbHoldsCode = nullptr, const char *lpszAfterLoad = "") {
    KLuaScript script;
    EXPECT_TRUE(script.loadString("saving.lua", lpszText));
    EXPECT_TRUE(script.execute(lpszAfterLoad));
    void *lpData = nullptr;
    size_t nSize = 0;
    script.saveTable("_SavedState", lpData, nSize, lpbHoldsCode);
    std::string bytes(static_cast<const char *>(lpData), nSize);
    free(lpData);
    return bytes;
  }
};

TEST_F(DataOnlySnapshot, TrapInASavedTableDoesNotRun) {
  std::string made = testing::TempDir() + "orvane_data_only_trap";
  // A file left by an earlier run would look like a trap that ran.
  remove(made.c_str());
  // The rebuild function leaves two traces, a global and a file. The long brackets keep
  // backslashes in the path from being read as escapes.
  std::string text = "_SavedState = {keep = 'yes', trap = setmetatable({}, {__persist = function() "
                     "return function() trapped = true local f = io.open([[" + made +
                     "]], 'w') if f then f:write('x') f:close() end return {} end end})}";
  std::string bytes = saved(text.c_str());
  ASSERT_FALSE(bytes.empty());
  takeLog();

  KLuaScript fresh;
  ASSERT_TRUE(fresh.loadString("restoring.lua", "_SavedState = {keep = 'no'}"));
  fresh.restoreTableData("_SavedState", bytes.data(), bytes.size(), "game01.sav");
  EXPECT_TRUE(fresh.execute("assert(trapped == nil and _SavedState.keep == 'yes' and _SavedState.trap == nil)"));
  EXPECT_EQ(fopen(made.c_str(), "rb"), nullptr);
  EXPECT_EQ(takeLog(), Lines({"Lua ERROR: restoring.lua: the table '_SavedState' from game01.sav holds code, "
                              "which was left out"}));

  // The same bytes kept in memory are the game's own: restored whole.
  fresh.restoreTable("_SavedState", bytes.data(), bytes.size());
  // Shows that the trap was live: the same bytes set it off in a full restore, so the silence
  // before came from the data-only read.
  EXPECT_TRUE(fresh.execute("assert(trapped == true and type(_SavedState.trap) == 'table')"));
  FILE *lpMade = fopen(made.c_str(), "rb");
  EXPECT_NE(lpMade, nullptr);
  if (lpMade) fclose(lpMade);
  remove(made.c_str());
}

TEST_F(DataOnlySnapshot, RootThatIsCodeKeepsTheTable) {
  // The root itself is a table made by a rebuild function, so the data-only read has nothing to
  // put in place of the script's own table, which must stay.
  std::string bytes = saved("_SavedState = setmetatable({}, {__persist = function() return function() "
                            "return {made = true} end end})");
  KLuaScript fresh;
  ASSERT_TRUE(fresh.loadString("restoring.lua", "_SavedState = {first = 1}"));
  takeLog();
  fresh.restoreTableData("_SavedState", bytes.data(), bytes.size(), "game02.sav");
  EXPECT_TRUE(fresh.execute("assert(_SavedState.first == 1 and _SavedState.made == nil)"));
  EXPECT_EQ(takeLog().size(), 1u);
}

TEST_F(DataOnlySnapshot, SaveTellsWhetherTheTableHoldsCode) {
  struct {
    const char *lpszText;
    bool bHoldsCode;
  } cases[] = {
      {"_SavedState = {n = 1, t = {s = 'x'}}", false},
      {"_SavedState = {f = function() end}", true},
      {"_SavedState = {say = print}", false},  // a permanent
      {"_SavedState = {co = coroutine.create(function() end)}", true},
      {"_SavedState = setmetatable({}, {__persist = function() return function() return {} end end})", true},
  };
  for (const auto &c : cases) {
    // Starts as the opposite of the answer, so a save that does not set it fails the test.
    bool bHoldsCode = !c.bHoldsCode;
    // Entering print among the permanents is what lets the third case be written, since a host
    // function is otherwise refused.
    EXPECT_FALSE(saved(c.lpszText, &bHoldsCode, "__Perms[print] = 'print'").empty()) << c.lpszText;
    EXPECT_EQ(bHoldsCode, c.bHoldsCode) << c.lpszText;
  }
}

TEST_F(DataOnlySnapshot, DataOnlyTableRestoresAsTheFullRestore) {
  std::string bytes = saved("_SavedState = {n = 1, list = {'a', 'b'}, flags = {door = true}}");
  KLuaScript fresh;
  ASSERT_TRUE(fresh.loadString("restoring.lua", ""));
  takeLog();
  fresh.restoreTableData("_SavedState", bytes.data(), bytes.size(), "game03.sav");
  EXPECT_TRUE(fresh.execute("assert(_SavedState.n == 1 and _SavedState.list[2] == 'b' and _SavedState.flags.door)"));
  EXPECT_EQ(takeLog(), Lines());
}

}  // namespace
