// The module functions that turn an element into an image, a slider or a
// text element when it really is one. A class name alone proves nothing: any
// script can add one with addClass, and a plain element pushed as an image
// would be written past at its first image call.
#include "bindings/KBindingClasses.h"
#include "bindings/KBindingTypes.h"
#include "ui/KUIImage.h"
#include "ui/KUISlider.h"
#include "ui/KUIText.h"

#define T(name) KBindingType(kType_p_##name)

namespace {

template <class C>
C *asClass(KUIElement *lpElement, const char *lpszClass) {
  if (!lpElement || !lpElement->isOfClass(lpszClass)) return nullptr;
  return dynamic_cast<C *>(lpElement);
}

constexpr KBindingArg kElement = kPointer("KUIElement *", T(KUIElement));

}  // namespace

const KBindingRow kUITypeTests[] = {
    kStatic("KUIImage", "isImage", {kElement}, kResultPointerTo(T(KUIImage)),
            [](KBindingCall &c) { c.r.p = asClass<KUIImage>(c.arg<KUIElement>(0), "KUIImage"); }),
    kStatic("KUISlider", "isSlider", {kElement}, kResultPointerTo(T(KUISlider)),
            [](KBindingCall &c) { c.r.p = KUISlider::isSlider(c.arg<KUIElement>(0)); }),
    kStatic("KUIText", "isText", {kElement}, kResultPointerTo(T(KUIText)),
            [](KBindingCall &c) { c.r.p = asClass<KUIText>(c.arg<KUIElement>(0), "KUIText"); }),
    kEnd};
