// The picture cache from two threads: a loader decodes while the main thread
// uploads, looks up and releases, as the game's scene loader does.
#include <gtest/gtest.h>

#include <stdio.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "render/KGraphic.h"
#include "tests/ui/cache_test_support.h"
#include "ui/KManagedGraphicList.h"

namespace {

class PictureCacheThreads : public PictureCache {};

const int kStressPictures = 200;

// The buffer must hold at least 32 characters, the limit given to snprintf.
void stressName(char *lpszName, int i) { snprintf(lpszName, 32, "stress%03d.png", i); }

TEST_F(PictureCacheThreads, ALoaderDecodesWhileTheMainThreadUploadsAndReleases) {
  std::mutex queueLock;
  std::deque<KGraphic *> decoded;
  std::atomic<int> nFailures{0};
  std::thread loader([&] {
    for (int i = 1; i <= kStressPictures; i++) {
      char szName[32];
      stressName(szName, i);
      // Every third picture asks for a hit mask, but if the main thread's request ahead, which
      // asks for none, holds the entry first, that one decides.
      KGraphic *lpGraphic = list.getGraphic(szName, true, true, false, i % 3 ? -1 : 128);
      if (!lpGraphic) nFailures++;
      std::lock_guard<std::mutex> hold(queueLock);
      // Null is queued too, so that each picture is counted and the main loop ends.
      decoded.push_back(lpGraphic);
    }
  });

  for (int nHandled = 0; nHandled < kStressPictures;) {
    KGraphic *lpGraphic = nullptr;
    {
      std::lock_guard<std::mutex> hold(queueLock);
      if (decoded.empty()) {
        lpGraphic = nullptr;
      } else {
        lpGraphic = decoded.front();
        decoded.pop_front();
        nHandled++;
      }
    }
    // Ahead of the loader: this name may be decoding there, or not asked for yet.
    char szAhead[32];
    // Two past the count handled, capped at the last picture: 0 gives stress002.png, and 199 gives
    // stress200.png instead of 201.
    stressName(szAhead, nHandled + 2 > kStressPictures ? kStressPictures : nHandled + 2);
    KGraphic *lpAhead = list.getGraphic(szAhead, true, true, false, -1);
    EXPECT_NE(lpAhead, nullptr);
    EXPECT_EQ(list.findGraphic(szAhead), lpAhead);
    // Drops only the count taken just above; if the loader has requested the picture too, its own
    // count keeps it alive.
    list.releaseGraphic(szAhead);
    if (!lpGraphic) {
      std::this_thread::yield();
      continue;
    }
    list.uploadGraphic(lpGraphic, false);
    EXPECT_EQ(static_cast<DecodingGraphic *>(lpGraphic)->nOwnUploads, 1);
    // The result is not checked, because it depends on which thread asked first. The call is there
    // to read the mask while the loader works.
    list.getHitMask(lpGraphic);
    list.releaseGraphic(lpGraphic);
  }
  loader.join();
  EXPECT_EQ(nFailures, 0);
  EXPECT_EQ(list.getCount(), 0);
}

TEST_F(PictureCacheThreads, RequestsForANameBeingDecodedWaitForThatDecode) {
  const int kThreads = 4;
  for (const char *lpszName : {"large01.png", "cut.png"}) {
    SCOPED_TRACE(lpszName);
    std::atomic<int> nReady{0};
    std::vector<KGraphic *> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
      threads.emplace_back([&, t] {
        // Each thread waits until all four have started, so that their requests overlap as far as
        // possible.
        nReady++;
        while (nReady < kThreads) std::this_thread::yield();
        // The vector has its full size beforehand and each thread writes its own slot, so no lock
        // is needed.
        results[t] = list.getGraphic(lpszName, true, false, false, -1);
      });
    }
    for (std::thread &thread : threads) thread.join();
    // Only large01.png starts with l; the damaged cut.png must give null to every thread and leave
    // nothing behind.
    bool bLoads = lpszName[0] == 'l';
    for (KGraphic *lpGraphic : results) EXPECT_EQ(lpGraphic, results[0]);
    EXPECT_EQ(results[0] != nullptr, bLoads);
    // One decode, one graphic, one count per request.
    EXPECT_EQ(DecodingGraphic::nLive, bLoads ? 1 : 0);
    for (int t = 0; t < kThreads; t++) {
      // Looked up before each release, so the picture must survive the first three of its four
      // counts. For cut.png both calls find nothing.
      EXPECT_EQ(list.findGraphic(lpszName), results[0]);
      list.releaseGraphic(lpszName);
    }
    EXPECT_EQ(list.getCount(), 0);
    EXPECT_EQ(DecodingGraphic::nLive, 0);
  }
}

}  // namespace
