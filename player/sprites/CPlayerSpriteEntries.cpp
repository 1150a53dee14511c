// The sprite operations the player calls, declared with the player and
// filled here by the sprite layer as its parts land.
#include "player/CPlayer.h"

bool CPlayer::updateSprite(CSprite *lpSprite, double fStep, bool bAllowDelete, bool bForceDelete) { return true; }
void CPlayer::applySpriteColors(CSprite *lpSprite) {}
void CPlayer::playKeyRange(CSprite *lpSprite, int32_t nFromKey, int32_t nToKey, int32_t nStartKind) {}
void CPlayer::buildSpriteElements(CScene *lpScene, CSceneState *lpState, CSprite *lpSprite, uint32_t nTextId) {}
void CPlayer::releaseSpriteElements(CSprite *lpSprite) {}
void CPlayer::deleteSprite(CSprite *lpSprite) {}
void CPlayer::releaseBorrowedSprites(KUIElement *lpElement, CScene *lpScene) {}
