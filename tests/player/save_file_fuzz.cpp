// Damaged save files through the reader. The input is a save with its blocks
// unscrambled (the seeds are real saves of the save-file tests); it is
// scrambled and digested again before reading, so a changed count or size
// reaches the parser instead of failing the digest. Reading must end in a
// refusal or an image, never a fault or an allocation the file cannot back.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "player/CSaveFile.h"
#include "player/CSceneState.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *lpData, size_t nSize) {
  std::vector<uint8_t> plain(lpData, lpData + nSize);
  std::vector<uint8_t> file = rescrambleSaveFile(plain);
  CSaveImage image;
  if (readSaveFile(file.data(), file.size(), image)) {
    // Whatever was read is consistent: lists that can be walked, sizes
    // that match their data.
    for (CSceneState *lpState = image.sceneStates.getHead(); lpState; lpState = KList<CSceneState>::next(lpState)) {
      for (CSpriteState *lpSprite = lpState->spriteStates.getHead(); lpSprite;
           lpSprite = KList<CSpriteState>::next(lpSprite)) {
        if (lpSprite->nAnchorOffsets > 0 && !lpSprite->lpAnchorOffsets) __builtin_trap();
        if (lpSprite->nHandlerDataSize > 0 && !lpSprite->lpHandlerData) __builtin_trap();
      }
    }
  }
  // The raw input as a file of its own, too.
  std::vector<uint8_t> raw(lpData, lpData + nSize);
  CSaveImage rawImage;
  readSaveFile(raw.data(), raw.size(), rawImage);
  return 0;
}
