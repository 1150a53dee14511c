/*
 * Keeps one Lua state per script and runs files, texts, commands and global functions in it under
 * protected calls, so that a script error ends as a plain return value. load and loadString build
 * a short command for runLoadCommand, which meets execute in protectedRun. callRetN, callRetS and
 * callVar go through callGlobal, the value getters through pushGlobalValue. The current script,
 * the silent flag and the text buffers are shared by all instances; runs save and restore the
 * first two because a script may call the host, which may start another run.
 */
#include "script/KLuaScript.h"

#include <inttypes.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "core/KQEL.h"
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"
#include "script/KLuaText.h"
#include "script/pluto.h"

KLuaScript *KLuaScript::_lpCurrentScript = nullptr;
int KLuaScript::_nClosing = 0;
char KLuaScript::_szPrefix[K_LUA_MAXPATH];
bool KLuaScript::_bSilent = false;
char KLuaScript::_szValueBuffer[K_LUA_RESULTSIZE];
// callVar fills these in order from the first, and callRetS uses the first too, so either call may
// overwrite a text the other returned.
char KLuaScript::_szResultBuffers[K_LUA_MAXSTRINGRESULTS][K_LUA_RESULTSIZE];
char KLuaScript::_szCommand[K_LUA_MAXPATH];
const char *KLuaScript::_lpszPendingText = nullptr;

namespace {

// Looks a global up with its metamethods; the name is argument 1.
int getGlobal(lua_State *L) {
  lua_getfield(L, LUA_GLOBALSINDEX, lua_tostring(L, 1));
  return 1;
}

// The registry key of KLuaScript::runGlobalCall, made once per state, so that
// a call allocates nothing of its own.
char g_globalCallKey;

// Pushes an argument of callVar by its letter; false for a letter outside the table.
bool pushArgument(lua_State *L, char cFormat, void *lpArg) {
  switch (cFormat) {
    case 'f': {
      float fValue;
      // The slot holds the value itself, not an address, so its first four bytes are copied out as
      // the float.
      memcpy(&fValue, &lpArg, sizeof(fValue));
      lua_pushnumber(L, fValue);
      return true;
    }
    case 'i': {
      int32_t nValue;
      memcpy(&nValue, &lpArg, sizeof(nValue));
      lua_pushnumber(L, nValue);
      return true;
    }
    case 's':
      // A null text reaches the function as nil.
      lua_pushstring(L, static_cast<const char *>(lpArg));
      return true;
    default:
      return false;
  }
}

// A C cast of a double outside the int range is undefined: clamp first.
int32_t clampToInt32(double fValue) {
  // NaN is the only value that differs from itself, and gives 0. Otherwise 3e9 gives INT32_MAX and
  // -2.7 gives -2.
  if (fValue != fValue) return 0;
  if (fValue <= -2147483648.0) return INT32_MIN;
  if (fValue >= 2147483647.0) return INT32_MAX;
  return (int32_t)fValue;
}

// Round to nearest with ties to even, as the x87 conversion Lua uses on
// 32-bit x86 does.
int32_t roundToInt32(double fValue) { return clampToInt32(nearbyint(fValue)); }

}  // namespace

// A call of a global function by name, made inside one protected call.
struct KLuaGlobalCall {
  const char *lpszFunction;
  int32_t nArgs;
  const char *lpszFormats;  // a letter per argument
  void **lpArgs;
  bool bFunctionsOnly;      // a global that is not a function is refused, not called
  bool bRefused;            // set when the call did not happen
};

KLuaScript::KLuaScript() : _lpLua(nullptr), _bDisabled(false), _bRuntimeError(false) {
  memset(_szFileName, 0, sizeof(_szFileName));
  _lpLua = luaL_newstate();
  if (!_lpLua) {
    KQEL::logMessage("Lua ERROR: no memory for a script state");
    return;
  }
  // Opening the libraries allocates and may raise an error; outside a protected call that would
  // end the program.
  if (lua_cpcall(_lpLua, openState, nullptr) != 0) {
    // The message lives in the state, so it is logged before the state is closed.
    KQEL::logMessage("Lua ERROR: %s", KLuaText::errorText(_lpLua, -1));
    lua_close(_lpLua);
    _lpLua = nullptr;
  }
}

