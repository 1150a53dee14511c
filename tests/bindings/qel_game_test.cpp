// The compatibility class and the game object through scripts: KQEL's
// functions and variables with stand-in factories, and KGame's methods on a
// recording game.
#include <wchar.h>

#include <set>
#include <string>
#include <vector>

#include "bindings/KBindingTypes.h"
#include "core/Erenderer.h"
#include "core/KQEL.h"
#include "lua.h"
#include "resource/KResource.h"
#include "tests/bindings/bindings_test_support.h"
#include "tests/support/log_capture.h"
#include "tests/ui/test_game.h"
#include "text/KTrueText.h"

namespace {

// ---- KQEL ----

// The window requests the factories saw: "type depth stencil".
std::vector<std::string> g_windowRequests;
// The windows made here stay the tests' property. Scripts get bare pointers to them, and TearDown
// deletes each one once.
std::vector<KWindow *> g_windows;

// Stand-in factories: a window for every type with a back end, none for K_SOFT
// or a number that names no renderer.
const KRendererTable kStandInRenderers = {
    [](Erenderer eType, bool bDepth, bool bStencil) -> KWindow * {
      // The request is noted before the type is checked, so a refused type leaves its entry too.
      // Asking for 17 adds "17 0 0" although no window comes of it.
      g_windowRequests.push_back(std::to_string((int)eType) + (bDepth ? " 1" : " 0") + (bStencil ? " 1" : " 0"));
      // K_SOFT needs its own test because it lies inside the range: it is 2, between K_OPENGL at 1
      // and K_DIRECTX9 at 3. The two range tests catch numbers such as 17.
      if (eType == K_SOFT || eType < K_DIRECTX || eType > K_DIRECTX11) return nullptr;
      g_windows.push_back(new RecordingWindow(800, 600));
      return g_windows.back();
    },
    [](Erenderer) -> KGraphic * { return nullptr; },
    [](Erenderer) -> KBatch * { return nullptr; },
    [](Erenderer) -> KPixelShader * { return nullptr; },
};

// Only the addresses of these integers matter. They stand for a sound and a video that the tests
// can recognise again, so nothing may call a method on them or delete them.
int g_madeSound, g_madeVideo;
KSoundBase *makeSound() { return reinterpret_cast<KSoundBase *>(&g_madeSound); }
KVideoBase *makeVideo() { return reinterpret_cast<KVideoBase *>(&g_madeVideo); }

class QELTest : public BindingTest {
protected:
  void SetUp() override {
    BindingTest::SetUp();
    KQEL::registerRenderers(&kStandInRenderers);
    // The list is shared by the tests of this file, and two of them compare it as a whole, so it
    // has to start empty.
    g_windowRequests.clear();
    // Creating a window changes this number, and so does a script that assigns KQEL__renderer.
    _eRenderer = KQEL::_renderer;
  }
  void TearDown() override {
    KQEL::_renderer = _eRenderer;
    // With null registered, the create functions return nil again, so no later test can reach
    // makeSound or makeVideo by way of KQEL.
    KQEL::registerNewKSound(nullptr);
    KQEL::registerNewKVideo(nullptr);
    BindingTest::TearDown();
    // The windows go after the base fixture has finished, so that its teardown never meets a
    // deleted one. Clearing the list keeps the next TearDown from deleting them twice.
    for (KWindow *lpWindow : g_windows) delete lpWindow;
    g_windows.clear();
  }
  // Sets a global of the state to a pointer under a type.
  void setPointer(const char *lpszName, void *lpPointer, KBindingTypeIndex eType) {
    // The last argument, 0, says that Lua doesn't own the pointer: collecting the wrapper leaves
    // the object alone. The type given here is what the bindings later check, and it's taken on
    // the caller's word.
    SWIG_Lua_NewPointerObj(L, lpPointer, swig_types[eType], 0);
    lua_setglobal(L, lpszName);
  }
  // The pointer a global holds.
  void *pointerOf(const char *lpszName) {
    // The payload is still good after the pop because the global keeps the userdata reachable. A
    // value without a payload gives null.
    lua_getglobal(L, lpszName);
    swig_lua_userdata *lpData = KBindingPayload(L, -1);
    lua_pop(L, 1);
    return lpData ? lpData->ptr : nullptr;
  }

