// The script classes, the message record, the message functor and the
// script node through scripts: their rows and messages, scripts that make
// and call other scripts, and lifetimes that the scripts decide.
#include <string>

#include "bindings/KBindingModule.h"
#include "bindings/KBindingTypes.h"
#include "lua.h"
#include "script/KLuaScript.h"
#include "tests/bindings/bindings_test_support.h"
#include "tests/support/log_capture.h"
#include "ui/KUIElement.h"
#include "ui/KUIMessage.h"

namespace {

// Scripts running in L make KLuaScript objects, load code into them, call it and read its globals
// back; a KLuaScript runs its code in a Lua state of its own, apart from L. The tests look at the
// same objects from two sides: Lua snippets with exact expected texts, and C++ pointers taken from
// a global with objectOf or handed to a script with setGlobal. An object a script made lives until
// its last global is cleared and the collector has run, so pointers taken with objectOf are good
// only up to that step. The reference count is kept apart from this lifetime, and several tests
// drive the two against each other.
class ScriptsTest : public BindingTest {};

TEST_F(ScriptsTest, AScriptMakesLoadsAndCallsAnother) {
  LogCapture log;
  // A getter falls back to its second argument, or to 0 or an empty string without one. callRetN
  // and callRetS pass an empty string when the argument is left out, so f returns 5 and g just
  // "!". A callVar that announces one argument but brings no list returns false without running
  // the function: calls stays at 1. The state of a new script has no engine table, so reach is
  // "none".
  expectCases({
      {"local s = KLuaScript() return s:loadString('made', 'n = 42 reach = engine == nil and \"none\" or \"engine\"'), "
       "s:getIntValue('n'), s:getIntValue('missing', 7), s:getIntValue('missing'), s:getFloatValue('n'), s:getFloatValue('x', 1.5), "
       "s:getStringValue('reach'), s:getStringValue('missing', 'd'), s:getStringValue('missing'), s:getFilename(), "
       "s:isDisabled(), s:hasRuntimeError()",
       "ok: true, 42, 7, 0, 42, 1.5, none, d, , made, false, false"},
      {"local s = KLuaScript() s:loadString('t', 'function f(a) return a == \"\" and 5 or 6 end function g(a) return a .. \"!\" end') "
       "return s:callRetN('f'), s:callRetN('f', 'x'), s:callRetS('g'), s:callRetS('g', 'y')",
       "ok: 5, 6, !, y!"},
      {"local s = KLuaScript() s:loadString('t', 'calls = 0 function f() calls = calls + 1 end') "
       "local a = s:callVar('f', 0, nil, nil, 0, nil, nil) local b = s:callVar('f', 1, 'i', nil, 0, nil, nil) "
       "return a, b, s:getIntValue('calls')",
       "ok: true, false, 1"},
      {"local s = KLuaScript() return s:execute('error(\"quiet\")', true), s:execute('y = 1'), s:getIntValue('y')", "ok: false, true, 1"},
      {"local s = KLuaScript() s:gc() s:reload() return swig_type(s:getLua()), KLuaScript_getCurrentScript()", "ok: lua_State *, nil"},
      {"local l = KLuaListener() l:handleSignal(nil, 'signal', nil) return swig_type(l), l._lpNext", "ok: KLuaListener *, nil"},
  });
  // The second argument of execute makes a failing script quiet: the call still returns false, but
  // the error text does not reach the log.
  EXPECT_EQ(log.count("quiet"), 0);
}

TEST_F(ScriptsTest, ArgumentsTheScriptClassesRefuse) {
  // The texts must match to the letter, including the newline that ends some of them. A function
  // with a single form names the argument it refused; an overloaded one cannot say which form was
  // meant and lists its prototypes. A number does not pass for a bool, so execute('x', 1) fits no
  // form. For restoreTable nil is fine with size 0, while size -1 is refused before the pointer
  // matters.
  expectCases({
      {"local s = KLuaScript() s:saveTable('t', nil, nil)", "Error in saveTable (arg 3), expected 'void *&' got 'nil'"},
      {"local s = KLuaScript() s:saveTable('t', KTEST_PACKED, KTEST_PACKED)",
       "Error in KLuaScript_saveTable (arg 3), expected 'void **' got 'KVector3 *'"},
      {"local s = KLuaScript() s:restoreTable('t', nil, -1)", "number must not be negative"},
      {"local s = KLuaScript() s:restoreTable('t', 5, 1)", "Error in KLuaScript_restoreTable, expected a void* at argument number 3\n"},
      // Twelve bytes of a value do not cover a hundred; an engine object is no snapshot at all.
      {"local s = KLuaScript() s:restoreTable('t', KTEST_PACKED, 100)",
       "Error in KLuaScript_restoreTable, expected a void* at argument number 3\n"},
      {"local s = KLuaScript() s:restoreTable('t', KHashTable(), 1)",
       "Error in KLuaScript_restoreTable, expected a void* at argument number 3\n"},
      {"local s = KLuaScript() s:restoreTable('t', nil, 0) return s:hasRuntimeError()", "ok: false"},
      {"local s = KLuaScript() s:execute('x', 1)",
       "Wrong arguments for overloaded function 'KLuaScript_execute'\n  Possible C/C++ prototypes are:\n"
       "    execute(KLuaScript *,char const *,bool)\n    execute(KLuaScript *,char const *)\n"},
      {"local s = KLuaScript() return s.execute(nil, 'x')", "Error in execute (arg 1), expected 'KLuaScript *' got 'nil'"},
      {"local s = KLuaScript() return s:getIntValue('a', {})",
       "Wrong arguments for overloaded function 'KLuaScript_getIntValue'\n  Possible C/C++ prototypes are:\n"
       "    getIntValue(KLuaScript *,char const *,long)\n    getIntValue(KLuaScript *,char const *)\n"},
      {"local s = KLuaScript() return s:callVar('f', 0, nil, {}, 0, nil, nil)",
       "Error in callVar (arg 5), expected 'void *[]' got 'table'"},
      {"local s = KLuaScript() return s:callVar('f', 0, nil, KHashTable(), 0, nil, nil)",
       "Error in KLuaScript_callVar (arg 5), expected 'void **' got 'KHashTable *'"},
      {"KLuaScript_setPrefix(nil)", "Error in KLuaScript::setPrefix (arg 1), expected 'char const *' got 'nil'"},
      {"return KLuaScript_getCurrentScript(1)", "Error in KLuaScript::getCurrentScript expected 0..0 args, got 1"},
      {"return KLuaScript(1)", "Error in KLuaScript expected 0..0 args, got 1"},
      {"return KLuaListener(1)", "Error in KLuaListener::KLuaListener expected 0..0 args, got 1"},
      {"local l = KLuaListener() l:handleSignal(1, 'signal', nil)", "Error in KLuaListener_handleSignal, expected a void* at argument number 2\n"},
      {"local l = KLuaListener() l:handleSignal(nil, 'signal', 'text')",
       "Error in KLuaListener_handleSignal, expected a void* at argument number 4\n"},
      {"return type(KLuaScript().addReference), type(KLuaScript().delReference)", "ok: function, function"},
  });
}

// The count never goes below 0, and the prefix keeps at most 259 characters.
TEST_F(ScriptsTest, CountsAndThePrefix) {
  // delReference on a new script, whose count is 0, has to leave it at 0 instead of wrapping or
  // deleting the object that s still holds.
  ASSERT_EQ(runLua(L, "s = KLuaScript() s:delReference() first = KLuaScript()"), "ok");
  KLuaScript *lpScript = objectOf<KLuaScript>("s");
  EXPECT_EQ(lpScript->_nRefCount, 0);
  // A second global for the same object, typed as its base KScript. Calls through it use the
  // base's rows, yet they run the same script: z set through asScript is read back through s.
  setGlobal("asScript", lpScript, kType_p_KScript);
  expectCases({
      {"asScript:addReference() asScript:addReference() asScript:delReference() return asScript:execute('z = 3'), s:getIntValue('z')",
       "ok: true, 3"},
      {"return asScript:execute('error(\"x\")', true), swig_type(asScript)", "ok: false, KScript *"},
      {"asScript:execute()",
       "Wrong arguments for overloaded function 'KScript_execute'\n  Possible C/C++ prototypes are:\n"
       "    execute(KScript *,char const *,bool)\n    execute(KScript *,char const *)\n"},
      {"return asScript:callVar('nothing', 0, nil, nil, 0, nil, nil)", "ok: false"},
  });
  // Two references added and one given back leave 1. The next two calls take it to 0 and then find
  // nothing left to take.
  EXPECT_EQ(lpScript->_nRefCount, 1);
  ASSERT_EQ(runLua(L, "asScript:delReference() asScript:delReference()"), "ok");
  EXPECT_EQ(lpScript->_nRefCount, 0);

  // A prefix of 300 characters is kept to 259: no path fits under it, and nothing is overrun.
  EXPECT_EQ(runLua(L, "KLuaScript_setPrefix(string.rep('p', 300)) return s:load('x.lua'), s:isDisabled()"), "ok: false, true");
  // The prefix is static and shared by all KLuaScript objects, so the long one would make the
  // loads of later tests fail too.
  KLuaScript::setPrefix("");
}

// The current script is the one whose code runs; a load or a call of
// another script from that code gives it back afterwards.
TEST_F(ScriptsTest, TheCurrentScriptIsTheOneWhoseCodeRuns) {
  KLuaScript *lpScene = new KLuaScript();
  // A new script's state does not know the engine, and the functions below call engine.KLuaScript
  // and getCurrentScript, so the module is opened in that state before the code is loaded.
  luaopen_engine(lpScene->getLua());
  ASSERT_TRUE(lpScene->loadString(
      "scene.lua",
      "function whoRuns() return engine.KLuaScript_getCurrentScript():getFilename() end "
      "function afterNested() local o = engine.KLuaScript() o:loadString('other', 'z = 1') "
      "return engine.KLuaScript_getCurrentScript():getFilename() .. ' ' .. o:getIntValue('z') end "
      "function inOther() local o = engine.KLuaScript() o:loadString('other', 'function f() return 1 end') o:callRetN('f') "
      "return engine.KLuaScript_getCurrentScript():getFilename() end"));
  // The three calls cover a plain call, a nested load and a nested call. In afterNested the other
  // script becomes current while its 'z = 1' runs; the answer "scene.lua 1" shows both that it ran
  // and that the scene was current again afterwards.
  EXPECT_STREQ(lpScene->callRetS("whoRuns"), "scene.lua");
  EXPECT_STREQ(lpScene->callRetS("afterNested"), "scene.lua 1");
  EXPECT_STREQ(lpScene->callRetS("inOther"), "scene.lua");
  delete lpScene;
}

// A script whose count a script lowered to 0 while three elements (one of
// them outside the tree) hold it still leaves every one of them when it dies.
TEST_F(ScriptsTest, AScriptLoweredToZeroByHandLeavesEveryElementItDiesIn) {
  KUIElement *lpParent = new KUIElement(KUIElement::getRootElement());
  KUIElement *lpChild = new KUIElement(lpParent);
  KUIElement *lpOutside = new KUIElement(nullptr);
  ASSERT_EQ(runLua(L, "s = KLuaScript() s:loadString('held', 'calls = 0 function onDown() calls = calls + 1 end')"), "ok");
  KLuaScript *lpScript = objectOf<KLuaScript>("s");
  // One script shared by three holders: a parent, its child, and an element with no parent, which
  // a walk from the root would not find.
  for (KUIElement *lpElement : {lpParent, lpChild, lpOutside}) lpElement->addScript(lpScript);
  lpChild->callScript("onDown");
  // Four decrements against three holders: the count reaches 0 and stays there while the elements
  // still list the script. One handler call on the child has run by then, hence the 1.
  EXPECT_EQ(runLua(L, "local n = s:getIntValue('calls') for i = 1, 4 do s:delReference() end return n"), "ok: 1");
  EXPECT_EQ(lpScript->_nRefCount, 0);
  // The wrapper still owns the script, so collecting it deletes the script whatever the elements
  // hold. On its way out it has to take itself off the three of them, or the callScript loop below
  // would use freed memory.
  ASSERT_EQ(runLua(L, "s = nil collectgarbage() collectgarbage()"), "ok");
  // Nothing reaches the deleted script now.
  for (KUIElement *lpElement : {lpParent, lpChild, lpOutside}) lpElement->callScript("onDown");
  delete lpOutside;
  delete lpParent;
}

// The target of the functor. It keeps the number of the last message, so a value other than 0
// shows that a call made in Lua arrived in C++.
struct Receiver {
  void take(KUIMessage *lpMessage) { nTaken = lpMessage->nMessage; }
  int32_t nTaken = 0;
};

TEST_F(ScriptsTest, MessagesFunctorsAndScriptNodes) {
  Receiver receiver;
  // KUIMessageFunctionBase reads as nil in a script, so a script cannot make a functor and has to
  // be handed one. The functor and the message are locals of this test, reached from Lua by
  // pointer.
  KUIMessageFunction<Receiver> functor(&receiver, &Receiver::take);
  KUIMessage hostMessage = {};
  setGlobal("f", &functor, kType_p_KUIMessageFunctionBase);
  setGlobal("hostMessage", &hostMessage, kType_p_KUIMessage);
  // nReply is an integer, so 2.9 becomes 2 and -2.9 becomes -2, toward zero; the string '7' is
  // taken as a number, 'x' is not. fParam1 is a float: 0.1 comes back slightly changed and no
  // longer equals Lua's 0.1. lpszParam4 takes a number as its text, can be overwritten and
  // cleared, and the last value is left in the record when it dies.
  expectCases({
      {"local m = KUIMessage() return m.nMessage, m.lpElement, m.fParam1, m.fParam2, m.nParam3, m.lpszParam4, m.lpParam5, m.nReply",
       "ok: 0, nil, 0, 0, 0, nil, nil, 0"},
      {"local m = KUIMessage() m.nReply = 2.9 local a = m.nReply m.nReply = -2.9 local b = m.nReply m.nReply = '7' "
       "m.fParam1 = 0.1 return a, b, m.nReply, m.fParam1 == 0.1, m.fParam1 > 0.0999",
       "ok: 2, -2, 7, false, true"},
      {"local m = KUIMessage() m.nReply = 'x'", "Error in nReply (arg 2), expected 'long' got 'string'"},
      {"local m = KUIMessage() m.lpszParam4 = 12 local a = m.lpszParam4 m.lpszParam4 = 'again' local b = m.lpszParam4 "
       "m.lpszParam4 = nil local c = m.lpszParam4 m.lpszParam4 = 'kept' return a, b, c",
       "ok: 12, again, nil"},
      {"local m = KUIMessage() m.lpElement = {}", "Error in lpElement (arg 2), expected 'KUIElement *' got 'table'"},
      {"local m = KUIMessage() m.lpElement = hostMessage",
       "Error in KUIMessage_lpElement_set (arg 2), expected 'KUIElement *' got 'KUIMessage *'"},
      {"return KUIMessage(1)", "Error in KUIMessage::KUIMessage expected 0..0 args, got 1"},
      // Given to a record, a script's element is no longer the script's to delete.
      {"e = KUIElement(nil) e:setName('given') do local m = KUIMessage() m.lpElement = e m.lpParam5 = e "
       "given = swig_equals(m.lpParam5, e) end collectgarbage() collectgarbage() return given, e:getName()",
       "ok: true, given"},
      {"hostMessage.nMessage = 9 f:call(hostMessage) return f:compare(f)", "ok: true"},
      {"f:call(nil)", "Error in call (arg 2), expected 'KUIMessage *' got 'nil'"},
      {"return f:compare(nil)", "Error in compare (arg 2), expected 'KUIMessageFunctionBase *' got 'nil'"},
      {"return f:compare(hostMessage)",
       "Error in KUIMessageFunctionBase_compare (arg 2), expected 'KUIMessageFunctionBase *' got 'KUIMessage *'"},
      {"return KUIMessageFunctionBase", "ok: nil"},
      {"local n = KUIElementScriptNode() n._lpNext = nil return n.lpScript, n._lpNext, swig_type(n)",
       "ok: nil, nil, KUIElementScriptNode *"},
      {"local n = KUIElementScriptNode() n.lpScript = {}", "Error in lpScript (arg 2), expected 'KScript *' got 'table'"},
      {"return KUIElementScriptNode(1)", "Error in KUIElementScriptNode::KUIElementScriptNode expected 0..0 args, got 1"},
  });
  // The script wrote 9 into hostMessage and passed it to the functor, so this covers the whole way
  // from a Lua field through the functor to the member function.
  EXPECT_EQ(receiver.nTaken, 9);
  ASSERT_EQ(runLua(L, "e = nil"), "ok");
}

}  // namespace
