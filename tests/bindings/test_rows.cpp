/*
 * Supplies the binding tests with extra module rows, a Lua state to run scripts in, and a list of
 * the rows a script can reach. The row and constant tables are gathered in one extension, which
 * useTestRows registers and openTestState then opens a state on. runLua drives such a state and
 * turns the outcome into text. everyRow walks the engine's tables and the extension's alike,
 * pairing each row with a Lua expression for it, and rowsKeptOutOfFuzz filters that list.
 * Registration has to come before the state is opened.
 */
#include "tests/bindings/test_rows.h"

#include <string.h>

#include "bindings/KBindingClasses.h"
#include "bindings/KBindingTypes.h"
#include "core/KHashTable.h"
#include "core/KMatrix.h"
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"
#include "render/KWindow.h"
#include "ui/KGame.h"
#include "ui/KUIElement.h"

// The prefix already stands for one pointer, so T(KWindow) is the type of a KWindow pointer and
// T(p_KObjectHashable) that of a pointer to a pointer.
#define T(name) KBindingType(kType_p_##name)

namespace {

// ---- Commands ----

const KBindingRow kEndFrameVariants[] = {
    kStatic("KTest", "endFrame", {}, kResultNum, [](KBindingCall &c) { c.r.d = 0; }),
    kStatic("KTest", "endFrame", {kBool()}, kResultNum, [](KBindingCall &c) { c.r.d = c.a[0].b ? 1 : 2; }),
    kEnd};
// The variant that ran shows in the result: the size variant gives back a number, the text variant
// a string.
const KBindingRow kSizedVariants[] = {
    kStatic("KTest", "sized", {kSize()}, kResultNum, [](KBindingCall &c) { c.r.d = (double)c.a[0].z; }),
    kStatic("KTest", "sized", {kText()}, kResultString, [](KBindingCall &c) { c.r.s = c.a[0].s; }),
    kEnd};

KVector3 makeVector(float x, float y, float z) {
  KVector3 v;
  v.x = x;
  v.y = y;
  v.z = z;
  return v;
}

// Each function reads its arguments from c.a and leaves its result in c.r. The member it uses must
// agree with the declared kind: a kArgShort argument is read through h, a kSize one through z, and
// a kResultString result is written to s. The rows from asBase to asImage hand back the pointer
// they were given, under the type they declare for it.
const KBindingRow kCommands[] = {
    kStatic("KTest", "flipShort", {kNumber(kArgShort, "short")}, kResultNum, [](KBindingCall &c) { c.r.d = c.a[0].h; }),
    kStatic("KTest", "takeByte", {kNumber(kArgUChar, "unsigned char")}, kResultNum, [](KBindingCall &c) { c.r.d = c.a[0].c; }),
    kStatic("KTest", "takeLong", {kLong()}, kResultNum, [](KBindingCall &c) { c.r.d = c.a[0].n; }),
    kStatic("KTest", "takeULong", {kNumber(kArgULong, "unsigned long")}, kResultNum, [](KBindingCall &c) { c.r.d = c.a[0].u; }),
    kStatic("KTest", "takeFloat", {kFloat()}, kResultNum, [](KBindingCall &c) { c.r.d = c.a[0].f; }),
    kStatic("KTest", "takeDouble", {kDouble()}, kResultNum, [](KBindingCall &c) { c.r.d = c.a[0].d; }),
    kStatic("KTest", "takeSize", {kSize()}, kResultNum, [](KBindingCall &c) { c.r.d = (double)c.a[0].z; }),
    kStatic("KTest", "takeBool", {kBool()}, kResultBoolean, [](KBindingCall &c) { c.r.b = !c.a[0].b; }),
    kStatic("KTest", "echoText", {kText()}, kResultString, [](KBindingCall &c) { c.r.s = c.a[0].s; }),
    kStatic("KTest", "needText", {kText("char const *", kArgNotNil)}, kResultNum,
            [](KBindingCall &c) { c.r.d = (double)strlen(c.a[0].s); }),
    kStatic("KTest", "takeVoid", {kLong(), kVoid("void *", kArgVoidLate)}, kResultBoolean,
            [](KBindingCall &c) { c.r.b = c.a[1].p != nullptr; }),
    kStatic("KTest", "takeVoidEarly", {kLong(), kVoid("void const *")}, kResultBoolean,
            [](KBindingCall &c) { c.r.b = c.a[1].p != nullptr; }),
    kStatic("KTest", "sumVector", {kRecord("KVector3", T(KVector3), sizeof(KVector3))}, kResultNum,
            [](KBindingCall &c) {
              // The argument arrives as a pointer to the record, and the sum works on a copy. A
              // vector of 1, 2 and 4 gives 7.
              KVector3 v = *c.arg<KVector3>(0);
              c.r.d = v.x + v.y + v.z;
            }),
    kStatic("KTest", "makeVector", {kFloat(), kFloat(), kFloat()}, kResult(kResultValue, T(KVector3), sizeof(KVector3)),
            [](KBindingCall &c) { *static_cast<KVector3 *>(c.r.p) = makeVector(c.a[0].f, c.a[1].f, c.a[2].f); }),
    kStatic("KTest", "nullWindow", {}, kResultPointerTo(T(KWindow)), [](KBindingCall &c) { c.r.p = nullptr; }),
    kStatic("KTest", "nullText", {}, kResultString, [](KBindingCall &c) { c.r.s = nullptr; }),
    kStatic("KTest", "addressOf", {kVoid("void *")}, kResultNum, [](KBindingCall &c) { c.r.d = (double)(uintptr_t)c.a[0].p; }),
    kStatic("KTest", "asBase", {kPointer("KObjectBase *", T(KObjectBase))}, kResultPointerTo(T(KObjectBase)),
            [](KBindingCall &c) { c.r.p = c.a[0].p; }),
    kStatic("KTest", "asListable", {kPointer("KObjectListable *", T(KObjectListable))}, kResultPointerTo(T(KObjectListable)),
            [](KBindingCall &c) { c.r.p = c.a[0].p; }),
    kStatic("KTest", "asHashable", {kPointer("KObjectHashable *", T(KObjectHashable))}, kResultPointerTo(T(KObjectHashable)),
            [](KBindingCall &c) { c.r.p = c.a[0].p; }),
    kStatic("KTest", "asElement", {kPointer("KUIElement *", T(KUIElement))}, kResultPointerTo(T(KUIElement)),
            [](KBindingCall &c) { c.r.p = c.a[0].p; }),
    kStatic("KTest", "asImage", {kPointer("KUIImage *", T(KUIImage))}, kResultPointerTo(T(KUIImage)),
            [](KBindingCall &c) { c.r.p = c.a[0].p; }),
    kStatic("KTest", "asVectorRef", {kReference("KVector3 &", T(KVector3), sizeof(KVector3))}, kResultNum,
            [](KBindingCall &c) { c.r.d = c.arg<KVector3>(0)->x; }),
    kFree("elemName", {kPointer("KUIElement *", T(KUIElement))}, kResultString,
          [](KBindingCall &c) { c.r.s = c.arg<KUIElement>(0) ? c.arg<KUIElement>(0)->getName() : ""; }),
    kOverload(kEndFrameVariants, "Wrong arguments for overloaded function 'KTest_endFrame'\n  Possible C/C++ prototypes are:\n"
                                 "    endFrame(bool)\n    KTest::endFrame()\n"),
    kOverload(kSizedVariants, "Wrong arguments for overloaded function 'KTest_sized'\n  Possible C/C++ prototypes are:\n"
                              "    KTest::sized(size_t)\n    sized(char const *)\n"),
    kEnd};

// ---- Constants of every kind ----

float g_pointed = 1;
KObjectHashable *g_shortHeads[1] = {nullptr};
// The slot each value sits in depends on its kind: integer, double or pointer. Binary constants
// put their size in bytes in the integer slot, so it must follow the array they point to. The row
// with a null name closes the table.
const swig_lua_const_info kConstants[] = {
    {SWIG_LUA_FLOAT, "KTEST_HALF", 0, 0.5, nullptr, nullptr},
    {SWIG_LUA_POINTER, "KTEST_POINTER", 0, 0, &g_pointed, T(float)},
    {SWIG_LUA_BINARY, "KTEST_PACKED", (int32_t)sizeof(g_testPackedVector), 0, g_testPackedVector, T(KVector3)},
    {SWIG_LUA_BINARY, "KTEST_SHORT_HEADS", (int32_t)sizeof(g_shortHeads), 0, g_shortHeads, T(p_KObjectHashable)},
    {SWIG_LUA_CHAR, "KTEST_CHAR", 65, 0, nullptr, nullptr},
    {SWIG_LUA_POINTER, "KTEST_NAMELESS", 0, 0, &g_pointed, T(p_KUIElement)},
    {7, "KTEST_UNKNOWN_KIND", 1, 0, nullptr, nullptr},
    {0, nullptr, 0, 0, nullptr, nullptr}};

const KBindingExtension kExtension = {kCommands, nullptr, kConstants, nullptr};

}  // namespace

