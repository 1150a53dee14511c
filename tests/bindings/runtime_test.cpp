// The runtime through scripts: pointer traffic, type names, casts, packed
// values and constants, the module's tables, and the faults of light and
// foreign userdata.
#include <string.h>

#include "bindings/KBindingElements.h"
#include "bindings/KBindingTypes.h"
#include "lauxlib.h"
#include "lua.h"
#include "tests/bindings/bindings_test_support.h"

namespace {

// Feeds Lua snippets to the bindings in the shared state L and compares the outcome, as one exact
// text, with what is expected: "ok: " and the results, or the bare message of the error raised.
// Where a script cannot see enough, the tests read the C side directly: the type tables, the order
// and links of a cast list, and the own flag inside a userdata. Globals set by one snippet stay in
// L for the next, so the steps of a test depend on their order. The cast lists sit in tables
// outside the Lua state and can carry an order left by earlier conversions, so the checks on them
// follow conversions made just before.
class RuntimeTest : public BindingTest {};

TEST_F(RuntimeTest, PointersTravelUnderTheirDeclaredTypes) {
  // The function name in an error tells which stage refused the value. A number, string or table
  // is no pointer at all and fails the argument check under the name "KTest::asBase"; a userdata
  // of the wrong type passes that check and fails the conversion under "KTest_asImage". Results
  // are wrapped anew, so two wrappers of one object differ under == and only swig_equals sees the
  // same address; given a non-pointer it returns no value at all, hence the 0 from select('#').
  expectCases({
      {"return KTest_nullWindow()", "ok: nil"},
      {"return elemName(nil)", "ok: "},
      {"local i = KUIImage(nil) return swig_type(KTest_asElement(i)), swig_type(KTest_asHashable(i)), "
       "swig_type(KTest_asListable(i)), swig_type(KTest_asBase(i)), swig_equals(KTest_asBase(i), i)",
       "ok: KUIElement *, KObjectHashable *, KObjectListable *, KObjectBase *, true"},
      {"return KTest_asImage(KUIElement(nil))", "Error in KTest_asImage (arg 1), expected 'KUIImage *' got 'KUIElement *'"},
      {"return KTest_asBase(3)", "Error in KTest::asBase (arg 1), expected 'KObjectBase *' got 'number'"},
      {"return KTest_asBase('x')", "Error in KTest::asBase (arg 1), expected 'KObjectBase *' got 'string'"},
      {"return KTest_asBase({})", "Error in KTest::asBase (arg 1), expected 'KObjectBase *' got 'table'"},
      {"return KTest_asBase()", "Error in KTest::asBase expected 1..1 args, got 0"},
      {"return KTest_addressOf(KHashTable()) ~= 0, KTest_addressOf(KTEST_POINTER) ~= 0", "ok: true, true"},
      {"local e = KUIElement(nil) local a, b = KTest_asElement(e), KTest_asElement(e) "
       "return a == b, swig_equals(a, b), select('#', swig_equals(a, 1)), swig_equals(a, KHashTable())",
       "ok: false, true, 0, false"},
      {"return swig_type(KUIElement(nil)), swig_type(3), swig_type(), swig_type(KTEST_NAMELESS), swig_type(io.stdout)",
       "ok: KUIElement *, number, no value, userdata (unknown type), userdata (unknown type)"},
  });
}

TEST_F(RuntimeTest, ClassesAnswerTheirBasesMembers) {
  // A base's methods and getters are reached through the metatable of the object's real class, and
  // that metatable is the one kept in the registry's SWIG table under the class name. Assigning an
  // unknown field such as t.foo raises nothing and stores nothing. KTEST_POINTER is a float *, a
  // type without a class, so it has no metatable and indexing it is Lua's own error.
  expectCases({
      {"local i = KUIImage(nil) local mt = getmetatable(i) "
       "return type(i.setPosition), type(i._nHash), type(mt['.get']._lpNext), mt['.type'], getmetatable(KTEST_POINTER)",
       "ok: function, number, function, KUIImage, nil"},
      {"local t = KHashTable() t.foo = 3 return t.foo, rawequal(getmetatable(t), debug.getregistry().SWIG.KHashTable)",
       "ok: nil, true"},
      {"return KTEST_POINTER.x", "[string \"return KTEST_POINTER.x\"]:1: attempt to index global 'KTEST_POINTER' (a userdata value)"},
  });
}

TEST_F(RuntimeTest, ConstantsOfEveryKind) {
  // The message codes need every bit of their 32: K_UIELEMENT_MSGDOWN is 6b656c03 in hex, and the
  // swipe code, 12 higher, is 6b656c0f. A float has 24 significant bits and steps by 128 at this
  // size, so it would merge the two. A constant of an unknown kind is left out of the table and
  // reads as nil instead of stopping the load.
  expectCases({
      {"return KTEST_CHAR, KTEST_HALF, swig_type(KTEST_POINTER), KTEST_UNKNOWN_KIND, swig_type(KTEST_PACKED)",
       "ok: A, 0.5, float *, nil, KVector3 *"},
      {"return KTest_sumVector(KTEST_PACKED), KTest_asVectorRef(KTEST_PACKED)", "ok: 7, 1"},
      {"return engine._KHASH_SIZE, engine._VAXEL_DEFAULT_TITLE, engine.K_IMAGE_UNKNOWN, engine.K_UITEXT_WRAP",
       "ok: 64, Vaxel game, -1, 4"},
      {"return engine.K_UIELEMENT_MSGDOWN, string.format('%08x', engine.K_UIELEMENT_MSGDOWN), "
       "engine.K_UIIMAGE_MSGFRAMEREACHED, engine.K_UISLIDER_MSGVALUECHANGED, engine.K_UIELEMENT_MSGSWIPE",
       "ok: 1801808899, 6b656c03, 1802071298, 1802726401, 1801808911"},
  });
}

TEST_F(RuntimeTest, ValuesLiveInTheirUserdataAndPiecesKeepTheirOwner) {
  // In the third case a script keeps just the bucket array of a table, drops the table and
  // collects. Assigning heads to another table copies from that memory, so heads must keep its
  // owner alive; without that the copy would read freed memory.
  expectCases({
      {"local v = KTest_makeVector(1, 2, 3) return swig_type(v), KTest_sumVector(v), KTest_asVectorRef(v)", "ok: KVector3 *, 6, 1"},
      // Eight bytes do not cover a table's 64 bucket heads: nothing is copied.
      {"local t = KHashTable() t._lpHashFirst = KTEST_SHORT_HEADS return t:hashFind('a')", "ok: nil"},
      {"local t = KHashTable() local heads = t._lpHashFirst t = nil collectgarbage() collectgarbage() "
       "local u = KHashTable() u._lpHashFirst = heads return swig_type(heads)",
       "ok: KObjectHashable **"},
      // A record by value or a reference wants the bytes of the type.
      {"return KTest_sumVector(KTEST_POINTER)", "Error in KTest_sumVector (arg 1), expected 'KVector3 *' got 'float *'"},
  });
}

TEST_F(RuntimeTest, TheModuleTable) {
  // The file name variable is served by the module's metatable, so rawget finds no such key even
  // after a write. A write of 300 characters is cut to 259, and nil empties the buffer, which then
  // reads as an empty string and not as nil. Names the module does not know behave like fields of
  // a plain table.
  expectCases({
      {"return type(engine.KGame_getGame), engine.K_EVENT_MOUSEDOWN, engine._VAXEL_DEFAULT_TITLE, "
       "engine.KQEL__szFileNameBuf, engine.KGame, type(engine.KHashTable), engine.KGame_getGame()",
       "ok: function, 3, Vaxel game, , nil, function, nil"},
      {"engine.KQEL__szFileNameBuf = string.rep('x', 300) local n = #engine.KQEL__szFileNameBuf "
       "engine.KQEL__szFileNameBuf = nil return n, engine.KQEL__szFileNameBuf == '', rawget(engine, 'KQEL__szFileNameBuf')",
       "ok: 259, true, nil"},
      {"engine.myField = 5 return engine.myField, engine.missing", "ok: 5, nil"},
      {"return type(swig_type), type(swig_equals), rawget(_G, 'engine') == engine", "ok: function, function, true"},
  });
}

// Light userdata and the userdata of other libraries carry no type record:
// a typed parameter refuses them, a void * takes their value.
TEST_F(RuntimeTest, LightAndForeignUserdataAreNeverReadAsWrappers) {
  static int target;
  lua_pushlightuserdata(L, &target);
  lua_setglobal(L, "light");
  // The address again as a plain number, for comparison with what KTest_addressOf returns. A
  // double keeps an address exact up to 2^53.
  lua_pushnumber(L, (lua_Number)(uintptr_t)&target);
  lua_setglobal(L, "lightAddress");
  expectCases({
      {"return KTest_asBase(light)", "Error in KTest_asBase (arg 1), expected 'KObjectBase *' got 'userdata (unknown type)'"},
      {"return KTest_sumVector(light)", "Error in KTest_sumVector (arg 1), expected 'KVector3 *' got 'userdata (unknown type)'"},
      {"return KTest_addressOf(light) == lightAddress, swig_type(light), swig_equals(light, light)", "ok: true, userdata (unknown type), true"},
      {"return KTest_asBase(io.stdout)", "Error in KTest_asBase (arg 1), expected 'KObjectBase *' got 'userdata (unknown type)'"},
      {"local t = KHashTable() return t.hashFind(io.stdout, 'a')",
       "Error in KHashTable_hashFind (arg 1), expected 'KHashTable *' got 'userdata (unknown type)'"},
  });
}

TEST_F(RuntimeTest, TheTypeTableIsSortedAndLinked) {
  // The lookup by mangled name is a binary search over these names, so one entry out of order
  // would make some types impossible to find. LT also rules out duplicates.
  for (int i = 1; i < kBindingTypeCount; i++)
    EXPECT_LT(strcmp(swig_type_initial[i - 1]->name, swig_type_initial[i]->name), 0) << swig_type_initial[i]->name;
  // A type added to or removed from the bindings changes this number. The null entry behind the
  // last type marks the end of the table.
  EXPECT_EQ(kBindingTypeCount, 76);
  EXPECT_EQ(swig_types[kBindingTypeCount], nullptr);
  // Both arrays must use the same index for the same type, and a type must stand in its own cast
  // list, or a pointer would be refused under its own type.
  for (int i = 0; i < kBindingTypeCount; i++) {
    EXPECT_EQ(SWIG_MangledTypeQueryModule(&swig_module, &swig_module, swig_type_initial[i]->name), swig_types[i]);
    EXPECT_TRUE(SWIG_TypeCheckStruct(swig_types[i], swig_types[i])) << swig_types[i]->name;
  }
  // These queries use readable names, compared without regard to spaces. A type can carry several
  // spellings divided by '|', of which one has to match, while the number of stars must agree
  // exactly.
  EXPECT_EQ(SWIG_TypeQueryModule(&swig_module, &swig_module, "KObjectBase*"), swig_types[kType_p_KObjectBase]);
  EXPECT_EQ(SWIG_TypeQueryModule(&swig_module, &swig_module, "KUIElementState *"), swig_types[kType_p_KUIElementState]);
  EXPECT_EQ(SWIG_TypeQueryModule(&swig_module, &swig_module, "KNothing *"), nullptr);
  EXPECT_TRUE(SWIG_TypeEquiv("enum KUIElementState *|KUIElementState *", "KUIElementState*"));
  EXPECT_FALSE(SWIG_TypeEquiv("KUIElement *", "KUIElement **"));
  // The check runs from the named type to the given one: an image can be passed as a
  // KObjectHashable, a hash table cannot, and then there is no cast entry to return.
  EXPECT_EQ(SWIG_TypeCheck("_p_KUIImage", swig_types[kType_p_KObjectHashable])->type, swig_types[kType_p_KUIImage]);
  EXPECT_EQ(SWIG_TypeCheck("_p_KHashTable", swig_types[kType_p_KObjectHashable]), nullptr);
}

TEST_F(RuntimeTest, AHitMovesToTheFrontOfItsCastList) {
  swig_type_info *lpBase = swig_types[kType_p_KObjectBase];
  // The first conversion puts KHashTable at the front of the list of types that convert to
  // KObjectBase. The second puts KUIImage there and pushes KHashTable to second place.
  ASSERT_EQ(runLua(L, "return swig_type(KTest_asBase(KHashTable()))"), "ok: KObjectBase *");
  EXPECT_EQ(lpBase->cast->type, swig_types[kType_p_KHashTable]);
  ASSERT_EQ(runLua(L, "return swig_type(KTest_asBase(KUIImage(nil)))"), "ok: KObjectBase *");
  EXPECT_EQ(lpBase->cast->type, swig_types[kType_p_KUIImage]);
  EXPECT_EQ(lpBase->cast->next->type, swig_types[kType_p_KHashTable]);
  int nEntries = 0;
  // Moving an entry relinks its neighbours in both directions. The walk finds a lost entry by the
  // count and a stale back link by prev, and the new head must have no prev.
  for (swig_cast_info *lpCast = lpBase->cast; lpCast; lpCast = lpCast->next) {
    if (lpCast->next) {
      EXPECT_EQ(lpCast->next->prev, lpCast);
    }
    nEntries++;
  }
  EXPECT_EQ(nEntries, 16);
  EXPECT_EQ(lpBase->cast->prev, nullptr);
}

TEST_F(RuntimeTest, DisownClearsTheOwnedFlagEvenWhenTheTypeTestFails) {
  ASSERT_EQ(runLua(L, "tbl = KHashTable()"), "ok");
  lua_getglobal(L, "tbl");
  swig_lua_userdata *lpTable = KBindingPayload(L, -1);
  ASSERT_NE(lpTable, nullptr);
  void *lpOut = nullptr;
  // A hash table is no KObjectListable, so the conversion fails, but the disown flag has already
  // cleared own by then. A caller that passes the flag must therefore put own back after a
  // failure, as the next lines do, or the collector would never free the table.
  EXPECT_EQ(SWIG_Lua_ConvertPtr(L, -1, &lpOut, swig_types[kType_p_KObjectListable], SWIG_POINTER_DISOWN), -1);
  EXPECT_EQ(lpTable->own, 0);
  lpTable->own = 1;
  lua_pop(L, 1);

  // A setter converts without the flag and gives the object up only once it
  // has stored it: a refused value stays the script's, and is collected.
  ASSERT_EQ(runLua(L, "local l = KObjectListable() l._lpNext = tbl"),
            "Error in KObjectListable__lpNext_set (arg 2), expected 'KObjectListable *' got 'KHashTable *'");
  lua_getglobal(L, "tbl");
  EXPECT_EQ(KBindingPayload(L, -1)->own, 1);
  lua_pop(L, 1);
  ASSERT_EQ(runLua(L, "tbl = nil collectgarbage()"), "ok");

  // A stored object is the engine's: collecting its wrapper leaves it alone.
  ASSERT_EQ(runLua(L, "holder = KObjectListable() holder._lpNext = KObjectListable() collectgarbage() "
                      "return swig_type(holder._lpNext)"),
            "ok: KObjectListable *");
  // The stored object lost its owner when the setter took it, so it is deleted here by hand. The
  // holder still belongs to its wrapper and must not be deleted.
  lua_getglobal(L, "holder");
  KObjectListable *lpHolder = static_cast<KObjectListable *>(KBindingPayload(L, -1)->ptr);
  delete lpHolder->_lpNext;
  lua_pop(L, 1);
}

TEST_F(RuntimeTest, TwoStatesHaveTheirOwnModules) {
  // Constants are set per state: the 99 written in L does not reach L2, which still reads 1.
  // Closing L2 before the last check shows that L can still make and name typed objects once
  // another state is gone.
  lua_State *L2 = openTestState();
  EXPECT_EQ(runLua(L, "engine.K_LBUTTON = 99 return engine.K_LBUTTON"), "ok: 99");
  EXPECT_EQ(runLua(L2, "return engine.K_LBUTTON, swig_type(KHashTable())"), "ok: 1, KHashTable *");
  lua_close(L2);
  EXPECT_EQ(runLua(L, "return swig_type(KHashTable()), engine.K_LBUTTON"), "ok: KHashTable *, 99");
}

TEST_F(RuntimeTest, ASecondOpenInOneStateRebuildsTheModule) {
  ASSERT_EQ(runLua(L, "old = engine oldTable = KHashTable() oldMeta = debug.getregistry().SWIG.KHashTable"), "ok");
  int nTop = lua_gettop(L);
  // The function reports one result but leaves the stack height as it was. In a direct call from
  // C, Lua does not take results off the stack, so a leftover value would stay there.
  EXPECT_EQ(luaopen_engine(L), 1);
  EXPECT_EQ(lua_gettop(L), nTop);
  // Reopening makes a new module table and new metatables. Objects made before keep their old
  // metatable, and their methods must go on working beside those of new objects.
  expectCases({
      {"return old ~= engine, debug.getregistry().SWIG.KHashTable ~= oldMeta, rawequal(getmetatable(oldTable), oldMeta)",
       "ok: true, true, true"},
      {"return oldTable:hashCompute('a') == KHashTable():hashCompute('a'), engine.K_EVENT_MOUSEDOWN", "ok: true, 3"},
  });
  // Called from Lua it registers all the same.
  lua_pushcfunction(L, luaopen_engine);
  lua_setglobal(L, "reopen");
  EXPECT_EQ(runLua(L, "local before = engine local ok = pcall(reopen) return ok, engine ~= before, type(engine.KHashTable)"),
            "ok: true, true, function");
}

}  // namespace
