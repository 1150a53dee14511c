// Streams and the sound thread: what a producer may not do to its own sound,
// and sounds made and deleted on this thread while the sound thread ends
// streams (the test the thread sanitizer build runs for the sound lock).
#include <atomic>
#include <chrono>
#include <functional>
#include <string.h>
#include <thread>

#include "media/KSoundLock.h"
#include "scripted_sound.h"

namespace {

const int32_t kHalf = 4096;
const char *const kRefusedLine = "called from the sound's own fill callback, refused";

// A producer that does something to its own sound on one of its calls.
struct Meddler {
  KSound *lpSound = nullptr;
  int nCalls = 0;
  int nMeddleAt = -1;
  std::function<void(KSound *)> meddle;
  bool bWroteAfter = false;  // wrote into the buffer after meddling

  static int32_t fill(void *lpUser, void *lpBuffer, int32_t nBytes) {
    Meddler *p = static_cast<Meddler *>(lpUser);
    if (p->nCalls++ == p->nMeddleAt) {
      p->meddle(p->lpSound);
      p->bWroteAfter = true;
    }
    memset(lpBuffer, 7, (size_t)nBytes);
    return nBytes;
  }
  static void rewind(void *) {}
};

struct Misdeed {
  const char *lpszLabel;
  std::function<void(KSound *)> meddle;
  bool bDeletes;
};

const Misdeed kMisdeeds[] = {
    {"delete", [](KSound *lpSound) { delete lpSound; }, true},
    {"freeSound", [](KSound *lpSound) { lpSound->freeSound(); }, false},
    {"playStream", [](KSound *lpSound) { lpSound->playStream(true); }, false},
    {"createCustomStream",
     [](KSound *lpSound) { lpSound->createCustomStream(1, 8, 8000, nullptr, Meddler::fill, nullptr, 64); }, false},
    {"loadSample",
     [](KSound *lpSound) {
       unsigned char *lpData = new unsigned char[4]();
       if (!lpSound->loadSampleFromMemory(lpData, 4, K_SOUND_FILE_WAV, 100, false, 1)) delete[] lpData;
     },
     false},
};

}  // namespace

class StreamThreadTest : public ScriptedSoundTest {
protected:
  static bool create(KSound *lpSound, KSoundFillCallback lpFill, void *lpUser) {
    return lpSound->createCustomStream(2, 16, 44100, Meddler::rewind, lpFill, lpUser, kHalf);
  }
};

// Calls 0 and 1 fill both halves inside playStream on this thread; call 2 is
// the first refill of a sweep, under the sound lock.
TEST_F(StreamThreadTest, AProducerCannotFreeOrRestartItsOwnSound) {
  for (const Misdeed &misdeed : kMisdeeds) {
    for (int nAt : {0, 2}) {
      SCOPED_TRACE(std::string(misdeed.lpszLabel) + (nAt == 0 ? " while starting" : " in a sweep"));
      Meddler meddler;
      KSound *lpSound = new KSound();
      KSound other;
      Meddler steady;
      ASSERT_TRUE(create(lpSound, Meddler::fill, &meddler));
      ASSERT_TRUE(create(&other, Meddler::fill, &steady));
      meddler.lpSound = lpSound;
      meddler.nMeddleAt = nAt;
      meddler.meddle = misdeed.meddle;
      LogCapture log;
      lpSound->playStream(false);
      other.playStream(false);
      if (nAt == 2) {
        voice(*lpSound, 0)->moveTo(kHalf + 16);
        KSound::refillAllStreams();
      }
      const std::string text = log.text();
      const size_t nLine = text.find(kRefusedLine);
      EXPECT_NE(nLine, std::string::npos) << text;
      EXPECT_EQ(text.find(kRefusedLine, nLine + 1), std::string::npos) << "one line: " << text;
      EXPECT_TRUE(meddler.bWroteAfter);
      EXPECT_TRUE(other.isPlaying()) << "the other stream plays on";
      if (misdeed.bDeletes) {
        // The sound is silent and in neither list; its memory waits for cleanup.
        EXPECT_EQ(KSound::_refusedList.getCount(), 1);
        EXPECT_EQ(KSound::_playingList.getCount(), 1);
        EXPECT_EQ(_lpMixer->getVoiceCount(), 1) << "only the other stream's voice is left";
        const int nCalls = meddler.nCalls;
        voice(other, 0)->moveTo(16);
        KSound::refillAllStreams();
        EXPECT_EQ(meddler.nCalls, nCalls) << "a deleted sound's producer is never called again";
      } else {
        EXPECT_TRUE(lpSound->_bLoaded);
        EXPECT_TRUE(lpSound->isPlaying());
        delete lpSound;
      }
      other.stopStream();
      KSound::cleanup();
      EXPECT_EQ(KSound::_refusedList.getCount(), 0);
      EXPECT_EQ(_lpMixer->getVoiceCount(), 0);
    }
  }
}

namespace {

// Two halves of data, then failures: a started stream ends at its first
// refill, on whichever thread runs it.
struct EndingProducer {
  std::atomic<int> nEndedOnSoundThread{0};
  std::thread::id mainThread = std::this_thread::get_id();
  int nCalls = 0;

  static int32_t fill(void *lpUser, void *lpBuffer, int32_t nBytes) {
    EndingProducer *p = static_cast<EndingProducer *>(lpUser);
    if (p->nCalls++ >= 2) {
      if (std::this_thread::get_id() != p->mainThread) p->nEndedOnSoundThread++;
      return -1;
    }
    memset(lpBuffer, 3, (size_t)nBytes);
    return nBytes;
  }
};

}  // namespace

TEST_F(StreamThreadTest, SoundsComeAndGoWhileTheSoundThreadEndsStreams) {
  const int kStreams = 4, kRounds = 10, kSoundsPerRound = 100;
  KSound streams[kStreams];
  EndingProducer producers[kStreams];
  for (int i = 0; i < kStreams; i++)
    ASSERT_TRUE(streams[i].createCustomStream(2, 16, 44100, nullptr, EndingProducer::fill, &producers[i], kHalf));
  int nMade = 0;
  for (int nRound = 0; nRound < kRounds; nRound++) {
    for (int i = 0; i < kStreams; i++) {
      {
        KSoundLockScope scope;  // the sound thread calls the producer under the lock
        producers[i].nCalls = 0;
      }
      streams[i].playStream(false);
      ASSERT_TRUE(streams[i].isPlaying());
      // Half 1 plays: the next sweep refills half 0 and the stream ends.
      voice(streams[i], 0)->moveTo(kHalf + 16);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int nMadeThisRound = 0;
    bool bAnyPlaying = true;
    while (nMadeThisRound < kSoundsPerRound || bAnyPlaying) {
      if (nMadeThisRound < kSoundsPerRound) {
        KSound *lpSound = new KSound();
        lpSound->_nVolume = 50;
        KSound::setGlobalVolumes();
        delete lpSound;
        nMadeThisRound++;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      bAnyPlaying = false;
      for (KSound &stream : streams) bAnyPlaying = bAnyPlaying || stream.isPlaying();
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the sound thread never ended the streams";
    }
    nMade += nMadeThisRound;
  }
  EXPECT_EQ(nMade, kRounds * kSoundsPerRound);
  for (EndingProducer &producer : producers) EXPECT_EQ(producer.nEndedOnSoundThread.load(), kRounds);
  KSoundLockScope scope;
  EXPECT_EQ(KSound::_playingList.getCount(), 0);
  EXPECT_EQ(KSound::_idleList.getCount(), kStreams);
}
