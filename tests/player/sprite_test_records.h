// A sprite made in memory with its state, one brush and a scene around it,
// for the key maths; a player for the calls that belong to it.
#ifndef SPRITE_TEST_RECORDS_H
#define SPRITE_TEST_RECORDS_H

#include <string.h>

#include <initializer_list>
#include <vector>

#include "player/CBrush.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/CSprite.h"
#include "tests/player/player_test_support.h"

// A key at the time and anchor, opaque white, with the scene file's defaults.
inline CSpriteKey makeKey(float fTime, float fAnchorX, float fAnchorY) {
  CSpriteKey key;
  memset(&key, 0, sizeof(key));
  key.nIndex = -1;
  key.fTime = fTime;
  key.fAnchorX = fAnchorX, key.fAnchorY = fAnchorY;
  key.fCtrl1X = fAnchorX - 10, key.fCtrl1Y = fAnchorY - 10;
  key.fCtrl2X = fAnchorX + 10, key.fCtrl2Y = fAnchorY + 10;
  key.fScaleX = key.fScaleY = 1;
  key.fRed = key.fGreen = key.fBlue = key.fAlpha = 1;
  key.fLightness = 1;
  key.bEmitParticles = key.bClickable = 1;
  key.nStartBrushFrame = -1;
  key.fBrushAnimRate = -1;
  return key;
}

class SpriteRecords : public PlayerTest {
protected:
  void SetUp() override {
    PlayerTest::SetUp();
    lpScene = new CScene();
    lpScene->nBrushes = 1;
    lpScene->lpBrushes = new CBrush[1];
    sprite.nBrushIndex = 0;
    sprite.lpScene = lpScene;
    sprite.lpState = &state;
    state.initFromSprite(&sprite);
  }
  void TearDown() override {
    delete lpScene;
    delete lpPlayer;
    PlayerTest::TearDown();
  }
  CBrush &brush() { return lpScene->lpBrushes[0]; }
  void setKeys(const std::vector<CSpriteKey> &keys) {
    CSprite::freeKeys(sprite.lpKeys, sprite.nKeys);
    sprite.nKeys = (int32_t)keys.size();
    sprite.lpKeys = CSprite::copyKeys(keys.data(), sprite.nKeys);
  }
  // The anchor path of the keys, as scene loading builds it.
  void buildPath() {
    if (sprite.nKeys < 2) return;
    std::vector<float> points;
    for (int32_t i = 0; i < sprite.nKeys - 1; i++) {
      const CSpriteKey &key = sprite.lpKeys[i];
      points.insert(points.end(), {key.fAnchorX, key.fAnchorY, key.fCtrl1X, key.fCtrl1Y, key.fCtrl2X, key.fCtrl2Y});
    }
    points.insert(points.end(), {sprite.lpKeys[sprite.nKeys - 1].fAnchorX, sprite.lpKeys[sprite.nKeys - 1].fAnchorY});
    sprite.anchorPath.setCurve(sprite.nKeys - 1, points.data());
  }
  CPlayer *player() {
    if (!lpPlayer) lpPlayer = makePlayer();
    return lpPlayer;
  }

  CScene *lpScene = nullptr;
  CSprite sprite;
  CSpriteState state;
  TestPlayer *lpPlayer = nullptr;
};

#endif
