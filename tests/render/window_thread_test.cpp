// The window's thread: device work elsewhere is refused with a line, and
// device objects let go on loader threads wait for the window's thread,
// which releases each once at its flip. A recording window stands for the
// device; the loaders run while the main thread keeps flipping.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "core/KSysThread.h"
#include "render/KPlaceholders.h"
#include "tests/support/log_capture.h"

namespace {

// One "device object": how often, and on which thread, it was released.
struct DeviceObject {
  std::atomic<int> nReleases{0};
  std::atomic<const void *> lpThread{nullptr};
};

void releaseObject(void *lpObject) {
  DeviceObject *lpDeviceObject = static_cast<DeviceObject *>(lpObject);
  lpDeviceObject->lpThread = KSysThread::currentThread();
  lpDeviceObject->nReleases++;
}

// A loader thread: hands its share of objects to the window, one by one.
struct Loader {
  KWindow *lpWindow;
  DeviceObject *lpObjects;
  int nCount;
  bool bRefused;  // what the window's refusal answered on this thread
};

void loadAndLetGo(void *lpUser, int32_t) {
  Loader *lpLoader = static_cast<Loader *>(lpUser);
  lpLoader->bRefused = lpLoader->lpWindow->refuseOffThread("Test: drawing");
  for (int i = 0; i < lpLoader->nCount; i++) lpLoader->lpWindow->releaseLater(&lpLoader->lpObjects[i], releaseObject);
  // Draining belongs to the window's thread: refused here.
  lpLoader->lpWindow->releaseQueued();
}

TEST(WindowThread, TheMakerIsTheWindowsThreadAndOthersAreRefusedWithALine) {
  KWindowPlaceholder window(false, false, "Test: ");
  EXPECT_TRUE(window.isWindowThread());
  LogCapture log;
  EXPECT_FALSE(window.refuseOffThread("Test: drawing"));
  EXPECT_EQ(log.count("refused"), 0);

  DeviceObject object;
  Loader loader = {&window, &object, 1, false};
  {
    KSysThread thread(loadAndLetGo, &loader, 0);
  }
  EXPECT_TRUE(loader.bRefused);
  EXPECT_EQ(log.count("Test: drawing off the window's thread, refused"), 1) << log.text();
  EXPECT_EQ(log.count("Window: releasing device objects off the window's thread, refused"), 1) << log.text();
  EXPECT_EQ(object.nReleases, 0);
  EXPECT_EQ(window.getQueuedReleaseCount(), 1);
  window.releaseQueued();
  EXPECT_EQ(object.nReleases, 1);
  EXPECT_EQ(object.lpThread, KSysThread::currentThread());
}

TEST(WindowThread, ObjectsLetGoOnLoadersAreReleasedOnceOnTheWindowsThreadWhileItFlips) {
  const int kLoaders = 4, kEach = 2000;
  KWindowPlaceholder window(false, false, "Test: ");
  std::vector<DeviceObject> objects(kLoaders * kEach);
  std::vector<Loader> loaders;
  for (int i = 0; i < kLoaders; i++) loaders.push_back({&window, &objects[(size_t)i * kEach], kEach, false});
  {
    std::vector<KSysThread *> threads;
    for (Loader &loader : loaders) threads.push_back(new KSysThread(loadAndLetGo, &loader, 0));
    // The main thread keeps flipping meanwhile.
    bool bRunning = true;
    while (bRunning) {
      window.releaseQueued();
      bRunning = false;
      for (KSysThread *lpThread : threads) bRunning = bRunning || !lpThread->isDone();
    }
    for (KSysThread *lpThread : threads) delete lpThread;
  }
  window.releaseQueued();
  EXPECT_EQ(window.getQueuedReleaseCount(), 0);
  int nWrong = 0;
  for (const DeviceObject &object : objects)
    nWrong += object.nReleases != 1 || object.lpThread != KSysThread::currentThread();
  EXPECT_EQ(nWrong, 0);
}

TEST(WindowThread, AWindowThatGoesReleasesWhatWaits) {
  DeviceObject objects[3];
  {
    KWindowPlaceholder window(false, false, "Test: ");
    for (DeviceObject &object : objects) window.releaseLater(&object, releaseObject);
    window.releaseLater(nullptr, releaseObject);  // nothing to release: ignored
    EXPECT_EQ(window.getQueuedReleaseCount(), 3);
  }
  for (DeviceObject &object : objects) EXPECT_EQ(object.nReleases, 1);
}

}  // namespace
