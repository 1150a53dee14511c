// The cost of the bindings against the floor: a bare lua_CFunction doing the
// same work as a hand-written binding must. An element's position set and
// read, a method call that returns a pointer (the element's parent), an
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

// A hand-written binding holds an object in a userdata of one pointer with
// its class's metatable. Each bare function gets the metatable of its
// object's class as its first upvalue, and that of its result's class as its
// second: it checks that its argument is a userdata of that class before it
// reads the pointer, as any binding must.
template <class T>
T *checkObject(lua_State *L, int nIndex) {
  void **lpBox = static_cast<void **>(lua_touserdata(L, nIndex));
  if (!lpBox || lua_islightuserdata(L, nIndex) || !lua_getmetatable(L, nIndex) ||
      !lua_rawequal(L, -1, lua_upvalueindex(1)))
    luaL_typerror(L, nIndex, "object");
  lua_pop(L, 1);
  return static_cast<T *>(*lpBox);
}

// An optional object: nil or a userdata of the class.
template <class T>
T *checkObjectOrNil(lua_State *L, int nIndex) {
  return lua_isnil(L, nIndex) ? nullptr : checkObject<T>(L, nIndex);
}

bool checkBool(lua_State *L, int nIndex) {
  luaL_checktype(L, nIndex, LUA_TBOOLEAN);
  return lua_toboolean(L, nIndex) != 0;
}

// Pushes a userdata of one pointer with the metatable at nMetatable.
void **pushBox(lua_State *L, void *lpPointer, int nMetatable) {
  void **lpBox = static_cast<void **>(lua_newuserdata(L, sizeof(void *)));
  *lpBox = lpPointer;
  lua_pushvalue(L, nMetatable);
  lua_setmetatable(L, -2);
  return lpBox;
}

// A pointer handed back: nil for null, else a new userdata of the result's class.
int pushResult(lua_State *L, void *lpPointer) {
  if (!lpPointer) lua_pushnil(L);
  else pushBox(L, lpPointer, lua_upvalueindex(2));
  return 1;
}

int bareParent(lua_State *L) { return pushResult(L, checkObject<KUIElement>(L, 1)->getParentElement()); }

int bareSetPosition(lua_State *L) {
  KUIElement *lpElement = checkObject<KUIElement>(L, 1);
  lpElement->setPosition((float)luaL_checknumber(L, 2), (float)luaL_checknumber(L, 3));
  return 0;
}

int barePositionX(lua_State *L) {
  lua_pushnumber(L, checkObject<KUIElement>(L, 1)->getPositionX());
  return 1;
}

int bareHash(lua_State *L) {
  lua_pushnumber(L, checkObject<KObjectHashable>(L, 1)->_nHash);
  return 1;
}

int bareFind(lua_State *L) {
  KHashTable *lpTable = checkObject<KHashTable>(L, 1);
  return pushResult(L, lpTable->hashFind(luaL_checkstring(L, 2)));
}

int bareNext(lua_State *L) { return pushResult(L, checkObject<KObjectListable>(L, 1)->_lpNext); }

int bareSetMouseX(lua_State *L) {
  KEvent *lpEvent = checkObject<KEvent>(L, 1);
  lpEvent->mouseX = (int32_t)luaL_checkinteger(L, 2);
  return 0;
}

// A record owned by its userdata, deleted at collection (the metatable with
// the collection hook is the second upvalue).
int bareDeleteEvent(lua_State *L) {
  delete *static_cast<KEvent **>(lua_touserdata(L, 1));
  return 0;
}
int bareNewEvent(lua_State *L) {
  *pushBox(L, nullptr, lua_upvalueindex(2)) = new KEvent();
  return 1;
}

// An image made under a parent and deleted at collection, as the
// constructor's owned wrapper is.
int bareDeleteImage(lua_State *L) {
  delete *static_cast<KUIImage **>(lua_touserdata(L, 1));
  return 0;
}
int bareNewImage(lua_State *L) {
  KUIElement *lpParent = checkObjectOrNil<KUIElement>(L, 1);
  *pushBox(L, nullptr, lua_upvalueindex(2)) = new KUIImage(lpParent);
  return 1;
}

int bareZAngle(lua_State *L) {
  lua_pushnumber(L, checkObject<KUIImageFrame>(L, 1)->fQuadSrcZAngle);
  return 1;
}
int bareSetZAngle(lua_State *L) {
  checkObject<KUIImageFrame>(L, 1)->fQuadSrcZAngle = (float)luaL_checknumber(L, 2);
  return 0;
}

int bareFlipping(lua_State *L) {
  KUIImage *lpImage = checkObject<KUIImage>(L, 1);
  lpImage->setFrameFlipping((int32_t)luaL_checkinteger(L, 2), checkBool(L, 3), checkBool(L, 4));
  return 0;
}

// The metatable of a bare class, made on first use; a class whose objects
// the script owns deletes them at collection.
void pushBareMetatable(lua_State *L, const char *lpszClass, lua_CFunction lpDelete = nullptr) {
  char szKey[64];
  snprintf(szKey, sizeof(szKey), "bare.%s", lpszClass);
  if (luaL_newmetatable(L, szKey) && lpDelete) {
    lua_pushcfunction(L, lpDelete);
    lua_setfield(L, -2, "__gc");
  }
}

// A global bare function whose object and result belong to the named classes.
void registerBare(lua_State *L, const char *lpszName, lua_CFunction lpBare, const char *lpszObject,
                  const char *lpszResult, lua_CFunction lpDeleteResult = nullptr) {
  pushBareMetatable(L, lpszObject);
  pushBareMetatable(L, lpszResult, lpDeleteResult);
  lua_pushcclosure(L, lpBare, 2);
  lua_setglobal(L, lpszName);
}

