/*
 * Gives each test a sound system set up anew on a scripted mixer, and loads fixtures through
 * memory copies that pass to the sound only when the load succeeds.
 */
#include "scripted_sound.h"

#include <string.h>

void ScriptedSoundTest::SetUp() {
  KSound::cleanup();
  _lpMixer = new KSoundScriptedMixer();
  KSound::setMixer(_lpMixer);
}

void ScriptedSoundTest::TearDown() {
  // The device and voices belong to this mixer, so they must go before it is unset and deleted.
  KSound::cleanup();
  KSound::setMixer(nullptr);
  delete _lpMixer;
}

unsigned char *ScriptedSoundTest::copyOf(const Bytes &file) {
  unsigned char *lpData = new unsigned char[file.size()];
  memcpy(lpData, file.data(), file.size());
  return lpData;
}

void ScriptedSoundTest::loadFixture(KSound *lpSound, const std::string &name, int32_t nVolume, bool bLoop,
                                    int16_t nVoices) {
  const Bytes file = readFixture(name);
  ASSERT_FALSE(file.empty()) << name;
  unsigned char *lpData = copyOf(file);
  const bool bLoaded = lpSound->loadSampleFromMemory(lpData, (uint32_t)file.size(), KSound::getFileType(name.c_str()),
                                                     nVolume, bLoop, nVoices);
  // Freed before the assertion, which returns from the function when it fails.
  if (!bLoaded) delete[] lpData;
  ASSERT_TRUE(bLoaded) << name;
}
