// Samples on the scripted mixer: set-up failures, voices, volumes, pitch,
// buffer losses, pausing and suspension, with the test steering the device.
#include <stdio.h>

#include "core/KQEL.h"
#include "resource/KResource.h"
#include "scripted_sound.h"
#include "tests/resource/memory_archive.h"
#include "tests/support/build_paths.h"

namespace {

// 16-bit stereo at 22050 Hz, so a frame is 4 bytes. The frequencies and byte positions expected
// below rest on this file.
const char *const kWav = "wav/s16_stereo.wav";

// The result is printed unsigned, so a negative code reads as the log shows it, such as
// 0x88780078.
std::string hex(int32_t nResult) {
  char szText[16];
  snprintf(szText, sizeof(szText), "0x%X", (unsigned)nResult);
  return szText;
}

// One step of the device set-up made to fail, and what should still work after it.
struct SetUpFailure {
  KSoundScriptedMixer::Call eCall;
  const char *lpszLine;  // logged with the result
  bool bDevice;          // loads still work
};

// Only a failed device creation stops loading. The later steps concern the primary buffer or the
// cooperative level, and samples load without them.
const SetUpFailure kSetUpFailures[] = {
    {KSoundScriptedMixer::CREATE_DEVICE, "Sound: DirectSoundCreate returned %s, ERROR", false},
    {KSoundScriptedMixer::COOPERATIVE_LEVEL, "Sound: SetCooperativeLevel returned %s, ERROR", true},
    {KSoundScriptedMixer::CREATE_PRIMARY, "Sound: CreateSoundBuffer (primary) returned %s, ERROR", true},
    {KSoundScriptedMixer::PRIMARY_FORMAT, "Sound: SetFormat (primary) returned %s, ERROR", true},
    {KSoundScriptedMixer::PLAY_PRIMARY, "Sound: play (primary) returned %s, ERROR", true},
};

// Serves one sound file under any name and counts the loads it was asked for.
class CountingArchive : public MemoryArchive {
public:
  // The count lives with the test, which hands the archive over and keeps no pointer to it.
  explicit CountingArchive(int *lpLoads) : _lpLoads(lpLoads) {}
  // The path is ignored. The buffer is made with new[] and passes to the caller.
  bool loadFile(const char *lpszPath, unsigned char **lpData, size_t *lpSize) override {
    ++*_lpLoads;
    const Bytes file = readFixture(kWav);
    *lpData = new unsigned char[file.size()];
    memcpy(*lpData, file.data(), file.size());
    *lpSize = file.size();
    return true;
  }

private:
  int *_lpLoads;
};

}  // namespace

// Gives these tests a suite name of their own on the shared fixture.
typedef ScriptedSoundTest ScriptedSampleTest;

TEST_F(ScriptedSampleTest, DeviceSetUpFailuresLogAndLeaveWhatWorks) {
  const int32_t nCode = (int32_t)0x88780078;
  for (const SetUpFailure &failure : kSetUpFailures) {
    SCOPED_TRACE(failure.lpszLine);
    // Without a device left from the round before, the constructor below has to run the whole
    // set-up again and meets the armed failure.
    KSound::cleanup();
    _lpMixer->failNext(failure.eCall, nCode);
    LogCapture log;
    {
      KSound sound;
      char szLine[160];
      snprintf(szLine, sizeof(szLine), failure.lpszLine, hex(nCode).c_str());
      EXPECT_NE(log.text().find(szLine), std::string::npos) << log.text();
      EXPECT_EQ(log.text().find("Sound: primary buffer started"), std::string::npos);
      EXPECT_EQ(log.text().find("Sound: DirectSound initialized") != std::string::npos, failure.bDevice);
      const Bytes file = readFixture(kWav);
      unsigned char *lpData = copyOf(file);
      const bool bLoaded = sound.loadSampleFromMemory(lpData, (uint32_t)file.size(), 0, 100, false, 1);
      // A failed load leaves the data with the caller, while a successful one hands it to the
      // sound.
      if (!bLoaded) delete[] lpData;
      EXPECT_EQ(bLoaded, failure.bDevice);
    }
    KSound::cleanup();
    // There is a primary buffer to release only if the failure came after its creation. The
    // comparison relies on the order of the enum, where PRIMARY_FORMAT and PLAY_PRIMARY follow
    // CREATE_PRIMARY.
    EXPECT_EQ(log.text().find("Sound: primary buffer released") != std::string::npos,
              failure.eCall > KSoundScriptedMixer::CREATE_PRIMARY);
    EXPECT_EQ(log.text().find("Sound: DirectSound released") != std::string::npos, failure.bDevice);
  }
  // With no failure armed, the same process can set everything up again, so an earlier failure
  // does not stick.
  LogCapture log;
  { KSound sound; }
  EXPECT_NE(log.text().find("Sound: DirectSound initialized"), std::string::npos);
  EXPECT_NE(log.text().find("Sound: primary buffer started"), std::string::npos);
}

