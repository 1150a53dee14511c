#ifndef KBINDINGMODULE_H
#define KBINDINGMODULE_H

// The script module `engine`: luaopen_engine registers it in a Lua state.
// The game opens it in every script state it makes; a Lua host outside the
// program can load it too.

#include "bindings/KBindingRows.h"

struct lua_State;

// Registers the module in the state (globals swig_type and swig_equals, the
// global table engine, one metatable per bound class) and returns 1; the
// stack is left as it was found.
extern "C"
#ifdef _WIN32
    __declspec(dllexport)
#else
    __attribute__((visibility("default")))
#endif
    int luaopen_engine(lua_State *L);

// One group of the command table: the rows of one binding, in table order.
struct KBindingGroup {
  const char *lpszName;
  int nRows;               // rows the group has once bound
  const KBindingRow *lpRows;  // ended by an empty row; empty while not bound yet
};

// Rows that a host or a test adds after the module's own: commands,
// variables and constants appended to their tables, and classes for types the
// module does not bind. Given before the first luaopen_engine of the process.
struct KBindingExtension {
  const KBindingRow *lpCommands;            // ended by an empty row, or null
  const KBindingRow *lpVariables;           // ended by an empty row, or null
  const swig_lua_const_info *lpConstants;   // ended by kind 0, or null
  swig_lua_class *const *lpClasses;         // null-ended, or null
};
void KBindingExtend(const KBindingExtension *lpExtension);

// The tables, for the tests that walk every row.
const KBindingGroup *KBindingCommandGroups();     // ended by a null name
const KBindingRow *KBindingVariables();           // ended by an empty row
swig_lua_class *const *KBindingClasses();         // null-ended
const swig_lua_const_info *KBindingConstants();   // ended by kind 0
const KBindingExtension *KBindingExtensionOf();   // the extension given, or null

#endif
