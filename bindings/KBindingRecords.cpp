// Three plain records: a display mode, a light of the fixed-function 3D
// lighting and a local date and time. A constructor each, one attribute per
// field; records a script makes are zero-filled.
#include <string.h>

#include "bindings/KBindingMembers.h"
#include "bindings/KBindingTables.h"
#include "bindings/KBindingTypes.h"
#include "core/KMiscTools.h"
#include "render/KDisplay.h"
#include "render/KWindow.h"

#include "lua.h"

#define T(name) KBindingType(kType_p_##name)

namespace {

// ---- KDisplay ----

const KBindingRow kDisplayNew =
    kConstructor("KDisplay", T(KDisplay), "KDisplay::KDisplay", {}, [](KBindingCall &c) { c.r.p = new KDisplay(); });

const KBindingRow kDisplayAttributes[] = {
    K_LONG_MEMBER(KDisplay, width),
    K_LONG_MEMBER(KDisplay, height),
    K_LONG_MEMBER(KDisplay, depth),
    K_LONG_MEMBER(KDisplay, frequency),
    kEnd};

// ---- KWindow3dLight ----

KWindow3dLight *light(KBindingCall &c) { return c.object<KWindow3dLight>(); }

// The colour comes from the floats known to lie at the source: a piece or a
// packed value carries its extent, any other float * is one float. nil
// stores nothing.
void copyColor(KBindingCall &c) {
  const float *lpSource = c.arg<float>(1);
  if (!lpSource) return;
  size_t nKnown = KBindingPayload(c.L, 2)->extent;
  if (nKnown == K_BINDING_WHOLE_OBJECT) nKnown = sizeof(float);
  size_t nBytes = sizeof(light(c)->fColor);
  if (nKnown < nBytes) nBytes = nKnown / sizeof(float) * sizeof(float);
  memmove(light(c)->fColor, lpSource, nBytes);
}

// The record keeps its own colour: the source is copied, never given up.
constexpr KBindingRow colorRow() {
  KBindingRow row = kAttribute("KWindow3dLight", T(KWindow3dLight), "fColor", kPointer("float [4]", T(float)),
                               kResult(kResultPiece, T(float), sizeof(KWindow3dLight::fColor)), [](KBindingCall &c) {
                                 if (c.bSet) copyColor(c);
                                 else c.r.p = light(c)->fColor;
                               });
  row.args[1].nFlags &= (uint8_t)~kArgDisown;
  return row;
}

const KBindingRow kLightNew = kConstructor("KWindow3dLight", T(KWindow3dLight), "KWindow3dLight::KWindow3dLight", {},
                                           [](KBindingCall &c) { c.r.p = new KWindow3dLight(); });

const KBindingRow kLightAttributes[] = {
    kAttribute("KWindow3dLight", T(KWindow3dLight), "nType", kLong("KWindow3dLightType"), kResultNum,
               [](KBindingCall &c) {
                 if (c.bSet) light(c)->nType = (KWindow3dLightType)c.a[1].n;
                 else c.r.d = light(c)->nType;
               }),
    colorRow(),
    K_VALUE_MEMBER(KWindow3dLight, vPosition, KVector3),
    K_VALUE_MEMBER(KWindow3dLight, vDirection, KVector3),
    K_FLOAT_MEMBER(KWindow3dLight, fConstAttenuation),
    K_FLOAT_MEMBER(KWindow3dLight, fLinearAttenuation),
    K_FLOAT_MEMBER(KWindow3dLight, fQuadAttenuation),
    kEnd};

// ---- KMiscToolsTime ----

const KBindingRow kTimeNew = kConstructor("KMiscToolsTime", T(KMiscToolsTime), "KMiscToolsTime::KMiscToolsTime", {},
                                          [](KBindingCall &c) { c.r.p = new KMiscToolsTime(); });

const KBindingRow kTimeAttributes[] = {
    K_LONG_MEMBER(KMiscToolsTime, nDay),
    K_LONG_MEMBER(KMiscToolsTime, nMonth),
    K_LONG_MEMBER(KMiscToolsTime, nYear),
    K_LONG_MEMBER(KMiscToolsTime, nHour),
    K_LONG_MEMBER(KMiscToolsTime, nMinute),
    K_LONG_MEMBER(KMiscToolsTime, nSecond),
    kEnd};

}  // namespace

swig_lua_class g_classKDisplay = {"KDisplay", T(KDisplay), &kDisplayNew, KBindingDeleteRecord<KDisplay>, nullptr,
                                  kDisplayAttributes, {}, {}};
swig_lua_class g_classKWindow3dLight = {"KWindow3dLight", T(KWindow3dLight), &kLightNew, KBindingDeleteRecord<KWindow3dLight>,
                                        nullptr, kLightAttributes, {}, {}};
swig_lua_class g_classKMiscToolsTime = {"KMiscToolsTime", T(KMiscToolsTime), &kTimeNew, KBindingDeleteRecord<KMiscToolsTime>,
                                        nullptr, kTimeAttributes, {}, {}};
