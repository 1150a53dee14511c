// The script classes: the abstract script with its count of holders, the
// Lua script that a script can make, load, call and snapshot, and the
// listener. A Lua script made here has its own state without the module
// engine; the game's own scripts are the ones that get the module.
#include "bindings/KBindingCallVar.h"
#include "bindings/KBindingClasses.h"
#include "bindings/KBindingModule.h"
#include "bindings/KBindingRows.h"
#include "bindings/KBindingTypes.h"
#include "script/KLuaScript.h"

#include "lua.h"

// Declaration rows that turn script calls into calls on native script and listener objects,
// gathered into one class record for each bound class. A row names its argument and result kinds;
// its function reads the converted values from c.a, where a method's own arguments start at c.a[1]
// after the object, and leaves any answer in c.r. An overloaded name has one row for each
// signature. Class records name their bases by display name, and registration turns those names
// into pointers. callVar and restoreTable compare the bytes known to lie behind a script's memory
// with the size asked for before they call the engine.
#define T(name) KBindingType(kType_p_##name)

// Shared by the callVar rows of both classes. Slot i of c.a sits at Lua index i + 1, because the
// object is argument 1: the input array is c.a[4] at index 5, the output array c.a[7] at index 8.
// Their counts, c.a[2].n and c.a[5].n, come from the script, so they are held against the arrays
// before the native call receives either.
static void callVar(KBindingCall &c) {
  if (!KBindingCallVarArraysFit(c.L, 5, c.a[2].n, 8, c.a[5].n)) {
    // An array that is too short gives the script a plain false instead of a Lua error, and the
    // native callVar is not entered.
    c.r.b = false;
    return;
  }
  c.r.b = c.object<KScript>()->callVar(c.a[1].s, c.a[2].n, c.a[3].s, static_cast<void **>(c.a[4].p), c.a[5].n, c.a[6].s,
                                       static_cast<void **>(c.a[7].p));
}

// ---- KScript ----

static const KBindingRow kScriptExecuteVariants[] = {
    kMethod("KScript", T(KScript), "execute", {kText()}, kResultBoolean,
            [](KBindingCall &c) { c.r.b = c.object<KScript>()->execute(c.a[1].s, false); }),
    kMethod("KScript", T(KScript), "execute", {kText(), kBool()}, kResultBoolean,
            [](KBindingCall &c) { c.r.b = c.object<KScript>()->execute(c.a[1].s, c.a[2].b); }),
    kEnd};
// The empty row kEnd is what marks the end of a table, so new rows go above it. execute and
// callVar are declared again for KLuaScript, with that class as the object type.
static const KBindingRow kScriptMethods[] = {
    kMethod("KScript", T(KScript), "addReference", {}, kNoResult, [](KBindingCall &c) { c.object<KScript>()->addReference(); }),
    kMethod("KScript", T(KScript), "delReference", {}, kNoResult, [](KBindingCall &c) { c.object<KScript>()->delReference(); }),
    kOverload(kScriptExecuteVariants, "Wrong arguments for overloaded function 'KScript_execute'\n  Possible C/C++ prototypes are:\n"
                                      "    execute(KScript *,char const *,bool)\n    execute(KScript *,char const *)\n"),
    kMethod("KScript", T(KScript), "callVar", K_CALLVAR_ARGS, kResultBoolean, callVar),
    kEnd};
// The null constructor means that scripts can hold a KScript but not make one. The bases start out
// null; registration fills them from the display name given here, so that text has to match the
// base type's.
swig_lua_class g_classKScript = {"KScript", T(KScript), nullptr, KBindingDeleteObject, kScriptMethods, nullptr, {}, {"KObjectBase *"}};

// ---- KLuaScript ----

#define LUA_SCRIPT(name, ...) kMethod("KLuaScript", T(KLuaScript), name, __VA_ARGS__)

