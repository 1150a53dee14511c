/*
 * Runs Lua states with bounded memory and a bounded number of script instructions, so that damaged
 * streams can be read and their values used without hanging the test. Writing and reading go
 * through protected calls that receive a small job struct by pointer, and a Lua error comes back
 * as text. The allocator's user data also carries the count of script calls, which the hook
 * raises. The instruction budget is one counter for all states, refilled at each write, read or
 * exercise. A separate builder puts streams together by hand, numbering values as it goes.
 */
#include "tests/script/pluto_harness.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "lauxlib.h"
#include "lualib.h"
#include "script/pluto.h"
#include "tests/script/pluto_code_streams.h"

namespace {

// Hook calls left before script code is stopped; one call per kHookEvery
// instructions.
const int kHookEvery = 100;
const int kHookBudget = 2000;
// 2000 hook calls of 100 instructions each allow about 200,000 instructions. A test that runs code
// directly, without the functions here, uses up what the last refill left.
int s_nHooksLeft = kHookBudget;

// Lua passes the old size with each request, so inUse is kept without a header on the blocks. With
// a limit of 100 and 80 in use, growing a block from 10 to 40 asks for 30 more where 20 are left
// and is refused.
void *harnessAlloc(void *ud, void *ptr, size_t osize, size_t nsize) {
  HarnessMemory *memory = static_cast<HarnessMemory *>(ud);
  if (nsize == 0) {
    free(ptr);
    memory->inUse -= osize;
    return nullptr;
  }
  // Noted before the limit is checked, so a refused request shows here too.
  if (nsize > memory->largestRequest) memory->largestRequest = nsize;
  // Shrinking must never fail; growing past the limit does.
  if (nsize > osize && nsize - osize > memory->limit - memory->inUse) return nullptr;
  // When realloc fails the old block stays valid and Lua keeps it, so inUse changes only after
  // success.
  void *grown = realloc(ptr, nsize);
  if (!grown) return nullptr;
  memory->inUse = memory->inUse - osize + nsize;
  return grown;
}

int panic(lua_State *L) {
  fprintf(stderr, "unprotected Lua error: %s\n", lua_tostring(L, -1));
  abort();
}

void budgetHook(lua_State *L, lua_Debug *ar) {
  if (ar->event == LUA_HOOKCALL) {
    void *lpMemory;
    lua_getallocf(L, &lpMemory);
    // The field what is "C" for host functions, "Lua" for script functions and "main" for a chunk,
    // so running a chunk counts too.
    if (lua_getinfo(L, "S", ar) && ar->what[0] != 'C') static_cast<HarnessMemory *>(lpMemory)->nScriptCalls++;
    return;
  }
  // The counter stays below zero once spent, so code that catches this error with pcall is stopped
  // again at the next count, until a refill.
  if (--s_nHooksLeft < 0) luaL_error(L, "instruction budget spent");
}

void openLibrary(lua_State *L, lua_CFunction opener, const char *lpszName) {
  lua_pushcfunction(L, opener);
  lua_pushstring(L, lpszName);
  lua_call(L, 1, 0);
}

// Walks frames and locals of a coroutine as a debugger or traceback would.
int inspectThread(lua_State *L) {
  lua_State *co = lua_tothread(L, 1);
  if (!co) return 0;
  lua_Debug ar;
  // The limits on levels and locals end the walk even if a restored coroutine's frames make no
  // sense. lua_getlocal pushes the value on the coroutine's own stack, hence the room asked for
  // there and the pop from co.
  for (int nLevel = 0; nLevel < 64 && lua_getstack(co, nLevel, &ar); nLevel++) {
    lua_getinfo(co, "Slnu", &ar);
    for (int n = 1; n < 300 && lua_checkstack(co, 1) && lua_getlocal(co, &ar, n); n++) lua_pop(co, 1);
  }
  return 0;
}

// Objects are marked before their contents are visited, so cycles end. Functions and resumed
// coroutines run under pcall, so one failure does not stop the walk, and a coroutine is inspected
// before and after it is resumed because its frames may differ.
const char kExercise[] = R"(
local value, inspect = ...
local seen, visits = {}, 0
local function visit(v, depth)
  visits = visits + 1
  if depth > 30 or visits > 3000 or v == nil or seen[v] then return end
  local kind = type(v)
  if kind == "table" then
    seen[v] = true
    for k, x in pairs(v) do visit(k, depth + 1) visit(x, depth + 1) end
    visit(getmetatable(v), depth + 1)
  elseif kind == "function" then
    seen[v] = true
    pcall(v, 1, "x", {})
  elseif kind == "thread" then
    seen[v] = true
    inspect(v)
    pcall(coroutine.resume, v, 1)
    inspect(v)
    coroutine.status(v)
  elseif kind == "userdata" then
    seen[v] = true
    visit(getmetatable(v), depth + 1)
  end
end
visit(value, 0)
)";

