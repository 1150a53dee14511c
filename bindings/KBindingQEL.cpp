// The compatibility class KQEL: its static functions as module functions
// KQEL_name, its static members as the module variables KQEL__name, and an
// empty object from the constructor.
#include <string.h>
#include <wchar.h>

#include "bindings/KBindingTables.h"
#include "bindings/KBindingTypes.h"
#include "core/Erenderer.h"
#include "core/KQEL.h"
#include "image/KImage.h"
#include "resource/KResource.h"
#include "text/KTrueText.h"

// Turns script calls on KQEL into calls of static engine functions, filling in default arguments
// and platform differences on the way. Overloaded functions keep one row per argument count, and
// runDispatcher runs the row that fits or raises the listed prototypes as the error. Variables
// share one function for reading and writing, chosen by c.bSet. What they reach are static
// members, so every Lua state in the process sees the same values.
#define T(name) KBindingType(kType_p_##name)

namespace {

// The class name of the game window. The single-instance check that makes
// the game's own name exists only on Windows; elsewhere the default stays.
const wchar_t *windowClassName() {
#ifdef _WIN32
  return KQEL::getWindowClassName();
#else
  // Static, so the pointer handed to the script stays valid after the call returns.
  static const wchar_t kDefaultName[] = L"__vaxel_default_wclass_";
  return kDefaultName;
#endif
}

// The result is passed to the script unchanged. Outside Windows the name is ignored and the answer
// is false for every name, so a script there cannot learn from it whether another copy is running.
bool checkGameInstance(const char *lpszName) {
#ifdef _WIN32
  return KQEL::checkGameInstance(lpszName);
#else
  (void)lpszName;
  return false;
#endif
}

// Scripts hold such functions as plain pointers, and the two register rows cast them back to these
// types. The signatures must stay in step with the type strings in those rows, since the cast
// itself checks nothing.
typedef KSoundBase *(*KSoundFactory)();
typedef KVideoBase *(*KVideoFactory)();

// The variants differ in argument count, so at most one can match a call: three texts run the
// first row with false for the flag, four arguments run the second. A nil text still passes the
// dispatcher's trial; the chosen row then refuses it with its own message, not with the list of
// prototypes.
const KBindingRow kEnableLogVariants[] = {
    kStatic("KQEL", "enableLog", {kText("char const *", kArgNotNil), kText("char const *", kArgNotNil), kText("char const *", kArgNotNil)},
            kNoResult, [](KBindingCall &c) { KQEL::enableLog(c.a[0].s, c.a[1].s, c.a[2].s, false); }),
    kStatic("KQEL", "enableLog",
            {kText("char const *", kArgNotNil), kText("char const *", kArgNotNil), kText("char const *", kArgNotNil), kBool()},
            kNoResult, [](KBindingCall &c) { KQEL::enableLog(c.a[0].s, c.a[1].s, c.a[2].s, c.a[3].b); }),
    kEnd};

// Missing flags count as false. createKWindow(r, true) has two arguments, so the second row runs
// and passes true and false. A flag must be a Lua boolean: a 1 in its place fits no row and raises
// the prototype text.
const KBindingRow kCreateWindowVariants[] = {
    kStatic("KQEL", "createKWindow", {kLong("Erenderer")}, kResultPointerTo(T(KWindow)),
            [](KBindingCall &c) { c.r.p = KQEL::createKWindow((Erenderer)c.a[0].n, false, false); }),
    kStatic("KQEL", "createKWindow", {kLong("Erenderer"), kBool()}, kResultPointerTo(T(KWindow)),
            [](KBindingCall &c) { c.r.p = KQEL::createKWindow((Erenderer)c.a[0].n, c.a[1].b, false); }),
    kStatic("KQEL", "createKWindow", {kLong("Erenderer"), kBool(), kBool()}, kResultPointerTo(T(KWindow)),
            [](KBindingCall &c) { c.r.p = KQEL::createKWindow((Erenderer)c.a[0].n, c.a[1].b, c.a[2].b); }),
    kEnd};

// Takes no arguments; the functions and variables of KQEL are reached through the module and do
// not need this object.
const KBindingRow kQELNew = kConstructor("KQEL", T(KQEL), "KQEL::KQEL", {}, [](KBindingCall &c) { c.r.p = new KQEL; });

}  // namespace

