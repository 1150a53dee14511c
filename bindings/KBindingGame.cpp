// The application object KGame: scripts reach the one game object through
// KGame_getGame, always as KGame *, so its virtual operations land in the
// game's own class.
#include "bindings/KBindingTables.h"
#include "bindings/KBindingTypes.h"
#include "core/KQEL.h"
#include "ui/KGame.h"

#define T(name) KBindingType(kType_p_##name)

namespace {

KGame *game(KBindingCall &c) { return c.object<KGame>(); }

// A method of the game: every row names the class and the object's type.
constexpr KBindingRow gameMethod(const char *lpszName, std::initializer_list<KBindingArg> args, KBindingResult result,
                                 KBindingReach lpReach) {
  return kMethod("KGame", T(KGame), lpszName, args, result, lpReach);
}

constexpr KBindingArg kNotNilText = kText("char const *", kArgNotNil);

// The life cycle (a frame, the load, the teardown, the window) is not run
// from a script while the game is inside one of its steps: a nested frame or
// unload would free what that step holds, the running script among it.
bool lifeCycleRefused(KBindingCall &c) {
  if (!game(c)->isBusy()) return false;
  KQEL::logMessage("Lua: %s is refused: the game is in a frame, a load or a handler, WARNING", c.lpRow->lpszName);
  return true;
}

#define LIFE_CYCLE(body)            \
  [](KBindingCall &c) {             \
    if (!lifeCycleRefused(c)) body; \
  }

// The short form flips with the flag true, whatever the C++ default.
const KBindingRow kEndFrameVariants[] = {
    gameMethod("endFrame", {}, kNoResult, [](KBindingCall &c) { game(c)->endFrame(true); }),
    gameMethod("endFrame", {kBool()}, kNoResult, [](KBindingCall &c) { game(c)->endFrame(c.a[1].b); }),
    kEnd};

const KBindingRow kGameMethods[] = {
    kNoFuzz(gameMethod("main", {}, kNoResult, LIFE_CYCLE(game(c)->main()))),
    kNoFuzz(gameMethod("initialize", {}, kResultBoolean, LIFE_CYCLE(c.r.b = game(c)->initialize()))),
    kNoFuzz(gameMethod("cleanup", {}, kNoResult, LIFE_CYCLE(game(c)->cleanup()))),
    gameMethod("getGameName", {}, kResultString, [](KBindingCall &c) { c.r.s = game(c)->getGameName(); }),
    gameMethod("getSafeGameName", {}, kResultString, [](KBindingCall &c) { c.r.s = game(c)->getSafeGameName(); }),
    gameMethod("getSafeDeveloperName", {}, kResultString, [](KBindingCall &c) { c.r.s = game(c)->getSafeDeveloperName(); }),
    gameMethod("getGameVersion", {}, kResultString, [](KBindingCall &c) { c.r.s = game(c)->getGameVersion(); }),
    kNoFuzz(gameMethod("createGameWindow", {}, kResultPointerTo(T(KWindow)), LIFE_CYCLE(c.r.p = game(c)->createGameWindow()))),
    kNoFuzz(gameMethod("loadGame", {}, kResultBoolean, LIFE_CYCLE(c.r.b = game(c)->loadGame()))),
    kNoFuzz(gameMethod("run", {}, kNoResult, LIFE_CYCLE(game(c)->run()))),
    gameMethod("renderFrame", {}, kNoResult, LIFE_CYCLE(game(c)->renderFrame())),
    kNoFuzz(gameMethod("unloadGame", {}, kNoResult, LIFE_CYCLE(game(c)->unloadGame()))),
    kNoFuzz(gameMethod("destroyGameWindow", {kPointer("KWindow *", T(KWindow))}, kNoResult,
                      LIFE_CYCLE(game(c)->destroyGameWindow(c.arg<KWindow>(1))))),
    kNoFuzz(gameMethod("enableCrashReporter", {kBool(), kText()}, kNoResult,
                      [](KBindingCall &c) { game(c)->enableCrashReporter(c.a[1].b, c.a[2].s); })),
    gameMethod("getStateFolder", {}, kResultString, [](KBindingCall &c) { c.r.s = game(c)->getStateFolder(); }),
    // The outcome of the two table operations stays with the game.
    gameMethod("readStringTable", {kNotNilText}, kNoResult, [](KBindingCall &c) { game(c)->readStringTable(c.a[1].s); }),
    kNoFuzz(gameMethod("writeStringTable", {kNotNilText}, kNoResult, [](KBindingCall &c) { game(c)->writeStringTable(c.a[1].s); })),
    gameMethod("getTextEncoding", {}, kResultNum, [](KBindingCall &c) { c.r.d = game(c)->getTextEncoding(); }),
    gameMethod("getStringCount", {}, kResultNum, [](KBindingCall &c) { c.r.d = game(c)->getStringCount(); }),
    gameMethod("getStringId", {kLong()}, kResultString, [](KBindingCall &c) { c.r.s = game(c)->getStringId(c.a[1].n); }),
    // A game's override need not take a null identifier: nil finds nothing.
    gameMethod("getString", {kText()}, kResultString,
               [](KBindingCall &c) { c.r.s = c.a[1].s ? game(c)->getString(c.a[1].s) : nullptr; }),
    gameMethod("getStringByIndex", {kLong()}, kResultString, [](KBindingCall &c) { c.r.s = game(c)->getStringByIndex(c.a[1].n); }),
    gameMethod("getBuiltinString", {kText()}, kResultString,
               [](KBindingCall &c) { c.r.s = c.a[1].s ? game(c)->getBuiltinString(c.a[1].s) : nullptr; }),
    gameMethod("setString", {kText(), kText()}, kNoResult, [](KBindingCall &c) { game(c)->setString(c.a[1].s, c.a[2].s); }),
    gameMethod("removeString", {kText()}, kNoResult, [](KBindingCall &c) { game(c)->removeString(c.a[1].s); }),
    gameMethod("getKWindow", {}, kResultPointerTo(T(KWindow)), [](KBindingCall &c) { c.r.p = game(c)->_lpKWindow; }),
    gameMethod("resetFrameLoop", {}, kNoResult, [](KBindingCall &c) { game(c)->resetFrameLoop(); }),
    gameMethod("beginFrame", {}, kNoResult, [](KBindingCall &c) { game(c)->beginFrame(); }),
    gameMethod("getTimeScale", {}, kResultNum, [](KBindingCall &c) { c.r.d = game(c)->getTimeScale(); }),
    gameMethod("setTimeScale", {kDouble()}, kNoResult, [](KBindingCall &c) { game(c)->setTimeScale(c.a[1].d); }),
    gameMethod("getElapsedTime", {}, kResultNum, [](KBindingCall &c) { c.r.d = game(c)->getElapsedTime(); }),
    gameMethod("getTickCount", {}, kResultNum, [](KBindingCall &c) { c.r.d = game(c)->getTickCount(); }),
    kOverload(kEndFrameVariants, "Wrong arguments for overloaded function 'KGame_endFrame'\n  Possible C/C++ prototypes are:\n"
                                 "    endFrame(KGame *,bool)\n    endFrame(KGame *)\n"),
    gameMethod("onEndFrame", {}, kNoResult, [](KBindingCall &c) { game(c)->onEndFrame(); }),
    gameMethod("getGraphics", {}, kResultPointerTo(T(KManagedGraphicList)), [](KBindingCall &c) { c.r.p = game(c)->getGraphics(); }),
    gameMethod("getFonts", {}, kResultPointerTo(T(KManagedFontList)), [](KBindingCall &c) { c.r.p = game(c)->getFonts(); }),
    gameMethod("getBitmapFonts", {}, kResultPointerTo(T(KManagedBitmapFontList)),
               [](KBindingCall &c) { c.r.p = game(c)->getBitmapFonts(); }),
    gameMethod("getSamples", {}, kResultPointerTo(T(KManagedSampleList)), [](KBindingCall &c) { c.r.p = game(c)->getSamples(); }),
    kNoFuzz(gameMethod("abortOnFile", {kNotNilText}, kNoResult, [](KBindingCall &c) { game(c)->abortOnFile(c.a[1].s); })),
    kEnd};

const KBindingRow kGameAttributes[] = {
    kAttribute("KGame", T(KGame), "_lpKWindow", kPointer("KWindow *", T(KWindow)), kResultPointerTo(T(KWindow)),
               [](KBindingCall &c) {
                 if (c.bSet) game(c)->_lpKWindow = c.arg<KWindow>(1);
                 else c.r.p = game(c)->_lpKWindow;
               }),
    kEnd};

// The composed path goes into a buffer of the binding's own, never into the
// script's string, and is dropped: the size only bounds the work.
void composePath(KBindingCall &c) {
  size_t nSize = c.a[3].z;
  if (!nSize) return;
  char szPath[K_MAXPATH_UTF8];
  if (nSize > sizeof(szPath)) nSize = sizeof(szPath);
  KGame::composePath(c.a[0].s, c.a[1].s, szPath, (int32_t)nSize);
}

}  // namespace

const KBindingRow kGameCommands[] = {
    kStatic("KGame", "getGame", {}, kResultPointerTo(T(KGame)), [](KBindingCall &c) { c.r.p = KGame::getGame(); }),
    kStatic("KGame", "composePath", {kNotNilText, kNotNilText, kText("char *"), kSize()}, kNoResult, composePath),
    kEnd};

swig_lua_class g_classKGame = {"KGame", T(KGame), nullptr, KBindingDeleteObject, kGameMethods, kGameAttributes, {}, {"KObjectBase *"}};
