// libFuzzer target for videos from arbitrary bytes, in step mode on the
// recording device: open with preload (and without, every fourth input) from
// a memory archive with the seek index and a sound, decode, present, fill the
// audio, seek and rewind.
#include <stddef.h>
#include <stdint.h>

#include "media/KSound.h"
#include "media/KSoundScriptedMixer.h"
#include "media/KVideo.h"
#include "tests/media/video_test_support.h"
#include "tests/resource/memory_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *lpData, size_t nSize) {
  static MemoryArchive *lpMemory = [] {
    MemoryArchive *lpArchive = new MemoryArchive();
    KResource::linkArchive(lpArchive);
    KSound::setMixer(new KSoundScriptedMixer());
    KVideo::setStepMode(true);
    useTestClock();
    return lpArchive;
  }();
  static KSound *lpSound = new KSound();
  static unsigned nRun = 0;
  // Each input starts on the same clock: a growing one would overflow.
  g_nTestClock = 100000;
  lpMemory->files["fuzz.ogv"].assign(reinterpret_cast<const char *>(lpData), nSize);

  KVideo video;
  if (!video.openVideo("fuzz.ogv", nRun++ % 4 != 0, nullptr, lpSound, true, true, -1)) return 0;
  char buffer[4096];
  for (int i = 0; i < 40; i++) {
    video.runDecodeStep();
    g_nTestClock += 40;
    video.readFrame();
    KVideo::fillAudio(&video, buffer, sizeof(buffer));
    if (i == 15) video.seekToTime(0.5);
    if (i == 25) video.seekToFrame(3);
    if (i == 30) video.rewind();
  }
  video.closeVideo();
  return 0;
}
