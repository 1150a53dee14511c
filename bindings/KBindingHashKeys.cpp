#include "bindings/KBindingHashKeys.h"

#include <string.h>

#include <unordered_map>

#include "bindings/KBindingRuntime.h"
#include "core/KObjectBase.h"

#include "lauxlib.h"
#include "lua.h"

namespace {
// What keeps one object's key alive: a string of a state, or a copy.
struct KeyHold {
  const void *lpState;  // the registry of the state holding the string; null for a copy
  int nRef;
  char *lpszCopy;
};
}  // namespace

// Made once and never freed: objects a script gave up outlive every state.
static std::unordered_map<const KObjectHashable *, KeyHold> &holds() {
  static auto *lpHolds = new std::unordered_map<const KObjectHashable *, KeyHold>();
  return *lpHolds;
}

// One Lua state, whichever of its threads is running.
static const void *stateOf(lua_State *L) { return lua_topointer(L, LUA_REGISTRYINDEX); }

// Releases a hold. A string of another state than L stays referenced until
// that state closes.
static void release(lua_State *L, const KeyHold &hold) {
  if (hold.lpszCopy) delete[] hold.lpszCopy;
  else if (L && hold.lpState == stateOf(L)) luaL_unref(L, LUA_REGISTRYINDEX, hold.nRef);
}

// Keys the object on a new text and releases what kept its old key.
static void rekey(lua_State *L, KObjectHashable *lpObject, const char *lpszKey, const KeyHold *lpHold) {
  lpObject->setHashKey(lpszKey);
  auto it = holds().find(lpObject);
  if (it != holds().end()) {
    KeyHold old = it->second;
    if (lpHold) it->second = *lpHold;
    else holds().erase(it);
    release(L, old);
  } else if (lpHold) {
    holds()[lpObject] = *lpHold;
  }
}

// "__gc" of the state's sentinel, which only the state's closing collects:
// every object still keyed on one of its strings gets a copy instead.
static int closeState(lua_State *L) {
  const void *lpState = stateOf(L);
  for (auto &entry : holds()) {
    KeyHold &hold = entry.second;
    if (hold.lpszCopy || hold.lpState != lpState) continue;
    lua_rawgeti(L, LUA_REGISTRYINDEX, hold.nRef);
    const char *lpszHeld = lua_tostring(L, -1);
    KObjectHashable *lpObject = const_cast<KObjectHashable *>(entry.first);
    size_t nBytes = lpszHeld ? strlen(lpszHeld) + 1 : 1;
    hold.lpszCopy = new char[nBytes];
    memcpy(hold.lpszCopy, lpszHeld ? lpszHeld : "", nBytes);
    if (lpObject->_lpszHashKey == lpszHeld) lpObject->setHashKey(hold.lpszCopy);
    hold.lpState = nullptr;
    lua_pop(L, 1);
  }
  return 0;
}

static void watchStateClose(lua_State *L) {
  static const char kKey[] = "engine.hashkeys";
  lua_pushstring(L, kKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  bool bWatched = lua_isuserdata(L, -1);
  lua_pop(L, 1);
  if (bWatched) return;
  lua_pushstring(L, kKey);
  lua_newuserdata(L, 1);
  lua_createtable(L, 0, 1);
  lua_pushstring(L, "__gc");
  lua_pushcfunction(L, closeState);
  lua_rawset(L, -3);
  lua_setmetatable(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

void KBindingKeyOnString(lua_State *L, KObjectHashable *lpObject, int nIndex) {
  if (lua_isnil(L, nIndex)) {
    rekey(L, lpObject, nullptr, nullptr);
    return;
  }
  // Everything that may raise comes before the object changes.
  watchStateClose(L);
  lua_pushvalue(L, nIndex);
  KeyHold hold = {stateOf(L), luaL_ref(L, LUA_REGISTRYINDEX), nullptr};
  rekey(L, lpObject, lua_tostring(L, nIndex), &hold);
}

void KBindingKeyOnCopy(lua_State *L, KObjectHashable *lpObject, const char *lpszKey) {
  if (!lpszKey) {
    rekey(L, lpObject, nullptr, nullptr);
    return;
  }
  size_t nBytes = strlen(lpszKey) + 1;
  KeyHold hold = {nullptr, LUA_NOREF, new char[nBytes]};
  memcpy(hold.lpszCopy, lpszKey, nBytes);
  rekey(L, lpObject, hold.lpszCopy, &hold);
}

void KBindingForgetKey(KObjectHashable *lpObject) {
  auto it = holds().find(lpObject);
  if (it == holds().end()) return;
  KeyHold old = it->second;
  holds().erase(it);
  release(KBindingCollectingState(), old);
}
