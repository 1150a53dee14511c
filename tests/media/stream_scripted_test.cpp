// Streams on the scripted mixer: the test moves the play position and runs
// the sweeps itself (the sound thread's sweeps do the same work, so the
// outcome does not depend on which of the two runs a refill).
#include <thread>

#include "scripted_sound.h"

namespace {

// Bytes in one half of the streaming buffer. With 2 channels of 16 bits a sample frame takes 4
// bytes, so a half is 1024 frames and the voice's whole buffer is 8192 bytes.
const int32_t kHalf = 4096;

// A producer of a recognisable byte pattern, nTotal bytes long (-1: endless).
struct Producer {
  int64_t nTotal = -1;
  int32_t nChunk = 1 << 30;  // most bytes handed out per call
  int64_t nPos = 0;
  int nCalls = 0, nRewinds = 0;
  // Calls are numbered from 0 and both ends are included, so 2 to 3 fails the third and fourth
  // calls. With -1 for both, no call matches.
  int nFailFrom = -1, nFailTo = -1;  // these calls fail
  std::vector<int32_t> asked;
  std::vector<std::thread::id> threads;

  // Values run from 1 to 251 and never reach 0, so data cannot be mistaken for silence. The period
  // does not divide a half: 4096 % 251 is 80, so half 0 starts with 1 and half 1 with 81, and
  // swapped or repeated halves show up.
  static unsigned char byteAt(int64_t i) { return (unsigned char)(i % 251 + 1); }
  static Bytes pattern(int64_t nFrom, int64_t nCount) {
    Bytes bytes;
    for (int64_t i = 0; i < nCount; i++) bytes.push_back(byteAt(nFrom + i));
    return bytes;
  }

  // Logs the request and the calling thread first, so failed calls are counted too. It then hands
  // out the smallest of the request, nChunk and what is left of nTotal; at the end of the data
  // that is 0, while -1 means failure. A failed call leaves nPos alone, so the next call goes on
  // from the same byte.
  static int32_t fill(void *lpUser, void *lpBuffer, int32_t nBytes) {
    Producer *p = static_cast<Producer *>(lpUser);
    p->asked.push_back(nBytes);
    p->threads.push_back(std::this_thread::get_id());
    const int nCall = p->nCalls++;
    if (nCall >= p->nFailFrom && nCall <= p->nFailTo) return -1;
    int64_t n = nBytes < p->nChunk ? nBytes : p->nChunk;
    if (p->nTotal >= 0 && n > p->nTotal - p->nPos) n = p->nTotal - p->nPos;
    unsigned char *lpOut = static_cast<unsigned char *>(lpBuffer);
    for (int64_t i = 0; i < n; i++) lpOut[i] = byteAt(p->nPos + i);
    p->nPos += n;
    return (int32_t)n;
  }
  static void rewind(void *lpUser) {
    Producer *p = static_cast<Producer *>(lpUser);
    p->nPos = 0;
    p->nRewinds++;
  }
};

Bytes halfOf(const Bytes &bytes, int nHalf) {
  return Bytes(bytes.begin() + nHalf * kHalf, bytes.begin() + (nHalf + 1) * kHalf);
}

}  // namespace

class ScriptedStreamTest : public ScriptedSoundTest {
protected:
  bool create(KSound *lpSound, Producer *lpProducer, int32_t nHalf = kHalf) {
    return lpSound->createCustomStream(2, 16, 44100, Producer::rewind, Producer::fill, lpProducer, nHalf);
  }
  // Puts the play position in a half and lets the sweep see it.
  void enterHalf(KSound *lpSound, int nHalf, uint32_t nInto = 16) {
    // Offset 16 is four sample frames past the boundary. The sweep refills the half that is not
    // playing: entering half 1 puts new data in half 0.
    voice(*lpSound, 0)->moveTo(nHalf * kHalf + nInto);
    KSound::refillAllStreams();
  }
  static Bytes half(const KSound &sound, int nHalf) { return halfOf(voice(sound, 0)->bytes(), nHalf); }
};

TEST_F(ScriptedStreamTest, ANullCallbackOrNoHalfLeavesTheSoundEmpty) {
  Producer producer;
  KSound sound;
  // The sound starts out loaded, which shows that a refused createCustomStream also drops what the
  // sound held before, its voice included.
  loadFixture(&sound, "wav/s16_stereo.wav", 100, false, 2);
  EXPECT_FALSE(sound.createCustomStream(2, 16, 44100, Producer::rewind, nullptr, &producer, kHalf));
  EXPECT_FALSE(sound._bLoaded);
  EXPECT_EQ(_lpMixer->getVoiceCount(), 0);
  EXPECT_FALSE(create(&sound, &producer, 0));
  EXPECT_FALSE(create(&sound, &producer, -5));
  EXPECT_FALSE(sound._bLoaded);
  EXPECT_EQ(_lpMixer->getVoiceCount(), 0);
  sound.playStream(false);
  EXPECT_FALSE(sound.isPlaying());
  EXPECT_EQ(producer.nCalls, 0);
}

