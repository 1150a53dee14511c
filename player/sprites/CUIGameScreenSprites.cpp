// The mini-game's reach into its scene: sprites by name, their keys and the
// points they cover.
#include "core/KRectangle.h"
#include "player/CPlayer.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/sprites/CSprite.h"
#include "player/sprites/CUIGameScreen.h"

// Looked up by name on every call and not cached, so code that runs scripts or deletes sprites can
// safely ask again.
CSprite *CUIGameScreen::sceneSprite(const char *lpszName) { return CScene::findSpriteByName(_lpScene, lpszName); }

CSpriteState *CUIGameScreen::sceneSpriteState(const char *lpszName) {
  CSprite *lpSprite = sceneSprite(lpszName);
  return lpSprite ? lpSprite->lpState : nullptr;
}

// Equal bounds play a single key, as start does for the volume switch.
void CUIGameScreen::playSpriteKeys(const char *lpszName, int32_t nFromKey, int32_t nToKey) {
  CSprite *lpSprite = sceneSprite(lpszName);
  if (lpSprite && _lpPlayer) _lpPlayer->playKeyRange(lpSprite, nFromKey, nToKey, 1);
}

bool CUIGameScreen::isPointInSprite(const char *lpszName, float fX, float fY) {
  CSprite *lpSprite = sceneSprite(lpszName);
  if (!lpSprite || !lpSprite->lpContainer) return false;
  // The right and bottom edges are outside, so a box from 100 to 200 takes 100 but not 200, and
  // two abutting sprites never both claim a point.
  KRectangle rect = lpSprite->lpContainer->getAbsBoundingRect();
  return fX >= rect.x1 && fX < rect.x2 && fY >= rect.y1 && fY < rect.y2;
}

