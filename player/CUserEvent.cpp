/*
 * Ties the lives of events and listeners to a registry of serials. A listener registers when made
 * and unregisters when freed; a walk stores serials, not pointers, and looks each up just before
 * handing it out.
 */
#include "player/CUserEvent.h"

#include "player/CSerialRegistry.h"
#include "player/sprites/CSprite.h"

CUserEvent::~CUserEvent() {
  // Each is unlinked before its delete, so the list never holds a freed listener.
  while (CUserEventListener *lpListener = listeners.getHead()) {
    listeners.remove(lpListener);
    delete lpListener;
  }
}

CUserEventListener::CUserEventListener(CSprite *lpSprite, int32_t nSlot, CUserEvent *lpEvent)
    : lpSprite(lpSprite), nSlot(nSlot), lpEvent(lpEvent), nSerial(CSerialRegistry<CUserEventListener>::add(this)) {}

CUserEventListener::~CUserEventListener() { CSerialRegistry<CUserEventListener>::remove(nSerial); }

CUserEventListener *CUserEventListener::find(uint32_t nSerial) { return CSerialRegistry<CUserEventListener>::find(nSerial); }

size_t CUserEventListener::liveCount() { return CSerialRegistry<CUserEventListener>::count(); }

void CListenerWalk::addAll(KList<CUserEventListener> &list) {
  for (CUserEventListener *lpListener = list.getHead(); lpListener; lpListener = KList<CUserEventListener>::next(lpListener))
    _serials.push_back(lpListener->nSerial);
}

CUserEventListener *CListenerWalk::next() {
  while (_nNext < _serials.size()) {
    // The index moves on before the lookup, so a freed listener's serial is passed over once and
    // the loop tries the next.
    if (CUserEventListener *lpListener = CUserEventListener::find(_serials[_nNext++])) return lpListener;
  }
  return nullptr;
}

// The event stays, even when this was its last listener; removeEvent takes it out.
void CListenerWalk::removeListener(KList<CUserEventListener> &list, CUserEventListener *lpListener) {
  list.remove(lpListener);
  delete lpListener;
}

void CListenerWalk::removeEvent(KList<CUserEvent> &events, CUserEvent *lpEvent) {
  events.remove(lpEvent);
  delete lpEvent;
}
