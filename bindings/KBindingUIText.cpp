// The text element class: its constructor with four argument lists and its
// 29 methods in table order.
#include <stdint.h>
#include <stdlib.h>

#include "bindings/KBindingClasses.h"
#include "bindings/KBindingEvent.h"
#include "bindings/KBindingTypes.h"
#include "ui/KGame.h"
#include "ui/KManagedFontList.h"
#include "ui/KUIText.h"

#include "lua.h"

// Makes the engine's text element callable from Lua. Overloads of one name share a function that
// looks at nArgs of the matched row to learn which trailing arguments exist, and fills in defaults
// for the others. Two paths do more than forward a call. getTextFont asks for keepFontAlive to run
// once its result has been pushed, which ties a font cache reference to the script's wrapper. The
// width array methods first cut the script's count to the memory known to lie behind its array,
// because the engine writes there.
#define T(name) KBindingType(kType_p_##name)

namespace {

KUIText *text(KBindingCall &c) { return c.object<KUIText>(); }

// A font of the game's cache handed to a script stays alive while the
// script holds it: the wrapper keeps a reference of its own, given back when
// the wrapper is collected. Any other font stays borrowed, as in C++.
struct FontHold {
  // Owned by the hold and released with free(). Null marks a hold that has already been given
  // back.
  char *lpszKey;
  // Goes back to releaseFont together with the key, so it must be the size that holdFontByAddress
  // reported.
  int32_t nSize;
};

// The __gc handler of a hold; it undoes one successful holdFontByAddress. Clearing the key at the
// end makes a second call return at the first test, so the reference is given back once.
int releaseFontHold(lua_State *L) {
  FontHold *lpHold = static_cast<FontHold *>(lua_touserdata(L, 1));
  if (!lpHold || !lpHold->lpszKey) return 0;
  // The game can be gone by the time Lua collects the hold; then there is no cache to tell, but
  // the key is still freed. This must come before the free, because releaseFont is given the key.
  if (KGame *lpGame = KGame::getGame()) lpGame->getFonts()->releaseFont(lpHold->lpszKey, lpHold->nSize);
  free(lpHold->lpszKey);
  lpHold->lpszKey = nullptr;
  return 0;
}

// Expects the font's wrapper on top of the Lua stack and leaves it there. It builds a chain: the
// wrapper's environment table refers to the hold, and the hold owns the cache reference. Once the
// wrapper is unreachable, so are the table and the hold, and the hold's __gc runs.
void keepFontAlive(lua_State *L, KBindingCall &c) {
  KGame *lpGame = KGame::getGame();
  int32_t nSize = 0;
  char *lpszKey = lpGame ? lpGame->getFonts()->holdFontByAddress(static_cast<KTextFace *>(c.r.p), &nSize) : nullptr;
  // Without a game or a key no reference was taken, so the wrapper stays as it is and the stack is
  // untouched.
  if (!lpszKey) return;
  FontHold *lpHold = static_cast<FontHold *>(lua_newuserdata(L, sizeof(FontHold)));
  lpHold->lpszKey = lpszKey;
  lpHold->nSize = nSize;
  // One metatable serves the holds of a Lua state. It lives in the registry under this string and
  // is built when the first hold needs it.
  static const char kKey[] = "engine.fonthold";
  lua_pushstring(L, kKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (!lua_istable(L, -1)) {
    // Drops the value that was not a table, so that the new metatable ends up directly above the
    // hold, just as a found one would.
    lua_pop(L, 1);
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, releaseFontHold);
    lua_setfield(L, -2, "__gc");
    lua_pushstring(L, kKey);
    // The metatable sits below the key now. A copy goes into the registry, and the original stays
    // on the stack for lua_setmetatable.
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
  }
  lua_setmetatable(L, -2);
  // The wrapper's environment holds the hold.
  lua_createtable(L, 1, 0);
  // Turns wrapper, hold, table into wrapper, table, hold. lua_rawseti then stores the hold at
  // index 1 of the table and pops it, and lua_setfenv pops the table, leaving the wrapper on top.
  lua_insert(L, -2);
  lua_rawseti(L, -2, 1);
  lua_setfenv(L, -2);
}

constexpr KBindingRow method(const char *lpszName, std::initializer_list<KBindingArg> args, KBindingResult result,
                             KBindingReach lpReach) {
  return kMethod("KUIText", T(KUIText), lpszName, args, result, lpReach);
}

constexpr KBindingArg kElement = kPointer("KUIElement *", T(KUIElement));
constexpr KBindingArg kFont = kPointer("KTextFace *", T(KTextFace));
constexpr KBindingArg kFlow = kLong("KUITextFlowMode");
constexpr KBindingArg kVertAlign = kLong("KUIVertAlignMode");
// No byte size is demanded here, because widthsRoom works out how many floats fit.
constexpr KBindingArg kWidths = kPointer("float *", T(float));
constexpr KBindingArg kFloatRef = kReference("float &", T(float), sizeof(float));

// ---- Constructor ----

void newText(KBindingCall &c) {
  // A constructor row counts no object, so nArgs is 1, 7, 8 or 9 for the four lists.
  int nArgs = c.lpRow->nArgs;
  if (nArgs == 1) {
    c.r.p = new KUIText(c.arg<KUIElement>(0));
    return;
  }
  // Flow sits at a[7] and vertical alignment at a[8]. With 8 arguments the flow is the script's
  // and the alignment falls back to K_UIELEMENT_TOP; with 7 both are defaults.
  KUITextFlowMode nFlow = nArgs > 7 ? static_cast<KUITextFlowMode>(c.a[7].n) : K_UITEXT_LEFT;
  KUIVertAlignMode nVertAlign = nArgs > 8 ? c.a[8].n : K_UIELEMENT_TOP;
  c.r.p = new KUIText(c.arg<KUIElement>(0), c.a[1].f, c.a[2].f, c.a[3].s, c.a[4].s, c.a[5].s, c.a[6].n, nFlow, nVertAlign);
}

#define TEXT_NEW(...) kConstructor("KUIText", T(KUIText), "KUIText", {__VA_ARGS__}, newText)
#define TEXT_FULL kElement, kFloat(), kFloat(), kText(), kText(), kText(), kLong()

// The four rows differ in their argument lists alone. A new list needs a row here, a matching
// nArgs test in newText and a line in the error text below.
const KBindingRow kTextNewVariants[] = {TEXT_NEW(kElement), TEXT_NEW(TEXT_FULL), TEXT_NEW(TEXT_FULL, kFlow),
                                        TEXT_NEW(TEXT_FULL, kFlow, kVertAlign), kEnd};
const KBindingRow kTextNew = kOverload(
    kTextNewVariants,
    "Wrong arguments for overloaded function 'new_KUIText'\n  Possible C/C++ prototypes are:\n"
    "    KUIText(KUIElement *)\n"
    "    KUIText(KUIElement *,float,float,char const *,char const *,char const *,long,KUITextFlowMode,KUIVertAlignMode)\n"
    "    KUIText(KUIElement *,float,float,char const *,char const *,char const *,long,KUITextFlowMode)\n"
    "    KUIText(KUIElement *,float,float,char const *,char const *,char const *,long)\n");

// ---- Overload variants ----

void setTextFont(KBindingCall &c) {
  // In a method row nArgs includes the element itself, so the list with the float has 3 and the
  // one without has 2. In the latter case -1 is passed and a[2] is not read.
  text(c)->setTextFont(c.arg<KTextFace>(1), c.lpRow->nArgs > 2 ? c.a[2].f : -1);
}
const KBindingRow kSetFontVariants[] = {method("setTextFont", {kFont}, kNoResult, setTextFont),
                                        method("setTextFont", {kFont, kFloat()}, kNoResult, setTextFont), kEnd};

// The nArgs test comes first, so a[2] is read just when the boolean belongs to the matched row;
// otherwise false is passed.
void getTextHeight(KBindingCall &c) { c.r.d = text(c)->getTextHeight(c.a[1].s, c.lpRow->nArgs > 2 && c.a[2].b); }
const KBindingRow kTextHeightVariants[] = {method("getTextHeight", {kText()}, kResultNum, getTextHeight),
                                           method("getTextHeight", {kText(), kBool()}, kResultNum, getTextHeight), kEnd};

// With no text argument the boolean moves down to a[1], hence the comparison with 1 instead of 2.
void getCurrentTextHeight(KBindingCall &c) { c.r.d = text(c)->getCurrentTextHeight(c.lpRow->nArgs > 1 && c.a[1].b); }
const KBindingRow kCurrentHeightVariants[] = {
    method("getCurrentTextHeight", {}, kResultNum, getCurrentTextHeight),
    method("getCurrentTextHeight", {kBool()}, kResultNum, getCurrentTextHeight), kEnd};

// The widths go to as many floats as are known to lie at the array (none
// for nil or a pointer of unknown size); the line count is the engine's.
int32_t widthsRoom(KBindingCall &c, int nArg, int32_t nCount) {
  // Turning away negative counts here also keeps the size_t cast below from making them huge.
  if (!c.a[nArg].p || nCount < 0) return 0;
  // Arguments are numbered from 0 but Lua stack slots from 1, hence nArg + 1. If 16 bytes are
  // known and a float takes 4, there is room for 4 widths: a count of 10 becomes 4, a count of 3
  // stays 3.
  size_t nRoom = KBindingKnownBytes(c.L, nArg + 1) / sizeof(float);
  return (size_t)nCount > nRoom ? (int32_t)nRoom : nCount;
}

// ---- The class ----

const KBindingRow kTextMethods[] = {
    method("copyFromTemplate", {kPointer("KUIElement *", T(KUIElement), kArgNotNil)}, kNoResult,
           [](KBindingCall &c) { KBindingCopyFromTemplate(text(c), c.arg<KUIElement>(1)); }),
    method("setSize", {kFloat(), kFloat()}, kNoResult, [](KBindingCall &c) { text(c)->setSize(c.a[1].f, c.a[2].f); }),
    method("getTextFont", {}, kResultPointerTo(T(KTextFace)), [](KBindingCall &c) {
      c.r.p = text(c)->_lpFont;
      // The wrapper does not exist yet at this point, so the hold can be attached only after the
      // push.
      c.lpAfterPush = keepFontAlive;
    }),
    method("getTextFontHeight", {}, kResultNum, [](KBindingCall &c) { c.r.d = text(c)->getTextFontHeight(); }),
    kOverload(kSetFontVariants, "Wrong arguments for overloaded function 'KUIText_setTextFont'\n  Possible C/C++ prototypes are:\n"
                                "    setTextFont(KUIText *,KTextFace *,float)\n    setTextFont(KUIText *,KTextFace *)\n"),
    method("enableTextShader", {kBool()}, kResultBoolean, [](KBindingCall &c) { c.r.b = text(c)->enableTextShader(c.a[1].b); }),
    method("getText", {}, kResultString, [](KBindingCall &c) { c.r.s = text(c)->_lpszText; }),
    method("setText", {kText()}, kNoResult, [](KBindingCall &c) { text(c)->setText(c.a[1].s); }),
    method("getTextFlow", {}, kResultNum, [](KBindingCall &c) { c.r.d = text(c)->_nTextFlow; }),
    method("setTextFlow", {kFlow}, kNoResult,
           [](KBindingCall &c) { text(c)->setTextFlow(static_cast<KUITextFlowMode>(c.a[1].n)); }),
    method("getTextKerning", {}, kResultNum, [](KBindingCall &c) { c.r.d = text(c)->_fTextKerning; }),
    method("setTextKerning", {kFloat()}, kNoResult, [](KBindingCall &c) { text(c)->setTextKerning(c.a[1].f); }),
    method("getTextVertAlignMode", {}, kResultNum, [](KBindingCall &c) { c.r.d = text(c)->_nTextVertAlign; }),
    method("setTextVertAlignMode", {kVertAlign}, kNoResult, [](KBindingCall &c) { text(c)->setTextVertAlignMode(c.a[1].n); }),
    method("getTextVertSpacing", {}, kResultNum, [](KBindingCall &c) { c.r.d = text(c)->_fTextVertSpacing; }),
    method("setTextVertSpacing", {kFloat()}, kNoResult, [](KBindingCall &c) { text(c)->setTextVertSpacing(c.a[1].f); }),
    method("setTextColor", {kFloat(), kFloat(), kFloat(), kFloat()}, kNoResult,
           [](KBindingCall &c) { text(c)->setTextColor(c.a[1].f, c.a[2].f, c.a[3].f, c.a[4].f); }),
    method("setTextLightness", {kFloat()}, kNoResult, [](KBindingCall &c) { text(c)->setTextLightness(c.a[1].f); }),
    method("setTextOutlineThickness", {kFloat()}, kNoResult,
           [](KBindingCall &c) { text(c)->setTextOutlineThickness(c.a[1].f); }),
    method("setTextOutlineColor", {kFloat(), kFloat(), kFloat(), kFloat()}, kNoResult,
           [](KBindingCall &c) { text(c)->setTextOutlineColor(c.a[1].f, c.a[2].f, c.a[3].f, c.a[4].f); }),
    method("setTextOutlineLightness", {kFloat()}, kNoResult,
           [](KBindingCall &c) { text(c)->setTextOutlineLightness(c.a[1].f); }),
    method("getTextWidth", {kText()}, kResultNum, [](KBindingCall &c) { c.r.d = text(c)->getTextWidth(c.a[1].s); }),
    method("getTextWidthArray", {kText(), kLong(), kWidths}, kResultNum,
           [](KBindingCall &c) {
             c.r.d = text(c)->getTextWidthArray(c.a[1].s, widthsRoom(c, 3, c.a[2].n), c.arg<float>(3));
           }),
    kOverload(kTextHeightVariants,
              "Wrong arguments for overloaded function 'KUIText_getTextHeight'\n  Possible C/C++ prototypes are:\n"
              "    getTextHeight(KUIText *,char const *,bool)\n    getTextHeight(KUIText *,char const *)\n"),
    method("getCharacterPosInText", {kText(), kLong(), kFloatRef, kFloatRef, kFloatRef, kFloatRef}, kResultBoolean,
           [](KBindingCall &c) {
             // The four references are dereferenced without a test, so the argument check for
             // kFloatRef has to have passed before this runs.
             c.r.b = text(c)->getCharacterPosInText(c.a[1].s, c.a[2].n, *c.arg<float>(3), *c.arg<float>(4),
                                                    *c.arg<float>(5), *c.arg<float>(6));
           }),
    method("getCurrentTextWidth", {}, kResultNum, [](KBindingCall &c) { c.r.d = text(c)->getCurrentTextWidth(); }),
    method("getCurrentTextWidthArray", {kLong(), kWidths}, kResultNum,
           [](KBindingCall &c) {
             // The array is argument 2 here, not 3 as in getTextWidthArray, because no text
             // precedes the count. The index given to widthsRoom and the one given to arg must
             // agree.
             c.r.d = text(c)->getCurrentTextWidthArray(widthsRoom(c, 2, c.a[1].n), c.arg<float>(2));
           }),
    kOverload(kCurrentHeightVariants,
              "Wrong arguments for overloaded function 'KUIText_getCurrentTextHeight'\n  Possible C/C++ prototypes are:\n"
              "    getCurrentTextHeight(KUIText *,bool)\n    getCurrentTextHeight(KUIText *)\n"),
    method("getCharacterPosInCurrentText", {kLong(), kFloatRef, kFloatRef, kFloatRef, kFloatRef}, kResultBoolean,
           [](KBindingCall &c) {
             c.r.b = text(c)->getCharacterPosInCurrentText(c.a[1].n, *c.arg<float>(2), *c.arg<float>(3),
                                                           *c.arg<float>(4), *c.arg<float>(5));
           }),
    kEnd};

}  // namespace

swig_lua_class g_classKUIText = {"KUIText", T(KUIText), &kTextNew, KBindingDeleteElement, kTextMethods, nullptr, {},
                                 {"KUIElement *"}};
