/*
 * Connects global Lua functions to the program's named signals. registerListener makes a listener,
 * puts it in the current script's list and connects its handleSignal; a dispatch then reaches
 * handleSignal, which calls the function by name in the owner script. A listener must leave both
 * the list and its signal before it is freed, which unregisterListener does for one and removeAll
 * for a whole script.
 */
#include "script/KLuaListener.h"

#include <string.h>

#include "lua.h"
#include "script/KLuaScript.h"
#include "script/KLuaText.h"
#include "script/KSignal.h"

namespace {

typedef KSignalFunction<KLuaListener> KLuaListenerFunction;

// Arguments are texts; numbers are converted, anything else counts as none.
const char *textArgument(lua_State *L, int nIndex) {
  return lua_isstring(L, nIndex) ? lua_tostring(L, nIndex) : nullptr;
}

}  // namespace

KLuaListener::KLuaListener() : _lpOwner(nullptr) { _szFunction[0] = 0; }

void KLuaListener::handleSignal(void *lpContext, const char *lpszSignal, const void *lpParam) {
  // A listener made without an owner script or a function has nothing to call.
  if (!_lpOwner || !_szFunction[0]) return;
  // The function may unregister this listener, which frees it: the call
  // must not read the name from here afterwards.
  char szFunction[sizeof(_szFunction)];
  memcpy(szFunction, _szFunction, sizeof(szFunction));
  _lpOwner->callRetS(szFunction, static_cast<const char *>(lpParam));
}

int KLuaListener::registerListener(lua_State *L) {
  const char *lpszSignal = textArgument(L, 1);
  const char *lpszFunction = textArgument(L, 2);
  KLuaScript *lpScript = KLuaScript::getCurrentScript();
  if (!lpszSignal || !lpszFunction || !lpScript) return 0;

  KLuaListener *lpListener = new KLuaListener();
  lpListener->_lpOwner = lpScript;
  KLuaText::copy(lpListener->_szFunction, lpszFunction, sizeof(lpListener->_szFunction));
  lpScript->_listeners.addToTail(lpListener);
  // The connection is identified by listener and method, so an equal KSignalFunction built later
  // finds it again.
  KSignal::connect(lpszSignal, new KLuaListenerFunction(lpListener, &KLuaListener::handleSignal));
  return 0;
}

int KLuaListener::unregisterListener(lua_State *L) {
  const char *lpszSignal = textArgument(L, 1);
  const char *lpszFunction = textArgument(L, 2);
  KLuaScript *lpScript = KLuaScript::getCurrentScript();
  if (!lpszSignal || !lpszFunction || !lpScript) return 0;
  // Names were kept cut when registered: compare them cut the same way.
  char szFunction[sizeof(KLuaListener::_szFunction)];
  KLuaText::copy(szFunction, lpszFunction, sizeof(szFunction));

  for (KLuaListener *lpListener = lpScript->_listeners.getHead(); lpListener;
       lpListener = KList<KLuaListener>::next(lpListener)) {
    KLuaListenerFunction probe(lpListener, &KLuaListener::handleSignal);
    // One function may listen to several signals, with one listener each, so the name alone does
    // not pick the right one.
    if (strcmp(lpListener->_szFunction, szFunction) == 0 && KSignal::isConnected(lpszSignal, &probe)) {
      lpScript->_listeners.remove(lpListener);
      KSignal::disconnect(lpszSignal, new KLuaListenerFunction(lpListener, &KLuaListener::handleSignal));
      delete lpListener;
      // One call removes one listener: a function registered twice for a signal needs two calls.
      break;
    }
  }
  return 0;
}

int KLuaListener::dispatchSignal(lua_State *L) {
  const char *lpszSignal = textArgument(L, 1);
  const char *lpszParam = textArgument(L, 2);
  // Both texts belong to Lua and stay alive during the dispatch because they are still on this
  // function's stack.
  if (lpszSignal && lpszParam) KSignal::dispatch(lpszSignal, lpszParam);
  return 0;
}

void KLuaListener::removeAll(KLuaScript *lpScript) {
  KLuaListener *lpListener = lpScript->_listeners.getHead();
  while (lpListener) {
    // The next listener is fetched first, as this one is unlinked and freed below.
    KLuaListener *lpNext = KList<KLuaListener>::next(lpListener);
    KLuaListenerFunction probe(lpListener, &KLuaListener::handleSignal);
    KSignal::disconnectEverywhere(&probe);
    lpScript->_listeners.remove(lpListener);
    delete lpListener;
    lpListener = lpNext;
  }
}
