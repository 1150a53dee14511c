// Values written to the persistence stream and read into another state come
// back equal, shared references shared and cycles intact; the stream's bytes
// follow the layout that script/pluto.h describes; what cannot be written
// fails with its text.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "lauxlib.h"
#include "script/pluto.h"
#include "tests/script/pluto_harness.h"

namespace {

// Two harness states: values are written in the first and read in the second.
class PlutoStates : public testing::Test {
protected:
  // TearDown runs even when an ASSERT here fails, so both pointers are set before either is
  // checked, and a state that was made is closed.
  void SetUp() override {
    _lpWriter = newHarnessState(&_writerMemory);
    _lpReader = newHarnessState(&_readerMemory);
    ASSERT_NE(_lpWriter, nullptr);
    ASSERT_NE(_lpReader, nullptr);
  }
  void TearDown() override {
    if (_lpWriter) lua_close(_lpWriter);
    if (_lpReader) lua_close(_lpReader);
  }

  std::string persisted(const char *lpszCode) {
    std::string stream, error;
    EXPECT_TRUE(persistResultOf(_lpWriter, lpszCode, stream, error)) << error;
    return stream;
  }
  // Gives an empty text when the write succeeds against expectation, which then differs from the
  // expected text as well.
  std::string persistError(const char *lpszCode) {
    std::string stream, error;
    EXPECT_FALSE(persistResultOf(_lpWriter, lpszCode, stream, error));
    return error;
  }
  // Runs check code with the value on the reader's stack top as its
  // argument; it returns true or raises an error that names the problem.
  void expectCheckPasses(const char *lpszCheck) {
    lua_State *L = _lpReader;
    ASSERT_EQ(luaL_loadstring(L, lpszCheck), 0) << lua_tostring(L, -1);
    // The value was on the top, so the chunk has to go beneath it to be called with the value as
    // its one argument.
    lua_insert(L, -2);
    ASSERT_EQ(lua_pcall(L, 1, 1, 0), 0) << lua_tostring(L, -1);
    EXPECT_TRUE(lua_toboolean(L, -1)) << lpszCheck;
    lua_settop(L, 0);
  }

