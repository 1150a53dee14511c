// The message record that elements send up the tree, the message functor,
// and the node that attaches a script to an element.
#include <string.h>

#include <unordered_map>
#include <unordered_set>

#include "bindings/KBindingClasses.h"
#include "bindings/KBindingRows.h"
#include "bindings/KBindingTypes.h"
#include "core/KQEL.h"
#include "ui/KUIElement.h"
#include "ui/KUIMessage.h"

#define T(name) KBindingType(kType_p_##name)

// ---- KUIMessage ----

// The texts that the lpszParam4 setter copied, by record: each is freed when
// a later write replaces it or its record is collected. Made once and never
// freed, as records the engine sends outlive any state.
static std::unordered_map<const KUIMessage *, char *> &copiedTexts() {
  static auto *lpTexts = new std::unordered_map<const KUIMessage *, char *>();
  return *lpTexts;
}

static void setText(KUIMessage *lpMessage, const char *lpszText) {
  char *lpszCopy = nullptr;
  if (lpszText) {
    size_t nBytes = strlen(lpszText) + 1;
    lpszCopy = new char[nBytes];
    memcpy(lpszCopy, lpszText, nBytes);
  }
  lpMessage->lpszParam4 = lpszCopy;
  auto it = copiedTexts().find(lpMessage);
  if (it != copiedTexts().end()) {
    delete[] it->second;
    if (lpszCopy) it->second = lpszCopy;
    else copiedTexts().erase(it);
  } else if (lpszCopy) {
    copiedTexts()[lpMessage] = lpszCopy;
  }
}

// The records scripts made: an element stored in one may die while the
// script keeps the record, so its element fields are cleared with it. A
// record the engine sends lives only for its call.
static std::unordered_set<KUIMessage *> &scriptMessages() {
  static auto *lpMessages = new std::unordered_set<KUIMessage *>();
  return *lpMessages;
}

static void clearMessageElements(KUIElement *lpElement) {
  for (KUIMessage *lpMessage : scriptMessages()) {
    if (lpMessage->lpElement == lpElement) lpMessage->lpElement = nullptr;
    if (lpMessage->lpParam5 == static_cast<void *>(lpElement)) lpMessage->lpParam5 = nullptr;
  }
}

// nil when the elements' deaths cannot be heard (no room for the hook): a
// record could then keep an element past its end.
static void newMessage(KBindingCall &c) {
  static bool bWatching = false;
  if (!bWatching) bWatching = KUIElement::addDestroyHook(clearMessageElements);
  if (!bWatching) {
    KQEL::logMessage("Lua: no room for the messages' element hook, ERROR");
    return;
  }
  KUIMessage *lpMessage = new KUIMessage();
  scriptMessages().insert(lpMessage);
  c.r.p = lpMessage;
}

static void deleteMessage(void *lpPointer) {
  KUIMessage *lpMessage = static_cast<KUIMessage *>(lpPointer);
  scriptMessages().erase(lpMessage);
  auto it = copiedTexts().find(lpMessage);
  if (it != copiedTexts().end()) {
    delete[] it->second;
    copiedTexts().erase(it);
  }
  delete lpMessage;
}

#define MESSAGE_FIELD(name, ...) kAttribute("KUIMessage", T(KUIMessage), name, __VA_ARGS__)

static KUIMessage *message(KBindingCall &c) { return c.object<KUIMessage>(); }

static const KBindingRow kMessageNew =
    kConstructor("KUIMessage", T(KUIMessage), "KUIMessage::KUIMessage", {}, newMessage);
