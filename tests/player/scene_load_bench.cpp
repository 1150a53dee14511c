// Scene loading beside a busy main thread: a 768 x 1024 background and eight
// 1024 x 1024 atlases (JPEG with JEM alpha) from an archive, through the load
// queue, against the same pictures decoded by the codecs alone on one thread.
// Prints both times and their ratio (and the floor on a thread at the
// loader's low priority), the main thread's longest stalls while the loader
// runs (its load-queue step, the picture cache's lock, a small read from the
// archive), and the archive entries whose inflating holds the zip lock longer
// than 4 ms.
// Built, not run as a test: player_load_bench [rounds]
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/KMiscTools.h"
#include "core/KSysThread.h"
#include "image/KImage.h"
#include "player/CScene.h"
#include "resource/KResource.h"
#include "tests/player/player_test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Picture {
  std::string colour, alpha;  // archive names; no alpha for the background
  std::vector<unsigned char> colourBytes, alphaBytes;
};

std::vector<unsigned char> loadEntry(const std::string &name, double *lpMilliseconds) {
  unsigned char *lpData = nullptr;
  size_t nSize = 0;
  Clock::time_point start = Clock::now();
  bool bLoaded = KResource::loadFile(KMiscTools::makeFilePath(name.c_str()), &lpData, &nSize);
  *lpMilliseconds = millisecondsSince(start);
  if (!bLoaded) {
    fprintf(stderr, "cannot read %s from the archive\n", name.c_str());
    exit(1);
  }
  std::vector<unsigned char> bytes(lpData, lpData + nSize);
  delete[] lpData;
  return bytes;
}

// The floor: every picture decoded in turn from memory, as the codecs do it.
double decodeAlone(const std::vector<Picture> &pictures) {
  Clock::time_point start = Clock::now();
  for (const Picture &picture : pictures) {
    KImage colour, alpha;
    if (!colour.decode(K_IMAGE_JPG, picture.colourBytes.data(), picture.colourBytes.size()) ||
        (!picture.alpha.empty() && !alpha.decode(K_IMAGE_JEM, picture.alphaBytes.data(), picture.alphaBytes.size()))) {
      fprintf(stderr, "cannot decode %s\n", picture.colour.c_str());
      exit(1);
    }
  }
  return millisecondsSince(start);
}

// The floor again on a thread at the loader's priority: what the scheduler
// gives such a thread on this machine.
double decodeAloneAtLoaderPriority(const std::vector<Picture> &pictures) {
  struct Run {
    const std::vector<Picture> *lpPictures;
    double fMilliseconds;
  } run = {&pictures, 0};
  KSysThread thread([](void *lpUser, int32_t) {
    Run *lpRun = static_cast<Run *>(lpUser);
    lpRun->fMilliseconds = decodeAlone(*lpRun->lpPictures);
  }, &run, 0, K_THREAD_PRIORITY_LOW);
  thread.wait();
  return run.fMilliseconds;
}

// The longest time each kind of main-thread work took while the loader ran.
struct Stalls {
  double fStart = 0;    // the load-queue step that starts the loader thread
  double fQueue = 0;    // the load-queue step of every other frame
  double fCache = 0;    // a lookup in the picture cache (its lock)
  double fArchive = 0;  // a small file read from the archive (the zip lock)
};

// Runs one step and keeps its time when it is the longest so far.
template <class Step> void timeStep(double *lpLongest, Step step) {
  Clock::time_point start = Clock::now();
  step();
  *lpLongest = std::max(*lpLongest, millisecondsSince(start));
}

