// Damaged save files through the reader. The input is a save with its blocks
// unscrambled (the seeds are real saves of the save-file tests); it is
// scrambled and digested again before reading, so a changed count or size
// reaches the parser instead of failing the digest. Reading must end in a
// refusal or an image, never a fault or an allocation the file cannot back;
// the script tables of an image are restored as a restore does, as data
// only, and hold nothing else.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "lua.h"
#include "player/CSaveFile.h"
#include "player/CSceneState.h"
#include "script/KLuaScript.h"
#include "tests/script/pluto_harness.h"

namespace {

void restoreAsData(KLuaScript &script, const void *lpData, size_t nSize) {
  if (!lpData || !nSize) return;
  script.restoreTableData("_SavedState", lpData, nSize, "fuzzed.sav");
  lua_State *L = script.getLua();
  lua_getglobal(L, "_SavedState");
  if (!holdsOnlyData(L)) __builtin_trap();
  lua_pop(L, 1);
}

void restoreBlocks(KLuaScript &script, const CSavedDataBlock *lpBlocks, int32_t nBlocks) {
  for (int32_t i = 0; i < nBlocks; i++) restoreAsData(script, lpBlocks[i].data, (size_t)lpBlocks[i].nSize);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *lpData, size_t nSize) {
  std::vector<uint8_t> plain(lpData, lpData + nSize);
  std::vector<uint8_t> file = rescrambleSaveFile(plain);
  CSaveImage image;
  if (readSaveFile(file.data(), file.size(), image)) {
    // Whatever was read is consistent: lists that can be walked, sizes
    // that match their data.
    KLuaScript script;
    restoreAsData(script, image.global.data(), image.global.size());
    for (CSceneState *lpState = image.sceneStates.getHead(); lpState; lpState = KList<CSceneState>::next(lpState)) {
      restoreBlocks(script, lpState->scriptBlocks, CSCENESTATE_BLOCKS);
      for (CSpriteState *lpSprite = lpState->spriteStates.getHead(); lpSprite;
           lpSprite = KList<CSpriteState>::next(lpSprite)) {
        if (lpSprite->nAnchorOffsets > 0 && !lpSprite->lpAnchorOffsets) __builtin_trap();
        if (lpSprite->nHandlerDataSize > 0 && !lpSprite->lpHandlerData) __builtin_trap();
        restoreBlocks(script, lpSprite->brushScriptBlocks(), CSPRITESTATE_BLOCKS);
        restoreBlocks(script, lpSprite->spriteScriptBlocks(), CSPRITESTATE_BLOCKS);
      }
    }
  }
  // The raw input as a file of its own, too.
  std::vector<uint8_t> raw(lpData, lpData + nSize);
  CSaveImage rawImage;
  readSaveFile(raw.data(), raw.size(), rawImage);
  return 0;
}
