// The rules every wrapper follows: counts, Lua types, conversions, results,
// the texts of its failures and overload dispatch.
#include "lua.h"
#include "tests/bindings/bindings_test_support.h"
#include "ui/KUIElement.h"

namespace {

// Runs short Lua chunks against the bound C++ classes and compares the text each one ends with,
// either "ok: " and the returned values or the exact error message. The table tests hand pairs of
// chunk and expected text to expectCases, so a change to a message's wording, argument number or
// type name fails here. The last test works on the fixture's Lua state directly and watches the
// element count across a garbage collection.
class WrapperTest : public BindingTest {};

// The object before a colon is argument 1, so t:hashFind('a', 'b') counts as 3 and the first
// written argument is reported as arg 2. Numbers and text convert into each other where Lua can do
// it ('12' gives 12, 'x' is refused), while a bool takes neither 1 nor nil. Fractions are cut
// toward zero: 2.9 gives 2, -2.9 gives -2. An object of the wrong class is named differently in
// the message than a plain wrong Lua type: new_KUIElement against KUIElement.
TEST_F(WrapperTest, ArgumentsAreCheckedByTheirDeclaredClass) {
  expectCases({
      {"local t = KHashTable() return t:hashFind('a', 'b')", "Error in hashFind expected 2..2 args, got 3"},
      {"local t = KHashTable() return t:hashFind({})", "Error in hashFind (arg 2), expected 'char const *' got 'table'"},
      {"return KTest_echoText(12)", "ok: 12"},
      {"return KTest_takeLong('12'), KTest_takeLong(2.9), KTest_takeLong(-2.9)", "ok: 12, 2, -2"},
      {"return KTest_takeBool(1)", "Error in KTest::takeBool (arg 1), expected 'bool' got 'number'"},
      {"return KTest_takeBool(nil)", "Error in KTest::takeBool (arg 1), expected 'bool' got 'nil'"},
      {"return KTest_takeBool(false)", "ok: true"},
      {"return KTest_sumVector(nil)", "Error in KTest::sumVector (arg 1), expected 'KVector3' got 'nil'"},
      {"return KTest_asVectorRef(nil)", "Error in KTest::asVectorRef (arg 1), expected 'KVector3 &' got 'nil'"},
      {"local t = KHashTable() return t:hashInsert(KHashTable())",
       "Error in KHashTable_hashInsert (arg 2), expected 'KObjectHashable *' got 'KHashTable *'"},
      {"return KTest_nullText(), KTest_nullWindow()", "ok: nil, nil"},
      {"local t = KHashTable() return t.hashFind('a')", "Error in hashFind expected 2..2 args, got 1"},
      {"local t = KHashTable() return t.hashCompute('a', 'b')", "Error in hashCompute (arg 1), expected 'KHashTable *' got 'string'"},
      {"return KTest_takeDouble('1.5'), KTest_takeDouble('x')", "Error in KTest::takeDouble (arg 1), expected 'double' got 'string'"},
      {"return KUIElement(1)", "Error in KUIElement (arg 1), expected 'KUIElement *' got 'number'"},
      {"return KHashTable(1)", "Error in KHashTable expected 0..0 args, got 1"},
      {"return KObjectBase(1)", "Error in KObjectBase::KObjectBase expected 0..0 args, got 1"},
      {"return KUIElement(KHashTable())", "Error in new_KUIElement (arg 1), expected 'KUIElement *' got 'KHashTable *'"},
  });
}

// Faults of the wrapper conventions, mended: nil objects and texts an
// operation cannot take, numbers beyond their type, negative sizes.
TEST_F(WrapperTest, NilObjectsNumbersAndSizes) {
  // Integers clamp to 32 bits before they narrow. -1e12 becomes -2147483648, whose low 16 bits are
  // 0; wrapping it directly would give -4096. 40000 fits in 32 bits and then wraps to 40000 -
  // 65536 = -25536, and 300 as a byte leaves 44. NaN becomes 0. The size check looks at the number
  // before its fraction is cut, which is why -0.5 is refused rather than taken as 0.
  expectCases({
      {"local t = KHashTable() return t.hashCompute(nil, 'a')", "Error in hashCompute (arg 1), expected 'KHashTable *' got 'nil'"},
      {"return KTest_needText(nil)", "Error in KTest::needText (arg 1), expected 'char const *' got 'nil'"},
      {"return KTest_echoText(nil)", "ok: nil"},
      {"local h = KObjectHashable() getmetatable(h)['.set']._nHash(nil, 5) return h._nHash", "ok: -1"},
      {"local h = KObjectHashable() return getmetatable(h)['.get']._nHash(nil)",
       "Error in _nHash (arg 1), expected 'KObjectHashable *' got 'nil'"},
      {"local h = KObjectHashable() h._nHash = 3e10 local a = h._nHash h._nHash = 0/0 return a, h._nHash", "ok: 2147483647, 0"},
      {"return KTest_flipShort(40000), KTest_flipShort(32768), KTest_flipShort(-1e12), KTest_takeByte(300), KTest_takeByte(-1)",
       "ok: -25536, -32768, 0, 44, 255"},
      {"return KTest_takeLong(0/0), KTest_takeLong(1e20), KTest_takeLong(-1e20), KTest_takeULong(-1), KTest_takeULong(1e20)",
       "ok: 0, 2147483647, -2147483648, 4294967295, 4294967295"},
      {"return KTest_takeFloat(1e300) == math.huge, KTest_takeFloat(-1e300) == -math.huge, KTest_takeFloat(0.5)",
       "ok: true, true, 0.5"},
      {"return KTest_takeSize(-1)", "number must not be negative"},
      {"return KTest_takeSize(-0.5)", "number must not be negative"},
      {"return KTest_takeSize(0/0), KTest_takeSize(7.9)", "ok: 0, 7"},
      {"return KTest_takeSize(true)", "Error in KTest::takeSize (arg 1), expected 'size_t' got 'boolean'"},
  });
}

// Both functions refuse a number as a pointer, but with different texts, one of them ending in a
// line break. With ('x', 3) both arguments are wrong and argument 1 is the one reported. Nil is
// accepted as a null pointer.
TEST_F(WrapperTest, VoidParametersFailAsTheirRowSays) {
  expectCases({
      {"return KTest_takeVoid(1, 3)", "Error in KTest_takeVoid, expected a void* at argument number 2\n"},
      {"return KTest_takeVoid('x', 3)", "Error in KTest::takeVoid (arg 1), expected 'long' got 'string'"},
      {"return KTest_takeVoid(1, nil), KTest_takeVoid(1, KHashTable())", "ok: false, true"},
      {"return KTest_takeVoidEarly(1, 3)", "Error in KTest::takeVoidEarly (arg 2), expected 'void const *' got 'number'"},
  });
}

// A variant is picked by argument count and type; the list of prototypes appears only when none
// fits. Nil passes as an object at this stage, so getClassName(nil, 0) reaches the two-argument
// variant and fails with that variant's own text.
TEST_F(WrapperTest, DispatchersTryTheirVariantsAndRaiseTheirOwnText) {
  expectCases({
      {"return KTest_endFrame(), KTest_endFrame(true), KTest_endFrame(false)", "ok: 0, 1, 2"},
      {"return KTest_endFrame(1)",
       "Wrong arguments for overloaded function 'KTest_endFrame'\n  Possible C/C++ prototypes are:\n"
       "    endFrame(bool)\n    KTest::endFrame()\n"},
      {"return KTest_sized(5), KTest_sized('abc')", "ok: 5, abc"},
      // The chosen variant raises its own failures.
      {"return KTest_sized(-1)", "number must not be negative"},
      {"local e = KUIElement(nil) return e.getClassName(nil, 0)", "Error in getClassName (arg 1), expected 'KUIElement *' got 'nil'"},
      {"local e = KUIElement(nil) e:addClass('a') e:addClass('b') return e:getClassName(), e:getClassName(1)", "ok: b, a"},
      {"local e = KUIElement(nil) return e:getClassName(0, 1)",
       "Wrong arguments for overloaded function 'KUIElement_getClassName'\n  Possible C/C++ prototypes are:\n"
       "    getClassName(KUIElement *,long)\n    getClassName(KUIElement *)\n"},
      {"return swig_type(KUIImage(nil)), swig_type(KUIImage(KUIElement(nil)))",
       "ok: KUIImage *, KUIImage *"},
      {"return KUIImage(KHashTable())",
       kNewImageMessage},
  });
}

// The element cases of the UI conventions.
TEST_F(WrapperTest, ElementCalls) {
  // getParentElement returns its declared class, and swig_equals still finds it equal to p, so
  // scripts should compare elements that way.
  expectCases({
      {"local e = KUIElement(nil) e:setPosition('12', 3) return e:getPositionX()", "ok: 12"},
      {"local e = KUIElement(nil) e:setPosition('abc', 3)", "Error in setPosition (arg 2), expected 'float' got 'string'"},
      {"local e = KUIElement(nil) e:enableElementInput(1)", "Error in enableElementInput (arg 2), expected 'bool' got 'number'"},
      {"local e = KUIElement(nil) e:enableElementInput(nil)", "Error in enableElementInput (arg 2), expected 'bool' got 'nil'"},
      {"local e = KUIElement(nil) e:setPosition(1, 2, 3)", "Error in setPosition expected 3..3 args, got 4"},
      {"local e = KUIElement(nil) e:setParentElement({})", "Error in setParentElement (arg 2), expected 'KUIElement *' got 'table'"},
      {"local e = KUIElement(nil) e:setName(5) return e:getName()", "ok: 5"},
      {"local p, c = KUIElement(nil), KUIImage(nil) c:setParentElement(p) return swig_equals(c:getParentElement(), p), "
       "swig_type(c:getParentElement())",
       "ok: true, KUIElement *"},
  });
}

TEST_F(WrapperTest, AnUnreferencedScriptElementGoesAtCollection) {
  // Elements may already exist, so only differences from this count are checked.
  int32_t nBefore = KUIElement::getTotalElementsCount();
  // Both locals die with the chunk, leaving nothing in Lua that refers to the two elements.
  ASSERT_EQ(runLua(L, "local e = KUIElement(nil) local i = KUIImage(nil)"), "ok");
  // Losing the last reference destroys nothing by itself; the image counts as an element too,
  // hence 2.
  EXPECT_EQ(KUIElement::getTotalElementsCount(), nBefore + 2);
  // One full cycle has to be enough to destroy both.
  lua_gc(L, LUA_GCCOLLECT, 0);
  EXPECT_EQ(KUIElement::getTotalElementsCount(), nBefore);
}

}  // namespace
