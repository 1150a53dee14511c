// An element deleted in C++ while scripts of two states hold wrappers of it:
// every wrapper is refused wherever it is passed, and none deletes anything
// when collected; a script's state that closes is handed no element.
#include <string>
#include <vector>

#include "bindings/KBindingModule.h"
#include "bindings/KBindingTypes.h"
#include "lauxlib.h"
#include "lua.h"
#include "script/KLuaScript.h"
#include "tests/bindings/bindings_test_support.h"
#include "ui/KUIElement.h"

namespace {

class DeadWrapperTest : public BindingTest {
protected:
  void SetUp() override {
    BindingTest::SetUp();
    L2 = openTestState();
  }
  void TearDown() override {
    lua_close(L2);
    BindingTest::TearDown();
  }
  // Pushes the element into a state as a global, not owned.
  static void setGlobalElement(lua_State *lpState, const char *lpszName, KUIElement *lpElement) {
    SWIG_Lua_NewPointerObj(lpState, lpElement, swig_types[kType_p_KUIElement], 0);
    lua_setglobal(lpState, lpszName);
  }
  static KUIElement *globalElement(lua_State *lpState, const char *lpszName) {
    lua_getglobal(lpState, lpszName);
    KUIElement *lpElement = static_cast<KUIElement *>(KBindingPayload(lpState, -1)->ptr);
    lua_pop(lpState, 1);
    return lpElement;
  }