// The object as a wrapper under the name, and as a bare object of the class
// under the name with "bare" before it, capitalised.
void setGlobals(lua_State *L, const char *lpszName, void *lpObject, KBindingTypeIndex nType, const char *lpszClass) {
  SWIG_Lua_NewPointerObj(L, lpObject, swig_types[nType], 0);
  lua_setglobal(L, lpszName);
  char szBare[64];
  snprintf(szBare, sizeof(szBare), "bare%c%s", lpszName[0] - 'a' + 'A', lpszName + 1);
  pushBareMetatable(L, lpszClass);
  pushBox(L, lpObject, lua_gettop(L));
  lua_setglobal(L, szBare);
  lua_pop(L, 1);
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

// Bound and bare take turns, three rounds of a third of the calls each, and
// each keeps its fastest round: other programs sharing the machine slow a
// round down, never speed it up.
void compare(lua_State *L, const char *lpszWhat, const char *lpszBound, const char *lpszBare, long nCalls) {
  timeLoop(L, lpszBound, nCalls / 10);
  double dBound = 0, dBare = 0;
  for (int nRound = 0; nRound < 3; nRound++) {
    double dBoundRound = timeLoop(L, lpszBound, nCalls / 3);
    double dBareRound = timeLoop(L, lpszBare, nCalls / 3);
    if (nRound == 0 || dBoundRound < dBound) dBound = dBoundRound;
    if (nRound == 0 || dBareRound < dBare) dBare = dBareRound;
  }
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
  KEvent *lpEvent = new KEvent();
  KUIImage *lpImage = new KUIImage(nullptr);
  lpImage->setFrameCount(1);
  KUIImageFrame *lpFrame = new KUIImageFrame();
  setGlobals(L, "child", lpChild, kType_p_KUIElement, "KUIElement");
  setGlobals(L, "hashable", lpHashable, kType_p_KObjectHashable, "KObjectHashable");
  setGlobals(L, "table", lpTable, kType_p_KHashTable, "KHashTable");
  setGlobals(L, "listed", lpListed, kType_p_KObjectListable, "KObjectListable");
  setGlobals(L, "image", lpImage, kType_p_KUIImage, "KUIImage");
  setGlobals(L, "frame", lpFrame, kType_p_KUIImageFrame, "KUIImageFrame");
  luaL_dostring(L, "event = KEvent()");
  pushBareMetatable(L, "KEvent");
  pushBox(L, lpEvent, lua_gettop(L));
  lua_setglobal(L, "bareEvent");
  lua_pop(L, 1);

  const struct {
    const char *lpszName;
    lua_CFunction lpBare;
    const char *lpszObject;
    const char *lpszResult;
  } kBare[] = {{"bareParent", bareParent, "KUIElement", "KUIElement"},
               {"bareSetPosition", bareSetPosition, "KUIElement", "KUIElement"},
               {"barePositionX", barePositionX, "KUIElement", "KUIElement"},
               {"bareHash", bareHash, "KObjectHashable", "KObjectHashable"},
               {"bareFind", bareFind, "KHashTable", "KObjectHashable"},
               {"bareNext", bareNext, "KObjectListable", "KObjectListable"},
               {"bareSetMouseX", bareSetMouseX, "KEvent", "KEvent"},
               {"bareZAngle", bareZAngle, "KUIImageFrame", "KUIImageFrame"},
               {"bareSetZAngle", bareSetZAngle, "KUIImageFrame", "KUIImageFrame"},
               {"bareFlipping", bareFlipping, "KUIImage", "KUIImage"}};
  for (const auto &bare : kBare) registerBare(L, bare.lpszName, bare.lpBare, bare.lpszObject, bare.lpszResult);
  // Objects the script owns: their classes' metatables delete them at collection.
  registerBare(L, "bareNewEvent", bareNewEvent, "KEvent", "KEvent.owned", bareDeleteEvent);
  registerBare(L, "bareNewImage", bareNewImage, "KUIElement", "KUIImage.owned", bareDeleteImage);

  printf("bindings_bench: %ld calls each\n", nCalls);
  compare(L, "method returning a pointer", "local p = child:getParentElement()", "local p = bareParent(bareChild)", nCalls);
  compare(L, "element setPosition", "child:setPosition(i, 2)", "bareSetPosition(bareChild, i, 2)", nCalls);
  compare(L, "element getPositionX", "local x = child:getPositionX()", "local x = barePositionX(bareChild)", nCalls);
  compare(L, "attribute read", "local h = hashable._nHash", "local h = bareHash(bareHashable)", nCalls);
  compare(L, "table find", "local o = table:hashFind('somekey')", "local o = bareFind(bareTable, 'somekey')", nCalls);
  compare(L, "link read", "local o = listed._lpNext", "local o = bareNext(bareListed)", nCalls);
  compare(L, "record attribute write", "event.mouseX = i", "bareSetMouseX(bareEvent, i)", nCalls);
  compare(L, "event made and collected", "local e = KEvent()", "local e = bareNewEvent()", nCalls);
  compare(L, "image made and collected", "local i = KUIImage(nil)", "local i = bareNewImage(nil)", nCalls / 10);
  compare(L, "frame angle read", "local a = frame.fQuadSrcZAngle", "local a = bareZAngle(bareFrame)", nCalls);
  compare(L, "frame angle write", "frame.fQuadSrcZAngle = i", "bareSetZAngle(bareFrame, i)", nCalls);
  compare(L, "image setFrameFlipping", "image:setFrameFlipping(0, true, false)", "bareFlipping(bareImage, 0, true, false)",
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
