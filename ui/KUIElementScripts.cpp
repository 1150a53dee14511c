// Scripts attached to elements, the handlers that call them, and the caller
// element the bindings expose while a script runs for an element.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "render/KWindow.h"
#include "script/KScript.h"
#include "ui/KUIElement.h"

namespace {

// The float's bits are copied unchanged into the slot, whose other bytes stay zero. A cast would
// not do, as C++ has none from float to pointer.
void *floatSlot(float fValue) {
  void *lpSlot = nullptr;
  memcpy(&lpSlot, &fValue, sizeof(fValue));
  return lpSlot;
}

// Reads back only the first four bytes of the slot, the same ones floatSlot fills.
int32_t slotInt(void *lpSlot) {
  int32_t nValue;
  memcpy(&nValue, &lpSlot, sizeof(nValue));
  return nValue;
}

}  // namespace

// The same script may be added twice: each call makes its own node and takes its own reference, so
// the script then runs twice per call. A null script is ignored.
void KUIElement::addScript(KScript *lpScript) {
  if (!lpScript) return;
  KUIElementScriptNode *lpNode = new KUIElementScriptNode;
  lpNode->lpScript = lpScript;
  _scripts.addToTail(lpNode);
  lpScript->addReference();
}

// Takes out every node holding the script and drops one reference for each, which balances
// repeated calls of addScript.
void KUIElement::removeScript(KScript *lpScript) {
  KUIElementScriptNode *lpNode = _scripts.getHead();
  while (lpNode) {
    // Read before the node is deleted, since the link to the next one goes with it.
    KUIElementScriptNode *lpNext = KList<KUIElementScriptNode>::next(lpNode);
    if (lpNode->lpScript == lpScript) {
      _scripts.remove(lpNode);
      if (lpScript) lpScript->delReference();
      delete lpNode;
    }
    lpNode = lpNext;
  }
}

void KUIElement::removeScriptFromTree(KScript *lpScript) {
  removeScript(lpScript);
  for (KUIElement *lpChild = _children.getHead(); lpChild; lpChild = KList<KUIElement>::next(lpChild))
    lpChild->removeScriptFromTree(lpScript);
}

// Runs the call on each attached script in order, this element being the
// caller meanwhile. The list is copied first: a script may attach, detach or
// destroy scripts, or delete the element. A node that left the list is
// skipped; the loop ends when the element goes.
template <class Call> bool KUIElement::forEachScript(Call call, bool bStopOnTrue) {
  struct Entry {
    KUIElementScriptNode *lpNode;
    KScript *lpScript;
  };
  // Both pointers are copied because the node may be freed by an earlier script in the loop. The
  // copied node pointer is only compared, never followed.
  std::vector<Entry> entries;
  for (KUIElementScriptNode *lpNode = _scripts.getHead(); lpNode; lpNode = KList<KUIElementScriptNode>::next(lpNode))
    entries.push_back({lpNode, lpNode->lpScript});
  bool bAny = false;
  for (const Entry &entry : entries) {
    if (isBeingDestroyed(this)) break;
    bool bAttached = false;
    // Searches the live list for the node. The script is compared too, since a new node with
    // another script may have been given a freed node's address.
    for (KUIElementScriptNode *lpNode = _scripts.getHead(); lpNode && !bAttached;
         lpNode = KList<KUIElementScriptNode>::next(lpNode))
      bAttached = lpNode == entry.lpNode && lpNode->lpScript == entry.lpScript;
    if (!bAttached || !entry.lpScript) continue;
    // Kept in a local so that calls nest: a script of one element may trigger a script of another,
    // and each level puts back its own caller.
    KUIElement *lpPreviousCaller = _lpScriptCallerElement;
    _lpScriptCallerElement = this;
    bool bResult = callHandler([&] { return call(entry.lpScript); });
    // The previous caller may have been deleted by the script meanwhile.
    _lpScriptCallerElement = isBeingDestroyed(lpPreviousCaller) ? nullptr : lpPreviousCaller;
    // The result counts even when the script has just deleted this element; the loop then ends at
    // its next check.
    bAny = bAny || bResult;
    if (bResult && bStopOnTrue) break;
  }
  return bAny;
}