  // The states reach these through their allocators, also while they are being closed, so both
  // must stay in place until TearDown is done. The limit of 256 << 20 bytes is 256 MiB.
  HarnessMemory _writerMemory = {0, 0, 256u << 20, 0};
  HarnessMemory _readerMemory = {0, 0, 256u << 20, 0};
  lua_State *_lpWriter = nullptr;
  lua_State *_lpReader = nullptr;
};

struct RoundTripCase {
  // Also becomes part of the test's name, so it may hold only letters, digits and underscores and
  // must be unique in its table.
  const char *lpszName;
  const char *lpszBuild;  // returns the value to persist
  const char *lpszCheck;  // receives the restored value, returns true
};

// GoogleTest finds this overload by the argument's type and prints the name; without it a failure
// would show the struct as raw bytes.
void PrintTo(const RoundTripCase &c, std::ostream *os) { *os << c.lpszName; }

// A NaN differs from itself and 1 / -0 is minus infinity, which is how the sixth and seventh
// numbers are checked. ClosuresShareUpvalues calls inc once before writing, so the restored calls
// give 2 and 3. The suspended coroutine has added 1 and 2, and 10 more make 13. In the open
// upvalue cases x is 2 at the first yield; resuming the restored coroutine must show 3 through the
// closure, which it does only if both still use one variable.
const RoundTripCase kRoundTrips[] = {
  {"Numbers", "return {0, -1.5, 1e300, 1/0, -1/0, 0/0, 1/(-1/0), 2^53}",
   "local v = ... return #v == 8 and v[1] == 0 and v[2] == -1.5 and v[3] == 1e300 and v[4] == 1/0 "
   "and v[5] == -1/0 and v[6] ~= v[6] and 1/v[7] == -1/0 and v[8] == 2^53"},
  {"StringsWithZeroBytes", "return {'a\\0b\\0', '', string.rep('xyz\\0', 30000)}",
   "local v = ... return v[1] == 'a\\0b\\0' and #v[1] == 4 and v[2] == '' and v[3] == string.rep('xyz\\0', 30000)"},
  {"Booleans", "return {yes = true, no = false}", "local v = ... return v.yes == true and v.no == false"},
  {"NilRoot", "return nil", "return (...) == nil"},
  {"NestedTables", "return {a = {b = {c = {1, 2, {deep = 'yes'}}}}}",
   "local v = ... return v.a.b.c[2] == 2 and v.a.b.c[3].deep == 'yes'"},
  {"KeysOfEveryKind", "local k = {} return {[k] = 'table key', [true] = 1, [2.5] = 'float', k = k, [-3] = 'negative'}",
   "local v = ... return v[v.k] == 'table key' and v[true] == 1 and v[2.5] == 'float' and v[-3] == 'negative'"},
  {"SharedSubtables", "local s = {n = 1} return {x = s, y = s, list = {s, s}}",
   "local v = ... return v.x == v.y and v.list[1] == v.x and v.list[2] == v.x and v.x.n == 1"},
  {"Cycles", "local a, b = {}, {} a.b = b b.a = a a.self = a return a",
   "local v = ... return v.self == v and v.b.a == v"},
  {"Metatables", "return setmetatable({}, {__index = function(t, k) return k .. '!' end})",
   "local v = ... return v.hello == 'hello!'"},
  {"SharedMetatable", "local mt = {} return {setmetatable({}, mt), setmetatable({}, mt)}",
   "local v = ... return getmetatable(v[1]) == getmetatable(v[2]) and getmetatable(v[1]) ~= nil"},
  {"WeakTable", "return setmetatable({1, 2}, {__mode = 'k'})",
   "local v = ... return getmetatable(v).__mode == 'k' and v[2] == 2"},
  {"ClosuresShareUpvalues",
   "local n = 0 local function inc() n = n + 1 return n end local function get() return n end inc() "
   "return {inc = inc, get = get}",
   "local v = ... return v.inc() == 2 and v.inc() == 3 and v.get() == 3"},
  {"RecursiveClosure", "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end return fib",
   "return (...)(10) == 55"},
  {"NestedFunctionsAndVarargs",
   "return function(...) local n = select('#', ...) return function(a) return a * n end end",
   "return (...)(1, 2, 3)(2) == 6"},
  {"ClosureEnvironment", "local f = function() return x end setfenv(f, {x = 5}) return f", "return (...)() == 5"},
  {"GlobalEnvironmentIsTheReadersOwn", "return function() return marker end",
   "marker = 'reader' return (...)() == 'reader'"},
  {"DebugInformation", "return function(a, b) local sum = a + b\nerror('at line two') end",
   "local ok, message = pcall(..., 1, 2) return not ok and message:find(':2: at line two') ~= nil"},
  {"SuspendedCoroutineResumes",
   "local co = coroutine.create(function(a) local total = a "
   "while true do total = total + coroutine.yield(total) end end) "
   "coroutine.resume(co, 1) coroutine.resume(co, 2) return co",
   "local co = ... local ok, total = coroutine.resume(co, 10) "
   "return ok and total == 13 and coroutine.status(co) == 'suspended'"},
  // A closure shares a local of a suspended coroutine, read after the
  // coroutine and before it.
  {"CoroutineThenClosureShareAnOpenUpvalue",
   "local getter local co = coroutine.create(function() local x = 1 getter = function() return x end "
   "while true do x = x + 1 coroutine.yield() end end) coroutine.resume(co) "
   "return {co, getter}",
   "local v = ... local before = v[2]() coroutine.resume(v[1]) return before == 2 and v[2]() == 3"},
  {"ClosureThenCoroutineShareAnOpenUpvalue",
   "local getter local co = coroutine.create(function() local x = 1 getter = function() return x end "
   "while true do x = x + 1 coroutine.yield() end end) coroutine.resume(co) "
   "return {getter, co}",
   "local v = ... local before = v[1]() coroutine.resume(v[2]) return before == 2 and v[1]() == 3"},
  {"CoroutineInsideCoroutine",
   "local inner = coroutine.create(function() for i = 1, 3 do coroutine.yield(i) end end) "
   "local outer = coroutine.create(function() while true do local _, i = coroutine.resume(inner) "
   "coroutine.yield(i * 10) end end) coroutine.resume(outer) return outer",
   "local _, r = coroutine.resume(...) local _, s = coroutine.resume(...) return r == 20 and s == 30"},
  {"CoroutineNotStarted", "return coroutine.create(function(a) return a * 2 end)",
   "local ok, r = coroutine.resume(..., 21) return ok and r == 42"},
  {"CoroutineFinished", "local co = coroutine.create(function() end) coroutine.resume(co) return co",
   "return coroutine.status(...) == 'dead' and not coroutine.resume(...)"},
  {"CoroutineDiedOfAnError", "local co = coroutine.create(function() local t return t.x end) coroutine.resume(co) return co",
   "return coroutine.status(...) == 'dead'"},
  {"LiteralUserdata", "local u = newproxy(true) getmetatable(u).__persist = true getmetatable(u).tag = 'proxy' return u",
   "local v = ... return type(v) == 'userdata' and getmetatable(v).tag == 'proxy'"},
  {"SpecialObjectRebuilt",
   "local mt = {} mt.__persist = function(t) local saved = t.value "
   "return function() return setmetatable({value = saved, rebuilt = true}, mt) end end "
   "return {setmetatable({value = 7}, mt)}",
   "local v = ... return v[1].value == 7 and v[1].rebuilt == true and getmetatable(v[1]).__persist ~= nil"},
  {"Permanents", "return {y = coroutine.yield, s = tostring}",
   "local v = ... return v.y == coroutine.yield and v.s == tostring"},
  {"DeepNesting", "local t = 'bottom' for i = 1, 490 do t = {t} end return t",
   "local t, n = ..., 0 while type(t) == 'table' do t, n = t[1], n + 1 end return n == 490 and t == 'bottom'"},
};

class PlutoRoundTrip : public PlutoStates, public testing::WithParamInterface<RoundTripCase> {};

TEST_P(PlutoRoundTrip, ComesBackEqual) {
  // Only the bytes pass from the first state to the second, so the value has to be built anew and
  // cannot be found again in memory.
  std::string stream = persisted(GetParam().lpszBuild);
  std::string error;
  ASSERT_TRUE(unpersistBytes(_lpReader, stream, error)) << error;
  expectCheckPasses(GetParam().lpszCheck);
}

INSTANTIATE_TEST_SUITE_P(Values, PlutoRoundTrip, testing::ValuesIn(kRoundTrips),
                         [](const testing::TestParamInfo<RoundTripCase> &info) { return info.param.lpszName; });

struct LayoutCase {
  const char *lpszName;
  const char *lpszBuild;
  // A std::string, since the expected bytes contain zeros and a C string would end at the first.
  std::string expected;
};

// The reference numbers count every value written, nil and references too.
void PrintTo(const LayoutCase &c, std::ostream *os) { *os << c.lpszName; }

// OneNumber counts table 1, nil metatable 2, key 3, value 4 and the closing nil 5. A string met
// again is written as a reference, a number in full each time: 'ab' is value 4 and its second use
// points there, while the two 7s are values 4 and 6. A table that holds itself refers to 1, so its
// number must be known before its contents are read. The tables have at most two entries, at
// integer keys from 1, which settles the order of the pairs.
const LayoutCase kLayouts[] = {
  {"NilRoot", "return nil", StreamBuilder().nil().bytes()},
  {"EmptyTable", "return {}", StreamBuilder().fresh(1, kTable).integer(0).nil().nil().bytes()},
  {"OneNumber", "return {5}",
   StreamBuilder().fresh(1, kTable).integer(0).nil().fresh(3, kNumber).number(1).fresh(4, kNumber).number(5).nil().bytes()},
  {"SameStringWrittenOnce", "return {'ab', 'ab'}",
   StreamBuilder().fresh(1, kTable).integer(0).nil()
       .fresh(3, kNumber).number(1).fresh(4, kString).integer(2).raw("ab")
       .fresh(5, kNumber).number(2).reference(4).nil().bytes()},
  {"SameNumberWrittenTwice", "return {7, 7}",
   StreamBuilder().fresh(1, kTable).integer(0).nil()
       .fresh(3, kNumber).number(1).fresh(4, kNumber).number(7)
       .fresh(5, kNumber).number(2).fresh(6, kNumber).number(7).nil().bytes()},
  {"TableHoldsItself", "local t = {} t[1] = t return t",
   StreamBuilder().fresh(1, kTable).integer(0).nil().fresh(3, kNumber).number(1).reference(1).nil().bytes()},
  {"Permanent", "return coroutine.yield", StreamBuilder().fresh(1, 101).fresh(2, kNumber).number(1).bytes()},
};

class PlutoLayout : public PlutoStates, public testing::WithParamInterface<LayoutCase> {};

TEST_P(PlutoLayout, WritesTheStreamLayoutAndReadsItBack) {
  // Compares all bytes, so a change to the layout fails here even if the reader follows it.
  EXPECT_EQ(persisted(GetParam().lpszBuild), GetParam().expected);
  std::string error;
  // Reads the bytes made by hand, so this half does not depend on what the writer produced.
  ASSERT_TRUE(unpersistBytes(_lpReader, GetParam().expected, error)) << error;
  // The value goes through a global because persistResultOf writes what a piece of code returns.
  lua_setglobal(_lpReader, "restored");
  std::string again, code = "return restored";
  ASSERT_TRUE(persistResultOf(_lpReader, code.c_str(), again, error)) << error;
  EXPECT_EQ(again, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Stream, PlutoLayout, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<LayoutCase> &info) { return info.param.lpszName; });

struct RefusalCase {
  const char *lpszName;
  const char *lpszBuild;
  // The whole message, compared exactly, so it must come without a chunk name and line in front.
  const char *lpszError;
};

void PrintTo(const RefusalCase &c, std::ostream *os) { *os << c.lpszName; }

// The host function sits in a table, an upvalue, a metatable and an environment in turn, since
// each is a separate way for the writer to reach it. RunningThread persists its own coroutine from
// inside it and passes the message on with level 0, so that error adds no position. TooDeep nests
// 1200 tables, well above the 490 that DeepNesting needs to work.
const RefusalCase kRefusals[] = {
  {"HostFunction", "return {f = string.len}", "Attempt to persist a C function"},
  {"HostFunctionInUpvalue", "local f = string.len return function() return f end", "Attempt to persist a C function"},
  {"HostFunctionInMetatable", "return setmetatable({}, {__index = string.len})", "Attempt to persist a C function"},
  {"HostFunctionInEnvironment", "local f = function() end setfenv(f, {g = string.len}) return f",
   "Attempt to persist a C function"},
  {"UserdataWithoutMetatable", "return newproxy(false)", "Type not literally persistable by default"},
  {"UserdataWithoutPersistField", "return newproxy(true)", "Type not literally persistable by default"},
  {"PersistFalse", "return setmetatable({}, {__persist = false})", "Metatable forbade persistence"},
  {"PersistOfAnotherType", "return setmetatable({}, {__persist = 5})", "__persist not nil, boolean, or function"},
  {"PersistFunctionReturnsNoFunction", "return setmetatable({}, {__persist = function() return 5 end})",
   "__persist function did not return a function"},
  {"RunningThread",
   "local co = coroutine.create(function() return pluto.persist({}, coroutine.running()) end) "
   "local ok, message = coroutine.resume(co) error(message, 0)",
   "Can't persist currently running thread"},
  {"TooDeep", "local t = {} for i = 1, 1200 do t = {t} end return t", "Persisted values nested too deeply"},
};

class PlutoRefusal : public PlutoStates, public testing::WithParamInterface<RefusalCase> {};

TEST_P(PlutoRefusal, FailsWithItsText) {
  // Building and writing share one protected call, so the text may come from either; for
  // RunningThread it comes from the code, which raises the caught message again.
  EXPECT_EQ(persistError(GetParam().lpszBuild), GetParam().lpszError);
  // The state goes on working.
  std::string stream = persisted("return {1}");
  EXPECT_FALSE(stream.empty());
}

INSTANTIATE_TEST_SUITE_P(Stream, PlutoRefusal, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<RefusalCase> &info) { return info.param.lpszName; });

