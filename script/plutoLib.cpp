// The script library "pluto": persist (permanents, root) -> string and
// unpersist (permanents, string) -> value.

#include <stdlib.h>

#include "script/plutoInternal.h"

namespace {

// The stream collected in memory; freed by the caller, also after an error.
struct GrowingBuffer {
  char *data;
  size_t size;
  size_t capacity;
};

int appendToBuffer(lua_State *L, const void *piece, size_t size, void *ud) {
  GrowingBuffer *buffer = static_cast<GrowingBuffer *>(ud);
  if (size > buffer->capacity - buffer->size) {
    size_t capacity = buffer->capacity ? buffer->capacity : 256;
    while (capacity - buffer->size < size) {
      if (capacity > ~static_cast<size_t>(0) / 2)
        luaL_error(L, "not enough memory");
      capacity *= 2;
    }
    char *grown = static_cast<char *>(realloc(buffer->data, capacity));
    if (!grown)
      luaL_error(L, "not enough memory");
    buffer->data = grown;
    buffer->capacity = capacity;
  }
  memcpy(buffer->data + buffer->size, piece, size);
  buffer->size += size;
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
  GrowingBuffer buffer = {NULL, 0, 0};
  if (pluto_persist_protected(L, appendToBuffer, &buffer) != 0) {
    free(buffer.data);
    return lua_error(L);
  }
  lua_pushlstring(L, buffer.data ? buffer.data : "", buffer.size);
  free(buffer.data);
  return 1;
}

int unpersist(lua_State *L) {
  StringSource source;
  source.data = luaL_checklstring(L, 2, &source.size);
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_settop(L, 2);  // the string stays referenced while it is read
  if (plutoReadProtected(L, 1, readFromString, &source) != 0)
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
