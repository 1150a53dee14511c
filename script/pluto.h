#ifndef PLUTO_H
#define PLUTO_H

// Persistence of Lua 5.1 values: any graph of script values (tables with their
// metatables, script functions with their prototypes and upvalues, strings,
// numbers, booleans, light userdata, userdata and suspended coroutines) becomes
// one byte stream and back, with shared references shared again and cycles
// intact. The stream holds raw pointers and the runtime's own numbers, so it is
// read back only by the same program build.

#include "lua.h"

#ifdef __cplusplus
extern "C" {
#endif

// Writes the value at stack position 2; position 1 is the permanents table
// (value -> key of values written by key only). The stack must hold exactly
// these two values; they are left in place. Raises a Lua error when the graph
// holds something that cannot be persisted.
void pluto_persist(lua_State *L, lua_Writer writer, void *ud);

// Reads one value; position 1, the only value on the stack, is the permanents
// table (key -> value). Afterwards the stack holds the permanents table and
// the rebuilt value. A damaged stream raises a Lua error.
void pluto_unpersist(lua_State *L, lua_Reader reader, void *ud);

// The same two operations run in a protected call, for hosts that call them
// outside any script. They return 0 on success, else the runtime's error code
// with the stack as at entry plus the error message on top.
int pluto_persist_protected(lua_State *L, lua_Writer writer, void *ud);
int pluto_unpersist_protected(lua_State *L, lua_Reader reader, void *ud);

// Opens the script library "pluto" with persist (permanents, root) -> string
// and unpersist (permanents, string) -> value; leaves the library table on the
// stack.
int luaopen_pluto(lua_State *L);

#ifdef __cplusplus
}
#endif

#endif
