// The static functions of the element tree, as module functions: set-up and
// tear-down, dispatch, the frame and drawing passes, counters, lookups,
// picking, the click flags, the script caller and the shared batch.
#include "bindings/KBindingClasses.h"
#include "bindings/KBindingEvent.h"
#include "bindings/KBindingTables.h"
#include "bindings/KBindingTypes.h"
#include "render/KEvent.h"
#include "ui/KUIElement.h"

#include "lua.h"

// Offers the functions that belong to the element tree as a whole, not to one element, to Lua as a
// table of rows. A row's function reads the script's arguments from the call's slots, starting at
// slot 0 because there is no object, calls the matching static function of KUIElement and stores
// the answer in c.r. Set-up and tear-down have guards in front of the engine call, and event
// dispatch passes its event through a helper first. The overloaded calls share one function among
// their variants or have one for each, and fill in what the script left out.
#define T(name) KBindingType(kType_p_##name)

namespace {

// The counterpart of a method row without an object. Index 0 is therefore the first script
// argument, and code moved here from the element methods has to lower its slot numbers by one.
constexpr KBindingRow elementStatic(const char *lpszName, std::initializer_list<KBindingArg> args, KBindingResult result,
                                    KBindingReach lpReach) {
  return kStatic("KUIElement", lpszName, args, result, lpReach);
}

constexpr KBindingResult kElementResult = kResultPointerTo(T(KUIElement));
constexpr KBindingArg kNotNilElement = kPointer("KUIElement *", T(KUIElement), kArgNotNil);
// Holds the address of a float that the script owns, so the engine can change the value and the
// script sees it.
constexpr KBindingArg kFloatRef = kReference("float &", T(float), sizeof(float));
constexpr KBindingArg kGraphic = kPointer("KGraphic *", T(KGraphic));
constexpr KBindingArg kAlphaOp = kRecord("eVaxelAlphaOp", T(eVaxelAlphaOp), sizeof(eVaxelAlphaOp));

// The window may be nil once the root exists; before it, nothing could be made.
void initialize(KBindingCall &c) {
  // Both conditions are needed: a nil window is refused only while there is no root. A second call
  // with nil, after the root was made, goes through to the engine.
  if (!c.a[0].p && !KUIElement::getRootElement()) {
    lua_pushstring(c.L, "Error in KUIElement::initialize (arg 1), expected 'KWindow *' got 'nil'");
    // Does not return: Lua jumps out to the nearest protected call, so the engine call below is
    // never made with the nil window. The jump may skip C++ destructors, so no object that needs
    // one should be alive here.
    lua_error(c.L);
  }
  KUIElement::initialize(c.arg<KWindow>(0));
}

// The whole tree goes, unless its makers hold elements of it: those only
// they delete.
void cleanup(KBindingCall &c) {
  // May be null before set-up or after an earlier tear-down. The refusal test is then skipped and
  // the engine's cleanup still runs.
  KUIElement *lpRoot = KUIElement::getRootElement();
  if (lpRoot && lpRoot->refusesDeletion()) return;
  KUIElement::cleanup();
}

void dispatchEvent(KBindingCall &c) {
  // Room for the helper to build an event in. The pointer it returns may lead into this local, so
  // the local has to live until the dispatch is over and cannot move into an inner block.
  KEvent copy;
  c.r.b = KUIElement::dispatchEvent(KBindingEventToDeliver(c.arg<KEvent>(0), &copy));
}

// Reads a flag and clears it, through the engine's own read-and-clear.
constexpr KBindingRow clickFlag(const char *lpszName, KBindingReach lpReach) {
  // Asking changes the state: of two calls after one click, the first gets true and the second
  // false. A script that needs the answer twice has to keep it.
  return elementStatic(lpszName, {}, kResultBoolean, lpReach);
}

// The starting element must not be nil, and both coordinates are references, so scripts have to
// pass wrapped floats and not plain numbers.
const KBindingRow kPickVariants[] = {
    elementStatic("pickElement", {kNotNilElement, kFloatRef, kFloatRef}, kElementResult,
                  [](KBindingCall &c) {
                    // The short form passes false for the last flag. The floats are handed over as
                    // the script's own variables, not as copies, because the function takes them
                    // by reference.
                    c.r.p = KUIElement::pickElement(c.arg<KUIElement>(0), *c.arg<float>(1), *c.arg<float>(2), false);
                  }),
    elementStatic("pickElement", {kNotNilElement, kFloatRef, kFloatRef, kBool()}, kElementResult,
                  [](KBindingCall &c) {
                    c.r.p = KUIElement::pickElement(c.arg<KUIElement>(0), *c.arg<float>(1), *c.arg<float>(2), c.a[3].b);
                  }),
    kEnd};

// The factor arrives as a wrapped record, so the slot holds a pointer. The count is tested before
// it is followed, as a shorter variant has no such slot.
eVaxelAlphaOp alphaOp(KBindingCall &c, int i, eVaxelAlphaOp nDefault) {
  return i < c.lpRow->nArgs ? *c.arg<eVaxelAlphaOp>(i) : nDefault;
}
// The same rule as for element methods, but slot 0 is an ordinary argument here. It sits in the
// unnamed namespace, so it does not clash with the helper of the same name there.
bool flagAt(KBindingCall &c, int i) { return i < c.lpRow->nArgs && c.a[i].b; }

// Every variant passes its two factors for colour and alpha alike.
void setBatchedTexture(KBindingCall &c) {
  // A graphic and one factor make a row of 2 arguments: slot 1 is below the count and gives the
  // script's source factor, slot 2 is not and falls back to K_ALPHAOP_INVSRCALPHA. With the
  // graphic alone both take the defaults, which is ordinary alpha blending.
  eVaxelAlphaOp nSrc = alphaOp(c, 1, K_ALPHAOP_SRCALPHA), nDst = alphaOp(c, 2, K_ALPHAOP_INVSRCALPHA);
  KUIElement::setBatchedTexture(c.arg<KGraphic>(0), nSrc, nDst, flagAt(c, 3), flagAt(c, 4));
}

void setBatchedTextureExt(KBindingCall &c) {
  // The four factors default one by one. A script that gives only the first two gets the source
  // alpha pair for the last two, not a repeat of its own, which is where this differs from
  // setBatchedTexture. The flags come after all four, in slots 5 and 6.
  KUIElement::setBatchedTextureExt(c.arg<KGraphic>(0), alphaOp(c, 1, K_ALPHAOP_SRCALPHA), alphaOp(c, 2, K_ALPHAOP_INVSRCALPHA),
                                   alphaOp(c, 3, K_ALPHAOP_SRCALPHA), alphaOp(c, 4, K_ALPHAOP_INVSRCALPHA), flagAt(c, 5),
                                   flagAt(c, 6));
}

// Puts the graphic first in the list, which is why the factors start at slot 1. The ## before
// __VA_ARGS__ is a compiler extension that drops the comma when nothing follows, so the shortest
// variant becomes a list of just the graphic.
#define BATCHED(name, reach, ...) elementStatic(name, {kGraphic, ##__VA_ARGS__}, kNoResult, reach)

// The optional arguments can be left out only from the end: to set a flag, a script must give both
// factors too.
const KBindingRow kBatchedTextureVariants[] = {
    BATCHED("setBatchedTexture", setBatchedTexture),
    BATCHED("setBatchedTexture", setBatchedTexture, kAlphaOp),
    BATCHED("setBatchedTexture", setBatchedTexture, kAlphaOp, kAlphaOp),
    BATCHED("setBatchedTexture", setBatchedTexture, kAlphaOp, kAlphaOp, kBool()),
    BATCHED("setBatchedTexture", setBatchedTexture, kAlphaOp, kAlphaOp, kBool(), kBool()),
    kEnd};

// Two more factors than the list above, so two more rows. All of them use the one function, which
// relies on the row's count matching its argument list.
const KBindingRow kBatchedTextureExtVariants[] = {
    BATCHED("setBatchedTextureExt", setBatchedTextureExt),
    BATCHED("setBatchedTextureExt", setBatchedTextureExt, kAlphaOp),
    BATCHED("setBatchedTextureExt", setBatchedTextureExt, kAlphaOp, kAlphaOp),
    BATCHED("setBatchedTextureExt", setBatchedTextureExt, kAlphaOp, kAlphaOp, kAlphaOp),
    BATCHED("setBatchedTextureExt", setBatchedTextureExt, kAlphaOp, kAlphaOp, kAlphaOp, kAlphaOp),
    BATCHED("setBatchedTextureExt", setBatchedTextureExt, kAlphaOp, kAlphaOp, kAlphaOp, kAlphaOp, kBool()),
    BATCHED("setBatchedTextureExt", setBatchedTextureExt, kAlphaOp, kAlphaOp, kAlphaOp, kAlphaOp, kBool(), kBool()),
    kEnd};

}  // namespace