TEST_F(ScriptedSampleTest, VolumeAndPanTablesHoldTheirTellingRows) {
  // Hundredths of a decibel, as DirectSound takes them: index 50 gives -831, which is -8.31 dB or
  // about 0.38 of the full amplitude, and -10000 is silence.
  const int32_t kVolumes[][2] = {{0, -10000}, {1, -5523}, {2, -4691}, {5, -3592}, {10, -2761}, {25, -1662},
                                 {50, -831},  {75, -345}, {90, -126},  {99, -12},   {100, 0}};
  for (const auto &row : kVolumes) EXPECT_EQ(KSound::getVolumeTableEntry(row[0]), row[1]) << row[0];
  // The ends are clamped to what the device takes: 99 would be 10001.
  const int32_t kPans[][2] = {{0, 0},     {1, 21},       {10, 228},    {50, 1505},  {90, 5000},
                              {98, 8496}, {99, 10000},   {100, 10000}, {-1, -21},   {-50, -1505},
                              {-90, -5000}, {-99, -10000}, {-100, -10000}, {250, 10000}, {-250, -10000}};
  // Negative pans mirror the positive ones, and an index beyond 100 either way gets the end value
  // instead of reading outside the table.
  for (const auto &row : kPans) EXPECT_EQ(KSound::getPanTableEntry(row[0]), row[1]) << row[0];
}

TEST_F(ScriptedSampleTest, VoicesHoldTheDecodedPcmAndAreCutToSixteen) {
  const Decoded decoded = decodeSound(kWav, readFixture(kWav));
  ASSERT_TRUE(decoded.bOk);
  const int16_t kAsked[] = {1, 4, 16, 20};
  for (int16_t nAsked : kAsked) {
    // Made inside the loop, so each sound gives its voices back before the next one is counted.
    KSound sound;
    loadFixture(&sound, kWav, 100, false, nAsked);
    const int nVoices = nAsked > 16 ? 16 : nAsked;
    EXPECT_EQ(sound._nVoiceCount, nVoices);
    EXPECT_EQ(_lpMixer->getVoiceCount(), nVoices);
    for (int i = 0; i < nVoices; i++) {
      EXPECT_EQ(voice(sound, i)->bytes(), decoded.pcm) << i;
      // Voice 0 owns the PCM and the others are duplicates of it, so they should show the same
      // bytes.
      EXPECT_EQ(voice(sound, i)->isDuplicate(), i > 0);
      int32_t nVolume = 0;
      voice(sound, i)->getVolume(&nVolume);
      // -12 is the table's entry for 99. Entry 100 would give 0.
      EXPECT_EQ(nVolume, -12) << "full volume plays at index 99";
    }
  }
  EXPECT_EQ(_lpMixer->getVoiceCount(), 0);
}

TEST_F(ScriptedSampleTest, ZeroVoicesLoadAndPlayNothing) {
  KSound sound;
  loadFixture(&sound, kWav, 100, false, 0);
  EXPECT_TRUE(sound._bLoaded);
  // With no voices there is none to pick or rotate to, so playing has to return before it touches
  // one.
  sound.playSample();
  EXPECT_EQ(_lpMixer->getVoiceCount(), 0);
  EXPECT_FALSE(sound.isPlaying());
}

