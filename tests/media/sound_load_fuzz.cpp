// libFuzzer target for the whole load of a sample on the scripted mixer: the
// reader its header picks, the cut to whole frames, the voices, then a play,
// a pause and a resume that finds the buffer lost and rebuilds the sample.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "media/KSound.h"
#include "media/KSoundScriptedMixer.h"

namespace {

int32_t typeOf(const uint8_t *lpData, size_t nSize) {
  if (nSize >= 4 && memcmp(lpData, "RIFF", 4) == 0) return K_SOUND_FILE_WAV;
  if (nSize >= 4 && memcmp(lpData, "OggS", 4) == 0) return K_SOUND_FILE_OGG;
  return K_SOUND_FILE_AIFF_CAF;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *lpData, size_t nSize) {
  static KSoundScriptedMixer *lpMixer = [] {
    KSoundScriptedMixer *lpNew = new KSoundScriptedMixer();
    KSound::setMixer(lpNew);
    return lpNew;
  }();
  static KSound *lpSound = new KSound();
  unsigned char *lpCopy = new unsigned char[nSize ? nSize : 1];
  memcpy(lpCopy, lpData, nSize);
  if (!lpSound->loadSampleFromMemory(lpCopy, (uint32_t)nSize, typeOf(lpData, nSize), 100, true, 2)) {
    delete[] lpCopy;
    return 0;
  }
  lpSound->playSample();
  lpSound->pause(true);
  lpMixer->failNext(KSoundScriptedMixer::PLAY, K_SOUND_BUFFER_LOST);
  lpSound->pause(false);
  lpSound->freeSound();
  return 0;
}
