/*
 * Runs small Lua scripts on elements of a live tree and checks which of them run, for which
 * caller, and what is left when a handler detaches its script or deletes elements in the middle of
 * a call. The scripts reach back through a few C functions that read the calling element, call
 * into another one or delete one, and leave their results in Lua globals that the tests read
 * afterwards. Elements count references on the scripts attached to them but do not own them, so
 * the fixture takes the tree down first and deletes the scripts after it.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "lua.h"
#include "script/KLuaScript.h"
#include "tests/ui/ui_test_support.h"

namespace {

// What the scripts may ask of the tree in these tests.
int callerName(lua_State *L) {
  // Null while no script runs for an element; the script then sees an empty name.
  KUIElement *lpCaller = KUIElement::getScriptCallerElement();
  lua_pushstring(L, lpCaller ? lpCaller->getName() : "");
  return 1;
}
int callOn(lua_State *L) {
  KUIElement::getElementByName(lua_tostring(L, 1))->callScript(lua_tostring(L, 2));
  return 0;
}
int detachMe(lua_State *L) {
  // Takes the script off the element while its own function is still running.
  KUIElement::getScriptCallerElement()->removeScript(KLuaScript::getCurrentScript());
  return 0;
}
int deleteCaller(lua_State *L) {
  delete KUIElement::getScriptCallerElement();
  return 0;
}
int deleteNamed(lua_State *L) {
  // A name that is not in the tree gives null, and deleting null does nothing. The killer script
  // below relies on it.
  delete KUIElement::getElementByName(lua_tostring(L, 1));
  return 0;
}

class ScriptsTest : public UITree {
protected:
  void TearDown() override {
    UITree::TearDown();
    for (KLuaScript *lpScript : scripts) delete lpScript;
  }

  KLuaScript *script(const char *lpszText) {
    KLuaScript *lpScript = new KLuaScript;
    // Each script has a Lua state of its own, so the functions are registered every time, before
    // the text is loaded.
    lua_register(lpScript->getLua(), "callerName", callerName);
    lua_register(lpScript->getLua(), "callOn", callOn);
    lua_register(lpScript->getLua(), "detachMe", detachMe);
    lua_register(lpScript->getLua(), "deleteCaller", deleteCaller);
    lua_register(lpScript->getLua(), "deleteNamed", deleteNamed);
    EXPECT_TRUE(lpScript->loadString("test", lpszText));
    scripts.push_back(lpScript);
    return lpScript;
  }

  KUIElement *named(const char *lpszName, KUIElement *lpParent = nullptr) {
    KUIElement *lpElement = new KUIElement(lpParent ? lpParent : KUIElement::getRootElement());
    lpElement->setName(lpszName);
    lpElement->setSize(10, 10);
    return lpElement;
  }

  std::vector<KLuaScript *> scripts;
};

TEST_F(ScriptsTest, ExecuteStopsAtTheFirstSuccessOnlyWhenAsked) {
  KLuaScript *lpFirst = script("function mark() end");
  KLuaScript *lpSecond = script("function mark() end");
  KUIElement *lpElement = named("e");
  lpElement->addScript(lpFirst);
  lpElement->addScript(lpSecond);
  // With false the call ends at the first script that runs the text without an error, so the
  // second never sets "ran" and reads as 0.
  lpElement->executeScript("ran = (ran or 0) + 1", false);
  EXPECT_EQ(lpFirst->getIntValue("ran"), 1);
  EXPECT_EQ(lpSecond->getIntValue("ran"), 0);
  lpElement->executeScript("ran = (ran or 0) + 1");
  EXPECT_EQ(lpFirst->getIntValue("ran"), 2);
  EXPECT_EQ(lpSecond->getIntValue("ran"), 1);
  // The first fails, so the second runs too.
  lpFirst->execute("mark = nil");
  // In the first script mark is now nil: the call raises an error before done is set, and the text
  // goes on to the second.
  lpElement->executeScript("mark(); done = 1", false);
  EXPECT_EQ(lpFirst->getIntValue("done"), 0);
  EXPECT_EQ(lpSecond->getIntValue("done"), 1);
  EXPECT_EQ(KUIElement::getScriptCallerElement(), nullptr);
}

TEST_F(ScriptsTest, TheCallerElementIsRestoredAfterNestedCalls) {
  // The caller's name is read before and after the nested call: it is "outer", then "inner" inside
  // onUp(), and must be "outer" again afterwards.
  KLuaScript *lpOuter = script("function onDown() outer = callerName(); callOn('inner', 'onUp'); after = callerName() end");
  KLuaScript *lpInner = script("function onUp() inner = callerName() end");
  named("outer")->addScript(lpOuter);
  named("inner")->addScript(lpInner);
  KUIElement::getElementByName("outer")->onDown();
  EXPECT_STREQ(lpOuter->getStringValue("outer"), "outer");
  EXPECT_STREQ(lpInner->getStringValue("inner"), "inner");
  EXPECT_STREQ(lpOuter->getStringValue("after"), "outer");
  EXPECT_EQ(KUIElement::getScriptCallerElement(), nullptr);
  KUIElement::getElementByName("outer")->executeScript("callOn('inner', 'onUp'); again = callerName()");
  EXPECT_STREQ(lpOuter->getStringValue("again"), "outer");
  EXPECT_EQ(KUIElement::getScriptCallerElement(), nullptr);
}

TEST_F(ScriptsTest, AScriptAttachedTwiceRunsTwiceAndLeavesAtOnce) {
  KLuaScript *lpScript = script("function onSelected() n = (n or 0) + 1 end");
  KUIElement *lpElement = named("e");
  lpElement->addScript(lpScript);
  lpElement->addScript(lpScript);
  // Each attachment counts, even of the same script to the same element.
  EXPECT_EQ(lpScript->_nRefCount, 2);
  lpElement->onSelected();
  EXPECT_EQ(lpScript->getIntValue("n"), 2);
  // One removal drops both attachments; a second one finds nothing and must not take the count
  // below zero.
  lpElement->removeScript(lpScript);
  EXPECT_EQ(lpScript->_nRefCount, 0);
  EXPECT_FALSE(lpElement->hasScripts());
  lpElement->removeScript(lpScript);
  EXPECT_EQ(lpScript->_nRefCount, 0);
}

TEST_F(ScriptsTest, ADestroyedScriptLeavesEveryElementAlsoOutsideTheTree) {
  // Takes down the fixture's tree, so that the next element is made while there is none.
  KUIElement::cleanup();
  KUIElement *lpOutside = new KUIElement(nullptr);  // made before the tree
  KUIElement::initialize(window);
  KUIElement *lpParent = named("parent");
  KUIElement *lpChild = named("child", lpParent);
  // Not made by script(): the test deletes it itself, and the fixture would delete it a second
  // time.
  KLuaScript *lpScript = new KLuaScript;
  KLuaScript *lpKept = script("");
  for (KUIElement *lpElement : {lpOutside, lpParent, lpChild}) {
    lpElement->addScript(lpScript);
    lpElement->addScript(lpKept);
  }
  EXPECT_EQ(lpScript->_nRefCount, 3);
  delete lpScript;
  for (KUIElement *lpElement : {lpOutside, lpParent, lpChild}) {
    ASSERT_EQ(lpElement->_scripts.getCount(), 1);
    EXPECT_EQ(lpElement->_scripts.getHead()->lpScript, lpKept);
  }
  // Reaches the parent and the child below it, but not the element outside the tree, which keeps
  // its reference until it is deleted.
  lpParent->removeScriptFromTree(lpKept);
  EXPECT_FALSE(lpChild->hasScripts());
  EXPECT_TRUE(lpOutside->hasScripts());
  delete lpOutside;
  EXPECT_EQ(lpKept->_nRefCount, 0);
}

TEST_F(ScriptsTest, AHandlerMayDetachItsScriptOrDeleteItsElement) {
  // The statement after detachMe() still runs, so left becomes 1. The second onDown() no longer
  // reaches this script, while the other one counts to 2.
  KLuaScript *lpLeaving = script("function onDown() detachMe(); left = (left or 0) + 1 end");
  KLuaScript *lpStaying = script("function onDown() stayed = (stayed or 0) + 1 end");
  KUIElement *lpElement = named("e");
  lpElement->addScript(lpLeaving);
  lpElement->addScript(lpStaying);
  lpElement->onDown();
  lpElement->onDown();
  EXPECT_EQ(lpLeaving->getIntValue("left"), 1);
  EXPECT_EQ(lpStaying->getIntValue("stayed"), 2);
  EXPECT_EQ(lpLeaving->_nRefCount, 0);

  KLuaScript *lpKiller = script("function onDown() deleteCaller() end");
  // Scripts are called in the order they were added, so this one is taken off and added again to
  // stand behind the killer.
  lpElement->removeScript(lpStaying);
  lpElement->addScript(lpKiller);
  lpElement->addScript(lpStaying);
  int32_t nBefore = KUIElement::getTotalElementsCount();
  lpElement->onDown();  // the element goes; the script after it is not called
  EXPECT_EQ(KUIElement::getTotalElementsCount(), nBefore - 1);
  EXPECT_EQ(lpStaying->getIntValue("stayed"), 2);
  // Deleting the element released its reference, though the script was never reached.
  EXPECT_EQ(lpStaying->_nRefCount, 0);
  EXPECT_EQ(KUIElement::getScriptCallerElement(), nullptr);
}

TEST_F(ScriptsTest, ADirectCallMayDeleteTheElementItRunsFor) {
  // Deletes the next sibling, then the element itself, then the parent, all within one call. For
  // "alone" the two names do not exist and only the caller goes.
  KLuaScript *lpKiller = script("function kill(n) deleteNamed('next'); deleteCaller(); deleteNamed('parent') end");
  KLuaScript *lpAfter = script("function kill(n) after = n end");
  // Outside any bracket.
  KUIElement *lpAlone = named("alone");
  lpAlone->addScript(lpKiller);
  lpAlone->addScript(lpAfter);
  lpAlone->callScriptInt("kill", 3);
  EXPECT_EQ(KUIElement::getElementByName("alone"), nullptr);
  // The second script would have stored 3; it is skipped because its element is gone.
  EXPECT_EQ(lpAfter->getIntValue("after"), 0);
  // From the frame pass: itself, its next sibling and its parent.
  KUIElement *lpParent = named("parent");
  HookedElement *lpSelf = new HookedElement(lpParent);
  lpSelf->setSize(10, 10);
  named("next", lpParent);
  lpSelf->addScript(lpKiller);
  // Runs the script from within the frame pass, while the tree is being walked over these very
  // elements.
  lpSelf->onMove = [](HookedElement *lpElement) { lpElement->callScriptInt("kill", 1); };
  runFrames(2);
  EXPECT_EQ(KUIElement::getElementByName("parent"), nullptr);
  EXPECT_EQ(KUIElement::getElementByName("next"), nullptr);
  EXPECT_EQ(KUIElement::getTotalElementsCount(), 2);
}

TEST_F(ScriptsTest, HitAndCollisionHandlersCallTheirFunctions) {
  KLuaScript *lpScript = script(
      "function onHit(x, y) hitX = x; hitY = y; return answer end\n"
      "function onCollisionWith(name) other = name end");
  KUIElement *lpElement = named("e");
  EXPECT_TRUE(lpElement->onHit(1, 2));  // no script, no bounds
  lpElement->addScript(lpScript);
  lpScript->execute("answer = 0");
  // The script's answer is taken as a number: 0 refuses the hit, although Lua itself counts 0 as
  // true.
  EXPECT_FALSE(lpElement->onHit(2.5f, 3));
  EXPECT_EQ(lpScript->getFloatValue("hitX"), 2.5f);
  lpScript->execute("answer = 1");
  EXPECT_TRUE(lpElement->onHit(2.5f, 3));
  KUIBounds *lpBounds = new KUIBounds;
  lpBounds->_shape.setRectangle(0, 0, 5, 5);
  lpElement->setBounds(lpBounds);
  // Clears the 2.5 left by the earlier hits; a value still missing afterwards, read as the default
  // -1, proves that onHit() was not called.
  lpScript->execute("hitX = nil");
  EXPECT_FALSE(lpElement->onHit(7, 1));  // the bounds refuse before the script is asked
  EXPECT_EQ(lpScript->getFloatValue("hitX", -1), -1);

  KUIElement *lpOther = named("rock");
  lpElement->onCollisionWith(lpOther);
  EXPECT_STREQ(lpScript->getStringValue("other"), "rock");
  // Clears "rock", so that a name left from the first collision cannot pass for the result of the
  // next two.
  lpScript->execute("other = nil");
  lpOther->setName("");
  lpElement->onCollisionWith(lpOther);
  lpElement->onCollisionWith(nullptr);
  EXPECT_STREQ(lpScript->getStringValue("other"), "");
}

}  // namespace
