// The entry of the action interpreter, filled by the sprite layer. Kept in a
// file of its own: the event tests link a recording entry in its place.
#include "player/CPlayer.h"

void CPlayer::executeAction(CSprite *lpSprite, const CSpriteEventAction *lpAction) {
  runSpriteAction(lpSprite, lpAction);
}