// Stands outside the unnamed namespace for other files to use; a const array is private to its
// file unless it was declared extern before, so that declaration must stay visible here. The
// overloaded names take one row each, which leads to their variant list. The two lookups by name
// test for a null string themselves, so the engine never gets one from them. kEnd must stay last.
const KBindingRow kUIElementStatics[] = {
    kNoFuzz(elementStatic("initialize", {kPointer("KWindow *", T(KWindow))}, kNoResult, initialize)),
    elementStatic("enableTouchMargin", {}, kNoResult, [](KBindingCall &c) { KUIElement::enableTouchMargin(); }),
    kNoFuzz(elementStatic("cleanup", {}, kNoResult, cleanup)),
    elementStatic("cleanupOrphans", {}, kNoResult, [](KBindingCall &c) { KUIElement::cleanupOrphans(); }),
    elementStatic("getKWindow", {}, kResultPointerTo(T(KWindow)), [](KBindingCall &c) { c.r.p = KUIElement::getKWindow(); }),
    elementStatic("dispatchEvent", {kPointer("KEvent *", T(KEvent), kArgNotNil)}, kResultBoolean, dispatchEvent),
    elementStatic("dispatchUserEvent", {kText(), kVoid("void const *", kArgVoidUnconverted)}, kResultBoolean,
                  [](KBindingCall &c) { c.r.b = KUIElement::dispatchUserEvent(c.a[0].s, c.a[1].p); }),
    elementStatic("moveAll", {}, kNoResult, [](KBindingCall &c) { KUIElement::moveAll(); }),
    elementStatic("beginDepthBufferBlit", {}, kNoResult, [](KBindingCall &c) { KUIElement::beginDepthBufferBlit(); }),
    elementStatic("blitAllFront", {kLong()}, kNoResult, [](KBindingCall &c) { KUIElement::blitAllFront(c.a[0].n); }),
    elementStatic("endDepthBufferBlit", {}, kNoResult, [](KBindingCall &c) { KUIElement::endDepthBufferBlit(); }),
    elementStatic("blitAll", {kLong()}, kNoResult, [](KBindingCall &c) { KUIElement::blitAll(c.a[0].n); }),
    elementStatic("getTotalElementsCount", {}, kResultNum, [](KBindingCall &c) { c.r.d = KUIElement::getTotalElementsCount(); }),
    elementStatic("getUpdatedElementsCount", {}, kResultNum,
                  [](KBindingCall &c) { c.r.d = KUIElement::getUpdatedElementsCount(); }),
    elementStatic("getDrawnElementsCount", {}, kResultNum, [](KBindingCall &c) { c.r.d = KUIElement::getDrawnElementsCount(); }),
    elementStatic("getRootElement", {}, kElementResult, [](KBindingCall &c) { c.r.p = KUIElement::getRootElement(); }),
    // nil names no element.
    elementStatic("getElementByName", {kText()}, kElementResult,
                  [](KBindingCall &c) { c.r.p = c.a[0].s ? KUIElement::getElementByName(c.a[0].s) : nullptr; }),
    elementStatic("getElementByNameNoCase", {kText()}, kElementResult,
                  [](KBindingCall &c) { c.r.p = c.a[0].s ? KUIElement::getElementByNameNoCase(c.a[0].s) : nullptr; }),
    elementStatic("getElementByIdentifier", {kLong()}, kElementResult,
                  [](KBindingCall &c) { c.r.p = KUIElement::getElementByIdentifier(c.a[0].n); }),
    elementStatic("getMousedOverElement", {}, kElementResult, [](KBindingCall &c) { c.r.p = KUIElement::getMousedOverElement(); }),
    elementStatic("getDownElement", {}, kElementResult, [](KBindingCall &c) { c.r.p = KUIElement::getDownElement(); }),
    elementStatic("getFocusedElement", {}, kElementResult, [](KBindingCall &c) { c.r.p = KUIElement::getFocusedElement(); }),
    kOverload(kPickVariants, "Wrong arguments for overloaded function 'KUIElement_pickElement'\n  Possible C/C++ prototypes are:\n"
                             "    pickElement(KUIElement *,float &,float &,bool)\n"
                             "    KUIElement::pickElement(KUIElement *,float &,float &)\n"),
    clickFlag("isLeftButtonClicked", [](KBindingCall &c) { c.r.b = KUIElement::isLeftButtonClicked(); }),
    clickFlag("isRightButtonClicked", [](KBindingCall &c) { c.r.b = KUIElement::isRightButtonClicked(); }),
    clickFlag("isMiddleButtonClicked", [](KBindingCall &c) { c.r.b = KUIElement::isMiddleButtonClicked(); }),
    elementStatic("getScriptCallerElement", {}, kElementResult,
                  [](KBindingCall &c) { c.r.p = KUIElement::getScriptCallerElement(); }),
    elementStatic("getBoxGraphic", {}, kResultPointerTo(T(KGraphic)), [](KBindingCall &c) { c.r.p = KUIElement::getBoxGraphic(); }),
    elementStatic("setBatchVertexCount", {kLong()}, kNoResult, [](KBindingCall &c) { KUIElement::setBatchVertexCount(c.a[0].n); }),
    elementStatic("getBatch", {}, kResultPointerTo(T(KBatch)), [](KBindingCall &c) { c.r.p = KUIElement::getBatch(); }),
    kOverload(kBatchedTextureVariants,
              "Wrong arguments for overloaded function 'KUIElement_setBatchedTexture'\n  Possible C/C++ prototypes are:\n"
              "    setBatchedTexture(KGraphic *,eVaxelAlphaOp,eVaxelAlphaOp,bool,bool)\n"
              "    setBatchedTexture(KGraphic *,eVaxelAlphaOp,eVaxelAlphaOp,bool)\n"
              "    setBatchedTexture(KGraphic *,eVaxelAlphaOp,eVaxelAlphaOp)\n"
              "    setBatchedTexture(KGraphic *,eVaxelAlphaOp)\n"
              "    KUIElement::setBatchedTexture(KGraphic *)\n"),
    kOverload(kBatchedTextureExtVariants,
              "Wrong arguments for overloaded function 'KUIElement_setBatchedTextureExt'\n  Possible C/C++ prototypes are:\n"
              "    setBatchedTextureExt(KGraphic *,eVaxelAlphaOp,eVaxelAlphaOp,eVaxelAlphaOp,eVaxelAlphaOp,bool,bool)\n"
              "    setBatchedTextureExt(KGraphic *,eVaxelAlphaOp,eVaxelAlphaOp,eVaxelAlphaOp,eVaxelAlphaOp,bool)\n"
              "    setBatchedTextureExt(KGraphic *,eVaxelAlphaOp,eVaxelAlphaOp,eVaxelAlphaOp,eVaxelAlphaOp)\n"
              "    setBatchedTextureExt(KGraphic *,eVaxelAlphaOp,eVaxelAlphaOp,eVaxelAlphaOp)\n"
              "    setBatchedTextureExt(KGraphic *,eVaxelAlphaOp,eVaxelAlphaOp)\n"
              "    setBatchedTextureExt(KGraphic *,eVaxelAlphaOp)\n"
              "    KUIElement::setBatchedTextureExt(KGraphic *)\n"),
    elementStatic("resetBatchingOpsCount", {}, kNoResult, [](KBindingCall &c) { KUIElement::resetBatchingOpsCount(); }),
    elementStatic("getBatchingOpsCount", {}, kResultNum, [](KBindingCall &c) { c.r.d = KUIElement::getBatchingOpsCount(); }),
    kEnd};
