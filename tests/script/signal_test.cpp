/*
 * Tests signal dispatch from two sides: C++ listeners connected directly through KSignal, and Lua
 * functions registered by scripts. Both kinds append to a list of calls, which is compared with
 * the expected order after each dispatch. Signals are found by name in a registry shared by the
 * whole program, so tests remove their listeners, or let the scripts' destruction do so, before
 * the recorded objects go away. Many cases change a signal while it is being dispatched, since the
 * walk must cope with listeners, and the signal itself, vanishing under it.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lua.h"
#include "script/KLuaScript.h"
#include "script/KSignal.h"
#include "tests/script/script_fixtures.h"

namespace {

typedef std::vector<std::string> Calls;

// A C++ listener that records its calls and may act on the signal meanwhile.
struct Recorder {
  Recorder(const char *lpszName, Calls *lpCalls) : name(lpszName), lpCalls(lpCalls) {}
  // The parameter is read as C text, so a dispatch that reaches a Recorder must pass a string and
  // not null.
  void handle(void *lpContext, const char *lpszSignal, const void *lpParam) {
    lpCalls->push_back(name + "(" + lpszSignal + "," + static_cast<const char *>(lpParam) + ")");
    // Runs after the call is recorded, so a listener that removes itself still shows up in the
    // list.
    if (action) action();
  }
  // Makes a new object on each call. A disconnect given another such object must therefore match
  // by the recorder it refers to, not by the address of the function object.
  KSignalFunction<Recorder> *function() { return new KSignalFunction<Recorder>(this, &Recorder::handle); }

  std::string name;
  Calls *lpCalls;
  std::function<void()> action;
};

TEST(KSignal, DispatchCallsListenersInConnectionOrder) {
  Calls calls;
  Recorder a("a", &calls), b("b", &calls);
  KSignal::connect("order", a.function());
  KSignal::connect("order", b.function());
  KSignal::connect("Order", b.function());
  KSignal::dispatch("order", "p");
  // A name without listeners and a null name both pass without a call, so the list below holds
  // just the two calls for "order".
  KSignal::dispatch("unknown", "p");
  KSignal::dispatch(nullptr, "p");
  EXPECT_EQ(calls, (Calls{"a(order,p)", "b(order,p)"}));
  calls.clear();
  KSignal::dispatch("Order", "q");  // names are compared exactly
  EXPECT_EQ(calls, (Calls{"b(Order,q)"}));

  // The registry outlives the test while the recorders are locals, so their listeners must be
  // removed here. Removing the last one also removes the signal, which find then reports as null.
  KSignal::disconnect("order", a.function());
  KSignal::disconnect("order", b.function());
  KSignal::disconnect("Order", b.function());
  EXPECT_EQ(KSignal::find("order"), nullptr);
  EXPECT_EQ(KSignal::find("Order"), nullptr);
}

TEST(KSignal, DisconnectRemovesOneMatchAndTheLastTakesTheSignal) {
  Calls calls;
  Recorder a("a", &calls), b("b", &calls);
  KSignal::connect("twice", a.function());
  KSignal::connect("twice", b.function());
  KSignal::connect("twice", a.function());
  // The list is a, b, a and the first match goes, leaving b, a. The next two calls match nothing,
  // so the count stays at 2.
  KSignal::disconnect("twice", a.function());
  KSignal::disconnect("other", a.function());
  KSignal::disconnect(nullptr, a.function());
  KSignal::dispatch("twice", "1");
  EXPECT_EQ(calls, (Calls{"b(twice,1)", "a(twice,1)"}));
  EXPECT_EQ(KSignal::find("twice")->getListenerCount(), 2);

  KSignal::disconnect("twice", b.function());
  KSignal::disconnect("twice", a.function());
  EXPECT_EQ(KSignal::find("twice"), nullptr);
  // A name whose signal is gone can be used again; connecting creates a signal with a count of 1.
  KSignal::connect("twice", b.function());
  ASSERT_NE(KSignal::find("twice"), nullptr);
  EXPECT_EQ(KSignal::find("twice")->getListenerCount(), 1);
  KSignal::disconnect("twice", b.function());
}

// A name is kept cut to 255 characters; the full name still finds its signal.
TEST(KSignal, LongNamesFindTheSignalTheyMade) {
  Calls calls;
  Recorder a("a", &calls), b("b", &calls);
  // 260 characters, five more than are kept.
  const std::string name = std::string(255, 'n') + "-tail";
  KSignal::connect(name.c_str(), a.function());
  KSignal::connect(name.c_str(), b.function());
  KSignal *lpSignal = KSignal::find(name.c_str());
  ASSERT_NE(lpSignal, nullptr);
  EXPECT_EQ(lpSignal->getListenerCount(), 2);
  EXPECT_EQ(strlen(lpSignal->_szName), 255u);
  // The full and the cut name lead to the same signal, so names that differ only after character
  // 255 share one.
  EXPECT_EQ(KSignal::find(name.substr(0, 255).c_str()), lpSignal);

  KSignal::dispatch(name.c_str(), "p");
  EXPECT_EQ(calls.size(), 2u);
  KSignal::disconnect(name.c_str(), a.function());
  KSignal::disconnect(name.c_str(), b.function());
  EXPECT_EQ(KSignal::find(name.c_str()), nullptr);
}

// What a listener does to the same signal while a dispatch walks it.
TEST(KSignal, ListenersMayChangeTheSignalDuringADispatch) {
  struct Case {
    const char *lpszName;
    // Sets the recorders' actions before the first dispatch. At that point a, b and c are
    // connected in this order, and d is not.
    std::function<void(Recorder &a, Recorder &b, Recorder &c, Recorder &d)> arrange;
    Calls first, second;  // two dispatches
  };
  const char *s = "walk";
  const Case cases[] = {
      {"nothing", [](Recorder &, Recorder &, Recorder &, Recorder &) {},
       {"a", "b", "c"}, {"a", "b", "c"}},
      {"a listener removes itself",
       [s](Recorder &, Recorder &b, Recorder &, Recorder &) {
         // The walk must not skip c when b drops out of the list during its own call.
         b.action = [s, &b] { KSignal::disconnect(s, b.function()); };
       },
       {"a", "b", "c"}, {"a", "c"}},
      {"a listener removes a later one",
       [s](Recorder &a, Recorder &, Recorder &c, Recorder &) {
         a.action = [s, &c] { KSignal::disconnect(s, c.function()); };
       },
       {"a", "b"}, {"a", "b"}},
      {"a listener appends one",
       [s](Recorder &a, Recorder &, Recorder &, Recorder &d) {
         a.action = [s, &a, &d] {
           KSignal::connect(s, d.function());
           // Without this the second dispatch would append d once more. It comes last because it
           // destroys the running lambda together with its captures.
           a.action = nullptr;
         };
       },
       {"a", "b", "c", "d"}, {"a", "b", "c", "d"}},
      {"a listener removes and appends another",
       [s](Recorder &a, Recorder &b, Recorder &, Recorder &) {
         a.action = [s, &a, &b] {
           // Removing b and connecting it again moves it behind c, and the walk in progress
           // reaches it at its new place: a, c, b.
           KSignal::disconnect(s, b.function());
           KSignal::connect(s, b.function());
           a.action = nullptr;
         };
       },
       {"a", "c", "b"}, {"a", "c", "b"}},
      {"the signal loses every listener",
       [s](Recorder &a, Recorder &b, Recorder &c, Recorder &) {
         a.action = [s, &a, &b, &c] {
           KSignal::disconnect(s, c.function());
           KSignal::disconnect(s, a.function());
           // With b gone the signal has no listeners left, so the running dispatch has to end
           // after a, and the second one finds no signal.
           KSignal::disconnect(s, b.function());
         };
       },
       {"a"}, {}},
      {"a nested dispatch",
       [s](Recorder &, Recorder &b, Recorder &, Recorder &) {
         b.action = [s, &b] {
           const char *lpszSignal = s;  // clearing the action frees this lambda
           b.action = nullptr;
           // The outer walk has called a and b; the nested one calls a, b and c, then the outer
           // one goes on with its own c. The action was cleared first, or b would dispatch without
           // end.
           KSignal::dispatch(lpszSignal, "p");
         };
       },
       {"a", "b", "a", "b", "c", "c"}, {"a", "b", "c"}},
      {"a nested dispatch removes a later listener",
       [s](Recorder &a, Recorder &b, Recorder &c, Recorder &) {
         b.action = [s, &a, &b, &c] {
           // The action given to a takes effect in the nested walk, where a removes c. The outer
           // walk, still standing at b, must then notice that c is gone: a, b, a, b.
           a.action = [s, &a, &c] {
             KSignal::disconnect(s, c.function());
             a.action = nullptr;
           };
           const char *lpszSignal = s;
           b.action = nullptr;
           KSignal::dispatch(lpszSignal, "p");
         };
       },
       {"a", "b", "a", "b"}, {"a", "b"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    Calls calls;
    // New recorders for each case, so no action carries over. Their listeners point to these
    // locals and have to be disconnected before the loop body ends.
    Recorder ra("a", &calls), rb("b", &calls), rc("c", &calls), rd("d", &calls);
    for (Recorder *lpRecorder : {&ra, &rb, &rc}) KSignal::connect(s, lpRecorder->function());
    c.arrange(ra, rb, rc, rd);
    Calls expectedFirst, expectedSecond;
    for (const std::string &name : c.first) expectedFirst.push_back(name + "(walk,p)");
    for (const std::string &name : c.second) expectedSecond.push_back(name + "(walk,p)");

    KSignal::dispatch(s, "p");
    EXPECT_EQ(calls, expectedFirst);
    calls.clear();
    KSignal::dispatch(s, "p");
    EXPECT_EQ(calls, expectedSecond);

    for (Recorder *lpRecorder : {&ra, &rb, &rc, &rd}) {
      // Lives on the stack and serves just as a pattern to match, so disconnectEverywhere must not
      // take ownership of it. It is applied to d as well, which not every case connects.
      KSignalFunction<Recorder> probe(lpRecorder, &Recorder::handle);
      KSignal::disconnectEverywhere(&probe);
    }
    EXPECT_EQ(KSignal::find(s), nullptr);
  }
}

TEST(KSignal, DisconnectEverywhereLeavesOtherObjects) {
  Calls calls;
  Recorder a("a", &calls), b("b", &calls);
  KSignal::connect("one", a.function());
  KSignal::connect("two", a.function());
  KSignal::connect("two", b.function());
  KSignal::connect("three", a.function());
  KSignalFunction<Recorder> probe(&a, &Recorder::handle);
  // Takes a out of all three signals. "one" and "three" lose their last listener and disappear,
  // while "two" stays with b.
  KSignal::disconnectEverywhere(&probe);
  EXPECT_EQ(KSignal::find("one"), nullptr);
  EXPECT_EQ(KSignal::find("three"), nullptr);
  KSignal::dispatch("two", "x");
  EXPECT_EQ(calls, (Calls{"b(two,x)"}));
  KSignal::disconnect("two", b.function());
}

class SignalScriptTest : public ScriptTest {
protected:
  // A script of this case whose calls of the C function "order" append its name.
  std::unique_ptr<KLuaScript> script(const char *lpszName, const char *lpszText) {
    std::unique_ptr<KLuaScript> lpScript(new KLuaScript());
    // The closure takes both values off the stack as its upvalues: 1 is the test object, 2 the
    // script's name. The pointer is raw, so the script must not call "order" after the test object
    // is gone.
    lua_pushlightuserdata(lpScript->getLua(), this);
    lua_pushstring(lpScript->getLua(), lpszName);
    lua_pushcclosure(lpScript->getLua(), recordOrder, 2);
    lua_setglobal(lpScript->getLua(), "order");
    EXPECT_TRUE(lpScript->loadString(lpszName, lpszText));
    return lpScript;
  }

  static int recordOrder(lua_State *L) {
    SignalScriptTest *lpTest = static_cast<SignalScriptTest *>(lua_touserdata(L, lua_upvalueindex(1)));
    std::string entry = lua_tostring(L, lua_upvalueindex(2));
    // Gives "name" without arguments and "name:text" with one. Numbers are converted to text; a
    // value that has no string form for lua_tostring, such as nil or a table, becomes "?".
    if (lua_gettop(L) > 0) entry += std::string(":") + (lua_tostring(L, 1) ? lua_tostring(L, 1) : "?");
    lpTest->order.push_back(entry);
    return 0;
  }

  Calls order;
};

TEST_F(SignalScriptTest, ScriptsAreCalledInRegistrationOrderWithTheParameterOnly) {
  // The listener records how many arguments it got, so "1,hello" shows that the parameter comes
  // alone, without the signal's name.
  auto lpFirst = script("first", R"(
    function onPing(...) order(select('#', ...) .. "," .. tostring(...)) end
    registerListener("ping", "onPing")
  )");
  auto lpSecond = script("second", R"(
    function onPing(p) order(p) end
    function twice(p) order("twice " .. p) end
    registerListener("ping", "onPing")
    registerListener("ping", "twice")
    registerListener("ping", "twice")
    registerListener("Ping", "onPing")
  )");
  KSignal::dispatch("ping", "hello");
  EXPECT_EQ(order, (Calls{"first:1,hello", "second:hello", "second:twice hello", "second:twice hello"}));

  order.clear();
  // One of the two "twice" registrations goes and the other stays. The number 5 reaches the
  // listeners and is recorded as "5".
  EXPECT_TRUE(lpSecond->execute("unregisterListener('ping', 'twice') dispatchSignal('ping', 5)"));
  EXPECT_EQ(order, (Calls{"first:1,5", "second:5", "second:twice 5"}));

  order.clear();
  // Only the first of the three calls reaches a listener: a dispatch without a parameter and one
  // with a nil name do nothing, and neither logs an error.
  EXPECT_TRUE(lpFirst->execute("dispatchSignal('Ping', 'x') dispatchSignal('ping') dispatchSignal(nil, 'x')"));
  EXPECT_EQ(order, (Calls{"second:x"}));
  EXPECT_EQ(takeLog(), Calls());
}

TEST_F(SignalScriptTest, UnregisterNeedsTheSameSignalAndFunction) {
  auto lpScript = script("one", R"(
    function onA(p) order("A " .. p) end
    registerListener("sigA", "onA")
    unregisterListener("sigB", "onA")
    unregisterListener("sigA", "other")
    unregisterListener("sigA")
    registerListener("sigC")
  )");
  KSignal::dispatch("sigA", "1");
  EXPECT_EQ(order, (Calls{"one:A 1"}));
  EXPECT_EQ(KSignal::find("sigC"), nullptr);
  EXPECT_TRUE(lpScript->execute("unregisterListener('sigA', 'onA')"));
  EXPECT_EQ(KSignal::find("sigA"), nullptr);
  EXPECT_EQ(lpScript->_listeners.getCount(), 0);
}

TEST_F(SignalScriptTest, LongFunctionNamesCanBeUnregistered) {
  const std::string name = std::string(300, 'f');
  // No function of this name exists in the script, so registering does not depend on it. The 300
  // characters check that a long name given again in full still matches its entry.
  auto lpScript = script("long", ("registerListener('sig', '" + name + "')").c_str());
  EXPECT_EQ(lpScript->_listeners.getCount(), 1);
  EXPECT_TRUE(lpScript->execute(("unregisterListener('sig', '" + name + "')").c_str()));
  EXPECT_EQ(lpScript->_listeners.getCount(), 0);
  EXPECT_EQ(KSignal::find("sig"), nullptr);
}

TEST_F(SignalScriptTest, RegisterWithoutACurrentScriptDoesNothing) {
  auto lpScript = script("idle", "function f() end");
  lua_State *L = lpScript->getLua();
  lua_getglobal(L, "registerListener");
  lua_pushstring(L, "nobody");
  lua_pushstring(L, "f");
  // Called through the bare Lua API rather than through KLuaScript, so no script is current. The
  // call must succeed without an error and still register nothing.
  ASSERT_EQ(lua_pcall(L, 2, 0, 0), 0);
  EXPECT_EQ(KSignal::find("nobody"), nullptr);
  EXPECT_EQ(lpScript->_listeners.getCount(), 0);
}

// An error in one listener is the listener script's: logged there, and the
// dispatch goes on. A listener that unregisters itself before failing is not
// called again.
TEST_F(SignalScriptTest, FailingAndSelfRemovingListeners) {
  auto lpFailing = script("failing", R"(
    function once(p)
      order("once " .. p)
      unregisterListener("event", "once")
      error("after " .. p, 0)
    end
    registerListener("event", "once")
  )");
  auto lpSteady = script("steady", "function on(p) order(p) end registerListener('event', 'on')");
  KSignal::dispatch("event", "1");
  KSignal::dispatch("event", "2");
  EXPECT_EQ(order, (Calls{"failing:once 1", "steady:1", "steady:2"}));
  EXPECT_TRUE(lpFailing->hasRuntimeError());
  EXPECT_FALSE(lpSteady->hasRuntimeError());
  EXPECT_EQ(takeLog(), (Calls{"Lua ERROR: failing(once): after 1"}));
}

TEST_F(SignalScriptTest, LastListenerLeavingMidDispatchEndsTheSignal) {
  // The first listener removes itself and then b, which empties the signal while it is being
  // walked; b must not be called.
  auto lpScript = script("leaving", R"(
    function a(p) order("a") unregisterListener("last", "a") unregisterListener("last", "b") end
    function b(p) order("b") end
    registerListener("last", "a")
    registerListener("last", "b")
  )");
  KSignal::dispatch("last", "x");
  EXPECT_EQ(order, (Calls{"leaving:a"}));
  EXPECT_EQ(KSignal::find("last"), nullptr);
  order.clear();
  EXPECT_TRUE(lpScript->execute("registerListener('last', 'b') dispatchSignal('last', 'y')"));
  EXPECT_EQ(order, (Calls{"leaving:b"}));
}

// A signal never reaches a script that no longer exists, even one destroyed
// by an earlier listener of the same dispatch.
TEST_F(SignalScriptTest, DestroyedScriptsLeaveTheirSignals) {
  // Static because the lambda below has to convert to a plain C function and so cannot capture a
  // local.
  static std::unique_ptr<KLuaScript> lpDoomed;
  auto lpKiller = script("killer", "function on(p) order(p) destroy() end registerListener('shared', 'on')");
  lpDoomed = script("doomed", R"(
    function on(p) order(p) end
    registerListener("shared", "on")
    registerListener("own", "on")
  )");
  auto lpSurvivor = script("survivor", "function on(p) order(p) end registerListener('shared', 'on')");
  // Set after the script was loaded, which is early enough: Lua looks up the global "destroy" when
  // the listener runs.
  lua_register(lpKiller->getLua(), "destroy", [](lua_State *) -> int {
    lpDoomed.reset();
    return 0;
  });
  KSignal::dispatch("shared", "1");
  EXPECT_EQ(order, (Calls{"killer:1", "survivor:1"}));
  // The destroyed script was the sole listener of "own", so that signal went with it, though it
  // took no part in the dispatch.
  EXPECT_EQ(KSignal::find("own"), nullptr);

  order.clear();
  lpKiller.reset();
  KSignal::dispatch("shared", "2");
  EXPECT_EQ(order, (Calls{"survivor:2"}));
  lpSurvivor.reset();
  EXPECT_EQ(KSignal::find("shared"), nullptr);
}

}  // namespace
