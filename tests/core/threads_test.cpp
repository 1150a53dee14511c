/*
 * Exercises the thread wrapper and the re-entrant lock with real threads, and the lock order check
 * by itself. Callbacks are held back by a flag or a sleep, so that a state such as "not done yet"
 * can be observed before the thread may end. Where results are plain variables, they are read only
 * after the threads have been waited for. The order check is watched through a handler that
 * collects the reported pairs in a global list, which has to be cleared before each sequence.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "core/KSysLock.h"
#include "core/KSysThread.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

void sleepMs(int n) { std::this_thread::sleep_for(std::chrono::milliseconds(n)); }

TEST(KSysThread, RunsTheCallbackOnceWithItsArgumentsAndSetsDone) {
  // nArg can be a plain integer because the test reads it only after wait() has returned; the
  // other two are used while both threads run.
  struct Work {
    std::atomic<int> nCalls{0};
    int32_t nArg = 0;
    std::atomic<bool> bRelease{false};
  } work;
  auto callback = [](void *lpUser, int32_t nArg) {
    Work *w = static_cast<Work *>(lpUser);
    while (!w->bRelease.load()) sleepMs(1);
    w->nArg = nArg;
    w->nCalls++;
  };
  KSysThread *lpThread = new KSysThread(callback, &work, 42, K_THREAD_PRIORITY_NORMAL);
  ASSERT_NE(lpThread->getHandle(), nullptr);
  sleepMs(20);
  // The callback cannot pass its loop before bRelease is set, so this holds however slowly the
  // thread starts.
  EXPECT_FALSE(lpThread->isDone());  // still held by the callback
  // Has to come before wait(), which would otherwise never return.
  work.bRelease = true;
  lpThread->wait();
  EXPECT_TRUE(lpThread->isDone());
  lpThread->wait();  // a second wait returns at once
  delete lpThread;
  EXPECT_EQ(work.nCalls.load(), 1);
  EXPECT_EQ(work.nArg, 42);
}

TEST(KSysThread, DeletingWaitsForTheEnd) {
  // Static, so that the callback can use it without a capture. It is set again below because a
  // static keeps its value when the test is repeated in one process.
  static std::atomic<bool> bFinished;
  bFinished = false;
  auto callback = [](void *, int32_t) {
    sleepMs(50);
    bFinished = true;
  };
  // Nothing waits explicitly here. The 50 ms sleep makes a destructor that returned early leave
  // the flag false.
  delete new KSysThread(callback, nullptr, 0, K_THREAD_PRIORITY_LOW);
  EXPECT_TRUE(bFinished.load());
}

#ifdef _WIN32
TEST(KSysThread, PrioritiesMapToTheSystemLevels) {
  struct Case {
    KSysThreadPriority ePriority;
    int nLevel;
  };
  const Case cases[] = {{K_THREAD_PRIORITY_LOW, THREAD_PRIORITY_LOWEST},
                        {K_THREAD_PRIORITY_NORMAL, THREAD_PRIORITY_NORMAL},
                        {K_THREAD_PRIORITY_HIGH, THREAD_PRIORITY_HIGHEST}};
  static std::atomic<bool> bRelease;
  auto callback = [](void *, int32_t) {
    while (!bRelease.load()) sleepMs(1);
  };
  for (const Case &c : cases) {
    // Reset before the thread is created: left true from the case before, it would let the
    // callback end while its priority is still being read.
    bRelease = false;
    KSysThread thread(callback, nullptr, 0, c.ePriority);
    EXPECT_EQ(GetThreadPriority((HANDLE)thread.getHandle()), c.nLevel);
    thread.setPriority(K_THREAD_PRIORITY_HIGH);
    EXPECT_EQ(GetThreadPriority((HANDLE)thread.getHandle()), THREAD_PRIORITY_HIGHEST);
    // The destructor at the end of this pass waits for the callback, so the flag must be set by
    // then.
    bRelease = true;
  }
}
#endif

TEST(KSysLock, ReentrantAndFreeOnlyAfterTheLastRelease) {
  KSysLock lock;
  std::atomic<bool> bOtherHasIt{false};
  lock.acquire();
  lock.acquire();  // the same thread takes it again without blocking

  // The lock is held twice by the main thread at this point, so this thread stays in acquire()
  // until both holds are released.
  std::thread other([&] {
    lock.acquire();
    bOtherHasIt = true;
    lock.release();
  });
  sleepMs(30);
  EXPECT_FALSE(bOtherHasIt.load());
  lock.release();
  sleepMs(30);
  EXPECT_FALSE(bOtherHasIt.load());  // one acquire is still unmatched
  lock.release();
  other.join();
  EXPECT_TRUE(bOtherHasIt.load());
}

TEST(KSysLock, SerialisesThreads) {
  KSysLock lock;
  // Deliberately not atomic: only the lock keeps the increments of the three threads from
  // overwriting each other.
  int nCounter = 0;
  auto work = [](void *lpUser, int32_t) {
    // A callback receives a single pointer, so the lock and the counter travel together as a pair.
    // The pair must outlive the threads.
    auto *lpPair = static_cast<std::pair<KSysLock *, int *> *>(lpUser);
    for (int i = 0; i < 20000; i++) {
      // Held for one increment and released at the end of each pass, so the threads compete for
      // the lock 20000 times each.
      KSysLockScope scope(lpPair->first);
      ++*lpPair->second;
    }
  };
  std::pair<KSysLock *, int *> shared(&lock, &nCounter);
  {
    // The closing brace destroys the threads, and that waits for them, so the counter is final
    // when it is compared: 3 * 20000 = 60000.
    KSysThread a(work, &shared, 0), b(work, &shared, 0), c(work, &shared, 0);
  }
  EXPECT_EQ(nCounter, 60000);
}

#ifndef _WIN32
// The native build checks the lock order at every acquire: a table of
// sequences, each lock taken in turn and all released at the end, and the
// inversions the check reports. The table goes through the check alone: the
// race detector would report the inverted sequences of real locks.
std::vector<std::pair<int, int>> g_inversions;
// Stores the rank already held first and the rank being taken second, the order in which the table
// lists its pairs.
void recordInversion(KLockRank nHeld, KLockRank nTaken) { g_inversions.push_back({(int)nHeld, (int)nTaken}); }

TEST(KSysLock, TheNativeBuildReportsALockTakenOutOfOrder) {
  // video and companion share one rank on purpose, and the two plain locks have none.
  KSysLock player(K_LOCK_PLAYER), sound(K_LOCK_SOUND), decode(K_LOCK_VIDEO_DECODE), video(K_LOCK_VIDEO),
      companion(K_LOCK_VIDEO), log(K_LOCK_LOG), plain, plain2;
  struct Case {
    const char *lpszName;
    std::vector<KSysLock *> sequence;
    std::vector<std::pair<int, int>> inversions;
  };
  // Ranks must rise from player through sound, decode and video to log. Skipping steps is fine,
  // and so is retaking a lock already held, even below the current rank. Two different locks of
  // equal rank are reported, while unranked ones are ignored.
  const Case cases[] = {
      {"the whole order", {&player, &sound, &decode, &video, &log}, {}},
      {"steps left out", {&player, &video, &log}, {}},
      {"taken again", {&sound, &video, &sound, &video}, {}},
      {"unranked locks anywhere", {&plain, &video, &plain2, &plain, &log}, {}},
      {"sound under a video", {&video, &sound}, {{K_LOCK_VIDEO, K_LOCK_SOUND}}},
      {"player under the sound", {&sound, &player}, {{K_LOCK_SOUND, K_LOCK_PLAYER}}},
      {"two videos", {&video, &companion}, {{K_LOCK_VIDEO, K_LOCK_VIDEO}}},
      {"anything under the log", {&log, &decode}, {{K_LOCK_LOG, K_LOCK_VIDEO_DECODE}}},
  };
  kSetLockOrderHandler(recordInversion);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    g_inversions.clear();
    // Only the bookkeeping runs here; no lock is really taken. The releases go backwards, as
    // nested scopes would do it.
    for (KSysLock *lpLock : c.sequence) kLockOrderAcquire(lpLock);
    for (auto it = c.sequence.rbegin(); it != c.sequence.rend(); ++it) kLockOrderRelease(*it);
    EXPECT_EQ(g_inversions, c.inversions);
    // Released, the locks can be taken in any order again.
    g_inversions.clear();
    // Video followed by sound is an inversion only while video is held. With the release in
    // between, a report here would mean the sequence above left something recorded as held.
    kLockOrderAcquire(&video);
    kLockOrderRelease(&video);
    kLockOrderAcquire(&sound);
    kLockOrderRelease(&sound);
    EXPECT_TRUE(g_inversions.empty());
  }
  // The locks themselves run the check: one inverted pair, never taken the
  // other way round.
  g_inversions.clear();
  decode.acquire();
  // Reported but not refused: the lock is still taken, so both need their release.
  sound.acquire();
  sound.release();
  decode.release();
  EXPECT_EQ(g_inversions, (std::vector<std::pair<int, int>>{{K_LOCK_VIDEO_DECODE, K_LOCK_SOUND}}));
  // Takes the recorder out again, so that later tests do not add to the list.
  kSetLockOrderHandler(nullptr);
}
#endif

}  // namespace
