// Sprites whose deletion waits: while released dragged sprites are handled,
// a deleted copy is only hidden and queued, and freed here when the
// outermost handling ends.
#include "player/CPlayer.h"
#include "player/CSceneState.h"
#include "player/CSprite.h"

void CPlayer::endDeferredDeletes() {
  if (_nSpriteProcessingDepth < 1) return;
  if (--_nSpriteProcessingDepth > 0) return;
  while (CSprite *lpSprite = _deferredDeletes.getHead()) {
    _deferredDeletes.remove(lpSprite);
    logAction("Game: %s: deferred delete", lpSprite->szName);
    // The state's destructor frees its anchor offsets.
    delete lpSprite->lpState;
    lpSprite->lpState = nullptr;
    lpSprite->destroy();
  }
}
