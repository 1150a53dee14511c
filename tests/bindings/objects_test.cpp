// The object base classes and the hash table through scripts: the rows and
// their messages, filing and finding, and the lifetimes of keys, objects and
// tables that scripts make and drop.
#include <string.h>

#include "bindings/KBindingHashKeys.h"
#include "bindings/KBindingTypes.h"
#include "core/KHashTable.h"
#include "lua.h"
#include "tests/bindings/bindings_test_support.h"
#include "tests/support/log_capture.h"
#include "ui/KUIElement.h"

namespace {

// Adds nothing to BindingTest; the tests run their scripts in its state L. Cases of one
// expectCases call share that state, so a name a chunk sets without "local" is still there for the
// next case, and several tests below depend on that order.
class ObjectsTest : public BindingTest {};

// The expected text is either "ok: " followed by the returned values, or the message the chunk
// raised. Argument counts and positions include the object itself: the setter taken from the
// metatable and called with just l reports 1 argument where 2 are wanted, and a bad assigned value
// is arg 2. A wrapped pointer of the wrong type is reported under a name with the class in front,
// as in KObjectHashable__lpHashNext_set; a table, number, boolean or nil is reported under the
// bare member name.
TEST_F(ObjectsTest, MadeObjectsAndTheirMembers) {
  // A fresh object has bucket -1, which means it is in no chain. A member the type lacks reads as
  // nil instead of raising, so KObjectBase()._lpNext is nil just as a null link is. Values convert
  // the way Lua and C do: 2.9 is stored as 2, the string '-7' as -7, and the number 12 becomes the
  // key '12'.
  expectCases({
      {"local h = KObjectHashable() return h._nHash, h._lpszHashKey, h._lpHashNext, h._lpNext, h._lpPrev",
       "ok: -1, nil, nil, nil, nil"},
      {"return swig_type(KObjectBase()), swig_type(KObjectListable()), swig_type(KObjectHashable()), swig_type(KHashTable())",
       "ok: KObjectBase *, KObjectListable *, KObjectHashable *, KHashTable *"},
      {"local h = KObjectHashable() return type(h.setHashKey), type(h._lpNext), KObjectListable().setHashKey, "
       "type(KHashTable().hashInsertAfter), KObjectBase()._lpNext",
       "ok: function, nil, nil, function, nil"},
      // Stored through wrappers the script does not own, so that both objects still go at collection.
      {"local l, m = KObjectListable(), KObjectListable() l._lpNext = KTest_asListable(m) m._lpPrev = KTest_asListable(l) "
       "return swig_equals(l._lpNext, m), swig_equals(m._lpPrev, l), swig_type(l._lpNext)",
       "ok: true, true, KObjectListable *"},
      {"local h = KObjectHashable() h._nHash = 2.9 local a = h._nHash h._nHash = '-7' return a, h._nHash", "ok: 2, -7"},
      {"local h = KObjectHashable() h._lpszHashKey = 12 local a = h._lpszHashKey h._lpszHashKey = nil return a, h._lpszHashKey",
       "ok: 12, nil"},
      {"local h = KObjectHashable() h:setHashKey('k') local a = h._lpszHashKey h:setHashKey(nil) return a, h._lpszHashKey",
       "ok: k, nil"},
      {"local l = KObjectListable() return getmetatable(l)['.set']._lpNext(l)", "Error in _lpNext expected 2..2 args, got 1"},
      {"local h = KObjectHashable() h._lpHashNext = KTest_asListable(KObjectListable())",
       "Error in KObjectHashable__lpHashNext_set (arg 2), expected 'KObjectHashable *' got 'KObjectListable *'"},
      {"local h = KObjectHashable() h._nHash = {}", "Error in _nHash (arg 2), expected 'long' got 'table'"},
      {"local h = KObjectHashable() h:setHashKey({})", "Error in setHashKey (arg 2), expected 'char const *' got 'table'"},
      {"local h = KObjectHashable() h._lpszHashKey = true", "Error in _lpszHashKey (arg 2), expected 'char *' got 'boolean'"},
      {"local t = KHashTable() t._lpHashFirst = 5", "Error in _lpHashFirst (arg 2), expected 'KObjectHashable *[64]' got 'number'"},
      {"return KObjectHashable(1)", "Error in KObjectHashable expected 0..0 args, got 1"},
      {"return KObjectListable(1)", "Error in KObjectListable expected 0..0 args, got 1"},
  });
}

// hashInsert puts an object at the head of its bucket's chain and hashInsertAfter puts it behind
// what is there. The first two cases show this with 'name' and 'NAME': after two hashInsert calls
// b leads and links to a, while with hashInsertAfter a leads and links to b. hashFindNoCase
// returns the first match in the chain, so its answer depends on that order; hashFind also wants
// the case to agree.
TEST_F(ObjectsTest, FilingAndFinding) {
  static int window;
  SWIG_Lua_NewPointerObj(L, &window, swig_types[kType_p_KWindow], 0);
  lua_setglobal(L, "window");
  // Buckets run from 0 to 63, and the bucket values 900 and -5 lie outside them, so hashRemove has
  // to check the range before it uses one as an index. The case with 200 keys must put at least
  // four objects in some bucket, since 64 buckets of three hold 192; finding every key through u
  // therefore proves that whole chains came along with the heads. Assigning nil to _lpHashFirst
  // afterwards leaves the heads as they were, so 'k7' is still found.
  expectCases({
      // Keys that differ only in case share a bucket.
      {"local t, a, b = KHashTable(), KObjectHashable(), KObjectHashable() a:setHashKey('name') b:setHashKey('NAME') "
       "t:hashInsert(a) t:hashInsert(b) "
       "return swig_equals(t:hashFindNoCase('name'), b), swig_equals(b._lpHashNext, a), a._lpHashNext",
       "ok: true, true, nil"},
      {"local t, a, b = KHashTable(), KObjectHashable(), KObjectHashable() a:setHashKey('name') b:setHashKey('NAME') "
       "t:hashInsert(a) t:hashInsertAfter(b) "
       "return swig_equals(t:hashFindNoCase('NAME'), a), swig_equals(a._lpHashNext, b), b._lpHashNext",
       "ok: true, true, nil"},
      {"local t, a = KHashTable(), KObjectHashable() a:setHashKey('name') t:hashInsert(a) "
       "return t:hashFind('Name'), swig_equals(t:hashFindNoCase('NAME'), a), swig_equals(t:hashFind('name'), a)",
       "ok: nil, true, true"},
      {"local t, a = KHashTable(), KObjectHashable() a._lpszHashKey = 'Some key' t:hashInsert(a) "
       "local n = t:hashCompute('Some key') return n == a._nHash, n >= 0 and n <= 63, n == t:hashCompute('SOME KEY')",
       "ok: true, true, true"},
      {"local t, a = KHashTable(), KObjectHashable() a:setHashKey('12') t:hashInsert(a) return swig_equals(t:hashFind(12), a)",
       "ok: true"},
      {"local t, a = KHashTable(), KObjectHashable() a:setHashKey('gone') t:hashInsert(a) t:hashRemove(a) "
       "t:hashRemove(a) return t:hashFind('gone'), a._lpHashNext",
       "ok: nil, nil"},
      // A fresh object and one whose bucket a script wrote out of range are in no chain.
      {"local t, a = KHashTable(), KObjectHashable() t:hashRemove(a) a._nHash = 900 t:hashRemove(a) a._nHash = -5 "
       "t:hashRemove(a) return a._nHash",
       "ok: -5"},
      // The 64 heads travel at once.
      {"local t, u, keep = KHashTable(), KHashTable(), {} for i = 1, 200 do local o = KObjectHashable() "
       "o:setHashKey('k' .. i) t:hashInsert(o) keep[i] = o end u._lpHashFirst = t._lpHashFirst "
       "for i = 1, 200 do if not swig_equals(u:hashFind('k' .. i), keep[i]) then return i end end "
       "local heads = t._lpHashFirst u._lpHashFirst = nil return swig_type(heads), swig_equals(u:hashFind('k7'), keep[7])",
       "ok: KObjectHashable **, true"},
      {"local t = KHashTable() return t:hashFind('a', 'b')", "Error in hashFind expected 2..2 args, got 3"},
      {"local t = KHashTable() return t:hashFind({})", "Error in hashFind (arg 2), expected 'char const *' got 'table'"},
      {"local t = KHashTable() return t:hashFind(nil)", "Error in hashFind (arg 2), expected 'char const *' got 'nil'"},
      {"local t = KHashTable() return t:hashFindNoCase(nil)", "Error in hashFindNoCase (arg 2), expected 'char const *' got 'nil'"},
      {"local t = KHashTable() return t:hashCompute(nil)", "Error in hashCompute (arg 2), expected 'char const *' got 'nil'"},
      {"local t = KHashTable() t:hashInsert(nil)", "Error in hashInsert (arg 2), expected 'KObjectHashable *' got 'nil'"},
      {"local t = KHashTable() t:hashInsertAfter(KObjectListable())",
       "Error in KHashTable_hashInsertAfter (arg 2), expected 'KObjectHashable *' got 'KObjectListable *'"},
      {"local t = KHashTable() t:hashRemove(t)",
       "Error in KHashTable_hashRemove (arg 2), expected 'KObjectHashable *' got 'KHashTable *'"},
      {"local t = KHashTable() t:hashInsert(window)", "Error in KHashTable_hashInsert (arg 2), expected 'KObjectHashable *' got 'KWindow *'"},
  });
}

// Inserting an object twice would link it to itself, and a null key cannot
// be hashed or compared: such filings are refused and logged.
TEST_F(ObjectsTest, FilingsThatWouldBreakATableAreRefused) {
  // Made before the scripts run, so that it collects their warnings; a refused filing raises no
  // Lua error, and the log is where it shows.
  LogCapture log;
  // t, u and a are globals carried from case to case, so the order matters: a sits in t until the
  // last case removes it. Linking a to itself through _lpHashNext is refused because a walk along
  // that chain would never end. Clearing the key of a filed object is refused, but replacing it is
  // not: in u the key goes from 'a' to 'b' and back without a warning, and a is found again.
  expectCases({
      {"t, u, a = KHashTable(), KHashTable(), KObjectHashable() a:setHashKey('a') t:hashInsert(a) t:hashInsert(a) "
       "t:hashInsertAfter(a) u:hashInsert(a) return a._lpHashNext, u:hashFind('a'), swig_equals(t:hashFind('a'), a)",
       "ok: nil, nil, true"},
      {"a:setHashKey(nil) a._lpszHashKey = nil a._lpHashNext = KTest_asHashable(a) return a._lpszHashKey, a._lpHashNext",
       "ok: a, nil"},
      {"local n = KObjectHashable() t:hashInsert(n) t:hashInsertAfter(n) return t:hashFind('a') ~= nil, t:hashFind('')", "ok: true, nil"},
      // Out of its table, the object is free again.
      {"t:hashRemove(a) u:hashInsertAfter(a) a:setHashKey('b') a:setHashKey('a') return swig_equals(u:hashFind('a'), a), t:hashFind('a')",
       "ok: true, nil"},
  });
  // The warnings come in call order: three from the first case (the second insert into t, the
  // append to t, the insert into u), three from the second and two from the third. The last case
  // adds none, which shows that its removal and refiling were accepted.
  EXPECT_EQ(log.take(), (std::vector<std::string>{
                            "Lua: hashInsert of an object already in a table is refused, WARNING",
                            "Lua: hashInsertAfter of an object already in a table is refused, WARNING",
                            "Lua: hashInsert of an object already in a table is refused, WARNING",
                            "Lua: setHashKey of an object in a table cannot clear its key, WARNING",
                            "Lua: _lpszHashKey of an object in a table cannot clear its key, WARNING",
                            "Lua: _lpHashNext of an object in a table is not written, WARNING",
                            "Lua: hashInsert of an object without a key is refused, WARNING",
                            "Lua: hashInsertAfter of an object without a key is refused, WARNING",
                        }));
}

// Copying the heads is all or nothing. With a source too short for 64 heads, t keeps its own, so
// the object filed before the assignment is still found after it.
TEST_F(ObjectsTest, AShortSourceOfBucketHeadsCopiesNothing) {
  LogCapture log;
  expectCases({{"local t, a = KHashTable(), KObjectHashable() a:setHashKey('a') t:hashInsert(a) t._lpHashFirst = KTEST_SHORT_HEADS "
                "return swig_equals(t:hashFind('a'), a)",
                "ok: true"}});
  // The assignment logs this one warning and does not raise, so the script runs on to its return.
  EXPECT_EQ(log.take(), (std::vector<std::string>{
                            "Lua: _lpHashFirst wants 64 bucket heads, the value holds fewer: nothing copied, WARNING"}));
}

// setHashKey keys the object on the script's own string, which the binding
// keeps until the key changes; the attribute keys it on a copy.
TEST_F(ObjectsTest, KeysAreTheStringsOwnBytesOrACopy) {
  // Reads the key's address from the C++ object. Reading h._lpszHashKey in a script would give a
  // Lua string with the same text, which cannot show whether the object points at the script's
  // bytes or at a copy. The pointer outlives the pop because the global h still holds the object.
  auto keyOf = [this]() {
    lua_getglobal(L, "h");
    const char *lpszKey = static_cast<KObjectHashable *>(KBindingPayload(L, -1)->ptr)->_lpszHashKey;
    lua_pop(L, 1);
    return lpszKey;
  };
  // Gives the address of the bytes inside Lua's own string. It stays valid after the pop as long
  // as the global refers to that string.
  auto stringOf = [this](const char *lpszGlobal) {
    lua_getglobal(L, lpszGlobal);
    const char *lpszText = lua_tostring(L, -1);
    lua_pop(L, 1);
    return lpszText;
  };
  ASSERT_EQ(runLua(L, "h, k = KObjectHashable(), string.rep('ab', 3) h:setHashKey(k)"), "ok");
  // Both sides are const char pointers, so this compares addresses and not text. Equal addresses
  // mean that setHashKey made no copy.
  EXPECT_EQ(keyOf(), stringOf("k"));
  ASSERT_EQ(runLua(L, "h._lpszHashKey = k"), "ok");
  // A different address with the same text, checked next, is what makes this a copy.
  EXPECT_NE(keyOf(), stringOf("k"));
  EXPECT_STREQ(keyOf(), "ababab");
  // The string dropped by the script stays while it keys the object.
  ASSERT_EQ(runLua(L, "h:setHashKey(string.rep('cd', 3)) t = KHashTable() t:hashInsert(h) collectgarbage() collectgarbage()"),
            "ok");
  // No script variable holds this string, so after two full collections the binding's own
  // reference is all that keeps these bytes valid.
  EXPECT_STREQ(keyOf(), "cdcdcd");
  EXPECT_EQ(runLua(L, "collectgarbage() return swig_equals(t:hashFind('cdcdcd'), h), h._lpszHashKey"), "ok: true, cdcdcd");
}

// A table does not keep its objects alive: an object collected first leaves
// every chain, a table collected first leaves the record.
TEST_F(ObjectsTest, CollectedObjectsLeaveTheirChainsAndTablesTheRecord) {
  // Objects made inside "do ... end" are unreachable after the block. Lua runs a userdata's
  // finalizer in one collection and frees its memory in a later one, hence the pairs of calls. In
  // the second case the chain is keepC, b, keepA, and once b goes keepC must link to keepA. Where
  // u copies t's heads, both tables start at a, so collecting a must move both heads on to keep.
  // The last three cases share t, u and keep and must stay in this order.
  expectCases({
      {"t = KHashTable() do local a, b, c = KObjectHashable(), KObjectHashable(), KObjectHashable() "
       "a:setHashKey('x') b:setHashKey('X') c:setHashKey('x ') t:hashInsert(a) t:hashInsertAfter(b) t:hashInsert(c) end "
       "collectgarbage() collectgarbage() return t:hashFindNoCase('x'), t:hashFind('x ')",
       "ok: nil, nil"},
      // The middle of a chain goes, the rest stays linked.
      {"t = KHashTable() keepA, keepC = KObjectHashable(), KObjectHashable() keepA:setHashKey('m') keepC:setHashKey('M') "
       "do local b = KObjectHashable() b:setHashKey('m') t:hashInsert(keepA) t:hashInsert(b) t:hashInsert(keepC) end "
       "collectgarbage() collectgarbage() "
       "return swig_equals(keepC._lpHashNext, keepA), swig_equals(t:hashFind('m'), keepA), swig_equals(t:hashFindNoCase('m'), keepC)",
       "ok: true, true, true"},
      {"o = KObjectHashable() o:setHashKey('o') do local t = KHashTable() t:hashInsert(o) end collectgarbage() collectgarbage() "
       "local u = KHashTable() u:hashInsert(o) return swig_equals(u:hashFind('o'), o)",
       "ok: true"},
      // Chains copied into a second table are recorded in both.
      {"t, u = KHashTable(), KHashTable() keep = KObjectHashable() keep:setHashKey('y') t:hashInsert(keep) "
       "do local a = KObjectHashable() a:setHashKey('Y') t:hashInsert(a) u._lpHashFirst = t._lpHashFirst end "
       "collectgarbage() collectgarbage() "
       "return swig_equals(t:hashFindNoCase('y'), keep), swig_equals(u:hashFindNoCase('y'), keep), keep._lpHashNext",
       "ok: true, true, nil"},
      // Appended to a chain both tables share, an object sits in both.
      {"do local b = KObjectHashable() b:setHashKey('Y') u:hashInsertAfter(b) shared = swig_equals(t:hashFind('Y'), b) end "
       "collectgarbage() collectgarbage() return shared, t:hashFind('Y'), u:hashFind('Y'), keep._lpHashNext",
       "ok: true, nil, nil, nil"},
      {"t = nil collectgarbage() collectgarbage() keep = nil collectgarbage() collectgarbage() return u:hashFind('y')", "ok: nil"},
  });
}

// A key whose state closes while a given-up object still holds it becomes a copy.
TEST_F(ObjectsTest, AKeyOutlivesTheStateThatMadeIt) {
  // A second state beside the fixture's, because the test has to close it while L stays open.
  lua_State *L2 = openTestState();
  // Storing h in holder._lpNext makes the script give h up, so closing the state does not delete
  // the object. The key is still the string built in this state.
  ASSERT_EQ(runLua(L2, "holder, h = KObjectListable(), KObjectHashable() h:setHashKey(string.rep('q', 5)) holder._lpNext = h"), "ok");
  lua_getglobal(L2, "h");
  // Fetched before the close, since the wrapper that holds the pointer goes with the state.
  KObjectHashable *lpObject = static_cast<KObjectHashable *>(KBindingPayload(L2, -1)->ptr);
  lua_pop(L2, 1);
  lua_close(L2);
  // Closing freed all strings of L2, so the text can be read here only because the object was
  // moved to a copy of its key.
  EXPECT_STREQ(lpObject->_lpszHashKey, "qqqqq");
  // Done while the object still exists, as the call takes the object itself. The delete that
  // follows is the test's job because the script gave up ownership.
  KBindingForgetKey(lpObject);
  delete lpObject;
}

// On an element, whose links and filing by name belong to the tree, the
// writers and the filing operations change nothing and log why.
TEST_F(ObjectsTest, AnElementsLinksBelongToTheTree) {
  // The element hangs under the root and is filed by its name, so it has real links and a real
  // bucket that a script could damage.
  KUIElement *lpElement = new KUIElement(KUIElement::getRootElement());
  lpElement->setName("treeElement");
  // The links, key and bucket are noted before the script runs, to be compared with the same
  // fields afterwards.
  KObjectListable *lpNext = lpElement->_lpNext, *lpPrev = lpElement->_lpPrev;
  KObjectHashable *lpHashNext = lpElement->_lpHashNext;
  const char *lpszKey = lpElement->_lpszHashKey;
  int32_t nHash = lpElement->_nHash;
  // The element is wrapped twice, as KUIElement and below as its base KObjectHashable, so a guard
  // that looked just at the wrapper's type would miss the second. The pointer is passed as void *
  // without a conversion to the base, which requires the base to start at the element's own
  // address. Both wrappers have ownership 0, since the test deletes the element.
  SWIG_Lua_NewPointerObj(L, lpElement, swig_types[kType_p_KUIElement], 0);
  lua_setglobal(L, "e");
  SWIG_Lua_NewPointerObj(L, lpElement, swig_types[kType_p_KObjectHashable], 0);
  lua_setglobal(L, "eh");
  LogCapture log;
  // Five attribute writes, two setHashKey calls and three table operations give the ten warnings
  // expected below, in that order. None of them raises, so the chunk reaches its return. The
  // warnings name the type of the wrapper used, which is why the calls made through eh say
  // KObjectHashable.
  expectCases({
      {"x = KTest_asListable(e) e._lpNext = x e._lpPrev = nil e._lpHashNext = nil e._nHash = 5 e._lpszHashKey = 'y' "
       "e:setHashKey('x') eh:setHashKey('x') local t = KHashTable() t:hashInsert(e) t:hashInsertAfter(eh) t:hashRemove(e) "
       "return t:hashFind('treeElement'), e._lpszHashKey, e._nHash == eh._nHash",
       "ok: nil, treeElement, true"},
  });
  EXPECT_EQ(lpElement->_lpNext, lpNext);
  EXPECT_EQ(lpElement->_lpPrev, lpPrev);
  EXPECT_EQ(lpElement->_lpHashNext, lpHashNext);
  // Compares addresses, so even a new copy of the same name would fail here.
  EXPECT_EQ(lpElement->_lpszHashKey, lpszKey);
  EXPECT_EQ(lpElement->_nHash, nHash);
  // The refused hashRemove left the element filed, so the lookup by name still reaches it.
  EXPECT_EQ(KUIElement::getElementByName("treeElement"), lpElement);
  EXPECT_EQ(log.take(), (std::vector<std::string>{
                            "Lua: _lpNext of a KUIElement * is not written: the engine keeps its links, WARNING",
                            "Lua: _lpPrev of a KUIElement * is not written: the engine keeps its links, WARNING",
                            "Lua: _lpHashNext of a KUIElement * is not written: the engine keeps its links, WARNING",
                            "Lua: _nHash of a KUIElement * is not written: the engine keeps its links, WARNING",
                            "Lua: _lpszHashKey of a KUIElement * is not written: the engine keeps its links, WARNING",
                            "Lua: setHashKey of a KUIElement * is not written: the engine keeps its links, WARNING",
                            "Lua: setHashKey of a KObjectHashable * is not written: the engine keeps its links, WARNING",
                            "Lua: hashInsert of a KUIElement * is refused: the engine files it, WARNING",
                            "Lua: hashInsertAfter of a KObjectHashable * is refused: the engine files it, WARNING",
                            "Lua: hashRemove of a KUIElement * is refused: the engine files it, WARNING",
                        }));
  // The globals e and eh still wrap this address, but as they do not own it, their collection will
  // not delete it a second time.
  delete lpElement;
}

}  // namespace