  Erenderer _eRenderer;
};

// A wrong count and a wrong type for the last argument end in this same text, so the cases share
// it.
const char kEnableLogText[] =
    "Wrong arguments for overloaded function 'KQEL_enableLog'\n  Possible C/C++ prototypes are:\n"
    "    enableLog(char const *,char const *,char const *,bool)\n    KQEL::enableLog(char const *,char const *,char const *)\n";
const char kCreateWindowText[] =
    "Wrong arguments for overloaded function 'KQEL_createKWindow'\n  Possible C/C++ prototypes are:\n"
    "    createKWindow(Erenderer,bool,bool)\n    createKWindow(Erenderer,bool)\n    KQEL::createKWindow(Erenderer)\n";

// An overload is chosen by the number of arguments and their types before the call is made. Three
// arguments with a nil first one still pick an overload, so that error names the argument instead
// of listing the prototypes. The number 1 doesn't pass for a bool, and 'x' doesn't pass for a
// renderer, though the next test shows that '3' does.
TEST_F(QELTest, DispatchersChooseByCountAndType) {
  expectCases({
      {"KQEL_enableLog('a', 'b')", kEnableLogText},
      {"KQEL_enableLog('a', 'b', 'c', 1)", kEnableLogText},
      {"KQEL_enableLog(nil, 'b', 'c')", "Error in KQEL::enableLog (arg 1), expected 'char const *' got 'nil'"},
      {"return KQEL_createKWindow()", kCreateWindowText},
      {"return KQEL_createKWindow(3, 1)", kCreateWindowText},
      {"return KQEL_createKWindow('x')", kCreateWindowText},
      {"return KQEL_createKWindow(3, false, false, false)", kCreateWindowText},
  });
  // A call that fits no overload must stop before the factory; a single entry here would mean that
  // one got through.
  EXPECT_TRUE(g_windowRequests.empty());
}

// The cases build on each other, because the renderer number carries over from one to the next.
// K_OPENGL sets it to 1, and the two failed requests leave it at 1, so it changes only when a
// window was made. Assigning 2.9 stores 2, as the fraction is dropped.
TEST_F(QELTest, WindowsComeFromTheFactoryAndSetTheRenderer) {
  expectCases({
      {"local w = KQEL_createKWindow(K_DIRECTX9) return swig_type(w), KQEL__renderer, swig_equals(w, KQEL_getGameWindow())",
       "ok: KWindow *, 3, true"},
      {"KQEL_createKWindow(K_OPENGL) return KQEL__renderer", "ok: 1"},
      {"return KQEL_createKWindow(K_SOFT), KQEL_createKWindow(17), KQEL__renderer", "ok: nil, nil, 1"},
      {"KQEL_createKWindow('3', true) KQEL_createKWindow(4, true, true) return KQEL__renderer", "ok: 4"},
      {"engine.KQEL__renderer = 2.9 return KQEL__renderer", "ok: 2"},
      {"engine.KQEL__renderer = 'x'", "Error in KQEL::_renderer (arg 1), expected 'Erenderer' got 'string'"},
      // Nothing renders without a back end: the graphic factories give nil.
      {"return KQEL_createKGraphic(), KQEL_createKBatch(), KQEL_createKPixelShader()", "ok: nil, nil, nil"},
  });
  // There is one entry for each creation call, in call order, with omitted flags arriving as
  // false. '3' with true gives "3 1 0". Assigning the renderer directly adds nothing, since it
  // asks for no window.
  EXPECT_EQ(g_windowRequests, (std::vector<std::string>{"3 0 0", "1 0 0", "2 0 0", "17 0 0", "3 1 0", "4 1 1"}));
}

// A message is text and not a format: a %s or %n in it must come out unchanged, because no
// arguments stand behind it.
TEST_F(QELTest, TheLogTakesTheTextAsItIs) {
  LogCapture log;
  expectCases({
      {"KQEL_logMessage('100% done %s %n')", "ok"},
      {"KQEL_logMessage(nil) KQEL_logMessage(12)", "ok"},
      {"KQEL_vlogMessage('x', nil)", "Error in KQEL::vlogMessage (arg 2), expected 'va_list' got 'nil'"},
      {"KQEL_vlogMessage('x', KTEST_PACKED)", "Error in KQEL_vlogMessage (arg 2), expected 'va_list *' got 'KVector3 *'"},
      {"return swig_type(KQEL__fLog)", "ok: FILE *"},
      {"engine.KQEL__fLog = KQEL__fLog return swig_equals(KQEL__fLog, KQEL__fLog)", "ok: true"},
      {"engine.KQEL__fLog = KDisplay()", "Error in KQEL__fLog_set (arg 1), expected 'FILE *' got 'KDisplay *'"},
      {"engine.KQEL__fLog = 5", "Error in KQEL::_fLog (arg 1), expected 'FILE *' got 'number'"},
  });
  // Three messages were sent and two arrived: nil logs nothing, and the number 12 is turned into
  // text.
  EXPECT_EQ(log.entries(), (std::vector<std::string>{"100% done %s %n", "12"}));
}

TEST_F(QELTest, FactoriesOfSoundsAndVideos) {
  // Both factories travel as plain pointers, so the type index is all that tells them apart. That
  // is how the script's attempt to register the video factory for sounds gets refused.
  setPointer("soundFactory", reinterpret_cast<void *>(makeSound), kType_p_f_void__p_KSoundBase);
  setPointer("videoFactory", reinterpret_cast<void *>(makeVideo), kType_p_f_void__p_KVideoBase);
  expectCases({
      {"return KQEL_createKSound(), KQEL_createKVideo()", "ok: nil, nil"},
      {"KQEL_registerNewKSound(videoFactory)",
       "Error in KQEL_registerNewKSound (arg 1), expected 'KSoundBase *(*)(void)' got 'KVideoBase *(*)(void)'"},
      {"KQEL_registerNewKSound(soundFactory) sound = KQEL_createKSound() return swig_type(sound), KQEL_createKVideo()",
       "ok: KSoundBase *, nil"},
      {"KQEL_registerNewKVideo(videoFactory) video = KQEL_createKVideo() return swig_type(video)", "ok: KVideoBase *"},
  });
  // The same address coming back shows that the registered factory was called and that its result
  // reached the script unchanged.
  EXPECT_EQ(pointerOf("sound"), &g_madeSound);
  EXPECT_EQ(pointerOf("video"), &g_madeVideo);
  // Registering nil from a script takes the factories away again, and creation goes back to giving
  // nil.
  expectCases({{"KQEL_registerNewKSound(nil) KQEL_registerNewKVideo(nil) return KQEL_createKSound(), KQEL_createKVideo()",
                "ok: nil, nil"}});
}

// A file that can't be opened gives nil, while a nil name is an error. The class name is kept in a
// global so that the C++ side can read the text behind it further down.
TEST_F(QELTest, ObjectsFilesAndTheClassName) {
  expectCases({
      {"return swig_type(KQEL()), KQEL().createKWindow", "ok: KQEL *, nil"},
      {"return KQEL(1)", "Error in KQEL::KQEL expected 0..0 args, got 1"},
      {"return KQEL_openFile('no such file', 'rb')", "ok: nil"},
      {"return KQEL_openFile(nil, 'rb')", "Error in KQEL::openFile (arg 1), expected 'char const *' got 'nil'"},
      {"return KQEL_checkGameInstance(nil)", "Error in KQEL::checkGameInstance (arg 1), expected 'char const *' got 'nil'"},
      {"className = KQEL_getWindowClassName() return swig_type(className)", "ok: K_TCHAR *"},
  });
#ifndef _WIN32
  // Without the system's single-instance check the default name stays.
  expectCases({{"return KQEL_checkGameInstance('TestGame')", "ok: false"}});
  // The pointer was fetched before the instance check and is read after it, so a name written to
  // that place by the check would show here.
  EXPECT_STREQ(static_cast<const wchar_t *>(pointerOf("className")), L"__vaxel_default_wclass_");
#endif
}

// An archive manager that says when it is deleted.
class WatchedManager : public KResourceArchiveManager {
public:
  // The flag belongs to the caller and must outlive the manager, whose destructor writes to it.
  explicit WatchedManager(bool *lpDeleted) : _lpDeleted(lpDeleted) {}
  ~WatchedManager() override { *_lpDeleted = true; }
  KResourceArchive *createArchive() override { return nullptr; }

private:
  bool *_lpDeleted;
};

// This can't be a local of the test: the clean-up step is a lambda without captures, which can
// reach only variables of static lifetime.
bool g_bRendererStepRan = false;

// The clean-up ends the fonts, the archives and the image handlers, and
// leaves the renderer step of the engine's own clean-up alone.
TEST_F(QELTest, CleanupLeavesTheRendererAlone) {
  bool bManagerDeleted = false;
  // The test never deletes the manager itself. KQEL_cleanup has to do it, and the destructor
  // reports that through the flag.
  KResource::insertArchiveManager(new WatchedManager(&bManagerDeleted));
  KQEL::setCleanup(K_CLEANUP_RENDERER, [] { g_bRendererStepRan = true; });
  expectCases({{"KQEL_cleanup()", "ok"}});
  // The step is taken out again before the checks, so that no later clean-up in this process runs
  // it.
  KQEL::setCleanup(K_CLEANUP_RENDERER, nullptr);
  EXPECT_TRUE(bManagerDeleted);
  EXPECT_EQ(KTrueText::getLibrary(), nullptr);
  EXPECT_FALSE(g_bRendererStepRan);
}

// ---- KGame ----

class GameTest : public BindingTest {
protected:
  void SetUp() override {
    BindingTest::SetUp();
    // The window writes into the game's own list of calls, so the calls of both end up in one
    // sequence, in the order in which they happened.
    game._lpKWindow = new TestWindow(&game.calls);
  }

