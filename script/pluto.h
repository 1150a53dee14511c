#ifndef PLUTO_H
#define PLUTO_H

// Persistence of Lua 5.1 values: any graph of script values (tables with their
// metatables, script functions with their prototypes and upvalues, strings,
// numbers, booleans, light userdata, userdata and suspended coroutines) becomes
// one byte stream and back, with shared references shared again and cycles
// intact. The stream holds raw pointers and the runtime's own numbers, so it is
// read back only by the same program build.
//
// Stream layout. There is no header: the stream is one value, the root.
// Integers ("int") are 32-bit little-endian, sizes 32-bit unsigned, numbers
// 8-byte little-endian doubles, bytes single bytes. A value is:
//   nil                         int 0, int 0
//   a value written before      int 0, its reference number
//   a value written first here  int 1, its reference number, then int 101 and
//                               its key in the permanents table (a value), or
//                               int type code and the payload of the type
// The writer counts every value it begins (nil and references too); a value
// written first carries that count as its reference number, so the root is 1.
// Booleans, numbers and light userdata are always written in full.
// Payloads by type code (the runtime's own codes):
//   1 boolean        int 0 or 1
//   2 light userdata the pointer's bytes (pointer-sized)
//   3 number         double
//   4 string         size n, n bytes
//   5 table          int 1 and a function value that rebuilds it (its
//                    metatable's __persist gave it), or int 0, the metatable
//                    (table or nil), key and value pairs, nil
//   6 function       byte upvalue count n, the prototype, n upvalues, the
//                    environment (nil for the globals of the writing state)
//   7 userdata       int 1 and a rebuild function, or int 0, size n, n bytes,
//                    the metatable (table or nil)
//   8 thread         int stack size s and s values from the bottom; int frame
//                    count f and per frame, from the base frame up: int base,
//                    function and top slot, int expected results (0 for the
//                    base frame), int instruction index (0 for the base frame
//                    and host functions); byte status, int base slot, int top
//                    slot, int error handler position; then each open upvalue
//                    (an upvalue value and its int stack slot), nil
//   9 prototype      int k and k constants; int p and p prototypes; int c and
//                    c 4-byte instructions; int u and u upvalue names; int l
//                    and per local its name and int first and end
//                    instruction; the source name; int i and i line numbers;
//                    int first and last line; bytes upvalue count, parameter
//                    count, vararg flags, maximum stack size
//   10 upvalue       its current value

#include "lua.h"

#ifdef __cplusplus
extern "C" {
#endif

// Writes the value at stack position 2; position 1 is the permanents table
// (value -> key of values written by key only). The stack must hold exactly
// these two values; they are left in place. Raises a Lua error when the graph
// holds something that cannot be persisted.
void pluto_persist(lua_State *L, lua_Writer writer, void *ud);
// The same, counting into *code the values written that a data-only read
// leaves out: script functions, coroutines, userdata, light userdata and
// rebuild functions (values the permanents table knows are not counted).
void pluto_persist_counted(lua_State *L, lua_Writer writer, void *ud, int *code);

// Reads one value; position 1, the only value on the stack, is the permanents
// table (key -> value). Afterwards the stack holds the permanents table and
// the rebuilt value. A damaged stream raises a Lua error.
void pluto_unpersist(lua_State *L, lua_Reader reader, void *ud);
// The same for a stream from outside the program: data only. Tables (with
// their metatables), strings, numbers, booleans, nil and permanents are
// rebuilt; a script function, prototype, upvalue, coroutine, userdata, light
// userdata or rebuild function is parsed past, never made or called, and
// read as nil (a table key read as nil drops its pair). *leftOut receives
// how many such values there were.
void pluto_unpersist_data(lua_State *L, lua_Reader reader, void *ud, int *leftOut);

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
