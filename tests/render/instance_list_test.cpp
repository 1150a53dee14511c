#include <gtest/gtest.h>

#include <atomic>

#include "core/KQEL.h"
#include "core/KSysThread.h"
#include "render/d3d9/KGraphicD3D9.h"

namespace {

std::atomic<int> g_nRunning(0);

// A loader thread: makes and deletes graphics as fast as it can.
void makeAndDelete(void *lpUser, int32_t nCount) {
  for (int32_t i = 0; i < nCount; i++) {
    KGraphicD3D9 *lpGraphic = new KGraphicD3D9();
    lpGraphic->setMipmaps(true);
    delete lpGraphic;
  }
  g_nRunning--;
}

// Loader threads make and delete graphics while the main thread walks the
// list: every visit sees a whole, linked graphic.
TEST(InstanceList, LoaderThreadsAndTheMainThreadShareTheList) {
  KGraphicD3D9 kept;
  const int nThreads = 4;
  g_nRunning = nThreads;
  KSysThread *threads[nThreads];
  for (KSysThread *&lpThread : threads) lpThread = new KSysThread(makeAndDelete, nullptr, 2000);
  int nWalks = 0;
  bool bSawKept = true;
  while (g_nRunning > 0 || nWalks < 10) {
    bool bFound = false;
    KGraphicD3D9::_instances.forEach([&](KGraphicD3D9 *lpGraphic) {
      if (lpGraphic == &kept) bFound = true;
      EXPECT_EQ(lpGraphic->_nWrap, K_WRAP_CLAMP);
    });
    bSawKept = bSawKept && bFound;
    nWalks++;
  }
  for (KSysThread *lpThread : threads) delete lpThread;
  EXPECT_TRUE(bSawKept);
  EXPECT_EQ(KGraphicD3D9::_instances.getCount(), 1);
}

}  // namespace
