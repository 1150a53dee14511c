// The event record KEvent: a constructor and one attribute per field, in
// record order.
#include "bindings/KBindingEvent.h"

#include <stdint.h>

#include <unordered_map>

#include "bindings/KBindingMembers.h"
#include "bindings/KBindingTables.h"
#include "bindings/KBindingTypes.h"
#include "core/KQEL.h"
#include "render/KEvent.h"

#include "lua.h"

#define T(name) KBindingType(kType_p_##name)

size_t KBindingKnownBytes(lua_State *L, int nIndex) {
  switch (lua_type(L, nIndex)) {
    case LUA_TLIGHTUSERDATA: return SIZE_MAX;
    case LUA_TUSERDATA:
      if (swig_lua_userdata *lpData = KBindingPayload(L, nIndex))
        return lpData->extent == K_BINDING_WHOLE_OBJECT ? 0 : lpData->extent;
      return lua_objlen(L, nIndex);
    default: return 0;
  }
}

namespace {

// Records made by the constructor, each with the bytes known to lie at its
// httpResponseData (SIZE_MAX: the host's word).
std::unordered_map<const KEvent *, size_t> &scriptEvents() {
  static std::unordered_map<const KEvent *, size_t> *lpEvents = new std::unordered_map<const KEvent *, size_t>();
  return *lpEvents;
}

void deleteScriptEvent(void *lpObject) {
  KEvent *lpEvent = static_cast<KEvent *>(lpObject);
  scriptEvents().erase(lpEvent);
  delete lpEvent;
}

uint32_t toField32(size_t nValue) { return nValue > UINT32_MAX ? UINT32_MAX : (uint32_t)nValue; }

// The one-byte string of character: the getter's result lives until its push.
char g_szCharacter[2];

const KBindingRow kEventNew = kConstructor("KEvent", T(KEvent), "KEvent::KEvent", {}, [](KBindingCall &c) {
  KEvent *lpEvent = new KEvent();
  scriptEvents()[lpEvent] = 0;
  c.r.p = lpEvent;
});

KEvent *event(KBindingCall &c) { return c.object<KEvent>(); }

const KBindingRow kEventAttributes[] = {
    K_LONG_MEMBER(KEvent, type),
    K_LONG_MEMBER(KEvent, mouseX),
    K_LONG_MEMBER(KEvent, mouseY),
    K_LONG_MEMBER(KEvent, buttonIndex),
    kAttribute("KEvent", T(KEvent), "wheel", kNumber(kArgShort, "short"), kResultNum,
               [](KBindingCall &c) {
                 if (c.bSet) event(c)->wheel = c.a[1].h;
                 else c.r.d = event(c)->wheel;
               }),
    // The first byte of a text (a number in its text form); nil and the
    // empty text store 0, which reads back as the empty text.
    kAttribute("KEvent", T(KEvent), "character", kText("char"), kResultString,
               [](KBindingCall &c) {
                 if (c.bSet) {
                   event(c)->character = c.a[1].s ? c.a[1].s[0] : 0;
                   return;
                 }
                 g_szCharacter[0] = event(c)->character;
                 c.r.s = g_szCharacter;
               }),
    K_LONG_MEMBER(KEvent, virtualKey),
    K_LONG_MEMBER(KEvent, nativeMessage),
    // A key code travels as a copy in a userdata of its own, never as a number.
    K_VALUE_MEMBER(KEvent, qelKey, EKeyboardLayout),
    K_LONG_MEMBER(KEvent, nativeData),
    kAttribute("KEvent", T(KEvent), "unicodeChar", kNumber(kArgSize, "unsigned long"), kResultNum,
               [](KBindingCall &c) {
                 if (c.bSet) event(c)->unicodeChar = toField32(c.a[1].z);
                 else c.r.d = event(c)->unicodeChar;
               }),
    K_LONG_MEMBER(KEvent, touchType),
    K_LONG_MEMBER(KEvent, touchCurrent),
    K_LONG_MEMBER(KEvent, touchIndex),
    K_LONG_MEMBER(KEvent, touchCount),
    K_LONG_MEMBER(KEvent, touchX),
    K_LONG_MEMBER(KEvent, touchY),
    K_LONG_MEMBER(KEvent, prevTouchX),
    K_LONG_MEMBER(KEvent, prevTouchY),
    K_FLOAT_MEMBER(KEvent, accelX),
    K_FLOAT_MEMBER(KEvent, accelY),
    K_FLOAT_MEMBER(KEvent, accelZ),
    K_LONG_MEMBER(KEvent, devOrientation),
    K_LONG_MEMBER(KEvent, textFieldEventType),
    K_LONG_MEMBER(KEvent, gameCenterEventType),
    K_LONG_MEMBER(KEvent, gameCenterAchievementsCount),
    K_LONG_MEMBER(KEvent, mailComposerResult),
    K_LONG_MEMBER(KEvent, gestureType),
    K_LONG_MEMBER(KEvent, swipeStartX),
    K_LONG_MEMBER(KEvent, swipeStartY),
    K_LONG_MEMBER(KEvent, swipeDeltaX),
    K_LONG_MEMBER(KEvent, swipeDeltaY),
    K_FLOAT_MEMBER(KEvent, zoomFactor),
    K_LONG_MEMBER(KEvent, zoomCenterX),
    K_LONG_MEMBER(KEvent, zoomCenterY),
    K_LONG_MEMBER(KEvent, flingTouchCurrent),
    K_FLOAT_MEMBER(KEvent, flingAngle),
    K_LONG_MEMBER(KEvent, flingMillis),
    K_LONG_MEMBER(KEvent, httpEventType),
    K_LONG_MEMBER(KEvent, httpRequestId),
    K_LONG_MEMBER(KEvent, httpResponseCode),
    // Any userdata's pointer, of any type; a script's record also keeps how
    // many bytes are known to lie there.
    kAttribute("KEvent", T(KEvent), "httpResponseData", kVoid("void const *"), kResultPointerTo(T(void)),
               [](KBindingCall &c) {
                 if (!c.bSet) {
                   c.r.p = const_cast<void *>(event(c)->httpResponseData);
                   return;
                 }
                 event(c)->httpResponseData = c.a[1].p;
                 auto found = scriptEvents().find(event(c));
                 if (found != scriptEvents().end()) found->second = KBindingKnownBytes(c.L, 2);
               }),
    kAttribute("KEvent", T(KEvent), "httpResponseSize", kSize(), kResultNum,
               [](KBindingCall &c) {
                 if (c.bSet) event(c)->httpResponseSize = toField32(c.a[1].z);
                 else c.r.d = (double)event(c)->httpResponseSize;
               }),
    kEnd};

}  // namespace

KEvent *KBindingEventToDeliver(KEvent *lpEvent, KEvent *lpCopy) {
  auto found = scriptEvents().find(lpEvent);
  if (found == scriptEvents().end() || lpEvent->httpResponseSize <= found->second) return lpEvent;
  *lpCopy = *lpEvent;
  lpCopy->httpResponseSize = found->second;
  KQEL::logMessage("Script event: httpResponseSize %llu is beyond the %llu bytes known at httpResponseData, cut",
                   (unsigned long long)lpEvent->httpResponseSize, (unsigned long long)found->second);
  return lpCopy;
}

swig_lua_class g_classKEvent = {"KEvent", T(KEvent), &kEventNew, deleteScriptEvent, nullptr, kEventAttributes, {}, {}};
