// The game's script functions called from Lua on the started player, with
// the real module: each case an expression and the text it gives.
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "bindings/KBindingModule.h"
#include "lauxlib.h"
#include "lua.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/CScript.h"
#include "player/sprites/CSprite.h"
#include "tests/player/event_test_support.h"

namespace {

// Appends its argument to g_events, where eval and error pick it up. luaL_checkstring raises a Lua
// error for a value that is neither a string nor a number, which is why both helpers pass the
// value through tostring first.
int recordCall(lua_State *L) {
  g_events.push_back(luaL_checkstring(L, 1));
  return 0;
}

// The real module, and record(text) for the tests.
int openGameModule(lua_State *L) {
  // Runs luaopen_engine as a Lua function with the module name as its one argument and drops its
  // results, then adds the global record beside it. Returning 0 tells Lua that nothing is handed
  // back.
  lua_pushcfunction(L, luaopen_engine);
  lua_pushstring(L, "engine");
  lua_call(L, 1, 0);
  lua_register(L, "record", recordCall);
  return 0;
}

// Shows one scene, study, in layer 1 and runs Lua in that scene's first script. The scene's own
// script leaves a global, lamp, that the expressions of the tests build on.
class GameFunctionsTest : public EventsTest {
protected:
  // Set in the constructor because GoogleTest calls SetUp after it, so the name is in place before
  // EventsTest::SetUp runs.
  GameFunctionsTest() { eventsDeveloper = "TarnwellGameFunctionTests"; }

  void SetUp() override {
    EventsTest::SetUp();
    // Must come before show(): study.lua calls engine.getSprite as soon as it is run, and eval
    // needs the global record in the same Lua state.
    CScript::setModuleOpener(openGameModule);
    // The values here are what the table of cases expects back: param1 is game value 1 of lamp,
    // the negative id of the second sprite is looked up as -5, and lamp has a single key, so key
    // numbers 0 and 2 are out of its range.
    writeGameFile("data/scenes/study.ini",
                  "[scene]\nbrushes=study_brushes\nscript1=study.lua\nstreambackground=1\n"
                  "[sprite1]\nbrush=10\nid=5\nname=lamp\nparam1=gold\nflags=5\nkeys=1\nkey1time=0\nkey1flags=2\n"
                  "key1anchorx=10\nkey1anchory=20\nkey1rectx1=1\nkey1recty1=2\nkey1rectx2=30\nkey1recty2=40\n"
                  "[sprite2]\nbrush=10\nid=-5\nname=high\n");
    writeGameFile("data/brushes/study_brushes.ini", "[brush1]\nid=1\n[brush2]\nid=10\n");
    writeGameFile("data/scripts/study.lua", "lamp = engine.getSprite('study', 'lamp')\n");
    study = show("study", 1);
    ASSERT_NE(study, nullptr);
  }

  // The text of a Lua expression run in the scene's script.
  std::string eval(const std::string &expression) {
    // Emptied first, so that an expression that raises before record runs gives "<no result>" and
    // not the text of an earlier call. It also means that every eval wipes what a test had
    // gathered in g_events.
    g_events.clear();
    study->lpScripts[0]->execute(("record(tostring(" + expression + "))").c_str());
    return g_events.empty() ? "<no result>" : g_events.back();
  }
  // The message of a call that raises.
  std::string error(const std::string &call) {
    g_events.clear();
    // pcall keeps the error inside the chunk and hands its message to record. A call that does not
    // raise leaves e unset, so the answer is then "nil".
    study->lpScripts[0]->execute(("local ok, e = pcall(function() " + call + " end) record(tostring(e))").c_str());
    return g_events.empty() ? "<no result>" : g_events.back();
  }