TEST_F(ScriptedSampleTest, FailedDuplicatesGetBuffersOfTheirOwn) {
  KSound sound;
  // The 2 makes both duplications fail. Voices 1 and 2 then need separate buffers, each filled
  // with the PCM.
  _lpMixer->failNext(KSoundScriptedMixer::DUPLICATE_VOICE, K_SOUND_FAILED, 2);
  loadFixture(&sound, kWav, 100, false, 3);
  EXPECT_FALSE(voice(sound, 1)->isDuplicate());
  EXPECT_FALSE(voice(sound, 2)->isDuplicate());
  EXPECT_EQ(voice(sound, 2)->bytes(), voice(sound, 0)->bytes());
}

TEST_F(ScriptedSampleTest, LoadFailuresLeaveTheSoundEmptyAndTheDataWithTheCaller) {
  KSound sound;
  // Loaded first, so that a failed load also has to drop the sample already there: the voice count
  // below must be 0, not 2.
  loadFixture(&sound, kWav, 100, false, 2);
  struct Case {
    KSoundScriptedMixer::Call eCall;
    int32_t nFirst, nSecond;  // results of the first two calls of that kind
    bool bLoads;
    const char *lpszLine;
  } const kCases[] = {
      {KSoundScriptedMixer::CREATE_VOICE, K_SOUND_FAILED, K_SOUND_OK, false,
       "Sound: CreateSoundBuffer (secondary) returned 0x80004005, ERROR"},
      // Clearing the new buffer fails: the buffer stays and takes the PCM.
      {KSoundScriptedMixer::WRITE, K_SOUND_FAILED, K_SOUND_OK, true,
       "Sound: Lock (create secondary) returned 0x80004005, ERROR"},
      {KSoundScriptedMixer::WRITE, K_SOUND_OK, K_SOUND_FAILED, false, "Sound: Lock (sample) returned 0x80004005, ERROR"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.lpszLine);
    LogCapture log;
    // Results are handed out in the order they are queued. Of the two WRITE calls, the first
    // clears the new buffer and the second stores the PCM, so OK followed by FAILED hits only the
    // second.
    _lpMixer->failNext(c.eCall, c.nFirst);
    _lpMixer->failNext(c.eCall, c.nSecond);
    const Bytes file = readFixture(kWav);
    unsigned char *lpData = copyOf(file);
    EXPECT_EQ(sound.loadSampleFromMemory(lpData, (uint32_t)file.size(), 0, 100, false, 1), c.bLoads);
    EXPECT_NE(log.text().find(c.lpszLine), std::string::npos) << log.text();
    EXPECT_EQ(sound._bLoaded, c.bLoads);
    EXPECT_EQ(_lpMixer->getVoiceCount(), c.bLoads ? 1 : 0);
    if (c.bLoads) {
      // The sound keeps the very block it was given, not a copy, so the caller may no longer
      // delete it.
      EXPECT_EQ(sound._source._lpKeptData, lpData);
    } else {
      EXPECT_EQ(sound._source._lpKeptData, nullptr);
      delete[] lpData;  // still the caller's
    }
    // Uses up what the load did not consume, so that nothing armed here reaches the next case.
    while (_lpMixer->nextResult(c.eCall) != K_SOUND_OK) {
    }
  }
  // A header that cuts the data to less than one frame: voices but no PCM.
  ChunkedFile chunked = splitChunks(readFixture(kWav));
  chunked["data"].body.resize(3);
  const Bytes file = joinChunks(chunked);
  unsigned char *lpData = copyOf(file);
  EXPECT_FALSE(sound.loadSampleFromMemory(lpData, (uint32_t)file.size(), 0, 100, false, 1));
  delete[] lpData;
  EXPECT_FALSE(sound._bLoaded);
}