int KLuaScript::openState(lua_State *L) {
  static const luaL_Reg hostFunctions[] = {
      {"include", include},
      {"includeString", includeString},
      {"traceOn", traceOn},
      {"traceOff", traceOff},
      {"dump", dump},
      {"registerListener", KLuaListener::registerListener},
      {"unregisterListener", KLuaListener::unregisterListener},
      {"dispatchSignal", KLuaListener::dispatchSignal},
  };
  luaL_openlibs(L);
  for (const luaL_Reg &function : hostFunctions) lua_register(L, function.name, function.func);
  luaopen_pluto(L);
  lua_pushlightuserdata(L, &g_globalCallKey);
  lua_pushcfunction(L, runGlobalCall);
  // The address of g_globalCallKey is the key, which no script text can collide with.
  lua_rawset(L, LUA_REGISTRYINDEX);
  return 0;
}

namespace {

// With the global looked up on top and room on the stack, pushes the call's
// arguments; refuses a global that is not a function when the call asks, and
// a letter outside the table.
bool pushCallArguments(lua_State *L, KLuaGlobalCall *lpCall) {
  // On refusal the global and the arguments pushed so far stay on the stack; the caller has to
  // drop them.
  bool bRefused = lpCall->bFunctionsOnly && !lua_isfunction(L, -1);
  for (int32_t i = 0; i < lpCall->nArgs && !bRefused; i++)
    bRefused = !pushArgument(L, lpCall->lpszFormats[i], lpCall->lpArgs[i]);
  lpCall->bRefused = bRefused;
  return !bRefused;
}

}  // namespace

// Does lookup and call in one protected step. Index 1 holds the call record, and the function's
// results start at index 2 once lua_call has taken function and arguments away: with three results
// the top is 4 and 3 is returned.
int KLuaScript::runGlobalCall(lua_State *L) {
  KLuaGlobalCall *lpCall = static_cast<KLuaGlobalCall *>(lua_touserdata(L, 1));
  lua_getfield(L, LUA_GLOBALSINDEX, lpCall->lpszFunction);
  if (!lua_checkstack(L, lpCall->nArgs)) {
    lpCall->bRefused = true;
    return 0;
  }
  if (!pushCallArguments(L, lpCall)) return 0;
  lua_call(L, lpCall->nArgs, LUA_MULTRET);
  return lua_gettop(L) - 1;
}

KLuaScript::~KLuaScript() { closeState(); }

// Listeners go first, so no signal can call into a state that is closing. Garbage is collected
// while the state is still whole, then the state is marked and closed. A second call finds an
// empty list and no state, so a derived class may close early. leaveState runs last, when _lpLua
// is already null.
void KLuaScript::closeState() {
  KLuaListener::removeAll(this);
  if (_lpCurrentScript == this) _lpCurrentScript = nullptr;
  if (_lpLua) {
    Entry entry(*this);
    KLuaScript::gc();
    lua_pushlightuserdata(_lpLua, &_nClosing);
    lua_pushboolean(_lpLua, 1);
    lua_rawset(_lpLua, LUA_REGISTRYINDEX);
    _nClosing++;
    lua_close(_lpLua);
    _nClosing--;
    _lpLua = nullptr;
  }
}

// The count is a quick way out when nothing is closing; the registry mark tells which state is.
// While script A closes, the count is 1, but script B has no mark and gives false.
bool KLuaScript::isClosing(lua_State *L) {
  if (!_nClosing || !L) return false;
  lua_pushlightuserdata(L, &_nClosing);
  lua_rawget(L, LUA_REGISTRYINDEX);
  bool bClosing = lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
  return bClosing;
}

void KLuaScript::setPrefix(const char *lpszPrefix) {
  KLuaText::copy(_szPrefix, lpszPrefix ? lpszPrefix : "", sizeof(_szPrefix));
}