// With bAll false the scripts are tried in order until one returns true; with bAll true every one
// still attached runs.
void KUIElement::executeScript(const char *lpszText, bool bAll) {
  if (!lpszText) return;
  // An open dispatch keeps the memory of deleted elements, so the loop can still ask about this
  // element after a script deletes it.
  beginDispatch();
  if (!isBeingDestroyed(this))
    forEachScript([&](KScript *lpScript) { return lpScript->execute(lpszText, true); }, !bAll);
  endDispatch();
}

void KUIElement::callScript(const char *lpszFunction) {
  beginDispatch();
  if (!isBeingDestroyed(this))
    forEachScript([&](KScript *lpScript) { return lpScript->callVar(lpszFunction, 0, nullptr, nullptr, 0, nullptr, nullptr); },
                  false);
  endDispatch();
}

void KUIElement::callScriptInt(const char *lpszFunction, int32_t nValue) {
  // The number itself travels in the pointer-sized slot, not its address.
  void *inputs[1] = {(void *)(intptr_t)nValue};
  callScriptVar(lpszFunction, 1, "i", inputs, 0, nullptr, nullptr);
}

void KUIElement::callScriptStr(const char *lpszFunction, const char *lpszValue) {
  // The slot holds the caller's pointer, with no copy made here, so the text must stay valid until
  // the call returns.
  void *inputs[1] = {(void *)lpszValue};
  callScriptVar(lpszFunction, 1, "s", inputs, 0, nullptr, nullptr);
}

// Calls every attached script with the same input and output arrays, so a later script can
// overwrite an earlier one's output. True means that at least one call returned true.
bool KUIElement::callScriptVar(const char *lpszFunction, int32_t nInputs, const char *lpszInputFormat, void **lpInputs,
                               int32_t nOutputs, const char *lpszOutputFormat, void **lpOutputs) {
  return forEachScript(
      [&](KScript *lpScript) {
        return lpScript->callVar(lpszFunction, nInputs, lpszInputFormat, lpInputs, nOutputs, lpszOutputFormat, lpOutputs);
      },
      false);
}

void KUIElement::onMouseOver() { callScript("onMouseOver"); }
void KUIElement::onMouseLeave() { callScript("onMouseLeave"); }
void KUIElement::onDown() { callScript("onDown"); }
void KUIElement::onCurrentlyDown() { callScript("onCurrentlyDown"); }
void KUIElement::onUp() { callScript("onUp"); }
void KUIElement::onSelected() { callScript("onSelected"); }
void KUIElement::onDeselected() { callScript("onDeselected"); }
// notifyState runs this on the ancestors of the element the pointer entered, from the parent up;
// that element itself gets onMouseOver.
void KUIElement::onRollOver() { callScript("onRollOver"); }
void KUIElement::onRollOut() { callScript("onRollOut"); }
void KUIElement::onChildDown() { callScript("onChildDown"); }
void KUIElement::onChildUp() { callScript("onChildUp"); }
void KUIElement::onDoneAnimating() { callScript("onDoneAnimating"); }

void KUIElement::onCollisionWith(KUIElement *lpOther) {
  // Scripts know the other element only by its name, so a collision with an unnamed one is not
  // reported.
  if (!hasScripts() || !lpOther || !lpOther->_szName[0]) return;
  void *inputs[1] = {lpOther->_szName};
  callScriptVar("onCollisionWith", 1, "s", inputs, 0, nullptr, nullptr);
}

// Bounds are tested first and a miss ends the matter; scripts can refuse a hit but never turn a
// miss into one. Without bounds every point counts as a hit before the scripts are asked.
bool KUIElement::onHit(float fX, float fY) {
  bool bHit = true;
  if (_lpBounds) {
    if (_bTouchMarginEnabled && _lpWindow && _lpWindow->isTouchscreen()) {
      // A finger is tested as a circle of radius _fTouchMargin, so a touch just beside the shape
      // still hits.
      KUIBoundsShape finger;
      finger.setCircle(fX, fY, _fTouchMargin);
      bHit = _lpBounds->hitShape(finger);
    } else {
      bHit = _lpBounds->hitPoint(fX, fY);
    }
    if (!bHit) return false;
  }
  if (hasScripts()) {
    void *inputs[2] = {floatSlot(fX), floatSlot(fY)};
    // Starts at 1, so a script whose call succeeds without writing an output leaves the hit
    // standing.
    void *outputs[1] = {(void *)(intptr_t)1};
    if (callScriptVar("onHit", 2, "ff", inputs, 1, "i", outputs)) return slotInt(outputs[0]) != 0;
  }
  return bHit;
}
