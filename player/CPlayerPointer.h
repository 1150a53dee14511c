#ifndef CPLAYERPOINTER_H
#define CPLAYERPOINTER_H

#include <stdint.h>

#include "player/sprites/CSpriteHandle.h"

class CPlayer;
class CSprite;
class CSpriteState;
class KUIElement;

// The pointer and the sprites bound to it: its position in game
// coordinates, the flags of the sprite under it, the two cursor sprites that
// stand in for the system pointer, and dragged sprites, which follow it in
// the cursor container until they are released and dropped on what lies
// under it. Sprites are kept by handle (null once the sprite is gone); the
// element under the pointer is only compared, never read.
class CPlayerPointer {
public:
  explicit CPlayerPointer(CPlayer &player);
  CPlayerPointer(const CPlayerPointer &) = delete;
  CPlayerPointer &operator=(const CPlayerPointer &) = delete;

  float x() const { return _fPointerX; }
  float y() const { return _fPointerY; }
  void moveTo(float fX, float fY);

  // Makes the next tick look at the sprite under the pointer again.
  void markFlagsDirty() { _bFlagsDirty = true; }
  bool flagsDirty() const { return _bFlagsDirty; }
  // The tick's look at what lies under the pointer: true when the scripts
  // are to hear of the flags (they changed, or a look was asked for).
  bool noteUnderPointer(KUIElement *lpOver, uint32_t nFlags);

  // The two cursors (null: none, the system pointer shows again).
  void setCursor(CSprite *lpSprite);
  void setSecondCursor(CSprite *lpSprite);
  CSprite *cursor() const { return _cursorSprite.get(); }
  CSprite *secondCursor() const { return _secondCursorSprite.get(); }
  bool isCursor(const CSprite *lpSprite) const { return _cursorSprite.names(lpSprite); }
  bool isSecondCursor(const CSprite *lpSprite) const { return _secondCursorSprite.names(lpSprite); }
  uint32_t cursorSerial() const { return _cursorSprite.serial(); }
  // A sprite letting go of its elements loses its cursor roles as
  // setCursor(null) takes them, but without the refresh that plays its keys:
  // no game code runs.
  void endCursorRolesQuietly(const CSprite *lpSprite);
  // A dying sprite loses its cursor and drop roles, with nothing put back;
  // true when it was the first cursor.
  bool forgetSprite(const CSprite *lpSprite);
  // Forgets both cursors and the dropped sprite, moving no sprite.
  void forgetRoles();

  // Drags a sprite, which follows the pointer until released.
  void dragSprite(CSprite *lpSprite, const char *lpszDropName);
  // Releases dragged sprites (all, or only the one given), dropping them on
  // what lies under the pointer when bDrop; true when one was released.
  bool releaseDraggedSprites(bool bForce, bool bDrop, CSprite *lpOnly);
  // Whether a sprite other than the cursors is being dragged, as the last
  // tick saw it (a new drag sets it at once).
  bool dragPending() const { return _bDragPending; }
  void setDragPending(bool bPending) { _bDragPending = bPending; }
  // The tick's look at the cursor container.
  void updateDragPending();
  // Where a dragged sprite is held below the pointer: 1 and 2 are the x and y shifts.
  float dragTuning(int32_t i) const { return _fDragTuning[i]; }
  // Whether a released sprite is being handled (its drop among it): a
  // sprite deleted meanwhile has its deletion put off by the drop.
  bool handlingRelease() const { return _nReleasesHandled > 0; }
  // The sprite being dropped while its target's actions run (the handle is null otherwise).
  CSprite *droppedSprite() const { return _droppedSprite.get(); }
  void setDroppedSprite(CSprite *lpSprite) { _droppedSprite = CSpriteHandle(lpSprite); }

private:
  void releaseSprite(CSprite *lpSprite, bool bDrop);
  void sendDragMessage(int32_t nMessage);
  void dropOnSprite(CSprite *lpSprite, const char *lpszDropName, KUIElement *lpPicked, CSprite *lpTarget);
  void bindCursor(CSpriteHandle &cursor, uint8_t CSpriteState::*lpFlag, bool bRefreshOld, CSprite *lpSprite);

  CPlayer &_player;
  float _fPointerX, _fPointerY;
  uint32_t _nFlagsUnderCursor;
  bool _bFlagsDirty;
  KUIElement *_lpElementUnderCursor;
  CSpriteHandle _cursorSprite;
  CSpriteHandle _secondCursorSprite;
  CSpriteHandle _droppedSprite;
  float _fReleaseX, _fReleaseY;
  bool _bDragPending;
  float _fDragTuning[3];
  int32_t _nReleasesHandled = 0;
  // A drag's leave or over is being sent: a drag its actions start sends none.
  bool _bSendingDragMessage = false;
};

#endif
