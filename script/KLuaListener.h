#ifndef KLUALISTENER_H
#define KLUALISTENER_H

#include "core/KObjectBase.h"

struct lua_State;
class KLuaScript;

// A global function of a script registered as a listener of a named signal.
// It sits in its owner's listener list and is the object of exactly one
// KSignalFunction of one signal.
class KLuaListener : public KObjectListable {
public:
  KLuaListener();

  // Calls the owner's function with the parameter as its only argument; an
  // error in it is logged by the owner and the dispatch goes on. A listener
  // without an owner or a function name does nothing.
  void handleSignal(void *lpContext, const char *lpszSignal, const void *lpParam);

  // Script globals: registerListener (signal, function) and
  // unregisterListener (signal, function) act on the current script;
  // dispatchSignal (signal, parameter) calls every listener of the signal.
  static int registerListener(lua_State *L);
  static int unregisterListener(lua_State *L);
  static int dispatchSignal(lua_State *L);

  // Takes every listener of a script out of its signal and frees it.
  static void removeAll(KLuaScript *lpScript);

  KLuaScript *_lpOwner;
  char _szFunction[256];
};

#endif
