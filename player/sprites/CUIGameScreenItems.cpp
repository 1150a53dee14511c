// The copies the mini-game makes of its templates: clouds drifting by,
// items dropped towards the character and leaves on the plant.
#include <stdio.h>

#include "core/KAsciiText.h"
#include "core/KRandom.h"
#include "player/CPlayer.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/CSceneWalks.h"
#include "player/sprites/CGameRules.h"
#include "player/sprites/CSprite.h"
#include "player/sprites/CSpriteHandle.h"
#include "player/sprites/CUIGameScreen.h"
#include "ui/KUIElement.h"

namespace {

// The template of each item kind: heart, coin, chest, stone, spikes.
const char *const kItemTemplates[] = {"coeur", "piece", "coffre", "pierre", "piquants"};

// Clouds this fast drift in front of the world, half seen through.
const int32_t kFrontCloudSpeed = 800;

}  // namespace

void CUIGameScreen::launchClouds(double dElapsed, int32_t nWindowWidth, int32_t nWindowHeight) {
  if (_state.dNextCloud > dElapsed && _state.nCloudsAtOnce <= 0) {
    _state.dNextCloud -= dElapsed;
    return;
  }
  int32_t nVariant = CGameRules::cloudVariant(KRandom::nextU32());
  int32_t nSpeed = CGameRules::cloudSpeed(KRandom::nextU32());
  if (_state.nCloudsAtOnce > 0) _state.nCloudsAtOnce--;
  else _state.dNextCloud = 2500.0 + 1500.0 * KRandom::nextFloat();
  float fX = (float)nWindowWidth + 200.0f;
  float fY = KRandom::nextFloat() * 0.8f * (float)nWindowHeight;

  // A copy's first key action runs at once: it may take the copy or this screen.
  CSprite *lpTemplate = sceneSprite("nuage");
  CSpriteHandle cloud;
  if (!survives([&] {
        cloud = CSpriteHandle(_lpPlayer->copySpriteWithNewId(lpTemplate, nullptr, true, "_Cloud", 0, nullptr));
      }))
    return;
  CSprite *lpCloud = cloud.get();
  if (!lpCloud || !lpCloud->lpState) return;
  const CSpriteKey &key = lpCloud->getKey(0);
  lpCloud->lpState->fOffsetX = fX - key.fAnchorX;
  lpCloud->lpState->fOffsetY = fY - key.fAnchorY;
  lpCloud->setParam(1, nSpeed);
  CSprite *lpPlayfield = sceneSprite("Playfield");
  if (nSpeed >= kFrontCloudSpeed && lpCloud->lpContainer && lpPlayfield && lpPlayfield->lpContainer) {
    lpCloud->lpContainer->moveAfterSibling(lpPlayfield->lpContainer);
    lpCloud->lpState->fColorMul[4] = 0.5f;
  }
  // Played last: nothing of the copy is used after its keys are set going.
  _lpPlayer->playKeyRange(lpCloud, nVariant, nVariant, 1);
}

void CUIGameScreen::dropItems(double dElapsed) {
  if (_state.dNextItem > dElapsed) {
    _state.dNextItem -= dElapsed;
    return;
  }
  int32_t nKind = CGameRules::itemKind(_state, drawFromBag());
  _state.dNextItem = 1000.0 + 3000.0 * KRandom::nextDouble();
  float fX = CGameRules::itemX(KRandom::nextFloat());
  float fY = -_state.fDistance - 80.0f;
  // A bag that gives no entry drops nothing this time.
  if (nKind < 0 || nKind > 4) return;
  char szName[16];
  snprintf(szName, sizeof(szName), "_Drop%ld", (long)nKind);
  // A copy's first key action runs at once: it may take the copy or this screen.
  CSprite *lpTemplate = sceneSprite(kItemTemplates[nKind]);
  CSpriteHandle item;
  if (!survives([&] { item = CSpriteHandle(_lpPlayer->copyAt(lpTemplate, false, true, szName, fX, fY)); })) return;
  CSprite *lpItem = item.get();
  if (!lpItem) return;
  lpItem->setParam(1, 5);
  _lpPlayer->playKeyRange(lpItem, 0, -1, 0);
}

void CUIGameScreen::growLeaves(double dElapsed) {
  if (_state.fLeafCountdown > dElapsed) {
    // The countdown follows the climb, not the time: a stopped character
    // meets no new leaf.
    _state.fLeafCountdown -= _state.fSpeed;
    return;
  }
  _state.fLeafCountdown = 800.0f + 1500.0f * KRandom::nextFloat();
  float fSide = CGameRules::leafSide(KRandom::nextFloat());
  // A copy's first key action runs at once: it may take the copy or this screen.
  CSprite *lpTemplate = sceneSprite(fSide < 0 ? "feuille_g" : "feuille_d");
  float fX = CGameRules::leafX(fSide), fY = -_state.fDistance - 80.0f;
  CSpriteHandle leaf;
  if (!survives([&] { leaf = CSpriteHandle(_lpPlayer->copyAt(lpTemplate, false, true, "_Leaf", fX, fY)); })) return;
  CSprite *lpLeaf = leaf.get();
  if (!lpLeaf) return;
  // Played last: nothing of the copy is used after its keys are set going.
  lpLeaf->setParam(1, fSide >= 0 ? 1 : 0);
  _lpPlayer->playKeyRange(lpLeaf, 0, -1, 0);
}

void CUIGameScreen::deleteCopies(bool bAll) {
  if (!_lpPlayer || !_lpScene) return;
  // Deleting a copy takes its copied children, which may come next: the
  // walk finds each sprite again before it looks at it.
  // A deletion updates the copy a last time, which runs its actions and
  // scripts: they may take this screen.
  CSpriteIdWalk walk(_lpScene);
  while (CSprite *lpSprite = walk.next()) {
    bool bCopy = CGameRules::isDropName(lpSprite->szName) ||
                 (bAll && (kAsciiEqualNoCase(lpSprite->szName, "_Leaf") || kAsciiEqualNoCase(lpSprite->szName, "_Cloud")));
    if (bCopy && !survives([&] { _lpPlayer->deleteSprite(lpSprite); })) return;
  }
}