// Order within the table does not matter for lookup, as each row is stored in the engine table
// under its own name, but kEnd must stay last because storeCommands walks until it meets it.
const KBindingRow kQELCommands[] = {
    kNoFuzz(kOverload(kEnableLogVariants, "Wrong arguments for overloaded function 'KQEL_enableLog'\n  Possible C/C++ prototypes are:\n"
                                          "    enableLog(char const *,char const *,char const *,bool)\n"
                                          "    KQEL::enableLog(char const *,char const *,char const *)\n")),
    // The text is the message itself, never a format; nil logs nothing.
    kStatic("KQEL", "logMessage", {kText()}, kNoResult,
            [](KBindingCall &c) {
              // A call with nil passes the type check and returns quietly, so scripts may log a
              // value that is not set.
              if (c.a[0].s) KQEL::logMessage("%s", c.a[0].s);
            }),
    // No binding makes a va_list: the checks are all that can run.
    kStatic("KQEL", "vlogMessage", {kText(), kRecord("va_list", T(va_list), sizeof(va_list))}, kNoResult, [](KBindingCall &) {}),
    kStatic("KQEL", "checkGameInstance", {kText("char const *", kArgNotNil)}, kResultBoolean,
            [](KBindingCall &c) { c.r.b = checkGameInstance(c.a[0].s); }),
    kOverload(kCreateWindowVariants,
              "Wrong arguments for overloaded function 'KQEL_createKWindow'\n  Possible C/C++ prototypes are:\n"
              "    createKWindow(Erenderer,bool,bool)\n    createKWindow(Erenderer,bool)\n    KQEL::createKWindow(Erenderer)\n"),
    kStatic("KQEL", "createKGraphic", {}, kResultPointerTo(T(KGraphic)), [](KBindingCall &c) { c.r.p = KQEL::createKGraphic(); }),
    kStatic("KQEL", "createKBatch", {}, kResultPointerTo(T(KBatch)), [](KBindingCall &c) { c.r.p = KQEL::createKBatch(); }),
    kStatic("KQEL", "createKPixelShader", {}, kResultPointerTo(T(KPixelShader)),
            [](KBindingCall &c) { c.r.p = KQEL::createKPixelShader(); }),
    // Opaque: scripts hold the wide text but cannot read it.
    kStatic("KQEL", "getWindowClassName", {}, kResultPointerTo(T(K_TCHAR)),
            [](KBindingCall &c) { c.r.p = const_cast<wchar_t *>(windowClassName()); }),
    kNoFuzz(kStatic("KQEL", "openFile", {kText("char const *", kArgNotNil), kText("char const *", kArgNotNil)},
                   kResultPointerTo(T(FILE)), [](KBindingCall &c) { c.r.p = KQEL::openFile(c.a[0].s, c.a[1].s); })),
    kNoFuzz(kStatic("KQEL", "registerNewKSound", {kPointer("KSoundBase *(*)(void)", T(f_void__p_KSoundBase))}, kNoResult,
                   [](KBindingCall &c) { KQEL::registerNewKSound(reinterpret_cast<KSoundFactory>(c.a[0].p)); })),
    kStatic("KQEL", "createKSound", {}, kResultPointerTo(T(KSoundBase)), [](KBindingCall &c) { c.r.p = KQEL::createKSound(); }),
    kNoFuzz(kStatic("KQEL", "registerNewKVideo", {kPointer("KVideoBase *(*)(void)", T(f_void__p_KVideoBase))}, kNoResult,
                   [](KBindingCall &c) { KQEL::registerNewKVideo(reinterpret_cast<KVideoFactory>(c.a[0].p)); })),
    kStatic("KQEL", "createKVideo", {}, kResultPointerTo(T(KVideoBase)), [](KBindingCall &c) { c.r.p = KQEL::createKVideo(); }),
    kStatic("KQEL", "getGameWindow", {}, kResultPointerTo(T(KWindow)), [](KBindingCall &c) { c.r.p = KQEL::getGameWindow(); }),
    // Fonts, archives and image handlers, in this order; the renderer stays.
    kNoFuzz(kStatic("KQEL", "cleanup", {}, kNoResult,
                   [](KBindingCall &) {
                     KTrueText::cleanup();
                     KResource::cleanup();
                     KImage::unregisterHandlers();
                   })),
    kEnd};

// Variables have no object argument, so the new value is c.a[0], where an attribute would have it
// in c.a[1]. A getter runs with no arguments at all, which leaves c.a[0] unset; it may be read
// only when c.bSet is true.
const KBindingRow kQELVariables[] = {
    kNoFuzz(kVariable("KQEL", "_renderer", kLong("Erenderer"), kResultNum,
                     [](KBindingCall &c) {
                       // The enum crosses to Lua as a plain number in both directions.
                       if (c.bSet) KQEL::_renderer = (Erenderer)c.a[0].n;
                       else c.r.d = KQEL::_renderer;
                     })),
    // The script's file is the log from then on; nothing is given up. Other
    // threads write the log under its lock, which the store takes too.
    kNoFuzz(kVariable("KQEL", "_fLog", kPointer("FILE *", T(FILE)), kResultPointerTo(T(FILE)),
                     [](KBindingCall &c) {
                       if (c.bSet) KQEL::setLogFile(c.arg<FILE>(0));
                       else c.r.p = KQEL::_fLog;
                     })),
    kVariable("KQEL", "_szFileNameBuf", kText("char [K_MAXPATH]"), kResultString,
              [](KBindingCall &c) {
                if (!c.bSet) {
                  // The script receives a Lua string copied from the buffer, so later changes to
                  // the buffer do not reach it.
                  c.r.s = KQEL::_szFileNameBuf;
                  return;
                }
                // Assigning nil empties the buffer, because strncpy must not be given a null
                // source.
                const char *lpszText = c.a[0].s ? c.a[0].s : "";
                // Copies at most one byte less than the buffer holds and fills the rest with
                // zeros. strncpy writes no terminator when the text is as long as the limit, so
                // the next line sets the last byte. In a buffer of 260 bytes, a text of 300
                // characters would be cut to 259. sizeof gives the full size only while
                // _szFileNameBuf is an array.
                strncpy(KQEL::_szFileNameBuf, lpszText, sizeof(KQEL::_szFileNameBuf) - 1);
                KQEL::_szFileNameBuf[sizeof(KQEL::_szFileNameBuf) - 1] = 0;
              }),
    kEnd};

// The method and attribute tables are null because the static functions and variables are
// registered with the module, not with the class.
swig_lua_class g_classKQEL = {"KQEL", T(KQEL), &kQELNew, KBindingDeleteObject, nullptr, nullptr, {}, {"KObjectBase *"}};