struct PersistJob {
  const char *lpszCode;
  std::string *lpStream;
};

int appendPiece(lua_State *, const void *lpData, size_t nSize, void *lpUser) {
  static_cast<std::string *>(lpUser)->append(static_cast<const char *>(lpData), nSize);
  return 0;
}

// Runs inside lua_cpcall: the frame starts empty, as pluto_persist wants.
int persistCall(lua_State *L) {
  PersistJob *lpJob = static_cast<PersistJob *>(lua_touserdata(L, 1));
  // The job and its string belong to the caller, outside the protected call, so they outlast both
  // this clearing of the stack and an error that leaves by a jump.
  lua_settop(L, 0);
  pushWritePerms(L);
  if (luaL_loadstring(L, lpJob->lpszCode) != 0) return lua_error(L);
  lua_call(L, 0, 1);
  pluto_persist(L, appendPiece, lpJob->lpStream);
  return 0;
}

struct ByteSource {
  const char *lpData;
  size_t nSize;
};

// Hands the stream over in pieces of at most 7 bytes, so that values
// straddle the reader's buffer refills.
const char *readPiece(lua_State *, void *lpUser, size_t *lpSize) {
  // A stream of 20 bytes goes out as 7, 7 and 6; then size 0 and null tell the reader that it has
  // ended.
  ByteSource *lpSource = static_cast<ByteSource *>(lpUser);
  *lpSize = lpSource->nSize < 7 ? lpSource->nSize : 7;
  const char *lpPiece = lpSource->lpData;
  lpSource->lpData += *lpSize;
  lpSource->nSize -= *lpSize;
  return *lpSize ? lpPiece : nullptr;
}

struct ReadJob {
  ByteSource source;
  int *lpLeftOut;  // null: a full read
};

int unpersistCall(lua_State *L) {
  ReadJob *lpJob = static_cast<ReadJob *>(lua_touserdata(L, 1));
  lua_settop(L, 0);
  pushReadPerms(L);
  if (lpJob->lpLeftOut)
    pluto_unpersist_data(L, readPiece, &lpJob->source, lpJob->lpLeftOut);
  else
    pluto_unpersist(L, readPiece, &lpJob->source);
  return 1;
}

