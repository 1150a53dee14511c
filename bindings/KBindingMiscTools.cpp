// The system tools KMiscTools: its static operations as the module functions
// KMiscTools_name, and an object from the constructor whose collection runs
// no engine clean-up.
#include <stdint.h>
#include <string.h>

#include "bindings/KBindingEvent.h"
#include "bindings/KBindingTables.h"
#include "bindings/KBindingTypes.h"
#include "core/KMiscTools.h"
#include "core/KMiscToolsWindow.h"
#include "core/KQEL.h"

// Pastes the name onto kType_p_, so T(KMiscTools) becomes KBindingType(kType_p_KMiscTools). A name
// with no such constant does not compile.
#define T(name) KBindingType(kType_p_##name)

namespace {

// Builds the row of one static operation, for the command table and the overload variants alike.
// The reach function finds its arguments in c.a, counted from 0 in the order of args, and leaves
// its result in the field of c.r that fits the declared kind: d for a number, s for a string, b
// for a boolean, p for an object. Changing a declared argument or result therefore means changing
// the reach function with it.
constexpr KBindingRow tool(const char *lpszName, std::initializer_list<KBindingArg> args, KBindingResult result,
                           KBindingReach lpReach) {
  // The class name is fixed here, so that each row belongs to KMiscTools without repeating it.
  return kStatic("KMiscTools", lpszName, args, result, lpReach);
}

// Shared by both enumerateFolder variants, so that they declare the callback with the same type.
// The value arrives as the untyped c.a[1].p and is cast to enumProc only at the call.
constexpr KBindingArg kEnumProc = kPointer("enumProc", T(f_p_q_const__char_bool_p_void__bool));

// A path operation given nil names no file: it fails without reaching the system.
bool pathTest(const char *lpszPath, bool (*lpOperation)(const char *)) { return lpszPath && lpOperation(lpszPath); }

// The text goes into a copy of the binding's own, never into the script's
// string, and the outcome is dropped.
void cleanPath(KBindingCall &c) {
  // A nil argument arrives as a null pointer, which strncpy must not be given.
  if (!c.a[0].s) return;
  char szPath[K_MAXPATH_UTF8];
  // Copies at most one byte less than the buffer holds; a longer path is cut there.
  strncpy(szPath, c.a[0].s, sizeof(szPath) - 1);
  // strncpy writes no terminator when the source fills the whole count, so the last byte is set by
  // hand.
  szPath[sizeof(szPath) - 1] = 0;
  KMiscTools::cleanPath(szPath);
}

// The path is written into the binding's own buffer (the bindings run on the
// main thread only) and reaches the script as its result; the size, capped to
// that buffer, bounds it. A size of 0 leaves no room: no call, the empty text.
char g_szPathInBuffer[K_MAXPATH_UTF8];

// The script's second argument is declared to keep the three-argument form, but c.a[1] is never
// read: the script's text is not written to, and the path comes back only as the result.
void makeFilePathInBuffer(KBindingCall &c) {
  size_t nSize = c.a[2].z;
  // Emptied before anything else, so that a size of 0 gives the empty text and not the path left
  // by the previous call.
  g_szPathInBuffer[0] = 0;
  // The cap comes before the call, so the callee is never told of more room than there is. A
  // smaller size passes through unchanged: 16 stays 16 and limits the path to that much of the
  // buffer.
  if (nSize > sizeof(g_szPathInBuffer)) nSize = sizeof(g_szPathInBuffer);
  if (nSize) KMiscTools::makeFilePathInBuffer(c.a[0].s, g_szPathInBuffer, nSize);
  // The pointer is read after this function has returned, which is why the buffer is static and
  // not a local. The next call overwrites it.
  c.r.s = g_szPathInBuffer;
}

// The body goes only when the bytes known at it cover the length; otherwise
// the request fails at once, as one that cannot start. A nil body sends
// nothing, whatever the length.
void postWithBody(KBindingCall &c, const char *lpszOutputFile) {
  // The argument places are fixed for both doHttpPost variants: request, address, body, length.
  // The optional output file comes in as a parameter because only the longer variant has it.
  int32_t nRequestId = c.a[0].n;
  const void *lpBody = c.a[2].p;
  // With a nil body the length becomes 0 whatever the script gave, so the check below compares 0
  // with 0 and the request goes out without a body.
  size_t nLength = lpBody ? c.a[3].z : 0;
  // The body is c.a[2] but Lua argument 3, since Lua counts its arguments from 1.
  size_t nKnown = lpBody ? KBindingKnownBytes(c.L, 3) : 0;
  // A length of 100 with 64 known bytes is refused, as the send would read past the known bytes. A
  // length of 64 with 100 known bytes passes, and 64 are sent.
  if (nLength > nKnown) {
    // The casts make both sizes match %llu whatever the width of size_t on the platform.
    KQEL::logMessage("HTTP: request %d has a body of %llu known bytes, shorter than its length %llu, ERROR", nRequestId,
                     (unsigned long long)nKnown, (unsigned long long)nLength);
    // The failure carries the script's own request number, so that whoever receives the result can
    // tell which request it answers.
    KHttpResult failure = {K_HTTP_FAILED, nRequestId, 0, nullptr, 0};
    kDispatchHttpResult(failure);
    // Without this return the request would still be sent after its failure had been reported.
    return;
  }
  // Passes the length the script asked for, not the known size, which may be larger.
  KMiscTools::doHttpPost(nRequestId, c.a[1].s, lpBody, nLength, lpszOutputFile);
}

// ---- Dispatchers: the shorter variant supplies the final value ----

const KBindingRow kPauseVariants[] = {
    tool("pause", {kLong()}, kNoResult, [](KBindingCall &c) { KMiscTools::pause(c.a[0].n, false); }),
    tool("pause", {kLong(), kBool()}, kNoResult, [](KBindingCall &c) { KMiscTools::pause(c.a[0].n, c.a[1].b); }),
    kEnd};

// The one-argument form passes false, unlike launchURL below, whose short form passes true.
const KBindingRow kLaunchFileVariants[] = {
    tool("launchFile", {kText()}, kNoResult, [](KBindingCall &c) { KMiscTools::launchFile(c.a[0].s, false); }),
    tool("launchFile", {kText(), kBool()}, kNoResult, [](KBindingCall &c) { KMiscTools::launchFile(c.a[0].s, c.a[1].b); }),
    kEnd};

// A page opens maximised unless the script says otherwise.
const KBindingRow kLaunchURLVariants[] = {
    tool("launchURL", {kText()}, kNoResult, [](KBindingCall &c) { KMiscTools::launchURL(c.a[0].s, true); }),
    tool("launchURL", {kText(), kBool()}, kNoResult, [](KBindingCall &c) { KMiscTools::launchURL(c.a[0].s, c.a[1].b); }),
    kEnd};

// The short form passes null for the third argument, the same value a nil there gives in the long
// form.
const KBindingRow kHttpGetVariants[] = {
    tool("doHttpGet", {kLong(), kText()}, kNoResult, [](KBindingCall &c) { KMiscTools::doHttpGet(c.a[0].n, c.a[1].s, nullptr); }),
    tool("doHttpGet", {kLong(), kText(), kText()}, kNoResult,
         [](KBindingCall &c) { KMiscTools::doHttpGet(c.a[0].n, c.a[1].s, c.a[2].s); }),
    kEnd};

// Both forms go through postWithBody, so the length check holds with or without an output file.
// The body must stay the third argument and the length the fourth, because that function reads
// them by position.
const KBindingRow kHttpPostVariants[] = {
    tool("doHttpPost", {kLong(), kText(), kVoid("void const *", kArgVoidLate), kSize()}, kNoResult,
         [](KBindingCall &c) { postWithBody(c, nullptr); }),
    tool("doHttpPost", {kLong(), kText(), kVoid("void const *", kArgVoidLate), kSize(), kText()}, kNoResult,
         [](KBindingCall &c) { postWithBody(c, c.a[4].s); }),
    kEnd};

// Follows doHttpGet: the short form supplies null as the third argument, and no body is taken.
const KBindingRow kHttpDeleteVariants[] = {
    tool("doHttpDelete", {kLong(), kText()}, kNoResult,
         [](KBindingCall &c) { KMiscTools::doHttpDelete(c.a[0].n, c.a[1].s, nullptr); }),
    tool("doHttpDelete", {kLong(), kText(), kText()}, kNoResult,
         [](KBindingCall &c) { KMiscTools::doHttpDelete(c.a[0].n, c.a[1].s, c.a[2].s); }),
    kEnd};

// No binding makes folder callbacks: a script passes nil and nothing is listed.
const KBindingRow kEnumerateFolderVariants[] = {
    tool("enumerateFolder", {kText(), kEnumProc}, kNoResult,
         [](KBindingCall &c) {
           // The null stands for the user pointer that this form leaves out.
           KMiscTools::enumerateFolder(c.a[0].s, reinterpret_cast<enumProc>(c.a[1].p), nullptr);
         }),
    tool("enumerateFolder", {kText(), kEnumProc, kVoid("void *", kArgVoidLate)}, kNoResult,
         [](KBindingCall &c) {
           // The user pointer is handed on as it came; nothing here reads what it points to.
           KMiscTools::enumerateFolder(c.a[0].s, reinterpret_cast<enumProc>(c.a[1].p), c.a[2].p);
         }),
    kEnd};

// Takes no arguments and makes the object on the heap. The class entry at the end refers to this
// row, and pairs it with the function that deletes the object.
const KBindingRow kMiscToolsNew =
    kConstructor("KMiscTools", T(KMiscTools), "KMiscTools", {}, [](KBindingCall &c) { c.r.p = new KMiscTools(); });

}  // namespace

