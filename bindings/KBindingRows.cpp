#include "bindings/KBindingRows.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "bindings/KBindingThread.h"

#include "lauxlib.h"
#include "lua.h"

// Every failure raises one of these texts (a dispatcher's own text aside).
// Each pushes its message and raises; none returns.

// Pushes the name that a row's count and wrong-type messages carry.
static void pushCallName(lua_State *L, const KBindingRow &row) {
  switch (row.nKind) {
    case kRowStatic:
    case kRowVariable: lua_pushfstring(L, "%s::%s", row.lpszClass, row.lpszName); return;
    case kRowConstructor: lua_pushstring(L, row.lpszCallName ? row.lpszCallName : row.lpszClass); return;
    default: lua_pushstring(L, row.lpszName); return;
  }
}

// Pushes the name that a row's failed conversions carry.
static void pushInternalName(lua_State *L, const KBindingRow &row, bool bSet) {
  switch (row.nKind) {
    case kRowMethod:
    case kRowStatic: lua_pushfstring(L, "%s_%s", row.lpszClass, row.lpszName); return;
    case kRowConstructor: lua_pushfstring(L, "new_%s", row.lpszClass); return;
    case kRowAttribute:
    case kRowVariable: lua_pushfstring(L, "%s_%s_%s", row.lpszClass, row.lpszName, bSet ? "set" : "get"); return;
    default: lua_pushstring(L, row.lpszName); return;
  }
}

static int failCount(lua_State *L, const KBindingRow &row, int nWanted, int nGiven) {
  pushCallName(L, row);
  lua_pushfstring(L, "Error in %s expected %d..%d args, got %d", lua_tostring(L, -1), nWanted, nWanted, nGiven);
  return lua_error(L);
}

static const char *declaredType(const KBindingArg &arg) {
  if (arg.lpszDeclared) return arg.lpszDeclared;
  return arg.lpType && *arg.lpType && (*arg.lpType)->str ? (*arg.lpType)->str : "void*";
}

static int failType(lua_State *L, const KBindingRow &row, int nArg) {
  pushCallName(L, row);
  lua_pushfstring(L, "Error in %s (arg %d), expected '%s' got '%s'", lua_tostring(L, -1), nArg,
                  declaredType(row.args[nArg - 1]), SWIG_Lua_typename(L, nArg));
  return lua_error(L);
}

static int failConversion(lua_State *L, const KBindingRow &row, bool bSet, int nArg) {
  const KBindingArg &arg = row.args[nArg - 1];
  const char *lpszWanted = arg.lpType && *arg.lpType && (*arg.lpType)->str ? (*arg.lpType)->str : "void*";
  pushInternalName(L, row, bSet);
  if (arg.nKind == kArgVoid && (arg.nFlags & (kArgVoidLate | kArgVoidUnconverted)))
    lua_pushfstring(L, "Error in %s, expected a %s at argument number %d\n", lua_tostring(L, -1), "void*", nArg);
  else
    lua_pushfstring(L, "Error in %s (arg %d), expected '%s' got '%s'", lua_tostring(L, -1), nArg, lpszWanted,
                    SWIG_Lua_typename(L, nArg));
  return lua_error(L);
}

static bool isPointerKind(uint8_t nKind) { return nKind <= kArgVoid; }

// Step 2: the Lua type of one argument. bTrial: a dispatcher's test, which
// lets a nil object through (the chosen variant refuses it itself).
static bool luaTypeFits(lua_State *L, int nIndex, const KBindingArg &arg, bool bTrial) {
  int nType = lua_type(L, nIndex);
  bool bNilRefused = (arg.nFlags & kArgNotNil) && !bTrial;
  switch (arg.nKind) {
    case kArgPointer: return nType == LUA_TUSERDATA || nType == LUA_TLIGHTUSERDATA || (nType == LUA_TNIL && !bNilRefused);
    case kArgVoid:
      if (arg.nFlags & kArgVoidLate) return true;
      return nType == LUA_TUSERDATA || nType == LUA_TLIGHTUSERDATA || nType == LUA_TNIL;
    case kArgReference:
    case kArgRecord: return nType == LUA_TUSERDATA || nType == LUA_TLIGHTUSERDATA;
    case kArgText: return (nType == LUA_TSTRING || nType == LUA_TNUMBER) || (nType == LUA_TNIL && !bNilRefused);
    case kArgBool: return nType == LUA_TBOOLEAN;
    default: return lua_isnumber(L, nIndex) != 0;
  }
}

// Step 3: one pointer, reference or by-value argument. A record or reference
// is taken only when the userdata's known bytes cover it. A stored object is
// given up only once it is stored (giveUpStored), never by a refused write.
static bool convertPointer(lua_State *L, int nIndex, const KBindingArg &arg, void **lpOut) {
  swig_type_info *lpType = arg.nKind == kArgVoid ? nullptr : *arg.lpType;
  if (SWIG_Lua_ConvertPtr(L, nIndex, lpOut, lpType, 0) != 0) return false;
  // Only nil gives a null pointer.
  if (!*lpOut) return arg.nKind == kArgPointer || arg.nKind == kArgVoid;
  if (arg.nSize) {
    swig_lua_userdata *lpData = KBindingPayload(L, nIndex);
    if (!lpData || lpData->extent < arg.nSize) return false;
  }
  return true;
}

