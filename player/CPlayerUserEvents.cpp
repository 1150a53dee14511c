// User events: the listeners of every sprite (named user events, the
// down- and up-elsewhere slots, display handlers), broadcasts, the events
// kept for scenes out of their layers, and the run of one event slot with
// its condition.
#include "player/CPlayerUserEvents.h"

#include <stdlib.h>
#include <string.h>

#include <string>

#include "core/KAsciiText.h"
#include "player/CPlayer.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/CUserEvent.h"
#include "player/sprites/CSprite.h"
#include "player/sprites/CUIDisplayHandler.h"

namespace {

const int32_t kSlotDownElsewhere = 16, kSlotUpElsewhere = 17;
const int32_t kListenDisplayHandler = -1;
const char kBroadcastPrefix[] = "broadcast:";

}  // namespace

CPlayerUserEvents::CPlayerUserEvents(CPlayer &player) : _player(player) {}

CPlayerUserEvents::~CPlayerUserEvents() { freeUserEvents(); }

CUserEvent *CPlayerUserEvents::findUserEvent(const char *lpszName) {
  for (CUserEvent *lpEvent = _userEvents.getHead(); lpEvent; lpEvent = KList<CUserEvent>::next(lpEvent)) {
    if (kAsciiEqualNoCase(lpEvent->szName, lpszName)) return lpEvent;
  }
  return nullptr;
}

void CPlayerUserEvents::addListener(const char *lpszName, CSprite *lpSprite, int32_t nSlot) {
  CUserEvent *lpEvent = findUserEvent(lpszName);
  if (!lpEvent) {
    lpEvent = new CUserEvent(lpszName);
    _userEvents.addToTail(lpEvent);
  }
  lpEvent->listeners.addToTail(new CUserEventListener(lpSprite, nSlot, lpEvent));
}

// The named listeners of one user event of the sprite, when its slot has an action.
void CPlayerUserEvents::registerUserEventNames(CSprite *lpSprite, int32_t nIndex) {
  int32_t nSlot = CSprite::userEventSlot(nIndex);
  const char *lpszNames = lpSprite->lpszUserEventNames[nIndex];
  if (!lpSprite->events[nSlot].nType || !lpszNames || !lpszNames[0]) return;
  forEachUserEventName(lpszNames, [&](const char *lpszName) {
    addListener(lpszName, lpSprite, nSlot);
    return false;
  });
}

namespace {

// Removes the sprite's listeners (of one slot, or of every slot when nSlot
// is below -1) from the list.
void removeSpriteListeners(KList<CUserEventListener> &list, const CSprite *lpSprite, int32_t nSlot) {
  for (CUserEventListener *lpListener = list.getHead(); lpListener;) {
    CUserEventListener *lpNext = KList<CUserEventListener>::next(lpListener);
    if (lpListener->lpSprite == lpSprite && (nSlot < -1 || lpListener->nSlot == nSlot))
      CListenerWalk::removeListener(list, lpListener);
    lpListener = lpNext;
  }
}

const int32_t kEverySlot = -2;

}  // namespace

void CPlayerUserEvents::removeUserEventListeners(const CSprite *lpSprite, int32_t nSlot) {
  for (CUserEvent *lpEvent = _userEvents.getHead(); lpEvent;) {
    CUserEvent *lpNext = KList<CUserEvent>::next(lpEvent);
    removeSpriteListeners(lpEvent->listeners, lpSprite, nSlot);
    if (!lpEvent->listeners.getHead()) CListenerWalk::removeEvent(_userEvents, lpEvent);
    lpEvent = lpNext;
  }
}

// A listener reached by a broadcast or a forwarded event.
void CPlayerUserEvents::deliverUserEvent(CUserEventListener *lpListener, const char *lpszName) {
  CSprite *lpSprite = lpListener->lpSprite;
  if (lpListener->nSlot != kListenDisplayHandler) {
    runSpriteEvent(lpSprite, lpListener->nSlot);
  } else if (CUIDisplayHandler *lpHandler = lpSprite->lpDisplayHandler) {
    // In a handler call: what the event runs may destroy the handler, whose
    // memory stays while it asks whether it went.
    KUIElement::callHandler([&] { lpHandler->onUserEvent(lpszName); });
  }
}

void CPlayerUserEvents::registerSpriteListeners(CSprite *lpSprite) {
  if (!lpSprite) return;
  if (lpSprite->events[kSlotDownElsewhere].nType)
    _downElsewhereListeners.addToTail(new CUserEventListener(lpSprite, kSlotDownElsewhere));
  if (lpSprite->events[kSlotUpElsewhere].nType)
    _upElsewhereListeners.addToTail(new CUserEventListener(lpSprite, kSlotUpElsewhere));
  for (int32_t i = 0; i < CSPRITE_USEREVENTS; i++) registerUserEventNames(lpSprite, i);
  if (lpSprite->lpDisplayHandler) {
    const char *const *lpNames = lpSprite->lpDisplayHandler->listenedEvents();
    for (; lpNames && *lpNames; lpNames++) addListener(*lpNames, lpSprite, kListenDisplayHandler);
  }
}