// Leaves the results, or the error message, from nBase + 1 on. With nBase 3 the chunk lands at 4;
// the handler is inserted there and moves it to 5. After the call the handler is removed, and what
// the call left slides down to 4.
int KLuaScript::protectedRun(const char *lpszText, const char *lpszChunkName) {
  lua_State *L = _lpLua;
  int nBase = lua_gettop(L);
  // A text that does not compile fails with the compiler's message.
  int nStatus = luaL_loadbuffer(L, lpszText, strlen(lpszText), lpszChunkName);
  if (nStatus != 0) return nStatus;
  lua_pushcfunction(L, errorHandler);
  lua_insert(L, nBase + 1);
  nStatus = lua_pcall(L, 0, LUA_MULTRET, nBase + 1);
  lua_remove(L, nBase + 1);
  return nStatus;
}

int KLuaScript::errorHandler(lua_State *L) {
  lua_Debug ar;
  // Level 0 is this handler and level 1 the function that was running when the error was raised.
  // Without it the message passes on unchanged and is not logged here.
  if (!lua_getstack(L, 1, &ar)) return 1;
  lua_getinfo(L, "Sln", &ar);
  const char *lpszMessage = KLuaText::errorText(L, 1);
  int nParts = 1;
  lua_pushfstring(L, "\n%s:%d", ar.short_src, ar.currentline);
  if (ar.name) {
    lua_pushfstring(L, "(%s %s)", ar.namewhat, ar.name);
    nParts++;
  }
  lua_pushfstring(L, " %s", lpszMessage);
  // Joins two pieces, or three when the function has a name: place, name and message. The original
  // message must stay at index 1 until this is done, since lpszMessage may point into it.
  lua_concat(L, nParts + 1);
  lua_replace(L, 1);
  lua_settop(L, 1);
  if (!_bSilent) KQEL::logMessage("Lua ERROR: %s", lua_tostring(L, 1));
  return 1;
}

bool KLuaScript::runLoadCommand() {
  lua_State *L = _lpLua;
  int nBase = lua_gettop(L);
  KLuaScript *lpPrevious = _lpCurrentScript;
  _lpCurrentScript = this;
  // The shared command buffer is compiled in full before it runs, so a nested load may overwrite
  // it.
  int nStatus = protectedRun(_szCommand, "KLuaScript");
  _lpCurrentScript = lpPrevious;
  if (nStatus != 0) {
    KQEL::logMessage("Lua ERROR: %s: %s", _szFileName, KLuaText::errorText(L, -1));
    lua_settop(L, nBase);
    _bDisabled = true;
    return false;
  }
  lua_settop(L, nBase);
  // The permanents table of saveTable and restoreTable.
  if (luaL_loadbuffer(L, "__Perms = {}", 12, "__Perms = {}") == 0) lua_pcall(L, 0, 0, 0);
  lua_settop(L, nBase);
  return true;
}

bool KLuaScript::load(const char *lpszPath) {
  if (!_lpLua || !lpszPath) return false;
  Entry entry(*this);
  KLuaText::copy(_szFileName, lpszPath, sizeof(_szFileName));

  // A path cut to fit here is still refused: the command adds ten characters and the quotes to its
  // 259.
  char szPath[K_LUA_MAXPATH];
  KLuaText::copy(szPath, lpszPath, sizeof(szPath));
  KLuaText::replace(szPath, '\\', '/');
  // The path becomes a string literal, so no character of it can change the command.
  if (!KLuaText::formatCommand(_szCommand, sizeof(_szCommand), "include (", szPath, ")")) {
    KQEL::logMessage("Lua ERROR: %s: %s", _szFileName, "path too long");
    _bDisabled = true;
    return false;
  }
  return runLoadCommand();
}

