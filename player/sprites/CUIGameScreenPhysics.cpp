// One 10 ms tick of the mini-game's world: the character falls or steers,
// leaves block it, clouds drift, items fall and are caught.
#include <stdint.h>

#include "core/KAsciiText.h"
#include "core/KRectangle.h"
#include "player/CPlayer.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/CSceneWalks.h"
#include "player/sprites/CBrush.h"
#include "player/sprites/CGameRules.h"
#include "player/sprites/CSprite.h"
#include "player/sprites/CSpriteHandle.h"
#include "player/sprites/CUIGameScreen.h"
#include "ui/KUIElement.h"

namespace {

// What a caught item of each kind sounds like and the particles it leaves.
struct CatchEffect {
  const char *lpszSound;
  const char *lpszParticles;  // null: none
};
const CatchEffect kCatchEffects[] = {
    {"catch_heart", "HeartHitParticles"}, {"catch_coin", "CoinHitParticles"}, {"catch_chest", "CoinHitParticles"},
    {"hit_obstacle_2", nullptr},          {"hit_obstacle_2", nullptr},
};

// The box of a sprite's picture around its first key's anchor and its
// position offset, at a scale. The sprite has a state and a brush.
KRectangle pictureBox(CSprite *lpSprite, float fScale) {
  const CBrush *lpBrush = lpSprite->getBrush();
  const CSpriteKey &key = lpSprite->getKey(0);
  float fX1 = key.fAnchorX + lpSprite->lpState->fOffsetX - (lpBrush->fPivotX - lpBrush->fTexSrcX1) * fScale;
  float fY1 = key.fAnchorY + lpSprite->lpState->fOffsetY - (lpBrush->fPivotY - lpBrush->fTexSrcY1) * fScale;
  return KRectangle(fX1, fY1, fX1 + (lpBrush->fTexSrcX2 - lpBrush->fTexSrcX1) * fScale,
                    fY1 + (lpBrush->fTexSrcY2 - lpBrush->fTexSrcY1) * fScale);
}

bool hasPicture(const CSprite *lpSprite) { return lpSprite->lpState && lpSprite->lpScene && lpSprite->getBrush(); }

// A falling sprite's speed, its parameter 1, grown by the step (short of
// overflowing); the new speed.
int32_t speedUpFall(CSprite *lpSprite, int32_t nStep) {
  int32_t nFall = lpSprite->getParam(1);
  nFall = nFall < INT32_MAX - nStep ? nFall + nStep : INT32_MAX;
  lpSprite->setParam(1, nFall);
  return nFall;
}

}  // namespace

bool CUIGameScreen::runPhysicsTick(CSprite *lpCharacter, int32_t nWindowHeight) {
  CSpriteState *lpState = lpCharacter->lpState;
  const CSpriteKey &key = lpCharacter->getKey(0);
  const CBrush *lpBrush = lpCharacter->getBrush();
  bool bFellOff = false;
  if (_state.nMode == CGAME_MODE_FALLING) {
    lpState->fOffsetY += (float)speedUpFall(lpCharacter, 26) / 100.0f;
    bFellOff = key.fAnchorY + lpState->fOffsetY - (lpBrush->fPivotY - lpBrush->fTexSrcY1) >=
               _state.fDistance + (float)nWindowHeight;
  }

  lpState->fOffsetX = CGameRules::clampCharacterOffsetX(key.fAnchorX, lpState->fOffsetX + _state.fSteering * 15.0f);
  _state.fSteering *= 0.9f;

  KRectangle box = pictureBox(lpCharacter, key.fScaleX);
  box = KRectangle(box.x1 + 20, box.y1 + 10, box.x2 - 20, box.y2 - 10);
  bool bPlaying = _state.nMode == CGAME_MODE_PLAYING;
  bool bBlockedNow = false;

  // Catching an item makes copies and may delete sprites, or this screen:
  // each sprite is found again before its turn.
  CSpriteIdWalk walk(_lpScene);
  while (CSprite *lpSprite = walk.next()) {
    if (kAsciiEqualNoCase(lpSprite->szName, "_Leaf") && hasPicture(lpSprite)) {
      KRectangle leaf = pictureBox(lpSprite, 1.0f);
      float fMiddle = leaf.y1 + (leaf.y2 - leaf.y1) / 2;
      if (lpSprite->getParam(1) != 0) leaf.x1 += 10;
      else leaf.x2 -= 10;
      // A leaf that has come down to the character passes behind it.
      if (leaf.y1 >= box.y1 - 5 && lpSprite->lpContainer && lpCharacter->lpContainer)
        lpSprite->lpContainer->moveBeforeSibling(lpCharacter->lpContainer);
      if (bPlaying && leaf.x2 > box.x1 && box.y1 < fMiddle && leaf.x1 < box.x2 && leaf.y1 < box.y2 &&
          box.y1 - 5 > leaf.y1)
        bBlockedNow = true;
    } else if (kAsciiEqualNoCase(lpSprite->szName, "_Cloud") && lpSprite->lpState) {
      lpSprite->lpState->fOffsetX -= (float)lpSprite->getParam(1) / 500.0f;
      if (lpSprite->getKey(0).fAnchorX + lpSprite->lpState->fOffsetX < -200.0f &&
          !survives([&] { _lpPlayer->deleteSprite(lpSprite); }))
        return bFellOff;
    } else if (CGameRules::isDropName(lpSprite->szName) && hasPicture(lpSprite)) {
      lpSprite->lpState->fOffsetY += (float)speedUpFall(lpSprite, 13) / 100.0f;
      if (bPlaying && lpSprite->getParam(2) == 0 && box.intersects(pictureBox(lpSprite, 1.0f))) {
        // A caught item bounces up once and cannot be caught again.
        lpSprite->setParam(2, 1);
        lpSprite->setParam(1, -10);
        int32_t nKind = CGameRules::dropKindOfName(lpSprite->szName);
        if (!_state.bBlocked && !survives([&] { catchItem(lpSprite, nKind); })) return bFellOff;
      }
    }
  }

  if (bPlaying) _state.fSpeed = bBlockedNow ? 0.0f : 1.0f;
  _state.bBlocked = bBlockedNow ? 1 : 0;
  return bFellOff;
}

void CUIGameScreen::catchItem(CSprite *lpItem, int32_t nKind) {
  // Only "_Drop0" to "_Drop4" are items; other names a scene or a log gives do nothing.
  if (nKind < 0 || nKind > 4) return;
  bool bFalls = CGameRules::applyCatch(_state, nKind);
  const CatchEffect &effect = kCatchEffects[nKind];
  if (effect.lpszParticles) {
    // The copy's first key action runs at once: it may take the copy or this screen.
    CSprite *lpTemplate = sceneSprite(effect.lpszParticles);
    CSpriteHandle particles;
    if (!survives([&] { particles = CSpriteHandle(_lpPlayer->copyAtSprite(lpTemplate, lpItem, 0)); })) return;
    _lpPlayer->playKeyRange(particles.get(), 0, -1, 0);
  }
  _lpPlayer->playSound(effect.lpszSound, false, 100);
  if (bFalls) _lpPlayer->playSound("death", false, 100);
}