static KLuaScript *script(KBindingCall &c) { return c.object<KLuaScript>(); }

// The one-argument form passes false for the flag, the same default as in the KScript rows.
static const KBindingRow kExecuteVariants[] = {
    LUA_SCRIPT("execute", {kText()}, kResultBoolean, [](KBindingCall &c) { c.r.b = script(c)->execute(c.a[1].s, false); }),
    LUA_SCRIPT("execute", {kText(), kBool()}, kResultBoolean, [](KBindingCall &c) { c.r.b = script(c)->execute(c.a[1].s, c.a[2].b); }),
    kEnd};
// The short form falls back to 0. The result leaves through the double c.r.d, which integers share
// with floats; whole numbers up to 53 bits pass through it exactly.
static const KBindingRow kIntValueVariants[] = {
    LUA_SCRIPT("getIntValue", {kText()}, kResultNum, [](KBindingCall &c) { c.r.d = script(c)->getIntValue(c.a[1].s, 0); }),
    LUA_SCRIPT("getIntValue", {kText(), kLong()}, kResultNum, [](KBindingCall &c) { c.r.d = script(c)->getIntValue(c.a[1].s, c.a[2].n); }),
    kEnd};
static const KBindingRow kFloatValueVariants[] = {
    LUA_SCRIPT("getFloatValue", {kText()}, kResultNum, [](KBindingCall &c) { c.r.d = script(c)->getFloatValue(c.a[1].s, 0); }),
    LUA_SCRIPT("getFloatValue", {kText(), kFloat()}, kResultNum,
               [](KBindingCall &c) { c.r.d = script(c)->getFloatValue(c.a[1].s, c.a[2].f); }),
    kEnd};
// Without a second argument the fallback is null, which the native side can tell from an empty
// text.
static const KBindingRow kStringValueVariants[] = {
    LUA_SCRIPT("getStringValue", {kText()}, kResultString, [](KBindingCall &c) { c.r.s = script(c)->getStringValue(c.a[1].s, nullptr); }),
    LUA_SCRIPT("getStringValue", {kText(), kText()}, kResultString,
               [](KBindingCall &c) { c.r.s = script(c)->getStringValue(c.a[1].s, c.a[2].s); }),
    kEnd};
// The short forms pass the empty text, not null.
static const KBindingRow kCallRetNVariants[] = {
    LUA_SCRIPT("callRetN", {kText()}, kResultNum, [](KBindingCall &c) { c.r.d = script(c)->callRetN(c.a[1].s, ""); }),
    LUA_SCRIPT("callRetN", {kText(), kText()}, kResultNum, [](KBindingCall &c) { c.r.d = script(c)->callRetN(c.a[1].s, c.a[2].s); }),
    kEnd};
static const KBindingRow kCallRetSVariants[] = {
    LUA_SCRIPT("callRetS", {kText()}, kResultString, [](KBindingCall &c) { c.r.s = script(c)->callRetS(c.a[1].s, ""); }),
    LUA_SCRIPT("callRetS", {kText(), kText()}, kResultString, [](KBindingCall &c) { c.r.s = script(c)->callRetS(c.a[1].s, c.a[2].s); }),
    kEnd};

// Only data whose bytes are known to cover the size is read: a value that
// holds fewer, or a whole engine object, would be read past its end. A light
// userdata is the host's word.
static void restoreTable(KBindingCall &c) {
  // Index 3 is c.a[2], the data pointer: the object takes index 1 and the name index 2. The
  // payload is null for anything but the runtime's own userdata, and the size test is then
  // skipped.
  swig_lua_userdata *lpData = KBindingPayload(c.L, 3);
  // A whole engine object has the extent SIZE_MAX, which is never below a size, so it needs a test
  // of its own. With 16 known bytes, a size of 16 passes and 17 raises the error.
  if (lpData && (lpData->extent == K_BINDING_WHOLE_OBJECT || lpData->extent < c.a[3].z)) {
    lua_pushstring(c.L, "Error in KLuaScript_restoreTable, expected a void* at argument number 3\n");
    // lua_error does not return, so the native call below is reached only by arguments that passed
    // the test.
    lua_error(c.L);
  }
  script(c)->restoreTable(c.a[1].s, c.a[2].p, c.a[3].z);
}