// Leaves the stack as it found it on each path. nSeen must be an absolute index, since the
// recursion pushes more values.
bool isData(lua_State *L, int nSeen, int nDepth) {
  switch (lua_type(L, -1)) {
    case LUA_TNIL: case LUA_TBOOLEAN: case LUA_TNUMBER: case LUA_TSTRING:
      return true;
    case LUA_TFUNCTION:
      return lua_iscfunction(L, -1) != 0;  // only the permanents can be
    case LUA_TTABLE:
      break;
    default:
      return false;
  }
  lua_pushvalue(L, -1);
  lua_rawget(L, nSeen);
  bool bSeen = !lua_isnil(L, -1);
  lua_pop(L, 1);
  if (bSeen) return true;
  // A value too deep to check counts as not data, so it cannot pass unchecked.
  if (nDepth > 1100 || !lua_checkstack(L, 4)) return false;  // deeper than the reader nests
  // Marked before its contents are checked, so a table that holds itself is found as seen on the
  // second visit and the recursion ends.
  lua_pushvalue(L, -1);
  lua_pushboolean(L, 1);
  lua_rawset(L, nSeen);
  if (lua_getmetatable(L, -1)) {
    bool bData = isData(L, nSeen, nDepth + 1);
    lua_pop(L, 1);
    if (!bData) return false;
  }
  lua_pushnil(L);
  while (lua_next(L, -2)) {
    bool bData = isData(L, nSeen, nDepth + 1);
    // lua_next needs the key it returned, so a copy is checked, and the pop of two takes the copy
    // and the value.
    lua_pushvalue(L, -2);
    bData = bData && isData(L, nSeen, nDepth + 1);
    lua_pop(L, 2);
    if (!bData) {
      lua_pop(L, 1);
      return false;
    }
  }
  return true;
}

std::string errorText(lua_State *L) {
  const char *lpszText = lua_tostring(L, -1);
  std::string text = lpszText ? lpszText : "(error object is not a string)";
  lua_pop(L, 1);
  return text;
}

}  // namespace

lua_State *newHarnessState(HarnessMemory *memory) {
  lua_State *L = lua_newstate(harnessAlloc, memory);
  if (!L) return nullptr;
  lua_atpanic(L, panic);
  openLibrary(L, luaopen_base, "");
  openLibrary(L, luaopen_table, LUA_TABLIBNAME);
  openLibrary(L, luaopen_string, LUA_STRLIBNAME);
  openLibrary(L, luaopen_math, LUA_MATHLIBNAME);
  openLibrary(L, luaopen_pluto, "pluto");
  for (const char *lpszName : {"dofile", "loadfile", "print"}) {
    lua_pushnil(L);
    lua_setglobal(L, lpszName);
  }
  lua_settop(L, 0);
  // Set before anything is read: restored coroutines inherit the hook.
  lua_sethook(L, budgetHook, LUA_MASKCOUNT | LUA_MASKCALL, kHookEvery);
  return L;
}

// Objects are the keys here and numbers the values; pushReadPerms turns this round, so a new
// permanent needs the same number in both.
void pushWritePerms(lua_State *L) {
  lua_newtable(L);
  lua_getglobal(L, "coroutine");
  lua_getfield(L, -1, "yield");
  lua_remove(L, -2);
  lua_pushinteger(L, 1);
  lua_rawset(L, -3);
  lua_getglobal(L, "tostring");
  lua_pushinteger(L, 2);
  lua_rawset(L, -3);
}

void pushReadPerms(lua_State *L) {
  lua_newtable(L);
  lua_getglobal(L, "coroutine");
  lua_getfield(L, -1, "yield");
  lua_remove(L, -2);
  lua_rawseti(L, -2, 1);
  lua_getglobal(L, "tostring");
  lua_rawseti(L, -2, 2);
}

bool persistResultOf(lua_State *L, const char *lpszCode, std::string &stream, std::string &error) {
  stream.clear();
  s_nHooksLeft = kHookBudget;
  PersistJob job = {lpszCode, &stream};
  if (lua_cpcall(L, persistCall, &job) == 0) return true;
  error = errorText(L);
  return false;
}

namespace {

bool readStream(lua_State *L, const std::string &stream, std::string &error, int *lpLeftOut) {
  s_nHooksLeft = kHookBudget;
  ReadJob job = {{stream.data(), stream.size()}, lpLeftOut};
  // lua_cpcall would throw away the function's result, so the reading goes through lua_pcall.
  lua_pushcfunction(L, unpersistCall);
  lua_pushlightuserdata(L, &job);
  if (lua_pcall(L, 1, 1, 0) == 0) return true;
  error = errorText(L);
  return false;
}

}  // namespace

bool unpersistBytes(lua_State *L, const std::string &stream, std::string &error) {
  return readStream(L, stream, error, nullptr);
}

