// The slider class: its constructor and its 23 methods in table order. Every
// element method reaches a slider too, through the base class.
#include "bindings/KBindingClasses.h"
#include "bindings/KBindingTypes.h"
#include "ui/KUIButton.h"
#include "ui/KUISlider.h"

// Exposes the engine's slider to Lua as rows of data, each pairing a script name with an argument
// list, a result kind and a small function. The converted arguments of a call arrive in c.a; the
// function fetches the object through slider(), makes the engine call and leaves a result, if
// there is one, in c.r. In methods the slider itself takes position 0, so script arguments start
// at a[1], while the constructor has no object and starts at a[0]. The class record at the end
// ties constructor, methods and base class together.
#define T(name) KBindingType(kType_p_##name)

namespace {

KUISlider *slider(KBindingCall &c) { return c.object<KUISlider>(); }
// Reads a[1], so it fits just the rows whose argument list begins with kState. The cast leaves the
// number as it came; what happens to an unusual state is up to the setter that receives it.
KUIElementState state(KBindingCall &c) { return static_cast<KUIElementState>(c.a[1].n); }

constexpr KBindingRow method(const char *lpszName, std::initializer_list<KBindingArg> args, KBindingResult result,
                             KBindingReach lpReach) {
  return kMethod("KUISlider", T(KUISlider), lpszName, args, result, lpReach);
}

constexpr KBindingArg kState = kLong("KUIElementState");
constexpr KBindingArg kGraphic = kPointer("KGraphic *", T(KGraphic));

// No slider exists yet, so the element is argument 0 here. The new object is handed over as a raw
// pointer in c.r.p; the class record names KBindingDeleteElement as its counterpart.
const KBindingRow kSliderNew = kConstructor("KUISlider", T(KUISlider), "KUISlider",
                                            {kPointer("KUIElement *", T(KUIElement))},
                                            [](KBindingCall &c) { c.r.p = new KUISlider(c.arg<KUIElement>(0)); });

const KBindingRow kSliderMethods[] = {
    method("copyFromTemplate", {kPointer("KUIElement *", T(KUIElement), kArgNotNil)}, kNoResult,
           [](KBindingCall &c) { KBindingCopyFromTemplate(slider(c), c.arg<KUIElement>(1)); }),
    method("setLayer", {kLong()}, kNoResult, [](KBindingCall &c) { slider(c)->setLayer(c.a[1].n); }),
    method("setSize", {kFloat(), kFloat()}, kNoResult, [](KBindingCall &c) { slider(c)->setSize(c.a[1].f, c.a[2].f); }),
    method("setBackgroundOffset", {kState, kFloat(), kFloat()}, kNoResult,
           [](KBindingCall &c) { slider(c)->setBackgroundOffset(state(c), c.a[2].f, c.a[3].f); }),
    method("setBackgroundGraphic", {kState, kGraphic, kFloat(), kFloat(), kFloat(), kFloat()}, kNoResult,
           [](KBindingCall &c) {
             slider(c)->setBackgroundGraphic(state(c), c.arg<KGraphic>(2), c.a[3].f, c.a[4].f, c.a[5].f, c.a[6].f);
           }),
    method("setBackgroundColor", {kState, kFloat(), kFloat(), kFloat(), kFloat()}, kNoResult,
           [](KBindingCall &c) { slider(c)->setBackgroundColor(state(c), c.a[2].f, c.a[3].f, c.a[4].f, c.a[5].f); }),
    method("setBackgroundLightness", {kState, kFloat()}, kNoResult,
           [](KBindingCall &c) { slider(c)->setBackgroundLightness(state(c), c.a[2].f); }),
    method("setBackgroundStretching", {kState, kBool(), kFloat(), kFloat(), kBool(), kFloat(), kFloat()}, kNoResult,
           [](KBindingCall &c) {
             // After the state come two groups of one boolean and two floats: a[2] to a[4], then
             // a[5] to a[7]. The field read must match the declared kind, .b for kBool and .f for
             // kFloat.
             slider(c)->setBackgroundStretching(state(c), c.a[2].b, c.a[3].f, c.a[4].f, c.a[5].b, c.a[6].f, c.a[7].f);
           }),
    method("setSliderType", {kLong("KUISliderType")}, kNoResult,
           [](KBindingCall &c) { slider(c)->setSliderType(static_cast<KUISliderType>(c.a[1].n)); }),
    method("setScrollbar", {kFloat()}, kNoResult, [](KBindingCall &c) { slider(c)->setScrollbar(c.a[1].f); }),
    method("setButtonGraphic", {kState, kGraphic, kFloat(), kFloat(), kFloat(), kFloat()}, kNoResult,
           [](KBindingCall &c) {
             slider(c)->setButtonGraphic(state(c), c.arg<KGraphic>(2), c.a[3].f, c.a[4].f, c.a[5].f, c.a[6].f);
           }),
    // The thumb's per-state setters ignore states outside 0..4 themselves.
    method("setButtonColor", {kState, kFloat(), kFloat(), kFloat(), kFloat()}, kNoResult,
           [](KBindingCall &c) { slider(c)->setButtonColor(state(c), c.a[2].f, c.a[3].f, c.a[4].f, c.a[5].f); }),
    method("setButtonLightness", {kState, kFloat()}, kNoResult,
           [](KBindingCall &c) { slider(c)->setButtonLightness(state(c), c.a[2].f); }),
    method("setButtonStretching", {kState, kBool(), kFloat(), kFloat(), kBool(), kFloat(), kFloat()}, kNoResult,
           [](KBindingCall &c) {
             // Same positions as in setBackgroundStretching; a swapped index between two floats
             // would still compile, so keep list and call in step.
             slider(c)->setButtonStretching(state(c), c.a[2].b, c.a[3].f, c.a[4].f, c.a[5].b, c.a[6].f, c.a[7].f);
           }),
    method("setActiveRect", {kBool(), kFloat(), kFloat(), kFloat(), kFloat()}, kNoResult,
           [](KBindingCall &c) { slider(c)->setActiveRect(c.a[1].b, c.a[2].f, c.a[3].f, c.a[4].f, c.a[5].f); }),
    method("hasValueChanged", {}, kResultBoolean, [](KBindingCall &c) { c.r.b = slider(c)->hasValueChanged(); }),
    method("isFirstDown", {}, kResultBoolean, [](KBindingCall &c) { c.r.b = slider(c)->isFirstDown(); }),
    method("getValue", {}, kResultNum, [](KBindingCall &c) { c.r.d = slider(c)->_fValue; }),
    // The message chain's reply is the engine's business: scripts get none.
    method("setValue", {kFloat()}, kNoResult, [](KBindingCall &c) { slider(c)->setValue(c.a[1].f); }),
    method("getSliderButton", {}, kResultPointerTo(T(KUIButton)), [](KBindingCall &c) { c.r.p = slider(c)->_lpButton; }),
    method("getButtonWidth", {}, kResultNum, [](KBindingCall &c) { c.r.d = slider(c)->getButtonWidth(); }),
    method("getButtonHeight", {}, kResultNum, [](KBindingCall &c) { c.r.d = slider(c)->getButtonHeight(); }),
    method("getRcDraw", {}, kResult(kResultValue, T(KRectangle), sizeof(KRectangle)),
           [](KBindingCall &c) { *static_cast<KRectangle *>(c.r.p) = slider(c)->getRcDraw(); }),
    kEnd};

}  // namespace

// The base class is given by its type name, spelled exactly as in the pointer arguments above,
// with the space and the star.
swig_lua_class g_classKUISlider = {"KUISlider", T(KUISlider), &kSliderNew, KBindingDeleteElement, kSliderMethods, nullptr,
                                   {}, {"KUIElement *"}};
