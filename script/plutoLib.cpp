// The script library "pluto": persist (permanents, root) -> string and
// unpersist (permanents, string) -> value.

#include "core/KGrowBuffer.h"
#include "script/plutoInternal.h"

namespace {

// The stream collected in memory; freed by the caller, also after an error.
int appendToBuffer(lua_State *L, const void *piece, size_t size, void *ud) {
  if (!static_cast<KGrowBuffer *>(ud)->append(piece, size))
    luaL_error(L, "not enough memory");
  return 0;
}

// Hands over the whole string on the first call, then reports the end.
struct StringSource {
  const char *data;
  size_t size;
};

const char *readFromString(lua_State *L, void *ud, size_t *size) {
  StringSource *source = static_cast<StringSource *>(ud);
  *size = source->size;
  source->size = 0;
  return *size > 0 ? source->data : NULL;
}

int persist(lua_State *L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_settop(L, 2);
  KGrowBuffer buffer = K_GROWBUFFER_EMPTY;
  if (pluto_persist_protected(L, appendToBuffer, &buffer) != 0) {
    buffer.release();
    return lua_error(L);
  }
  lua_pushlstring(L, buffer.lpData ? buffer.lpData : "", buffer.nSize);
  buffer.release();
  return 1;
}

int unpersist(lua_State *L) {
  StringSource source;
  source.data = luaL_checklstring(L, 2, &source.size);
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_settop(L, 2);  // the string stays referenced while it is read
  if (plutoReadProtected(L, 1, readFromString, &source, NULL) != 0)
    return lua_error(L);
  return 1;
}

const luaL_Reg kFunctions[] = {
  {"persist", persist},
  {"unpersist", unpersist},
  {NULL, NULL},
};

}  // namespace

int luaopen_pluto(lua_State *L) {
  luaL_register(L, "pluto", kFunctions);
  return 1;
}
