#ifndef CUSEREVENT_H
#define CUSEREVENT_H

#include <stdint.h>
#include <string.h>

#include <vector>

#include "core/KList.h"
#include "core/KStringUtil.h"
#include "player/CPlayer.h"

class CUserEvent;

#define CUSEREVENT_LISTSIZE 512  // a name list: 511 characters and a terminator

// One listener of a user event: an event slot of a sprite, or (slot -1) the
// sprite's display handler. Its sprite is live while it is listed: every way
// a sprite leaves its scene or dies takes its listeners out first. Each
// listener has a serial, never given twice, by which walks find it again.
class CUserEventListener : public KObjectListable {
public:
  CUserEventListener(CSprite *lpSprite, int32_t nSlot, CUserEvent *lpEvent = nullptr);
  ~CUserEventListener() override;
  CUserEventListener(const CUserEventListener &) = delete;
  CUserEventListener &operator=(const CUserEventListener &) = delete;

  // The listener of the serial while it lives, or null.
  static CUserEventListener *find(uint32_t nSerial);
  // How many listeners live (for teardown checks).
  static size_t liveCount();

  CSprite *lpSprite;    // not owned
  int32_t nSlot;
  CUserEvent *lpEvent;  // the event listing it, or null in the elsewhere lists
  uint32_t nSerial;
};

// A named event and its listeners; it exists while it has listeners.
class CUserEvent : public KObjectListable {
public:
  explicit CUserEvent(const char *lpszName) { kCopyText(szName, sizeof(szName), lpszName); }
  // Frees the listeners.
  ~CUserEvent() override;

  char szName[CPLAYER_NAMESIZE];
  KList<CUserEventListener> listeners;
};

// Calls visit(name) for each name of a ';'-separated list (the first 511
// characters): spaces before each ';' and at the start of each name are
// dropped, the last name keeps its trailing spaces, empty names are skipped.
// Stops when visit returns true, and returns true then.
template <class Visit> bool forEachUserEventName(const char *lpszList, Visit visit) {
  char szList[CUSEREVENT_LISTSIZE];
  kCopyText(szList, sizeof(szList), lpszList ? lpszList : "");
  char *lpszName = szList;
  for (;;) {
    while (*lpszName == ' ') lpszName++;
    char *lpszMark = strchr(lpszName, ';');
    if (!lpszMark) return *lpszName && visit((const char *)lpszName);
    char *lpszEnd = lpszMark;
    while (lpszEnd > lpszName && lpszEnd[-1] == ' ') lpszEnd--;
    *lpszEnd = 0;
    if (*lpszName && visit((const char *)lpszName)) return true;
    lpszName = lpszMark + 1;
  }
}

// A walk over listeners taken at its start, by serial: actions run from it
// may remove listeners, events and whole scenes, which are freed at once;
// each listener is found again just before its visit, so one removed
// meanwhile is skipped and one added meanwhile is not reached. Main thread only.
class CListenerWalk {
public:
  // Every listener of the list, in order.
  void addAll(KList<CUserEventListener> &list);
  // The next listener still listed, or null. It stays valid until the next
  // call that can run an action or a script.
  CUserEventListener *next();

  // Takes a listener out of its list and frees it.
  static void removeListener(KList<CUserEventListener> &list, CUserEventListener *lpListener);
  // The same for an event with its listeners.
  static void removeEvent(KList<CUserEvent> &events, CUserEvent *lpEvent);

private:
  std::vector<uint32_t> _serials;
  size_t _nNext = 0;
};

#endif
