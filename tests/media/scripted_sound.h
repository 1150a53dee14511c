// A fresh sound system on the scripted mixer for every test.
#ifndef SCRIPTED_SOUND_H
#define SCRIPTED_SOUND_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "media/KSound.h"
#include "media/KSoundScriptedMixer.h"
#include "sound_test_util.h"

class ScriptedSoundTest : public testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Voice i of a sound, as the scripted mixer made it.
  static KSoundScriptedVoice *voice(const KSound &sound, int i) {
    return static_cast<KSoundScriptedVoice *>(sound._lpVoices[i]);
  }
  // A new[] copy of a fixture, for loadSampleFromMemory.
  static unsigned char *copyOf(const Bytes &file);
  // Loads a fixture as a sample; fails the test when it does not load.
  static void loadFixture(KSound *lpSound, const std::string &name, int32_t nVolume, bool bLoop, int16_t nVoices);

  KSoundScriptedMixer *_lpMixer = nullptr;
};

#endif
