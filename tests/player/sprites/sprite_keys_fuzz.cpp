// Key records and brush rates of any value (NaN, infinities, reversed frame
// ranges, no keys at all) through the key interpolation and the brush frame:
// no hang, no read past the keys, and always a finite frame.
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/sprites/CBrush.h"
#include "player/sprites/CSprite.h"

namespace {

// Reads the next bytes of the input, zeros past its end.
struct Reader {
  const uint8_t *lpData;
  size_t nSize, nAt;
  template <class T> T next() {
    T value;
    memset(&value, 0, sizeof(value));
    size_t nTake = nAt < nSize ? std::min(sizeof(value), nSize - nAt) : 0;
    memcpy(&value, lpData + nAt, nTake);
    nAt += sizeof(value);
    return value;
  }
};

const int32_t kMostKeys = 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *lpData, size_t nSize) {
  Reader in = {lpData, nSize, 0};
  CScene scene;
  scene.nBrushes = 1;
  scene.lpBrushes = new CBrush[1];
  scene.lpBrushes[0].fAnimRate = in.next<float>();
  CSprite sprite;
  CSpriteState state;
  uint8_t nOptions = in.next<uint8_t>();
  sprite.bOptions[CSPRITE_OPT_LOOPKEYS] = nOptions & 1;
  sprite.bOptions[CSPRITE_OPT_WRAPANIM] = (nOptions >> 1) & 1;
  sprite.bOptions[CSPRITE_OPT_EASEIN] = (nOptions >> 2) & 1;
  sprite.bOptions[CSPRITE_OPT_EASEOUT] = (nOptions >> 3) & 1;
  sprite.bOptions[CSPRITE_OPT_BLENDFRAMES] = (nOptions >> 4) & 1;
  sprite.nBrushIndex = (nOptions >> 5) & 1 ? -1 : 0;
  sprite.nAnchorPathType = in.next<uint8_t>() % 5;
  sprite.lpScene = &scene;
  sprite.lpState = &state;
  state.fClock = in.next<double>();
  state.fTargetTime = in.next<double>();
  state.nPlayMode = in.next<uint8_t>() % 3;
  sprite.nKeys = in.next<uint8_t>() % (kMostKeys + 1);
  sprite.lpKeys = sprite.nKeys ? new CSpriteKey[sprite.nKeys] : nullptr;
  for (int32_t k = 0; k < sprite.nKeys; k++) {
    CSpriteKey &key = sprite.lpKeys[k];
    key = in.next<CSpriteKey>();
    key.action[0].lpszParam = key.action[1].lpszParam = nullptr;
  }
  if (sprite.nKeys >= 2 && (sprite.nAnchorPathType == 1 || sprite.nAnchorPathType == 2)) {
    std::vector<float> points;
    for (int32_t k = 0; k < sprite.nKeys - 1; k++) {
      const CSpriteKey &key = sprite.lpKeys[k];
      points.insert(points.end(), {key.fAnchorX, key.fAnchorY, key.fCtrl1X, key.fCtrl1Y, key.fCtrl2X, key.fCtrl2Y});
    }
    points.insert(points.end(), {sprite.lpKeys[sprite.nKeys - 1].fAnchorX, sprite.lpKeys[sprite.nKeys - 1].fAnchorY});
    // The path's arc-length tables take up to a second for points near the
    // float range: such paths stay empty here, which the keys must also bear.
    bool bModest = true;
    for (float f : points) bModest = bModest && fabsf(f) < 1e6f;
    if (bModest) sprite.anchorPath.setCurve(sprite.nKeys - 1, points.data());
  }

  sprite.interpolateKey();
  for (int32_t k = -1; k <= sprite.nKeys + 1; k++) {
    if (!isfinite(sprite.computeBrushFrame(k))) abort();
  }
  int32_t nKey = sprite.findKeyAtTime(state.fClock, false);
  if (nKey < -1 || nKey >= sprite.nKeys) abort();
  nKey = sprite.getKeyAtTime(state.fTargetTime);
  if (nKey < -1 || nKey >= sprite.nKeys) abort();
  return 0;
}
