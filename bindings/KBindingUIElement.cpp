// The element class: its constructor, its 124 methods in table order, and
// the destructor entry that the element and widget classes share.
#include "bindings/KBindingCallVar.h"
#include "bindings/KBindingClasses.h"
#include "bindings/KBindingTypes.h"
#include "bindings/KBindingUIBounds.h"
#include "ui/KUIElement.h"

// Exposes the user interface elements to Lua scripts as a table of rows, in which a row pairs a
// method name and its argument kinds with a small function that makes the C++ call. The binding
// fills the argument slots of a KBindingCall from the script's values, the row's function reads
// them, calls the element and leaves its answer in c.r. Methods with optional arguments have a
// list of variant rows, and their functions look at the argument count of the chosen row to tell
// which slots were filled. Slot 0 holds the element itself, so a method's script arguments start
// at slot 1. The class record at the end joins the table, the constructor and the destructor
// entry.
#define T(name) KBindingType(kType_p_##name)

// ---- Who owns an element ----

// A script's element belongs to the script while it is in no tree (no parent,
// or the orphan container a nil parent puts it under). Placed under the root
// or another element, it belongs to the tree, which frees it.
void KBindingDeleteElement(void *lpObject) {
  // The pointer arrives untyped, so it must have been a KUIElement pointer when it was turned into
  // void. The widget classes that share this entry have to hand over the element part of their
  // object, not merely the address of the whole.
  KUIElement *lpElement = static_cast<KUIElement *>(lpObject);
  KUIElement *lpParent = lpElement->getParentElement();
  // For example, an element that a script created and then placed under the root has the root as
  // its parent. It stops here, and the script's wrapper can vanish without taking a visible
  // element with it. With a null parent, or under the orphan container, it goes on to the next
  // test. Without this line the tree would keep a pointer to freed memory.
  if (lpParent && lpParent != KUIElement::_lpOrphanContainer) return;
  // An element its maker holds, or one holding it, is never the collector's: it stays.
  if (lpElement->refusesDeletion()) return;
  // Reached only when no tree owns the element and it does not refuse. Widgets are deleted through
  // the element type as well, so their own destructors run only because of a virtual destructor in
  // the base.
  delete lpElement;
}