// The engine: the scene queued and loaded by its loader thread while the main
// thread runs frames; the time to decoded pictures and the longest stalls.
void loadThroughQueue(TestPlayer *lpPlayer, double *lpWall, Stalls *lpStalls) {
  Clock::time_point start = Clock::now();
  lpPlayer->addSceneToLoadQueue("bench", CSCENE_LAYER_ANY);
  CScene *lpScene = nullptr;
  char szSmallFile[K_MAXPATH_UTF8];
  KMiscTools::makeFilePathInBuffer("data/brushes/bench_brushes.ini", szSmallFile, sizeof(szSmallFile));
  while (!lpScene || lpScene->nLoadState.load() < CSCENE_PICTURES) {
    timeStep(lpScene ? &lpStalls->fQueue : &lpStalls->fStart, [&] { lpPlayer->updateLoadQueue(); });
    timeStep(&lpStalls->fCache, [&] { lpPlayer->getGraphics()->findGraphic("scene_bench_background.jpg"); });
    timeStep(&lpStalls->fArchive, [&] {
      unsigned char *lpData = nullptr;
      size_t nSize = 0;
      if (KResource::loadFile(szSmallFile, &lpData, &nSize)) delete[] lpData;
    });
    if (!lpScene) lpScene = lpPlayer->findScene("bench");
    // The rest of a frame: drawing, which takes none of those locks.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  *lpWall = millisecondsSince(start);
  lpPlayer->finishSceneLoad(lpScene);
  lpPlayer->unloadScene(lpScene);
  delete lpScene;
}

}  // namespace

int main(int argc, char **argv) {
  int nRounds = argc > 1 ? atoi(argv[1]) : 3;
  if (nRounds < 1) nRounds = 1;
  KMiscTools::initMiscTools();
  KResource::createDirectArchive();
  if (KResource::addArchive(gameFile("pak/bench.pak").c_str()) != 0) {
    fprintf(stderr, "no pak/bench.pak beside the program\n");
    return 1;
  }

  std::vector<Picture> pictures(1);
  pictures[0].colour = "data/graphics/scene_bench_background.jpg";
  for (int n = 1; n <= 8; n++) {
    Picture atlas;
    atlas.colour = "data/graphics/scene_bench_atlas" + std::to_string(n) + ".jpg";
    atlas.alpha = "data/graphics/scene_bench_atlas" + std::to_string(n) + "_a.jem";
    pictures.push_back(atlas);
  }
  printf("zip lock held while inflating, entries above 4 ms:\n");
  int nLong = 0;
  for (Picture &picture : pictures) {
    double fMilliseconds = 0;
    picture.colourBytes = loadEntry(picture.colour, &fMilliseconds);
    if (fMilliseconds > 4) printf("  %-45s %7.2f ms\n", picture.colour.c_str(), fMilliseconds), nLong++;
    if (picture.alpha.empty()) continue;
    picture.alphaBytes = loadEntry(picture.alpha, &fMilliseconds);
    if (fMilliseconds > 4) printf("  %-45s %7.2f ms\n", picture.alpha.c_str(), fMilliseconds), nLong++;
  }
  if (!nLong) printf("  none\n");

  TestPlayer *lpPlayer = new TestPlayer();
  lpPlayer->getGraphics()->setBaseFolder(KMiscTools::makeFilePath("data/graphics"));
  double fBestFloor = 1e30, fBestLowFloor = 1e30, fBestEngine = 1e30;
  Stalls stalls;
  for (int i = 0; i < nRounds; i++) {
    fBestFloor = std::min(fBestFloor, decodeAlone(pictures));
    fBestLowFloor = std::min(fBestLowFloor, decodeAloneAtLoaderPriority(pictures));
    double fWall = 0;
    loadThroughQueue(lpPlayer, &fWall, &stalls);
    fBestEngine = std::min(fBestEngine, fWall);
  }
  delete lpPlayer;
  KResource::cleanup();

  printf("best of %d rounds\n", nRounds);
  printf("codecs alone, one thread:                %8.1f ms\n", fBestFloor);
  printf("the same at the loader's priority:       %8.1f ms\n", fBestLowFloor);
  printf("load queue to decoded pictures:          %8.1f ms\n", fBestEngine);
  printf("ratio engine / floor:                    %8.2f (target <= 1.2)\n", fBestEngine / fBestFloor);
  printf("ratio engine / floor at that priority:   %8.2f\n", fBestEngine / fBestLowFloor);
  printf("main thread's step starting the loader:   %7.2f ms\n", stalls.fStart);
  printf("main thread's longest stall, queue step:  %7.2f ms\n", stalls.fQueue);
  printf("main thread's longest stall, cache lock:  %7.2f ms (target <= 4 for both)\n", stalls.fCache);
  printf("main thread's longest archive read:       %7.2f ms (the zip lock is held while inflating)\n",
         stalls.fArchive);
  return 0;
}
