// Fuzzes the reading of persistence streams. The first input byte picks one
// of a few real streams, which the rest of the input then edits (three bytes
// per edit: position, new byte; two trailing bytes cut the stream), or takes
// the rest of the input as a stream of its own. Whatever reads is put to use.
// Each stream is also read as data only, which must make and run no code.

#include <stdlib.h>

#include <string>
#include <vector>

#include "tests/script/pluto_harness.h"

namespace {

const char *const kSeedValues[] = {
  "local shared = {n = 1, s = 'text\\0with a zero'} "
  "local count = 0 local function counter() count = count + 1 return count end "
  "return {shared, shared, counter, flag = true, pi = 3.14, yield = coroutine.yield, s = tostring}",

  "local getter local co = coroutine.create(function(a) local x = a getter = function() return x end "
  "while true do x = x + coroutine.yield(x) end end) coroutine.resume(co, 5) return {co, getter}",

  "local inner = coroutine.create(function(...) local t = {...} for i = 1, #t do coroutine.yield(t[i]) end end) "
  "local outer = coroutine.create(function() while true do local _, v = coroutine.resume(inner, 1, 2, 3) "
  "coroutine.yield(v) end end) coroutine.resume(outer) return outer",

  "return function(a, ...) local t = {n = select('#', ...), 'k1', 'k2', 1.5, true} "
  "local function f(b) if b > 0 then return f(b - 1) + a end return #t end "
  "for i, v in ipairs(t) do t[i] = tostring(v) .. a end return f(3), string.rep('x', 3), t end",

  "local mt = {__index = function(t, k) return k end} mt.__persist = function(t) local v = t.v "
  "return function() return setmetatable({v = v}, mt) end end "
  "local u = newproxy(true) getmetatable(u).__persist = true getmetatable(u).tag = 'proxy' "
  "return {setmetatable({v = 3}, mt), u, setmetatable({}, {__mode = 'k'})}",

  "local co = coroutine.create(function() local t return t.x end) coroutine.resume(co) "
  "local done = coroutine.create(function() end) coroutine.resume(done) "
  "return {co, done, coroutine.create(function(a) return a end)}",

  "local t = 'bottom' for i = 1, 40 do t = {t, i} end return t",
};

std::vector<std::string> makeSeeds() {
  std::vector<std::string> seeds;
  HarnessMemory memory = {0, 0, 256u << 20, 0};
  lua_State *L = newHarnessState(&memory);
  for (const char *lpszCode : kSeedValues) {
    std::string stream, error;
    if (!persistResultOf(L, lpszCode, stream, error)) {
      fprintf(stderr, "seed failed: %s\n", error.c_str());
      abort();
    }
    seeds.push_back(stream);
  }
  lua_close(L);
  return seeds;
}

std::string streamFor(const std::vector<std::string> &seeds, const uint8_t *data, size_t size) {
  size_t nChoice = data[0] % (seeds.size() + 1);
  if (nChoice == seeds.size()) return std::string(reinterpret_cast<const char *>(data + 1), size - 1);
  std::string stream = seeds[nChoice];
  size_t i = 1;
  for (; i + 3 <= size; i += 3) stream[(data[i] | data[i + 1] << 8) % stream.size()] = static_cast<char>(data[i + 2]);
  if (size - i == 2) stream.resize((data[i] | data[i + 1] << 8) % (stream.size() + 1));
  return stream;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::vector<std::string> seeds = makeSeeds();
  if (size == 0) return 0;
  std::string stream = streamFor(seeds, data, size);
  HarnessMemory memory = {0, 0, 64u << 20, 0};
  lua_State *L = newHarnessState(&memory);
  memory.largestRequest = 0;
  memory.nScriptCalls = 0;
  std::string error;
  bool bRead = unpersistBytes(L, stream, error);
  // The reader's memory follows the data that arrived: no block much larger
  // than it. (A rebuild function read from the stream may ask for anything;
  // the limit refuses it.)
  if (memory.nScriptCalls == 0 && memory.largestRequest > 4 * stream.size() + (1u << 20)) {
    fprintf(stderr, "reading %zu bytes asked for a block of %zu\n", stream.size(), memory.largestRequest);
    abort();
  }
  if (bRead) exerciseValue(L);

  // Read as data only, nothing of the stream runs and no code comes out.
  memory.nScriptCalls = 0;
  int nLeftOut = 0;
  if (unpersistDataBytes(L, stream, error, nLeftOut)) {
    if (memory.nScriptCalls != 0 || !holdsOnlyData(L)) {
      fprintf(stderr, "a data-only read made or ran code\n");
      abort();
    }
    lua_pop(L, 1);
  }
  lua_close(L);
  return 0;
}
