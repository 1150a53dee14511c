// The chain of scenes a long game plays: scenes of many sprites of 16 keys
// with anchors, a scene script with onEnterScene and a saved table, all
// naming one brush file, visited in turn, each cutting to the next in layer
// 0 as the game's switch does, then back to the first. Every scene left
// keeps its state for the session, and a cut should cost what its scene
// costs, whatever was visited before. Prints the median CPU time (the main
// thread's, and the process's with its loader threads) of the cuts into the
// 10th to 19th scenes and into the last ten but one (the 140th to 149th of
// 150), their ratio, and the cut back to the first. The early cuts are the
// floor: the same work with few states kept. In the Windows build it prints
// the C heap's free blocks at both points: what an allocation's search may
// walk.
// Built, not run as a test: player_chain_bench [scenes] [sprites] [keys]
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <malloc.h>
#include <windows.h>
#endif

#include "core/KMiscTools.h"
#include "media/KSound.h"
#include "media/KSoundScriptedMixer.h"
#include "player/CScene.h"
#include "player/CSceneLayers.h"
#include "tests/core/bench_clock.h"
#include "tests/player/player_test_support.h"
#include "tests/support/test_files.h"

namespace {

std::string sceneName(int32_t n) { return "chain" + std::to_string(n); }

// The CPU time of a cut: the main thread's, and the process's.
struct CutTime {
  double fMain = 0, fProcess = 0;
};

// The median of ten cuts' times, main thread and process apart: a cut
// slowed by another program's burst on a busy machine does not count.
CutTime median(std::vector<CutTime> times) {
  CutTime middle;
  auto at = [&](double CutTime::*lpPart) {
    std::sort(times.begin(), times.end(), [&](const CutTime &a, const CutTime &b) { return a.*lpPart < b.*lpPart; });
    return (times[times.size() / 2 - 1].*lpPart + times[times.size() / 2].*lpPart) / 2;
  };
  middle.fMain = at(&CutTime::fMain);
  middle.fProcess = at(&CutTime::fProcess);
  return middle;
}

bool writeData(int32_t nScenes, int32_t nSprites, int32_t nKeys) {
  bool bWritten = writeGameFolderFile("data/game/game.ini", "[config]\nstartscene=" + sceneName(1) + "\n") &&
                  writeGameFolderFile("data/game/english.txt", "HELLO hello\n");
  // One brush file for every scene: the sprites' plain brush, and a brush of
  // many frames no sprite shows, parsed with each scene.
  std::string brushes = "[brush1]\nid=10\nname=plain\nframes=1\ntexsrcx1=0\ntexsrcy1=0\ntexsrcx2=32\ntexsrcy2=32\n"
                        "[brush2]\nid=11\nframes=4096\n";
  bWritten = bWritten && writeGameFolderFile("data/brushes/chain_brushes.ini", brushes);
  bWritten = bWritten && writeGameFolderFile("data/scripts/chain.lua",
                                             "_SavedState = { visits = 0 }\n"
                                             "function onEnterScene() _SavedState.visits = _SavedState.visits + 1 end\n");
  std::string sprites;
  for (int32_t s = 1; s <= nSprites; s++) {
    sprites += "[sprite" + std::to_string(s) + "]\nbrush=10\nid=" + std::to_string(s) + "\nkeys=" +
               std::to_string(nKeys) + "\n";
    for (int32_t k = 1; k <= nKeys; k++) {
      const std::string key = "key" + std::to_string(k);
      sprites += key + "time=" + std::to_string(k * 100) + "\n" + key + "anchorx=" + std::to_string(s % 700) + "\n" +
                 key + "anchory=" + std::to_string(k * 10) + "\n";
    }
  }
  for (int32_t n = 1; n <= nScenes && bWritten; n++)
    bWritten = writeGameFolderFile("data/scenes/" + sceneName(n) + ".ini",
                                   "[scene]\nbrushes=chain_brushes\nscript1=chain.lua\n" + sprites);
  return bWritten;
}

void removeScenes(int32_t nScenes) {
  for (int32_t n = 1; n <= nScenes; n++) remove(gameFile("data/scenes/" + sceneName(n) + ".ini").c_str());
}

// Frames until the scene of the name shows in layer 0 and has had its first
// update; false when the game ended or it did not come within ten minutes.
bool frameUntilShown(TestPlayer *lpPlayer, const std::string &name) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  for (;;) {
    lpPlayer->renderFrame();
    CScene *lpShown = lpPlayer->layers().sceneInLayer(0);
    if (lpShown && name == lpShown->szName && lpShown->nLoadState.load() == CSCENE_INSERTED) {
      lpPlayer->renderFrame();
      return true;
    }
    if (!lpPlayer->aborted.empty() || std::chrono::steady_clock::now() > deadline) return false;
    // The rest of a frame, while the loader reads the scene.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The CPU time of the cut from the scene in layer 0 to the one of the name;
// false when it did not come.
bool cut(TestPlayer *lpPlayer, const std::string &name, CutTime *lpTime) {
  const double fMain = threadMillis(), fProcess = processMillis();
  CScene *lpShown = lpPlayer->layers().sceneInLayer(0);
  if (!lpShown || !lpShown->lpSceneState) return false;
  lpPlayer->switchSceneInLayer(lpShown, lpShown->lpSceneState, name.c_str(), 0, -1);
  if (!frameUntilShown(lpPlayer, name)) return false;
  lpTime->fMain = threadMillis() - fMain;
  lpTime->fProcess = processMillis() - fProcess;
  return true;
}

// What an allocation's search may walk: the C heap's free blocks, with
// those under 1 KB apart.
void printHeap(const char *lpszWhen) {
#ifdef _WIN32
  HANDLE hHeap = (HANDLE)_get_heap_handle();
  PROCESS_HEAP_ENTRY entry;
  entry.lpData = nullptr;
  long long nBusy = 0, nFree = 0, nSmallFree = 0, nFreeBytes = 0;
  HeapLock(hHeap);
  while (HeapWalk(hHeap, &entry)) {
    if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) {
      nBusy++;
    } else if (!(entry.wFlags & (PROCESS_HEAP_REGION | PROCESS_HEAP_UNCOMMITTED_RANGE))) {
      nFree++;
      nFreeBytes += entry.cbData;
      if (entry.cbData < 1024) nSmallFree++;
    }
  }
  HeapUnlock(hHeap);
  printf("  C heap %s: %lld blocks in use, %lld free (%lld under 1 KB), %.1f MB free\n", lpszWhen, nBusy, nFree,
         nSmallFree, nFreeBytes / 1048576.0);
#else
  (void)lpszWhen;
#endif
}

}  // namespace