// A wrapper with own set to 1 deletes the new object at collection, through the destructor in the
// class record.
static const KBindingRow kLuaScriptNew =
    kConstructor("KLuaScript", T(KLuaScript), "KLuaScript", {}, [](KBindingCall &c) { c.r.p = new KLuaScript(); });
// The reference arguments of saveTable arrive as the addresses of a pointer cell and a size cell.
// Dereferencing them in the row hands over the cells themselves, so the native call can write the
// data pointer and its length back to the script. restoreTable takes the same pair as plain
// values.
static const KBindingRow kLuaScriptMethods[] = {
    LUA_SCRIPT("load", {kText()}, kResultBoolean, [](KBindingCall &c) { c.r.b = script(c)->load(c.a[1].s); }),
    LUA_SCRIPT("loadString", {kText(), kText()}, kResultBoolean, [](KBindingCall &c) { c.r.b = script(c)->loadString(c.a[1].s, c.a[2].s); }),
    LUA_SCRIPT("reload", {}, kNoResult, [](KBindingCall &c) { script(c)->reload(); }),
    kOverload(kExecuteVariants, "Wrong arguments for overloaded function 'KLuaScript_execute'\n  Possible C/C++ prototypes are:\n"
                                "    execute(KLuaScript *,char const *,bool)\n    execute(KLuaScript *,char const *)\n"),
    kOverload(kIntValueVariants, "Wrong arguments for overloaded function 'KLuaScript_getIntValue'\n  Possible C/C++ prototypes are:\n"
                                 "    getIntValue(KLuaScript *,char const *,long)\n    getIntValue(KLuaScript *,char const *)\n"),
    kOverload(kFloatValueVariants,
              "Wrong arguments for overloaded function 'KLuaScript_getFloatValue'\n  Possible C/C++ prototypes are:\n"
              "    getFloatValue(KLuaScript *,char const *,float)\n    getFloatValue(KLuaScript *,char const *)\n"),
    kOverload(kStringValueVariants,
              "Wrong arguments for overloaded function 'KLuaScript_getStringValue'\n  Possible C/C++ prototypes are:\n"
              "    getStringValue(KLuaScript *,char const *,char const *)\n    getStringValue(KLuaScript *,char const *)\n"),
    kOverload(kCallRetNVariants, "Wrong arguments for overloaded function 'KLuaScript_callRetN'\n  Possible C/C++ prototypes are:\n"
                                 "    callRetN(KLuaScript *,char const *,char const *)\n    callRetN(KLuaScript *,char const *)\n"),
    kOverload(kCallRetSVariants, "Wrong arguments for overloaded function 'KLuaScript_callRetS'\n  Possible C/C++ prototypes are:\n"
                                 "    callRetS(KLuaScript *,char const *,char const *)\n    callRetS(KLuaScript *,char const *)\n"),
    LUA_SCRIPT("callVar", K_CALLVAR_ARGS, kResultBoolean, callVar),
    LUA_SCRIPT("gc", {}, kNoResult, [](KBindingCall &c) { script(c)->gc(); }),
    LUA_SCRIPT("saveTable",
               {kText(), kReference("void *&", T(p_void), sizeof(void *)), kReference("size_t &", T(size_t), sizeof(size_t))},
               kNoResult,
               [](KBindingCall &c) { script(c)->saveTable(c.a[1].s, *static_cast<void **>(c.a[2].p), *static_cast<size_t *>(c.a[3].p)); }),
    LUA_SCRIPT("restoreTable", {kText(), kVoid("void const *", kArgVoidLate), kSize()}, kNoResult, restoreTable),
    LUA_SCRIPT("isDisabled", {}, kResultBoolean, [](KBindingCall &c) { c.r.b = script(c)->isDisabled(); }),
    LUA_SCRIPT("hasRuntimeError", {}, kResultBoolean, [](KBindingCall &c) { c.r.b = script(c)->hasRuntimeError(); }),
    LUA_SCRIPT("getFilename", {}, kResultString, [](KBindingCall &c) { c.r.s = script(c)->getFilename(); }),
    LUA_SCRIPT("getLua", {}, kResultPointerTo(T(lua_State)), [](KBindingCall &c) { c.r.p = script(c)->getLua(); }),
    kEnd};