TEST_F(ScriptedStreamTest, SmallHandoutsFillAHalfOnTheCallersThread) {
  Producer producer;
  producer.nChunk = 1000;
  KSound sound;
  ASSERT_TRUE(create(&sound, &producer, 0x8000));
  EXPECT_EQ(voice(sound, 0)->bytes(), Bytes(0x10000, 0)) << "a new stream is silent";
  sound.playStream(false);
  // Guards the reads of asked[0] and asked[32] below. At 1000 bytes a call, 32 calls give 32000 of
  // the 32768 bytes, and the 33rd is asked for the remaining 768.
  ASSERT_GE(producer.asked.size(), 33u);
  EXPECT_EQ(producer.asked[0], 0x8000);
  EXPECT_EQ(producer.asked[32], 768);
  EXPECT_EQ(producer.asked.size(), 66u) << "33 calls for each half";
  for (const std::thread::id &id : producer.threads) EXPECT_EQ(id, std::this_thread::get_id());
  EXPECT_EQ(producer.nRewinds, 1);
  EXPECT_EQ(voice(sound, 0)->bytes(), Producer::pattern(0, 0x10000));
  EXPECT_TRUE(voice(sound, 0)->isLooping());
  EXPECT_TRUE(sound.isPlaying());
}

TEST_F(ScriptedStreamTest, NoDataAtTheStartDoesNotStart) {
  Producer producer;
  producer.nTotal = 0;
  KSound sound;
  // Creation succeeds because it does not ask the producer for data yet; that there is none comes
  // out in playStream, which then must not list the sound.
  ASSERT_TRUE(create(&sound, &producer));
  sound.playStream(false);
  EXPECT_FALSE(sound.isPlaying());
  EXPECT_FALSE(sound._bInPlayingList);
  EXPECT_EQ(KSound::_playingList.getCount(), 0);
  EXPECT_FALSE(voice(sound, 0)->isPlaying());
}

TEST_F(ScriptedStreamTest, ALoopingStreamRewindsInsideTheHalf) {
  // Shorter than a half: a looping stream of one half or less starts too.
  Producer producer;
  producer.nTotal = 1000;
  KSound sound;
  ASSERT_TRUE(create(&sound, &producer));
  sound.playStream(true);
  ASSERT_TRUE(sound.isPlaying());
  Bytes expected;
  // Half 0 holds four passes of 1000 bytes and 96 bytes of a fifth, so half 1 has to go on at byte
  // 96 of the pattern instead of starting over.
  for (int64_t i = 0; i < 2 * kHalf; i++) expected.push_back(Producer::byteAt(i % 1000));
  EXPECT_EQ(voice(sound, 0)->bytes(), expected);
  // The sweeps enter halves 1, 0, 1, 0, 1, 0 and so refill 0, 1, 0, 1, 0, 1. The start used up
  // stream halves 0 and 1, so buffer half 0 ends with stream half 6.
  for (int n = 0; n < 6; n++) enterHalf(&sound, (n + 1) % 2);
  EXPECT_TRUE(sound.isPlaying()) << "a looping stream never ends";
  Bytes next;
  for (int64_t i = 6 * kHalf; i < 7 * kHalf; i++) next.push_back(Producer::byteAt(i % 1000));
  EXPECT_EQ(half(sound, 0), next);
}

TEST_F(ScriptedStreamTest, AShortStreamPlaysEveryByteThenStops) {
  const int64_t kTotals[] = {kHalf / 2, kHalf, kHalf + kHalf / 2, 2 * kHalf, 5 * kHalf / 2, 7 * kHalf};
  for (int64_t nTotal : kTotals) {
    SCOPED_TRACE(nTotal);
    Producer producer;
    producer.nTotal = nTotal;
    KSound sound;
    ASSERT_TRUE(create(&sound, &producer));
    sound.playStream(false);
    ASSERT_TRUE(sound.isPlaying());
    // What plays is each half as the play position enters it.
    Bytes played = half(sound, 0);
    // Half 0 is already taken, so the count begins with half 1. The bound of 20 ends the loop for
    // a stream that fails to stop; the longest total here needs 7 halves.
    for (int n = 1; n < 20; n++) {
      enterHalf(&sound, n % 2);
      if (!sound.isPlaying()) break;
      const Bytes entered = half(sound, n % 2);
      played.insert(played.end(), entered.begin(), entered.end());
    }
    EXPECT_FALSE(sound.isPlaying());
    EXPECT_FALSE(voice(sound, 0)->isPlaying());
    // Rounds up to whole halves, as the rest of the last one is filled with silence: 10240 bytes
    // give (10240 + 4095) / 4096 = 3 halves, with 2048 zero bytes at the end.
    const int64_t nHalves = (nTotal + kHalf - 1) / kHalf;
    ASSERT_EQ((int64_t)played.size(), nHalves * kHalf);
    EXPECT_EQ(Bytes(played.begin(), played.begin() + nTotal), Producer::pattern(0, nTotal));
    EXPECT_EQ(Bytes(played.begin() + nTotal, played.end()), Bytes(nHalves * kHalf - nTotal, 0));
  }
}

