#ifndef KBINDINGCLASSES_H
#define KBINDINGCLASSES_H

// The class records of the bound classes, each defined beside its rows; the
// type table points at them.

#include "bindings/KBindingRuntime.h"

extern swig_lua_class g_classKHashTable;
extern swig_lua_class g_classKObjectBase;
extern swig_lua_class g_classKObjectHashable;
extern swig_lua_class g_classKObjectListable;

#endif