TEST_F(ScriptedSampleTest, PcmIsCutToWholeFrames) {
  ChunkedFile chunked = splitChunks(readFixture(kWav));
  chunked["data"].body.resize(4 * 100 + 3);  // 16-bit stereo: frames of 4 bytes
  const Bytes file = joinChunks(chunked);
  KSound sound;
  unsigned char *lpData = copyOf(file);
  ASSERT_TRUE(sound.loadSampleFromMemory(lpData, (uint32_t)file.size(), 0, 100, false, 1));
  // Of the 403 bytes, 400 make 100 whole frames and the last 3 are dropped.
  EXPECT_EQ(voice(sound, 0)->bytes(), Bytes(chunked["data"].body.begin(), chunked["data"].body.begin() + 400));
}

TEST_F(ScriptedSampleTest, PitchIsSentOnlyOnceItChanged) {
  KSound sound;
  loadFixture(&sound, kWav, 100, false, 1);
  sound.playSample();
  // A pitch still at its starting value costs no device call.
  EXPECT_EQ(voice(sound, 0)->getFrequencyCalls(), 0);
  sound._fPitch = 2.0f;
  sound.playSample();
  EXPECT_EQ(voice(sound, 0)->getFrequency(), 44100u);
  sound._fPitch = 1.0f;
  sound.playSample();
  // Going back to 1.0 must be sent too, since the voice still runs at 44100. The test is whether
  // the pitch differs from the last one sent, not whether it differs from 1.0.
  EXPECT_EQ(voice(sound, 0)->getFrequency(), 22050u);
  EXPECT_EQ(voice(sound, 0)->getFrequencyCalls(), 2);
}

TEST_F(ScriptedSampleTest, PlaysRotateOverTheVoices) {
  KSound sound;
  // Looping keeps the earlier voices running, so each play must add one voice: after round i,
  // voices 0 to i are playing.
  loadFixture(&sound, kWav, 50, true, 3);
  sound._nPan = -50;
  for (int i = 0; i < 3; i++) {
    voice(sound, i)->moveTo(400);
    sound.playSample();
    for (int j = 0; j < 3; j++) EXPECT_EQ(voice(sound, j)->isPlaying(), j <= i) << i << " " << j;
  }
  EXPECT_TRUE(voice(sound, 2)->isLooping());
  // The pan was set on the field alone after loading, so it is playing that passes it to the
  // voice, here the table's entry for -50.
  EXPECT_EQ(voice(sound, 2)->getPan(), -1505);
  int32_t nVolume = 0;
  voice(sound, 2)->getVolume(&nVolume);
  EXPECT_EQ(nVolume, -831);
  // The fourth cuts the first and starts it again from the beginning.
  voice(sound, 0)->moveTo(800);
  sound.playSample();
  // Starts at 1 so that a call that writes nothing cannot pass for position 0.
  uint32_t nPosition = 1;
  voice(sound, 0)->getPosition(&nPosition);
  EXPECT_EQ(nPosition, 0u);
  sound.stopSample();
  for (int j = 0; j < 3; j++) EXPECT_FALSE(voice(sound, j)->isPlaying());
}

