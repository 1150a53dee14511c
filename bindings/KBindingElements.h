#ifndef KBINDINGELEMENTS_H
#define KBINDINGELEMENTS_H

// The wrappers of elements, across every Lua state. When an element dies its
// wrappers are cleared: they lose their type, pointer and owned flag, so they
// are refused wherever a script passes them and never delete at collection.
// Elements live on the main thread, and so does this registry.

#include "bindings/KBindingRuntime.h"

// Listens to element deletions (once per process); false when it cannot,
// and then no element may reach a script.
bool KBindingWatchElements();
// Adds a new wrapper of an element, and takes it out when it is collected.
void KBindingTrackElementWrapper(swig_lua_userdata *lpData);
void KBindingForgetElementWrapper(swig_lua_userdata *lpData);
// Whether an object pushed under one of the object base types (a sibling
// through _lpNext, a chain through _lpHashNext) is an element, whose wrapper
// must then be cleared with it as well.
bool KBindingIsElementUnderBase(const swig_type_info *lpType, void *lpObject);
// Pushes the metatable of element wrappers whose class is not bound in the
// state: only the collection hook.
void KBindingPushElementMetatable(lua_State *L);

#endif
