#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/KSysLock.h"
#include "core/KSysThread.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

void sleepMs(int n) { std::this_thread::sleep_for(std::chrono::milliseconds(n)); }

TEST(KSysThread, RunsTheCallbackOnceWithItsArgumentsAndSetsDone) {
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
  EXPECT_FALSE(lpThread->isDone());  // still held by the callback
  work.bRelease = true;
  lpThread->wait();
  EXPECT_TRUE(lpThread->isDone());
  lpThread->wait();  // a second wait returns at once
  delete lpThread;
  EXPECT_EQ(work.nCalls.load(), 1);
  EXPECT_EQ(work.nArg, 42);
}

TEST(KSysThread, DeletingWaitsForTheEnd) {
  static std::atomic<bool> bFinished;
  bFinished = false;
  auto callback = [](void *, int32_t) {
    sleepMs(50);
    bFinished = true;
  };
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
    bRelease = false;
    KSysThread thread(callback, nullptr, 0, c.ePriority);
    EXPECT_EQ(GetThreadPriority((HANDLE)thread.getHandle()), c.nLevel);
    thread.setPriority(K_THREAD_PRIORITY_HIGH);
    EXPECT_EQ(GetThreadPriority((HANDLE)thread.getHandle()), THREAD_PRIORITY_HIGHEST);
    bRelease = true;
  }
}
#endif

TEST(KSysLock, ReentrantAndFreeOnlyAfterTheLastRelease) {
  KSysLock lock;
  std::atomic<bool> bOtherHasIt{false};
  lock.acquire();
  lock.acquire();  // the same thread takes it again without blocking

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
  int nCounter = 0;
  auto work = [](void *lpUser, int32_t) {
    auto *lpPair = static_cast<std::pair<KSysLock *, int *> *>(lpUser);
    for (int i = 0; i < 20000; i++) {
      KSysLockScope scope(lpPair->first);
      ++*lpPair->second;
    }
  };
  std::pair<KSysLock *, int *> shared(&lock, &nCounter);
  {
    KSysThread a(work, &shared, 0), b(work, &shared, 0), c(work, &shared, 0);
  }
  EXPECT_EQ(nCounter, 60000);
}

}  // namespace
