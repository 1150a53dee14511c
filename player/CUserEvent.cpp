#include "player/CUserEvent.h"

#include "core/KAsciiText.h"
#include "player/CSprite.h"

CUserEvent::~CUserEvent() {
  while (CUserEventListener *lpListener = listeners.getHead()) {
    listeners.remove(lpListener);
    delete lpListener;
  }
}

bool CSprite::hasUserEventName(int32_t nIndex, const char *lpszName) const {
  if (nIndex < 0 || nIndex >= CSPRITE_USEREVENTS || !lpszName) return false;
  return forEachUserEventName(lpszUserEventNames[nIndex],
                              [lpszName](const char *lpszListed) { return kAsciiEqualNoCase(lpszListed, lpszName); });
}

CListenerWalk::CListenerWalk(CPlayer *lpPlayer) : _lpPlayer(lpPlayer), _nNext(0) { lpPlayer->_nListenerWalks++; }

CListenerWalk::~CListenerWalk() {
  if (--_lpPlayer->_nListenerWalks > 0) return;
  while (CUserEventListener *lpListener = _lpPlayer->_retiredListeners.getHead()) {
    _lpPlayer->_retiredListeners.remove(lpListener);
    delete lpListener;
  }
  while (CUserEvent *lpEvent = _lpPlayer->_retiredEvents.getHead()) {
    _lpPlayer->_retiredEvents.remove(lpEvent);
    delete lpEvent;
  }
}

void CListenerWalk::addAll(KList<CUserEventListener> &list, CUserEvent *lpEvent) {
  for (CUserEventListener *lpListener = list.getHead(); lpListener; lpListener = KList<CUserEventListener>::next(lpListener))
    _entries.push_back({lpListener, lpEvent});
}

CUserEventListener *CListenerWalk::next(CUserEvent **lplpEvent) {
  while (_nNext < _entries.size()) {
    const Entry &entry = _entries[_nNext++];
    // Set-aside listeners and events stay allocated while this walk lives.
    if (entry.lpListener->bRemoved || (entry.lpEvent && entry.lpEvent->bRemoved)) continue;
    if (lplpEvent) *lplpEvent = entry.lpEvent;
    return entry.lpListener;
  }
  return nullptr;
}

void CListenerWalk::removeListener(CPlayer *lpPlayer, KList<CUserEventListener> &list, CUserEventListener *lpListener) {
  list.remove(lpListener);
  if (lpPlayer->_nListenerWalks > 0) {
    lpListener->bRemoved = true;
    lpPlayer->_retiredListeners.addToTail(lpListener);
  } else {
    delete lpListener;
  }
}

void CListenerWalk::removeEvent(CPlayer *lpPlayer, CUserEvent *lpEvent) {
  lpPlayer->_userEvents.remove(lpEvent);
  if (lpPlayer->_nListenerWalks > 0) {
    lpEvent->bRemoved = true;
    for (CUserEventListener *lpListener = lpEvent->listeners.getHead(); lpListener;
         lpListener = KList<CUserEventListener>::next(lpListener))
      lpListener->bRemoved = true;
    lpPlayer->_retiredEvents.addToTail(lpEvent);
  } else {
    delete lpEvent;
  }
}