  lua_State *L2 = nullptr;
};

std::vector<KUIElement *> g_heard;
void hearDeletion(KUIElement *lpElement) { g_heard.push_back(lpElement); }

TEST_F(DeadWrapperTest, EveryPositionRefusesAClearedWrapper) {
  KUIElement *lpElement = new KUIElement(KUIElement::getRootElement());
  setGlobalElement(L, "dead", lpElement);
  setGlobalElement(L2, "dead", lpElement);
  ASSERT_EQ(runLua(L, "dead2 = KTest_asElement(dead) owned = KUIImage(nil) return swig_type(dead2)"), "ok: KUIElement *");
  ASSERT_EQ(runLua(L2, "owned = KUIElement(nil) ownedToo = KTest_asElement(owned)"), "ok");
  KUIElement *lpOwned = globalElement(L, "owned");
  KUIElement *lpOwnedToo = globalElement(L2, "owned");

  g_heard.clear();
  ASSERT_TRUE(KUIElement::addDestroyHook(hearDeletion));
  delete lpElement;
  delete lpOwned;
  delete lpOwnedToo;
  KUIElement::removeDestroyHook(hearDeletion);
  // Both hook fillers heard of each deletion: the wrappers' and this one.
  EXPECT_EQ(g_heard, (std::vector<KUIElement *>{lpElement, lpOwned, lpOwnedToo}));

  for (lua_State *lpState : {L, L2}) {
    std::string ownedName = lpState == L ? "owned" : "ownedToo";
    expectCasesIn(lpState,
                  {
                      {"return swig_type(dead), swig_equals(dead, dead)", "ok: userdata (unknown type), true"},
                      {"return dead:getName()",
                       "Error in KUIElement_getName (arg 1), expected 'KUIElement *' got 'userdata (unknown type)'"},
                      {"local e = KUIElement(nil) return e:setParentElement(dead)",
                       "Error in KUIElement_setParentElement (arg 2), expected 'KUIElement *' got 'userdata (unknown type)'"},
                      {"return elemName(dead)", "Error in elemName (arg 1), expected 'KUIElement *' got 'userdata (unknown type)'"},
                      {"return KTest_asBase(dead)",
                       "Error in KTest_asBase (arg 1), expected 'KObjectBase *' got 'userdata (unknown type)'"},
                      {"return KTest_addressOf(dead)", "Error in KTest_addressOf (arg 1), expected 'void*' got 'userdata (unknown type)'"},
                      {"return KTest_takeVoid(1, dead)", "Error in KTest_takeVoid, expected a void* at argument number 2\n"},
                      {"local l = KObjectListable() l._lpNext = dead",
                       "Error in KObjectListable__lpNext_set (arg 2), expected 'KObjectListable *' got 'userdata (unknown type)'"},
                      {"return dead._nHash",
                       "Error in KObjectHashable__nHash_get (arg 1), expected 'KObjectHashable *' got 'userdata (unknown type)'"},
                      {"return KUIImage(dead)",
                       kNewImageMessage},
                      {"local e = KUIElement(nil) return e.getClassName(dead, 1)",
                       "Wrong arguments for overloaded function 'KUIElement_getClassName'\n  Possible C/C++ prototypes are:\n"
                       "    getClassName(KUIElement *,long)\n    getClassName(KUIElement *)\n"},
                  });
    EXPECT_EQ(runLua(lpState, ("return swig_type(" + ownedName + ")").c_str()), "ok: userdata (unknown type)");
  }
  // Collecting the cleared wrappers, owned ones included, deletes nothing again.
  EXPECT_EQ(runLua(L, "dead, dead2, owned = nil collectgarbage()"), "ok");
  EXPECT_EQ(runLua(L2, "dead, owned, ownedToo = nil collectgarbage()"), "ok");
}

TEST_F(DeadWrapperTest, WrappersCollectedBeforeTheElementDiesAreForgotten) {
  KUIElement *lpElement = new KUIElement(KUIElement::getRootElement());
  for (int i = 0; i < 3; i++) {
    setGlobalElement(L, "a", lpElement);
    setGlobalElement(L2, "a", lpElement);
    setGlobalElement(L, "b", lpElement);
  }
  ASSERT_EQ(runLua(L, "a = nil collectgarbage()"), "ok");
  ASSERT_EQ(runLua(L2, "a = nil collectgarbage()"), "ok");
  delete lpElement;
  EXPECT_EQ(runLua(L, "return swig_type(b)"), "ok: userdata (unknown type)");
  // A closed state's wrappers leave the registry with it.
  lua_State *L3 = openTestState();
  KUIElement *lpOther = new KUIElement(KUIElement::getRootElement());
  setGlobalElement(L3, "c", lpOther);
  lua_close(L3);
  delete lpOther;
}

TEST_F(DeadWrapperTest, AnElementReachedUnderABaseTypeIsClearedWithIt) {
  // A sibling taken through _lpNext or _lpPrev is pushed as a plain list
  // object; it is still the element, and its wrapper dies with it.
  KUIElement *lpParent = new KUIElement(KUIElement::getRootElement());
  KUIElement *lpFirst = new KUIElement(lpParent);
  KUIElement *lpSecond = new KUIElement(lpParent);
  setGlobalElement(L, "first", lpFirst);
  setGlobalElement(L, "second", lpSecond);
  ASSERT_EQ(runLua(L, "link = first._lpNext back = second._lpPrev return swig_type(link), swig_equals(link, second)"),
            "ok: KObjectListable *, true");
  ASSERT_EQ(runLua(L, "return swig_equals(back, first)"), "ok: true");
  delete lpSecond;
  expectCasesIn(L, {
                       {"return swig_type(link)", "ok: userdata (unknown type)"},
                       {"link._lpNext = nil",
                        "Error in KObjectListable__lpNext_set (arg 1), expected 'KObjectListable *' got 'userdata (unknown type)'"},
                       {"return link._lpPrev",
                        "Error in KObjectListable__lpPrev_get (arg 1), expected 'KObjectListable *' got 'userdata (unknown type)'"},
                   });
  delete lpParent;
  EXPECT_EQ(runLua(L, "return swig_type(back)"), "ok: userdata (unknown type)");
  EXPECT_EQ(runLua(L, "link, back, first, second = nil collectgarbage()"), "ok");
}

TEST_F(DeadWrapperTest, AMessageKeptByAScriptLetsGoOfItsElement) {
  KUIElement *lpElement = new KUIElement(KUIElement::getRootElement());
  KUIElement *lpOther = new KUIElement(KUIElement::getRootElement());
  setGlobalElement(L, "e", lpElement);
  setGlobalElement(L, "o", lpOther);
  ASSERT_EQ(runLua(L, "m = KUIMessage() m.lpElement = e m.lpParam5 = e n = KUIMessage() n.lpElement = o "
                      "return swig_equals(m.lpElement, e), swig_equals(m.lpParam5, e)"),
            "ok: true, true");
  delete lpElement;
  EXPECT_EQ(runLua(L, "return m.lpElement, m.lpParam5, swig_equals(n.lpElement, o)"), "ok: nil, nil, true");
  delete lpOther;
  EXPECT_EQ(runLua(L, "return n.lpElement"), "ok: nil");
  EXPECT_EQ(runLua(L, "m, n, e, o = nil collectgarbage()"), "ok");
}

std::vector<std::string> g_noted;
// note(value): a text finalizers give, or the type of what they were handed.
int noteType(lua_State *L) {
  g_noted.push_back(lua_type(L, 1) == LUA_TSTRING ? lua_tostring(L, 1) : luaL_typename(L, 1));
  return 0;
}

TEST_F(DeadWrapperTest, FinalizersRunAsAScriptsStateClosesAreHandedNoElement) {
  // What a finalizer makes as the state closes is freed with the state,
  // never collected: a wrapper would stay listed for the element, to be
  // cleared when it dies, and an object it owned would leak. The closing
  // state gets nil, and an element or object it makes is deleted at once.
  KUIElement *lpElement = new KUIElement(KUIElement::getRootElement());
  lpElement->setName("late");
  KLuaScript *lpScript = new KLuaScript;
  luaopen_engine(lpScript->getLua());
  lua_register(lpScript->getLua(), "note", noteType);
  ASSERT_TRUE(lpScript->loadString("closing",
                                   "early = engine.KUIElement_getElementByName('late') "
                                   "keep = newproxy(true) getmetatable(keep).__gc = function() "
                                   "  note(early) note(engine.KUIElement_getElementByName('late')) "
                                   "  note(engine.KUIElement(nil)) note(engine.KUIImage(nil)) "
                                   "  note(engine.KHashTable()) end"));
  g_noted.clear();
  delete lpScript;
  EXPECT_EQ(g_noted, std::vector<std::string>({"userdata", "nil", "nil", "nil", "nil"}));
  delete lpElement;
}

TEST_F(DeadWrapperTest, AWrapperReachedAfterItsFinalizerRanIsRefused) {
  // A state that closes runs every finalizer, those of objects still
  // reachable too, the newest first: the finalizer of "first" reads the
  // event that the event's own finalizer deleted before it.
  lua_State *lpClosing = openTestState();
  lua_register(lpClosing, "note", noteType);
  ASSERT_EQ(runLua(lpClosing, "local function reader(name) "
                              "  return function() "
                              "    note(name .. (pcall(function() return event.qelKey end) and ' read' or ' refused')) "
                              "  end "
                              "end "
                              "first = newproxy(true) getmetatable(first).__gc = reader('first') "
                              "event = KEvent() "
                              "last = newproxy(true) getmetatable(last).__gc = reader('last')"),
            "ok");
  g_noted.clear();
  lua_close(lpClosing);
  EXPECT_EQ(g_noted, std::vector<std::string>({"last read", "first refused"}));
}

}  // namespace