bool KLuaScript::loadString(const char *lpszName, const char *lpszText) {
  if (!_lpLua || !lpszName) return false;
  Entry entry(*this);
  KLuaText::copy(_szFileName, lpszName, sizeof(_szFileName));

  char szAddress[40];
  // The address travels as hexadecimal text, since a Lua number is a double and cannot hold every
  // 64-bit value. Sixteen digits with the punctuation and the end take 22 bytes.
  snprintf(szAddress, sizeof(szAddress), ", \"%" PRIxPTR "\")", (uintptr_t)lpszText);
  if (!KLuaText::formatCommand(_szCommand, sizeof(_szCommand), "includeString (", lpszName, szAddress)) {
    KQEL::logMessage("Lua ERROR: %s: %s", _szFileName, "name too long");
    _bDisabled = true;
    return false;
  }
  const char *lpszPrevious = _lpszPendingText;
  // Set only for the run and then put back, so that a loadString nested in the script does not
  // lose the outer text.
  _lpszPendingText = lpszText;
  bool bLoaded = runLoadCommand();
  _lpszPendingText = lpszPrevious;
  return bLoaded;
}

bool KLuaScript::reload() {
  // load sets the disabled flag on failure but does not clear it, so it is cleared here first.
  _bDisabled = false;
  _bRuntimeError = false;
  char szPath[K_LUA_MAXPATH];
  // load copies its argument into _szFileName, so it must not be given that same buffer.
  KLuaText::copy(szPath, _szFileName, sizeof(szPath));
  return load(szPath);
}

bool KLuaScript::execute(const char *lpszCommand, bool bSilent) {
  if (!_lpLua || !lpszCommand) return false;
  Entry entry(*this);
  lua_State *L = _lpLua;
  int nBase = lua_gettop(L);
  // A command may call the host, which may run another command; the outer run gets its own silence
  // back. A failure here sets neither flag.
  bool bOuterSilent = _bSilent;
  _bSilent = bSilent;
  KLuaScript *lpPrevious = _lpCurrentScript;
  _lpCurrentScript = this;
  int nStatus = protectedRun(lpszCommand, "command");
  _lpCurrentScript = lpPrevious;
  if (nStatus != 0 && !bSilent) KQEL::logMessage("Lua ERROR: command: %s", KLuaText::errorText(L, -1));
  lua_settop(L, nBase);
  _bSilent = bOuterSilent;
  return nStatus == 0;
}

int KLuaScript::pushGlobal(const char *lpszName) {
  lua_State *L = _lpLua;
  lua_pushcfunction(L, getGlobal);
  lua_pushstring(L, lpszName);
  // The function and the name are consumed, and one slot takes their place: the value or the error
  // message.
  return lua_pcall(L, 1, 1, 0);
}

// Adds exactly one value whether the lookup works or not, so callers can pop one without a check.
void KLuaScript::pushGlobalValue(const char *lpszName) {
  int nBase = lua_gettop(_lpLua);
  if (pushGlobal(lpszName) == 0) return;
  KQEL::logMessage("Lua ERROR: %s: %s", _szFileName, KLuaText::errorText(_lpLua, -1));
  lua_settop(_lpLua, nBase);
  lua_pushnil(_lpLua);
}

bool KLuaScript::hasGlobal(const char *lpszName) {
  if (!_lpLua || !lpszName) return false;
  Entry entry(*this);
  pushGlobalValue(lpszName);
  // Only nil counts as unset: a global holding false is set.
  bool bSet = !lua_isnil(_lpLua, -1);
  lua_pop(_lpLua, 1);
  return bSet;
}

int32_t KLuaScript::getIntValue(const char *lpszName, int32_t nDefault) {
  if (!_lpLua || !lpszName) return nDefault;
  Entry entry(*this);
  pushGlobalValue(lpszName);
  // Numeric text passes lua_isnumber too, so "12.9" gives 12.
  int32_t nValue = lua_isnumber(_lpLua, -1) ? clampToInt32(lua_tonumber(_lpLua, -1)) : nDefault;
  lua_pop(_lpLua, 1);
  return nValue;
}

float KLuaScript::getFloatValue(const char *lpszName, float fDefault) {
  if (!_lpLua || !lpszName) return fDefault;
  Entry entry(*this);
  pushGlobalValue(lpszName);
  float fValue = lua_isnumber(_lpLua, -1) ? (float)lua_tonumber(_lpLua, -1) : fDefault;
  lua_pop(_lpLua, 1);
  return fValue;
}