void CPlayerUserEvents::unregisterSpriteListeners(CSprite *lpSprite) {
  if (!lpSprite) return;
  // Whatever the elsewhere slots hold now: an action changed since the
  // sprite registered must not leave a listener behind the sprite.
  removeSpriteListeners(_downElsewhereListeners, lpSprite, kEverySlot);
  removeSpriteListeners(_upElsewhereListeners, lpSprite, kEverySlot);
  removeUserEventListeners(lpSprite, kEverySlot);
}

void CPlayerUserEvents::setSpriteEventAction(CSprite *lpSprite, int32_t nSlot, int32_t nType, const char *lpszParam,
                                   const char *lpszNames) {
  if (!lpSprite || !lpSprite->lpState || nSlot < 0 || nSlot >= CSPRITE_EVENTS) return;
  CSpriteEventAction &action = lpSprite->events[nSlot];
  action.nType = nType;
  free(action.lpszParam);
  action.lpszParam = nType ? strdup(lpszParam ? lpszParam : "") : nullptr;

  int32_t nIndex = CSprite::userEventIndex(nSlot);
  if (nIndex < 0) return;
  char *&lpszList = lpSprite->lpszUserEventNames[nIndex];
  // The slot stops listening under its old names, also when it becomes
  // empty: a slot without action listens to nothing.
  if (lpszList && lpszList[0]) removeUserEventListeners(lpSprite, nSlot);
  free(lpszList);
  lpszList = lpszNames ? strdup(lpszNames) : nullptr;
  registerUserEventNames(lpSprite, nIndex);
}

bool CPlayerUserEvents::runSpriteEvent(CSprite *lpSprite, int32_t nSlot) {
  // A sprite on its way out runs nothing more.
  if (!lpSprite || lpSprite->bLeaving || nSlot < 0 || nSlot >= CSPRITE_EVENTS) return false;
  int32_t nChosen = nSlot;
  int32_t nIndex = CSprite::userEventIndex(nSlot);
  const char *lpszCondition = nIndex >= 0 ? lpSprite->lpszUserEventConditions[nIndex] : nullptr;
  if (lpszCondition && lpszCondition[0]) {
    _player._nResultValue = -1;
    // Built to its full length: a cut condition would be a syntax error,
    // and the main action would run whatever the condition said.
    std::string script = std::string("if (") + lpszCondition + ") then engine.setResult(1); else engine.setResult(0); end";
    CSpriteHandle held(lpSprite);
    lpSprite->executeScript(script.c_str());
    if (!held.get()) return false;
    if (_player._nResultValue == 0) {
      nChosen = CSprite::userEventElseSlot(nIndex);
      _player.logAction("Game: condition is false: %s", lpszCondition);
    } else {
      _player.logAction("Game: condition is true: %s", lpszCondition);
    }
  }
  const CSpriteEventAction *lpAction = &lpSprite->events[nChosen];
  if (!lpAction->nType) return false;
  _player.executeAction(lpSprite, lpAction);
  return true;
}

int32_t CPlayerUserEvents::broadcastUserEvent(const char *lpszName) {
  if (!lpszName) return 0;
  // The name may live in a sprite that a listener's action changes.
  std::string name = lpszName;
  _player.logAction("Game: broadcast %s", name.c_str());
  int32_t nReached = 0;
  CListenerWalk walk;
  for (CUserEvent *lpEvent = _userEvents.getHead(); lpEvent; lpEvent = KList<CUserEvent>::next(lpEvent)) {
    if (kAsciiEqualNoCase(lpEvent->szName, name.c_str())) walk.addAll(lpEvent->listeners);
  }
  while (CUserEventListener *lpListener = walk.next()) {
    nReached++;
    _player.logAction("Game: %s reacts to event \"%s\"", lpListener->lpSprite->szName, lpListener->lpEvent->szName);
    deliverUserEvent(lpListener, name.c_str());
  }
  if (kAsciiEqualNoCaseN(name.c_str(), kBroadcastPrefix, sizeof(kBroadcastPrefix) - 1))
    _player.storeBroadcastEvent(name.c_str());
  return nReached;
}

void CPlayerUserEvents::forwardStoredEvent(CScene *lpScene, const char *lpszName) {
  if (!lpScene || !lpszName) return;
  _player.logAction("Game: forward %s", lpszName);
  CListenerWalk walk;
  for (CUserEvent *lpEvent = _userEvents.getHead(); lpEvent; lpEvent = KList<CUserEvent>::next(lpEvent)) {
    if (kAsciiEqualNoCase(lpEvent->szName, lpszName)) walk.addAll(lpEvent->listeners);
  }
  while (CUserEventListener *lpListener = walk.next()) {
    if (lpListener->lpSprite->lpScene != lpScene) continue;
    _player.logAction("Game: %s reacts to forwarded event \"%s\"", lpListener->lpSprite->szName,
                      lpListener->lpEvent->szName);
    deliverUserEvent(lpListener, lpszName);
  }
}

void CPlayerUserEvents::freeUserEvents() {
  for (KList<CUserEventListener> *lpList : {&_downElsewhereListeners, &_upElsewhereListeners}) {
    while (CUserEventListener *lpListener = lpList->getHead()) {
      lpList->remove(lpListener);
      delete lpListener;
    }
  }
  while (CUserEvent *lpEvent = _userEvents.getHead()) {
    _userEvents.remove(lpEvent);
    delete lpEvent;
  }
}
