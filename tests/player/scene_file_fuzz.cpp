// Damaged scene files with damaged brush files: the input is the scene file,
// then "\n%%\n", then the brush file it names. Parsing must end with a scene
// whose records are consistent, never a fault.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "core/KIniReader.h"
#include "player/CPlayer.h"
#include "player/CScene.h"
#include "player/sprites/CBrush.h"
#include "player/sprites/CSprite.h"

namespace {

// A player whose scene and brush files come from memory.
class MemoryPlayer : public CPlayer {
public:
  // Paths under data/scenes/ get the scene half of the input and all others get the brush half.
  // Empty bytes or a failed load return null, with the reader deleted here; on success the caller
  // receives the new reader.
  KIniReader *loadSceneIni(const char *lpszPath, KIniSettingFilter lpKeep, void *lpUser,
                           const KIniBinaryBound &bound) override {
    const std::string &bytes = strncmp(lpszPath, "data/scenes/", 12) == 0 ? scene : brushes;
    KIniReader *lpIni = new KIniReader();
    if (!bytes.empty() &&
        lpIni->loadMemory(bytes.data(), (int32_t)bytes.size(), lpszPath, lpKeep, lpUser, bound))
      return lpIni;
    delete lpIni;
    return nullptr;
  }
  std::string scene, brushes;
};

void checkScene(const CScene *lpScene) {
  for (CSprite *lpSprite = lpScene->sprites.getHead(); lpSprite; lpSprite = KList<CSprite>::next(lpSprite)) {
    if (lpSprite->nKeys < 0 || lpSprite->nKeys > CSPRITE_MAXKEYS) abort();
    // Only the upper bound is checked, since a sprite whose brush id matches no brush has index
    // -1.
    if (lpSprite->nBrushIndex >= lpScene->nBrushes) abort();
    for (int32_t f = 0; f < lpSprite->nAtlasFrames; f++) {
      int32_t nAtlas = lpSprite->lpAtlasFrames[f].nAtlas;
      // -1 marks a frame without an atlas.
      if (nAtlas < -1 || nAtlas >= lpScene->nAtlases) abort();
    }
    if (lpSprite->nAnchorPathType < 0 || lpSprite->nAnchorPathType > 4) abort();
  }
  for (int32_t b = 0; b < lpScene->nBrushes; b++) {
    const CBrush &brush = lpScene->lpBrushes[b];
    // Shapes lie in one array, CBRUSH_SHAPES to a frame.
    for (int32_t i = 0; i < brush.nFrames * CBRUSH_SHAPES; i++) {
      const CCollisionShape &shape = brush.lpShapes[i];
      if (shape.nPolyPoints < 0 || shape.nPolyPoints > CBRUSH_POLYPOINTS) abort();
      // The points pointer must lead to the shape's own array, not to another shape's.
      if (shape.lpPoints != shape.fPoints) abort();
      if (shape.nParentIndex < -1 || shape.nParentIndex >= CBRUSH_SHAPES) abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *lpData, size_t nSize) {
  static MemoryPlayer *lpPlayer = new MemoryPlayer();
  std::string input((const char *)lpData, nSize);
  size_t nSplit = input.find("\n%%\n");
  // Without a separator nSplit is npos, so the whole input is the scene and the brushes are empty.
  // For "A\n%%\nB" nSplit is 1 and the brushes start at 5.
  lpPlayer->scene = input.substr(0, nSplit);
  lpPlayer->brushes = nSplit == std::string::npos ? std::string() : input.substr(nSplit + 4);

  CScene *lpScene = new CScene();
  strcpy(lpScene->szName, "fuzz");
  // The player is kept between inputs, so a failure left by an earlier one would satisfy the check
  // after a refused parse.
  lpPlayer->scenes().clearFailedFile();
  if (lpPlayer->parseScene(lpScene)) {
    if (lpScene->nLoadState.load() != CSCENE_PARSED) abort();
    checkScene(lpScene);
  } else if (!lpPlayer->scenes().hasFailedFile()) {
    abort();
  }
  delete lpScene;
  return 0;
}
