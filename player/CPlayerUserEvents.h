#ifndef CPLAYERUSEREVENTS_H
#define CPLAYERUSEREVENTS_H

#include <stdint.h>

#include "core/KList.h"

class CPlayer;
class CScene;
class CSprite;
class CUserEvent;
class CUserEventListener;

// The listeners of every sprite: named user events (each listed while it has
// listeners), the down- and up-elsewhere slots and display handlers; the
// broadcasts that reach them and the run of one event slot with its
// condition. Walks over the listeners find each one again by its serial, so
// a removal frees at once.
class CPlayerUserEvents {
public:
  explicit CPlayerUserEvents(CPlayer &player);
  ~CPlayerUserEvents();
  CPlayerUserEvents(const CPlayerUserEvents &) = delete;
  CPlayerUserEvents &operator=(const CPlayerUserEvents &) = delete;

  void registerSpriteListeners(CSprite *lpSprite);
  void unregisterSpriteListeners(CSprite *lpSprite);
  // Changes one event slot and its name list, keeping the listeners in step.
  void setSpriteEventAction(CSprite *lpSprite, int32_t nSlot, int32_t nType, const char *lpszParam,
                            const char *lpszNames);
  // Runs one event slot of the sprite (a user event's condition first);
  // true when the action chosen was not empty.
  bool runSpriteEvent(CSprite *lpSprite, int32_t nSlot);
  // Runs every listener of the name and answers the number reached; one
  // named "broadcast:..." is also kept for the scenes out of their layers.
  int32_t broadcastUserEvent(const char *lpszName);
  // Delivers an event stored while the scene was out of its layer.
  void forwardStoredEvent(CScene *lpScene, const char *lpszName);
  // Teardown: every user event and listener freed.
  void freeUserEvents();

  // The listeners of the down- and up-elsewhere slots.
  KList<CUserEventListener> &downElsewhereListeners() { return _downElsewhereListeners; }
  KList<CUserEventListener> &upElsewhereListeners() { return _upElsewhereListeners; }
  // The user events listened to, for a look at them.
  CUserEvent *firstUserEvent() const { return _userEvents.getHead(); }
  int32_t userEventCount() const { return _userEvents.getCount(); }

private:
  CUserEvent *findUserEvent(const char *lpszName);
  void addListener(const char *lpszName, CSprite *lpSprite, int32_t nSlot);
  void registerUserEventNames(CSprite *lpSprite, int32_t nIndex);
  // The sprite's listeners of one slot, or of every slot when nSlot is
  // below -1, out of every user event; the events left without listeners go.
  void removeUserEventListeners(const CSprite *lpSprite, int32_t nSlot);
  void deliverUserEvent(CUserEventListener *lpListener, const char *lpszName);

  CPlayer &_player;
  KList<CUserEvent> _userEvents;
  KList<CUserEventListener> _downElsewhereListeners;
  KList<CUserEventListener> _upElsewhereListeners;
};

#endif