TEST_F(ScriptedStreamTest, PlayingAPlayingStreamRestartsIt) {
  Producer producer;
  KSound sound;
  ASSERT_TRUE(create(&sound, &producer));
  sound.playStream(false);
  enterHalf(&sound, 1);
  enterHalf(&sound, 0);
  // By now four halves have been taken and the play position is 16, so the restart has to rewind
  // the producer, move the position back to 0 and refill both halves.
  sound.playStream(false);
  EXPECT_EQ(producer.nRewinds, 2);
  uint32_t nPosition = 1;
  voice(sound, 0)->getPosition(&nPosition);
  EXPECT_EQ(nPosition, 0u);
  EXPECT_EQ(voice(sound, 0)->bytes(), Producer::pattern(0, 2 * kHalf));
  EXPECT_EQ(KSound::_playingList.getCount(), 1);
}

TEST_F(ScriptedStreamTest, PauseAndResumeKeepThePositionAndCallNothing) {
  Producer producer;
  KSound sound;
  ASSERT_TRUE(create(&sound, &producer));
  sound.playStream(false);
  voice(sound, 0)->moveTo(1234);
  const int nCalls = producer.nCalls;
  sound.pause(true);
  EXPECT_FALSE(voice(sound, 0)->isPlaying());
  EXPECT_FALSE(sound.isPlaying());
  enterHalf(&sound, 1);  // skipped while paused
  // enterHalf left the position at 4112; it goes back so that the check after the resume can tell
  // a kept position from one reset to 0.
  voice(sound, 0)->moveTo(1234);
  sound.pause(false);
  EXPECT_TRUE(voice(sound, 0)->isPlaying());
  uint32_t nPosition = 0;
  voice(sound, 0)->getPosition(&nPosition);
  EXPECT_EQ(nPosition, 1234u);
  EXPECT_EQ(producer.nCalls, nCalls);
  EXPECT_TRUE(sound.isPlaying());
}

TEST_F(ScriptedStreamTest, AFailingFillKeepsTheOldHalf) {
  for (bool bLoop : {true, false}) {
    SCOPED_TRACE(bLoop);
    Producer producer;
    // The first refill, after the two halves of the start; a looping stream
    // rewinds and asks once more.
    producer.nFailFrom = 2;
    producer.nFailTo = bLoop ? 3 : 2;
    KSound sound;
    ASSERT_TRUE(create(&sound, &producer));
    sound.playStream(bLoop);
    // A successful refill would replace these bytes 0 to 4095 of the pattern with 8192 to 12287,
    // so the comparison below tells the two apart.
    const Bytes before = half(sound, 0);
    enterHalf(&sound, 1);
    EXPECT_EQ(half(sound, 0), before);
    EXPECT_EQ(sound.isPlaying(), bLoop) << "a failure ends a stream that does not loop";
  }
}

TEST_F(ScriptedStreamTest, ABufferLostAtTheStartIsMadeAgainAndRefilled) {
  Producer producer;
  KSound sound;
  ASSERT_TRUE(create(&sound, &producer));
  {
    LogCapture log;
    _lpMixer->failNext(KSoundScriptedMixer::PLAY, K_SOUND_BUFFER_LOST);
    sound.playStream(false);
    EXPECT_NE(log.text().find("Sound: buffer lost, re-creating for stream"), std::string::npos);
    EXPECT_EQ(log.text().find("WARNING"), std::string::npos);
    EXPECT_TRUE(sound.isPlaying());
    EXPECT_TRUE(voice(sound, 0)->isPlaying());
    EXPECT_EQ(voice(sound, 0)->bytes(), Producer::pattern(0, 2 * kHalf));
    EXPECT_EQ(_lpMixer->getVoiceCount(), 1);
  }
  {
    LogCapture log;
    // Two failures cover the first Play and the one tried after the buffer is made again, so the
    // stream gives up with a warning.
    _lpMixer->failNext(KSoundScriptedMixer::PLAY, K_SOUND_BUFFER_LOST, 2);
    sound.playStream(false);
    EXPECT_NE(log.text().find("Sound: Play returned 0x88780096 for stream, WARNING"), std::string::npos);
    EXPECT_FALSE(sound.isPlaying()) << "a stream that cannot play is not listed";
    EXPECT_EQ(KSound::_playingList.getCount(), 0);
  }
}

