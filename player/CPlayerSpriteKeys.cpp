// Key playback: a jump to a key and the target the sprite clock plays toward.
#include "player/CPlayer.h"
#include "player/CSceneState.h"
#include "player/sprites/CSprite.h"

void CPlayer::playKeyRange(CSprite *lpSprite, int32_t nFromKey, int32_t nToKey, int32_t nStartKind) {
  // A sprite without keys has nothing to play.
  if (!lpSprite || !lpSprite->lpState || lpSprite->nKeys <= 0) return;
  CSpriteState *lpState = lpSprite->lpState;
  auto clampKey = [&](int32_t nKey) {
    int64_t k = (int64_t)nKey + lpState->nKeyOffset;
    if (k < 0) k = 0;
    if (k > lpSprite->nKeys - 1) k = lpSprite->nKeys - 1;
    return (int32_t)k;
  };
  if (nFromKey >= 0) {
    int32_t k = clampKey(nFromKey);
    lpState->fClock = lpSprite->getKey(k).fTime;
    if (nStartKind == 1) lpState->nCurrentKey = k;
    else if (nStartKind == 2) lpState->nCurrentKey = -1;
  }
  lpState->fTargetTime = nToKey < 0 ? -1 : lpSprite->getKey(clampKey(nToKey)).fTime;
  lpState->nPlayMode = 1;
}