bool unpersistDataBytes(lua_State *L, const std::string &stream, std::string &error, int &nLeftOut) {
  nLeftOut = 0;
  return readStream(L, stream, error, &nLeftOut);
}

bool holdsOnlyData(lua_State *L) {
  lua_newtable(L);
  lua_pushvalue(L, -2);
  // The stack is value, seen table, value: with the top at 3, the seen table is at 2.
  bool bData = isData(L, lua_gettop(L) - 1, 0);
  lua_pop(L, 2);
  return bData;
}

void exerciseValue(lua_State *L) {
  s_nHooksLeft = kHookBudget;
  if (luaL_loadstring(L, kExercise) != 0) {
    fprintf(stderr, "exercise chunk: %s\n", lua_tostring(L, -1));
    abort();
  }
  lua_insert(L, -2);
  lua_pushcfunction(L, inspectThread);
  if (lua_pcall(L, 2, 0, 0) != 0) lua_pop(L, 1);
  s_nHooksLeft = kHookBudget;
  lua_gc(L, LUA_GCCOLLECT, 0);
}

StreamBuilder &StreamBuilder::integer(int32_t value) {
  // Bytes go out low first: 5 becomes 05 00 00 00. The unsigned copy makes the shifts well defined
  // for negative numbers: -1 gives four bytes FF.
  uint32_t u = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; i++) _bytes.push_back(static_cast<char>(u >> (8 * i)));
  return *this;
}

StreamBuilder &StreamBuilder::number(double value) {
  uint64_t bits;
  memcpy(&bits, &value, sizeof(bits));
  for (int i = 0; i < 8; i++) _bytes.push_back(static_cast<char>(bits >> (8 * i)));
  return *this;
}

StreamBuilder &StreamBuilder::byte(uint8_t value) {
  _bytes.push_back(static_cast<char>(value));
  return *this;
}

StreamBuilder &StreamBuilder::raw(const std::string &bytes) {
  _bytes += bytes;
  return *this;
}

StreamBuilder &StreamBuilder::fresh(int32_t type) { return fresh(_nCount + 1, type); }

StreamBuilder &StreamBuilder::fresh(int32_t number, int32_t type) {
  _nCount = number;
  return integer(1).integer(number).integer(type);
}

StreamBuilder &StreamBuilder::reference(int32_t number) {
  _nCount++;
  return integer(0).integer(number);
}

StreamBuilder &StreamBuilder::nil() {
  // Nil is written as a reference to 0, which is free because values number from 1, and it still
  // takes a number of its own.
  _nCount++;
  return integer(0).integer(0);
}

// Begins five values: function, prototype, constant, source and the nil environment. Called when
// last() is 3, it numbers them 4 to 8.
void putReturningFunction(StreamBuilder &b, const std::string &constant) {
  const int32_t kReturnOnly = 8388638;  // return with operands 0 and 1
  b.fresh(kFunction).byte(0);
  b.fresh(kProto).integer(1);
  b.fresh(kString).integer((int32_t)constant.size()).raw(constant);
  b.integer(0);                             // nested prototypes
  b.integer(1).integer(kReturnOnly);        // code
  b.integer(0).integer(0);                  // upvalue names, locals
  b.fresh(kString).integer(0);              // source
  b.integer(1).integer(1);                  // line numbers
  b.integer(0).integer(0).byte(0).byte(0).byte(0).byte(2);
  b.nil();                                  // environment
}

namespace {

void putString(StreamBuilder &b, const std::string &text) {
  b.fresh(kString).integer((int32_t)text.size()).raw(text);
}

}  // namespace

std::string handMadeCodeTable(bool bRebuild) {
  StreamBuilder b;
  b.fresh(kTable).integer(0).nil();
  putString(b, "code");
  // With a rebuild, the function is no longer the key's value but makes it: a table header with 1
  // goes before it, and the numbers that follow move up by one.
  if (bRebuild) b.fresh(kTable).integer(1);
  putReturningFunction(b, "made");
  putString(b, "after");
  putString(b, "kept");
  b.nil();
  return b.bytes();
}