TEST_F(ScriptedSampleTest, ALostBufferIsRebuiltFromTheKeptFile) {
  const Decoded decoded = decodeSound(kWav, readFixture(kWav));
  KSound sound;
  loadFixture(&sound, kWav, 100, true, 2);
  {
    LogCapture log;
    // Only the first Play reports the loss. The sound then decodes its kept file again, refills
    // the voices and plays once more, with no warning.
    _lpMixer->failNext(KSoundScriptedMixer::PLAY, K_SOUND_BUFFER_LOST);
    sound.playSample();
    EXPECT_NE(log.text().find("Sound: buffer lost, reloading sample before playing"), std::string::npos);
    EXPECT_EQ(log.text().find("WARNING"), std::string::npos) << log.text();
    EXPECT_TRUE(voice(sound, 0)->isPlaying());
    EXPECT_TRUE(voice(sound, 0)->isLooping());
    EXPECT_EQ(voice(sound, 0)->bytes(), decoded.pcm);
    EXPECT_EQ(voice(sound, 1)->bytes(), decoded.pcm);
    // The retry uses the same voice, so the rotation moves on by one and not by two.
    EXPECT_EQ(sound._nNextVoice, 1);
  }
  {
    LogCapture log;
    // The position has to outlive the rebuild: it is taken at the pause and set again on the voice
    // once its PCM is back.
    voice(sound, 0)->moveTo(2000);
    sound.pause(true);
    EXPECT_FALSE(voice(sound, 0)->isPlaying());
    _lpMixer->failNext(KSoundScriptedMixer::PLAY, K_SOUND_BUFFER_LOST);
    sound.pause(false);
    EXPECT_NE(log.text().find("Sound: buffer lost, reloading sample before resuming"), std::string::npos);
    EXPECT_FALSE(sound._bPaused);
    EXPECT_TRUE(voice(sound, 0)->isPlaying());
    uint32_t nPosition = 0;
    voice(sound, 0)->getPosition(&nPosition);
    EXPECT_EQ(nPosition, 2000u);
    EXPECT_EQ(voice(sound, 0)->bytes(), decoded.pcm);
  }
  {
    LogCapture log;
    // Two losses in a row: the retry fails as well, and the sound gives up with a warning instead
    // of reloading again.
    _lpMixer->failNext(KSoundScriptedMixer::PLAY, K_SOUND_BUFFER_LOST, 2);
    sound.playSample();
    EXPECT_NE(log.text().find("Sound: Play returned 0x88780096 for sample when playing, WARNING"), std::string::npos)
        << log.text();
  }
}

TEST_F(ScriptedSampleTest, AFailedResumeLeavesTheSamplePaused) {
  KSound sound;
  loadFixture(&sound, kWav, 100, false, 1);
  sound.playSample();
  sound.pause(true);
  LogCapture log;
  _lpMixer->failNext(KSoundScriptedMixer::PLAY, K_SOUND_FAILED);
  sound.pause(false);
  EXPECT_NE(log.text().find("Sound: Play returned 0x80004005 for sample when resuming, WARNING"), std::string::npos);
  // The flag is cleared only when Play succeeds, so the sound does not claim to run while its
  // voice is silent.
  EXPECT_TRUE(sound._bPaused);
  EXPECT_FALSE(sound.isPlaying());
}

TEST_F(ScriptedSampleTest, SuspensionPausesAndResumesWhatPlayed) {
  // One sound for each state a suspension can meet: still playing, already at its end, and paused
  // by the game.
  KSound looping, ended, paused;
  loadFixture(&looping, kWav, 100, true, 1);
  loadFixture(&ended, kWav, 100, false, 1);
  loadFixture(&paused, kWav, 100, false, 1);
  looping.playSample();
  voice(looping, 0)->moveTo(1200);
  ended.playSample();
  voice(ended, 0)->finish();
  paused.playSample();
  paused.pause(true);

  KSound::suspendAll();
  EXPECT_FALSE(voice(looping, 0)->isPlaying());
  EXPECT_FALSE(looping.isPlaying());
  // Nothing plays, loads or changes while suspended, even a running voice.
  voice(ended, 0)->play(false);
  EXPECT_FALSE(ended.isPlaying());
  // Ended again, so that a voice found playing after the resume could only have been started by
  // it.
  voice(ended, 0)->finish();
  KSound other;
  EXPECT_FALSE(other.loadSample((std::string(SOUND_FIXTURES) + "/" + kWav).c_str(), 100, false, 1));
  // A play during the suspension is dropped, not kept for later: the loop resumes from 1200, not
  // from the beginning.
  looping.playSample();
  EXPECT_FALSE(voice(looping, 0)->isPlaying());

  KSound::resumeAll();
  EXPECT_TRUE(voice(looping, 0)->isPlaying());
  EXPECT_TRUE(voice(looping, 0)->isLooping());
  uint32_t nPosition = 0;
  voice(looping, 0)->getPosition(&nPosition);
  EXPECT_EQ(nPosition, 1200u);
  EXPECT_TRUE(looping.isPlaying());
  EXPECT_FALSE(ended.isPlaying());
  EXPECT_FALSE(voice(ended, 0)->isPlaying());
  EXPECT_TRUE(paused._bPaused) << "a sound the game paused stays paused";
  EXPECT_TRUE(other.loadSample((std::string(SOUND_FIXTURES) + "/" + kWav).c_str(), 100, false, 1));
}

