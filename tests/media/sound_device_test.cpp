// Samples and streams on the real DirectSound device under Wine, read back
// from the device's own buffers. The null output device consumes sound
// faster than real time: nothing here waits for playback to reach a point.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "media/KSound.h"
#include "media/win32/KSoundMixerDirectSound.h"
#include "sound_test_util.h"
#include "tests/support/build_paths.h"

namespace {

// The cast is unchecked: it holds only while the mixer hands out DirectSound voices, and nVoice
// must be an index the sound really has. The tests use the pointer without releasing it.
IDirectSoundBuffer *bufferOf(const KSound &sound, int nVoice) {
  return static_cast<KSoundVoiceDirectSound *>(sound._lpVoices[nVoice])->getBuffer();
}

// Copies the entire device buffer out, whatever is playing. A failed lock is recorded as a test
// failure and gives an empty result, so a comparison with real PCM fails as well instead of
// crashing.
Bytes readBack(IDirectSoundBuffer *lpBuffer) {
  DSBCAPS caps = {};
  // DirectSound requires the structure's size to be set before the call.
  caps.dwSize = sizeof(caps);
  EXPECT_EQ(lpBuffer->GetCaps(&caps), DS_OK);
  void *lpRegion1 = nullptr, *lpRegion2 = nullptr;
  DWORD nRegion1 = 0, nRegion2 = 0;
  // With DSBLOCK_ENTIREBUFFER the byte count is ignored, hence the 0. Starting at offset 0,
  // nothing wraps, so the first region should span the whole buffer.
  if (lpBuffer->Lock(0, 0, &lpRegion1, &nRegion1, &lpRegion2, &nRegion2, DSBLOCK_ENTIREBUFFER) != DS_OK) {
    ADD_FAILURE() << "Lock";
    return Bytes();
  }
  const unsigned char *lpBytes = static_cast<unsigned char *>(lpRegion1);
  // The copy is made before Unlock, because the locked pointers are valid only until then.
  Bytes bytes(lpBytes, lpBytes + nRegion1);
  lpBuffer->Unlock(lpRegion1, nRegion1, lpRegion2, nRegion2);
  // Only the first region was copied; this proves that it was the whole buffer.
  EXPECT_EQ(bytes.size(), caps.dwBufferBytes);
  return bytes;
}

DWORD statusOf(const KSound &sound, int nVoice) {
  DWORD nStatus = 0;
  bufferOf(sound, nVoice)->GetStatus(&nStatus);
  return nStatus;
}

std::string fixturePath(const std::string &name) { return std::string(SOUND_FIXTURES) + "/" + name; }

// Polls until the condition holds; false when a minute went by first. The
// device's and the sound thread's pace is whatever a loaded machine gives
// them: a wait is on what they did, never on the time they should take.
bool waitUntil(const std::function<bool()> &done) {
  // The condition is tested before any sleep, so one that already holds returns at once. The
  // deadline is looked at only after a failed test.
  for (ULONGLONG nStart = GetTickCount64(); !done();) {
    if (GetTickCount64() - nStart > 60000) return false;
    Sleep(10);
  }
  return true;
}

// KSound keeps its sound system in static state, so each test starts and ends with a cleanup.
// TearDown runs after the test body has returned, when the body's local sounds are already
// destroyed.
class DeviceSoundTest : public testing::Test {
protected:
  void SetUp() override {
    KSound::cleanup();
    // Drops a mixer set earlier in the process; bufferOf relies on DirectSound voices.
    KSound::setMixer(nullptr);
  }
  void TearDown() override { KSound::cleanup(); }
};

}  // namespace