int main(int argc, char **argv) {
  const int32_t nScenes = argc > 1 ? atoi(argv[1]) : 150;
  const int32_t nSprites = argc > 2 ? atoi(argv[2]) : 2048;
  const int32_t nKeys = argc > 3 ? atoi(argv[3]) : 16;
  if (nScenes < 30 || nSprites < 1 || nKeys < 1) {
    fprintf(stderr, "usage: player_chain_bench [scenes, 30 or more] [sprites] [keys]\n");
    return 2;
  }
  KMiscTools::initMiscTools();
  if (!writeData(nScenes, nSprites, nKeys)) {
    fprintf(stderr, "cannot write the scenes beside the program\n");
    return 1;
  }
  KSoundScriptedMixer *lpMixer = new KSoundScriptedMixer();
  KSound::setMixer(lpMixer);
  TestPlayer *lpPlayer = new TestPlayer();
  lpPlayer->szDeveloper = "TarnwellChainBench";
  if (!lpPlayer->initialize() || !frameUntilShown(lpPlayer, sceneName(1))) {
    fprintf(stderr, "the game did not start at %s\n", sceneName(1).c_str());
    return 1;
  }
  printf("%ld scenes of %ld sprites of %ld keys, each cut to the next in layer 0\n", (long)nScenes, (long)nSprites,
         (long)nKeys);
  // The cuts into scenes 10 to 19, and into the last ten before the last.
  const int32_t nEarly = 10, nLate = nScenes - 10;
  std::vector<CutTime> earlyCuts, lateCuts;
  for (int32_t n = 2; n <= nScenes; n++) {
    if (n == nEarly) printHeap("at the early cuts");
    if (n == nLate) printHeap("at the late cuts");
    CutTime time;
    if (!cut(lpPlayer, sceneName(n), &time)) {
      fprintf(stderr, "the cut to %s did not end with it shown\n", sceneName(n).c_str());
      return 1;
    }
    if (n >= nEarly && n < nEarly + 10) earlyCuts.push_back(time);
    if (n >= nLate && n < nLate + 10) lateCuts.push_back(time);
    if (n % 10 == 0) printf("  cut to scene %3ld: main thread %8.1f ms, process %8.1f ms\n", (long)n, time.fMain,
                            time.fProcess);
    fflush(stdout);
  }
  const CutTime early = median(earlyCuts), late = median(lateCuts);
  printf("median cut, scenes %3ld to %3ld (floor): main thread %8.1f ms, process %8.1f ms\n", (long)nEarly,
         (long)nEarly + 9, early.fMain, early.fProcess);
  printf("median cut, scenes %3ld to %3ld:         main thread %8.1f ms, process %8.1f ms\n", (long)nLate,
         (long)nLate + 9, late.fMain, late.fProcess);
  printf("ratio late / early:                     main thread %8.2f,    process %8.2f (target <= 1.2)\n",
         late.fMain / early.fMain, late.fProcess / early.fProcess);
  fflush(stdout);
  CutTime back;
  if (cut(lpPlayer, sceneName(1), &back))
    printf("the cut back to the first:              main thread %8.1f ms, process %8.1f ms\n", back.fMain,
           back.fProcess);
  else
    printf("the cut back to %s did not end with it shown\n", sceneName(1).c_str());
  lpPlayer->cleanup();
  delete lpPlayer;
  KSound::cleanup();
  KSound::setMixer(nullptr);
  delete lpMixer;
  removeScenes(nScenes);
  return 0;
}