// Defined outside the unnamed namespace because other sources use it through the header. That
// extern declaration also gives the const array external linkage, and its bound lets the constant
// table above take sizeof before this definition.
const float g_testPackedVector[3] = {1, 2, 4};

void useTestRows() {
  static bool bDone = false;
  if (bDone) return;
  // KBindingExtend runs on the first call only, so each helper that depends on the test rows can
  // call this function freely.
  bDone = true;
  KBindingExtend(&kExtension);
}

// The caller owns the state and closes it.
lua_State *openTestState() {
  useTestRows();
  lua_State *L = luaL_newstate();
  luaL_openlibs(L);
  // Must precede the chunk below, which looks up the global engine as it runs. That chunk also
  // needs setmetatable from the standard libraries. Since the fallback is only an __index, a
  // global that a script assigns lands in _G and hides the module's function of that name.
  luaopen_engine(L);
  // The test scripts name the module's functions without "engine.".
  luaL_dostring(L, "setmetatable(_G, {__index = engine})");
  return L;
}

// Whatever lies on the stack beforehand is left alone, because results are counted from nBase. A
// chunk "return 1, nil" gives "ok: 1, nil", and one without results gives plain "ok".
std::string runLua(lua_State *L, const char *lpszChunk) {
  int nBase = lua_gettop(L);
  std::string result;
  if (luaL_loadstring(L, lpszChunk) != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
    // Loading and running both leave their error on top. lua_tostring returns null for an error
    // that is neither string nor number, such as a table, and a std::string cannot be built from
    // null.
    result = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(error object)";
  } else {
    result = "ok";
    for (int i = nBase + 1; i <= lua_gettop(L); i++) {
      result += i == nBase + 1 ? ": " : ", ";
      // Lua's own tostring also handles nil, booleans and objects, for which lua_tostring gives
      // null. The call and the pop balance, so the loop's lua_gettop bound stays put.
      lua_getglobal(L, "tostring");
      lua_pushvalue(L, i);
      lua_call(L, 1, 1);
      result += lua_tostring(L, -1);
      lua_pop(L, 1);
    }
  }
  // Drops the results or the error message, now that their text has been copied.
  lua_settop(L, nBase);
  return result;
}