// Only the direct base is named; KObjectBase is reached through the record of KScript.
swig_lua_class g_classKLuaScript = {"KLuaScript", T(KLuaScript), &kLuaScriptNew, KBindingDeleteObject, kLuaScriptMethods, nullptr,
                                    {}, {"KScript *"}};

// The two statics of the command table.
const KBindingRow kBindingScriptStatics[] = {
    kStatic("KLuaScript", "setPrefix", {kText("char const *", kArgNotNil)}, kNoResult,
            [](KBindingCall &c) { KLuaScript::setPrefix(c.a[0].s); }),
    kStatic("KLuaScript", "getCurrentScript", {}, kResultPointerTo(T(KLuaScript)),
            [](KBindingCall &c) { c.r.p = KLuaScript::getCurrentScript(); }),
    kEnd};

// ---- KLuaListener ----

// A listener made here has no owner and no function: handling does nothing.
static const KBindingRow kListenerNew = kConstructor("KLuaListener", T(KLuaListener), "KLuaListener::KLuaListener", {},
                                                     [](KBindingCall &c) { c.r.p = new KLuaListener(); });
static const KBindingRow kListenerMethods[] = {
    kMethod("KLuaListener", T(KLuaListener), "handleSignal",
            {kVoid("void *", kArgVoidLate), kText(), kVoid("void const *", kArgVoidLate)}, kNoResult,
            [](KBindingCall &c) { c.object<KLuaListener>()->handleSignal(c.a[1].p, c.a[2].s, c.a[3].p); }),
    kEnd};
// KBindingDeleteObject serves classes derived from KObjectBase, so the listener has to stay one of
// them although its direct base here is KObjectListable.
swig_lua_class g_classKLuaListener = {"KLuaListener", T(KLuaListener), &kListenerNew, KBindingDeleteObject, kListenerMethods,
                                      nullptr, {}, {"KObjectListable *"}};

// ---- The arrays of callVar ----

static bool holdsSlots(lua_State *L, int nIndex, int32_t nCount) {
  // With a zero or negative count there are no slots to cover, so even nil passes. This also keeps
  // a negative count away from the cast to size_t below, where -1 would become a huge number.
  if (nCount <= 0) return true;
  // Without this line nil would pass any count, since its payload is null and a null payload is
  // accepted below.
  if (lua_isnil(L, nIndex)) return false;
  swig_lua_userdata *lpData = KBindingPayload(L, nIndex);
  // Dividing the extent, instead of multiplying the count, cannot overflow. With 8-byte pointers,
  // 20 known bytes hold 20 / 8 = 2 slots: a count of 2 passes and 3 fails.
  return !lpData || lpData->extent / sizeof(void *) >= (size_t)nCount;
}

// nInputs and nOutputs are Lua stack indexes, not slots of c.a, and the counts are in pointers,
// not bytes. Both arrays must fit for the answer to be true.
bool KBindingCallVarArraysFit(lua_State *L, int nInputs, int32_t nInputCount, int nOutputs, int32_t nOutputCount) {
  return holdsSlots(L, nInputs, nInputCount) && holdsSlots(L, nOutputs, nOutputCount);
}