namespace {

// Fetches the object the method was called on, from slot 0. The constructor has no such object:
// its row reads the parent from slot 0 instead, so this helper must not be used there.
KUIElement *element(KBindingCall &c) { return c.object<KUIElement>(); }

// Fills in what the rows below have in common, the class name and the type of the object, so that
// a row lists just the arguments after it. The reach function must read the slots by the kinds
// listed here: .f for kFloat, .d for kDouble, .n for kLong, .b for kBool, .s for kText. A kind
// changed in the list without its reader would make the function read a field that was not filled.
constexpr KBindingRow method(const char *lpszName, std::initializer_list<KBindingArg> args, KBindingResult result,
                             KBindingReach lpReach) {
  return kMethod("KUIElement", T(KUIElement), lpszName, args, result, lpReach);
}
// A method whose object is declared const: its wrong-type message says so.
constexpr KBindingRow constMethod(const char *lpszName, KBindingResult result, KBindingReach lpReach) {
  // The argument list is empty, so this helper suits only getters that take nothing but the
  // object.
  KBindingRow row = method(lpszName, {}, result, lpReach);
  // Entry 0 describes the object itself. Only its declared text changes, on this row's own copy;
  // the type it is checked against stays KUIElement.
  row.args[0].lpszDeclared = "KUIElement const *";
  return row;
}

// Nil is let through and reaches the engine as a null pointer. setParentElement depends on that,
// since a nil parent is how a script takes an element out of its tree.
constexpr KBindingArg kElement = kPointer("KUIElement *", T(KUIElement));
// For calls that have no use for a null element, such as copyFromTemplate, whose source must
// exist.
constexpr KBindingArg kNotNilElement = kPointer("KUIElement *", T(KUIElement), kArgNotNil);
// Unlike plain kText, which passes nil on as a null string, this is for text that the callee is to
// read at once, as in isNamed, addClass and isOfClass.
constexpr KBindingArg kNotNilText = kText("char const *", kArgNotNil);
// The script passes an object that wraps a float, and the slot holds its address. getAbsPosition
// takes two of them and writes its results through them, so the row itself returns nothing.
constexpr KBindingArg kFloatRef = kReference("float &", T(float), sizeof(float));
// The easing travels as a wrapped record and not as a number: the slot holds a pointer to it,
// which easingAt follows to get the value.
constexpr KBindingArg kEasing = kRecord("KCounterFunction", T(KCounterFunction), sizeof(KCounterFunction));
constexpr KBindingResult kElementResult = kResultPointerTo(T(KUIElement));
// For results returned by value. The row functions write through c.r.p without setting it first,
// so the storage must be ready before they run, and its size comes from the sizeof given here. A
// wrong size would let the assignment run past the end.
constexpr KBindingResult kMatrixCopy = kResult(kResultValue, T(KMatrix), sizeof(KMatrix));
constexpr KBindingResult kRectangleCopy = kResult(kResultValue, T(KRectangle), sizeof(KRectangle));

// ---- Overload variants ----

// The value of an argument the shorter variants leave out.
float floatAt(KBindingCall &c, int i, float fDefault) { return i < c.lpRow->nArgs ? c.a[i].f : fDefault; }
// An omitted flag counts as false. The count is tested first, so a slot that the chosen variant
// did not fill is never read. A method whose flag defaults to true cannot use this helper, see
// executeScript.
bool flagAt(KBindingCall &c, int i) { return i < c.lpRow->nArgs && c.a[i].b; }
// The index is that of the easing slot, which is one more than the number of arguments before it,
// because the object takes slot 0.
KCounterFunction easingAt(KBindingCall &c, int i) {
  // The test has to come before the dereference: in the short variant there is no such slot and so
  // no pointer to follow.
  return i < c.lpRow->nArgs ? *c.arg<KCounterFunction>(i) : K_COUNTER_LINEAR;
}

// An animation: the variant without the easing runs linearly.
#define ANIMATION(name, reach, ...)                                                         \
  const KBindingRow name##Variants[] = {method(#name, {__VA_ARGS__}, kNoResult, reach),     \
                                        method(#name, {__VA_ARGS__, kEasing}, kNoResult, reach), kEnd}

// The six numbers fill slots 1 to 6 and the easing slot 7. With the easing the row has 8
// arguments, and 7 < 8 reads it; without it the row has 7, and 7 < 7 fails, which gives
// K_COUNTER_LINEAR. The macro pastes the function into both rows, so one body has to serve both.
// Its commas must stay inside parentheses, since the preprocessor would take a bare one as the end
// of the macro argument.
ANIMATION(animatePosition, [](KBindingCall &c) {
  element(c)->animatePosition(c.a[1].f, c.a[2].f, c.a[3].f, c.a[4].f, c.a[5].d, c.a[6].d, easingAt(c, 7));
}, kFloat(), kFloat(), kFloat(), kFloat(), kDouble(), kDouble());
// Four numbers here, so the easing sits in slot 5. Note the change of kind half way: the first two
// are floats read with .f, the last two doubles read with .d.
ANIMATION(animatePositionTo, [](KBindingCall &c) {
  element(c)->animatePositionTo(c.a[1].f, c.a[2].f, c.a[3].d, c.a[4].d, easingAt(c, 5));
}, kFloat(), kFloat(), kDouble(), kDouble());
ANIMATION(animateBlend, [](KBindingCall &c) {
  element(c)->animateBlend(c.a[1].f, c.a[2].f, c.a[3].d, c.a[4].d, easingAt(c, 5));
}, kFloat(), kFloat(), kDouble(), kDouble());
// The To forms take no starting value, so they have one number fewer than their partners and the
// easing moves down a slot, here from 5 to 4. An index left at 5 would never be below the row's
// count of 5, and the script's easing would be dropped without a message.
ANIMATION(animateBlendTo, [](KBindingCall &c) {
  element(c)->animateBlendTo(c.a[1].f, c.a[2].d, c.a[3].d, easingAt(c, 4));
}, kFloat(), kDouble(), kDouble());
ANIMATION(animateScale, [](KBindingCall &c) {
  element(c)->animateScale(c.a[1].f, c.a[2].f, c.a[3].d, c.a[4].d, easingAt(c, 5));
}, kFloat(), kFloat(), kDouble(), kDouble());
ANIMATION(animateScaleTo, [](KBindingCall &c) {
  element(c)->animateScaleTo(c.a[1].f, c.a[2].d, c.a[3].d, easingAt(c, 4));
}, kFloat(), kDouble(), kDouble());
// The XY form takes a pair of floats where animateScale takes one, twice over, which puts the
// doubles in slots 5 and 6 and the easing in 7.
ANIMATION(animateScaleXY, [](KBindingCall &c) {
  element(c)->animateScaleXY(c.a[1].f, c.a[2].f, c.a[3].f, c.a[4].f, c.a[5].d, c.a[6].d, easingAt(c, 7));
}, kFloat(), kFloat(), kFloat(), kFloat(), kDouble(), kDouble());
ANIMATION(animateScaleXYTo, [](KBindingCall &c) {
  element(c)->animateScaleXYTo(c.a[1].f, c.a[2].f, c.a[3].d, c.a[4].d, easingAt(c, 5));
}, kFloat(), kFloat(), kDouble(), kDouble());
// One angle from and one to, so the layout is that of animateBlend: floats in 1 and 2, doubles in
// 3 and 4, easing in 5.
ANIMATION(animateZAngle, [](KBindingCall &c) {
  element(c)->animateZAngle(c.a[1].f, c.a[2].f, c.a[3].d, c.a[4].d, easingAt(c, 5));
}, kFloat(), kFloat(), kDouble(), kDouble());
ANIMATION(animateZAngleTo, [](KBindingCall &c) {
  element(c)->animateZAngleTo(c.a[1].f, c.a[2].d, c.a[3].d, easingAt(c, 4));
}, kFloat(), kDouble(), kDouble());
// Laid out like animatePosition, with two pairs of floats before the doubles.
ANIMATION(animateShear, [](KBindingCall &c) {
  element(c)->animateShear(c.a[1].f, c.a[2].f, c.a[3].f, c.a[4].f, c.a[5].d, c.a[6].d, easingAt(c, 7));
}, kFloat(), kFloat(), kFloat(), kFloat(), kDouble(), kDouble());
ANIMATION(animateShearTo, [](KBindingCall &c) {
  element(c)->animateShearTo(c.a[1].f, c.a[2].f, c.a[3].d, c.a[4].d, easingAt(c, 5));
}, kFloat(), kFloat(), kDouble(), kDouble());

// The dispatcher's text: the full prototype, then the one without the easing.
#define ANIMATION_TEXT(name, arguments)                                                             \
  "Wrong arguments for overloaded function 'KUIElement_" #name "'\n  Possible C/C++ prototypes are:\n" \
  "    " #name "(KUIElement *," arguments ",KCounterFunction)\n    " #name "(KUIElement *," arguments ")\n"
// Ties the variant list made by ANIMATION to its error text, so ANIMATION for the same name has to
// come first. The argument string is written by hand and nothing compares it with the kinds in the
// list: when one changes, the other must be changed too, or the message will show scripts a
// prototype that is not accepted.
#define ANIMATION_ROW(name, arguments) kOverload(name##Variants, ANIMATION_TEXT(name, arguments))

// Both variants go through KBindingSetBounds and not straight to the element, because that
// function knows who holds the bounds. A direct call would let two holders end up with one object
// and delete it twice. The short form passes false for the keep flag.
const KBindingRow kSetBoundsVariants[] = {
    method("setBounds", {kPointer("KUIBounds *", T(KUIBounds))}, kNoResult,
           [](KBindingCall &c) { KBindingSetBounds(element(c), c.arg<KUIBounds>(1), false); }),
    method("setBounds", {kPointer("KUIBounds *", T(KUIBounds)), kBool()}, kNoResult,
           [](KBindingCall &c) { KBindingSetBounds(element(c), c.arg<KUIBounds>(1), c.a[2].b); }),
    kEnd};

// A flag followed by up to four floats, each defaulting to the same value.
#define FLAG_AND_FLOATS(name, reach)                                                                     \
  const KBindingRow name##Variants[] = {method(#name, {kBool()}, kNoResult, reach),                     \
                                        method(#name, {kBool(), kFloat()}, kNoResult, reach),           \
                                        method(#name, {kBool(), kFloat(), kFloat()}, kNoResult, reach), \
                                        method(#name, {kBool(), kFloat(), kFloat(), kFloat()}, kNoResult, reach), \
                                        method(#name, {kBool(), kFloat(), kFloat(), kFloat(), kFloat()}, kNoResult, reach), \
                                        kEnd}
// Kept apart from the variant macro because the text goes into the method table while the variants
// need an array of their own. The prototypes run from longest to shortest, the reverse of the
// rows, and must name the same five forms.
#define FLAG_AND_FLOATS_TEXT(name)                                                                       \
  "Wrong arguments for overloaded function 'KUIElement_" #name "'\n  Possible C/C++ prototypes are:\n" \
  "    " #name "(KUIElement *,bool,float,float,float,float)\n"                                         \
  "    " #name "(KUIElement *,bool,float,float,float)\n"                                               \
  "    " #name "(KUIElement *,bool,float,float)\n"                                                     \
  "    " #name "(KUIElement *,bool,float)\n"                                                           \
  "    " #name "(KUIElement *,bool)\n"

// The flag is always given, so it is read directly from slot 1; the floats go through floatAt, as
// any of them may be missing.
FLAG_AND_FLOATS(enableDrawingBounds, [](KBindingCall &c) {
  // The floats default to 1 here, not to 0 as in the two clipping methods below. A script that
  // passes true and 0.5 picks the row with 3 arguments: slot 2 gives 0.5, and slots 3, 4 and 5 are
  // past the count and give 1.
  element(c)->enableDrawingBounds(c.a[1].b, floatAt(c, 2, 1), floatAt(c, 3, 1), floatAt(c, 4, 1), floatAt(c, 5, 1));
});
FLAG_AND_FLOATS(enableElementSpaceClipping, [](KBindingCall &c) {
  // With only the flag given, the row has 2 arguments and all four floats become 0. With the flag
  // and two floats it has 4, so slots 2 and 3 are read and the last two are 0.
  element(c)->enableElementSpaceClipping(c.a[1].b, floatAt(c, 2, 0), floatAt(c, 3, 0), floatAt(c, 4, 0), floatAt(c, 5, 0));
});
// Takes the same arguments and defaults as the element space form; only the engine call differs,
// so a change to the one layout usually concerns the other.
FLAG_AND_FLOATS(enableScreenSpaceClipping, [](KBindingCall &c) {
  element(c)->enableScreenSpaceClipping(c.a[1].b, floatAt(c, 2, 0), floatAt(c, 3, 0), floatAt(c, 4, 0), floatAt(c, 5, 0));
});

// The script interface's short forms pass a threshold of 0.01, whatever C++ says.
void setAsStencilMask(KBindingCall &c) { element(c)->setAsStencilMask(c.a[1].b, floatAt(c, 2, 0.01f), flagAt(c, 3)); }
const KBindingRow kStencilVariants[] = {
    method("setAsStencilMask", {kBool()}, kNoResult, setAsStencilMask),
    method("setAsStencilMask", {kBool(), kFloat()}, kNoResult, setAsStencilMask),
    method("setAsStencilMask", {kBool(), kFloat(), kBool()}, kNoResult, setAsStencilMask),
    kEnd};

// Shared by the four variants below. The index and the first float are in every one of them, so
// they are read without a test; the other three may be missing.
void setPixelShaderParam(KBindingCall &c) {
  // For the arguments 2, 0.5 and 0.25 the row has 4 arguments: slot 3 is below the count and gives
  // 0.25, while slots 4 and 5 give 0. The missing values are sent as zeros, so a short call does
  // not leave earlier values of the parameter in the call.
  element(c)->setPixelShaderParam(c.a[1].n, c.a[2].f, floatAt(c, 3, 0), floatAt(c, 4, 0), floatAt(c, 5, 0));
}
// The shortest form still needs one float, as an index alone matches no row.
const KBindingRow kShaderParamVariants[] = {
    method("setPixelShaderParam", {kLong(), kFloat()}, kNoResult, setPixelShaderParam),
    method("setPixelShaderParam", {kLong(), kFloat(), kFloat()}, kNoResult, setPixelShaderParam),
    method("setPixelShaderParam", {kLong(), kFloat(), kFloat(), kFloat()}, kNoResult, setPixelShaderParam),
    method("setPixelShaderParam", {kLong(), kFloat(), kFloat(), kFloat(), kFloat()}, kNoResult, setPixelShaderParam),
    kEnd};

// The missing flag means true here, which flagAt could not express because it answers false for a
// missing slot. That is why the two rows have separate functions and do not share one.
const KBindingRow kExecuteVariants[] = {
    method("executeScript", {kNotNilText}, kNoResult, [](KBindingCall &c) { element(c)->executeScript(c.a[1].s, true); }),
    method("executeScript", {kNotNilText, kBool()}, kNoResult,
           [](KBindingCall &c) { element(c)->executeScript(c.a[1].s, c.a[2].b); }),
    kEnd};

// The two forms find the name differently: the one without an index reads the element's array
// itself, the one with an index leaves the lookup, and what an index out of range gives, to the
// engine.
const KBindingRow kClassNameVariants[] = {
    method("getClassName", {}, kResultString,
           [](KBindingCall &c) {
             KUIElement *lpElement = element(c);
             // Picks the last name in the array: with three classes it is entry 2. With no class
             // the index would be -1, so the count is tested first and the result is a null
             // string.
             c.r.s = lpElement->_nClassCount > 0 ? lpElement->_szClassNames[lpElement->_nClassCount - 1] : nullptr;
           }),
    method("getClassName", {kLong()}, kResultString, [](KBindingCall &c) { c.r.s = element(c)->getClassName(c.a[1].n); }),
    kEnd};

// Passes two arrays along with their lengths, the first in slots 2 to 4 as count, text and array,
// the second in slots 5 to 7 in the same order. The lengths are the script's own numbers, so they
// are checked against the arrays before the engine walks them.
void callScriptVar(KBindingCall &c) {
  // The numbers 5 and 8 are Lua stack positions, which count from 1, while the slots count from 0:
  // position 5 is slot 4 and position 8 is slot 7, the two arrays. When the check fails, the &&
  // skips the call and the script gets false, the same answer as from a call that returned false.
  c.r.b = KBindingCallVarArraysFit(c.L, 5, c.a[2].n, 8, c.a[5].n) &&
          element(c)->callScriptVar(c.a[1].s, c.a[2].n, c.a[3].s, static_cast<void **>(c.a[4].p), c.a[5].n, c.a[6].s,
                                    static_cast<void **>(c.a[7].p));
}

// ---- The class ----

const KBindingRow kElementNew = kConstructor("KUIElement", T(KUIElement), "KUIElement", {kElement},
                                             [](KBindingCall &c) { c.r.p = new KUIElement(c.arg<KUIElement>(0)); });

// Most getters read the element's fields directly, while the setters call its methods so that
// whatever else the engine does on a change still happens; disableMessages is the exception and
// writes its field. Whole numbers go out through c.r.d like the others, as kResultNum is a double.
// Matrices and rectangles are copied into c.r.p, so a script that alters its copy does not alter
// the element until it calls the setter. A new row must stand before kEnd, which closes the list.
const KBindingRow kElementMethods[] = {
    method("copyFromTemplate", {kNotNilElement}, kNoResult, [](KBindingCall &c) { KBindingCopyFromTemplate(element(c), c.arg<KUIElement>(1)); }),
    constMethod("getParentElement", kElementResult, [](KBindingCall &c) { c.r.p = element(c)->_lpParentElement; }),
    method("setParentElement", {kElement}, kNoResult, [](KBindingCall &c) { element(c)->setParentElement(c.arg<KUIElement>(1)); }),
    method("getFirstChildElement", {}, kElementResult, [](KBindingCall &c) { c.r.p = element(c)->getFirstChildElement(); }),
    method("getLastChildElement", {}, kElementResult, [](KBindingCall &c) { c.r.p = element(c)->getLastChildElement(); }),
    method("getNextSiblingElement", {}, kElementResult, [](KBindingCall &c) { c.r.p = element(c)->getNextSiblingElement(); }),
    method("moveToHead", {}, kNoResult, [](KBindingCall &c) { element(c)->moveToHead(); }),
    method("moveToTail", {}, kNoResult, [](KBindingCall &c) { element(c)->moveToTail(); }),
    method("moveBeforeSibling", {kElement}, kNoResult, [](KBindingCall &c) { element(c)->moveBeforeSibling(c.arg<KUIElement>(1)); }),
    method("moveAfterSibling", {kElement}, kNoResult, [](KBindingCall &c) { element(c)->moveAfterSibling(c.arg<KUIElement>(1)); }),
    method("getSiblingIndex", {}, kResultNum, [](KBindingCall &c) { c.r.d = element(c)->getSiblingIndex(); }),
    method("moveToIndex", {kLong()}, kNoResult, [](KBindingCall &c) { element(c)->moveToIndex(c.a[1].n); }),
    method("swapWithSibling", {kElement}, kNoResult, [](KBindingCall &c) { element(c)->swapWithSibling(c.arg<KUIElement>(1)); }),
    method("getChildrenCount", {}, kResultNum, [](KBindingCall &c) { c.r.d = element(c)->getChildrenCount(); }),
    method("setFocus", {}, kNoResult, [](KBindingCall &c) { element(c)->setFocus(); }),
    constMethod("getName", kResultString, [](KBindingCall &c) { c.r.s = element(c)->_szName; }),
    method("setName", {kText()}, kNoResult, [](KBindingCall &c) { element(c)->setName(c.a[1].s); }),
    method("isNamed", {kNotNilText}, kResultBoolean, [](KBindingCall &c) { c.r.b = element(c)->isNamed(c.a[1].s); }),
    method("getIdentifier", {}, kResultNum, [](KBindingCall &c) { c.r.d = element(c)->_nIdentifier; }),
    method("setIdentifier", {kLong()}, kNoResult, [](KBindingCall &c) { element(c)->setIdentifier(c.a[1].n); }),
    method("getUserData", {}, kResultPointerTo(T(void)), [](KBindingCall &c) { c.r.p = element(c)->_lpUserData; }),
    method("setUserData", {kVoid("void *", kArgVoidUnconverted)}, kNoResult, [](KBindingCall &c) { element(c)->setUserData(c.a[1].p); }),
    method("getState", {}, kResultNum, [](KBindingCall &c) { c.r.d = element(c)->_nState; }),
    method("setState", {kLong("KUIElementState")}, kNoResult,
           [](KBindingCall &c) { element(c)->setState(static_cast<KUIElementState>(c.a[1].n)); }),
    constMethod("getLayer", kResultNum, [](KBindingCall &c) { c.r.d = element(c)->_nLayer; }),
    method("setLayer", {kLong()}, kNoResult, [](KBindingCall &c) { element(c)->setLayer(c.a[1].n); }),
    constMethod("isElementInputEnabled", kResultBoolean, [](KBindingCall &c) { c.r.b = element(c)->_bElementInputEnabled; }),
    method("enableElementInput", {kBool()}, kNoResult, [](KBindingCall &c) { element(c)->enableElementInput(c.a[1].b); }),
    constMethod("isTreeInputEnabled", kResultBoolean, [](KBindingCall &c) { c.r.b = element(c)->_bTreeInputEnabled; }),
    method("enableTreeInput", {kBool()}, kNoResult, [](KBindingCall &c) { element(c)->enableTreeInput(c.a[1].b); }),
    method("setMessageCallBack", {kPointer("vaxelUiMessageCallBack", T(f_p_KUIMessage__void))}, kNoResult,
           [](KBindingCall &c) { element(c)->setMessageCallBack(reinterpret_cast<vaxelUiMessageCallBack>(c.a[1].p)); }),
    method("setMessageFunction", {kPointer("KUIMessageFunctionBase *", T(KUIMessageFunctionBase))}, kNoResult,
           [](KBindingCall &c) { element(c)->setMessageFunction(c.arg<KUIMessageFunctionBase>(1)); }),
    constMethod("getPositionX", kResultNum, [](KBindingCall &c) { c.r.d = element(c)->_fPosX; }),
    constMethod("getPositionY", kResultNum, [](KBindingCall &c) { c.r.d = element(c)->_fPosY; }),
    method("setPosition", {kFloat(), kFloat()}, kNoResult, [](KBindingCall &c) { element(c)->setPosition(c.a[1].f, c.a[2].f); }),
    constMethod("getPositionOffsetX", kResultNum, [](KBindingCall &c) { c.r.d = element(c)->_fPosOffsetX; }),
    constMethod("getPositionOffsetY", kResultNum, [](KBindingCall &c) { c.r.d = element(c)->_fPosOffsetY; }),
    method("setPositionOffset", {kFloat(), kFloat()}, kNoResult,
           [](KBindingCall &c) { element(c)->setPositionOffset(c.a[1].f, c.a[2].f); }),
    ANIMATION_ROW(animatePosition, "float,float,float,float,double,double"),
    ANIMATION_ROW(animatePositionTo, "float,float,double,double"),
    method("getAbsPosition", {kFloat(), kFloat(), kFloatRef, kFloatRef}, kNoResult,
           [](KBindingCall &c) { element(c)->getAbsPosition(c.a[1].f, c.a[2].f, *c.arg<float>(3), *c.arg<float>(4)); }),
    constMethod("getWidth", kResultNum, [](KBindingCall &c) { c.r.d = element(c)->_fWidth; }),
    constMethod("getHeight", kResultNum, [](KBindingCall &c) { c.r.d = element(c)->_fHeight; }),
    method("setSize", {kFloat(), kFloat()}, kNoResult, [](KBindingCall &c) { element(c)->setSize(c.a[1].f, c.a[2].f); }),
    method("getCenterX", {}, kResultNum, [](KBindingCall &c) { c.r.d = element(c)->_fCenterX; }),
    method("getCenterY", {}, kResultNum, [](KBindingCall &c) { c.r.d = element(c)->_fCenterY; }),
    method("setCenter", {kFloat(), kFloat()}, kNoResult, [](KBindingCall &c) { element(c)->setCenter(c.a[1].f, c.a[2].f); }),
    method("setNormalizedCenter", {kFloat(), kFloat()}, kNoResult,
           [](KBindingCall &c) { element(c)->setNormalizedCenter(c.a[1].f, c.a[2].f); }),
    method("getAnchorX", {}, kResultNum, [](KBindingCall &c) { c.r.d = element(c)->_fAnchorX; }),
    method("getAnchorY", {}, kResultNum, [](KBindingCall &c) { c.r.d = element(c)->_fAnchorY; }),
    method("setAnchor", {kFloat(), kFloat()}, kNoResult, [](KBindingCall &c) { element(c)->setAnchor(c.a[1].f, c.a[2].f); }),
    method("setNormalizedAnchor", {kFloat(), kFloat()}, kNoResult,
           [](KBindingCall &c) { element(c)->setNormalizedAnchor(c.a[1].f, c.a[2].f); }),
    method("getBlend", {}, kResultNum, [](KBindingCall &c) { c.r.d = element(c)->_fBlend; }),
    method("setBlend", {kFloat()}, kNoResult, [](KBindingCall &c) { element(c)->setBlend(c.a[1].f); }),
    ANIMATION_ROW(animateBlend, "float,float,double,double"),
    ANIMATION_ROW(animateBlendTo, "float,double,double"),
    constMethod("getVisibility", kResultBoolean, [](KBindingCall &c) { c.r.b = element(c)->_bVisible; }),
    method("setVisibility", {kBool()}, kNoResult, [](KBindingCall &c) { element(c)->setVisibility(c.a[1].b); }),
    constMethod("getDispatchInputIfInvisible", kResultBoolean,
                [](KBindingCall &c) { c.r.b = element(c)->_bDispatchInputIfInvisible; }),
    method("setDispatchInputIfInvisible", {kBool()}, kNoResult,
           [](KBindingCall &c) { element(c)->setDispatchInputIfInvisible(c.a[1].b); }),
    constMethod("getScaleX", kResultNum, [](KBindingCall &c) { c.r.d = element(c)->_fScaleX; }),
    constMethod("getScaleY", kResultNum, [](KBindingCall &c) { c.r.d = element(c)->_fScaleY; }),
    method("setScale", {kFloat()}, kNoResult, [](KBindingCall &c) { element(c)->setScale(c.a[1].f); }),
    method("setScaleXY", {kFloat(), kFloat()}, kNoResult, [](KBindingCall &c) { element(c)->setScaleXY(c.a[1].f, c.a[2].f); }),
    method("setScaleToDimensions", {kFloat(), kFloat()}, kNoResult,
           [](KBindingCall &c) { element(c)->setScaleToDimensions(c.a[1].f, c.a[2].f); }),
    method("setScaleToMaxDimension", {kFloat()}, kNoResult, [](KBindingCall &c) { element(c)->setScaleToMaxDimension(c.a[1].f); }),
    ANIMATION_ROW(animateScale, "float,float,double,double"),
    ANIMATION_ROW(animateScaleTo, "float,double,double"),
    ANIMATION_ROW(animateScaleXY, "float,float,float,float,double,double"),
    ANIMATION_ROW(animateScaleXYTo, "float,float,double,double"),

    constMethod("getZAngle", kResultNum, [](KBindingCall &c) { c.r.d = element(c)->_fZAngle; }),
    method("setZAngle", {kFloat()}, kNoResult, [](KBindingCall &c) { element(c)->setZAngle(c.a[1].f); }),
    ANIMATION_ROW(animateZAngle, "float,float,double,double"),
    ANIMATION_ROW(animateZAngleTo, "float,double,double"),
    constMethod("getShearX", kResultNum, [](KBindingCall &c) { c.r.d = element(c)->_fShearX; }),
    constMethod("getShearY", kResultNum, [](KBindingCall &c) { c.r.d = element(c)->_fShearY; }),
    method("setShear", {kFloat(), kFloat()}, kNoResult, [](KBindingCall &c) { element(c)->setShear(c.a[1].f, c.a[2].f); }),
    ANIMATION_ROW(animateShear, "float,float,float,float,double,double"),
    ANIMATION_ROW(animateShearTo, "float,float,double,double"),
    method("isAnimating", {}, kResultBoolean, [](KBindingCall &c) { c.r.b = element(c)->_nAnimationFlags != 0; }),
    method("setIgnoreAnimatingForMouseClicks", {kBool()}, kNoResult,
           [](KBindingCall &c) { element(c)->setIgnoreAnimatingForMouseClicks(c.a[1].b); }),
    method("setIgnoreReentry", {kBool()}, kNoResult, [](KBindingCall &c) { element(c)->setIgnoreReentry(c.a[1].b); }),
    method("getMatrix", {}, kMatrixCopy, [](KBindingCall &c) { *static_cast<KMatrix *>(c.r.p) = element(c)->_matrix; }),
    method("setMatrix", {kReference("KMatrix const &", T(KMatrix), sizeof(KMatrix))}, kNoResult,
           [](KBindingCall &c) { element(c)->setMatrix(c.arg<KMatrix>(1)); }),
    method("getAbsMatrix", {}, kMatrixCopy, [](KBindingCall &c) { *static_cast<KMatrix *>(c.r.p) = element(c)->getAbsMatrix(); }),
    method("getLocalMatrix", {}, kMatrixCopy, [](KBindingCall &c) { *static_cast<KMatrix *>(c.r.p) = element(c)->getLocalMatrix(); }),
    method("getAbsBoundingRect", {}, kRectangleCopy,
           [](KBindingCall &c) { *static_cast<KRectangle *>(c.r.p) = element(c)->getAbsBoundingRect(); }),
    method("getAbsTreeBoundingRect", {}, kRectangleCopy,
           [](KBindingCall &c) { *static_cast<KRectangle *>(c.r.p) = element(c)->getAbsTreeBoundingRect(); }),
    method("collidesWithElement", {kElement}, kResultBoolean,
           [](KBindingCall &c) { c.r.b = element(c)->collidesWithElement(c.arg<KUIElement>(1)); }),
    method("getTouchMargin", {}, kResultNum, [](KBindingCall &c) { c.r.d = element(c)->_fTouchMargin; }),
    method("setTouchMargin", {kFloat()}, kNoResult, [](KBindingCall &c) { element(c)->setTouchMargin(c.a[1].f); }),
    method("setButtonIndex", {kLong()}, kNoResult, [](KBindingCall &c) { element(c)->setButtonIndex(c.a[1].n); }),
    method("getBounds", {}, kResultPointerTo(T(KUIBounds)), [](KBindingCall &c) { c.r.p = KBindingGetBounds(element(c)); }),
    kOverload(kSetBoundsVariants, "Wrong arguments for overloaded function 'KUIElement_setBounds'\n  Possible C/C++ prototypes are:\n"
                                  "    setBounds(KUIElement *,KUIBounds *,bool)\n    setBounds(KUIElement *,KUIBounds *)\n"),
    kOverload(enableDrawingBoundsVariants, FLAG_AND_FLOATS_TEXT(enableDrawingBounds)),
    method("enableCollisions", {kBool()}, kNoResult, [](KBindingCall &c) { element(c)->enableCollisions(c.a[1].b); }),

    method("getClippingRect", {kReference("KRectangle &", T(KRectangle), sizeof(KRectangle))}, kResultBoolean,
           [](KBindingCall &c) { c.r.b = element(c)->getClippingRect(*c.arg<KRectangle>(1)); }),
    method("enableClipping", {kBool()}, kNoResult, [](KBindingCall &c) { element(c)->enableClipping(c.a[1].b); }),
    kOverload(enableElementSpaceClippingVariants, FLAG_AND_FLOATS_TEXT(enableElementSpaceClipping)),
    kOverload(enableScreenSpaceClippingVariants, FLAG_AND_FLOATS_TEXT(enableScreenSpaceClipping)),
    method("enableInputClipping", {kBool()}, kNoResult, [](KBindingCall &c) { element(c)->enableInputClipping(c.a[1].b); }),
    method("enableDrawingSiblingsFirst", {kBool()}, kNoResult,
           [](KBindingCall &c) { element(c)->enableDrawingSiblingsFirst(c.a[1].b); }),
    constMethod("isContainer", kResultBoolean, [](KBindingCall &c) { c.r.b = element(c)->_bContainer; }),
    method("setAsContainer", {kBool()}, kNoResult, [](KBindingCall &c) { element(c)->setAsContainer(c.a[1].b); }),
    constMethod("isFrozen", kResultBoolean, [](KBindingCall &c) { c.r.b = element(c)->_bFrozen; }),
    method("freeze", {kBool()}, kNoResult, [](KBindingCall &c) { element(c)->freeze(c.a[1].b); }),
    method("applyRotationBeforeScale", {kBool()}, kNoResult, [](KBindingCall &c) { element(c)->applyRotationBeforeScale(c.a[1].b); }),
    kOverload(kStencilVariants, "Wrong arguments for overloaded function 'KUIElement_setAsStencilMask'\n  Possible C/C++ prototypes are:\n"
                                "    setAsStencilMask(KUIElement *,bool,float,bool)\n"
                                "    setAsStencilMask(KUIElement *,bool,float)\n"
                                "    setAsStencilMask(KUIElement *,bool)\n"),
    method("setPixelShader", {kPointer("KPixelShader *", T(KPixelShader)), kBool()}, kNoResult,
           [](KBindingCall &c) { element(c)->setPixelShader(c.arg<KPixelShader>(1), c.a[2].b); }),
    kOverload(kShaderParamVariants,
              "Wrong arguments for overloaded function 'KUIElement_setPixelShaderParam'\n  Possible C/C++ prototypes are:\n"
              "    setPixelShaderParam(KUIElement *,long,float,float,float,float)\n"
              "    setPixelShaderParam(KUIElement *,long,float,float,float)\n"
              "    setPixelShaderParam(KUIElement *,long,float,float)\n"
              "    setPixelShaderParam(KUIElement *,long,float)\n"),
    method("getCaughtElement", {}, kElementResult, [](KBindingCall &c) {
      // Read once into a local, so that the test and the result use the same pointer.
      KUIElement *lpCaught = element(c)->_lpCaughtElement;
      // An element with no caught element answers with itself, so the script gets an element in
      // either case and needs no nil test.
      c.r.p = lpCaught ? lpCaught : element(c);
    }),
    method("hasScripts", {}, kResultBoolean, [](KBindingCall &c) { c.r.b = element(c)->_scripts.getCount() != 0; }),
    method("addScript", {kPointer("KScript *", T(KScript))}, kNoResult, [](KBindingCall &c) { element(c)->addScript(c.arg<KScript>(1)); }),
    method("removeScript", {kPointer("KScript *", T(KScript))}, kNoResult,
           [](KBindingCall &c) { element(c)->removeScript(c.arg<KScript>(1)); }),
    kOverload(kExecuteVariants, "Wrong arguments for overloaded function 'KUIElement_executeScript'\n  Possible C/C++ prototypes are:\n"
                                "    executeScript(KUIElement *,char const *,bool)\n    executeScript(KUIElement *,char const *)\n"),
    method("addClass", {kNotNilText}, kNoResult, [](KBindingCall &c) { element(c)->addClass(c.a[1].s); }),
    method("isOfClass", {kNotNilText}, kResultBoolean, [](KBindingCall &c) { c.r.b = element(c)->isOfClass(c.a[1].s); }),
    kOverload(kClassNameVariants, "Wrong arguments for overloaded function 'KUIElement_getClassName'\n  Possible C/C++ prototypes are:\n"
                                  "    getClassName(KUIElement *,long)\n    getClassName(KUIElement *)\n"),
    method("disableMessages", {kBool()}, kNoResult, [](KBindingCall &c) { element(c)->_bMessagesDisabled = c.a[1].b; }),
    method("callScript", {kText()}, kNoResult, [](KBindingCall &c) { element(c)->callScript(c.a[1].s); }),
    method("callScriptInt", {kText(), kLong()}, kNoResult, [](KBindingCall &c) { element(c)->callScriptInt(c.a[1].s, c.a[2].n); }),
    method("callScriptStr", {kText(), kText()}, kNoResult, [](KBindingCall &c) { element(c)->callScriptStr(c.a[1].s, c.a[2].s); }),
    method("callScriptVar", K_CALLVAR_ARGS, kResultBoolean, callScriptVar),
    method("blitElements", {kLong(), kPointer("KMatrix *", T(KMatrix), kArgNotNil, sizeof(KMatrix))}, kNoResult,
           [](KBindingCall &c) { element(c)->blitElements(c.a[1].n, c.arg<KMatrix>(2)); }),
    kEnd};

}  // namespace

// What the binding needs to offer the class: constructor, destructor entry and methods. The base
// class is given by its type name alone, and the list in front of it starts out empty. The record
// stands outside the unnamed namespace because other files refer to it, while the table it points
// to stays private to this one.
swig_lua_class g_classKUIElement = {"KUIElement", T(KUIElement), &kElementNew, KBindingDeleteElement, kElementMethods, nullptr,
                                    {}, {"KObjectHashable *"}};
