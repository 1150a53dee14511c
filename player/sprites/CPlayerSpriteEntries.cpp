// The sprite operations the player calls, declared with the player and
// filled here by the sprite layer as its parts land.
#include "player/CPlayer.h"

void CPlayer::deleteSprite(CSprite *lpSprite) {}
void CPlayer::releaseBorrowedSprites(KUIElement *lpElement, CScene *lpScene) {}
