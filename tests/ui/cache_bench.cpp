// The main thread's longest wait on the picture cache while a loader thread
// decodes 20 large pictures through it (cache_bench [rounds]). Beside it: the
// same calls with no loader (the floor: the lock and the lookups alone), and
// the decode of one picture, which is what a decode under the lock would
// make the main thread wait.
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "image/KImage.h"
#include "tests/support/build_paths.h"
#include "tests/ui/cache_test_support.h"
#include "ui/KManagedGraphicList.h"

namespace {

const int kLargePictures = 20;

double millisSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// What the main thread asks of the cache in a frame: a lookup, the hit mask
// and threshold of a picture it draws, and a picture taken and given back.
// Returns the longest of the calls, in milliseconds.
double mainThreadFrame(KManagedGraphicList &list, KGraphic *lpShown) {
  double fLongest = 0;
  auto timed = [&](auto call) {
    auto start = std::chrono::steady_clock::now();
    call();
    double fTook = millisSince(start);
    if (fTook > fLongest) fLongest = fTook;
  };
  timed([&] { list.findGraphic("grid.png"); });
  timed([&] { list.getHitMask(lpShown); });
  timed([&] { list.getHitMaskThreshold(lpShown); });
  timed([&] { list.getGraphic("grid.png", true, true, false, 128); });
  timed([&] { list.releaseGraphic("grid.png"); });
  timed([&] { list.uploadGraphic(lpShown, false); });
  return fLongest;
}

// The longest call of each main-thread frame, until the flag is set (or for
// nFrames when it is null), one frame per millisecond or so, as a game's
// frames leave the loader time between them.
std::vector<double> frameWaits(KManagedGraphicList &list, KGraphic *lpShown, const std::atomic<bool> *lpDone,
                               size_t nFrames) {
  std::vector<double> waits;
  while (lpDone ? !*lpDone : waits.size() < nFrames) {
    waits.push_back(mainThreadFrame(list, lpShown));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::sort(waits.begin(), waits.end());
  return waits;
}

// The wait that one frame in a thousand exceeds: on a busy machine the very
// longest is often the system's scheduling, with or without the loader.
double perMille(const std::vector<double> &sorted) {
  return sorted.empty() ? 0 : sorted[(sorted.size() - 1) * 999 / 1000];
}

}  // namespace

int main(int argc, char **argv) {
  int nRounds = argc > 1 ? atoi(argv[1]) : 3;
  KImage::registerHandlers();
  KManagedGraphicList list;
  list.setBaseFolder(CACHE_FIXTURES);
  KGraphic *lpShown = list.getGraphic("grid.png", true, true, false, 128);
  if (!lpShown) {
    fprintf(stderr, "cache_bench: the fixtures are missing in %s\n", CACHE_FIXTURES);
    return 1;
  }

  for (int nRound = 0; nRound < nRounds; nRound++) {
    std::atomic<bool> bDone{false};
    double fDecodeTotal = 0;
    std::thread loader([&] {
      auto start = std::chrono::steady_clock::now();
      for (int i = 1; i <= kLargePictures; i++) {
        char szName[32];
        snprintf(szName, sizeof(szName), "large%02d.png", i);
        if (!list.getGraphic(szName, true, true, false, 128)) fprintf(stderr, "cache_bench: %s failed\n", szName);
      }
      fDecodeTotal = millisSince(start);
      bDone = true;
    });
    std::vector<double> waits = frameWaits(list, lpShown, &bDone, 0);
    loader.join();
    std::vector<double> floor = frameWaits(list, lpShown, nullptr, waits.size());
    double fWait = waits.empty() ? 0 : waits.back(), fFloor = floor.empty() ? 0 : floor.back();
    double fDecode = fDecodeTotal / kLargePictures;
    printf("round %d, %zu frames while %d pictures decoded (target: longest wait <= 4 ms)\n", nRound + 1,
           waits.size(), kLargePictures);
    printf("  longest main-thread wait %.3f ms (one frame in 1000: %.3f ms)\n", fWait, perMille(waits));
    printf("  floor, the same calls with no loader: %.3f ms (%.3f ms); ratio %.2f (%.2f)\n", fFloor,
           perMille(floor), fFloor > 0 ? fWait / fFloor : 0.0,
           perMille(floor) > 0 ? perMille(waits) / perMille(floor) : 0.0);
    printf("  one decode, the wait a decode under the lock would cause: %.1f ms\n", fDecode);
    for (int i = 1; i <= kLargePictures; i++) {
      char szName[32];
      snprintf(szName, sizeof(szName), "large%02d.png", i);
      list.releaseGraphic(szName);
    }
  }
  list.clear();
  return 0;
}
