// How late the sound thread refills stream halves on the real device, with
// the main thread busy spinning and allocating: one stream at the default
// half size, then eight, each for 10 s. Beside it the floor: one plain thread
// at the same priority that polls and writes the same device buffers every
// 20 ms with nothing else around it. Lag is the time from the play position
// leaving a half to that half's refill, at the device's measured pace; an
// underrun is a refill that finds the position back in the half it refills.
//   stream_bench [seconds per run]
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "media/KSound.h"
#include "media/win32/KSoundMixerDirectSound.h"

namespace {

const int32_t kHalf = 0x8000;
typedef std::chrono::steady_clock Clock;

// Refill lags in bytes past the half boundary, and underruns, of one run.
struct Lags {
  std::mutex mutex;
  std::vector<uint32_t> bytes;
  int nUnderruns = 0;

  // A refill of half nHalf with the play position at nPosition.
  void note(int nHalf, uint32_t nPosition) {
    std::lock_guard<std::mutex> guard(mutex);
    const int nPlaying = nPosition >= (uint32_t)kHalf ? 1 : 0;
    if (nPlaying == nHalf)
      nUnderruns++;
    else
      bytes.push_back(nPosition - (uint32_t)(nPlaying * kHalf));
  }
};

// Bytes the device consumes per millisecond: the null device plays faster
// than real time, so lags in bytes become time at this pace.
// Also gives the largest single step of the reported position: a refill
// cannot see the position leave a half more precisely than that.
double measurePace(IDirectSoundBuffer *lpBuffer, uint32_t *lpLargestStep) {
  lpBuffer->Play(0, 0, DSBPLAY_LOOPING);
  DWORD nLast = 0;
  lpBuffer->GetCurrentPosition(&nLast, nullptr);
  uint64_t nTotal = 0;
  *lpLargestStep = 0;
  const Clock::time_point start = Clock::now();
  while (Clock::now() - start < std::chrono::milliseconds(500)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    DWORD nNow = 0;
    lpBuffer->GetCurrentPosition(&nNow, nullptr);
    const uint32_t nStep = (nNow + 2 * kHalf - nLast) % (2 * kHalf);
    nTotal += nStep;
    *lpLargestStep = std::max(*lpLargestStep, nStep);
    nLast = nNow;
  }
  lpBuffer->Stop();
  return nTotal / std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// How long a sleep of 20 ms really lasts here, at most, in milliseconds.
double longestSleep() {
  double fLongest = 0;
  for (int i = 0; i < 25; i++) {
    const Clock::time_point start = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    fLongest = std::max(fLongest, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return fLongest;
}

// The main thread's load: spins, allocates and frees until the time is up.
void keepBusy(double fSeconds) {
  const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                   std::chrono::duration<double>(fSeconds));
  uint32_t nSeed = 1;
  volatile unsigned char nSink = 0;
  while (Clock::now() < end) {
    nSeed = nSeed * 1103515245u + 12345u;
    std::unique_ptr<unsigned char[]> lpBlock(new unsigned char[1 + (nSeed >> 12) % 200000]);
    lpBlock[0] = (unsigned char)nSeed;
    nSink = nSink + lpBlock[0];
  }
}

struct Producer {
  KSound *lpSound = nullptr;
  Lags *lpLags = nullptr;
  int nCalls = 0;

  static int32_t fill(void *lpUser, void *lpBuffer, int32_t nBytes) {
    Producer *p = static_cast<Producer *>(lpUser);
    const int nCall = p->nCalls++;
    if (nCall >= 2) {  // the first two fill the buffer before it plays
      uint32_t nPosition = 0;
      p->lpSound->_lpVoices[0]->getPosition(&nPosition);
      p->lpLags->note(nCall % 2, nPosition);
    }
    memset(lpBuffer, 0, nBytes);
    return nBytes;
  }
};

void runProject(int nStreams, double fSeconds, Lags *lpLags) {
  std::vector<std::unique_ptr<KSound>> sounds;
  std::vector<std::unique_ptr<Producer>> producers;
  for (int i = 0; i < nStreams; i++) {
    sounds.emplace_back(new KSound());
    producers.emplace_back(new Producer());
    producers.back()->lpSound = sounds.back().get();
    producers.back()->lpLags = lpLags;
    sounds.back()->createCustomStream(2, 16, 44100, nullptr, Producer::fill, producers.back().get(), kHalf);
    sounds.back()->playStream(true);
  }
  keepBusy(fSeconds);
  for (auto &lpSound : sounds) lpSound->stopStream();
}

// The same refills done by a bare thread on bare device buffers.
void runFloor(IDirectSound *lpDevice, int nStreams, double fSeconds, Lags *lpLags) {
  WAVEFORMATEX format = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  DSBUFFERDESC desc = {sizeof(desc), 0x180e8, 2 * kHalf, 0, &format, GUID_NULL};
  std::vector<IDirectSoundBuffer *> buffers(nStreams, nullptr);
  std::vector<int> halves(nStreams, 0);
  for (IDirectSoundBuffer *&lpBuffer : buffers) {
    lpDevice->CreateSoundBuffer(&desc, &lpBuffer, nullptr);
    lpBuffer->Play(0, 0, DSBPLAY_LOOPING);
  }
  std::vector<unsigned char> silence(kHalf, 0);
  std::atomic<bool> bStop(false);
  std::thread refiller([&] {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
    while (!bStop) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      for (int i = 0; i < nStreams; i++) {
        DWORD nPosition = 0;
        buffers[i]->GetCurrentPosition(&nPosition, nullptr);
        const int nPlaying = nPosition >= (DWORD)kHalf ? 1 : 0;
        if (nPlaying == halves[i]) continue;  // the half to refill still plays
        const int nRefill = halves[i];
        lpLags->note(nRefill, nPosition);
        void *lpRegion1, *lpRegion2;
        DWORD nRegion1, nRegion2;
        if (buffers[i]->Lock(nRefill * kHalf, kHalf, &lpRegion1, &nRegion1, &lpRegion2, &nRegion2, 0) == DS_OK) {
          memcpy(lpRegion1, silence.data(), nRegion1);
          buffers[i]->Unlock(lpRegion1, nRegion1, lpRegion2, nRegion2);
        }
        halves[i] = 1 - nRefill;
      }
    }
  });
  keepBusy(fSeconds);
  bStop = true;
  refiller.join();
  for (IDirectSoundBuffer *lpBuffer : buffers) lpBuffer->Release();
}

void report(const char *lpszName, int nStreams, Lags &lags, double fPace, double *lpMax) {
  std::sort(lags.bytes.begin(), lags.bytes.end());
  const size_t n = lags.bytes.size();
  const double fMax = n ? lags.bytes.back() / fPace : 0;
  const double fP99 = n ? lags.bytes[std::min(n - 1, n * 99 / 100)] / fPace : 0;
  printf("%-8s %d stream(s): %6zu refills, lag max %6.2f ms, 99th percentile %6.2f ms, %d underrun(s)\n", lpszName,
         nStreams, n, fMax, fP99, lags.nUnderruns);
  *lpMax = fMax;
}

}  // namespace

int main(int argc, char **argv) {
  const double fSeconds = argc > 1 ? atof(argv[1]) : 10.0;
  KSound first;  // opens the device and starts the sound thread
  IDirectSound *lpDevice = nullptr;
  if (DirectSoundCreate(nullptr, &lpDevice, nullptr) != DS_OK) {
    printf("no DirectSound device\n");
    return 1;
  }
  lpDevice->SetCooperativeLevel(GetDesktopWindow(), DSSCL_PRIORITY);
  WAVEFORMATEX format = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  DSBUFFERDESC desc = {sizeof(desc), 0x180e8, 2 * kHalf, 0, &format, GUID_NULL};
  IDirectSoundBuffer *lpProbe = nullptr;
  lpDevice->CreateSoundBuffer(&desc, &lpProbe, nullptr);
  uint32_t nLargestStep = 0;
  const double fPace = measurePace(lpProbe, &nLargestStep);
  lpProbe->Release();
  printf("device pace %.1f bytes/ms (real time: 176.4); a half lasts %.1f ms at that pace\n", fPace, kHalf / fPace);
  printf("the position moves in steps of up to %u bytes (%.1f ms); a 20 ms sleep lasts up to %.1f ms\n",
         nLargestStep, nLargestStep / fPace, longestSleep());
  for (int nStreams : {1, 8}) {
    Lags project, floor;
    runProject(nStreams, fSeconds, &project);
    runFloor(lpDevice, nStreams, fSeconds, &floor);
    double fProjectMax = 0, fFloorMax = 0;
    report("project", nStreams, project, fPace, &fProjectMax);
    report("floor", nStreams, floor, fPace, &fFloorMax);
    printf("         max lag ratio project/floor %.2f\n", fFloorMax > 0 ? fProjectMax / fFloorMax : 0.0);
  }
  lpDevice->Release();
  KSound::cleanup();
  return 0;
}