TEST_F(ScriptedSampleTest, LoadingWhileSuspendedReadsNoFile) {
  int nLoads = 0;
  KResource::linkArchive(new CountingArchive(&nLoads));
  KSound sound;
  KSound::suspendAll();
  // The refusal has to come before the archive is asked, or the count would be 1 and a file buffer
  // would have been made for nothing.
  EXPECT_FALSE(sound.loadSample("sfx/counted.wav", 100, false, 1));
  EXPECT_EQ(nLoads, 0);
  KSound::resumeAll();
  EXPECT_TRUE(sound.loadSample("sfx/counted.wav", 100, false, 1));
  // One load reads the file once, with no separate read to probe it.
  EXPECT_EQ(nLoads, 1);
  KResource::cleanup();
  KResource::createDirectArchive();  // the file system again, for the tests after this one
}

TEST_F(ScriptedSampleTest, GlobalVolumesApplyToEveryLoadedSound) {
  KSound sound;
  loadFixture(&sound, kWav, 100, false, 2);
  // Writing the field changes no voice by itself; applyVolume sends it. A sample volume of 100
  // under a global 50 gives index 50, so -831.
  KSound::_nGlobalSampleVolume = 50;
  sound.applyVolume();
  int32_t nVolume = 0;
  voice(sound, 1)->getVolume(&nVolume);
  EXPECT_EQ(nVolume, -831);
  // Without arguments the global sample volume goes back to 100, and the loaded sound's voices
  // follow without a call on the sound itself.
  KSound::setGlobalVolumes();
  voice(sound, 1)->getVolume(&nVolume);
  EXPECT_EQ(nVolume, -12);
  EXPECT_EQ(KSound::_nGlobalSampleVolume, 100);
}

TEST_F(ScriptedSampleTest, CleanupEmptiesEverySoundAndANewSoundStartsAgain) {
  LogCapture log;
  KSound sound;
  loadFixture(&sound, kWav, 100, false, 4);
  // The sound object outlives the device here. It must be emptied, or it would keep pointers to
  // voices that are gone.
  KSound::cleanup();
  EXPECT_FALSE(sound._bLoaded);
  EXPECT_EQ(_lpMixer->getVoiceCount(), 0);
  EXPECT_FALSE(_lpMixer->hasDevice());
  EXPECT_NE(log.text().find("Sound: primary buffer released"), std::string::npos);
  EXPECT_NE(log.text().find("Sound: DirectSound released"), std::string::npos);
  sound.playSample();  // empty: nothing happens
  // Constructing a sound is enough to set the device up again, and the emptied one can then load
  // as well.
  KSound again;
  EXPECT_TRUE(_lpMixer->hasDevice());
  loadFixture(&again, kWav, 100, false, 1);
  loadFixture(&sound, kWav, 100, false, 1);
  again.playSample();
  EXPECT_TRUE(again.isPlaying());
}

TEST_F(ScriptedSampleTest, TheFactoryMakesSoundsOnceRegistered) {
  // Starts from an empty registration, since another test may have left one behind.
  KQEL::registerNewKSound(nullptr);
  EXPECT_EQ(KQEL::createKSound(), nullptr);
  KQEL::registerNewKSound(KSound::createInstance);
  KSoundBase *lpSound = KQEL::createKSound();
  ASSERT_NE(lpSound, nullptr);
  // Goes through the base class pointer, as code that knows only the factory would.
  EXPECT_TRUE(lpSound->loadSample((std::string(SOUND_FIXTURES) + "/" + kWav).c_str(), 100, false, 1));
  delete lpSound;
  // The registration is global, so it is taken back for the tests that follow.
  KQEL::registerNewKSound(nullptr);
}