void WindowlessGame::destroyGameWindow(KWindow *lpKWindow) { delete lpKWindow; }

// Test rows appear only if useTestRows has run. The expressions are plain text, to be evaluated
// later in an opened state.
std::vector<ReachedRow> everyRow() {
  std::vector<ReachedRow> rows;
  // One buffer serves every KBindingLuaName call, so each name is copied into a std::string before
  // the next.
  char szName[200];
  auto addCommands = [&](const KBindingRow *lpRows) {
    for (const KBindingRow *lpRow = lpRows; lpRow && lpRow->nKind != kRowEnd; lpRow++)
      rows.push_back({lpRow, std::string("engine['") + KBindingLuaName(*lpRow, szName) + "']", false});
  };
  for (const KBindingGroup *lpGroup = KBindingCommandGroups(); lpGroup->lpszName; lpGroup++) addCommands(lpGroup->lpRows);
  addCommands(KBindingExtensionOf()->lpCommands);
  auto addVariables = [&](const KBindingRow *lpRows) {
    for (const KBindingRow *lpRow = lpRows; lpRow && lpRow->nKind != kRowEnd; lpRow++) {
      std::string name = KBindingLuaName(*lpRow, szName);
      rows.push_back({lpRow, "getmetatable(engine)['.get']['" + name + "']", false});
      // A writable variable yields two entries for the same row, its getter and then its setter
      // with bSet true; a read-only one yields the getter alone.
      if (!(lpRow->nFlags & kRowReadOnly)) rows.push_back({lpRow, "getmetatable(engine)['.set']['" + name + "']", true});
    }
  };
  addVariables(KBindingVariables());
  addVariables(KBindingExtensionOf()->lpVariables);
  for (int i = 0; i < kBindingTypeCount; i++) {
    swig_lua_class *lpClass = swig_type_initial[i]->clientdata;
    // Several types may share one class record. Only the type the record itself points to is
    // taken, so a class is listed once.
    if (!lpClass || lpClass->type != &swig_types[i]) continue;
    // The class tables are reached through the registry, so these expressions need the debug
    // library.
    std::string meta = std::string("debug.getregistry().SWIG['") + lpClass->name + "']";
    if (lpClass->constructor) rows.push_back({lpClass->constructor, std::string("engine['") + lpClass->name + "']", false});
    // The name comes from KBindingNamedRow because an overload row is built from its variants and
    // a message, with no name of its own.
    for (const KBindingRow *lpRow = lpClass->methods; lpRow && lpRow->nKind != kRowEnd; lpRow++)
      rows.push_back({lpRow, meta + "['.fn']['" + KBindingNamedRow(*lpRow).lpszName + "']", false});
    for (const KBindingRow *lpRow = lpClass->attributes; lpRow && lpRow->nKind != kRowEnd; lpRow++) {
      rows.push_back({lpRow, meta + "['.get']['" + lpRow->lpszName + "']", false});
      if (!(lpRow->nFlags & kRowReadOnly)) rows.push_back({lpRow, meta + "['.set']['" + lpRow->lpszName + "']", true});
    }
  }
  return rows;
}


std::set<std::string> rowsKeptOutOfFuzz(const std::set<std::string> &classes) {
  useTestRows();
  std::set<std::string> kept;
  char szName[200];
  for (const ReachedRow &reached : everyRow()) {
    const KBindingRow &named = KBindingNamedRow(*reached.lpRow);
    // The flag is read from the reached row, the class from the named one. Rows without a class
    // are dropped first, since the lookup in classes would build a string from null.
    if (!named.lpszClass || !(reached.lpRow->nFlags & kRowNoFuzz) || !classes.count(named.lpszClass)) continue;
    // A writable attribute is reached twice but gives the same text, which the set keeps once.
    kept.insert(std::string(named.lpszClass) + " " + KBindingLuaName(named, szName));
  }
  return kept;
}