  CScene *study = nullptr;
};

// The cases run in order on one scene and one Lua state, so what a case sets is still there for
// the next. Cases that need statements wrap them in a function called on the spot, because eval
// takes an expression.
TEST_F(GameFunctionsTest, AnswerAsTheirTableSays) {
  struct Case {
    const char *lpszExpression;
    const char *lpszExpected;
  };
  // Some pairs show a limit. Scene names match in any case, sprite names exactly. Script value 5
  // is not stored and reads 0, while value 2 keeps its 9. Rectangle components 4 and -1 give 0
  // each, joined to "00". Setting the anchor of keys 2 and 0 changes nothing, so key 1 still has
  // the 15 of the case before.
  const Case cases[] = {
      {"engine.getName(lamp)", "lamp"},
      {"engine.getName(nil)", ""},
      {"engine.getSceneName(lamp)", "study"},
      {"engine.getGameValue(lamp, 1)", "gold"},
      {"engine.getGameValue(lamp, 0) .. '|' .. engine.getGameValue(lamp, 5)", "|"},
      {"engine.getGameFlags(lamp)", "ABC"},
      {"engine.getName(engine.getSprite('STUDY', 'lamp'))", "lamp"},
      {"engine.getSprite('study', 'LAMP')", "nil"},
      {"engine.getSprite('nowhere', 'lamp')", "nil"},
      {"engine.getId(engine.getSprite('study', 'high'))", "-5"},
      {"engine.getName(engine.getSpriteById('study', -5))", "high"},
      {"(function() engine.setScriptValue(lamp, 5, 9) return engine.getScriptValue(lamp, 5) end)()", "0"},
      {"(function() engine.setScriptValue(lamp, 2, 9) return engine.getScriptValue(lamp, 2) end)()", "9"},
      {"engine.getCurrentKey(lamp)", "1"},
      {"engine.getCurrentKey(nil)", "0"},
      {"(function() engine.setCurrentTime(lamp, 250) return engine.getCurrentTime(lamp) end)()", "250"},
      {"engine.getBoundingRect(lamp, 1, 4) .. engine.getBoundingRect(lamp, 1, -1)", "00"},
      {"(function() engine.setAnchor(lamp, 1, 15, 27) return engine.getAnchor(lamp, 1, false, 0) .. ',' .. engine.getAnchor(lamp, 1, false, 1) end)()",
       "15,27"},
      {"(function() engine.setAnchor(lamp, 2, 99, 99) engine.setAnchor(lamp, 0, 99, 99) return engine.getAnchor(lamp, 1, false, 0) end)()",
       "15"},
      {"engine.getSceneScriptValue(nil, 1)", "0"},
      {"engine.getSceneNameByLayer(1)", "study"},
      {"engine.getSceneNameByLayer(7)", ""},
      {"engine.elemToImage(nil)", "nil"},
      {"engine.elemToText(engine.KUIElement_getRootElement())", "nil"},
      {"engine.getCallerSprite()", "nil"},
      {"engine.getCallerElement()", "nil"},
      {"engine.readSetting('no such key')", "0"},
      {"(function() engine.setResult(1.9) return 0 end)()", "0"},
  };
  for (const Case &c : cases) EXPECT_EQ(eval(c.lpszExpression), c.lpszExpected) << c.lpszExpression;
  // Component 2 of key 1's rectangle is its x2.
  float fX1, fY1, fX2, fY2;
  // C++ counts keys from 0 and the script from 1, so index 0 here is the key that the expression
  // below calls 1.
  sprite(study, "lamp")->getKeyBoundingRect(0, fX1, fY1, fX2, fY2);
  // A component out of range reads as 0, so the comparison below would prove little if x2 were 0
  // too.
  EXPECT_NE(fX2, 0);
  // The expected number goes through eval as well, because std::to_string writes six decimals (30
  // becomes 30.000000) and Lua's tostring formats numbers its own way.
  EXPECT_EQ(eval("engine.getBoundingRect(lamp, 1, 2)"), eval(std::to_string(fX2)));
  // The last case passed 1.9 to setResult, and the player keeps the whole part.
  EXPECT_EQ(player->_nResultValue, 1);
}

// Messages are compared whole: function name, argument number, expected type and the type found.
// For an overloaded function, a single argument fits neither form and the message lists both
// prototypes, the longer one first.
TEST_F(GameFunctionsTest, RaiseTheirOwnMessages) {
  EXPECT_EQ(error("engine.getName(engine.KUIElement_getRootElement())"),
            "Error in getName (arg 1), expected 'CSprite *' got 'KUIElement *'");
  EXPECT_EQ(error("engine.getSpriteById('study', {})"), "Error in getSpriteById (arg 2), expected 'long' got 'table'");
  EXPECT_EQ(error("engine.postCallToSceneScript('study')"),
            "Wrong arguments for overloaded function 'postCallToSceneScript'\n  Possible C/C++ prototypes are:\n"
            "    postCallToSceneScript(char const *,char const *,char const *)\n"
            "    postCallToSceneScript(char const *,char const *)\n");
}

TEST_F(GameFunctionsTest, LogAndPostedCalls) {
  log->take();
  // Called for its effect, the returned text is dropped. In a printf format "% d" is a conversion,
  // so this text shows that the message is logged as it is and not used as a format.
  eval("engine.log('100% done')");
  EXPECT_EQ(log->count("100% done"), 1);
  eval("engine.postCallToSceneScript('study', 'onPosted')");
  eval("engine.postCallToSceneScript('STUDY', 'onPosted', 'x')");
  eval("engine.postCallToSceneScript('nowhere', 'onPosted', 'x')");
  // Three calls were posted and two are queued: the one for an unknown scene is dropped without
  // harm to the others. No update runs in this test, so the queue can still be read. The assertion
  // stops the test before the list head is used.
  ASSERT_EQ(study->postedCalls.getCount(), 2);
  EXPECT_STREQ(study->postedCalls.getHead()->szArgument, "");
  EXPECT_STREQ(KList<CPostedCall>::next(study->postedCalls.getHead())->szArgument, "x");
}

// A scene still loading is found by name for a posted call, though not for
// its sprites: the call waits in it and runs at its first update, after its
// insertion, in its own script.
TEST_F(GameFunctionsTest, ACallPostedToALoadingSceneRunsAfterItsInsertion) {
  writeGameFile("data/scenes/cellar.ini",
                "[scene]\nbrushes=study_brushes\nscript1=cellar.lua\nstreambackground=1\n"
                "[sprite1]\nbrush=10\nid=9\nname=barrel\n");
  writeGameFile("data/scripts/cellar.lua", "function onPosted(a) record('posted [' .. a .. ']') end\n");
  CScene *lpCellar = player->requestScene("cellar");
  ASSERT_NE(lpCellar, nullptr);
  // The rest of the test means something only while the load is under way; a loader thread still
  // attached shows that it is.
  ASSERT_NE(lpCellar->lpLoaderThread, nullptr);
  EXPECT_EQ(eval("engine.getSprite('cellar', 'barrel')"), "nil");
  EXPECT_EQ(eval("engine.getSpriteById('cellar', 9)"), "nil");
  eval("engine.postCallToSceneScript('cellar', 'onPosted', 'early')");
  eval("engine.postCallToSceneScript('cellar', 'onPosted')");
  EXPECT_EQ(lpCellar->postedCalls.getCount(), 2);

  // The eval calls above recorded their own results, which would otherwise count as events of the
  // posted calls.
  g_events.clear();
  player->finishSceneLoad(lpCellar);
  // Finishing the load alone runs none of the waiting calls; they need the insertion below.
  EXPECT_TRUE(g_events.empty());
  player->insertScene(lpCellar, 2, true);
  // Both calls have run by the time insertScene returns, in the order they were posted. A call
  // posted without an argument passes an empty string; with nil, the concatenation in onPosted
  // would raise.
  EXPECT_EQ(g_events, (std::vector<std::string>{"posted [early]", "posted []"}));
  EXPECT_EQ(lpCellar->postedCalls.getCount(), 0);
  EXPECT_EQ(eval("engine.getName(engine.getSprite('cellar', 'barrel'))"), "barrel");
}

// A script keeps a sprite, the sprite dies, the script uses it again: every
// game function then answers as for nil, and the sprite is never read.
TEST_F(GameFunctionsTest, ASpriteKeptByAScriptAndGoneGivesTheEmptyResult) {
  writeGameFile("data/scenes/shed.ini",
                "[scene]\nbrushes=study_brushes\nstreambackground=1\n[sprite1]\nbrush=10\nid=3\nname=rake\n");
  // Goes to layer 2, so that study stays in layer 1 with the script that holds the sprite.
  CScene *lpShed = show("shed", 2);
  ASSERT_NE(lpShed, nullptr);
  // Finds the copy from the C++ side, as the script has it only as a Lua value. It gives the first
  // sprite of that kind in study, or null when there is none.
  auto copyNamed = [&](int32_t nKind) -> CSprite * {
    for (CSprite *lpSprite = study->sprites.getHead(); lpSprite; lpSprite = KList<CSprite>::next(lpSprite))
      if (lpSprite->nKind == nKind) return lpSprite;
    return nullptr;
  };
  // Each case has its own way to end a sprite while the script still holds it. The unloading case
  // comes last and deletes the scene object itself, so lpShed must not be used after it.
  struct Case {
    const char *lpszWhat;
    const char *lpszHold;  // sets the global "held"
    std::function<void()> kill;
  } cases[] = {
      // A copy that is not kept ends with its keys, at the next update.
      {"transient copy", "held = engine.copyAt(lamp, 5, 5, false, false)", [&] { player->updateScene(study, 20); }},
      {"deleted copy", "held = engine.copyAt(lamp, 5, 5, false, true)",
       [&] { player->deleteSprite(copyNamed(CSPRITE_KIND_KEPT)); }},
      {"sprite of an unloaded scene", "held = engine.getSprite('shed', 'rake')", [&] {
         hide(lpShed);
         player->unloadScene(lpShed);
         delete lpShed;
       }},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(study->lpScripts[0]->execute(c.lpszHold)) << c.lpszWhat;
    // The sprite must answer while it lives, or the empty results after kill() would prove
    // nothing.
    ASSERT_NE(eval("engine.getName(held)"), "") << c.lpszWhat;
    EXPECT_EQ(eval("swig_type(held)"), "CSprite *") << c.lpszWhat;
    c.kill();
    EXPECT_EQ(eval("swig_type(held)"), "CSprite *") << c.lpszWhat;  // what the script sees stays
    // Name and scene name are empty and the id is 0, which joins to "|0|".
    EXPECT_EQ(eval("engine.getName(held) .. '|' .. engine.getId(held) .. '|' .. engine.getSceneName(held)"), "|0|")
        << c.lpszWhat;
    // Key 0 and time 0 followed by an empty flag text.
    EXPECT_EQ(eval("engine.getCurrentKey(held) .. engine.getCurrentTime(held) .. engine.getGameFlags(held)"), "00")
        << c.lpszWhat;
    EXPECT_EQ(eval("engine.copyAt(held, 1, 1, false, true)"), "nil") << c.lpszWhat;
    // These calls give no value to compare; it is enough that none of them raises, since execute
    // would then fail. The cursor is checked below, as setCursor could leave the dead sprite in
    // the player.
    EXPECT_TRUE(study->lpScripts[0]->execute(
        "engine.playKeys(held, 1, 1) engine.setCursor(held) engine.dragSprite(held, 'x') engine.moveToFront(held)"))
        << c.lpszWhat;
    EXPECT_EQ(player->pointer().cursor(), nullptr) << c.lpszWhat;
    // The copies were made from lamp, and ending a copy must leave its source usable.
    EXPECT_EQ(eval("engine.getName(lamp)"), "lamp") << c.lpszWhat;
  }
}

}  // namespace