// Holds 39 rows before kEnd, the count that the "system tools" group states in KBindingGroups.cpp,
// so adding or removing a row means changing that number too. An overloaded operation takes one
// row, however many variants it has. The path tests give false for nil, and renameFile needs both
// names before it calls the engine. getLocalTime returns a new heap copy that is declared as owned
// by the script. The cast in getMilliseconds turns a clock value of -1 into 4294967295.
const KBindingRow kMiscToolsCommands[] = {
    tool("initMiscTools", {}, kNoResult, [](KBindingCall &) { KMiscTools::initMiscTools(); }),
    tool("initMillisecond", {}, kNoResult, [](KBindingCall &) { KMiscTools::initMillisecond(); }),
    tool("setFileSource", {kBool()}, kNoResult, [](KBindingCall &) {}),
    tool("cleanPath", {kText("char *")}, kNoResult, cleanPath),
    tool("makeFilePath", {kText()}, kResultString, [](KBindingCall &c) { c.r.s = KMiscTools::makeFilePath(c.a[0].s); }),
    tool("makeFilePathInBuffer", {kText(), kText("char *"), kSize()}, kResultString, makeFilePathInBuffer),
    tool("getGameFolder", {}, kResultString, [](KBindingCall &c) { c.r.s = KMiscTools::getGameFolder(); }),
    tool("getUserFolder", {}, kResultString, [](KBindingCall &c) { c.r.s = KMiscTools::getUserFolder(); }),
    tool("getPreferencesFolder", {}, kResultString, [](KBindingCall &c) { c.r.s = KMiscTools::getPreferencesFolder(); }),
    tool("getUserName", {}, kResultString, [](KBindingCall &c) { c.r.s = KMiscTools::getUserName(); }),
    tool("getOSVersion", {}, kResultString, [](KBindingCall &c) { c.r.s = KMiscTools::getOSVersion(); }),
    // The clock's 32 bits read as unsigned: never negative, wrapping at 2^32.
    tool("getMilliseconds", {}, kResultNum, [](KBindingCall &c) { c.r.d = (uint32_t)KMiscTools::getMilliseconds(); }),
    tool("getSeedValue", {}, kResultNum, [](KBindingCall &c) { c.r.d = KMiscTools::getSeedValue(); }),
    tool("getYear", {}, kResultNum, [](KBindingCall &c) { c.r.d = KMiscTools::getYear(); }),
    tool("getLocalTime", {}, kResult(kResultOwned, T(KMiscToolsTime)),
         [](KBindingCall &c) { c.r.p = new KMiscToolsTime(KMiscTools::getLocalTime()); }),
    kNoFuzz(kOverload(kPauseVariants, "Wrong arguments for overloaded function 'KMiscTools_pause'\n  Possible C/C++ prototypes are:\n"
                                      "    pause(long,bool)\n    KMiscTools::pause(long)\n")),
    kNoFuzz(kOverload(kLaunchFileVariants,
                      "Wrong arguments for overloaded function 'KMiscTools_launchFile'\n  Possible C/C++ prototypes are:\n"
                      "    launchFile(char const *,bool)\n    KMiscTools::launchFile(char const *)\n")),
    kNoFuzz(kOverload(kLaunchURLVariants,
                      "Wrong arguments for overloaded function 'KMiscTools_launchURL'\n  Possible C/C++ prototypes are:\n"
                      "    launchURL(char const *,bool)\n    KMiscTools::launchURL(char const *)\n")),
    kNoFuzz(kOverload(kHttpGetVariants,
                      "Wrong arguments for overloaded function 'KMiscTools_doHttpGet'\n  Possible C/C++ prototypes are:\n"
                      "    doHttpGet(long,char const *,char const *)\n    KMiscTools::doHttpGet(long,char const *)\n")),
    kNoFuzz(kOverload(kHttpPostVariants,
                      "Wrong arguments for overloaded function 'KMiscTools_doHttpPost'\n  Possible C/C++ prototypes are:\n"
                      "    doHttpPost(long,char const *,void const *,size_t,char const *)\n"
                      "    KMiscTools::doHttpPost(long,char const *,void const *,size_t)\n")),
    kNoFuzz(kOverload(kHttpDeleteVariants,
                      "Wrong arguments for overloaded function 'KMiscTools_doHttpDelete'\n  Possible C/C++ prototypes are:\n"
                      "    doHttpDelete(long,char const *,char const *)\n    KMiscTools::doHttpDelete(long,char const *)\n")),
    kNoFuzz(tool("messageBox", {kText(), kText()}, kNoResult,
                 [](KBindingCall &c) { KMiscTools::messageBox(c.a[0].s, c.a[1].s); })),
    kNoFuzz(tool("alertBox", {kText(), kText(), kText(), kText()}, kResultNum,
                 [](KBindingCall &c) { c.r.d = KMiscTools::alertBox(c.a[0].s, c.a[1].s, c.a[2].s, c.a[3].s); })),
    tool("signalUser", {}, kNoResult, [](KBindingCall &) { KMiscTools::signalUser(); }),
    kNoFuzz(tool("playBackgroundMusic", {kText(), kLong(), kBool(), kBool()}, kNoResult,
                 [](KBindingCall &c) { KMiscTools::playBackgroundMusic(c.a[0].s, c.a[1].n, c.a[2].b, c.a[3].b); })),
    tool("setBackgroundMusicVolume", {kLong()}, kNoResult, [](KBindingCall &c) { KMiscTools::setBackgroundMusicVolume(c.a[0].n); }),
    tool("stopBackgroundMusic", {}, kNoResult, [](KBindingCall &) { KMiscTools::stopBackgroundMusic(); }),
    tool("isBackgroundMusicPlaying", {}, kResultBoolean, [](KBindingCall &c) { c.r.b = KMiscTools::isBackgroundMusicPlaying(); }),
    kNoFuzz(tool("createDirectory", {kText()}, kResultBoolean,
                 [](KBindingCall &c) { c.r.b = pathTest(c.a[0].s, KMiscTools::createDirectory); })),
    tool("fileExists", {kText()}, kResultBoolean, [](KBindingCall &c) { c.r.b = pathTest(c.a[0].s, KMiscTools::fileExists); }),
    kNoFuzz(tool("removeFile", {kText()}, kResultBoolean,
                 [](KBindingCall &c) { c.r.b = pathTest(c.a[0].s, KMiscTools::removeFile); })),
    kNoFuzz(tool("renameFile", {kText(), kText()}, kResultBoolean,
                 [](KBindingCall &c) { c.r.b = c.a[0].s && c.a[1].s && KMiscTools::renameFile(c.a[0].s, c.a[1].s); })),
    kNoFuzz(tool("removeDirectory", {kText()}, kResultBoolean,
                 [](KBindingCall &c) { c.r.b = pathTest(c.a[0].s, KMiscTools::removeDirectory); })),
    kOverload(kEnumerateFolderVariants,
              "Wrong arguments for overloaded function 'KMiscTools_enumerateFolder'\n  Possible C/C++ prototypes are:\n"
              "    enumerateFolder(char const *,enumProc,void *)\n    KMiscTools::enumerateFolder(char const *,enumProc)\n"),
    tool("flipShort", {kNumber(kArgShort, "short")}, kResultNum, [](KBindingCall &c) { c.r.d = KMiscTools::flipShort(c.a[0].h); }),
    tool("flipInt", {kLong("int")}, kResultNum, [](KBindingCall &c) { c.r.d = KMiscTools::flipInt(c.a[0].n); }),
    tool("flipLong", {kLong()}, kResultNum, [](KBindingCall &c) { c.r.d = KMiscTools::flipLong(c.a[0].n); }),
    tool("flipFloat", {kFloat()}, kResultNum, [](KBindingCall &c) { c.r.d = KMiscTools::flipFloat(c.a[0].f); }),
    tool("flipDouble", {kDouble()}, kResultNum, [](KBindingCall &c) { c.r.d = KMiscTools::flipDouble(c.a[0].d); }),
    kEnd};

// Ties the constructor row and the delete function to the type. The two null pointers are the
// method and attribute tables: the operations are static and are reached through the command
// table, so an object has none of its own. The last list names the base type as text.
swig_lua_class g_classKMiscTools = {"KMiscTools", T(KMiscTools), &kMiscToolsNew, KBindingDeleteObject, nullptr, nullptr,
                                    {}, {"KObjectBase *"}};
