// The module functions that turn an element into an image, a slider or a
// text element when it really is one, and the template copy that leans on
// the same test. A class name alone proves nothing: any script can add one
// with addClass, and a plain element pushed as an image would be written
// past at its first image call.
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

// The image's and the text element's own copies read a template tagged with
// their class name as one of theirs: a template that only carries the name
// gives its element part.
void KBindingCopyFromTemplate(KUIElement *lpElement, KUIElement *lpTemplate) {
  bool bImpostor = (lpTemplate->isOfClass("KUIImage") && !dynamic_cast<KUIImage *>(lpTemplate)) ||
                   (lpTemplate->isOfClass("KUIText") && !dynamic_cast<KUIText *>(lpTemplate));
  if (bImpostor) lpElement->KUIElement::copyFromTemplate(lpTemplate);
  else lpElement->copyFromTemplate(lpTemplate);
}

const KBindingRow kUITypeTests[] = {
    kStatic("KUIImage", "isImage", {kElement}, kResultPointerTo(T(KUIImage)),
            [](KBindingCall &c) { c.r.p = asClass<KUIImage>(c.arg<KUIElement>(0), "KUIImage"); }),
    kStatic("KUISlider", "isSlider", {kElement}, kResultPointerTo(T(KUISlider)),
            [](KBindingCall &c) { c.r.p = KUISlider::isSlider(c.arg<KUIElement>(0)); }),
    kStatic("KUIText", "isText", {kElement}, kResultPointerTo(T(KUIText)),
            [](KBindingCall &c) { c.r.p = asClass<KUIText>(c.arg<KUIElement>(0), "KUIText"); }),
    kEnd};
