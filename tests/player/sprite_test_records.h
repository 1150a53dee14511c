// A sprite made in memory with its state, one brush and a scene around it,
// for the key maths; a player for the calls that belong to it.
#ifndef SPRITE_TEST_RECORDS_H
#define SPRITE_TEST_RECORDS_H

#include <initializer_list>
#include <vector>

#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/sprites/CBrush.h"
#include "player/sprites/CSprite.h"
#include "tests/player/player_test_support.h"
#include "tests/player/sprite_test_keys.h"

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