TEST_F(ScriptedStreamTest, AResumeThatFindsTheBufferLostRefillsItAndOtherFailuresStayPaused) {
  for (int32_t nResult : {K_SOUND_BUFFER_LOST, K_SOUND_FAILED}) {
    SCOPED_TRACE(nResult);
    Producer producer;
    KSound sound;
    ASSERT_TRUE(create(&sound, &producer));
    sound.playStream(true);
    sound.pause(true);
    LogCapture log;
    _lpMixer->failNext(KSoundScriptedMixer::PLAY, nResult);
    sound.pause(false);
    if (nResult == K_SOUND_FAILED) {
      EXPECT_NE(log.text().find("Sound: Play returned 0x80004005 for stream, WARNING"), std::string::npos);
      EXPECT_TRUE(sound._bPaused);
      sound.playStream(true);
      EXPECT_TRUE(sound._bPaused) << "a paused stream is resumed, not played";
      continue;
    }
    EXPECT_NE(log.text().find("Sound: buffer lost, re-creating for stream"), std::string::npos);
    EXPECT_FALSE(sound._bPaused);
    EXPECT_TRUE(voice(sound, 0)->isPlaying());
    // No rewind here: the start took bytes 0 to 8191, so the new buffer gets 8192 to 16383 and the
    // next sweep goes on at 16384. A buffer lost in playStream starts again from byte 0 instead.
    EXPECT_EQ(voice(sound, 0)->bytes(), Producer::pattern(2 * kHalf, 2 * kHalf)) << "the producer's next data";
    enterHalf(&sound, 1);
    EXPECT_EQ(half(sound, 0), Producer::pattern(4 * kHalf, kHalf));
  }
}

TEST_F(ScriptedStreamTest, SuspensionPausesStreamsAndAStopThenReallyStops) {
  Producer producer;
  KSound kept, stopped;
  ASSERT_TRUE(create(&kept, &producer));
  Producer other;
  ASSERT_TRUE(create(&stopped, &other));
  kept.playStream(true);
  stopped.playStream(true);
  voice(kept, 0)->moveTo(kHalf + 100);
  KSound::suspendAll();
  EXPECT_FALSE(voice(kept, 0)->isPlaying());
  EXPECT_FALSE(kept.isPlaying());
  // Stopping has to take the sound off the playing list although it is already paused, so that
  // resumeAll does not start it again.
  stopped.stopStream();
  EXPECT_FALSE(stopped._bInPlayingList);
  KSound::resumeAll();
  EXPECT_TRUE(kept.isPlaying());
  EXPECT_TRUE(voice(kept, 0)->isPlaying());
  uint32_t nPosition = 0;
  voice(kept, 0)->getPosition(&nPosition);
  EXPECT_EQ(nPosition, (uint32_t)kHalf + 100);
  EXPECT_FALSE(stopped.isPlaying());
  EXPECT_FALSE(voice(stopped, 0)->isPlaying());
}

TEST_F(ScriptedStreamTest, CleanupWhileSuspendedLeavesNoStreamListed) {
  Producer producer;
  KSound *lpSound = new KSound();
  ASSERT_TRUE(create(lpSound, &producer));
  lpSound->playStream(true);
  KSound::suspendAll();
  KSysLock *lpLock = &KSound::soundLock();
  KSound::cleanup();
  EXPECT_FALSE(lpSound->_bInPlayingList);
  EXPECT_EQ(KSound::_playingList.getCount(), 0);
  EXPECT_EQ(&KSound::soundLock(), lpLock) << "the lock outlives cleanup";
  EXPECT_FALSE(KSound::isSuspended());
  delete lpSound;  // still under the lock
  EXPECT_EQ(KSound::_idleList.getCount(), 0);
  EXPECT_EQ(_lpMixer->getVoiceCount(), 0);
}

TEST_F(ScriptedStreamTest, StreamsUseTheGlobalStreamVolume) {
  Producer producer;
  KSound sound;
  ASSERT_TRUE(create(&sound, &producer));
  sound._nVolume = 100;
  // Set directly, so it takes effect when playStream sets the voice's volume. The later
  // setGlobalVolumes reaches the stream while it plays.
  KSound::_nGlobalStreamVolume = 50;
  sound.playStream(true);
  int32_t nVolume = 0;
  voice(sound, 0)->getVolume(&nVolume);
  EXPECT_EQ(nVolume, -831);
  KSound::setGlobalVolumes();
  voice(sound, 0)->getVolume(&nVolume);
  EXPECT_EQ(nVolume, -12);
}