static const KBindingRow kMessageAttributes[] = {
    MESSAGE_FIELD("nMessage", kLong(), kResultNum, [](KBindingCall &c) {
      if (c.bSet) message(c)->nMessage = c.a[1].n;
      else c.r.d = message(c)->nMessage;
    }),
    MESSAGE_FIELD("lpElement", kPointer("KUIElement *", T(KUIElement)), kResultPointerTo(T(KUIElement)), [](KBindingCall &c) {
      if (c.bSet) message(c)->lpElement = c.arg<KUIElement>(1);
      else c.r.p = message(c)->lpElement;
    }),
    MESSAGE_FIELD("fParam1", kFloat(), kResultNum, [](KBindingCall &c) {
      if (c.bSet) message(c)->fParam1 = c.a[1].f;
      else c.r.d = message(c)->fParam1;
    }),
    MESSAGE_FIELD("fParam2", kFloat(), kResultNum, [](KBindingCall &c) {
      if (c.bSet) message(c)->fParam2 = c.a[1].f;
      else c.r.d = message(c)->fParam2;
    }),
    MESSAGE_FIELD("nParam3", kLong(), kResultNum, [](KBindingCall &c) {
      if (c.bSet) message(c)->nParam3 = c.a[1].n;
      else c.r.d = message(c)->nParam3;
    }),
    MESSAGE_FIELD("lpszParam4", kText(), kResultString, [](KBindingCall &c) {
      if (c.bSet) setText(message(c), c.a[1].s);
      else c.r.s = message(c)->lpszParam4;
    }),
    // The engine keeps an untyped pointer here; every sender puts an element or null in it.
    MESSAGE_FIELD("lpParam5", kPointer("KUIElement *", T(KUIElement)), kResultPointerTo(T(KUIElement)), [](KBindingCall &c) {
      if (c.bSet) message(c)->lpParam5 = c.arg<KUIElement>(1);
      else c.r.p = static_cast<KUIElement *>(message(c)->lpParam5);
    }),
    MESSAGE_FIELD("nReply", kLong(), kResultNum, [](KBindingCall &c) {
      if (c.bSet) message(c)->nReply = c.a[1].n;
      else c.r.d = message(c)->nReply;
    }),
    kEnd};
swig_lua_class g_classKUIMessage = {"KUIMessage", T(KUIMessage), &kMessageNew, deleteMessage, nullptr, kMessageAttributes, {}, {}};

// ---- KUIMessageFunctionBase ----

// Scripts never make one: a functor reaches them from elsewhere.
static const KBindingRow kFunctionMethods[] = {
    kMethod("KUIMessageFunctionBase", T(KUIMessageFunctionBase), "call", {kPointer("KUIMessage *", T(KUIMessage), kArgNotNil)},
            kNoResult, [](KBindingCall &c) { c.object<KUIMessageFunctionBase>()->call(c.arg<KUIMessage>(1)); }),
    kMethod("KUIMessageFunctionBase", T(KUIMessageFunctionBase), "compare",
            {kPointer("KUIMessageFunctionBase *", T(KUIMessageFunctionBase), kArgNotNil)}, kResultBoolean,
            [](KBindingCall &c) { c.r.b = c.object<KUIMessageFunctionBase>()->compare(c.arg<KUIMessageFunctionBase>(1)); }),
    kEnd};
swig_lua_class g_classKUIMessageFunctionBase = {"KUIMessageFunctionBase", T(KUIMessageFunctionBase), nullptr,
                                                KBindingDeleteRecord<KUIMessageFunctionBase>, kFunctionMethods, nullptr, {}, {}};

// ---- KUIElementScriptNode ----

static const KBindingRow kScriptNodeNew =
    kConstructor("KUIElementScriptNode", T(KUIElementScriptNode), "KUIElementScriptNode::KUIElementScriptNode", {},
                 [](KBindingCall &c) { c.r.p = new KUIElementScriptNode(); });
static const KBindingRow kScriptNodeAttributes[] = {
    kAttribute("KUIElementScriptNode", T(KUIElementScriptNode), "lpScript", kPointer("KScript *", T(KScript)),
               kResultPointerTo(T(KScript)),
               [](KBindingCall &c) {
                 if (c.bSet) c.object<KUIElementScriptNode>()->lpScript = c.arg<KScript>(1);
                 else c.r.p = c.object<KUIElementScriptNode>()->lpScript;
               }),
    kEnd};
swig_lua_class g_classKUIElementScriptNode = {"KUIElementScriptNode", T(KUIElementScriptNode), &kScriptNodeNew, KBindingDeleteObject,
                                              nullptr, kScriptNodeAttributes, {}, {"KObjectListable *"}};
