// Calls a script function of two numbers 1,000,000 times through callVar and
// callRetN, and the same calls through the bare Lua C API with one protected
// call each (what the host needs at least: a script error must not end the
// program), and prints what the host adds.
//   script_bench [calls]
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <functional>

#include "lua.h"
#include "script/KLuaScript.h"

namespace {

// The host's calls and the bare ones take turns, so that both see the same
// machine; the fastest of seven rounds each, in nanoseconds per call.
void compare(const char *lpszName, int nCalls, const std::function<double(int)> &host,
             const std::function<double(int)> &bare) {
  double fBest[2] = {1e30, 1e30}, fSum = 0;
  for (int nRound = 0; nRound < 7; nRound++) {
    for (int nSide = 0; nSide < 2; nSide++) {
      const std::function<double(int)> &call = nSide == 0 ? host : bare;
      auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < nCalls; i++) fSum += call(i);
      std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
      if (spent.count() / nCalls < fBest[nSide]) fBest[nSide] = spent.count() / nCalls;
    }
  }
  if (fSum == 0) printf("(no results)\n");
  printf("%-9s host %7.1f ns   bare API %7.1f ns   ratio %.2f\n", lpszName, fBest[0], fBest[1], fBest[0] / fBest[1]);
}

}  // namespace

int main(int argc, char **argv) {
  const int nCalls = argc > 1 ? atoi(argv[1]) : 1000000;
  KLuaScript script;
  if (!script.loadString("bench", "function add(a, b) return a + (b or 1) end")) return 1;
  lua_State *L = script.getLua();

  printf("%d calls of add(a, b)\n", nCalls);
  compare(
      "callVar", nCalls,
      [&](int i) {
        float fA = (float)i, fB = 2;
        void *lpArgs[2] = {nullptr, nullptr}, *lpResults[1] = {nullptr};
        memcpy(&lpArgs[0], &fA, sizeof(fA));
        memcpy(&lpArgs[1], &fB, sizeof(fB));
        script.callVar("add", 2, "ff", lpArgs, 1, "f", lpResults);
        float fResult;
        memcpy(&fResult, &lpResults[0], sizeof(fResult));
        return (double)fResult;
      },
      [&](int i) {
        lua_getfield(L, LUA_GLOBALSINDEX, "add");
        lua_pushnumber(L, (float)i);
        lua_pushnumber(L, 2.0f);
        double fResult = lua_pcall(L, 2, 1, 0) == 0 ? (float)lua_tonumber(L, -1) : 0;
        lua_pop(L, 1);
        return fResult;
      });
  compare(
      "callRetN", nCalls, [&](int) { return script.callRetN("add", "2"); },
      [&](int) {
        lua_getfield(L, LUA_GLOBALSINDEX, "add");
        lua_pushstring(L, "2");
        double fResult = lua_pcall(L, 1, 1, 0) == 0 && lua_isnumber(L, -1) ? lua_tonumber(L, -1) : 0;
        lua_pop(L, 1);
        return fResult;
      });
  return 0;
}
