// The cost of the bindings against the floor: a bare lua_CFunction doing the
// same work on a light userdata. A method call that returns a pointer, an
// attribute read, a record's attribute write, a script's event record made and
// collected, and the element registry's cost per push and collection.
// Built, not run as a test: bindings_bench [calls].
#include <stdio.h>
#include <stdlib.h>

#include "bindings/KBindingTypes.h"
#include "lauxlib.h"
#include "lua.h"
#include "render/KEvent.h"
#include "tests/bindings/test_rows.h"
#include "tests/core/bench_clock.h"
#include "ui/KUIElement.h"

namespace {

// A hand-written binding hands the parent back as a new userdata with the
// class's metatable (its first upvalue), as any binding must.
int bareParent(lua_State *L) {
  KUIElement *lpElement = static_cast<KUIElement *>(lua_touserdata(L, 1));
  void **lpBox = static_cast<void **>(lua_newuserdata(L, sizeof(void *)));
  *lpBox = lpElement->getParentElement();
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_setmetatable(L, -2);
  return 1;
}

int bareHash(lua_State *L) {
  KObjectHashable *lpObject = static_cast<KObjectHashable *>(lua_touserdata(L, 1));
  lua_pushnumber(L, lpObject->_nHash);
  return 1;
}

int bareSetMouseX(lua_State *L) {
  KEvent *lpEvent = static_cast<KEvent *>(lua_touserdata(L, 1));
  lpEvent->mouseX = (int32_t)lua_tonumber(L, 2);
  return 0;
}

// A record owned by its userdata, deleted at collection (the metatable with
// the collection hook is the first upvalue).
int bareDeleteEvent(lua_State *L) {
  delete *static_cast<KEvent **>(lua_touserdata(L, 1));
  return 0;
}
int bareNewEvent(lua_State *L) {
  KEvent **lpBox = static_cast<KEvent **>(lua_newuserdata(L, sizeof(KEvent *)));
  *lpBox = new KEvent();
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_setmetatable(L, -2);
  return 1;
}

// Runs a loop body nCalls times in Lua and returns nanoseconds per call.
double timeLoop(lua_State *L, const char *lpszBody, long nCalls) {
  char szChunk[512];
  snprintf(szChunk, sizeof(szChunk), "local n = ... for i = 1, n do %s end", lpszBody);
  if (luaL_loadstring(L, szChunk) != 0) {
    fprintf(stderr, "%s\n", lua_tostring(L, -1));
    exit(1);
  }
  lua_pushnumber(L, (lua_Number)nCalls);
  double dStart = threadMillis();
  if (lua_pcall(L, 1, 0, 0) != 0) {
    fprintf(stderr, "%s\n", lua_tostring(L, -1));
    exit(1);
  }
  return (threadMillis() - dStart) * 1e6 / nCalls;
}

void compare(lua_State *L, const char *lpszWhat, const char *lpszBound, const char *lpszBare, long nCalls) {
  timeLoop(L, lpszBound, nCalls / 10);
  double dBound = timeLoop(L, lpszBound, nCalls);
  double dBare = timeLoop(L, lpszBare, nCalls);
  printf("%-28s bound %7.1f ns  bare %7.1f ns  ratio %.2f\n", lpszWhat, dBound, dBare, dBound / dBare);
}

}  // namespace

int main(int argc, char **argv) {
  long nCalls = argc > 1 ? atol(argv[1]) : 2000000;
  lua_State *L = openTestState();
  KUIElement *lpParent = new KUIElement(nullptr);
  KUIElement *lpChild = new KUIElement(lpParent);
  KObjectHashable *lpHashable = new KObjectHashable;
  SWIG_Lua_NewPointerObj(L, lpChild, swig_types[kType_p_KUIElement], 0);
  lua_setglobal(L, "child");
  lua_pushlightuserdata(L, lpChild);
  lua_setglobal(L, "lightChild");
  SWIG_Lua_NewPointerObj(L, lpHashable, swig_types[kType_p_KObjectHashable], 0);
  lua_setglobal(L, "hashable");
  lua_pushlightuserdata(L, lpHashable);
  lua_setglobal(L, "lightHashable");
  lua_newtable(L);
  lua_pushcclosure(L, bareParent, 1);
  lua_setglobal(L, "bareParent");
  lua_register(L, "bareHash", bareHash);
  KEvent *lpEvent = new KEvent();
  lua_pushlightuserdata(L, lpEvent);
  lua_setglobal(L, "lightEvent");
  lua_register(L, "bareSetMouseX", bareSetMouseX);
  luaL_dostring(L, "event = KEvent()");
  lua_newtable(L);
  lua_pushcfunction(L, bareDeleteEvent);
  lua_setfield(L, -2, "__gc");
  lua_pushcclosure(L, bareNewEvent, 1);
  lua_setglobal(L, "bareNewEvent");

  printf("bindings_bench: %ld calls each\n", nCalls);
  compare(L, "method returning a pointer", "local p = child:getParentElement()", "local p = bareParent(lightChild)", nCalls);
  compare(L, "attribute read", "local h = hashable._nHash", "local h = bareHash(lightHashable)", nCalls);
  compare(L, "record attribute write", "event.mouseX = i", "bareSetMouseX(lightEvent, i)", nCalls);
  compare(L, "event made and collected", "local e = KEvent()", "local e = bareNewEvent()", nCalls);

  // Pushing an element registers its wrapper and collecting it takes it out;
  // the same pointer pushed as a plain object skips the registry.
  lua_gc(L, LUA_GCCOLLECT, 0);
  double dElement = timeLoop(L, "local p = KTest_asElement(child)", nCalls);
  double dPlain = timeLoop(L, "local p = KTest_asHashable(hashable)", nCalls);
  printf("%-28s element %5.1f ns  plain %5.1f ns  registry %.1f ns per push and collection\n", "registry", dElement, dPlain,
         dElement - dPlain);

  lua_close(L);
  delete lpParent;
  delete lpHashable;
  delete lpEvent;
  return 0;
}
