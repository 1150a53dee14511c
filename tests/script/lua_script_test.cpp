/*
 * Drives KLuaScript as a host program would: it loads files and text, runs commands, calls Lua
 * functions, reads globals, and saves and restores values. The checks look at what the host can
 * observe: the return value, the flags isDisabled() and hasRuntimeError(), the height of the Lua
 * stack and the log. takeLog() hands over the lines written since its previous call, so a test
 * that provokes an error has to take its lines before it can expect an empty log again. Expected
 * messages that contain a chunk name are built by provoking an error in a separate Lua state, with
 * shortSource().
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "core/KMiscTools.h"
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"
#include "script/KLuaScript.h"
#include "tests/script/script_fixtures.h"

namespace {

// One element for each log line. Comparing whole vectors catches an extra, missing or reordered
// line as well as a wrong text.
typedef std::vector<std::string> Lines;

// How the runtime names a chunk in its messages ([string "..."], cut when
// long): the compiler cuts at another length than the running code.
std::string shortSource(const std::string &chunk, bool bCompiling = false) {
  // The name is taken from a real error in a throwaway state. "?" cannot compile, so the compiler
  // writes the message; error('x') compiles and fails while running. For the chunk "command" the
  // second gives [string "command"]:1: x, of which [string "command"] is returned.
  lua_State *L = luaL_newstate();
  luaL_openlibs(L);
  const char *lpszCode = bCompiling ? "?" : "error('x')";
  if (luaL_loadbuffer(L, lpszCode, strlen(lpszCode), chunk.c_str()) == 0) lua_pcall(L, 0, 0, 0);
  // Copied before lua_close(), because the text belongs to the Lua state and dies with it.
  std::string message = lua_tostring(L, -1);
  lua_close(L);
  // Searched from the end, so a chunk name that itself contains ":1:" is not cut short.
  return message.substr(0, message.rfind(":1:"));
}

// callVar() passes arguments and results through void * slots. A float travels as its bit pattern
// in the first four bytes, not as a converted number; starting from nullptr leaves the remaining
// bytes of a 64-bit slot zero.
void *floatSlot(float fValue) {
  void *lpSlot = nullptr;
  memcpy(&lpSlot, &fValue, sizeof(fValue));
  return lpSlot;
}
// Going through intptr_t extends the sign: -7 fills a 64-bit slot with ones above the low half.
// slotInt() gets -7 back from the first four bytes, which are the low half on a little-endian
// machine.
void *intSlot(int32_t nValue) { return (void *)(intptr_t)nValue; }
// The inverse of floatSlot(): copies the same first four bytes back, without converting the value.
float slotFloat(void *lpSlot) {
  float fValue;
  memcpy(&fValue, &lpSlot, sizeof(fValue));
  return fValue;
}
// Looks at the first four bytes only, so whatever the upper half of a 64-bit slot holds does not
// affect the result.
int32_t slotInt(void *lpSlot) {
  int32_t nValue;
  memcpy(&nValue, &lpSlot, sizeof(nValue));
  return nValue;
}

// Writer callback for lua_dump(), which may deliver the chunk in several pieces. The size is
// passed to append() because bytecode contains zero bytes; returning 0 tells Lua to continue, and
// any other value would stop the dump.
int appendChunk(lua_State *, const void *lpData, size_t nSize, void *lpUser) {
  static_cast<std::string *>(lpUser)->append(static_cast<const char *>(lpData), nSize);
  return 0;
}

// A precompiled chunk, as a .lub file holds.
std::string compiled(const char *lpszSource) {
  // The source is compiled but not run: lua_dump() writes the function that luaL_loadstring() left
  // on top of the stack. Source that does not compile gives an empty string.
  lua_State *L = luaL_newstate();
  std::string bytes;
  if (luaL_loadstring(L, lpszSource) == 0) lua_dump(L, appendChunk, &bytes);
  lua_close(L);
  return bytes;
}

class LuaScriptTest : public ScriptTest {
protected:
  // The chunk name of a file of this case, as the loader gives it.
  std::string chunk(const std::string &name) const {
    // Joined with a slash first, then every slash is turned, including those inside folder():
    // "a/b" and "x.lua" become a\b\x.lua. The expected messages depend on this exact spelling,
    // since Lua shortens the name by its length.
    std::string path = folder() + "/" + name;
    for (char &c : path)
      if (c == '/') c = '\\';
    return path;
  }
};

// Covers a subfolder in an include path and the value of include(), which is what the included
// chunk returns. The argument "21" reaches Lua as a string, hence the tonumber() in twice().
TEST_F(LuaScriptTest, LoadsAScriptFromTheDataFolder) {
  writeFile("main.lua", "answer = 42\nhelper = include(\"lib/helper.lua\")\n");
  writeFile("lib/helper.lua", "function twice(s) return 2 * tonumber(s) end\nreturn 'from helper'\n");
  KLuaScript script;
  EXPECT_TRUE(script.load("main.lua"));
  EXPECT_FALSE(script.isDisabled());
  EXPECT_STREQ(script.getFilename(), "main.lua");
  EXPECT_EQ(script.getIntValue("answer"), 42);
  EXPECT_STREQ(script.getStringValue("helper"), "from helper");
  EXPECT_EQ(script.callRetN("twice", "21"), 42.0);
  EXPECT_EQ(lua_gettop(script.getLua()), 0);
  EXPECT_EQ(takeLog(), Lines());
}

// Nothing is written to disk here, so both the script and the file it includes have to come out of
// the archive. The entries carry the folder in their names, as the loader looks them up by the
// full path.
TEST_F(LuaScriptTest, LoadsAScriptFromAZipArchive) {
  addZip("scripts.pak", {{folder() + "/packed.lua", "packed = 'from the archive'\ninclude('other.lua')"},
                         {folder() + "/other.lua", "other = 1"}});
  KLuaScript script;
  EXPECT_TRUE(script.load("packed.lua"));
  EXPECT_STREQ(script.getStringValue("packed"), "from the archive");
  EXPECT_EQ(script.getIntValue("other"), 1);
  EXPECT_EQ(takeLog(), Lines());
}

TEST_F(LuaScriptTest, EveryLoadedScriptHasAnEmptyPermanentsTable) {
  writeFile("empty_perms.lua", "__Perms = 5");
  KLuaScript script;
  ASSERT_TRUE(script.load("empty_perms.lua"));
  // The chunk itself sets __Perms to 5, and after the load it is a table again, so the table has
  // to be put in place after the chunk has assigned its own value. next() returns nil for an empty
  // table, which gives "table,nil".
  ASSERT_TRUE(script.execute("perms = type(__Perms) .. ',' .. tostring(next(__Perms))"));
  EXPECT_STREQ(script.getStringValue("perms"), "table,nil");
}

TEST_F(LuaScriptTest, MissingLuaFileFallsBackToThePrecompiledLub) {
  writeFile("pre.lub", compiled("precompiled = 7"));
  KLuaScript script;
  EXPECT_TRUE(script.load("pre.lua"));
  EXPECT_EQ(script.getIntValue("precompiled"), 7);
  // The name asked for is kept, not the name of the .lub file that was really read.
  EXPECT_STREQ(script.getFilename(), "pre.lua");
}

TEST_F(LuaScriptTest, MissingFileIsLoggedDisablesAndReloadRecovers) {
  KLuaScript script;
  EXPECT_FALSE(script.load("late.lua"));
  EXPECT_TRUE(script.isDisabled());
  // The text starts with a line break and the place of the error, here the C function include, and
  // the message follows the closing bracket without a space.
  const std::string composed = "\n[C]:-1(global include) file not found: 'late.lua'";
  // Three lines in this order: the loader's own note, the error as it is raised, and the same
  // error again behind the name of the script.
  EXPECT_EQ(takeLog(), (Lines{"Lua: couldn't find 'late.lua'", "Lua ERROR: " + composed,
                              "Lua ERROR: late.lua: " + composed}));

  // The file appears only after the failed load. reload() takes no name, so the name has to be
  // remembered from a load that did not succeed.
  writeFile("late.lua", "late = true");
  EXPECT_TRUE(script.reload());
  EXPECT_FALSE(script.isDisabled());
  EXPECT_TRUE(script.execute("assert(late)"));
}

TEST_F(LuaScriptTest, FailedLoadsLogTheExactLines) {
  // The expected text is a function because the chunk name contains the folder of the running
  // case, which a constant table could not hold.
  struct Case {
    const char *lpszFile;
    const char *lpszBytes;
    bool bCompiling;  // the error comes from the compiler
    std::function<std::string(const std::string &src)> composed;  // from the chunk's short source
  };
  // One file for each way to fail: nothing to read, a compiler error, an error raised by Lua
  // itself, and error() called with a value that is not a string.
  const Case cases[] = {
      {"empty.lua", "", false, [](const std::string &) { return "\n[C]:-1(global include) error reading: 'empty.lua'"; }},
      {"syntax.lua", "x = = 1", true,
       [](const std::string &src) { return "\n[C]:-1(global include) " + src + ":1: unexpected symbol near '='"; }},
      {"runtime.lua", "local t = nil\nt.x = 1", false,
       [](const std::string &src) {
         // The source appears twice: first as the place of the error, then inside Lua's own
         // message, which already starts with its position.
         return "\n" + src + ":2 " + src + ":2: attempt to index local 't' (a nil value)";
       }},
      {"raised.lua", "error({})", false,
       [](const std::string &) { return "\n[C]:-1(global error) (error object is a table value)"; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszFile);
    writeFile(c.lpszFile, c.lpszBytes);
    KLuaScript script;
    EXPECT_FALSE(script.load(c.lpszFile));
    EXPECT_TRUE(script.isDisabled());
    // A failed load disables the script but is not counted as a runtime error; that flag is
    // expected after failed function calls.
    EXPECT_FALSE(script.hasRuntimeError());
    std::string composed = c.composed(shortSource(chunk(c.lpszFile), c.bCompiling));
    Lines expected{"Lua ERROR: " + composed, std::string("Lua ERROR: ") + c.lpszFile + ": " + composed};
    // Only the empty file gets a line from the reader, and it comes before the two lines of the
    // error.
    if (std::string(c.lpszFile) == "empty.lua") expected.insert(expected.begin(), "Lua: error reading 'empty.lua'");
    EXPECT_EQ(takeLog(), expected);
    EXPECT_EQ(lua_gettop(script.getLua()), 0);
  }
}

// Names reach the loader as Lua string literals: no quote in a file name can
// end the literal and run the rest as code.
TEST_F(LuaScriptTest, FileNamesWithQuotesLoadAsFileNames) {
  // Pasted unescaped between the quotes of include("..."), this name would end the literal after
  // a.lua, set injected, and turn the rest of the command into a comment.
  const std::string injecting = "a.lua\") injected = true --";
  // These names live in an archive because Windows allows neither double quotes nor line breaks in
  // file names. The entry a.lua is the bait: if the name were cut at its quote, this file would
  // load and set plain.
  addZip("quotes.pak", {{folder() + "/say \"hi\".lua", "said = 'hi'"},
                        {folder() + "/" + injecting, "odd = true"},
                        {folder() + "/a.lua", "plain = true"},
                        {folder() + "/line\nbreak.lua", "broken = true"}});
  writeFile("it's.lua", "single = 'quote'");
  struct Case {
    std::string name;
    const char *lpszCheck;
  };
  const Case cases[] = {
      {"say \"hi\".lua", "return said == 'hi'"},
      {injecting, "return odd and not injected and not plain"},
      {"it's.lua", "return single == 'quote'"},
      {"line\nbreak.lua", "return broken"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    KLuaScript script;
    EXPECT_TRUE(script.load(c.name.c_str()));
    EXPECT_STREQ(script.getFilename(), c.name.c_str());
    // The check is wrapped in a function that is called at once, because a return statement cannot
    // stand inside the arguments of assert().
    EXPECT_TRUE(script.execute((std::string("assert((function() ") + c.lpszCheck + " end)())").c_str()));
  }
  EXPECT_EQ(takeLog(), Lines());
}

// The include prefix is a folder with or without its closing separator of
// either kind; without a prefix, paths start in the game folder.
TEST_F(LuaScriptTest, EveryFormOfThePrefixReachesTheFolder) {
  writeFile("sub/prefixed.lua", "prefixed = 1");
  const std::string base = KMiscTools::makeFilePath(folder().c_str());
  // The same folder without a separator, with a slash and with a backslash; the empty string
  // stands for no prefix.
  const std::string prefixes[] = {base + "/sub", base + "/sub/", base + "\\sub\\", ""};
  for (const std::string &prefix : prefixes) {
    SCOPED_TRACE(prefix);
    // The prefix is set on the class, not on one script, so it has to be in place before the load
    // below.
    KLuaScript::setPrefix(prefix.c_str());
    KLuaScript script;
    // Without a prefix the path has to name the case's folder itself; otherwise the prefix already
    // leads into sub.
    const std::string path = prefix.empty() ? folder() + "/sub/prefixed.lua" : "prefixed.lua";
    EXPECT_TRUE(script.load(path.c_str()));
    EXPECT_EQ(script.getIntValue("prefixed"), 1);
  }
  EXPECT_EQ(takeLog(), Lines());
}

TEST_F(LuaScriptTest, BackslashesInPathsBecomeSlashes) {
  writeFile("sub/slashed.lua", "slashed = true");
  KLuaScript script;
  EXPECT_TRUE(script.load("sub\\slashed.lua"));
  // Only the lookup uses the changed path; the stored name keeps the backslash it was given.
  EXPECT_STREQ(script.getFilename(), "sub\\slashed.lua");
  EXPECT_EQ(script.getIntValue("slashed", -1), -1);  // true is not a number
  // A boolean is not text either, so the default comes back; the assert below is what proves that
  // the script ran.
  EXPECT_STREQ(script.getStringValue("slashed", "unset"), "unset");
  EXPECT_TRUE(script.execute("assert(slashed)"));
}

TEST_F(LuaScriptTest, PathTooLongForTheCommandFails) {
  KLuaScript script;
  std::string name(300, 'n');
  EXPECT_FALSE(script.load(name.c_str()));
  EXPECT_TRUE(script.isDisabled());
  // The stored name is cut to 259 characters, and the log line uses the cut name as well.
  EXPECT_EQ(strlen(script.getFilename()), 259u);
  Lines log = takeLog();
  // A single line, unlike the two or three of a file that fails inside include().
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "Lua ERROR: " + std::string(259, 'n') + ": path too long");
}

TEST_F(LuaScriptTest, LoadStringRunsTextUnderItsName) {
  KLuaScript script;
  // The name contains quotes and a backslash, and has to come back unchanged. The two values the
  // chunk returns must not stay on the stack, which is checked below.
  EXPECT_TRUE(script.loadString("inline \"name\" \\ with quotes", "inline = 5\nreturn 1, 2"));
  EXPECT_STREQ(script.getFilename(), "inline \"name\" \\ with quotes");
  EXPECT_EQ(script.getIntValue("inline"), 5);
  // A null text counts as an empty script and succeeds, under the new name.
  EXPECT_TRUE(script.loadString("nothing", nullptr));
  EXPECT_EQ(lua_gettop(script.getLua()), 0);
  EXPECT_EQ(takeLog(), Lines());

  EXPECT_FALSE(script.loadString("bad/name", "x = = 1"));
  EXPECT_TRUE(script.isDisabled());
  // The slash in the name becomes a backslash in the chunk name, as for files, while the second
  // log line shows the name as it was passed.
  std::string composed =
      "\n[C]:-1(global includeString) " + shortSource("bad\\name", true) + ":1: unexpected symbol near '='";
  EXPECT_EQ(takeLog(), (Lines{"Lua ERROR: " + composed, "Lua ERROR: bad/name: " + composed}));
}

// includeString reads only the text that loadString hands over.
TEST_F(LuaScriptTest, IncludeStringRefusesAnyOtherAddress) {
  KLuaScript script;
  static const char szSecret[] = "secret = 1";
  char szCommand[128];
  // The address belongs to readable text in this very process, so the call has to be refused
  // because of where the text lies and not because reading it fails.
  snprintf(szCommand, sizeof(szCommand), "includeString('n', '%llx')", (unsigned long long)(uintptr_t)szSecret);
  EXPECT_FALSE(script.execute(szCommand, true));
  // Missing arguments have to end in an ordinary Lua error, both here and for include().
  EXPECT_FALSE(script.execute("includeString('n')", true));
  EXPECT_FALSE(script.execute("include()", true));
  EXPECT_EQ(script.getIntValue("secret", -1), -1);
  EXPECT_TRUE(script.execute("includeString('n', '0')"));  // no text at all
  EXPECT_EQ(takeLog(), Lines());
}

TEST_F(LuaScriptTest, ExecuteReportsErrorsAndKeepsTheFlags) {
  struct Case {
    const char *lpszCommand;
    bool bSilent;
    bool bResult;
    Lines log;
  };
  // Commands run under the chunk name "command", which is short enough to appear uncut in the
  // message.
  const std::string raised = "\n[C]:-1(global error) [string \"command\"]:1: boom";
  const Case cases[] = {
      {"x = 1 return 1, 2, 3", false, true, {}},
      {"error('boom')", false, false, {"Lua ERROR: " + raised, "Lua ERROR: command: " + raised}},
      {"error('boom')", true, false, {}},
      // A command that does not compile is reported with the compiler's message.
      {"x = = 1", false, false, {"Lua ERROR: command: [string \"command\"]:1: unexpected symbol near '='"}},
      {"x = = 1", true, false, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszCommand);
    KLuaScript script;
    // Something already on the stack: after the run exactly this one entry has to be left, however
    // many values the command returned.
    lua_pushinteger(script.getLua(), 9);
    EXPECT_EQ(script.execute(c.lpszCommand, c.bSilent), c.bResult);
    EXPECT_EQ(takeLog(), c.log);
    // A failed command is the caller's affair: it neither disables the script nor sets the runtime
    // error flag.
    EXPECT_FALSE(script.isDisabled());
    EXPECT_FALSE(script.hasRuntimeError());
    EXPECT_EQ(lua_gettop(script.getLua()), 1);
  }
}

TEST_F(LuaScriptTest, NestedSilentRunStaysSilentAfterAnInnerLoudOne) {
  // Static, because a lambda passed as a Lua C function cannot capture a local variable.
  static KLuaScript *lpInner;
  KLuaScript outer, inner;
  lpInner = &inner;
  lua_register(outer.getLua(), "runInner", [](lua_State *) -> int {
    // A loud run inside a silent one. If it left logging switched on when it ended, the error
    // raised after it would show up in the log.
    lpInner->execute("x = 1");
    return 0;
  });
  EXPECT_FALSE(outer.execute("runInner() error('quiet')", true));
  EXPECT_EQ(takeLog(), Lines());
}

TEST_F(LuaScriptTest, CallRetNAndCallRetS) {
  KLuaScript script;
  ASSERT_TRUE(script.loadString("calls", R"(
    function twice(s) return 2 * tonumber(s) end
    function numeric() return "12" end
    function table() return {} end
    function text(s) return "<" .. s .. ">" end
    function none() end
    function isEmpty(s) return s == "" and 1 or 0 end
    function isNil(s) return s == nil and 1 or 0 end
    function long() return string.rep("a", 2000) end
    notAFunction = 5
    function fails(s) error("bad " .. s, 0) end
  )"));
  // Both calls send their argument as a string. callRetN() turns the result into a number, also
  // when it is a numeric string such as "12"; a table gives 0 without an error.
  EXPECT_EQ(script.callRetN("twice", "21"), 42.0);
  EXPECT_EQ(script.callRetN("twice", "1.25"), 2.5);
  EXPECT_EQ(script.callRetN("numeric"), 12.0);
  EXPECT_EQ(script.callRetN("table"), 0.0);
  // Leaving the argument out passes an empty string, while a null pointer passes nil. A Lua
  // function can tell the two apart.
  EXPECT_EQ(script.callRetN("isEmpty"), 1.0);
  EXPECT_EQ(script.callRetN("isNil", nullptr), 1.0);
  EXPECT_STREQ(script.callRetS("text", "x"), "<x>");
  EXPECT_STREQ(script.callRetS("twice", "4"), "8");
  EXPECT_STREQ(script.callRetS("none"), "");
  EXPECT_STREQ(script.callRetS("table"), "");
  // Long results are cut: 1023 of the 2000 characters remain, and no error is reported.
  EXPECT_EQ(strlen(script.callRetS("long")), 1023u);
  EXPECT_EQ(takeLog(), Lines());
  EXPECT_FALSE(script.hasRuntimeError());

  struct Case {
    const char *lpszFunction;
    const char *lpszMessage;
  };
  const Case failures[] = {
      {"fails", "bad x"},
      {"missing", "attempt to call a nil value"},
      {"notAFunction", "attempt to call a number value"},
  };
  for (const Case &c : failures) {
    SCOPED_TRACE(c.lpszFunction);
    // The line names the script and the function. fails() raises its error with level 0, so Lua
    // adds no position and the message can be compared exactly.
    std::string line = std::string("Lua ERROR: calls(") + c.lpszFunction + "): " + c.lpszMessage;
    KLuaScript *lpScript = &script;
    EXPECT_EQ(lpScript->callRetN(c.lpszFunction, "x"), 0.0);
    EXPECT_TRUE(lpScript->hasRuntimeError());
    EXPECT_STREQ(lpScript->callRetS(c.lpszFunction, "x"), "");
    // The line appears twice because callRetN() and callRetS() each made the failing call once.
    EXPECT_EQ(takeLog(), (Lines{line, line}));
  }
  EXPECT_EQ(lua_gettop(script.getLua()), 0);
  // A reload clears the flag; for a loadString script it loads a file of that name.
  EXPECT_FALSE(script.reload());
  EXPECT_FALSE(script.hasRuntimeError());
  // No file called "calls" exists, so the reload fails and disables the script.
  EXPECT_TRUE(script.isDisabled());
}

TEST_F(LuaScriptTest, CallVarPassesAndReturnsEachType) {
  KLuaScript script;
  ASSERT_TRUE(script.loadString("var", R"(
    function mix(f, i, s) return f * 2, i + 1, s .. "!" end
    function echo(...) return ... end
    function types(f, i, s) return type(f) .. type(i) .. type(s) end
  )"));
  // The letters in the format strings give the type of each slot: f for a float, i for an integer
  // and s for a string pointer.
  void *args[3] = {floatSlot(1.25f), intSlot(-7), (void *)"hey"};
  void *results[3] = {};
  // The slots come back as 1.25 * 2 = 2.5, -7 + 1 = -6 and "hey" .. "!" = "hey!".
  EXPECT_TRUE(script.callVar("mix", 3, "fis", args, 3, "fis", results));
  EXPECT_EQ(slotFloat(results[0]), 2.5f);
  EXPECT_EQ(slotInt(results[1]), -6);
  EXPECT_STREQ(static_cast<const char *>(results[2]), "hey!");

  void *typeResult[1] = {};
  EXPECT_TRUE(script.callVar("types", 3, "fis", args, 1, "s", typeResult));
  // Float and integer arguments both arrive as the one Lua number type.
  EXPECT_STREQ(static_cast<const char *>(typeResult[0]), "numbernumberstring");

  // Integer results round to nearest, ties to even, as Lua does on 32-bit x86.
  struct Case {
    const char *lpszValue;
    int32_t nExpected;
  };
  // Ties go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4. Values beyond 32 bits stop at
  // the nearest limit, a numeric string is converted first, and a table or a NaN (0/0) gives 0.
  const Case rounding[] = {{"2.5", 2},   {"2.6", 3},    {"-2.5", -2},       {"3.5", 4},
                           {"-2.6", -3}, {"'7.4'", 7},  {"1e12", INT32_MAX}, {"-1e12", INT32_MIN},
                           {"{}", 0},    {"0/0", 0}};
  for (const Case &c : rounding) {
    SCOPED_TRACE(c.lpszValue);
    // Starts at 99, so that a slot which was never written cannot pass for one of the expected
    // zeros.
    void *result[1] = {intSlot(99)};
    std::string function = std::string("function value() return ") + c.lpszValue + " end";
    ASSERT_TRUE(script.execute(function.c_str()));
    EXPECT_TRUE(script.callVar("value", 0, nullptr, nullptr, 1, "i", result));
    EXPECT_EQ(slotInt(result[0]), c.nExpected);
  }
  void *floatResult[1] = {};
  ASSERT_TRUE(script.execute("function value() return 2.6 end"));
  EXPECT_TRUE(script.callVar("value", 0, nullptr, nullptr, 1, "f", floatResult));
  EXPECT_EQ(slotFloat(floatResult[0]), 2.6f);
  EXPECT_EQ(lua_gettop(script.getLua()), 0);
  EXPECT_EQ(takeLog(), Lines());
}

TEST_F(LuaScriptTest, CallVarStringResultsUseFourBuffers) {
  KLuaScript script;
  ASSERT_TRUE(script.loadString("five", R"(
    function five() return "a", "b", "c", "d", "e", 6 end
    function long() return string.rep("z", 5000) end
  )"));
  void *sentinel = (void *)"untouched";
  // The fifth slot holds a marker, because a fifth string has no buffer left: the call returns
  // false and must leave that slot as it was.
  void *results[6] = {nullptr, nullptr, nullptr, nullptr, sentinel, nullptr};
  EXPECT_FALSE(script.callVar("five", 0, "", nullptr, 6, "sssssi", results));
  const char *expected[] = {"a", "b", "c", "d"};
  // Checked after the call has finished, so the four strings must not share storage.
  for (int i = 0; i < 4; i++) EXPECT_STREQ(static_cast<const char *>(results[i]), expected[i]);
  EXPECT_EQ(results[4], sentinel);
  EXPECT_EQ(slotInt(results[5]), 6);  // results after the refused one are still stored

  // An unknown result letter behaves like a string too many: its slot stays untouched, the call
  // returns false, and the next slot still gets its own value, the second result "b".
  void *bad[2] = {sentinel, nullptr};
  EXPECT_FALSE(script.callVar("five", 0, nullptr, nullptr, 2, "xs", bad));
  EXPECT_EQ(bad[0], sentinel);
  EXPECT_STREQ(static_cast<const char *>(bad[1]), "b");

  void *cut[1] = {};
  EXPECT_TRUE(script.callVar("long", 0, nullptr, nullptr, 1, "s", cut));
  EXPECT_EQ(strlen(static_cast<const char *>(cut[0])), 1023u);
  EXPECT_EQ(lua_gettop(script.getLua()), 0);
  EXPECT_EQ(takeLog(), Lines());
  EXPECT_FALSE(script.hasRuntimeError());
}

TEST_F(LuaScriptTest, CallVarRefusesBadRequestsWithoutLogging) {
  KLuaScript script;
  ASSERT_TRUE(script.loadString("refuse", "function f(...) called = true return 1 end\nnumber = 3"));
  void *args[2] = {intSlot(1), intSlot(2)};
  void *results[2] = {};
  // The fields after the row name are the parameters of callVar() in their order.
  struct Case {
    const char *lpszName;
    const char *lpszFunction;
    int32_t nArgs;
    const char *lpszArgFormats;
    void **lpArgs;
    int32_t nResults;
    const char *lpszResultFormats;
    void **lpResults;
  };
  const Case cases[] = {
      {"null name", nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr},
      {"negative arguments", "f", -1, "i", args, 0, nullptr, nullptr},
      {"negative results", "f", 0, nullptr, nullptr, -1, "i", results},
      {"no argument formats", "f", 1, nullptr, args, 0, nullptr, nullptr},
      {"short argument formats", "f", 2, "i", args, 0, nullptr, nullptr},
      {"no argument slots", "f", 1, "i", nullptr, 0, nullptr, nullptr},
      {"no result formats", "f", 0, nullptr, nullptr, 1, nullptr, results},
      {"short result formats", "f", 0, nullptr, nullptr, 2, "i", results},
      {"no result slots", "f", 0, nullptr, nullptr, 1, "i", nullptr},
      {"unknown argument letter", "f", 2, "ix", args, 0, nullptr, nullptr},
      {"not a function", "number", 0, nullptr, nullptr, 0, nullptr, nullptr},
      {"missing", "missing", 0, nullptr, nullptr, 0, nullptr, nullptr},
      {"too many results", "f", 0, nullptr, nullptr, 100000, "i", results},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    // A value from before the call: a refusal must remove whatever it pushed and nothing more.
    lua_pushinteger(script.getLua(), 5);
    EXPECT_FALSE(script.callVar(c.lpszFunction, c.nArgs, c.lpszArgFormats, c.lpArgs, c.nResults,
                                c.lpszResultFormats, c.lpResults));
    EXPECT_EQ(lua_gettop(script.getLua()), 1);
    // All rows share one script, so the stack is emptied before the next row.
    lua_settop(script.getLua(), 0);
  }
  EXPECT_EQ(script.getIntValue("called", -1), -1);
  // A refused request is not a runtime error, even when the function is missing. callRetN()
  // differs: there a missing function is logged and sets the flag.
  EXPECT_FALSE(script.hasRuntimeError());
  EXPECT_EQ(takeLog(), Lines());
}

TEST_F(LuaScriptTest, CallVarErrorIsLoggedAndFlagged) {
  KLuaScript script;
  ASSERT_TRUE(script.loadString("failing", "function f(s) error('no ' .. s, 0) end"));
  void *args[1] = {(void *)"way"};
  EXPECT_FALSE(script.callVar("f", 1, "s", args, 0, nullptr, nullptr));
  EXPECT_TRUE(script.hasRuntimeError());
  // One line for one call, with the error raised at level 0 so that no position comes before the
  // message.
  EXPECT_EQ(takeLog(), (Lines{"Lua ERROR: failing(f): no way"}));
  EXPECT_EQ(lua_gettop(script.getLua()), 0);
}

TEST_F(LuaScriptTest, GlobalValues) {
  KLuaScript script;
  ASSERT_TRUE(script.loadString("values", R"(
    positive = 2.9  negative = -2.9  numeric = "12"  text = "words"  aTable = {}
    half = 0.5  huge = 1e15  long = string.rep("y", 3000)
  )"));
  struct Case {
    const char *lpszName;
    int32_t nInt;
    float fFloat;
    const char *lpszText;
  };
  // Unlike callVar(), which rounds, getIntValue() drops the fraction: 2.9 gives 2 and -2.9 gives
  // -2. 1e15 stops at INT32_MAX as an integer but fits a float. Numbers can be read as text, but
  // "words" is no number and gives the default.
  const Case cases[] = {
      {"positive", 2, 2.9f, "2.9"},    {"negative", -2, -2.9f, "-2.9"}, {"numeric", 12, 12.0f, "12"},
      {"text", -1, -1.0f, "words"},    {"aTable", -1, -1.0f, "default"}, {"missing", -1, -1.0f, "default"},
      {"half", 0, 0.5f, "0.5"},        {"huge", INT32_MAX, 1e15f, "1e+15"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    EXPECT_EQ(script.getIntValue(c.lpszName, -1), c.nInt);
    EXPECT_EQ(script.getFloatValue(c.lpszName, -1.0f), c.fFloat);
    EXPECT_STREQ(script.getStringValue(c.lpszName, "default"), c.lpszText);
  }
  EXPECT_EQ(script.getIntValue("missing"), 0);
  EXPECT_EQ(script.getFloatValue("missing"), 0.0f);
  EXPECT_STREQ(script.getStringValue("missing"), "");
  EXPECT_EQ(strlen(script.getStringValue("long")), 1023u);
  // The length limit applies to the default text too, not only to values read from Lua.
  EXPECT_EQ(strlen(script.getStringValue("missing", std::string(2000, 'd').c_str())), 1023u);
  EXPECT_EQ(lua_gettop(script.getLua()), 0);
}

// A global table whose lookups raise errors (a "strict" script) makes the
// host's lookups fail, never the program.
TEST_F(LuaScriptTest, StrictGlobalsFailLookupsCleanly) {
  KLuaScript script;
  ASSERT_TRUE(script.loadString("strict", R"(
    setmetatable(_G, {__index = function(t, name) error("undeclared " .. name, 0) end})
  )"));
  EXPECT_EQ(script.getIntValue("nope", 4), 4);
  EXPECT_EQ(script.callRetN("nope"), 0.0);
  EXPECT_TRUE(script.hasRuntimeError());
  EXPECT_FALSE(script.callVar("nope", 0, nullptr, nullptr, 0, nullptr, nullptr));
  // Reading a value names only the script in the log, while the two calls also name the function
  // they looked up.
  EXPECT_EQ(takeLog(), (Lines{"Lua ERROR: strict: undeclared nope", "Lua ERROR: strict(nope): undeclared nope",
                              "Lua ERROR: strict(nope): undeclared nope"}));
  EXPECT_EQ(lua_gettop(script.getLua()), 0);
}

// Globals found through a metamethod are called like any other: the lookup
// runs inside the call's protection, with the same refusals.
TEST_F(LuaScriptTest, GlobalsFoundThroughAMetamethodAreCalled) {
  KLuaScript script;
  ASSERT_TRUE(script.loadString("lazy", R"(
    setmetatable(_G, {__index = function(t, name)
      if name == "sum" then return function(a, b) return a + b end end
      return 5
    end})
  )"));
  // The function sum does not exist as a plain global; it comes out of the __index function, which
  // answers 5 for any other name.
  void *lpArgs[2] = {(void *)(intptr_t)2, (void *)(intptr_t)40}, *lpResults[1] = {nullptr};
  EXPECT_TRUE(script.callVar("sum", 2, "ii", lpArgs, 1, "i", lpResults));
  // Reads the whole slot and not just its first four bytes, so on a 64-bit machine the upper half
  // has to be zero as well.
  EXPECT_EQ((intptr_t)lpResults[0], 42);
  // callRetN() passes a single argument, so b is nil and the addition fails. This is the only call
  // here that is expected to log.
  EXPECT_EQ(script.callRetN("sum", "1"), 0.0);  // "1" + nil fails
  EXPECT_FALSE(script.callVar("sum", 2, "ix", lpArgs, 1, "i", lpResults));
  EXPECT_FALSE(script.callVar("other", 0, nullptr, nullptr, 0, nullptr, nullptr));  // 5: not a function
  Lines log = takeLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].find("Lua ERROR: lazy(sum): "), 0u) << log[0];
  EXPECT_EQ(lua_gettop(script.getLua()), 0);
}

// The host reads results relative to the stack it was given, and gives it
// back as it was, whatever the call did.
TEST_F(LuaScriptTest, EveryOperationLeavesTheStackAsItFoundIt) {
  writeFile("stack.lua", "function f(s) return 7, 8, 9 end\nreturn 1, 2");
  KLuaScript script;
  lua_State *L = script.getLua();
  // Two values of different types, so that a lost, swapped or overwritten entry is noticed and not
  // only a wrong height.
  lua_pushstring(L, "below");
  lua_pushnumber(L, 100);
  struct Case {
    const char *lpszName;
    std::function<void()> run;
  };
  void *results[2] = {};
  // The rows run in this order on one script and build on each other: the first load defines f,
  // which the calls further down use, even after the failed load in between.
  const Case cases[] = {
      {"load", [&] { EXPECT_TRUE(script.load("stack.lua")); }},
      {"failed load", [&] { EXPECT_FALSE(script.load("missing.lua")); }},
      {"loadString", [&] { EXPECT_TRUE(script.loadString("s", "return 1, 2, 3")); }},
      {"execute", [&] { EXPECT_TRUE(script.execute("return 1, 2, 3")); }},
      {"failed execute", [&] { EXPECT_FALSE(script.execute("error('x')", true)); }},
      {"callRetN", [&] { EXPECT_EQ(script.callRetN("f"), 7.0); }},
      {"callRetS", [&] { EXPECT_STREQ(script.callRetS("f"), "7"); }},
      {"failed callRetN", [&] { EXPECT_EQ(script.callRetN("missing"), 0.0); }},
      {"callVar", [&] {
         EXPECT_TRUE(script.callVar("f", 0, nullptr, nullptr, 2, "ii", results));
         EXPECT_EQ(slotInt(results[0]), 7);
         EXPECT_EQ(slotInt(results[1]), 8);
       }},
      {"getIntValue", [&] { EXPECT_EQ(script.getIntValue("missing", 3), 3); }},
      {"getFloatValue", [&] { script.getFloatValue("f"); }},
      {"getStringValue", [&] { script.getStringValue("f"); }},
      {"gc", [&] { script.gc(); }},
      {"reload", [&] { script.reload(); }},
      {"dump", [&] { EXPECT_TRUE(script.execute("dump({1, {2}})")); }},
      {"saveTable and restoreTable", [&] {
         // The rows above end with a reload under the name "s", so the file is loaded again to
         // have f defined. A failing ASSERT_TRUE leaves only this lambda; the checks in the loop
         // still run.
         ASSERT_TRUE(script.load("stack.lua"));
         void *lpData = nullptr;
         size_t nSize = 0;
         script.saveTable("f", lpData, nSize);
         EXPECT_NE(lpData, nullptr);
         script.restoreTable("g", lpData, nSize);
         // The buffer from saveTable() belongs to the caller, who releases it with free() once
         // restoreTable() has read it.
         free(lpData);
       }},
      {"failed saveTable", [&] {
         void *lpData = nullptr;
         size_t nSize = 0;
         // print is a C function, which the library cannot write. The pointer comes back null, so
         // there is nothing to free.
         script.saveTable("print", lpData, nSize);
         EXPECT_EQ(lpData, nullptr);
       }},
      {"failed restoreTable", [&] { script.restoreTable("g", "damaged", 7); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    c.run();
    // Stops at the first wrong height, because the rows after it would inherit the damaged stack.
    ASSERT_EQ(lua_gettop(L), 2);
    EXPECT_STREQ(lua_tostring(L, 1), "below");
    EXPECT_EQ(lua_tonumber(L, 2), 100);
  }
}

// Snapshots run the persistence library under protection: what it cannot
// write or read is logged, never the end of the program.
TEST_F(LuaScriptTest, SnapshotFailuresAreLogged) {
  KLuaScript unloaded;  // no __Perms yet
  ASSERT_TRUE(unloaded.execute("anything = {1}"));
  // Both outputs start with leftover values: a failed save has to reset them, or the caller would
  // take the old pointer for a snapshot.
  void *lpData = (void *)"stale";
  size_t nSize = 9;
  unloaded.saveTable("anything", lpData, nSize);
  EXPECT_EQ(lpData, nullptr);
  EXPECT_EQ(nSize, 0u);
  Lines log = takeLog();
  ASSERT_EQ(log.size(), 1u);
  // The script was never loaded and has an empty name, which leaves nothing between the two
  // colons.
  EXPECT_EQ(log[0].rfind("Lua ERROR: : cannot save the table 'anything': ", 0), 0u) << log[0];

  KLuaScript script;
  ASSERT_TRUE(script.loadString("snap", "holder = {f = print}\nkept = 'before'"));
  script.saveTable("holder", lpData, nSize);
  EXPECT_EQ(lpData, nullptr);
  EXPECT_EQ(nSize, 0u);
  log = takeLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("Lua ERROR: snap: cannot save the table 'holder': ", 0), 0u) << log[0];
  EXPECT_NE(log[0].find("Attempt to persist a C function"), std::string::npos) << log[0];

  const std::string damaged = "\x01\0\0\0\x01\0\0\0\x05\0\0\0";
  script.restoreTable("kept", damaged.data(), damaged.size());
  log = takeLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("Lua ERROR: snap: cannot restore the table 'kept': ", 0), 0u) << log[0];
  // A failed restore leaves the global with its earlier value.
  EXPECT_STREQ(script.getStringValue("kept"), "before");

  // Null data or a size of zero means there is nothing to restore: both calls return without
  // changing or logging anything.
  script.restoreTable("kept", nullptr, 5);
  script.restoreTable("kept", damaged.data(), 0);
  EXPECT_EQ(takeLog(), Lines());
  EXPECT_EQ(lua_gettop(script.getLua()), 0);
}

std::vector<KLuaScript *> g_seen;

// Registered as a Lua function, it notes which script counts as current at the moment Lua calls
// it.
int recordCurrentScript(lua_State *) {
  g_seen.push_back(KLuaScript::getCurrentScript());
  return 0;
}

TEST_F(LuaScriptTest, CurrentScriptIsSetAroundRunsAndRestoredWhenTheyNest) {
  static KLuaScript *lpOther;
  KLuaScript outer, other;
  lpOther = &other;
  writeFile("other.lua", "seen()");
  // Each script has a Lua state of its own, so the function has to be registered in both.
  lua_register(other.getLua(), "seen", recordCurrentScript);
  lua_register(outer.getLua(), "seen", recordCurrentScript);
  lua_register(outer.getLua(), "runOther", [](lua_State *) -> int {
    lpOther->execute("seen()");
    lpOther->callRetN("seen");
    lpOther->load("other.lua");
    return 0;
  });
  g_seen.clear();
  EXPECT_TRUE(outer.execute("function f() seen() runOther() seen() end f()"));
  // outer comes first, then other three times, for execute(), callRetN() and the file run by
  // load(). The last entry shows that outer is current again once the nested runs are over.
  EXPECT_EQ(g_seen, (std::vector<KLuaScript *>{&outer, &other, &other, &other, &outer}));
  EXPECT_EQ(KLuaScript::getCurrentScript(), nullptr);
}

TEST_F(LuaScriptTest, TraceSwitchedOnInACallEndsWithTheCall) {
  KLuaScript script;
  ASSERT_TRUE(script.loadString("trace", "function f()\n  traceOn()\n  local count = 3\n  return count\nend"));
  void *results[1] = {};
  EXPECT_TRUE(script.callVar("f", 0, nullptr, nullptr, 1, "i", results));
  // The hook is gone although the script never called traceOff(); otherwise the next command would
  // be traced too.
  EXPECT_EQ(lua_gethook(script.getLua()), nullptr);
  EXPECT_EQ(takeLog(), (Lines{"lua: trace:3", "lua: trace:4", "   count = 3"}));
  EXPECT_TRUE(script.execute("x = 1"));
  EXPECT_EQ(takeLog(), Lines());
}

TEST_F(LuaScriptTest, DumpWritesOneLinePerValue) {
  struct Case {
    const char *lpszCommand;
    Lines lines;
  };
  // Values start after 3 spaces and each nested table adds 6, giving 3, 9 and 15. With several
  // arguments the last one is written, and without any the result is "unknown". A boolean key is
  // left out and only its value appears.
  const Case cases[] = {
      {"dump(nil)", {"   nil"}},
      {"dump(true)", {"   true"}},
      {"dump(2.5)", {"   2.5"}},
      {"dump('text')", {"   \"text\""}},
      {"dump(print)", {"   function"}},
      {"dump(coroutine.create(function() end))", {"   unknown"}},
      {"dump()", {"   unknown"}},
      {"dump(1, 'last')", {"   \"last\""}},
      {"dump({a = {b = 1}})", {"   table", "         [a] = table", "               [b] = 1"}},
      {"dump({[true] = 1})", {"   table", "         1"}},
      // A table that holds itself is written once with its entries.
      {"local t = {} t.me = t dump(t)", {"   table", "         [me] = table"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszCommand);
    KLuaScript script;
    EXPECT_TRUE(script.execute(c.lpszCommand));
    EXPECT_EQ(takeLog(), c.lines);
  }
}

TEST_F(LuaScriptTest, DeepTablesAreDumpedInBoundedDepth) {
  KLuaScript script;
  // Far deeper than the dump is meant to follow, so the bounds below hold only if it stops by
  // itself.
  EXPECT_TRUE(script.execute("local t = {} for i = 1, 10000 do t = {t} end dump(t)"));
  Lines log = takeLog();
  EXPECT_GT(log.size(), 10u);
  EXPECT_LT(log.size(), 100u);
  // The indentation stops growing at 80 levels.
  EXPECT_EQ(log.back().find_first_not_of(' '), 240u);
}

std::vector<KScript *> g_detached;

// Also a script whose count was lowered to 0 by hand while elements held it.
TEST_F(LuaScriptTest, DestroyingAScriptTakesItOutOfTheTree) {
  // The hook is called with the script being destroyed. The list keeps bare pointers to deleted
  // objects, so they may be compared but not followed.
  KScript::setDetachHook([](KScript *lpScript) { g_detached.push_back(lpScript); });
  g_detached.clear();
  KLuaScript *lpHeld = new KLuaScript();
  lpHeld->addReference();
  lpHeld->addReference();
  lpHeld->delReference();
  // The count is still 1 when the script is deleted; the hook has to be called all the same.
  EXPECT_EQ(lpHeld->_nRefCount, 1);
  delete lpHeld;
  KLuaScript *lpFree = new KLuaScript();
  // Lowering a count that is already 0 leaves it at 0 and does not make it negative.
  lpFree->delReference();
  EXPECT_EQ(lpFree->_nRefCount, 0);
  delete lpFree;
  // The hook is shared by all scripts and would otherwise go on recording those of later tests.
  KScript::setDetachHook(nullptr);
  EXPECT_EQ(g_detached, (std::vector<KScript *>{lpHeld, lpFree}));
}

TEST_F(LuaScriptTest, NewScriptHasTheHostGlobalsAndStandardLibraries) {
  KLuaScript script;
  EXPECT_STREQ(script.getFilename(), "");
  EXPECT_EQ(KLuaScript::getCurrentScript(), nullptr);
  const char *names[] = {"include",  "includeString",  "traceOn",   "traceOff", "dump",  "registerListener",
                         "unregisterListener", "dispatchSignal", "string", "table", "math", "io", "os",
                         "debug", "package", "coroutine", "pluto"};
  for (const char *lpszName : names) {
    SCOPED_TRACE(lpszName);
    // assert() fails for a global that is nil, so this one check serves the functions and the
    // library tables alike.
    EXPECT_TRUE(script.execute((std::string("assert(") + lpszName + ")").c_str()));
  }
  EXPECT_TRUE(script.execute("assert(type(pluto.persist) == 'function' and type(pluto.unpersist) == 'function')"));
  EXPECT_EQ(lua_gettop(script.getLua()), 0);
}

}  // namespace