TEST_F(DeviceSoundTest, EveryVoiceHoldsTheReadersPcm) {
  for (const char *lpszName : {"wav/s16_stereo.wav", "ogg/stereo.ogg", "aiffcaf/s16_stereo.aiff"}) {
    SCOPED_TRACE(lpszName);
    const Decoded decoded = decodeSound(lpszName, readFixture(lpszName));
    ASSERT_TRUE(decoded.bOk);
    KSound sound;
    ASSERT_TRUE(sound.loadSample(fixturePath(lpszName).c_str(), 100, true, 3));
    // All the voices are compared, before any play: each needs the complete PCM in its own buffer,
    // not just the first.
    for (int i = 0; i < 3; i++) EXPECT_EQ(readBack(bufferOf(sound, i)), decoded.pcm) << i;
    WAVEFORMATEX format = {};
    bufferOf(sound, 0)->GetFormat(&format, sizeof(format), nullptr);
    EXPECT_EQ(format.nChannels, decoded.nChannels);
    EXPECT_EQ((int32_t)format.nSamplesPerSec, decoded.nRate);
    sound.playSample();
    // Both bits are compared, since the sample was loaded as looping; a single pass would show
    // only the playing bit.
    EXPECT_EQ(statusOf(sound, 0) & (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    EXPECT_TRUE(sound.isPlaying());
  }
}

TEST_F(DeviceSoundTest, VolumePanAndPitchReachTheDevice) {
  KSound sound;
  ASSERT_TRUE(sound.loadSample(fixturePath("wav/s16_stereo.wav").c_str(), 100, true, 1));
  // DirectSound counts volume in hundredths of a decibel: -831 is 8.31 dB down and -10000 is
  // silence.
  const int32_t kVolumes[][2] = {{100, -12}, {50, -831}, {0, -10000}};
  for (const auto &row : kVolumes) {
    sound._nVolume = row[0];
    sound.applyVolume();
    // Starts at a value no row expects, so a getter that wrote nothing would fail the comparison.
    // The pan below does the same.
    LONG nVolume = 1;
    bufferOf(sound, 0)->GetVolume(&nVolume);
    EXPECT_EQ(nVolume, row[1]) << row[0];
  }
  // The expected values fit 5000 * log10(1 - |pan| / 100), negated for the right side: 90 leaves
  // 0.1 and gives 5000, -50 leaves 0.5 and gives -1505. At 100 nothing is left and the value is
  // the device's limit, 10000.
  const int32_t kPans[][2] = {{90, 5000}, {-50, -1505}, {100, 10000}, {-99, -10000}};
  for (const auto &row : kPans) {
    sound._nPan = row[0];
    // Pan and pitch are set as plain fields here; it is the next play that must carry them to the
    // voice.
    sound.playSample();
    LONG nPan = 1;
    bufferOf(sound, 0)->GetPan(&nPan);
    EXPECT_EQ(nPan, row[1]) << row[0];
  }
  DWORD nFrequency = 0;
  sound._fPitch = 2.0f;
  sound.playSample();
  bufferOf(sound, 0)->GetFrequency(&nFrequency);
  EXPECT_EQ(nFrequency, 44100u);
  // Going back to 1 shows that the pitch scales the file's own rate, 22050, and not the frequency
  // the device was last given, which would stay at 44100.
  sound._fPitch = 1.0f;
  sound.playSample();
  bufferOf(sound, 0)->GetFrequency(&nFrequency);
  EXPECT_EQ(nFrequency, 22050u);
}

TEST_F(DeviceSoundTest, PlaysOverlapOnTheirVoices) {
  KSound sound;
  ASSERT_TRUE(sound.loadSample(fixturePath("ogg/stereo.ogg").c_str(), 100, true, 4));
  for (int n = 1; n <= 4; n++) {
    sound.playSample();
    // After n plays voices 0 to n - 1 run and the rest are silent: after the second, voices 0 and
    // 1. The sample loops, so no earlier voice can end in the meantime.
    for (int i = 0; i < 4; i++) EXPECT_EQ((statusOf(sound, i) & DSBSTATUS_PLAYING) != 0, i < n) << n << " " << i;
  }
  KSound none;
  // Zero voices still load; a play then simply has nothing to start.
  ASSERT_TRUE(none.loadSample(fixturePath("ogg/stereo.ogg").c_str(), 100, true, 0));
  none.playSample();
  EXPECT_FALSE(none.isPlaying());
  KSound many;
  // A request for 20 voices is cut to 16, and the load still succeeds.
  ASSERT_TRUE(many.loadSample(fixturePath("ogg/stereo.ogg").c_str(), 100, true, 20));
  EXPECT_EQ(many._nVoiceCount, 16);
}

TEST_F(DeviceSoundTest, PausedOrSuspendedIsNotPlayingEvenWithAVoiceRunning) {
  KSound sound;
  ASSERT_TRUE(sound.loadSample(fixturePath("wav/s16_stereo.wav").c_str(), 100, true, 1));
  sound.playSample();
  sound.pause(true);
  EXPECT_EQ(statusOf(sound, 0) & DSBSTATUS_PLAYING, 0u);
  // Starts the buffer behind KSound's back. isPlaying must still say no, so it cannot go by the
  // device's status alone.
  bufferOf(sound, 0)->Play(0, 0, DSBPLAY_LOOPING);
  EXPECT_FALSE(sound.isPlaying());
  // Stopped again, so that the voice heard after the resume was started by pause(false) and not by
  // the line above.
  bufferOf(sound, 0)->Stop();
  sound.pause(false);
  EXPECT_TRUE(sound.isPlaying());
  KSound::suspendAll();
  bufferOf(sound, 0)->Play(0, 0, DSBPLAY_LOOPING);
  EXPECT_FALSE(sound.isPlaying());
  bufferOf(sound, 0)->Stop();
  KSound other;
  // Loading is refused while everything is suspended; the same call on the same object succeeds
  // after resumeAll.
  EXPECT_FALSE(other.loadSample(fixturePath("wav/s16_stereo.wav").c_str(), 100, true, 1));
  KSound::resumeAll();
  EXPECT_TRUE(other.loadSample(fixturePath("wav/s16_stereo.wav").c_str(), 100, true, 1));
}

TEST_F(DeviceSoundTest, SuspensionContinuesWhatPlayedAndLeavesWhatEnded) {
  KSound looping, ended;
  ASSERT_TRUE(looping.loadSample(fixturePath("ogg/stereo.ogg").c_str(), 100, true, 1));
  ASSERT_TRUE(ended.loadSample(fixturePath("wav/s16_stereo.wav").c_str(), 100, false, 1));
  looping.playSample();
  ended.playSample();
  // 50 ms of sound: it ends soon, at whatever pace the device plays.
  ASSERT_TRUE(waitUntil([&] { return (statusOf(ended, 0) & DSBSTATUS_PLAYING) == 0; })) << "the short sound never ended";
  KSound::suspendAll();
  EXPECT_EQ(statusOf(looping, 0) & DSBSTATUS_PLAYING, 0u);
  DWORD nPlay = 0;
  // The buffer is stopped, so its position no longer moves and can be compared exactly with the
  // saved one.
  bufferOf(looping, 0)->GetCurrentPosition(&nPlay, nullptr);
  EXPECT_EQ((int32_t)nPlay, looping._nSavedPosition[0]) << "stopped where it was saved";
  EXPECT_GE(looping._nSavedPosition[0], 0);
  KSound::resumeAll();
  EXPECT_EQ(statusOf(looping, 0) & (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
  // -1 marks a voice with no saved position; resuming must clear it, or a later resume could act
  // on a stale one.
  EXPECT_EQ(looping._nSavedPosition[0], -1);
  // A voice that had ended before the suspension must not be started again by the resume.
  EXPECT_EQ(statusOf(ended, 0) & DSBSTATUS_PLAYING, 0u);
  EXPECT_FALSE(ended.isPlaying());
}

TEST_F(DeviceSoundTest, CleanupThenANewSoundWorks) {
  {
    KSound sound;
    ASSERT_TRUE(sound.loadSample(fixturePath("wav/s16_stereo.wav").c_str(), 100, false, 2));
    // Cleans up under a living sound: it must come out unloaded, and its destructor then runs at
    // the end of the block with the sound system already down.
    KSound::cleanup();
    EXPECT_FALSE(sound._bLoaded);
  }
  KSound again;
  ASSERT_TRUE(again.loadSample(fixturePath("wav/s16_stereo.wav").c_str(), 100, true, 2));
  again.playSample();
  EXPECT_TRUE(again.isPlaying());
}

namespace {

// A producer of 32-bit words counting up. From its second call on, each call
// checks that the half filled by the call before holds the block it handed
// out: the halves alternate, so no block may be skipped or repeated.
struct CountingProducer {
  KSound *lpSound = nullptr;
  int32_t nHalf = 0x8000;
  // Atomic because fill runs on the test's thread and on the sound thread, while the test polls
  // the counters.
  std::atomic<int> nCalls{0};
  std::atomic<int> nWrongHalves{0};
  std::atomic<int> nOtherThreadCalls{0};
  std::atomic<int> nLowPriorityCalls{0};
  // Taken at construction, so the producer must be built on the thread that starts the stream.
  DWORD nMainThread = GetCurrentThreadId();
  uint32_t nNextWord = 0;

  static int32_t fill(void *lpUser, void *lpBuffer, int32_t nBytes) {
    CountingProducer *p = static_cast<CountingProducer *>(lpUser);
    const int nCall = p->nCalls++;
    if (GetCurrentThreadId() != p->nMainThread) {
      p->nOtherThreadCalls++;
      if (GetThreadPriority(GetCurrentThread()) != THREAD_PRIORITY_HIGHEST) p->nLowPriorityCalls++;
    }
    if (nCall > 0) {
      const Bytes bytes = readBack(bufferOf(*p->lpSound, 0));
      // Call 3 checks half 0, filled by call 2. A half is 0x8000 / 4 = 8192 words, so its first
      // word must be 2 * 8192 = 16384.
      const int nHalfBefore = (nCall - 1) % 2;
      const uint32_t *lpWords = reinterpret_cast<const uint32_t *>(bytes.data() + nHalfBefore * p->nHalf);
      const uint32_t nFirst = (uint32_t)(nCall - 1) * (uint32_t)(p->nHalf / 4);
      for (int32_t i = 0; i < p->nHalf / 4; i++) {
        if (lpWords[i] != nFirst + (uint32_t)i) {
          p->nWrongHalves++;
          // One count per bad half, however many words differ.
          break;
        }
      }
    }
    uint32_t *lpOut = static_cast<uint32_t *>(lpBuffer);
    for (int32_t i = 0; i < nBytes / 4; i++) lpOut[i] = p->nNextWord++;
    return nBytes / 4 * 4;
  }
};

}  // namespace

TEST_F(DeviceSoundTest, TheSoundThreadRefillsEachHalfWithTheNextBlock) {
  KSound sound;
  CountingProducer producer;
  producer.lpSound = &sound;
  // At 4 bytes a frame a half is 8192 frames, about 186 ms in real time.
  ASSERT_TRUE(sound.createCustomStream(2, 16, 44100, nullptr, CountingProducer::fill, &producer, producer.nHalf));
  sound.playStream(false);
  ASSERT_TRUE(sound.isPlaying());
  // Every call checks the half the call before filled: ten of them.
  EXPECT_TRUE(waitUntil([&] { return producer.nCalls.load() >= 10; })) << "the thread refilled the stream "
                                                                         << producer.nCalls.load() << " times";
  // Stopped before the counters are read: two of them are compared with each other, and a refill
  // in between would upset the sum.
  sound.stopStream();
  EXPECT_EQ(producer.nWrongHalves.load(), 0);
  EXPECT_EQ(producer.nOtherThreadCalls.load(), producer.nCalls.load() - 2) << "all but the first two on the thread";
  EXPECT_EQ(producer.nLowPriorityCalls.load(), 0);
}

TEST_F(DeviceSoundTest, SuspensionPausesAndContinuesAPlayingStream) {
  KSound sound;
  CountingProducer producer;
  producer.lpSound = &sound;
  ASSERT_TRUE(sound.createCustomStream(2, 16, 44100, nullptr, CountingProducer::fill, &producer, producer.nHalf));
  sound.playStream(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  KSound::suspendAll();
  EXPECT_EQ(statusOf(sound, 0) & DSBSTATUS_PLAYING, 0u);
  const int nCalls = producer.nCalls;
  // Longer than a half lasts even in real time, so a stream still running would have asked for a
  // block.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(producer.nCalls.load(), nCalls) << "a paused stream is not refilled";
  KSound::resumeAll();
  EXPECT_TRUE(statusOf(sound, 0) & DSBSTATUS_PLAYING);
  EXPECT_TRUE(sound.isPlaying());
  EXPECT_TRUE(waitUntil([&] { return producer.nCalls.load() > nCalls; })) << "the resumed stream is not refilled";
  sound.stopStream();
  // Also covers the pause: a block skipped or repeated on resuming would show up here.
  EXPECT_EQ(producer.nWrongHalves.load(), 0);
}

namespace {
// Zero bytes are silence for 16-bit samples. lpUser is unused, so the streams pass null.
int32_t fillSilence(void *lpUser, void *lpBuffer, int32_t nBytes) {
  memset(lpBuffer, 0, nBytes);
  return nBytes;
}
}  // namespace

TEST_F(DeviceSoundTest, StoppingOrDeletingStreamsWhileTheThreadSweepsIsSafe) {
  KSound keeper;  // keeps the sound system up between the rounds
  ASSERT_TRUE(keeper.createCustomStream(2, 16, 44100, nullptr, fillSilence, nullptr, 0x1000));
  keeper.playStream(true);
  for (int i = 0; i < 1000; i++) {
    std::unique_ptr<KSound> lpSound(new KSound());
    // A half of 0x400 bytes is 256 frames, under 6 ms, so refills come often and are likely to
    // meet the stop or the delete.
    ASSERT_TRUE(lpSound->createCustomStream(2, 16, 44100, nullptr, fillSilence, nullptr, 0x400));
    lpSound->playStream(i % 3 != 0);
    if (i % 4 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Odd rounds stop the stream before deleting it; even rounds leave that to the destructor.
    if (i % 2) lpSound->stopStream();
  }
  // Only the keeper may remain: a deleted stream still listed would raise the count.
  EXPECT_EQ(KSound::_playingList.getCount(), 1);
  EXPECT_TRUE(keeper.isPlaying());
}