int marker;

int pushMarker(lua_State *L) {
  lua_pushlightuserdata(L, &marker);
  return 1;
}

// Saves of one graph are the same bytes in any state, at any time: nothing
// of the runtime's uninitialised memory reaches the stream.
TEST_F(PlutoStates, TwoSavesOfOneGraphAreByteIdentical) {
  // The keys are strings and an integer. Tables or functions as keys would be placed by their
  // addresses, and then the order of the pairs, and so the bytes, could differ between states.
  const char *lpszGraph =
      "local co = coroutine.create(function(a) local x = a while true do x = x + coroutine.yield(x) end end) "
      "coroutine.resume(co, 5) return {co, n = 1, s = 'text', f = function() return co end}";
  // The second save comes from the other state, whose blocks lie at other addresses, so an address
  // or leftover memory in the stream would show as a difference.
  std::string first = persisted(lpszGraph), second, error;
  ASSERT_TRUE(persistResultOf(_lpReader, lpszGraph, second, error)) << error;
  EXPECT_EQ(first, second);
  // The base frame: slots 1, 0 and 21, no results expected, no instruction.
  std::string baseFrame = StreamBuilder().integer(1).integer(0).integer(21).integer(0).integer(0).bytes();
  // Searched for as 20 bytes in a row, five integers of 4 bytes, because its place depends on what
  // was written before it. Comparing the two saves alone would miss a wrong value that is the same
  // in both.
  EXPECT_NE(first.find(baseFrame), std::string::npos);
}

