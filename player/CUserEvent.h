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
// sprite's display handler. Marked removed while a walk may still hold it.
class CUserEventListener : public KObjectListable {
public:
  CUserEventListener(CSprite *lpSprite, int32_t nSlot) : lpSprite(lpSprite), nSlot(nSlot), bRemoved(false) {}

  CSprite *lpSprite;  // not owned
  int32_t nSlot;
  bool bRemoved;
};

// A named event and its listeners; it exists while it has listeners.
class CUserEvent : public KObjectListable {
public:
  explicit CUserEvent(const char *lpszName) : bRemoved(false) { kCopyText(szName, sizeof(szName), lpszName); }
  // Frees the listeners.
  ~CUserEvent() override;

  char szName[CPLAYER_NAMESIZE];
  KList<CUserEventListener> listeners;
  bool bRemoved;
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

// A walk over listeners taken at its start: actions run from it may remove
// listeners, events and whole scenes, so removals made while any walk lives
// only mark and set aside what they take out, and the walk skips what is
// marked; listeners added meanwhile are not reached. Walks nest; the
// outermost frees what was set aside. Main thread only.
class CListenerWalk {
public:
  explicit CListenerWalk(CPlayer *lpPlayer);
  ~CListenerWalk();
  CListenerWalk(const CListenerWalk &) = delete;
  CListenerWalk &operator=(const CListenerWalk &) = delete;

  // Every listener of the list, in order (lpEvent: their event, or null).
  void addAll(KList<CUserEventListener> &list, CUserEvent *lpEvent);
  // The next listener not removed meanwhile, or null; its event in lplpEvent.
  CUserEventListener *next(CUserEvent **lplpEvent = nullptr);

  // Takes a listener out of its list and frees it, or sets it aside while a walk lives.
  static void removeListener(CPlayer *lpPlayer, KList<CUserEventListener> &list, CUserEventListener *lpListener);
  // The same for an event with its listeners.
  static void removeEvent(CPlayer *lpPlayer, CUserEvent *lpEvent);

private:
  struct Entry {
    CUserEventListener *lpListener;
    CUserEvent *lpEvent;
  };
  CPlayer *_lpPlayer;
  std::vector<Entry> _entries;
  size_t _nNext;
};

#endif