// Lua numbers become integers by truncation; NaN gives 0 and values beyond
// 32 bits saturate, so no conversion is undefined.
static int32_t toLong(double d) {
  if (d != d) return 0;
  if (d >= 2147483647.0) return INT32_MAX;
  if (d <= -2147483648.0) return INT32_MIN;
  return (int32_t)d;
}

static uint32_t toULong(double d) {
  if (d != d) return 0;
  if (d >= 4294967295.0) return UINT32_MAX;
  if (d <= -2147483648.0) return (uint32_t)INT32_MIN;
  return d < 0 ? (uint32_t)(int32_t)d : (uint32_t)d;
}

static float toFloat(double d) {
  if (d > 3.4028234663852886e38) return INFINITY;
  if (d < -3.4028234663852886e38) return -INFINITY;
  return (float)d;
}

static size_t toSize(double d) {
  if (d != d) return 0;
  if (d >= (double)SIZE_MAX) return SIZE_MAX;
  return (size_t)d;
}

// Step 4 for one argument that is not a pointer. False: a negative size.
static bool convertValue(lua_State *L, int nIndex, const KBindingArg &arg, KBindingValue &value) {
  switch (arg.nKind) {
    case kArgText: value.s = lua_isnil(L, nIndex) ? nullptr : lua_tostring(L, nIndex); return true;
    case kArgBool: value.b = lua_toboolean(L, nIndex) != 0; return true;
    case kArgLong: value.n = toLong(lua_tonumber(L, nIndex)); return true;
    case kArgShort: value.h = (int16_t)(uint16_t)(uint32_t)toLong(lua_tonumber(L, nIndex)); return true;
    case kArgUChar: value.c = (uint8_t)(uint32_t)toLong(lua_tonumber(L, nIndex)); return true;
    case kArgULong: value.u = toULong(lua_tonumber(L, nIndex)); return true;
    case kArgFloat: value.f = toFloat(lua_tonumber(L, nIndex)); return true;
    case kArgDouble: value.d = lua_tonumber(L, nIndex); return true;
    case kArgSize: {
      double d = lua_tonumber(L, nIndex);
      if (d < 0) return false;
      value.z = toSize(d);
      return true;
    }
    default: return true;
  }
}

// A dispatcher's test of one variant: the Lua types and trial conversions,
// which raise nothing, report nothing and disown nothing.
static bool variantFits(lua_State *L, const KBindingRow &row) {
  for (int i = 0; i < row.nArgs; i++) {
    const KBindingArg &arg = row.args[i];
    if (!luaTypeFits(L, i + 1, arg, true)) return false;
    void *lpIgnored;
    if (arg.nKind == kArgVoid && !lua_isnil(L, i + 1) && !lua_isuserdata(L, i + 1)) {
      // Such a value is refused by the variant itself, with its own message.
      if (arg.nFlags & kArgVoidLate) continue;
      return false;
    }
    if (isPointerKind(arg.nKind) && !convertPointer(L, i + 1, arg, &lpIgnored)) return false;
  }
  return true;
}

// A setter stored its value: the script's wrapper of a stored object stops
// owning it.
static void giveUpStored(lua_State *L, const KBindingRow &row) {
  for (int i = 0; i < row.nArgs; i++) {
    if (!(row.args[i].nFlags & kArgDisown) || lua_type(L, i + 1) != LUA_TUSERDATA) continue;
    if (swig_lua_userdata *lpData = KBindingPayload(L, i + 1)) lpData->own = 0;
  }
}

static void pushResult(lua_State *L, KBindingCall &c, const KBindingResult &result) {
  switch (result.nKind) {
    case kResultBool: lua_pushboolean(L, c.r.b); break;
    case kResultNumber: lua_pushnumber(L, c.r.d); break;
    case kResultText:
      if (c.r.s) lua_pushstring(L, c.r.s);
      else lua_pushnil(L);
      break;
    case kResultPointer:
      SWIG_Lua_NewPointerObj(L, c.r.p, *result.lpType, 0);
      if (c.r.p && c.nExtent != K_BINDING_WHOLE_OBJECT) KBindingPayload(L, -1)->extent = c.nExtent;
      if (c.r.p && c.lpAfterPush && KBindingPayload(L, -1)) c.lpAfterPush(L, c);
      break;
    case kResultOwned: SWIG_Lua_NewPointerObj(L, c.r.p, *result.lpType, 1); break;
    case kResultPiece:
      if (c.r.p) KBindingPushPiece(L, 1, c.r.p, result.nSize, *result.lpType);
      else lua_pushnil(L);
      break;
    default: break;
  }
}

