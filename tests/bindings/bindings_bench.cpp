// The cost of the bindings against the floor: a bare lua_CFunction doing the
// same work on a light userdata. An element's position set and read, a
// method call that returns a pointer (the element's parent), an
// attribute read, a table lookup, a link read, a record's attribute write, a
// script's event record made and collected, an image made and collected, a
// frame record's angle read and written, an image's frame setter, and the
// element registry's cost per push and collection.
// Built, not run as a test: bindings_bench [calls].
#include <stdio.h>
#include <stdlib.h>

#include "bindings/KBindingTypes.h"
#include "core/KHashTable.h"
#include "lauxlib.h"
#include "lua.h"
#include "render/KEvent.h"
#include "tests/bindings/test_rows.h"
#include "tests/core/bench_clock.h"
#include "ui/KUIElement.h"
#include "ui/KUIImage.h"

namespace {

// A hand-written binding hands a pointer back as a new userdata with the
// class's metatable (its first upvalue), as any binding must.
int pushWithMetatable(lua_State *L, void *lpPointer) {
  void **lpBox = static_cast<void **>(lua_newuserdata(L, sizeof(void *)));
  *lpBox = lpPointer;
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_setmetatable(L, -2);
  return 1;
}

int bareParent(lua_State *L) {
  KUIElement *lpElement = static_cast<KUIElement *>(lua_touserdata(L, 1));
  return pushWithMetatable(L, lpElement->getParentElement());
}

int bareSetPosition(lua_State *L) {
  KUIElement *lpElement = static_cast<KUIElement *>(lua_touserdata(L, 1));
  lpElement->setPosition((float)lua_tonumber(L, 2), (float)lua_tonumber(L, 3));
  return 0;
}

int barePositionX(lua_State *L) {
  KUIElement *lpElement = static_cast<KUIElement *>(lua_touserdata(L, 1));
  lua_pushnumber(L, lpElement->getPositionX());
  return 1;
}

int bareHash(lua_State *L) {
  KObjectHashable *lpObject = static_cast<KObjectHashable *>(lua_touserdata(L, 1));
  lua_pushnumber(L, lpObject->_nHash);
  return 1;
}

int bareFind(lua_State *L) {
  KHashTable *lpTable = static_cast<KHashTable *>(lua_touserdata(L, 1));
  return pushWithMetatable(L, lpTable->hashFind(lua_tostring(L, 2)));
}

int bareNext(lua_State *L) {
  KObjectListable *lpObject = static_cast<KObjectListable *>(lua_touserdata(L, 1));
  return pushWithMetatable(L, lpObject->_lpNext);
}

// The object as a wrapper under the name, and as a light userdata under
// the name with "light" before it, capitalised.
void setGlobals(lua_State *L, const char *lpszName, void *lpObject, KBindingTypeIndex nType) {
  SWIG_Lua_NewPointerObj(L, lpObject, swig_types[nType], 0);
  lua_setglobal(L, lpszName);
  char szLight[64];
  snprintf(szLight, sizeof(szLight), "light%c%s", lpszName[0] - 'a' + 'A', lpszName + 1);
  lua_pushlightuserdata(L, lpObject);
  lua_setglobal(L, szLight);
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

// An image made under a parent and deleted at collection, as the
// constructor's owned wrapper is.
int bareDeleteImage(lua_State *L) {
  delete *static_cast<KUIImage **>(lua_touserdata(L, 1));
  return 0;
}
int bareNewImage(lua_State *L) {
  KUIElement *lpParent = static_cast<KUIElement *>(lua_touserdata(L, 1));
  KUIImage **lpBox = static_cast<KUIImage **>(lua_newuserdata(L, sizeof(KUIImage *)));
  *lpBox = new KUIImage(lpParent);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_setmetatable(L, -2);
  return 1;
}

int bareZAngle(lua_State *L) {
  lua_pushnumber(L, static_cast<KUIImageFrame *>(lua_touserdata(L, 1))->fQuadSrcZAngle);
  return 1;
}
int bareSetZAngle(lua_State *L) {
  static_cast<KUIImageFrame *>(lua_touserdata(L, 1))->fQuadSrcZAngle = (float)lua_tonumber(L, 2);
  return 0;
}

int bareFlipping(lua_State *L) {
  KUIImage *lpImage = static_cast<KUIImage *>(lua_touserdata(L, 1));
  lpImage->setFrameFlipping((int32_t)lua_tonumber(L, 2), lua_toboolean(L, 3) != 0, lua_toboolean(L, 4) != 0);
  return 0;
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
  KHashTable *lpTable = new KHashTable;
  lpHashable->setHashKey("somekey");
  lpTable->hashInsert(lpHashable);
  KObjectListable *lpListed = new KObjectListable;
  lpListed->_lpNext = lpHashable;
  setGlobals(L, "child", lpChild, kType_p_KUIElement);
  setGlobals(L, "hashable", lpHashable, kType_p_KObjectHashable);
  setGlobals(L, "table", lpTable, kType_p_KHashTable);
  setGlobals(L, "listed", lpListed, kType_p_KObjectListable);
  lua_register(L, "bareHash", bareHash);
  lua_register(L, "bareSetPosition", bareSetPosition);
  lua_register(L, "barePositionX", barePositionX);
  const struct {
    const char *lpszName;
    lua_CFunction lpBare;
  } kBare[] = {{"bareParent", bareParent}, {"bareFind", bareFind}, {"bareNext", bareNext}};
  for (const auto &bare : kBare) {
    lua_newtable(L);
    lua_pushcclosure(L, bare.lpBare, 1);
    lua_setglobal(L, bare.lpszName);
  }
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

  lua_newtable(L);
  lua_pushcfunction(L, bareDeleteImage);
  lua_setfield(L, -2, "__gc");
  lua_pushcclosure(L, bareNewImage, 1);
  lua_setglobal(L, "bareNewImage");
  KUIImage *lpImage = new KUIImage(nullptr);
  lpImage->setFrameCount(1);
  KUIImageFrame *lpFrame = new KUIImageFrame();
  setGlobals(L, "image", lpImage, kType_p_KUIImage);
  setGlobals(L, "frame", lpFrame, kType_p_KUIImageFrame);
  lua_register(L, "bareZAngle", bareZAngle);
  lua_register(L, "bareSetZAngle", bareSetZAngle);
  lua_register(L, "bareFlipping", bareFlipping);

  printf("bindings_bench: %ld calls each\n", nCalls);
  compare(L, "method returning a pointer", "local p = child:getParentElement()", "local p = bareParent(lightChild)", nCalls);
  compare(L, "element setPosition", "child:setPosition(i, 2)", "bareSetPosition(lightChild, i, 2)", nCalls);
  compare(L, "element getPositionX", "local x = child:getPositionX()", "local x = barePositionX(lightChild)", nCalls);
  compare(L, "attribute read", "local h = hashable._nHash", "local h = bareHash(lightHashable)", nCalls);
  compare(L, "table find", "local o = table:hashFind('somekey')", "local o = bareFind(lightTable, 'somekey')", nCalls);
  compare(L, "link read", "local o = listed._lpNext", "local o = bareNext(lightListed)", nCalls);
  compare(L, "record attribute write", "event.mouseX = i", "bareSetMouseX(lightEvent, i)", nCalls);
  compare(L, "event made and collected", "local e = KEvent()", "local e = bareNewEvent()", nCalls);
  compare(L, "image made and collected", "local i = KUIImage(nil)", "local i = bareNewImage(nil)", nCalls / 10);
  compare(L, "frame angle read", "local a = frame.fQuadSrcZAngle", "local a = bareZAngle(lightFrame)", nCalls);
  compare(L, "frame angle write", "frame.fQuadSrcZAngle = i", "bareSetZAngle(lightFrame, i)", nCalls);
  compare(L, "image setFrameFlipping", "image:setFrameFlipping(0, true, false)", "bareFlipping(lightImage, 0, true, false)",
          nCalls);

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
  delete lpTable;
  delete lpListed;
  delete lpEvent;
  delete lpImage;
  delete lpFrame;
  return 0;
}
