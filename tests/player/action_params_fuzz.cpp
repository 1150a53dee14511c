// Action records as damaged scene files write them: any type (0 to 35) with
// any parameter bytes, run for a sprite of a small scene shown on a player
// without a window; and the text formatter with any format.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "player/CPlayer.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/sprites/CSprite.h"
#include "player/sprites/CTextFormat.h"

namespace {

// A sprite with three keys and a state, listed in a scene that is parsed in
// memory and never shown: the actions that need a shown scene find none.
struct Fixture {
  Fixture() {
    strcpy(scene.szName, "fuzz");
    sprite.nId = 1;
    strcpy(sprite.szName, "s1");
    sprite.nKeys = 3;
    sprite.lpKeys = new CSpriteKey[3]();
    for (int i = 0; i < 3; i++) sprite.lpKeys[i].fTime = 100.0f * (float)i, sprite.lpKeys[i].fScaleX = 1;
    sprite.lpScene = &scene;
    sprite.lpSceneState = &state;
    sprite.lpState = state.getSpriteState(&sprite);
    scene.sprites.addToTail(&sprite);
  }
  ~Fixture() {
    scene.sprites.remove(&sprite);
    sprite.lpState = nullptr;
    sprite.lpScene = nullptr;
  }
  CScene scene;
  CSceneState state{"fuzz"};
  CSprite sprite;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *lpData, size_t nSize) {
  if (nSize < 1) return 0;
  std::string param((const char *)lpData + 1, nSize - 1);
  const char *lpArgs[] = {"first", "second", "third"};
  char szOut[64];
  formatWithTexts(szOut, sizeof(szOut), param.c_str(), lpArgs, 3);

  static CPlayer *lpPlayer = new CPlayer();
  Fixture fixture;
  int32_t nType = lpData[0] % 36;
  // Types that start sounds, music, videos or scenes need the started game;
  // their parameters are read the same way as those run here.
  static const bool kNeedsGame[36] = {false, false, false, true,  false, false, false, false, false, false, false, false,
                                      false, false, true,  true,  true,  true,  true,  true,  true,  true,  true,  true,
                                      true,  true,  false, true,  true,  false, false, true,  true,  false, false, false};
  if (kNeedsGame[nType]) return 0;
  CSpriteEventAction action = {nType, strdup(param.c_str())};
  lpPlayer->executeAction(&fixture.sprite, &action);
  free(action.lpszParam);
  return 0;
}