TEST_F(PlutoStates, LightUserdataKeepsThePointerInFull) {
  // Registered only in the writer: the reader gets the bare pointer, which has a meaning there
  // because both states live in one process.
  lua_register(_lpWriter, "marker", pushMarker);
  std::string stream = persisted("return marker()");
  // A header of three integers, 12 bytes, then the pointer at its full width: 20 bytes where
  // pointers have 8.
  EXPECT_EQ(stream.size(), 12 + sizeof(void *));
  std::string error;
  ASSERT_TRUE(unpersistBytes(_lpReader, stream, error)) << error;
  EXPECT_EQ(lua_touserdata(_lpReader, -1), &marker);
}

TEST_F(PlutoStates, ScriptFunctionsRoundTripAString) {
  lua_State *L = _lpReader;
  // The permanents tables are empty, as nothing here needs one. A call without a value writes nil,
  // which is two zero integers and so 8 zero bytes, and an argument after the value changes
  // nothing in the result.
  const char *lpszCode =
      "local s = pluto.persist({}, {1, 'two', {3}}) "
      "local v = pluto.unpersist({}, s) "
      "return type(s) == 'string' and v[2] == 'two' and v[3][1] == 3 "
      "and pluto.persist({}) == string.rep('\\0', 8) and pluto.persist({}, 1, 2) == pluto.persist({}, 1)";
  ASSERT_EQ(luaL_dostring(L, lpszCode), 0) << lua_tostring(L, -1);
  EXPECT_TRUE(lua_toboolean(L, -1));
}