  TestGame game;
};

const char kEndFrameText[] =
    "Wrong arguments for overloaded function 'KGame_endFrame'\n  Possible C/C++ prototypes are:\n"
    "    endFrame(KGame *,bool)\n    endFrame(KGame *)\n";

// Every KGame_getGame call wraps the same game in a new userdata. That is why == gives false while
// swig_equals, which looks at the pointers, gives true. The 39 is the number of bound methods, so
// binding or removing one changes that row. A script can't create a game, as no global KGame
// exists.
TEST_F(GameTest, TheGameTravelsAsKGame) {
  expectCases({
      {"local g = KGame_getGame() return swig_type(g), g:getSafeGameName(), g:getGameName(), g:getGameVersion()",
       "ok: KGame *, TestGame, Test Game, 1.0"},
      {"return swig_equals(KGame_getGame(), KGame_getGame()), KGame_getGame() == KGame_getGame()", "ok: true, false"},
      {"local g = KGame_getGame() return swig_type(g:getKWindow()), swig_equals(g._lpKWindow, g:getKWindow())",
       "ok: KWindow *, true"},
      {"local g = KGame_getGame() return swig_type(g:getGraphics()), swig_type(g:getFonts()), "
       "swig_type(g:getBitmapFonts()), swig_type(g:getSamples())",
       "ok: KManagedGraphicList *, KManagedFontList *, KManagedBitmapFontList *, KManagedSampleList *"},
      {"return KGame_getGame().getGameName(nil)", "Error in getGameName (arg 1), expected 'KGame *' got 'nil'"},
      {"return KGame_getGame():getGameName(1)", "Error in getGameName expected 1..1 args, got 2"},
      {"return KGame_getGame().getGameName(KDisplay())",
       "Error in KGame_getGameName (arg 1), expected 'KGame *' got 'KDisplay *'"},
      // Not owned: a pointer setter takes the object from the script even when its type is refused.
      {"local g = KGame_getGame() g._lpKWindow = g:getGraphics()",
       "Error in KGame__lpKWindow_set (arg 2), expected 'KWindow *' got 'KManagedGraphicList *'"},
      {"local m = getmetatable(KGame_getGame()) local n = 0 for _ in pairs(m['.fn']) do n = n + 1 end "
       "return n, m['.get']._lpKWindow ~= nil, m['.set']._lpKWindow ~= nil",
       "ok: 39, true, true"},
      {"return KGame()", "[string \"return KGame()\"]:1: attempt to call global 'KGame' (a nil value)"},
  });
}

// The string table lives in the game and carries over from case to case. 'first' gets index 0 and
// 'second' index 1, and 1.9 is cut to 1. Removing 'first' moves 'second' down to index 0. Indices
// outside the table, such as -1, the count itself or 1e12, give nil, and a nil name adds or
// removes nothing.
TEST_F(GameTest, StringTableFromScripts) {
  expectCases({
      {"local g = KGame_getGame() g:setString('first', 'one') g:setString('second', 'two') "
       "return g:getStringCount(), g:getStringId(0), g:getStringId(1.9), g:getStringId(-1), g:getStringId(g:getStringCount())",
       "ok: 2, first, second, nil, nil"},
      {"local g = KGame_getGame() return g:getString('second'), g:getString('none'), g:getString(nil), "
       "g:getStringByIndex(0), g:getStringByIndex(2), g:getStringByIndex(1e12)",
       "ok: two, nil, nil, one, nil, nil"},
      {"local g = KGame_getGame() g:removeString('first') g:removeString(nil) g:setString(nil, 'x') "
       "return g:getStringCount(), g:getStringId(0), g:getTextEncoding()",
       "ok: 1, second, 0"},
      {"return KGame_getGame():getBuiltinString('BUILTIN_REPORT_QUIT') ~= nil, KGame_getGame():getBuiltinString(nil)",
       "ok: true, nil"},
      {"KGame_getGame():readStringTable(nil)", "Error in readStringTable (arg 2), expected 'char const *' got 'nil'"},
  });
}

// Leaving out the argument of endFrame equals passing true. The number 1 is no bool and fits no
// overload, whereas a nil game gets past the choice and fails at its own argument.
TEST_F(GameTest, FramesAndTime) {
  expectCases({
      {"local g = KGame_getGame() g:endFrame() g:endFrame(false) g:endFrame(true)", "ok"},
      {"KGame_getGame():endFrame(1)", kEndFrameText},
      {"KGame_getGame().endFrame()", kEndFrameText},
      {"KGame_getGame().endFrame(nil)", "Error in endFrame (arg 1), expected 'KGame *' got 'nil'"},
      {"local g = KGame_getGame() g:setTimeScale(0.5) return g:getTimeScale(), g:getTickCount(), g:getElapsedTime()",
       "ok: 0.5, 0, 0"},
      {"KGame_getGame():setTimeScale('x')", "Error in setTimeScale (arg 2), expected 'double' got 'string'"},
  });
  std::vector<std::string> flips;
  // The list holds other calls as well, so only the flips are kept. 14 is the length of
  // "flipBackBuffer", which leaves the arguments out of the comparison.
  for (const std::string &call : game.calls)
    if (call.compare(0, 14, "flipBackBuffer") == 0) flips.push_back(call);
  EXPECT_EQ(flips, (std::vector<std::string>{"flipBackBuffer(1, 1)", "flipBackBuffer(0, 1)", "flipBackBuffer(1, 1)"}));
}

// The composed path goes to a buffer of the binding's own: the script's
// string is never written, however large the size it gives.
TEST_F(GameTest, ComposePathNeverWritesTheScriptsString) {
  // Lua shares equal strings and treats them as unchangeable, so writing into b would alter
  // 'buffer' wherever else it's used. The sizes cover a negative one, which is refused, then 0, 5
  // and 2^40, the last with a base of 2000 characters. A nil buffer is accepted, a nil base is
  // not.
  expectCases({
      {"local b = 'buffer' KGame_composePath('base', 'rel', b, -1)", "number must not be negative"},
      {"local b = 'buffer' KGame_composePath('base', 'rel', b, 0) KGame_composePath('base', 'rel', b, 5) "
       "KGame_composePath(string.rep('a', 2000), 'rel', b, 2^40) KGame_composePath('base', 'rel', nil, 2^40) return b",
       "ok: buffer"},
      {"KGame_composePath(nil, 'rel', nil, 5)", "Error in KGame::composePath (arg 1), expected 'char const *' got 'nil'"},
      {"KGame_composePath('a', 'b', {}, 5)", "Error in KGame::composePath (arg 3), expected 'char *' got 'table'"},
      {"KGame_composePath('a', 'b', nil)", "Error in KGame::composePath expected 4..4 args, got 3"},
  });
}

// While the game is in a frame, a load or a handler, a script cannot run its
// life cycle again: every such call is refused with one line and reaches
// nothing. Outside them the calls reach the game.
TEST_F(GameTest, TheLifeCycleIsRefusedWhileTheGameIsBusy) {
  // One name for each guarded call; the loop below builds the expected log line from it.
  const char *const kRows[] = {"main", "initialize", "cleanup", "createGameWindow", "loadGame",
                               "run", "renderFrame", "unloadGame", "destroyGameWindow"};
  {
    // The game counts as busy for as long as this object lives, so the inner block sets where the
    // refusals end.
    KGameBusy busy(&game);
    LogCapture log;
    // A refused call still returns something a script can test: false from initialize and
    // loadGame, nil from createGameWindow. The renderFrame call with an extra argument fails on
    // its count before the busy check, so it logs no second refusal.
    expectCases({
        {"local g = KGame_getGame() g:main() g:cleanup() g:run() g:renderFrame() g:unloadGame() "
         "g:destroyGameWindow(g:getKWindow()) return g:initialize(), g:createGameWindow(), g:loadGame()",
         "ok: false, nil, false"},
        {"KGame_getGame():renderFrame(1)", "Error in renderFrame expected 1..1 args, got 2"},
    });
    // The window has to survive too, although the script handed it to destroyGameWindow.
    EXPECT_TRUE(game.calls.empty());
    EXPECT_NE(game.getKWindow(), nullptr);
    for (const char *lpszRow : kRows) {
      EXPECT_EQ(log.count(std::string("Lua: ") + lpszRow +
                          " is refused: the game is in a frame, a load or a handler, WARNING"),
                1)
          << lpszRow;
    }
    // Nine names with one line each make up the whole log, so nothing else was written.
    EXPECT_EQ(log.entries().size(), 9u);
  }
  // The guard is gone by now, so the same functions work again and the game records exactly these
  // two calls.
  expectCases({{"local g = KGame_getGame() g:renderFrame() return g:loadGame()", "ok: true"}});
  EXPECT_EQ(game.calls, (std::vector<std::string>{"renderFrame", "loadGame"}));
}

// Rows that end the program, open files or run the game's life cycle stay
// out of the fuzz and robustness runs, and only those.
TEST(FuzzSkipTest, TheRowsKeptOutOfTheFuzz) {
  // The sets must match exactly: a row that is missing fails the test, and so does one that was
  // added to the skip list without being named here.
  EXPECT_EQ(rowsKeptOutOfFuzz({"KQEL", "KGame"}),
            (std::set<std::string>{"KQEL KQEL_enableLog", "KQEL KQEL_openFile", "KQEL KQEL_cleanup",
                                   "KQEL KQEL_registerNewKSound", "KQEL KQEL_registerNewKVideo", "KQEL KQEL__renderer",
                                   "KQEL KQEL__fLog", "KGame main", "KGame run", "KGame initialize", "KGame cleanup",
                                   "KGame loadGame", "KGame unloadGame", "KGame createGameWindow", "KGame destroyGameWindow",
                                   "KGame abortOnFile", "KGame writeStringTable", "KGame enableCrashReporter"}));
}

// This test uses no fixture, because GameTest would bring a game with it. It therefore opens and
// closes its own Lua state.
TEST(GameAbsentTest, NoGameGivesNil) {
  lua_State *L = openTestState();
  EXPECT_EQ(runLua(L, "return KGame_getGame()"), "ok: nil");
  lua_close(L);
}

}  // namespace