const char *KLuaScript::getStringValue(const char *lpszName, const char *lpszDefault) {
  const char *lpszValue = lpszDefault ? lpszDefault : "";
  if (!_lpLua || !lpszName) {
    KLuaText::copy(_szValueBuffer, lpszValue, sizeof(_szValueBuffer));
    return _szValueBuffer;
  }
  Entry entry(*this);
  pushGlobalValue(lpszName);
  if (lua_isstring(_lpLua, -1)) lpszValue = lua_tostring(_lpLua, -1);
  // The copy comes before the pop, as Lua may free the text once it is off the stack.
  KLuaText::copy(_szValueBuffer, lpszValue, sizeof(_szValueBuffer));
  lua_pop(_lpLua, 1);
  return _szValueBuffer;
}

void KLuaScript::failCall(const char *lpszFunction, int nBase) {
  // The message is read before the stack is set back, which drops it.
  KQEL::logMessage("Lua ERROR: %s(%s): %s", _szFileName, lpszFunction, KLuaText::errorText(_lpLua, -1));
  lua_settop(_lpLua, nBase);
  _bRuntimeError = true;
}

int KLuaScript::callGlobal(KLuaGlobalCall *lpCall, int nResults) {
  lua_State *L = _lpLua;
  int nArgs;
  if (lua_getmetatable(L, LUA_GLOBALSINDEX)) {
    // Metamethods of the globals may run, and fail, while the function is
    // looked up: the lookup goes inside the protected call.
    lua_pop(L, 1);
    lua_pushlightuserdata(L, &g_globalCallKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    // The record is a local of the caller, and the protected call ends before that caller returns,
    // so a bare pointer is enough.
    lua_pushlightuserdata(L, lpCall);
    nArgs = 1;
  } else {
    // In a plain table the lookup runs no script and cannot fail: only the
    // call itself needs the protection.
    lua_getfield(L, LUA_GLOBALSINDEX, lpCall->lpszFunction);
    // A refusal is not an error: 0 is returned with nothing called, so callVar has to look at
    // bRefused as well.
    if (!pushCallArguments(L, lpCall)) return 0;
    nArgs = lpCall->nArgs;
  }
  KLuaScript *lpPrevious = _lpCurrentScript;
  _lpCurrentScript = this;
  int nStatus = lua_pcall(L, nArgs, nResults, 0);
  if (lua_gethook(L)) lua_sethook(L, nullptr, 0, 0);  // a trace the function switched on ends with it
  _lpCurrentScript = lpPrevious;
  return nStatus;
}

bool KLuaScript::callWithText(const char *lpszFunction, const char *lpszArg, int nBase) {
  void *lpArgs[1] = {const_cast<char *>(lpszArg)};
  // bFunctionsOnly is false, so a missing function fails inside the protected call and is logged
  // by failCall, where callVar would refuse it quietly.
  KLuaGlobalCall call = {lpszFunction, 1, "s", lpArgs, false, false};
  if (callGlobal(&call, 1) == 0) return true;
  failCall(lpszFunction, nBase);
  return false;
}

double KLuaScript::callRetN(const char *lpszFunction, const char *lpszArg) {
  if (!_lpLua || !lpszFunction) return 0;
  Entry entry(*this);
  int nBase = lua_gettop(_lpLua);
  if (!callWithText(lpszFunction, lpszArg, nBase)) return 0;
  double fResult = lua_isnumber(_lpLua, -1) ? lua_tonumber(_lpLua, -1) : 0;
  lua_settop(_lpLua, nBase);
  return fResult;
}

const char *KLuaScript::callRetS(const char *lpszFunction, const char *lpszArg) {
  char *lpszBuffer = _szResultBuffers[0];
  // Emptied first, so each early return gives "". lpszArg must therefore not be an earlier result
  // of callRetS, which lies in this same buffer.
  lpszBuffer[0] = 0;
  if (!_lpLua || !lpszFunction) return lpszBuffer;
  Entry entry(*this);
  int nBase = lua_gettop(_lpLua);
  if (!callWithText(lpszFunction, lpszArg, nBase)) return lpszBuffer;
  if (lua_isstring(_lpLua, -1)) KLuaText::copy(lpszBuffer, lua_tostring(_lpLua, -1), K_LUA_RESULTSIZE);
  lua_settop(_lpLua, nBase);
  return lpszBuffer;
}

bool KLuaScript::callVar(const char *lpszFunction, int32_t nArgs, const char *lpszArgFormats, void *lpArgs[],
                         int32_t nResults, const char *lpszResultFormats, void *lpResults[]) {
  if (!_lpLua || !lpszFunction || nArgs < 0 || nResults < 0) return false;
  if (nArgs > 0 && (!lpArgs || !KLuaText::holdsLetters(lpszArgFormats, nArgs))) return false;
  if (nResults > 0 && (!lpResults || !KLuaText::holdsLetters(lpszResultFormats, nResults))) return false;
  lua_State *L = _lpLua;
  // Room for the function, its arguments, and the results the call leaves.
  if (nArgs > LUAI_MAXCSTACK || nResults > LUAI_MAXCSTACK) return false;
  // Arguments and results are not on the stack together, so the larger count is enough: 3
  // arguments and 5 results ask for 7 slots.
  if (!lua_checkstack(L, (nArgs > nResults ? nArgs : nResults) + 2)) return false;

  Entry entry(*this);
  int nBase = lua_gettop(L);
  KLuaGlobalCall call = {lpszFunction, nArgs, lpszArgFormats, lpArgs, true, false};
  if (callGlobal(&call, nResults) != 0) {
    failCall(lpszFunction, nBase);
    return false;
  }
  if (call.bRefused) {  // not a function, or an argument letter outside the table
    lua_settop(L, nBase);
    return false;
  }

  bool bOutcome = true;
  int nStrings = 0;
  for (int32_t i = 0; i < nResults; i++) {
    // lua_pcall pads with nil or cuts to exactly nResults, so this index always exists. With nBase
    // 2 the first result is at 3.
    int nIndex = nBase + 1 + i;
    switch (lpszResultFormats[i]) {
      case 'f': {
        float fValue = (float)lua_tonumber(L, nIndex);
        // A float fills only four bytes of the slot, so the rest is zeroed first.
        lpResults[i] = nullptr;
        memcpy(&lpResults[i], &fValue, sizeof(fValue));
        break;
      }
      case 'i':
        // 2.5 gives 2 and 3.5 gives 4; a result that is no number gives 0.
        lpResults[i] = (void *)(intptr_t)roundToInt32(lua_tonumber(L, nIndex));
        break;
      case 's':
        if (nStrings < K_LUA_MAXSTRINGRESULTS) {
          char *lpszBuffer = _szResultBuffers[nStrings++];
          KLuaText::copy(lpszBuffer, lua_isstring(L, nIndex) ? lua_tostring(L, nIndex) : "", K_LUA_RESULTSIZE);
          lpResults[i] = lpszBuffer;
        } else {
          // A fifth text finds no buffer: its slot keeps what it held and the outcome is false,
          // but the remaining results are still read.
          bOutcome = false;
        }
        break;
      default:
        // An unknown result letter is noticed only here, after the function has run, whereas an
        // unknown argument letter prevents the call.
        bOutcome = false;
        break;
    }
  }
  lua_settop(L, nBase);
  return bOutcome;
}

void KLuaScript::gc() {
  if (!_lpLua) return;
  Entry entry(*this);
  int nBase = lua_gettop(_lpLua);
  static const char szCollect[] = "collectgarbage (\"collect\")";
  // Finalizers may raise errors; running the collection as a protected chunk keeps them from
  // reaching the host, and the message is dropped below.
  if (luaL_loadbuffer(_lpLua, szCollect, sizeof(szCollect) - 1, szCollect) == 0) lua_pcall(_lpLua, 0, 0, 0);
  lua_settop(_lpLua, nBase);
}