struct ArgumentCase {
  const char *lpszCall;
  const char *lpszError;
};

TEST_F(PlutoStates, ScriptFunctionsCheckTheirArguments) {
  const ArgumentCase kCases[] = {
    {"pluto.persist()", "bad argument #1 to 'persist' (table expected, got no value)"},
    {"pluto.persist(1, {})", "bad argument #1 to 'persist' (table expected, got number)"},
    {"pluto.unpersist({})", "bad argument #2 to 'unpersist' (string expected, got no value)"},
    {"pluto.unpersist(nil, '')", "bad argument #1 to 'unpersist' (table expected, got nil)"},
    {"pluto.unpersist({}, 'short')", "Damaged persistence stream: it ends too early"},
  };
  lua_State *L = _lpReader;
  for (const ArgumentCase &c : kCases) {
    // The inner pcall turns the error into a returned message, so the chunk itself must run
    // without one. The first case becomes: local ok, e = pcall(function() local r =
    // pluto.persist() end) return e.
    std::string code = std::string("local ok, e = pcall(function() local r = ") + c.lpszCall + " end) return e";
    ASSERT_EQ(luaL_dostring(L, code.c_str()), 0);
    // Argument errors start with the position of the call.
    std::string message = lua_tostring(L, -1), expected = c.lpszError;
    // Compares the end of the message. The start is the message's length less the expected one,
    // and min keeps that from going below zero: a message of 10 characters against 60 expected
    // starts at 0 and is compared whole.
    EXPECT_EQ(message.substr(message.size() - std::min(message.size(), expected.size())), expected) << message;
    lua_settop(L, 0);
  }
}

}  // namespace