// Runs a row with nArgs arguments: the count, the Lua types, the pointer
// conversions, the other conversions, the call and the push, in this order.
static int runRow(lua_State *L, const KBindingRow &row, int nArgs, bool bSet) {
  int nGiven = lua_gettop(L);
  if (nGiven != nArgs) return failCount(L, row, nArgs, nGiven);
  // A setter given a nil record passes, and then writes nothing.
  bool bNilRecord = bSet && row.nKind == kRowAttribute;
  for (int i = 0; i < nArgs; i++)
    if (!luaTypeFits(L, i + 1, row.args[i], i == 0 && bNilRecord)) return failType(L, row, i + 1);
  KBindingCall c;
  c.L = L;
  c.lpRow = &row;
  c.bSet = bSet;
  c.r.p = nullptr;
  c.nExtent = K_BINDING_WHOLE_OBJECT;
  c.lpAfterPush = nullptr;
  for (int i = 0; i < nArgs; i++) {
    const KBindingArg &arg = row.args[i];
    if (!isPointerKind(arg.nKind)) continue;
    if (arg.nKind == kArgVoid && !lua_isnil(L, i + 1) && !lua_isuserdata(L, i + 1)) return failConversion(L, row, bSet, i + 1);
    if (!convertPointer(L, i + 1, arg, &c.a[i].p)) return failConversion(L, row, bSet, i + 1);
  }
  for (int i = 0; i < nArgs; i++) {
    if (isPointerKind(row.args[i].nKind)) continue;
    if (!convertValue(L, i + 1, row.args[i], c.a[i])) {
      lua_pushstring(L, "number must not be negative");
      return lua_error(L);
    }
  }
  if (bNilRecord && !c.a[0].p) return 0;
  if (bSet) {
    c.bRefused = false;
    row.lpReach(c);
    if (!c.bRefused) giveUpStored(L, row);
    return 0;
  }
  if (row.result.nKind == kResultValue) {
    // The value lives in its userdata: made first, filled by the call.
    c.r.p = KBindingNewValue(L, row.result.nSize, *row.result.lpType);
    row.lpReach(c);
    return 1;
  }
  row.lpReach(c);
  pushResult(L, c, row.result);
  return row.result.nKind == kResultNone ? 0 : 1;
}

static int runDispatcher(lua_State *L, const KBindingRow &row) {
  int nGiven = lua_gettop(L);
  for (const KBindingRow *lpVariant = row.lpVariants; lpVariant->nKind != kRowEnd; lpVariant++)
    if (lpVariant->nArgs == nGiven && variantFits(L, *lpVariant)) return runRow(L, *lpVariant, nGiven, false);
  lua_pushstring(L, row.lpszOverloadText);
  return lua_error(L);
}

static int callRow(lua_State *L) {
  KBindingCheckThread();
  const KBindingRow &row = *static_cast<const KBindingRow *>(lua_touserdata(L, lua_upvalueindex(1)));
  if (row.nKind == kRowOverload) return runDispatcher(L, row);
  return runRow(L, row, row.nArgs, false);
}

static int callGetter(lua_State *L) {
  KBindingCheckThread();
  const KBindingRow &row = *static_cast<const KBindingRow *>(lua_touserdata(L, lua_upvalueindex(1)));
  return runRow(L, row, row.nArgs - 1, false);
}

static int callSetter(lua_State *L) {
  KBindingCheckThread();
  const KBindingRow &row = *static_cast<const KBindingRow *>(lua_touserdata(L, lua_upvalueindex(1)));
  return runRow(L, row, row.nArgs, true);
}

const KBindingRow *KBindingGetterRow(lua_State *L, int nIndex) {
  if (lua_tocfunction(L, nIndex) != callGetter) return nullptr;
  lua_getupvalue(L, nIndex, 1);
  const KBindingRow *lpRow = static_cast<const KBindingRow *>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return lpRow;
}

int KBindingRunGetter(lua_State *L, const KBindingRow *lpRow) {
  KBindingCheckThread();
  return runRow(L, *lpRow, lpRow->nArgs - 1, false);
}

void KBindingPushRow(lua_State *L, const KBindingRow *lpRow, bool bSet) {
  lua_pushlightuserdata(L, const_cast<KBindingRow *>(lpRow));
  bool bAccessor = lpRow->nKind == kRowAttribute || lpRow->nKind == kRowVariable;
  lua_pushcclosure(L, !bAccessor ? callRow : bSet ? callSetter : callGetter, 1);
}

const char *KBindingLuaName(const KBindingRow &row, char *lpszBuffer) {
  const KBindingRow &named = KBindingNamedRow(row);
  switch (named.nKind) {
    case kRowStatic:
    case kRowVariable: snprintf(lpszBuffer, 200, "%s_%s", named.lpszClass, named.lpszName); break;
    case kRowConstructor: snprintf(lpszBuffer, 200, "%s", named.lpszClass); break;
    default: snprintf(lpszBuffer, 200, "%s", named.lpszName); break;
  }
  return lpszBuffer;
}
